// The damage synthesiser checked against values worked out apart from it,
// and what the strict reader makes today of every damaged recording of the
// table: the result, the first message, the whole error stream (its hash)
// and the whole output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "decodage.hpp"
#include "degats.hpp"
#include "programme.hpp"
#include "support/programme.hpp"
#include "synthese.hpp"
#include "table_degats.hpp"

namespace {

using essai::Son;
namespace degat = essai::degat;

// The peak, in dB, of a sine of this frequency once through the step, past
// the filter's start.
double GainSinus(const degat::Etape& etape, double frequence) {
  Son s{44100, std::vector<double>(44100)};
  for (std::size_t i = 0; i < s.s.size(); ++i)
    s.s[i] = std::sin(2 * std::numbers::pi * frequence * static_cast<double>(i) / 44100);
  etape(s);
  double crete = 0;
  for (std::size_t i = s.s.size() / 2; i < s.s.size(); ++i)
    crete = std::max(crete, std::abs(s.s[i]));
  return 20 * std::log10(crete);
}

TEST(Degats, FiltresDeButterworth) {
  // |H| = 1 / sqrt(1 + (f / fc)^(2n)) for a low-pass, (fc / f) for a
  // high-pass: -3.01 dB at the cut-off, -6.02 n dB and a little more an
  // octave beyond it.
  for (int ordre : {1, 2, 3, 4, 5, 10}) {
    SCOPED_TRACE(ordre);
    const double octave = -10 * std::log10(1 + std::pow(2.0, 2 * ordre));
    EXPECT_NEAR(GainSinus(degat::PasseBas(1000, ordre), 1000), -3.01, 0.02);
    EXPECT_NEAR(GainSinus(degat::PasseHaut(1000, ordre), 1000), -3.01, 0.02);
    // The bilinear transform pulls the response down a little towards the
    // Nyquist frequency and up below it.
    EXPECT_NEAR(GainSinus(degat::PasseBas(1000, ordre), 2000), octave, 0.1 * ordre);
    EXPECT_NEAR(GainSinus(degat::PasseHaut(1000, ordre), 500), octave, 0.1 * ordre);
  }
}

TEST(Degats, RecordingAsTheRunsGiveIt) {
  // F1R1V1 at full scale is the tests' reference recording, sample for
  // sample. The DAI's first high of 283.5 us spans 12.50235 samples at
  // 44100 Hz: the 13th sample is a little more high than low.
  const auto record = essai::RecordDegats();
  essai::Signal reference;
  reference.EnregistrementComplet(record);
  EXPECT_OCTETS_EQ(essai::FichierWav(reference), essai::EnWav(essai::Synthetiser(record)));

  const Son dai = essai::Synthetiser(record, essai::MinutageDai);
  EXPECT_EQ(dai.s[88], -1.0);
  for (std::size_t i = 89; i < 101; ++i) EXPECT_EQ(dai.s[i], 1.0) << i;
  EXPECT_NEAR(dai.s[101], 2 * 0.50235 - 1, 1e-9);
  EXPECT_EQ(dai.s[102], -1.0);
  // Both bits of the DAI last 1435.5 us.
  EXPECT_NEAR(essai::InstantOctet(record, essai::MinutageDai, 1) -
                  essai::InstantOctet(record, essai::MinutageDai, 0),
              8 * 1435.5e-6, 1e-12);
}

// Rising zero crossings per sample over a stretch of the leader.
double PeriodeLeader(const Son& s, double debut, double fin) {
  int n = 0;
  const auto a = static_cast<std::size_t>(debut * s.frequence);
  const auto b = static_cast<std::size_t>(fin * s.frequence);
  double premier = 0, dernier = 0;
  for (std::size_t i = a; i < b; ++i) {
    if (s.s[i - 1] < 0 && s.s[i] >= 0) {
      const double t = static_cast<double>(i) - s.s[i] / (s.s[i] - s.s[i - 1]);
      if (n == 0) premier = t;
      dernier = t;
      ++n;
    }
  }
  return (dernier - premier) / (n - 1);
}

TEST(Degats, VitesseEtFrequence) {
  // A leader cycle is 26 samples at 44100 Hz: shorter played faster, and at
  // another rate in proportion.
  const std::uint8_t octet = 0;
  const Son propre = essai::Synthetiser(std::span(&octet, 1));
  struct Cas {
    degat::Etape etape;
    double periode;
  } cas[] = {{degat::Vitesse(0.14), 26 / 1.14},
             {degat::Vitesse(-0.14), 26 / 0.86},
             {degat::Frequence(8000), 26 * 8000 / 44100.0},
             {degat::Frequence(16000), 26 * 16000 / 44100.0}};
  for (const auto& c : cas) {
    Son s = propre;
    c.etape(s);
    EXPECT_NEAR(PeriodeLeader(s, 0.1, 2.0), c.periode, 0.002 * c.periode);
  }
}

TEST(Degats, BruitAuRapportDemande) {
  // The noise added is what the signal-to-noise ratio asks, against the
  // recorded span, and the same at every run.
  const auto record = essai::RecordDegats();
  for (double snr : {20.0, 10.0, 3.0}) {
    for (const auto& bruit : {degat::BruitBlanc(snr), degat::BruitRose(snr)}) {
      const Son propre = essai::Synthetiser(record);
      Son s = propre;
      bruit(s);
      double signal = 0, ecart = 0;
      // The recorded span: past the silence, up to the final one.
      for (std::size_t i = 89; i < propre.s.size() - 22051; ++i) {
        signal += propre.s[i] * propre.s[i];
        ecart += (s.s[i] - propre.s[i]) * (s.s[i] - propre.s[i]);
      }
      EXPECT_NEAR(10 * std::log10(signal / ecart), snr, 0.1);
      Son encore = propre;
      bruit(encore);
      EXPECT_EQ(s.s, encore.s);
    }
  }
}

// What the strict reader gives for each case: its result, the size of the
// output (the record's first bytes, or these bytes in hexadecimal) and the
// hash of the whole error stream; beside it, its first message.
struct Strict {
  const char* nom;
  int resultat;
  std::size_t octets;
  const char* autresOctets;
  std::uint64_t erreur;
};

constexpr std::uint64_t Rien = 0xCBF29CE484222325ull;
const char* const AucunHeader =
    "Fonction TraiterFichierDAI : ANOMALIE, aucun header correct dans ce fichier !";
const char* const Identiques = " : longueur identique pour les 2 niveaux hauts de ce bit !!!";

std::string Hexa(const std::vector<std::uint8_t>& octets) {
  std::string t;
  for (std::uint8_t o : octets) {
    char c[4];
    std::snprintf(c, sizeof c, "%02X", o);
    t += c;
  }
  return t;
}

void VerifierStrict(const essai::Decodage& d, const std::pair<Strict, std::string>& attendu) {
  const auto& [a, premiere] = attendu;
  EXPECT_EQ(d.resultat, a.resultat);
  EXPECT_EQ(essai::PremiereLigne(d.erreur), premiere);
  EXPECT_EQ(essai::Empreinte(d.erreur), a.erreur);
  const auto record = essai::RecordDegats();
  if (a.autresOctets) {
    EXPECT_EQ(Hexa(d.dai), a.autresOctets);
  } else {
    EXPECT_EQ(Hexa(d.dai), Hexa(std::vector(record.begin(), record.begin() + a.octets)));
  }
}

// The recording that the real sonbrel makes of the table's record.
std::string WavDeSonbrel(const std::string& profil) {
  return essai::WavDeSonbrel(profil, essai::EnTexte(essai::RecordDegats()));
}

TEST(Degats, LectureStricteDeLaTable) {
  const std::string rbit = "Fonction RBIT : ANOMALIE Echantillon ";
  const auto identiques = [&](const char* n) { return rbit + n + Identiques; };
  const std::vector<std::pair<Strict, std::string>> attendus = {
      {{"propre", 1, 47, nullptr, Rien}, ""},
      {{"niveau_-30dBFS", 0, 0, nullptr, 0x0E2C9EDDE26CB6EDull}, AucunHeader},
      {{"niveau_-46dBFS", 0, 0, nullptr, 0x0E2C9EDDE26CB6EDull}, AucunHeader},
      {{"continu_+0.3", 1, 47, nullptr, Rien}, ""},
      {{"coups_continu", 0, 0, nullptr, 0xFEDD210AF9C84192ull},
       rbit + "129095, bit 0 trop court !"},
      {{"passe_haut_600", 0, 1, "9D", 0x34EA65F2A31B46B1ull},
       "Checksums LgNom calculé 41 différent de checksum lu 55 :-("},
      {{"carte_ac_200_5000", 0, 0, nullptr, 0xA285729E3713EAE3ull},
       rbit + "129097, bit 0 trop court !"},
      {{"lecteur_200_5000_ordre4", 1, 47, nullptr, Rien}, ""},
      {{"telephone_300_3400_ordre6", 1, 47, nullptr, Rien}, ""},
      {{"codec_passe_bas_4000_ordre10", 1, 47, nullptr, Rien}, ""},
      {{"passe_bas_1500_ordre3", 1, 47, nullptr, Rien}, ""},
      {{"bruit_blanc_20dB", 1, 47, nullptr, Rien}, ""},
      {{"bruit_blanc_10dB", 0, 1, nullptr, 0x0DF218657054B685ull}, identiques("1247")},
      {{"bruit_rose_10dB", 0, 1, nullptr, 0x37CB8BEF02B93E65ull}, identiques("753")},
      {{"souffle_avant_leader", 1, 47, nullptr, Rien}, ""},
      {{"ronflement_50Hz_0dB", 1, 47, nullptr, Rien}, ""},
      {{"ronflement_60Hz_-6dB", 1, 47, nullptr, Rien}, ""},
      {{"vitesse_-14", 0, 0, nullptr, 0xFD0BB0C909F1F085ull}, identiques("153809")},
      {{"vitesse_+14", 1, 47, nullptr, Rien}, ""},
      {{"vitesse_+2", 1, 47, nullptr, Rien}, ""},
      {{"pleurage_2pc_1Hz", 1, 47, nullptr, Rien}, ""},
      {{"pleurage_3pc_4Hz", 1, 47, nullptr, Rien}, ""},
      {{"scintillement_1pc_40Hz", 1, 47, nullptr, Rien}, ""},
      {{"derive_-8pc", 1, 47, nullptr, Rien}, ""},
      {{"dai_vitesse_-14", 1, 47, nullptr, Rien}, ""},
      {{"dai_inverse_vitesse_+14", 0, 0, nullptr, 0xA3951B88E61B16E8ull},
       rbit + "90140, bit 1 trop court !"},
      {{"vitesse_-50", 0, 0, nullptr, 0x013FD1999B82EE1Cull}, identiques("264559")},
      {{"dai_vitesse_-50", 0, 0, nullptr, 0x0E6014FBDD1A2778ull}, identiques("260793")},
      {{"dai_pleurage_40pc_4Hz", 0, 0, nullptr, 0xE60FF1706DC266F7ull}, identiques("6706")},
      {{"coupures", 1, 47, nullptr, Rien}, ""},
      {{"craquements", 0, 14, nullptr, 0x39EC694842200FD1ull}, identiques("3067")},
      {{"coupures_franches", 1, 47, nullptr, Rien}, ""},
      {{"clics_remplaces", 0, 14, nullptr, 0x2B01E45E9DCE6E8Cull},
       rbit + "3202, bit 1 trop court !"},
      {{"clics", 0, 14, nullptr, 0x3D7AFF9759DF7C06ull}, identiques("27897")},
      {{"coupures_courtes_souffle", 1, 47, nullptr, Rien}, ""},
      {{"coupures_longues_dai", 1, 47, nullptr, Rien}, ""},
      {{"craquements_larges", 0, 0, nullptr, 0xC25CFA0EEF922A50ull}, identiques("6525")},
      {{"craquements_ajoutes", 0, 0, nullptr, 0xFD131560F74ECDC1ull}, identiques("4887")},
      {{"craquements_dai_inverse", 0, 11, nullptr, 0xA27471DF7D0F07FAull},
       rbit + "4501, bit 1 trop court !"},
      {{"coupures_franches_dai_telephone", 0, 0, nullptr, 0xBA395FF5AE3292CDull},
       rbit + "102649, bit 1 trop court !"},
      {{"inversion", 1, 47, nullptr, Rien}, ""},
      {{"frequence_16000", 1, 47, nullptr, Rien}, ""},
      {{"frequence_8000", 0, 0, nullptr, 0x9CA3A78F65AC38BEull}, identiques("23420")},
      {{"8_bits", 1, 47, nullptr, Rien}, ""},
      {{"8_bits_-30dBFS", 0, 0, nullptr, 0x0E2C9EDDE26CB6EDull}, AucunHeader},
      {{"8_bits_inverse", 1, 47, nullptr, Rien}, ""},
      {{"8_bits_signe", 0, 0, nullptr, 0x0E2C9EDDE26CB6EDull}, AucunHeader},
      {{"stereo_ronflement_a_cote", 0, 0, nullptr, 0x0E2C9EDDE26CB6EDull}, AucunHeader},
      {{"dai_propre", 1, 47, nullptr, Rien}, ""},
      {{"dai_inverse", 1, 47, nullptr, Rien}, ""},
      {{"dai_use", 0, 0, nullptr, 0xFD25A924504669E8ull}, identiques("3761")},
      {{"dai_use_inverse", 0, 0, nullptr, 0x579902B3B7496BDAull}, identiques("1722")},
      {{"cassette_usee", 0, 0, nullptr, 0x37B4AE4134823F88ull}, identiques("1870")},
      {{"cassette_16000", 0, 0, nullptr, 0xDB88A8B5F2336452ull}, identiques("6708")},
      {{"cassette_8000_8_bits", 0, 0, nullptr, 0x0A33D585F1B14B02ull}, identiques("23433")},
      {{"telephone_8000_ordre2", 0, 0, nullptr, 0x9B8DD9CE87567CA7ull}, identiques("23436")},
      {{"telephone_11025_8_bits_inverse", 1, 47, nullptr, Rien}, ""},
      {{"dai_telephone_8000_8_bits", 0, 0, nullptr, 0xDA1F6138BF595559ull}, identiques("315")},
      {{"dai_telephone_16000", 0, 0, nullptr, 0xF97855A611E00A85ull}, identiques("40406")},
      {{"v3_carte_200_5000", 0, 0, nullptr, 0x703AECAED1599712ull}, identiques("34928")},
      {{"v3_frequence_22050", 0, 0, nullptr, 0x9E1C3486E1899967ull}, identiques("15514")},
      {{"v3_lent_3pc", 0, 0, nullptr, 0x0B5F725EE0DF7895ull}, identiques("46729")},
      {{"v3_48000", 0, 0, nullptr, 0xD1FAD31B87B80549ull}, rbit + "49336, bit 0 trop court !"},
      {{"v3_ronflement_avant_leader", 0, 0, nullptr, 0xB888C75D42C381E9ull},
       rbit + "48108, bit 0 trop court !"},
      {{"v3_lecteur_use", 0, 0, nullptr, 0x13A55B3B5B5438D4ull},
       rbit + "23634, bit 1 trop court !"},
      {{"coupures_franches_32000", 0, 4, nullptr, 0x211ECDF11A2FBCF8ull},
       rbit + "78236, bit 0 trop court !"},
      {{"craquements_150", 0, 0, nullptr, 0xEA32D8C81356F912ull}, identiques("805")},
      {{"dai_bruit_blanc_7dB", 0, 0, nullptr, 0xF505F8C06ADEAA35ull},
       rbit + "3922, bit 0 trop court !"},
      {{"craquements_coups_continu", 0, 14, nullptr, 0x2B01E45E9DCE6E8Cull},
       rbit + "3202, bit 1 trop court !"},
      {{"clics_au_niveau_40", 0, 4, nullptr, 0x482C2ABA8EEB3513ull}, identiques("2495")},
      {{"clics_au_niveau_-6dBFS", 0, 4, nullptr, 0x71122BAE6128ABB2ull}, identiques("1221")},
      {{"clics_au_niveau_-12dBFS", 0, 4, nullptr, 0x482C2ABA8EEB3513ull}, identiques("2495")},
      {{"clics_au_niveau_dai", 0, 4, nullptr, 0x4EB9A2250179BDF4ull}, identiques("624")},
      {{"clics_au_niveau_dai_inverse", 0, 4, nullptr, 0xA361CC8432C4B090ull},
       rbit + "15647, bit 1 trop court !"},
      {{"clics_au_niveau_coups_continu", 0, 11, nullptr, 0x6FD5B354A2CC87C2ull},
       identiques("2937")},
      {{"clics_au_niveau_ronflement", 0, 11, nullptr, 0x6FD5B354A2CC87C2ull}, identiques("2937")},
      {{"clics_au_dela_ronflement", 0, 0, nullptr, 0x623E26E08A8F3223ull}, identiques("8891")},
      {{"pleurage_coupure_rose_dai", 0, 11, nullptr, 0x7C286DD6131459D1ull},
       rbit + "109648, bit 1 trop court !"},
      {{"coupure_6ms_blanc_dai", 0, 11, nullptr, 0x1B71489FDB49FB69ull}, identiques("109650")},
      {{"echec_bruit_seul", 0, 0, nullptr, 0x0E2C9EDDE26CB6EDull}, AucunHeader},
      {{"echec_silence", 0, 0, nullptr, 0x0E2C9EDDE26CB6EDull}, AucunHeader},
      {{"echec_coupe_bloc4", 0, 14, nullptr, 0x0F7F1B1A98FD007Eull},
       "Fonction RBIT : ANOMALIE, fin de fichier atteinte ???"},
  };
  const auto table = essai::TableDegats();
  ASSERT_EQ(table.size(), attendus.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(table[i].nom);
    ASSERT_EQ(table[i].nom, attendus[i].first.nom);
    VerifierStrict(essai::DecoderEnMemoire(essai::FabriquerDegat(table[i])), attendus[i]);
  }
}

TEST(Degats, ProfilsDeSonbrelEnLectureStricte) {
  // The recordings of the real encoder, as they are and, for the two fast
  // profiles at 22050 Hz, resampled, 2 % fast or after hiss.
  using namespace degat;
  struct Cas {
    std::vector<Etape> chaine;
    Strict strict;
    std::string premiere;
  };
  const std::string rbit = "Fonction RBIT : ANOMALIE Echantillon ";
  const auto identiques = [&](const char* n) { return rbit + n + Identiques; };
  const std::vector<Cas> cas = {
      {{}, {"F1R1V1", 1, 47, nullptr, Rien}, ""},
      {{}, {"F1R1V2", 0, 0, nullptr, 0xEC59345E670FB04Cull}, identiques("1044")},
      {{}, {"F1R1V3", 0, 0, nullptr, 0x0E2C9EDDE26CB6EDull}, AucunHeader},
      {{}, {"F2R1V1", 1, 47, nullptr, Rien}, ""},
      {{}, {"F2R1V2", 1, 47, nullptr, Rien}, ""},
      {{Frequence(44100)}, {"F2R1V2", 0, 0, nullptr, 0xB72D838854F489FCull}, identiques("55867")},
      {{Gain(0.5), Vitesse(0.02)},
       {"F2R1V2", 0, 0, nullptr, 0x05DE4552529F3750ull},
       identiques("15262")},
      {{Gain(0.5), Souffle(0.3, -20)},
       {"F2R1V2", 0, 0, nullptr, 0x8F107BE625795B0Full},
       rbit + "33283, bit 0 trop court !"},
      {{},
       {"F2R1V3", 0, 0, nullptr, 0xB3ED64F22C678881ull},
       "Fonction RBIT : niveau haut trop long (passage dans RBT90) ==> Echantillon 21779"},
      {{}, {"F2R2V1", 1, 47, nullptr, Rien}, ""},
      {{}, {"F2R2V2", 1, 47, nullptr, Rien}, ""},
      {{Frequence(44100)},
       {"F2R2V2", 0, 0, nullptr, 0x4EBFE881CBC104EBull},
       rbit + "55866, bit 1 trop court !"},
      {{Gain(0.5), Vitesse(0.02)},
       {"F2R2V2", 0, 0, nullptr, 0x05DE4552529F3750ull},
       identiques("15262")},
      {{Gain(0.5), Souffle(0.3, -20)},
       {"F2R2V2", 0, 0, nullptr, 0x9C4F01DF3F4FA464ull},
       rbit + "33283, bit 0 trop court !"},
      {{}, {"F2R2V3", 0, 0, nullptr, 0x0E2C9EDDE26CB6EDull}, AucunHeader},
      {{}, {"F3R2V1", 1, 47, nullptr, Rien}, ""},
      {{}, {"F3R2V2", 0, 0, nullptr, 0x0E2C9EDDE26CB6EDull}, AucunHeader},
      {{}, {"F3R2V3", 0, 0, nullptr, 0x0E2C9EDDE26CB6EDull}, AucunHeader},
  };
  for (const auto& c : cas) {
    const std::string profil = c.strict.nom;
    SCOPED_TRACE(profil + " with " + std::to_string(c.chaine.size()) + " steps");
    const std::string wav = WavDeSonbrel(profil);
    if (c.chaine.empty()) {
      VerifierStrict(essai::DecoderEnMemoire(wav), {c.strict, c.premiere});
    } else {
      // Stored again as the encoder stores it.
      const essai::Sortie sortie{profil[3] == '2' ? essai::Stockage::Pcm8 : essai::Stockage::Pcm16};
      const auto abime = essai::EnWav(essai::Appliquer(essai::Charger(wav), c.chaine), sortie);
      VerifierStrict(essai::DecoderEnMemoire(abime), {c.strict, c.premiere});
    }
  }
}

// With -r every recording of the table whose bit structure survives gives
// the record; the others fail cleanly, with the output the strict reader
// would leave and a first message that names the fault. Which records the
// strict rule gives in the robust reader's place is pinned too, so that the
// table shows what the robust reader reads alone.
TEST(Degats, LectureRobusteDeLaTable) {
  const std::map<std::string, std::string> echecs = {
      {"echec_bruit_seul", AucunHeader},
      {"echec_silence", AucunHeader},
      {"echec_coupe_bloc4", "Fonction LectureRobuste : ANOMALIE, fin de fichier atteinte ???"},
  };
  // Not read by -r yet: the DAI's timings through the worn chain, inverted.
  const std::set<std::string> pasEncore = {"dai_use_inverse"};
  // Read by the strict rule where the robust reader alone does not give the
  // record whole.
  const std::set<std::string> parLaRegleStricte = {};
  for (const auto& cas : essai::TableDegats()) {
    if (pasEncore.contains(cas.nom)) continue;
    SCOPED_TRACE(cas.nom);
    const auto d = essai::DecoderEnMemoire(essai::FabriquerDegat(cas), true);
    EXPECT_EQ(d.repli, parLaRegleStricte.contains(cas.nom));
    EXPECT_EQ(Hexa(d.dai), Hexa(essai::DaiAttendu(cas)));
    const auto echec = echecs.find(cas.nom);
    EXPECT_EQ(d.resultat, echec == echecs.end() ? 1 : 0);
    EXPECT_EQ(essai::PremiereLigne(d.erreur), echec == echecs.end() ? "" : echec->second);
  }
}

// All twelve profiles of sonbrel read back with -r, as they are and 14 %
// slow and fast, F1R1V3 through a band and resampled, and the two fast ones
// at 22050 Hz resampled, fast or after hiss.
TEST(Degats, ProfilsDeSonbrelEnLectureRobuste) {
  using namespace degat;
  const auto record = essai::EnTexte(essai::RecordDegats());
  for (const char* profil : {"F1R1V1", "F1R1V2", "F1R1V3", "F2R1V1", "F2R1V2", "F2R1V3", "F2R2V1",
                             "F2R2V2", "F2R2V3", "F3R2V1", "F3R2V2", "F3R2V3"}) {
    SCOPED_TRACE(profil);
    const std::string wav = WavDeSonbrel(profil);
    const auto d = essai::DecoderEnMemoire(wav, true);
    EXPECT_EQ(d.resultat, 1);
    EXPECT_EQ(essai::PremiereLigne(d.erreur), "");
    EXPECT_OCTETS_EQ(record, essai::EnTexte(d.dai));
    const std::string p = profil;
    const essai::Sortie sortie{p[3] == '2' ? essai::Stockage::Pcm8 : essai::Stockage::Pcm16};
    // 14 % slow and fast, read by the robust reader itself.
    for (double ecart : {-0.14, 0.14}) {
      SCOPED_TRACE(ecart);
      const auto a = essai::DecoderEnMemoire(
          essai::EnWav(essai::Appliquer(essai::Charger(wav), std::vector{Vitesse(ecart)}), sortie),
          true);
      EXPECT_EQ(a.resultat, 1);
      EXPECT_FALSE(a.repli);
      EXPECT_OCTETS_EQ(record, essai::EnTexte(a.dai));
    }
    if (p == "F1R1V3") {
      // Its single low sample lost: by a sound card's band, at 22050 Hz,
      // now and then 3 % slow.
      for (const auto& chaine :
           std::vector<std::vector<Etape>>{{Gain(0.3), PasseHaut(200, 2), PasseBas(5000, 2)},
                                           {Frequence(22050)},
                                           {Gain(0.5), Vitesse(-0.03)}}) {
        const auto a = essai::DecoderEnMemoire(
            essai::EnWav(essai::Appliquer(essai::Charger(wav), chaine)), true);
        EXPECT_EQ(a.resultat, 1);
        EXPECT_FALSE(a.repli);
        EXPECT_OCTETS_EQ(record, essai::EnTexte(a.dai));
      }
    }
    if (p != "F2R1V2" && p != "F2R2V2") continue;
    for (const auto& chaine : std::vector<std::vector<Etape>>{
             {Frequence(44100)}, {Gain(0.5), Vitesse(0.02)}, {Gain(0.5), Souffle(0.3, -20)}}) {
      const auto a = essai::DecoderEnMemoire(
          essai::EnWav(essai::Appliquer(essai::Charger(wav), chaine), sortie), true);
      EXPECT_EQ(a.resultat, 1);
      EXPECT_OCTETS_EQ(record, essai::EnTexte(a.dai));
    }
  }
}

}  // namespace
