#include "decoder/flux.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tape/ouverture.hpp"

namespace sonbrele {

FluxEntree::Ouverture FluxEntree::Ouvrir(const std::string& nom) {
  Fermer();
  identiteConnue_ = false;
  struct stat etat {};
  const int fd = tape::OuvrirSansAttendre(nom.c_str(), O_RDONLY, etat);
  if (fd < 0) return Ouverture::Impossible;
  // A directory reads as an error, a FIFO or a terminal as an endless or empty
  // recording: only a regular file is decoded.
  if (!S_ISREG(etat.st_mode)) {
    ::close(fd);
    return Ouverture::PasUnFichier;
  }
  identiteConnue_ = true;
  device_ = etat.st_dev;
  inode_ = etat.st_ino;
  if (!tampon_) tampon_ = std::make_unique_for_overwrite<std::uint8_t[]>(capacite_);
  fd_ = fd;
  courant_ = fin_ = tampon_.get();
  return Ouverture::Ouvert;
}

void FluxEntree::OuvrirMemoire(std::span<const std::uint8_t> octets) {
  Fermer();
  memoire_ = true;
  identiteConnue_ = false;
  octetsMemoire_ = octets;
  courant_ = octets.data();
  fin_ = octets.data() + octets.size();
}

void FluxEntree::Fermer() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  memoire_ = false;
  courant_ = fin_ = nullptr;
}

bool FluxEntree::Positionner(std::int64_t decalage) {
  if (!Ouvert() || decalage < 0) return false;
  if (memoire_) {
    // As with a file, a seek past the end succeeds and the next read gets nothing.
    const auto taille = static_cast<std::uint64_t>(octetsMemoire_.size());
    courant_ = octetsMemoire_.data() + std::min(static_cast<std::uint64_t>(decalage), taille);
  } else {
    if (::lseek(fd_, static_cast<off_t>(decalage), SEEK_SET) < 0) return false;
    courant_ = fin_ = tampon_.get();
  }
  PositionLecture = decalage;
  return true;
}

bool FluxEntree::Remplir() {
  if (fd_ < 0) return false;
  for (;;) {
    const ssize_t n = ::read(fd_, tampon_.get(), capacite_);
    if (n < 0 && errno == EINTR) continue;
    // A read error ends the input like the end of the file does.
    if (n <= 0) return false;
    courant_ = tampon_.get();
    fin_ = courant_ + n;
    return true;
  }
}

std::size_t FluxEntree::Lire(std::uint8_t* destination, std::size_t nombre) {
  std::size_t lus = 0;
  while (lus < nombre) {
    if (courant_ == fin_ && !Remplir()) break;
    const std::size_t n = std::min(nombre - lus, static_cast<std::size_t>(fin_ - courant_));
    std::memcpy(destination + lus, courant_, n);
    courant_ += n;
    lus += n;
  }
  if (lus == nombre) PositionLecture += static_cast<std::int64_t>(nombre);
  return lus;
}

FluxEntree::FinPalier FluxEntree::PalierLong(bool haut, int plafond, int& compte) {
  for (;;) {
    // Whole groups of 32 samples while the window and the limit leave room.
    while (fin_ - courant_ >= 64 && plafond - compte >= 32) {
      const int k = AutreNiveau32(courant_, haut);
      Consommer(2 * static_cast<std::size_t>(k < 32 ? k + 1 : 32));
      compte += k;
      if (k < 32) return FinPalier::Autre;
      // A group can end right on the limit when single samples came before it.
      if (compte == plafond) return FinPalier::Plafond;
    }
    // Then one sample at a time, through the reader, which refills.
    std::int16_t e = 0;
    if (LireEchantillon(e) != 2) return FinPalier::Fin;
    if ((e >= 0) != haut) return FinPalier::Autre;
    if (++compte == plafond) return FinPalier::Plafond;
  }
}

FluxSortie::Creation FluxSortie::Creer(const std::string& nom, const FluxEntree& entree) {
  Fermer();
  // Opened without truncation first: the file is emptied only once it is
  // known not to be the recording being read.
  struct stat etat {};
  const int fd = tape::OuvrirSansAttendre(nom.c_str(), O_RDWR | O_CREAT, etat);
  if (fd < 0) return Creation::Impossible;
  if (entree.EstLeFichier(etat)) {
    ::close(fd);
    return Creation::EstLEntree;
  }
  // A FIFO would take the record into its buffer, with no reader but us, and
  // lose it; past 64 KiB the write would block for ever.
  if (S_ISFIFO(etat.st_mode)) {
    ::close(fd);
    return Creation::PasUnFichier;
  }
  // An empty file is left as it is: truncating it anyway makes the file system start
  // writing the output back at close.
  if (S_ISREG(etat.st_mode) && etat.st_size != 0 && ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return Creation::Impossible;
  }
  fd_ = fd;
  echec_ = false;
  erreur_ = 0;
  tampon_.clear();
  tampon_.reserve(capacite_);
  return Creation::Creee;
}

void FluxSortie::OuvrirMemoire(std::vector<std::uint8_t>& destination) {
  Fermer();
  memoire_ = &destination;
  echec_ = false;
  erreur_ = 0;
}

bool FluxSortie::EcrireTout(const std::uint8_t* octets, std::size_t nombre) {
  while (nombre > 0) {
    const ssize_t n = ::write(fd_, octets, nombre);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      echec_ = true;
      erreur_ = n < 0 ? errno : ENOSPC;
      return false;
    }
    octets += n;
    nombre -= static_cast<std::size_t>(n);
  }
  return true;
}

bool FluxSortie::Vider() {
  const bool ok = EcrireTout(tampon_.data(), tampon_.size());
  tampon_.clear();
  return ok;
}

bool FluxSortie::Ecrire(const std::uint8_t* octets, std::size_t nombre) {
  if (!Ouvert() || echec_) return false;
  if (memoire_ != nullptr) {
    memoire_->insert(memoire_->end(), octets, octets + nombre);
    return true;
  }
  if (nombre <= capacite_ - tampon_.size()) {
    tampon_.insert(tampon_.end(), octets, octets + nombre);
    return true;
  }
  if (!Vider()) return false;
  if (nombre < capacite_) {
    tampon_.insert(tampon_.end(), octets, octets + nombre);
    return true;
  }
  return EcrireTout(octets, nombre);
}

bool FluxSortie::Fermer() {
  if (fd_ >= 0) {
    if (!echec_) Vider();
    tampon_.clear();
    if (::close(fd_) != 0 && !echec_) {
      echec_ = true;
      erreur_ = errno;
    }
    fd_ = -1;
  }
  memoire_ = nullptr;
  return !echec_;
}

}  // namespace sonbrele
