// The two files of one conversion. The input is read through a large buffer
// of its own, so that one sample costs a few instructions; once the analysis
// has set how the samples are stored, the buffer holds them as signed 16-bit
// mono samples whatever the file holds, converted where it is refilled. The
// output is written through a buffer too, and any failed write, at flush or
// close included, is kept.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tape/provisoire.hpp"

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
  static constexpr std::size_t Page = 4096;
  // Bytes of other formats are read by at most 128 KiB, so that they and
  // their conversion stay in the cache.
  static constexpr std::size_t TailleBrutMax = std::size_t{1} << 17;

  // How one sample of one channel is stored.
  enum class Codage { Entier8, Entier16, Entier24, Entier32, Flottant32, Flottant64 };
  static constexpr int TousLesCanaux = -1;

  // Where the samples lie and how they are read. Until Echantillons is called,
  // the stream is the file itself, read as 16-bit mono samples from offset 0.
  struct Disposition {
    Codage codage = Codage::Entier16;
    int canaux = 1;
    // The channel taken, from 0; TousLesCanaux gives every channel of a
    // frame, one after another.
    int canal = 0;
    // Byte offsets of the first frame and just past the last one; fin < 0
    // reads to the end of the file.
    std::int64_t debut = 0;
    std::int64_t fin = -1;
  };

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
  // Whether the input is read from memory, and those bytes.
  bool EnMemoire() const { return memoire_; }
  std::span<const std::uint8_t> Memoire() const { return octetsMemoire_; }
  void Fermer();
  bool Ouvert() const { return fd_ >= 0 || memoire_; }

  // Seeks from the start of the file; PositionLecture follows on success.
  // Once samples are set, an offset within them goes to the frame it falls in.
  bool Positionner(std::int64_t decalage);

  // From now on the stream holds the samples as disposition says, converted;
  // the next read is at the first frame.
  bool Echantillons(const Disposition& disposition);
  const Disposition& Dispose() const { return disposition_; }

  // Byte offset in the file of the next byte (of the next frame, once
  // samples are converted).
  std::int64_t Position() const {
    if (direct_) return PositionLecture;
    return disposition_.debut +
           (PositionLecture - disposition_.debut) / (2 * largeurTrame_) * octetsParTrame_;
  }
  // Frames read since the first one (samples of 16-bit mono, with no
  // disposition set).
  std::int64_t Trames() const {
    const std::int64_t octets = PositionLecture - disposition_.debut;
    return largeurTrame_ == 1 ? octets / 2 : octets / (2 * largeurTrame_);
  }
  // Size of the file as it was opened.
  std::int64_t Taille() const { return taille_; }
  // Bytes of one frame of the file, once samples are set.
  int OctetsParTrame() const { return octetsParTrame_; }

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

  // The fast path reads 128 samples at most.
  static constexpr int FenetreBit = 128;

  // Reads a bit as four calls of Palier would, up to and including the
  // first sample of its final low level, when it lies whole within the
  // next fenetre samples of the buffer (at most FenetreBit); otherwise reads
  // nothing and returns false. With fenetre no longer than any limit of the
  // levels, none of them can reach its limit.
  bool LireBit(Bit& bit, int fenetre) {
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
    if (changes[3] >= fenetre) return false;
    bit = {changes[0], changes[1] - changes[0], changes[2] - changes[1], changes[3] - changes[2]};
    Consommer(2 * static_cast<std::size_t>(changes[3] + 1));
    return true;
  }

  // Refills the buffer once it is used up; false at the end of the input.
  bool Recharger() { return courant_ != fin_ || Remplir(); }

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

  // Bytes of the stream read, as counted by the decoder: the file's offset,
  // or, once samples are converted, the first frame's offset plus two bytes
  // per sample handed out.
  std::int64_t PositionLecture = 0;

 private:
  void Initialiser(std::int64_t taille);
  bool Remplir();
  // Up to nombre bytes of the file from its read position, never past the
  // end of the samples; how many came.
  std::size_t LireBrut(std::uint8_t* destination, std::size_t nombre);
  bool RemplirConverti();
  bool DansLeTampon(std::int64_t octet) const;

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
  // The buffers start on a page (base_, baseBrut_), with a page of room for
  // the offset of the first byte read and one for the alignment. Left
  // uninitialised: a short file touches only the memory it fills.
  std::unique_ptr<std::uint8_t[]> tampon_;
  std::uint8_t* base_ = nullptr;
  // Where the last read put its bytes.
  const std::uint8_t* donnees_ = nullptr;
  std::span<const std::uint8_t> octetsMemoire_;
  const std::uint8_t* courant_ = nullptr;
  const std::uint8_t* fin_ = nullptr;
  std::int64_t taille_ = 0;

  // The samples: read straight from the buffer when they are 16-bit mono
  // (direct_), else converted from the file's bytes in brut_.
  Disposition disposition_;
  bool direct_ = true;
  int octetsParTrame_ = 2;
  int octetsParEchantillon_ = 2;
  // Samples handed out per frame: 1, or every channel.
  int largeurTrame_ = 1;
  // File offset of the next byte LireBrut takes.
  std::int64_t positionFichier_ = 0;
  std::unique_ptr<std::uint8_t[]> brut_;
  std::uint8_t* baseBrut_ = nullptr;
  std::uint8_t* brutDonnees_ = nullptr;
  std::size_t capaciteBrut_ = 0;
  std::unique_ptr<std::uint8_t[]> converti_;
  std::size_t capaciteConverti_ = 0;
  // Bytes of a frame cut by the last read, kept at brutDonnees_.
  std::size_t reste_ = 0;
  bool brutFini_ = false;
  bool identiteConnue_ = false;
  tape::IdentiteFichier identite_;
};

