// Whole-program runs of sonbrele on recordings made by the synthesizer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/programme.hpp"

namespace essai {

// The separator line of the decoder's traces.
inline const std::string Tirets(83, '-');

Execution Sonbrele(const std::filesystem::path& dossier, std::vector<std::string> arguments,
                   std::vector<std::string> environnement = {}, std::uint64_t limite = 0);

// The WAV file that the real sonbrel writes of a DAI file with a profile.
std::string WavDeSonbrel(const std::string& profil, const std::string& dai);

// The reference recording of a record, as a WAV file.
void EcrireEnregistrement(const std::filesystem::path& chemin,
                          const std::vector<std::uint8_t>& record);

// The 16-byte record of type 31h named abc with two empty data blocks.
std::vector<std::uint8_t> RecordAbc();

// The verbose trace of the reference recording of RecordAbc, from the banner
// of the file to the end of the decoding.
struct Emplacement {
  std::string tailleSuite = "274960";  // the RIFF size plus 8
  std::string tailleFmt = "16";
  std::string debutEchantillons = "44";
};
std::string TraceAbc(const std::string& fichier, const Emplacement& e = {});
// Its part from the search of the leader on, for a recording made at this
// rate by Signal(frequence).
std::string TraceDecodageAbc(const std::string& debutEchantillons, std::uint32_t frequence = 44100);

std::string Aide(const std::string& programme);

// A verbose decoding of wav (written as t.wav in dossier) through the file
// layer with an input buffer of capacite bytes: its result, both streams in
// order and the DAI file written.
struct DecodageTampon {
  int resultat;
  std::string journal;
  std::string dai;
};
// Verbose, with the robust reader when robuste is 1.
DecodageTampon DecoderAvecTampon(const DossierTemporaire& dossier, const std::string& wav,
                                 std::size_t capacite, int robuste = 0);

// Files of a directory and below, with their contents, for whole comparisons.
std::map<std::string, std::string> Contenu(const std::filesystem::path& dossier);

}  // namespace essai
