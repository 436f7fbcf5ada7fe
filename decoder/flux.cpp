#include "decoder/flux.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "tape/octets.hpp"
#include "tape/ouverture.hpp"
#include "tape/plateforme.hpp"

namespace sonbrele {

namespace {

using Codage = FluxEntree::Codage;

// Every stored sample is brought to the signed 16-bit scale keeping its sign,
// since the level of a sample is its sign: 8-bit unsigned as (u - 128) * 256,
// 24 and 32 bits by their top 16 bits (an arithmetic shift, that is floor),
// floats as floor(x * 32768) clamped to -32768..32767, NaN as 0.
template <typename Reel>
std::int16_t DepuisReel(Reel x) {
  // Times 32768 is exact; NaN and the values out of range first, then floor
  // as truncation corrected below zero, all without a branch.
  Reel y = x == x ? x * Reel{32768} : Reel{0};
  y = std::min(std::max(y, Reel{-32768}), Reel{32767});
  const auto t = static_cast<std::int32_t>(y);
  return static_cast<std::int16_t>(t - (y < static_cast<Reel>(t)));
}

template <Codage C>
std::int16_t En16(const std::uint8_t* p) {
  auto signe16 = [](const std::uint8_t* q) { return static_cast<std::int16_t>(tape::Lire16(q)); };
  if constexpr (C == Codage::Entier8) {
    return static_cast<std::int16_t>((p[0] - 128) * 256);
  } else if constexpr (C == Codage::Entier16) {
    return signe16(p);
  } else if constexpr (C == Codage::Entier24) {
    return signe16(p + 1);
  } else if constexpr (C == Codage::Entier32) {
    return signe16(p + 2);
  } else if constexpr (C == Codage::Flottant32) {
    return DepuisReel(std::bit_cast<float>(tape::Lire32(p)));
  } else {
    return DepuisReel(std::bit_cast<double>(std::uint64_t{tape::Lire32(p)} |
                                            std::uint64_t{tape::Lire32(p + 4)} << 32));
  }
}

void Poser(std::uint8_t* dest, std::int16_t e) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(dest, &e, sizeof e);
  } else {
    tape::Poser16(dest, static_cast<std::uint16_t>(e));
  }
}

// Mono 32-bit floats by eight, as DepuisReel does them one by one; how many
// were done.
std::size_t FlottantsMono(const std::uint8_t* p, std::size_t n, std::uint8_t* dest) {
#if defined(__SSE2__)
  if constexpr (std::endian::native == std::endian::little) {
    const __m128 echelle = _mm_set1_ps(32768.0f);
    const __m128 plancher = _mm_set1_ps(-32768.0f);
    const __m128 plafond = _mm_set1_ps(32767.0f);
    auto quatre = [&](const std::uint8_t* q) {
      const __m128 x = _mm_loadu_ps(reinterpret_cast<const float*>(q));
      // NaN gives 0; then the range; then floor, as truncation minus one
      // where it went up.
      __m128 y = _mm_and_ps(_mm_mul_ps(x, echelle), _mm_cmpord_ps(x, x));
      y = _mm_min_ps(_mm_max_ps(y, plancher), plafond);
      const __m128i t = _mm_cvttps_epi32(y);
      return _mm_add_epi32(t, _mm_castps_si128(_mm_cmplt_ps(y, _mm_cvtepi32_ps(t))));
    };
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      const __m128i e = _mm_packs_epi32(quatre(p + 4 * i), quatre(p + 4 * i + 16));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + 2 * i), e);
    }
    return i;
  }
#endif
  static_cast<void>(p);
  static_cast<void>(n);
  static_cast<void>(dest);
  return 0;
}

// trames frames of pas bytes from source, largeur samples of each (from the
// one at decalage), into dest as 16-bit little-endian samples.
template <Codage C>
void ConvertirTrames(const std::uint8_t* source, std::size_t trames, std::size_t pas,
                     std::size_t decalage, std::size_t largeur, std::size_t octets,
                     std::uint8_t* dest) {
  if (largeur == 1) {
    const std::uint8_t* p = source + decalage;
    std::size_t i = 0;
    if constexpr (C == Codage::Flottant32) {
      if (pas == 4) i = FlottantsMono(p, trames, dest);
    }
    for (; i < trames; ++i) Poser(dest + 2 * i, En16<C>(p + i * pas));
    return;
  }
  // Every channel: the samples one after another.
  const std::size_t n = trames * largeur;
  for (std::size_t i = 0; i < n; ++i) Poser(dest + 2 * i, En16<C>(source + i * octets));
}

std::uint8_t* AlignerSurPage(std::uint8_t* p) {
  const auto adresse = reinterpret_cast<std::uintptr_t>(p);
  return p + (FluxEntree::Page - adresse % FluxEntree::Page) % FluxEntree::Page;
}

