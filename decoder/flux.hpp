// The two files of one conversion. The input is read through a large buffer
// of its own, so that one sample costs a few instructions; the output is
// written through a buffer too, and any failed write, at flush or close
// included, is kept.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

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

  FluxEntree() = default;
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

  // The bytes already in the buffer, for a pass over many samples at once;
  // Consommer takes them as a complete read.
  std::span<const std::uint8_t> Fenetre() const {
    return {courant_, static_cast<std::size_t>(fin_ - courant_)};
  }
  void Consommer(std::size_t octets) {
    courant_ += octets;
    PositionLecture += static_cast<std::int64_t>(octets);
  }

  // Whether a file is the one last opened as input (same device and inode),
  // even once it is closed.
  bool EstLeFichier(const struct stat& etat) const {
    return identiteConnue_ && etat.st_dev == device_ && etat.st_ino == inode_;
  }

  // Byte offset of the next byte, as counted by the decoder.
  std::int64_t PositionLecture = 0;

 private:
  bool Remplir();

  int fd_ = -1;
  bool memoire_ = false;
  std::vector<std::uint8_t> tampon_;
  std::span<const std::uint8_t> octetsMemoire_;
  const std::uint8_t* courant_ = nullptr;
  const std::uint8_t* fin_ = nullptr;
  bool identiteConnue_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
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
