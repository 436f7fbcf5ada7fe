/*
 * Feeds synthetic tape signals to the record decoder in memory and checks its result, its messages
 * and the bytes it wrote. A record with known field offsets is turned into a signal, either cut
 * before a given byte or carrying one wrong byte, and Decoder runs it with the output and the
 * console captured. The text helpers rebuild the expected messages, taking their sample numbers
 * from the same offsets through Apres and Coupe. The later tests cover complete records, the
 * search for the synchronisation byte and the normalised name.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "decoder/record.hpp"
#include "lecteur.hpp"
#include "support/programme.hpp"
#include "synthese.hpp"
#include "tape/dai.hpp"
#include "tape/latin1.hpp"

using namespace tape::litteraux;

namespace {

using essai::ApresOctet;
using essai::DebutOctet;
using essai::Signal;

using essai::T;
std::string N(std::uint64_t n) {
  return std::to_string(n);
}
// Upper case without leading zeros, as the messages print their values: 0 gives "0" and 0x56 gives
// "56". The buffer has room for seven digits, ample for bytes and small counts.
std::string Hex(unsigned v) {
  char t[8];
  std::snprintf(t, sizeof t, "%X", v);
  return t;
}

constexpr std::size_t Unites = 30;  // a short leader keeps the signals small
// Closes the message about the name block. The one for block 4 carries its own line of 80 dashes,
// so the two are not interchangeable.
const std::string SEP = "\r\n" + std::string(83, '-');

// Type 31h, name "AB", blocks 10 20 30 and C8 00 FF: offsets 0 type, 1-2
// LgNom, 3 K1, 4-5 name, 6 K2, 7-8 L1, 9 K3, 10-12 block 4, 13 K4, 14-15 L2,
// 16 K5, 17-19 block 6, 20 K6. On tape, byte j is file offset j - 1.
std::vector<std::uint8_t> Record() {
  const std::uint8_t nom[] = {'A', 'B'};
  const std::uint8_t bloc1[] = {0x10, 0x20, 0x30};
  const std::uint8_t bloc2[] = {0xC8, 0x00, 0xFF};
  return tape::ComposerRecord(0x31, nom, bloc1, bloc2);
}

// Sample number once the byte at file offset o is read.
std::uint64_t Apres(const std::vector<std::uint8_t>& r, std::size_t o) {
  // The extra 1 skips the synchronisation byte, which comes before offset 0 on tape. The end also
  // depends on the byte's lowest bit, so for a corrupted byte pass the corrupted record: a
  // checksum replaced by 0x00 may end at another sample than the original.
  return ApresOctet(Unites, o + 1, (r[o] & 1) != 0);
}
// Sample number at the end of a recording cut just before file offset o.
std::uint64_t Coupe(std::size_t o) {
  // The start of the first missing byte is where the signal stops. For o = 0 that is just after
  // the synchronisation byte.
  return DebutOctet(Unites, o + 1);
}

std::string FinDeFichier(std::uint64_t n) {
  return "\r\nFonction RBIT : ANOMALIE, fin de fichier atteinte ??? \r\nEchantillon " + N(n);
}
// Of the two checksums, avant is one byte behind enCours. Cut after C8 00, block 6 gives 2 bytes
// read, the checksum of C8, then that of C8 00. Cut before its first byte, a block gives 0, 0 and
// the starting value 56.
std::string Rblk(unsigned lus, unsigned avant, unsigned enCours) {
  return "\r\nFonction RBLK : fin anormale Nb octets lus : " + Hex(lus) +
         "\r\nFonction RBLK : Checksum d'avant : " + Hex(avant) +
         "\r\nFonction RBLK : Checksum en cours : " + Hex(enCours) +
         "\r\nFonction LireBloc : sortie anormale suite pb de lecture dans RBLK";
}
// The same sample number appears twice, because the checksum is the last thing read in a block and
// the position does not move before the closing line.
std::string BlocFaux(unsigned calcule, unsigned lu, std::uint64_t n) {
  return T("\r\n\t***\r\n\tFonction LireBloc : \r\n\t\tchecksum calculé "_l1) + Hex(calcule) +
         " \r\n\t\tchecksum lu " + Hex(lu) + "  :-(" +
         T("\r\n\t\tN° d'échantillon après lecture du checksum : "_l1) + N(n) +
         T("\r\n\tFin de fonction LireBloc, position N° "_l1) + N(n);
}
std::string Echantillon(std::uint64_t n) {
  return T("\r\n\tEchantillon N° : "_l1) + N(n);
}
const std::string EchecNom = T(
    "\r\n***\r\nFonction TraiterFichierDAI : ANOMALIE, pb lors de la lecture du nom de fichier ou de son checksum, voir messages ci-dessus."_l1);
const std::string EchecBloc4 =
    "\r\nFonction TraiterFichierDAI : pb lors de la lecture du bloc 4.\r\n" + std::string(80, '-');
// Unlike the messages for the earlier blocks, this one announces that the data is written all the
// same, which is why the block 6 cases expect a file of full length.
const std::string EchecBloc6 = T(
    "\rFonction TraiterFichierDAI :           On tente tout de même d'écrire le bloc6 pour permettre une correction manuelle."_l1);
const std::string AucunHeader =
    "\r\nFonction TraiterFichierDAI : ANOMALIE, aucun header correct dans ce fichier !";

std::uint8_t ChecksumDe(std::initializer_list<std::uint8_t> octets) {
  return tape::ChecksumBloc(std::vector<std::uint8_t>(octets));
}

// No result is stored, since each case in the table must return 0; sortie holds the bytes already
// written when decoding gave up.
struct CasRecord {
  const char* nom;
  Signal signal;
  std::string erreur;
  std::vector<std::uint8_t> sortie;
};

struct Decodage {
  int resultat;
  std::string sortie;
  std::string erreur;
  std::vector<std::uint8_t> dai;
};

// The memory output is attached before the call because the decoder writes as it goes, so a
// failure leaves the blocks written up to then in dai.
Decodage Decoder(const Signal& signal, int verbeux = 0) {
  essai::Lecteur l(signal);
  std::vector<std::uint8_t> dai;
  l.ctx.sortie.OuvrirMemoire(dai);
  l.ctx.Verbeux = verbeux;
  const int resultat = sonbrele::TraiterFichierDAI(l.ctx);
  return {resultat, l.console.sortie, l.console.erreur, dai};
}

// The first n bytes of r; n must not exceed its size.
std::vector<std::uint8_t> Debut(const std::vector<std::uint8_t>& r, std::size_t n) {
  return {r.begin(), r.begin() + static_cast<std::ptrdiff_t>(n)};
}

// The recording of r cut before file offset o, or of r whole when o is past it.
Signal Enregistrement(const std::vector<std::uint8_t>& r, std::size_t o = SIZE_MAX) {
  Signal s;
  s.DebutEnregistrement(Unites);
  // A span may not be asked for more than it holds, so the default SIZE_MAX is brought down to the
  // record's size and means the whole record.
  s.Octets(std::span(r).first(std::min(o, r.size())));
  return s;
}

// The record is taken by value, so the caller's copy stays intact for computing the expected
// checksums and output. The offset must lie within it.
std::vector<std::uint8_t> Avec(std::vector<std::uint8_t> r, std::size_t o, std::uint8_t valeur) {
  r[o] = valeur;
  return r;
}

// A block reaches the output only after its checksum has been accepted, so the expected length
// tells where decoding stopped: 1 byte for a failure in block 1, then 4, 7, 10 and 14 for blocks 2
// to 5. Block 6 is the exception and is written even when it fails.
TEST(TraiterFichierDAI, TableDesEchecs) {
  const auto r = Record();
  const std::uint8_t K1 = r[3], K2 = r[6], K3 = r[9], K4 = r[13], K5 = r[16], K6 = r[20];
  // Zero is a wrong checksum only while the true one is not zero, so check this again if the bytes
  // of Record change. For block 2 all bits are inverted instead, which differs from any value.
  const auto faux1 = Avec(r, 3, 0x00);
  const auto faux2 = Avec(r, 6, K2 ^ 0xFF);
  const auto faux3 = Avec(r, 9, 0x00);
  const auto faux4 = Avec(r, 13, 0x00);
  const auto faux5 = Avec(r, 16, 0x00);
  const auto faux6 = Avec(r, 20, 0x00);
  // Offsets 0 to 18 were read. Block 6 is still written at its announced length of 3, so one
  // filler byte and a checksum byte bring the file to its full 21 bytes.
  std::vector<std::uint8_t> coupe6 = Debut(r, 19);
  coupe6[19 - 1] = r[18];
  coupe6.push_back(0x00);  // the byte block 6 never got
  coupe6.push_back(K5);    // the checksum byte as it stood: that of block 5

  const CasRecord cas[] = {
      {"header: no leader", Signal().Niveau(1000, essai::Bas), AucunHeader, {}},
      {"header: ends before the type byte",
       Enregistrement(r, 0),
       FinDeFichier(Coupe(0)) + AucunHeader,
       {}},
      {"block 1: length unreadable", Enregistrement(r, 1),
       FinDeFichier(Coupe(1)) +
           "\r\nFonction TraiterFichierDAI : ANOMALIE, impossible de lire le bloc contenant la "
           "longueur du nom !",
       Debut(r, 1)},
      {"block 1: wrong checksum", Enregistrement(faux1),
       T("\r\n\tChecksums LgNom calculé "_l1) + Hex(K1) + T(" différent de checksum lu 0  :-("_l1) +
           T("\r\n\tN° d'échantillon après lecture du checksum de la longueur du nom de fichier : "_l1) +
           N(Apres(faux1, 3)),
       Debut(r, 1)},
      {"block 1: checksum unreadable", Enregistrement(r, 3),
       FinDeFichier(Coupe(3)) + "\r\n\tImpossible de lire le checksum LgNom" +
           Echantillon(Coupe(3)),
       Debut(r, 1)},
      {"block 2: wrong checksum", Enregistrement(faux2),
       BlocFaux(K2, K2 ^ 0xFF, Apres(faux2, 6)) + EchecNom + SEP, Debut(r, 4)},
      {"block 2: broken off at byte 1", Enregistrement(r, 5),
       FinDeFichier(Coupe(5)) + Rblk(1, 0x56, ChecksumDe({'A'})) + EchecNom + SEP, Debut(r, 4)},
      {"block 3: length unreadable", Enregistrement(r, 7),
       FinDeFichier(Coupe(7)) +
           "\r\nFonction TraiterFichierDAI : ANOMALIE, impossible de lire le bloc contenant la "
           "longueur du bloc 1",
       Debut(r, 7)},
      {"block 3: wrong checksum", Enregistrement(faux3),
       T("\r\n\tLgBloc : checksums calculé "_l1) + Hex(K3) +
           T(" différent de checksum lu 0  :-("_l1) + Echantillon(Apres(faux3, 9)),
       Debut(r, 7)},
      {"block 3: checksum unreadable", Enregistrement(r, 9),
       FinDeFichier(Coupe(9)) + "\r\n\tImpossible de lire le checksum de longueur de bloc" +
           Echantillon(Coupe(9)),
       Debut(r, 7)},
      {"block 4: wrong checksum", Enregistrement(faux4),
       BlocFaux(K4, 0, Apres(faux4, 13)) + EchecBloc4, Debut(r, 10)},
      {"block 4: broken off at its first byte", Enregistrement(r, 10),
       FinDeFichier(Coupe(10)) + Rblk(0, 0, 0x56) + EchecBloc4, Debut(r, 10)},
      {"block 5: length unreadable", Enregistrement(r, 14),
       FinDeFichier(Coupe(14)) +
           "\r\nFonction TraiterFichierDAI : ANOMALIE, impossible de lire la longueur du bloc 5",
       Debut(r, 14)},
      {"block 5: wrong checksum", Enregistrement(faux5),
       T("\r\nLgBloc5 : checksums calculé "_l1) + Hex(K5) +
           T(" différent de checksum lu 0  :-("_l1) + Echantillon(Apres(faux5, 16)),
       Debut(r, 14)},
      {"block 5: checksum unreadable", Enregistrement(r, 16),
       FinDeFichier(Coupe(16)) + "\r\n\tImpossible de lire le checksum de la longueur du bloc 5" +
           Echantillon(Coupe(16)),
       Debut(r, 14)},
      {"block 6: wrong checksum", Enregistrement(faux6),
       BlocFaux(K6, 0, Apres(faux6, 20)) + EchecBloc6, faux6},
      // The computed checksum stands in for the unreadable one: the file is whole.
      {"block 6: checksum unreadable", Enregistrement(r, 20),
       FinDeFichier(Coupe(20)) +
           T("\r\n\t***\r\n\tFonction LireBloc : \r\n\t\timpossible de lire le checksum de ce bloc\r\n\t\tN° d'échantillon en cours : "_l1) +
           N(Coupe(20)) + T("\r\n\tFin de fonction LireBloc, position N° "_l1) + N(Coupe(20)) +
           EchecBloc6,
       r},
      {"block 6: broken off at byte 2", Enregistrement(r, 19),
       FinDeFichier(Coupe(19)) + Rblk(2, ChecksumDe({0xC8}), ChecksumDe({0xC8, 0x00})) + EchecBloc6,
       coupe6},
  };
  // Errors are the same whatever the mode; verbose mode only adds traces.
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    for (int verbeux : {0, 1}) {
      const Decodage d = Decoder(c.signal, verbeux);
      // The result is 0 even where the output equals the record, as when only the checksum of
      // block 6 could not be read.
      EXPECT_EQ(d.resultat, 0);
      EXPECT_OCTETS_EQ(c.erreur, d.erreur);
      if (!verbeux) {
        EXPECT_EQ(d.sortie, "");
      }
      EXPECT_OCTETS_EQ(essai::EnTexte(c.sortie), essai::EnTexte(d.dai));
    }
  }
}

// Records at the limits of the format, each of which must be decoded without a word: empty blocks,
// each possible byte value, and the longest block.
TEST(TraiterFichierDAI, RecordsComplets) {
  // A zero inside the name must not end it in the file, where the length field alone decides.
  const std::uint8_t nomAvecZero[] = {'A', 0, 'B'};
  // 65535 is the most a two-byte length can hold, while 256 (0x0100) has a zero low byte and would
  // look empty if its high byte were lost.
  const std::vector<std::uint8_t> tous(256, 0), grand(65535, 0xA5);
  std::vector<std::uint8_t> octets(256);
  for (int i = 0; i < 256; ++i) octets[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  const std::vector<std::uint8_t> records[] = {
      Record(),
      tape::ComposerRecord(0x30, {}, {}, {}),
      tape::ComposerRecord(0xFF, nomAvecZero, octets, tous),
      tape::ComposerRecord(0x00, octets, {}, grand),
  };
  for (const auto& r : records) {
    Signal s = Enregistrement(r);
    s.Bit(true).Niveau(100, 0);  // nothing after the record is read
    const Decodage d = Decoder(s);
    EXPECT_EQ(d.resultat, 1);
    EXPECT_EQ(d.erreur, "");
    EXPECT_OCTETS_EQ(essai::EnTexte(r), essai::EnTexte(d.dai));
  }
}

TEST(TraiterFichierDAI, RechercheReprendApresUnFauxOctetDeSynchro) {
  // A leader followed by 54h instead of 55h, then the real recording.
  Signal s;
  // 54h differs from the expected 55h in its last bit alone, so the search is misled up to the end
  // of the byte before it has to start again.
  s.Niveau(89, essai::Bas).Leader(Unites).Bit(true).Octet(0x54);
  // How far the second leader lies behind the first. With it one formula serves for both: the
  // first ends at 89 + 30 * 52 + 56 = 1705, the second at that number plus decalage.
  const std::size_t decalage = s.echantillons.size() - 89;
  const auto r = Record();
  s.Leader(Unites).Bit(true).Octet(0x55).Octets(r);
  essai::Lecteur l(s);
  std::vector<std::uint8_t> dai;
  l.ctx.sortie.OuvrirMemoire(dai);
  l.ctx.Verbeux = 1;
  ASSERT_EQ(sonbrele::TraiterFichierDAI(l.ctx), 1);
  EXPECT_OCTETS_EQ(essai::EnTexte(r), essai::EnTexte(dai));
  // The three lines must follow each other directly: two ends of leader, then a single find. The
  // wrong byte itself is passed over without a message of its own.
  const std::string attendu =
      T("\r\n\tFin d'un bout de leader en : "_l1) + N(89 + Unites * 52 + 56) +
      T("\r\n\tFin d'un bout de leader en : "_l1) + N(decalage + 89 + Unites * 52 + 56) +
      T("\r\n\tL'octet 55H a été trouvé."_l1);
  EXPECT_NE(l.console.sortie.find(attendu), std::string::npos);
}

TEST(TraiterFichierDAI, TypeEtNomNormaliseEnModePrefixe) {
  const std::uint8_t nom[] = {'a', '/', 'b', 0, 'z'};
  // Type C8 has its top bit set, so a type handled as a signed char could print with extra leading
  // F digits instead of as C8.
  const auto r = tape::ComposerRecord(0xC8, nom, {}, {});
  essai::Lecteur l(Enregistrement(r));
  std::vector<std::uint8_t> dai;
  l.ctx.sortie.OuvrirMemoire(dai);
  // Sets by hand what the name is built from: prefix mode, the prefix and the stem of the input's
  // name.
  l.ctx.ModePrefixe = 1;
  l.ctx.PrefixeSortie = "P";
  l.ctx.RadicalEntree = "01";
  l.ctx.Verbeux = 1;
  ASSERT_EQ(sonbrele::TraiterFichierDAI(l.ctx), 1);
  // The slash, which would separate directories, becomes a space, and the name stops at the zero
  // byte, so z is dropped. The trace checked below keeps the slash, as it shows the name and not a
  // file name.
  EXPECT_EQ(l.ctx.NomNormalise, "P-01_C8_a b.dai");
  EXPECT_NE(l.console.sortie.find("\r\n\tType fichier : C8\r\n"), std::string::npos);
  EXPECT_NE(l.console.sortie.find("\r\n\tNom fichier =a/b\r\n"), std::string::npos);
}

}  // namespace
