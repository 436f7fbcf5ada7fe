// The two files of one conversion. The input is read through a large buffer
// of its own, so that one sample costs a few instructions; the output is
// written through a buffer too, and any failed write, at flush or close
// included, is kept.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "tape/plateforme.hpp"

namespace sonbrele {

// What GererFichier hands out: an open file, or none (nullptr).
class Fichier {
 protected:
  Fichier() = default;
  ~Fichier() = default;
};

class FluxEntree : public Fichier {
 public:
  static constexpr std::size_t TailleTampon = std::size_t{1} << 20;

  // A small capacity lets tests make samples straddle the refills.
  explicit FluxEntree(std::size_t capacite = TailleTampon)
      : capacite_(std::max<std::size_t>(capacite, 1)) {}
  FluxEntree(const FluxEntree&) = delete;
  FluxEntree& operator=(const FluxEntree&) = delete;
  ~FluxEntree() { Fermer(); }

  enum class Ouverture { Ouvert, Impossible, PasUnFichier };

  Ouverture Ouvrir(const std::string& nom);
  // Reads from memory instead of a file: for fuzzers, benchmarks and tests.
  void OuvrirMemoire(std::span<const std::uint8_t> octets);
  void Fermer();
  bool Ouvert() const { return fd_ >= 0 || memoire_; }

  // Seeks from the start of the file; PositionLecture follows on success.
  bool Positionner(std::int64_t decalage);

  // Reads up to nombre bytes and returns how many came. Only a complete read
  // advances PositionLecture.
  std::size_t Lire(std::uint8_t* destination, std::size_t nombre);

  // One signed 16-bit little-endian sample; returns the bytes obtained: 2, or
  // 1 or 0 at the end of the input.
  int LireEchantillon(std::int16_t& echantillon) {
    if (fin_ - courant_ >= 2) [[likely]] {
      echantillon = static_cast<std::int16_t>(courant_[0] | (courant_[1] << 8));
      courant_ += 2;
      PositionLecture += 2;
      return 2;
    }
    std::uint8_t octets[2];
    const std::size_t n = Lire(octets, 2);
    if (n == 2) echantillon = static_cast<std::int16_t>(octets[0] | (octets[1] << 8));
    return static_cast<int>(n);
  }

  // How a run of samples of one level ended.
  enum class FinPalier { Autre, Plafond, Fin };

  // Reads samples one after another as LireEchantillon would, while they are
  // of the level asked for (high: 0 or more), counting them in compte. Ends
  // on the first sample of the other level, consumed (Autre), once compte
  // reaches plafond (Plafond), or when a read fails (Fin). compte < plafond.
  FinPalier Palier(bool haut, int plafond, int& compte) {
    // Nearly every level of a recording is shorter than 32 samples: one test.
    if (fin_ - courant_ >= 64 && plafond - compte >= 32) {
      const int k = AutreNiveau32(courant_, haut);
      if (k < 32) {
        Consommer(2 * static_cast<std::size_t>(k + 1));
        compte += k;
        return FinPalier::Autre;
      }
    }
    return PalierLong(haut, plafond, compte);
  }

  // The levels of one bit: leading low, first high, middle low, second high.
  struct Bit {
    int basInitial = 0;
    int haut1 = 0;
    int bas = 0;
    int haut2 = 0;
  };

  // Reads a bit as four calls of Palier would, up to and including the
  // first sample of its final low level, when it lies whole within the
  // next 128 samples of the buffer; otherwise reads nothing and returns false.
  bool LireBit(Bit& bit) {
    if (fin_ - courant_ < 256) return false;
    auto negatifs64 = [this](int k) {
      return std::uint64_t{Negatifs32(courant_ + 128 * k)} |
             std::uint64_t{Negatifs32(courant_ + 128 * k + 64)} << 32;
    };
    const std::uint64_t n0 = negatifs64(0);
    const std::uint64_t n1 = negatifs64(1);
    // A bit set where a sample's level differs from the previous one's; the
    // sample before the first counts as low.
    std::uint64_t t0 = n0 ^ ((n0 << 1) | 1u);
    std::uint64_t t1 = n1 ^ ((n1 << 1) | (n0 >> 63));
    // Levels alternate: the changes are to high, low, high, then low.
    int changes[4];
    for (int& c : changes) {
      if (t0 != 0) {
        c = std::countr_zero(t0);
        t0 &= t0 - 1;
      } else if (t1 != 0) {
        c = 64 + std::countr_zero(t1);
        t1 &= t1 - 1;
      } else {
        return false;
      }
    }
    bit = {changes[0], changes[1] - changes[0], changes[2] - changes[1], changes[3] - changes[2]};
    Consommer(2 * static_cast<std::size_t>(changes[3] + 1));
    return true;
  }

