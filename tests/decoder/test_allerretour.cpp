// Records through the real encoder and back: the same bytes, and in prefix
// mode the normalised name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "programme.hpp"
#include "support/programme.hpp"
#include "tape/dai.hpp"

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> Octets(const std::string& s) {
  return {s.begin(), s.end()};
}

struct CasAllerRetour {
  std::uint8_t type;
  std::string nom;
  std::vector<std::uint8_t> bloc1;
  std::vector<std::uint8_t> bloc2;
  // File name expected in prefix mode, with the type in hexadecimal and the cleaned-up name.
  const char* normalise;
};

TEST(AllerRetour, ParSonbrel) {
  // The largest length that two bytes can hold.
  std::vector<std::uint8_t> grand(65535);
  for (std::size_t i = 0; i < grand.size(); ++i) grand[i] = static_cast<std::uint8_t>(i * 31 + 7);
  // The explicit length 5 keeps the zero byte and what follows it in the record, while the file
  // name stops at AB. The slash of 00/FF becomes a space, and an empty name leaves nothing after
  // the last underscore.
  const CasAllerRetour cas[] = {
      {'1', "", Octets("10 PRINT\r"), {}, "RT-01_31_.dai"},
      {'0', "EMPTY", {}, {}, "RT-01_30_EMPTY.dai"},
      {'1', std::string("AB\0CD", 5), Octets("x"), Octets("y"), "RT-01_31_AB.dai"},
      {'2', "00/FF", std::vector<std::uint8_t>(300, 0x00), std::vector<std::uint8_t>(300, 0xFF),
       "RT-01_32_00 FF.dai"},
      {'1', "BIG", grand, Octets("end"), "RT-01_31_BIG.dai"},
      {0xC8, "T", {}, {0x55}, "RT-01_C8_T.dai"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.normalise);
    essai::DossierTemporaire d;
    const auto record = tape::ComposerRecord(c.type, Octets(c.nom), c.bloc1, c.bloc2);
    const std::string dai = essai::EnTexte(record);
    essai::EcrireFichier(d / "rec.dai", dai);
    const auto e = essai::Executer({SONBREL, "sonbrel", {"rec.dai"}, {}, d.chemin()});
    // Without a recording the rest makes no sense; a failure here ends the whole test, later cases
    // included.
    ASSERT_EQ(e.statut, 0);
    // The decoder puts the input's base name after the prefix, so 01.wav gives the RT-01 of the
    // expected names.
    fs::rename(d / "rec.wav", d / "01.wav");

    const auto p = essai::Sonbrele(d.chemin(), {"-o", "RT", "01.wav"});
    EXPECT_EQ(p.statut, 0);
    EXPECT_EQ(p.erreur, "");
    // Only the file name is normalised: the content still has to hold the original name, byte for
    // byte.
    EXPECT_OCTETS_EQ(dai, essai::LireFichier(d / c.normalise));

    // Without a prefix the output takes the input's name, 01.dai, whatever name the record
    // carries.
    const auto s = essai::Sonbrele(d.chemin(), {"01.wav"});
    EXPECT_EQ(s.erreur, "");
    EXPECT_OCTETS_EQ(dai, essai::LireFichier(d / "01.dai"));
  }
}

// The profiles read back, whatever their rate and width: those with the DAI
// timings, and two faster ones at 22050 Hz.
TEST(AllerRetour, ProfilsRelus) {
  std::vector<std::uint8_t> bloc(300);
  // As 97 is odd, the first 256 bytes take 256 different values.
  for (std::size_t i = 0; i < bloc.size(); ++i) bloc[i] = static_cast<std::uint8_t>(i * 97 + 3);
  const auto record = tape::ComposerRecord('1', Octets("PROFIL"), bloc, Octets("fin"));
  const std::string dai = essai::EnTexte(record);
  for (const char* profil : {"F1R1V1", "F2R1V1", "F2R1V2", "F2R2V1", "F2R2V2", "F3R2V1"}) {
    SCOPED_TRACE(profil);
    essai::DossierTemporaire d;
    essai::EcrireFichier(d / "01.wav", essai::WavDeSonbrel(profil, dai));
    const auto s = essai::Sonbrele(d.chemin(), {"01.wav"});
    EXPECT_EQ(s.statut, 0);
    // Without -v a successful decoding prints nothing, so a warning about a profile's timings
    // would fail here even if the bytes were right.
    EXPECT_OCTETS_EQ("", s.sortie);
    EXPECT_OCTETS_EQ("", s.erreur);
    EXPECT_OCTETS_EQ(dai, essai::LireFichier(d / "01.dai"));
  }
}

}  // namespace
