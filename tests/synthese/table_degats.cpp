#include "table_degats.hpp"

#include <cmath>

#include "tape/dai.hpp"

namespace essai {

std::vector<std::uint8_t> RecordDegats() {
  const std::vector<std::uint8_t> nom = {'D', 'E', 'G', 'A', 'T', 'S'};
  std::vector<std::uint8_t> bloc = {0x00, 0xFF, 0x55, 0xAA, 0x01, 0x80, 0x7F, 0xFE};
  std::uint32_t graine = 4321;
  while (bloc.size() < 24) {
    graine = graine * 1103515245u + 12345u;
    bloc.push_back(static_cast<std::uint8_t>(graine >> 16));
  }
  const std::vector<std::uint8_t> fin = {0x0F, 0xF0, 0x33, 0xCC};
  return tape::ComposerRecord('1', nom, bloc, fin);
}

namespace {

using namespace degat;

// Where the record's byte j starts in a recording of these timings.
double Octet(const Minutage& m, std::size_t j) {
  return InstantOctet(RecordDegats(), m, j);
}

Etape Remplacer(const Son& par) {
  return [par](Son& son) { son = par; };
}

// Silence for this long before the recording, as in a gap between records.
Etape SilenceAvant(double secondes) {
  return [secondes](Son& son) {
    son.s.insert(son.s.begin(), static_cast<std::size_t>(secondes * son.frequence), 0.0);
  };
}

std::vector<Etape> Usure(const Minutage& m, bool inverser = false) {
  // A cassette played on a tired deck: slow drift and wow, treble and bass
  // lost, three dropouts in the record, hiss, hum, a low level.
  return {Gain(inverser ? -1 : 1),
          Derive(0.03),
          Pleurage(0.015, 1.5),
          PasseBande(250, 4500, 4),
          Coupures({Octet(m, 9), Octet(m, 21), Octet(m, 34)}, 0.002, -14),
          BruitRose(18),
          Ronflement(50, -10),
          Niveau(-20)};
}

}  // namespace

std::vector<CasDegat> TableDegats() {
  const Minutage* F = &MinutageF1R1V1;
  const Minutage* D = &MinutageDai;
  const Minutage* V3 = &MinutageF1R1V3;
  const std::size_t tout = RecordDegats().size();
  const Sortie pcm8{Stockage::Pcm8};
  std::vector<CasDegat> t = {
      {"propre", F, {}, {}, tout},
      {"niveau_-30dBFS", F, {Niveau(-30)}, {}, tout},
      {"niveau_-46dBFS", F, {Niveau(-46)}, {}, tout},
      {"continu_+0.3", F, {Niveau(-6), Decalage(0.3)}, {}, tout},
      {"coups_continu", F, {Niveau(-12), CoupsContinu({1.2, Octet(*F, 12)}, 0.7, 0.05)}, {}, tout},
      {"passe_haut_600", F, {PasseHaut(600, 2), Niveau(-6)}, {}, tout},
      {"carte_ac_200_5000", F, {Gain(0.3), PasseHaut(200, 2), PasseBas(5000, 2)}, {}, tout},
      {"lecteur_200_5000_ordre4", F, {PasseBande(200, 5000, 4), Niveau(-10)}, {}, tout},
      {"telephone_300_3400_ordre6", F, {PasseBande(300, 3400, 6), Niveau(-10)}, {}, tout},
      {"codec_passe_bas_4000_ordre10", F, {PasseBas(4000, 10), Niveau(-6)}, {}, tout},
      {"passe_bas_1500_ordre3", F, {PasseBas(1500, 3), Niveau(-6)}, {}, tout},
      {"bruit_blanc_20dB", F, {Niveau(-6), BruitBlanc(20)}, {}, tout},
      {"bruit_blanc_10dB", F, {Niveau(-10), BruitBlanc(10)}, {}, tout},
      {"bruit_rose_10dB", F, {Niveau(-10), BruitRose(10)}, {}, tout},
      {"souffle_avant_leader", F, {Niveau(-6), Souffle(0.5, -40), BruitBlanc(30)}, {}, tout},
      {"ronflement_50Hz_0dB", F, {Niveau(-12), Ronflement(50, 0)}, {}, tout},
      {"ronflement_60Hz_-6dB", F, {Niveau(-12), Ronflement(60, -6)}, {}, tout},
      {"vitesse_-14", F, {Vitesse(-0.14), Niveau(-6)}, {}, tout},
      {"vitesse_+14", F, {Vitesse(0.14), Niveau(-6)}, {}, tout},
      {"vitesse_+2", F, {Vitesse(0.02), Niveau(-6)}, {}, tout},
      {"pleurage_2pc_1Hz", F, {Pleurage(0.02, 1), Niveau(-6)}, {}, tout},
      {"pleurage_3pc_4Hz", F, {Pleurage(0.03, 4), Niveau(-6)}, {}, tout},
      {"scintillement_1pc_40Hz", F, {Pleurage(0.01, 40), Niveau(-6)}, {}, tout},
      {"derive_-8pc", F, {Derive(-0.08), Niveau(-6)}, {}, tout},
      // So slow that a long level outlasts the spans whose swing tells a
      // dropout: those levels stay the signal's.
      {"dai_vitesse_-14", D, {Vitesse(-0.14), Niveau(-6)}, {}, tout},
      {"dai_inverse_vitesse_+14", D, {Inversion(), Vitesse(0.14), Niveau(-6)}, {}, tout},
      {"vitesse_-50", F, {Vitesse(-0.5), Niveau(-6)}, {}, tout},
      {"dai_vitesse_-50", D, {Vitesse(-0.5), Niveau(-6)}, {}, tout},
      {"dai_pleurage_40pc_4Hz", D, {Pleurage(0.4, 4), Niveau(-6)}, {}, tout},
      {"coupures",
       F,
       {Niveau(-6), Coupures({Octet(*F, 8), Octet(*F, 20), Octet(*F, 33)}, 0.003, -20)},
       {},
       tout},
      {"craquements", F, {Niveau(-6), Craquements(40, 0.9)}, {}, tout},
      // Dropouts entered at once, and spikes that replace the samples.
      {"coupures_franches",
       F,
       {Niveau(-8), Coupures({Octet(*F, 8), Octet(*F, 20), Octet(*F, 33)}, 0.003, -20, 0)},
       {},
       tout},
      {"clics_remplaces", F, {Niveau(-8), Craquements(20, 0.92, 11, true)}, {}, tout},
      {"clics", F, {Niveau(-6), Craquements(4, 1.5)}, {}, tout},
      // Dropouts entered at once, short ones under hiss and long ones on the
      // DAI's timings; spikes up to five samples wide, dense, in place of the
      // samples or added to them; spikes added to an inverted DAI tape.
      {"coupures_courtes_souffle",
       F,
       {Niveau(-8),
        Coupures({Octet(*F, 5), Octet(*F, 17), Octet(*F, 30), Octet(*F, 41)}, 0.001, -30, 0),
        BruitBlanc(40)},
       {},
       tout},
      {"coupures_longues_dai",
       D,
       {Niveau(-8), Coupures({Octet(*D, 7), Octet(*D, 22), Octet(*D, 36)}, 0.008, -24, 0)},
       {},
       tout},
      {"craquements_larges", F, {Niveau(-8), Craquements(50, 0.92, 13, true, 5)}, {}, tout},
      {"craquements_ajoutes", F, {Niveau(-8), Craquements(20, 0.9, 19, false, 5)}, {}, tout},
      {"craquements_dai_inverse",
       D,
       {Inversion(), Niveau(-8), Craquements(30, 0.9, 17, false, 4)},
       {},
       tout},
      // The DAI's timings with dropouts entered at once, then the telephone
      // band: a crossing between two bits is lost in a dropout, and the bits
      // after it keep their framing from the bits' regular length.
      {"coupures_franches_dai_telephone",
       D,
       {Coupures({Octet(*D, 9) + 0.0006, Octet(*D, 21) + 0.0009, Octet(*D, 34) + 0.0013}, 0.004,
                 -20, 0),
        PasseBande(300, 3400, 4), Niveau(-8)},
       {},
       tout},
      {"inversion", F, {Niveau(-6), Inversion()}, {}, tout},
      {"frequence_16000", F, {Niveau(-6), Frequence(16000)}, {}, tout},
      {"frequence_8000", F, {Niveau(-6), Frequence(8000)}, {}, tout},
      {"8_bits", F, {}, pcm8, tout},
      {"8_bits_-30dBFS", F, {Niveau(-30)}, pcm8, tout},
      {"8_bits_inverse", F, {}, {Stockage::Pcm8, Format8::Inverse}, tout},
      {"8_bits_signe", F, {}, {Stockage::Pcm8, Format8::Signe}, tout},
      {"stereo_ronflement_a_cote",
       F,
       {Niveau(-12)},
       {Stockage::Pcm16, Format8::Aucun, 2, 1, 0.5},
       tout},
      {"dai_propre", D, {}, {}, tout},
      {"dai_inverse", D, {Inversion()}, {}, tout},
      {"dai_use", D, Usure(*D), {}, tout},
      {"dai_use_inverse", D, Usure(*D, true), {}, tout},
      {"cassette_usee", F, Usure(*F), {}, tout},
      {"cassette_16000",
       F,
       {PasseBande(200, 5000, 2), BruitBlanc(20), Ronflement(50, -12), Frequence(16000),
        Niveau(-12)},
       {},
       tout},
      {"cassette_8000_8_bits",
       F,
       {PasseBande(300, 3400, 4), Frequence(8000), Niveau(-3)},
       pcm8,
       tout},
      // The telephone band at low rates, where a short level is two samples
      // and reaches half the envelope: the recording starts on its signal.
      {"telephone_8000_ordre2",
       F,
       {PasseBande(300, 3400, 2), Frequence(8000), Niveau(-10)},
       {},
       tout},
      {"telephone_11025_8_bits_inverse",
       F,
       {PasseBande(300, 3400, 4), Frequence(11025), Niveau(-6)},
       {Stockage::Pcm8, Format8::Inverse},
       tout},
      {"dai_telephone_8000_8_bits",
       D,
       {Inversion(), PasseBande(300, 3400, 4), Frequence(8000), Niveau(-3)},
       pcm8,
       tout},
      {"dai_telephone_16000",
       D,
       {PasseBande(300, 3400, 6), Frequence(16000), Niveau(-12)},
       {},
       tout},
      // A bit of one cycle where its middle crossing is lost: a sound card's
      // band, a lower rate, a worn deck.
      {"v3_carte_200_5000", V3, {Gain(0.3), PasseHaut(200, 2), PasseBas(5000, 2)}, {}, tout},
      {"v3_frequence_22050", V3, {Niveau(-6), Frequence(22050)}, {}, tout},
      // Resampled, where that crossing is lost now and then.
      {"v3_lent_3pc", V3, {Vitesse(-0.03)}, {}, tout},
      {"v3_48000", V3, {Frequence(48000)}, {}, tout},
      // Hum alone before the leader, through a worn band: its halves of
      // cycles make a run of their own before the leader's.
      {"v3_ronflement_avant_leader",
       V3,
       {SilenceAvant(0.3), Ronflement(50, -6), PasseBande(260, 4334, 2), Niveau(-12)},
       {},
       tout},
      {"v3_lecteur_use",
       V3,
       {PasseBande(250, 4500, 4), BruitRose(20), Ronflement(50, -10), Niveau(-20)},
       {},
       tout},
      // Edges rung about: abrupt dropouts resampled after the fact, spikes
      // so dense that they meet, hiss near the signal's level on the DAI's
      // timings.
      {"coupures_franches_32000",
       F,
       {Niveau(-8), Coupures({Octet(*F, 8), Octet(*F, 20), Octet(*F, 33)}, 0.003, -30, 0),
        Frequence(32000)},
       {},
       tout},
      {"craquements_150", F, {Niveau(-6), Craquements(150, 0.9)}, {}, tout},
      {"dai_bruit_blanc_7dB", D, {BruitBlanc(7)}, {}, tout},
      {"craquements_coups_continu",
       F,
       {Niveau(-12), Craquements(20, 0.5), CoupsContinu({0.8, Octet(*F, 25)}, -0.6, 0.03)},
       {},
       tout},
      // Clicks in place of the samples at the signal's own level and up to
      // 2.5 times it, clipped: at full scale, a few dBFS lower, on the DAI's
      // timings in both polarities, with thumps and with hum.
      {"clics_au_niveau_40", F, {Clics(40, 117)}, {}, tout},
      {"clics_au_niveau_-6dBFS", F, {Niveau(-6), Clics(40, 118)}, {}, tout},
      {"clics_au_niveau_-12dBFS", F, {Niveau(-12), Clics(40, 117)}, {}, tout},
      {"clics_au_niveau_dai", D, {Clics(40, 111)}, {}, tout},
      {"clics_au_niveau_dai_inverse", D, {Inversion(), Niveau(-6), Clics(30, 128)}, {}, tout},
      {"clics_au_niveau_coups_continu",
       F,
       {Niveau(-6), Clics(20, 374), CoupsContinu({0.8, Octet(*F, 25)}, -0.6, 0.03)},
       {},
       tout},
      {"clics_au_niveau_ronflement", F, {Niveau(-12), Ronflement(50, 0), Clics(20, 374)}, {}, tout},
      // Clicks up to 2.5 times the hum's and the signal's peak, far beyond
      // the signal: the threshold beside them stays the signal's.
      {"clics_au_dela_ronflement", F, {Niveau(-12), Ronflement(50, 0), Clics(40, 143)}, {}, tout},
      // A dropout under noise on the DAI's timings, with wow and pink noise
      // or long under white noise: the bits after it keep their framing.
      {"pleurage_coupure_rose_dai",
       D,
       {Niveau(-6), Pleurage(0.015, 1), Coupures({Octet(*D, 13) + 0.0004}, 0.0015, -25, 0.0005),
        BruitRose(18)},
       {},
       tout},
      {"coupure_6ms_blanc_dai",
       D,
       {Niveau(-6), Coupures({Octet(*D, 13) + 0.0004}, 0.006, -18, 0.0005), BruitBlanc(20)},
       {},
       tout},
      // Nothing to read: the output stays empty.
      {"echec_bruit_seul", F, {Remplacer(BruitSeul(3, -10))}, {}, 0},
      {"echec_silence", F, {Remplacer(Son{44100, std::vector<double>(3 * 44100)})}, {}, 0},
      // Cut in the first data block: everything up to the checksum of the
      // block before it.
      {"echec_coupe_bloc4", F, {Niveau(-6), Couper(Octet(*F, 26))}, {}, 14},
  };
  return t;
}

std::string FabriquerDegat(const CasDegat& cas) {
  return EnWav(Appliquer(Synthetiser(RecordDegats(), *cas.minutage), cas.chaine), cas.sortie);
}

std::vector<std::uint8_t> DaiAttendu(const CasDegat& cas) {
  auto record = RecordDegats();
  record.resize(cas.octetsAttendus);
  return record;
}

}  // namespace essai
