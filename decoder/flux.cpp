#include "decoder/flux.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tape/ouverture.hpp"

namespace sonbrele {

FluxEntree::Ouverture FluxEntree::Ouvrir(const std::string& nom) {
  Fermer();
  identiteConnue_ = false;
  // A directory reads as an error, a FIFO or a terminal as an endless or empty
  // recording: only a regular file is decoded.
  tape::EtatFichier etat;
  int fd = -1;
  switch (tape::OuvrirEntreeSure(nom.c_str(), fd, etat)) {
    case tape::Ouverture::Ouverte:
      break;
    case tape::Ouverture::PasUnFichier:
      return Ouverture::PasUnFichier;
    default:
      return Ouverture::Impossible;
  }
  identiteConnue_ = true;
  identite_ = etat.identite;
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
  if (fd_ >= 0) tape::FermerDescripteur(fd_);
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
    if (!tape::PositionnerDescripteur(fd_, decalage)) return false;
    courant_ = fin_ = tampon_.get();
  }
  PositionLecture = decalage;
  return true;
}

bool FluxEntree::Remplir() {
  if (fd_ < 0) return false;
  const std::int64_t n = tape::LireDescripteur(fd_, tampon_.get(), capacite_);
  // A read error ends the input like the end of the file does.
  if (n <= 0) return false;
  courant_ = tampon_.get();
  fin_ = courant_ + n;
  return true;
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
  // The file is emptied only once it is known not to be the recording being
  // read, nor a FIFO that would take the record with no reader but us.
  int fd = -1;
  switch (tape::OuvrirSortieSure(nom.c_str(), entree.Identite(), fd)) {
    case tape::Ouverture::Ouverte:
      break;
    case tape::Ouverture::EstLEntree:
      return Creation::EstLEntree;
    case tape::Ouverture::PasUnFichier:
      return Creation::PasUnFichier;
    case tape::Ouverture::Impossible:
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
    const std::int64_t n = tape::EcrireDescripteur(fd_, octets, nombre);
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
    const int erreur = tape::FermerDescripteur(fd_);
    if (erreur != 0 && !echec_) {
      echec_ = true;
      erreur_ = erreur;
    }
    fd_ = -1;
  }
  memoire_ = nullptr;
  return !echec_;
}

}  // namespace sonbrele
