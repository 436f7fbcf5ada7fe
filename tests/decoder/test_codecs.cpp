// Worn recordings that went through a lossy codec and back, as people share
// them: MP3 (lame, ffmpeg) and Ogg Vorbis (oggenc, oggdec), at the rates
// those tools pick, and MP3 kept at 44100 Hz; the encoder's own through sox.
// The robust reader gives the record back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "degats.hpp"
#include "programme.hpp"
#include "support/programme.hpp"
#include "table_degats.hpp"

namespace {

namespace fs = std::filesystem;
namespace degat = essai::degat;

// Absent, or not a program this system runs (the Windows build under Wine).
bool Present(const char* outil, const char* option) {
  return fs::exists(outil) && essai::Executer({outil, outil, {option}}).statut == 0;
}

struct Codage {
  const char* nom;
  const char* outil;
  std::vector<std::string> coder;  // in.wav to the coded file
  const char* decodeur;
  std::vector<std::string> decoder;  // the coded file back to 01.wav
};

// A worn deck's band, hiss and a low level; and the DAI's own timings
// inverted, as some emulators write them, with wow.
void AllerRetour(const std::vector<Codage>& codages) {
  using namespace degat;
  const auto record = essai::RecordDegats();
  const std::vector<std::pair<const essai::Minutage*, std::vector<Etape>>> usures = {
      {&essai::MinutageF1R1V1, {PasseBande(200, 5000, 2), BruitBlanc(25), Niveau(-12)}},
      {&essai::MinutageDai, {Inversion(), Pleurage(0.01, 2), BruitRose(25), Niveau(-6)}},
  };
  const std::string dai = essai::EnTexte(record);
  for (const auto& c : codages) {
    for (const auto& [minutage, chaine] : usures) {
      SCOPED_TRACE(std::string(c.nom) + ", " + minutage->nom);
      essai::DossierTemporaire d;
      essai::EcrireFichier(d / "in.wav", essai::EnWav(essai::Appliquer(
                                             essai::Synthetiser(record, *minutage), chaine)));
      ASSERT_EQ(essai::Executer({c.outil, c.outil, c.coder, {}, d.chemin()}).statut, 0);
      ASSERT_EQ(essai::Executer({c.decodeur, c.decodeur, c.decoder, {}, d.chemin()}).statut, 0);
      const auto r = essai::Sonbrele(d.chemin(), {"-r", "01.wav"});
      EXPECT_EQ(r.statut, 0);
      EXPECT_OCTETS_EQ("", r.erreur);
      EXPECT_OCTETS_EQ(dai, essai::LireFichier(d / "01.dai"));
    }
  }
}

TEST(Codecs, Mp3) {
  const char* const lame = "/usr/bin/lame";
  if (!Present(lame, "--version")) GTEST_SKIP() << "lame cannot be run here";
  AllerRetour({
      {"128 kbit/s",
       lame,
       {"--quiet", "-b", "128", "in.wav", "c.mp3"},
       lame,
       {"--quiet", "--decode", "c.mp3", "01.wav"}},
      // At 32 kbit/s lame resamples to 16000 Hz and cuts above about 5 kHz.
      {"32 kbit/s",
       lame,
       {"--quiet", "-b", "32", "in.wav", "c.mp3"},
       lame,
       {"--quiet", "--decode", "c.mp3", "01.wav"}},
      // Kept at 44100 Hz, 32 kbit/s are too few: short cycles beside long
      // ones are masked, long levels ring, the end-of-leader bit smears.
      {"32 kbit/s at 44100 Hz",
       lame,
       {"--quiet", "-b", "32", "--resample", "44.1", "in.wav", "c.mp3"},
       lame,
       {"--quiet", "--decode", "c.mp3", "01.wav"}},
  });
}

// ffmpeg keeps the rate at 32 kbit/s, as people who share tapes use it.
TEST(Codecs, Mp3DeFfmpeg) {
  const char* const ffmpeg = "/usr/bin/ffmpeg";
  if (!Present(ffmpeg, "-version")) GTEST_SKIP() << "ffmpeg cannot be run here";
  AllerRetour({
      {"32 kbit/s",
       ffmpeg,
       {"-loglevel", "error", "-i", "in.wav", "-b:a", "32k", "c.mp3"},
       ffmpeg,
       {"-loglevel", "error", "-i", "c.mp3", "01.wav"}},
  });
}

TEST(Codecs, OggVorbis) {
  const char* const oggenc = "/usr/bin/oggenc";
  const char* const oggdec = "/usr/bin/oggdec";
  if (!Present(oggenc, "--version") || !Present(oggdec, "--version"))
    GTEST_SKIP() << "oggenc and oggdec cannot be run here";
  AllerRetour({
      {"q3",
       oggenc,
       {"-Q", "-q", "3", "-o", "c.ogg", "in.wav"},
       oggdec,
       {"-Q", "-o", "01.wav", "c.ogg"}},
      {"q0",
       oggenc,
       {"-Q", "-q", "0", "-o", "c.ogg", "in.wav"},
       oggdec,
       {"-Q", "-o", "01.wav", "c.ogg"}},
  });
}

// The real encoder's recordings through sox as users pass them: a sound
// card's band, a slow deck, another rate. F1R1V3 loses the single low sample
// inside each bit; F3R2V2's 0 and 1 differ by a sample of one level.
TEST(Codecs, ProfilsDeSonbrelParSox) {
  const char* const sox = "/usr/bin/sox";
  if (!Present(sox, "--version")) GTEST_SKIP() << "sox cannot be run here";
  const std::string dai = essai::EnTexte(essai::RecordDegats());
  const std::vector<std::pair<const char*, std::vector<std::string>>> cas = {
      {"F1R1V3", {"vol", "0.3", "highpass", "200", "lowpass", "5000"}},
      {"F1R1V3", {"speed", "0.97"}},
      {"F1R1V3", {"rate", "22050"}},
      {"F3R2V2", {"speed", "0.94", "rate", "44100"}},
  };
  for (const auto& [profil, effets] : cas) {
    SCOPED_TRACE(std::string(profil) + " " + effets[0]);
    essai::DossierTemporaire d;
    essai::EcrireFichier(d / "in.wav", essai::WavDeSonbrel(profil, dai));
    std::vector<std::string> arguments = {"-q", "-D", "in.wav", "01.wav"};
    arguments.insert(arguments.end(), effets.begin(), effets.end());
    ASSERT_EQ(essai::Executer({sox, sox, arguments, {}, d.chemin()}).statut, 0);
    const auto r = essai::Sonbrele(d.chemin(), {"-r", "01.wav"});
    EXPECT_EQ(r.statut, 0);
    EXPECT_OCTETS_EQ("", r.erreur);
    EXPECT_OCTETS_EQ(dai, essai::LireFichier(d / "01.dai"));
  }
}

}  // namespace
