/*
 * Works out the WAV file and the verbose account that a conversion should give, from the table of
 * profiles and the caller's figures. WavReference turns each bit into four runs of samples,
 * alternately high and low, gathers them and puts a 44-byte header in front. SortieVerbeuse starts
 * with the text of Banniere and adds the account, whose byte counts come from the table except for
 * the leader, which it computes. LancerSonbrel runs the real program so that tests can set its
 * results beside these.
 */
#include "reference.hpp"

#include <numeric>

#include "tape/format.hpp"

namespace essai {

// clang-format off
const std::array<ProfilPublie, 12> ProfilsPublies = {{
  {"F1R1V1", 44100, 16, 89, 22051, {13, 13, 13, 13}, {13, 13, 21, 21}, {21, 21, 13, 13}, {9, 9, 12, 13}, 1976, 74,
   "OREN VASKELUND - (APOLLO 11) - F1R1V1 - COMPATIBLE DAI, MESS & MAME", 22, 257552, " 2.92",
   178, 136, 1088, 6364, 74, 136, 44102},
  {"F1R1V2", 44100, 16, 89, 22051, {13, 13, 13, 13}, {8, 8, 6, 14}, {8, 15, 8, 8}, {0, 0, 0, 0}, 16, 0,
   "TESS KARVEL - (APOLLO 11) - F1R1V2 - COMPATIBLE DAI", 30, 46744, " 0.53",
   178, 78, 600, 0, 0, 78, 44102},
  {"F1R1V3", 44100, 16, 89, 22051, {13, 13, 13, 13}, {8, 1, 9, 14}, {9, 1, 7, 8}, {9, 9, 12, 13}, 593, 74,
   "LEOPOLD VARSKIN - (APOLLO 11) - F1R1V3 - COMPATIBLE MESS & MAME", 24, 112916, " 1.28",
   178, 50, 456, 6364, 74, 50, 44102},
  {"F2R1V1", 22050, 16, 45, 11026, {7, 7, 7, 7}, {7, 7, 11, 11}, {11, 11, 7, 7}, {5, 5, 7, 7}, 1834, 74,
   "LUKA FERRIN - (APOLLO 12) - F2R1V1 - COMPATIBLE DAI, MESS & MAME", 23, 129162, " 2.93",
   90, 72, 576, 3552, 74, 72, 22052},
  {"F2R1V2", 22050, 16, 45, 11026, {7, 7, 7, 7}, {6, 6, 9, 8}, {9, 8, 6, 6}, {3, 4, 5, 5}, 551, 74,
   "IVO MARSK - (APOLLO 12) - F2R1V2 - COMPATIBLE DAI, MESS & MAME", 24, 56138, " 1.27",
   90, 58, 464, 2516, 74, 58, 22052},
  {"F2R1V3", 22050, 16, 45, 11026, {7, 7, 7, 7}, {3, 5, 8, 7}, {8, 8, 5, 5}, {3, 4, 5, 5}, 393, 74,
   "ANSELMO DRUVIK - (APOLLO 12) - F2R1V3 - COMPATIBLE DAI", 28, 47206, " 1.07",
   90, 52, 392, 2516, 74, 52, 22052},
  {"F2R2V1", 22050, 8, 45, 11026, {7, 7, 7, 7}, {7, 6, 11, 10}, {11, 10, 7, 6}, {4, 5, 6, 6}, 1834, 74,
   "ARI PELTZ - (APOLLO 13) - F2R2V1 - COMPATIBLE DAI & MAME", 27, 64361, " 2.92",
   45, 34, 272, 1554, 74, 34, 11026},
  {"F2R2V2", 22050, 8, 45, 11026, {7, 7, 7, 7}, {6, 6, 9, 8}, {9, 8, 6, 6}, {3, 4, 5, 5}, 551, 74,
   "NILS TOREK - (APOLLO 13) - F2R2V2 - COMPATIBLE DAI & MAME", 27, 28091, " 1.27",
   45, 29, 232, 1258, 74, 29, 11026},
  {"F2R2V3", 22050, 8, 45, 11026, {7, 7, 7, 7}, {3, 5, 8, 7}, {8, 8, 5, 5}, {0, 0, 0, 0}, 393, 0,
   "EDDA KRAMBOL - (APOLLO 13) - F2R2V3 - COMPATIBLE DAI", 29, 22367, " 1.01",
   45, 26, 196, 0, 0, 26, 11026},
  {"F3R2V1", 11025, 8, 23, 5513, {4, 3, 3, 3}, {4, 3, 5, 5}, {6, 5, 3, 3}, {2, 3, 3, 3}, 1976, 74,
   "JORIS VANTEL - (APOLLO 14) - F3R2V1 - COMPATIBLE DAI", 29, 32252, " 2.92",
   23, 17, 136, 814, 74, 17, 5513},
  {"F3R2V2", 11025, 8, 23, 5513, {4, 3, 3, 3}, {3, 3, 4, 3}, {3, 4, 3, 3}, {2, 3, 3, 3}, 424, 74,
   "MAREK HOLSTADE - (APOLLO 14) - F3R2V2 - COMPATIBLE DAI", 28, 12036, " 1.09",
   23, 13, 104, 814, 74, 13, 5513},
  {"F3R2V3", 11025, 8, 23, 5513, {4, 3, 3, 3}, {3, 3, 4, 3}, {3, 4, 3, 3}, {0, 0, 0, 0}, 67, 0,
   "GUNNAR LISKE - (APOLLO 14) - F3R2V3 - COMPATIBLE DAI", 29, 6581, " 0.59",
   23, 13, 104, 0, 0, 13, 5513},
}};
// clang-format on

namespace {

// Least significant byte first, as WAV headers need, whatever the byte order of the machine.
void Petit32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void Petit16(std::string& s, std::uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}

}  // namespace

// The length can be traced with F3R2V3 and an empty dai: 23 of silence, 67 leader units of 13 =
// 871, a closing bit of 13, the byte 0x55 at 8 x 13 = 104, no trailer unit, a bit of 13 and 5513
// of silence. That makes 6537 samples of one byte, and with the header the 6581 of tailleVide.
std::string WavReference(const ProfilPublie& p, const std::string& dai) {
  const bool seize = p.bits == 16;
  // WAV samples are signed at 16 bits and unsigned at 8, hence the two sets of levels.
  const int haut = seize ? 32767 : 255;
  const int bas = seize ? -32768 : 0;
  const int milieu = seize ? 0 : 0x7F;
  std::string donnees;
  auto echantillon = [&](int valeur) {
    if (seize) {
      // Going through the 16-bit types keeps the two's complement pattern: -32768 is written as
      // the bytes 00 80.
      Petit16(donnees, static_cast<std::uint16_t>(static_cast<std::int16_t>(valeur)));
    } else {
      donnees += static_cast<char>(valeur);
    }
  };
  // Even runs are high and odd runs low, so {3, 4, 3, 3} gives 3 high, 4 low, 3 high and 3 low
  // samples. A run of 0 writes nothing.
  auto motif = [&](const Paliers& paliers) {
    for (int i = 0; i < 4; ++i)
      for (int k = 0; k < paliers[i]; ++k) echantillon(i % 2 == 0 ? haut : bas);
  };
  auto octet = [&](std::uint8_t valeur) {
    // The most significant bit goes first: 0x55 comes out as 0, 1, 0, 1, 0, 1, 0, 1.
    for (int bit = 7; bit >= 0; --bit) motif((valeur >> bit) & 1 ? p.bit1 : p.bit0);
  };

  // The opening silence rests at the low level, while the closing one rests at the middle.
  for (int i = 0; i < p.silenceDebut; ++i) echantillon(bas);
  for (int i = 0; i < p.unitesLeader; ++i) motif(p.leader);
  // A single 1 bit ends the leader, and another ends the trailer even in the profiles whose
  // trailer has no units.
  motif(p.bit1);
  octet(0x55);
  for (char c : dai) octet(static_cast<std::uint8_t>(c));
  for (int i = 0; i < p.unitesTrailer; ++i) motif(p.trailer);
  motif(p.bit1);
  for (int i = 0; i < p.silenceFin; ++i) echantillon(milieu);

  const int octetsEchantillon = p.bits / 8;
  std::string wav = "RIFF";
  // The RIFF size leaves out its own 8 bytes: 44 - 8 = 36 of header, plus the samples.
  Petit32(wav, static_cast<std::uint32_t>(donnees.size() + 36));
  wav += "WAVEfmt ";
  Petit32(wav, 16);
  Petit16(wav, 1);
  Petit16(wav, 1);
  Petit32(wav, static_cast<std::uint32_t>(p.frequence));
  // With one channel, a frame is one sample, so the byte rate is the sample rate times the sample
  // size.
  Petit32(wav, static_cast<std::uint32_t>(p.frequence * octetsEchantillon));
  Petit16(wav, static_cast<std::uint16_t>(octetsEchantillon));
  Petit16(wav, static_cast<std::uint16_t>(p.bits));
  wav += "data";
  Petit32(wav, static_cast<std::uint32_t>(donnees.size()));
  return wav + donnees;
}

// The text between the line breaks is 111 characters wide. For F1R1V2 that is 30 signs, a banner
// of 51 and 30 more. The margin and the banner together must not exceed 111, or the unsigned
// subtraction wraps to a huge count.
std::string Banniere(const ProfilPublie& p) {
  const std::string banniere(p.banniere);
  return "\r\n" + std::string(p.marge, '=') + banniere +
         std::string(111 - p.marge - banniere.size(), '=') + "\r\n";
}

// The parts listed in the account add up to the printed length. For F1R1V1 without data: 44 + 178
// + 205504 + 136 + 1088 + 6364 + 136 + 44102 = 257552. A changed figure in the table has to keep
// this sum.
std::string SortieVerbeuse(const ProfilPublie& p, const Compte& c) {
  using ul = unsigned long;
  const int octetsEchantillon = p.bits / 8;
  // Units times samples per unit times bytes per sample: 1976 x 52 x 2 = 205504 for F1R1V1.
  const int leader =
      p.unitesLeader * std::accumulate(p.leader.begin(), p.leader.end(), 0) * octetsEchantillon;
  std::string t = Banniere(p);
  t += c.nomTravail + " ==> " + c.nomTravail + "wav\n";
  t += tape::Formater("Taille fichier input : %6lu bytes\n", ul(c.n));
  t += tape::Formater("Nombre d'octets lus fichier input : %6lu bytes\n", ul(c.n));
  // The literal is split after \xE9 because the e that follows is a hexadecimal digit and would be
  // taken into the escape.
  t += "\r\n\r\nFichier en entr\xE9"
       "e :\t\t\tFichier en sortie (temps de chargement = " +
       c.temps + " s) :";
  t += "\r\n==================\t\t\t===================================================";
  t += tape::Formater("\r\nLongueur :\t%6lu octets\t\tLongueur %lu octets, dont :", ul(c.n),
                      ul(p.tailleVide + c.octetsDonnees));
  // The zeros are what remains of the 8 x n bits once the ones are taken off, so uns may not
  // exceed 8 x n.
  t += tape::Formater(
      "\r\nNb bits \xE0 0 :\t%6lu\t\t\t- 44 octets li\xE9s \xE0 la structure du fichier wav",
      ul(8 * c.n - c.uns));
  t += tape::Formater(
      "\r\nNb bits \xE0 1 :\t%6lu\t\t\t- %d octets pour les 0.002 s de silence avant le leader",
      ul(c.uns), p.l5);
  t += tape::Formater("\r\n\t\t\t\t\t- %d octets pour les %d bits du leader", leader,
                      p.unitesLeader);
  t += "\r\nType fichier :\t" + c.type +
       tape::Formater("\t\t\t- %d octets pour le bit 1 de fin du leader", p.l7);
  t += tape::Formater(
      "\r\nLongueur nom :\t%6d octet(s)\t\t- %d octets pour l'octet 55h apr\xE8s le leader",
      c.longueurNom, p.l8);
  t += tape::Formater(
      "\r\n\t\t\t\t\t- %lu octets pour les donn\xE9"
      "es du fichier DAI",
      ul(c.octetsDonnees));
  t += tape::Formater("\r\n\t\t\t\t\t- %d octets pour les %d bits du trailer", p.l10, p.l10unites);
  t += tape::Formater("\r\n\t\t\t\t\t- %d octets pour le bit de fin du trailer", p.l11);
  t += tape::Formater("\r\n\t\t\t\t\t- %d octets pour les 0.5 s de silence apr\xE8s le trailer",
                      p.l12);
  // No line break follows the closing quote; the expected output ends there.
  t += "\r\nNom : \"" + c.nom + "\"";
  return t;
}

// Built from a range, so zero bytes are kept and do not end the string.
std::string Octets(std::initializer_list<std::uint8_t> octets) {
  return std::string(octets.begin(), octets.end());
}

std::string Sonbrel() {
  return SONBREL_PROGRAMME;
}

// The program is found by its full path but is given the bare name as argv[0], so what it sees of
// its own name does not depend on where it was built.
Execution LancerSonbrel(const std::filesystem::path& dossier, std::vector<std::string> arguments,
                        std::vector<std::string> environnement, std::uint64_t limiteFichier) {
  Lancement l;
  l.programme = Sonbrel();
  l.argv0 = "sonbrel";
  l.arguments = std::move(arguments);
  l.environnement = std::move(environnement);
  l.dossier = dossier;
  l.limiteFichier = limiteFichier;
  return Executer(l);
}

}  // namespace essai