std::size_t OctetsDe(Codage codage) {
  switch (codage) {
    case Codage::Entier8:
      return 1;
    case Codage::Entier16:
      return 2;
    case Codage::Entier24:
      return 3;
    case Codage::Entier32:
    case Codage::Flottant32:
      return 4;
    case Codage::Flottant64:
      return 8;
  }
  return 2;
}

}  // namespace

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
  if (!tampon_) {
    tampon_ = std::make_unique_for_overwrite<std::uint8_t[]>(capacite_ + 2 * Page);
    base_ = AlignerSurPage(tampon_.get());
  }
  fd_ = fd;
  courant_ = fin_ = donnees_ = base_;
  Initialiser(static_cast<std::int64_t>(etat.taille));
  return Ouverture::Ouvert;
}

void FluxEntree::OuvrirMemoire(std::span<const std::uint8_t> octets) {
  Fermer();
  memoire_ = true;
  identiteConnue_ = false;
  octetsMemoire_ = octets;
  courant_ = octets.data();
  fin_ = octets.data() + octets.size();
  Initialiser(static_cast<std::int64_t>(octets.size()));
}

void FluxEntree::Initialiser(std::int64_t taille) {
  taille_ = taille;
  disposition_ = {};
  direct_ = true;
  octetsParTrame_ = octetsParEchantillon_ = 2;
  largeurTrame_ = 1;
  positionFichier_ = 0;
  reste_ = 0;
  brutFini_ = false;
}

bool FluxEntree::Echantillons(const Disposition& disposition) {
  if (!Ouvert() || disposition.canaux < 1 || disposition.canal >= disposition.canaux) return false;
  disposition_ = disposition;
  octetsParEchantillon_ = static_cast<int>(OctetsDe(disposition.codage));
  octetsParTrame_ = octetsParEchantillon_ * disposition.canaux;
  largeurTrame_ = disposition.canal == TousLesCanaux ? disposition.canaux : 1;
  direct_ = disposition.codage == Codage::Entier16 && disposition.canaux == 1;
  if (!direct_) {
    // Room for one frame at least, however small the buffer asked for; at
    // most what leaves the bytes read and their conversion in the cache.
    const auto trame = static_cast<std::size_t>(octetsParTrame_);
    const std::size_t brut = std::max(std::min(capacite_, TailleBrutMax), trame);
    const std::size_t converti = brut / trame * 2 * static_cast<std::size_t>(largeurTrame_);
    if (brut > capaciteBrut_) {
      brut_ = std::make_unique_for_overwrite<std::uint8_t[]>(brut + 2 * Page);
      baseBrut_ = AlignerSurPage(brut_.get());
      capaciteBrut_ = brut;
    }
    if (converti > capaciteConverti_) {
      converti_ = std::make_unique_for_overwrite<std::uint8_t[]>(converti);
      capaciteConverti_ = converti;
    }
  }
  return Positionner(disposition.debut);
}

void FluxEntree::Fermer() {
  if (fd_ >= 0) tape::FermerDescripteur(fd_);
  fd_ = -1;
  memoire_ = false;
  courant_ = fin_ = nullptr;
}

bool FluxEntree::Positionner(std::int64_t decalage) {
  if (!Ouvert() || decalage < 0) return false;
  std::int64_t octet = decalage;
  std::int64_t flux = decalage;
  if (!direct_) {
    // Converted samples are read from the start of a frame.
    const std::int64_t debut = disposition_.debut;
    const std::int64_t trame = decalage > debut ? (decalage - debut) / octetsParTrame_ : 0;
    octet = debut + trame * octetsParTrame_;
    flux = debut + trame * 2 * largeurTrame_;
  }
  if (memoire_ && direct_) {
    // As with a file, a seek past the end succeeds and the next read gets nothing.
    auto taille = static_cast<std::uint64_t>(octetsMemoire_.size());
    if (disposition_.fin >= 0)
      taille = std::min(taille, static_cast<std::uint64_t>(disposition_.fin));
    courant_ = octetsMemoire_.data() + std::min(static_cast<std::uint64_t>(octet), taille);
    fin_ = octetsMemoire_.data() + taille;
  } else if (!memoire_ && direct_ && DansLeTampon(octet)) {
    // The chunk walk goes back and forth within the first bytes: no new read.
    courant_ = donnees_ + (octet - (positionFichier_ - (fin_ - donnees_)));
    PositionLecture = flux;
    return true;
  } else {
    if (!memoire_ && !tape::PositionnerDescripteur(fd_, octet)) return false;
    courant_ = fin_ = donnees_ = direct_ ? base_ : converti_.get();
  }
  positionFichier_ = octet;
  reste_ = 0;
  if (baseBrut_ != nullptr) brutDonnees_ = baseBrut_ + static_cast<std::size_t>(octet) % Page;
  brutFini_ = false;
  PositionLecture = flux;
  return true;
}

