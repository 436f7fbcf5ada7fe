// Recordings saved by a real audio tool: the reference recording converted by
// sox to other widths, floats, channels and rates, decoded to the same record.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "programme.hpp"
#include "support/programme.hpp"
#include "synthese.hpp"
#include "tape/latin1.hpp"

using namespace tape::litteraux;

namespace {

namespace fs = std::filesystem;

const char* const Sox = "/usr/bin/sox";

// The offset of the first sample: the chunks walked from the RIFF header.
std::size_t DebutDesDonnees(const std::string& wav) {
  std::size_t p = 12;
  while (p + 8 <= wav.size()) {
    const auto o = [&wav](std::size_t i) { return static_cast<unsigned char>(wav[i]); };
    const std::size_t taille =
        o(p + 4) | o(p + 5) << 8 | o(p + 6) << 16 | std::size_t{o(p + 7)} << 24;
    if (wav.compare(p, 4, "data") == 0) return p + 8;
    p += 8 + taille + (taille & 1);
  }
  return 0;
}

struct CasSox {
  const char* nom;
  std::vector<std::string> options;  // of the output file
  std::vector<std::string> effets;
  bool memesPositions;  // same rate: the trace's sample numbers are the reference's
  const char* canal;    // the verbose line naming the channel taken, if any
};

TEST(Sox, EnregistrementsConvertisDecodes) {
  // Absent, or not a program this system runs (the Windows build under Wine).
  if (!fs::exists(Sox) || essai::Executer({Sox, "sox", {"--version"}}).statut != 0)
    GTEST_SKIP() << "sox cannot be run here";
  const CasSox cas[] = {
      {"stereo, record on channel 1", {"-c", "2"}, {"remix", "1", "0"}, true, "1 sur 2"},
      {"stereo, record on channel 2", {"-c", "2"}, {"remix", "0", "1"}, true, "2 sur 2"},
      {"24-bit", {"-b", "24"}, {}, true, nullptr},
      {"32-bit", {"-b", "32"}, {}, true, nullptr},
      {"8-bit", {"-b", "8", "-D"}, {}, true, nullptr},
      {"32-bit float", {"-e", "floating-point", "-b", "32"}, {}, true, nullptr},
      {"64-bit float", {"-e", "floating-point", "-b", "64"}, {}, true, nullptr},
      {"4 channels of 24 bits",
       {"-c", "4", "-b", "24"},
       {"remix", "0", "0", "1", "0"},
       true,
       "3 sur 4"},
      {"resampled to 11025 Hz", {"-D"}, {"vol", "0.5", "rate", "11025"}, false, nullptr},
      {"resampled to 22050 Hz", {"-D"}, {"vol", "0.5", "rate", "22050"}, false, nullptr},
      {"resampled to 48000 Hz", {"-D"}, {"vol", "0.5", "rate", "48000"}, false, nullptr},
      {"resampled to 96000 Hz, 24-bit stereo",
       {"-D", "-b", "24", "-c", "2"},
       {"vol", "0.5", "rate", "96000", "remix", "1", "1"},
       false,
       "1 sur 2"},
  };
  const std::string dai = essai::EnTexte(essai::RecordAbc());
  const std::string etoiles(83, '*');
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    essai::DossierTemporaire d;
    essai::EcrireEnregistrement(d / "ref.wav", essai::RecordAbc());
    std::vector<std::string> arguments = {"ref.wav"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back("01.wav");
    arguments.insert(arguments.end(), c.effets.begin(), c.effets.end());
    const auto s = essai::Executer({Sox, "sox", arguments, {}, d.chemin()});
    ASSERT_EQ(s.statut, 0) << s.erreur;
    const std::string wav = essai::LireFichier(d / "01.wav");

    const auto r = essai::Sonbrele(d.chemin(), {"-v", "01.wav"});
    EXPECT_EQ(r.statut, 0);
    EXPECT_OCTETS_EQ("", r.erreur);
    EXPECT_OCTETS_EQ(dai, essai::LireFichier(d / "01.dai"));
    // The header as sox wrote it is reported; the decoding that follows is
    // the reference recording's, sample numbers included, at the same rate.
    const std::string banniere =
        "\n" + etoiles + "\nDEBUT TRAITEMENT FICHIER 01.wav\n" + etoiles + "\nRIFF Header : RIFF";
    EXPECT_OCTETS_EQ(banniere, r.sortie.substr(0, banniere.size()));
    const std::string fin = "\nNOM DU FICHIER EN OUTPUT :01.dai\n" + essai::Tirets + "\r\n";
    const std::string attendu =
        (c.memesPositions ? essai::TraceDecodageAbc(std::to_string(DebutDesDonnees(wav))) : "") +
        fin;
    ASSERT_GE(r.sortie.size(), attendu.size());
    EXPECT_OCTETS_EQ(attendu, r.sortie.substr(r.sortie.size() - attendu.size()));
    const std::string ligneCanal = c.canal ? "\nCanal lu : " + std::string(c.canal) +
                                                 essai::T(", celui de plus grand écart"_l1)
                                           : "\nCanal lu";
    EXPECT_EQ(r.sortie.find(ligneCanal) != std::string::npos, c.canal != nullptr);
  }
}

}  // namespace