class FluxSortie : public Fichier {
 public:
  static constexpr std::size_t TailleTamponDefaut = std::size_t{1} << 16;

  using Creation = tape::SortieProvisoire::Creation;

  // With a capacity of 0 every write goes straight to the file.
  explicit FluxSortie(std::size_t capacite = TailleTamponDefaut) : capacite_(capacite) {}
  FluxSortie(const FluxSortie&) = delete;
  FluxSortie& operator=(const FluxSortie&) = delete;
  ~FluxSortie() { Fermer(); }  // then the file written, if left, goes

  // Creates the file that will take the name nom once published; nothing
  // that stands at nom is changed before, and never the input file itself.
  Creation Creer(const std::string& nom, const FluxEntree& entree);
  // Collects the bytes in memory instead of a file.
  void OuvrirMemoire(std::vector<std::uint8_t>& destination);
  // Writes the buffer out and closes; false when any write failed. The file
  // waits, with no name or a hidden one, for Publier or Abandonner.
  bool Fermer();
  // Once closed: gives the file written its name (Cible) or another one;
  // false with errno set, the file then being removed.
  bool Publier() { return provisoire_.Publier(); }
  bool PublierSous(const std::string& nom) { return provisoire_.PublierSous(nom); }
  // A failure keeps the file written, for another name.
  bool EssayerSous(const std::string& nom) { return provisoire_.EssayerSous(nom); }
  void Abandonner() { provisoire_.Abandonner(); }
  // The file that the name given to Creer stands for.
  const std::string& Cible() const { return provisoire_.Cible(); }
  // Whether a file written waits for its name.
  bool EnFichierProvisoire() const { return provisoire_.EnFichierProvisoire(); }
  bool Ouvert() const { return fd_ >= 0 || memoire_ != nullptr; }

  // Takes the bytes into the buffer, or writes them out; false once any
  // write has failed.
  bool Ecrire(const std::uint8_t* octets, std::size_t nombre);

  bool EnEchec() const { return echec_; }
  // A failure met after the writes, when the file takes its name.
  void Echouer(int erreur) {
    echec_ = true;
    erreur_ = erreur;
  }
  int ErreurSysteme() const { return erreur_; }
  // The file last created, even once it is closed; null when unknown.
  const tape::IdentiteFichier* Identite() const { return identiteConnue_ ? &identite_ : nullptr; }

 private:
  bool EcrireTout(const std::uint8_t* octets, std::size_t nombre);
  bool Vider();

  std::size_t capacite_;
  int fd_ = -1;
  tape::SortieProvisoire provisoire_;
  std::vector<std::uint8_t>* memoire_ = nullptr;
  std::vector<std::uint8_t> tampon_;
  bool echec_ = false;
  int erreur_ = 0;
  bool identiteConnue_ = false;
  tape::IdentiteFichier identite_;
};

}  // namespace sonbrele