bool FluxEntree::DansLeTampon(std::int64_t octet) const {
  // The buffer holds the bytes just before positionFichier_, none past the
  // end of the samples.
  const std::int64_t debutTampon = positionFichier_ - (fin_ - donnees_);
  return octet >= debutTampon && octet <= positionFichier_ &&
         (disposition_.fin < 0 || positionFichier_ <= disposition_.fin);
}

std::size_t FluxEntree::LireBrut(std::uint8_t* destination, std::size_t nombre) {
  if (disposition_.fin >= 0) {
    const std::int64_t avant = disposition_.fin - positionFichier_;
    nombre = avant > 0 ? std::min(nombre, static_cast<std::size_t>(avant)) : 0;
  }
  if (nombre == 0) return 0;
  std::size_t n = 0;
  if (memoire_) {
    const auto taille = static_cast<std::int64_t>(octetsMemoire_.size());
    if (positionFichier_ < taille) {
      n = std::min(nombre, static_cast<std::size_t>(taille - positionFichier_));
      std::memcpy(destination, octetsMemoire_.data() + positionFichier_, n);
    }
  } else {
    const std::int64_t lus = tape::LireDescripteur(fd_, destination, nombre);
    // A read error ends the input like the end of the file does.
    n = lus > 0 ? static_cast<std::size_t>(lus) : 0;
  }
  positionFichier_ += static_cast<std::int64_t>(n);
  return n;
}

bool FluxEntree::Remplir() {
  if (!direct_) return RemplirConverti();
  if (fd_ < 0) return false;
  // The bytes land at the offset they have in their page of the file: a
  // copy out of the page cache at another one can be several times slower
  // (the stores alias the loads of the next bytes).
  std::uint8_t* dest = base_ + static_cast<std::size_t>(positionFichier_) % Page;
  const std::size_t n = LireBrut(dest, capacite_);
  if (n == 0) return false;
  courant_ = donnees_ = dest;
  fin_ = dest + n;
  return true;
}

bool FluxEntree::RemplirConverti() {
  if (brutFini_) return false;
  const auto trame = static_cast<std::size_t>(octetsParTrame_);
  // brutDonnees_ starts with the bytes of a frame that the last read cut,
  // the next bytes at the offset they have in their page, as in Remplir.
  std::size_t n = reste_;
  while (n < capaciteBrut_) {
    const std::size_t k = LireBrut(brutDonnees_ + n, capaciteBrut_ - n);
    if (k == 0) break;
    n += k;
    if (n >= trame) break;
  }
  const std::size_t trames = n / trame;
  std::uint8_t* dest = converti_.get();
  if (trames == 0) {
    brutFini_ = true;
    if (n == 0) return false;
    // A frame cut short by the end reads as one stray byte, as an odd byte
    // does after 16-bit mono samples.
    dest[0] = 0;
    courant_ = dest;
    fin_ = dest + 1;
    return true;
  }
  const auto largeur = static_cast<std::size_t>(largeurTrame_);
  const auto octets = static_cast<std::size_t>(octetsParEchantillon_);
  const std::size_t decalage = disposition_.canal == TousLesCanaux
                                   ? 0
                                   : static_cast<std::size_t>(disposition_.canal) * octets;
  auto convertir = [&]<Codage C>() {
    ConvertirTrames<C>(brutDonnees_, trames, trame, decalage, largeur, octets, dest);
  };
  switch (disposition_.codage) {
    case Codage::Entier8:
      convertir.operator()<Codage::Entier8>();
      break;
    case Codage::Entier16:
      convertir.operator()<Codage::Entier16>();
      break;
    case Codage::Entier24:
      convertir.operator()<Codage::Entier24>();
      break;
    case Codage::Entier32:
      convertir.operator()<Codage::Entier32>();
      break;
    case Codage::Flottant32:
      convertir.operator()<Codage::Flottant32>();
      break;
    case Codage::Flottant64:
      convertir.operator()<Codage::Flottant64>();
      break;
  }
  reste_ = n - trames * trame;
  std::uint8_t* suite =
      baseBrut_ +
      static_cast<std::size_t>(positionFichier_ - static_cast<std::int64_t>(reste_)) % Page;
  std::memmove(suite, brutDonnees_ + trames * trame, reste_);
  brutDonnees_ = suite;
  courant_ = dest;
  fin_ = dest + trames * 2 * largeur;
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
  identiteConnue_ = false;
  // Written beside nom: whatever stands there is left as it is
  // until the file is published.
  int fd = -1;
  const Creation creation = provisoire_.Creer(nom, entree.Identite(), fd);
  if (creation != Creation::Creee) return creation;
  fd_ = fd;
  tape::EtatFichier etat;
  identiteConnue_ = tape::EtatDescripteur(fd, etat);
  identite_ = etat.identite;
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
