// What the encoder must produce, worked out here on its own: the published
// figures of the twelve profiles and a plain writer that lays the recording down
// one sample at a time, section after section.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/programme.hpp"

namespace essai {

using Paliers = std::array<int, 4>;  // high, low, high, low

struct ProfilPublie {
  const char* nom;
  int frequence;
  int bits;
  int silenceDebut;  // samples
  int silenceFin;
  Paliers leader;
  Paliers bit0;
  Paliers bit1;
  Paliers trailer;
  int unitesLeader;
  int unitesTrailer;
  const char* banniere;
  int marge;
  // An empty DAI file: size of the WAV file and loading time as the account prints it.
  std::uint32_t tailleVide;
  const char* tempsVide;
  // Fixed figures of the account: lines 5, 7, 8, 10 (bytes and units), 11 and 12.
  int l5, l7, l8, l10, l10unites, l11, l12;
};

extern const std::array<ProfilPublie, 12> ProfilsPublies;

std::string WavReference(const ProfilPublie& p, const std::string& dai);

// The banner line that -v prints before a file is opened.
std::string Banniere(const ProfilPublie& p);

// The whole standard output of `sonbrel -v` for one converted file: banner, name line,
// size lines and account. `temps` and `type` are the texts of their fields.
struct Compte {
  std::string nomTravail;  // left of " ==> "
  std::uint64_t n = 0;
  std::uint64_t uns = 0;
  std::uint64_t octetsDonnees = 0;  // the record section of the WAV file
  std::string temps;
  std::string type;
  int longueurNom = 0;
  std::string nom;
};
std::string SortieVerbeuse(const ProfilPublie& p, const Compte& c);

inline const std::string AttentionPasDai = "!!! ATTENTION CE N'EST PAS UN FICHIER DAI !";

// The bytes of a DAI file written as a string.
std::string Octets(std::initializer_list<std::uint8_t> octets);

// Path of the sonbrel built alongside the tests.
std::string Sonbrel();

// Runs sonbrel in `dossier` with argv[0] "sonbrel".
Execution LancerSonbrel(const std::filesystem::path& dossier, std::vector<std::string> arguments,
                        std::vector<std::string> environnement = {},
                        std::uint64_t limiteFichier = 0);

}  // namespace essai