  // The bytes already in the buffer, for a pass over many samples at once;
  // Consommer takes them as a complete read.
  std::span<const std::uint8_t> Fenetre() const {
    return {courant_, static_cast<std::size_t>(fin_ - courant_)};
  }
  void Consommer(std::size_t octets) {
    courant_ += octets;
    PositionLecture += static_cast<std::int64_t>(octets);
  }

  // The file last opened as input, even once it is closed; nullptr when the
  // input came from memory or none was opened.
  const tape::IdentiteFichier* Identite() const { return identiteConnue_ ? &identite_ : nullptr; }

  // Byte offset of the next byte, as counted by the decoder.
  std::int64_t PositionLecture = 0;

 private:
  bool Remplir();

  // One bit per sample of the 32 at p, set for the negative (low) ones. The
  // sign of a sample is the top bit of its second byte.
  static std::uint32_t Negatifs32(const std::uint8_t* p) {
#if defined(__SSE2__)
    auto charger = [p](int k) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    };
    // Packing with saturation keeps each sample's sign in one byte.
    const auto bas = static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_packs_epi16(charger(0), charger(1))) & 0xFFFF);
    const auto haut = static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_packs_epi16(charger(2), charger(3))) & 0xFFFF);
    return bas | haut << 16;
#else
    std::uint32_t negatifs = 0;
    for (int j = 0; j < 32; ++j) negatifs |= static_cast<std::uint32_t>(p[2 * j + 1] >> 7) << j;
    return negatifs;
#endif
  }

  // Index of the first of 32 samples at p whose level is not the one given,
  // 32 if none.
  static int AutreNiveau32(const std::uint8_t* p, bool haut) {
    const std::uint32_t autres = Negatifs32(p) ^ (haut ? 0u : ~0u);
    return autres != 0 ? std::countr_zero(autres) : 32;
  }

  // Palier for the levels that the fast path does not settle.
  FinPalier PalierLong(bool haut, int plafond, int& compte);

  std::size_t capacite_;
  int fd_ = -1;
  bool memoire_ = false;
  // Left uninitialised: a short file touches only the memory it fills.
  std::unique_ptr<std::uint8_t[]> tampon_;
  std::span<const std::uint8_t> octetsMemoire_;
  const std::uint8_t* courant_ = nullptr;
  const std::uint8_t* fin_ = nullptr;
  bool identiteConnue_ = false;
  tape::IdentiteFichier identite_;
};

class FluxSortie : public Fichier {
 public:
  static constexpr std::size_t TailleTamponDefaut = std::size_t{1} << 16;

  enum class Creation { Creee, Impossible, EstLEntree, PasUnFichier };

  // With a capacity of 0 every write goes straight to the file.
  explicit FluxSortie(std::size_t capacite = TailleTamponDefaut) : capacite_(capacite) {}
  FluxSortie(const FluxSortie&) = delete;
  FluxSortie& operator=(const FluxSortie&) = delete;
  ~FluxSortie() { Fermer(); }

  // Creates or empties the file, but never the input file itself.
  Creation Creer(const std::string& nom, const FluxEntree& entree);
  // Collects the bytes in memory instead of a file.
  void OuvrirMemoire(std::vector<std::uint8_t>& destination);
  // Writes the buffer out and closes; false when any write failed.
  bool Fermer();
  bool Ouvert() const { return fd_ >= 0 || memoire_ != nullptr; }

  // Takes the bytes into the buffer, or writes them out; false once any
  // write has failed.
  bool Ecrire(const std::uint8_t* octets, std::size_t nombre);

  bool EnEchec() const { return echec_; }
  int ErreurSysteme() const { return erreur_; }

 private:
  bool EcrireTout(const std::uint8_t* octets, std::size_t nombre);
  bool Vider();

  std::size_t capacite_;
  int fd_ = -1;
  std::vector<std::uint8_t>* memoire_ = nullptr;
  std::vector<std::uint8_t> tampon_;
  bool echec_ = false;
  int erreur_ = 0;
};

}  // namespace sonbrele
