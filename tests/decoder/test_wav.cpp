/*
 * Feeds small WAV files, built in memory or cut and patched byte by byte, to the decoder's opening
 * step and compares its result code, its console text and the place where it leaves the input. A
 * canonical file and the text fragments that describe it come first, and the case table joins them
 * in the order in which the decoder reports the chunks. One table-driven test runs each case
 * twice, verbose and quiet, and another test needs a real sparse file because its data passes 4
 * GiB. The format names and the error messages are then checked by calling their functions
 * directly.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "decoder/fichier.hpp"
#include "decoder/wav.hpp"
#include "lecteur.hpp"
#include "support/programme.hpp"
#include "synthese.hpp"
#include "tape/latin1.hpp"

using namespace tape::litteraux;

namespace {

using essai::FormatEssai;
using essai::Le32;
using essai::Octets16;

using essai::T;

// Three samples, 100, -200 and 300, in a canonical 44-byte header: 50 bytes.
const std::vector<std::int16_t> Trois = {100, -200, 300};
// Several cases patch this string at fixed offsets, which hold only while fmt has 16 bytes and
// nothing stands before data: fmt identifier at 12, its size at 16, data identifier at 36, its
// size at 40, samples from 44.
const std::string Canonique = essai::FichierWav(Octets16(Trois));

// The size is given as text because it is the figure the decoder prints, not a length worked out
// here: the cut files of 12 or 20 bytes still report 50, since the header they carry is that of
// the whole file.
std::string Riff(const char* taille, const char* type = "WAVE") {
  return std::string("RIFF Header : RIFF\nTaille suite du Fichier : ") + taille +
         "\nType RIFF : " + type;
}
// The identifier has four characters, the last one a space, so the space before the line break
// belongs to the expected text.
const std::string Fmt16 = "\nChunk ID : fmt \nTaille Chunk fmt : 16";
const std::string Pcm = T(
    "\nwFormatTag : 1  => Microsoft Pulse Code Modulation (PCM)\n1 canal (mono)\n44100 frames par seconde (Freq échant.)\n2 octets par sample frame\n88200 octets par seconde\n16 bits par échantillon"_l1);
// The duration is the data size over the byte rate: 6 / 88200 = 0.000068.
const std::string Data6 = T("\nTaille du CHUNK DATA = 6\nDurée = 0.000068 secondes"_l1);
const std::string Debut44 = T("\nDébut des échantilons en : 44"_l1);
// 100 - 200 + 300 = 200, and 200 / 3 = 66.666667.
const std::string StatsTrois =
    "\nNb de frames lues = 3\nSomme = 200\nMoyenne = 66.666667\nMinimum = -200\nMaximum = 300\n";
// Without a frame the mean is 0 / 0, expected as -nan, and the two extremes stay crossed, the
// minimum at 32767 and the maximum at -32768, because no sample has moved them.
const std::string StatsVides =
    "\nNb de frames lues = 0\nSomme = 0\nMoyenne = -nan\nMinimum = 32767\nMaximum = -32768\n";

// The digit in each name is the code that AfficherErreurAnalyse turns into this message. Codes 4
// and 8 are absent here because only the test of that function expects them.
const std::string Code1 = "Erreur de positionnement sur le chunk RIFF\n";
const std::string Code2 = "Erreur de positionnement sur le chunk fmt\n";
const std::string Code3 = "Erreur de positionnement sur le chunk data\n";
const std::string Code5 = T("Problème dans la lecture du chunk fmt\n"_l1);
// The space before the line break is part of the message.
const std::string Code6 = T("Problème Lecture du header de chunk data \n"_l1);
const std::string Code7 = T("Problème lors de l'analyse des niveaux sonores\n"_l1);

// Offset 16 is right behind the 12-byte RIFF header and the fmt identifier, so fmt must be the
// first chunk. The string is taken by value, which leaves Canonique intact for the other cases.
std::string AvecTailleFmt(std::string wav, std::uint32_t taille) {
  return wav.replace(16, 4, Le32(taille));
}

// Offset 40 is 12 + 24 + 4: the header, a fmt chunk of 16 bytes with its own 8, and the data
// identifier. A file with a longer fmt or a chunk before data would be patched in the wrong place.
std::string AvecTailleData(std::string wav, std::uint32_t taille) {
  return wav.replace(40, 4, Le32(taille));
}

// Two channels: the second swings wider; then two of equal swings.
const std::vector<std::int16_t> Stereo = {1, 100, -5, -200, 4, 300};
// The channels are 0, 10, 4 and 7, -3, 0: both swing by 10, so the tie must go to the first, whose
// sum is 14. In Stereo the swings are 9 and 500.
const std::vector<std::int16_t> Egaux = {0, 7, 10, -3, 4, 0};
const std::string PcmStereo = T(
    "\nwFormatTag : 1  => Microsoft Pulse Code Modulation (PCM)\n2 canaux\n44100 frames par seconde (Freq échant.)\n4 octets par sample frame\n176400 octets par seconde\n16 bits par échantillon"_l1);
// Twice the bytes at twice the byte rate, 12 / 176400, lasts as long as the mono data of 6 bytes.
const std::string Data6Stereo = T("\nTaille du CHUNK DATA = 12\nDurée = 0.000068 secondes"_l1);

// One input file and all that is expected of it. The error text must be the same in both modes,
// while the output is expected only in the verbose one.
struct CasWav {
  const char* nom;
  std::string fichier;
  int resultat;
  std::string sortie;  // verbose
  std::string erreur;
  // Looked at only when resultat is 1; the failing cases put 0 here.
  std::int64_t debut;  // DebutEchantillons after success
};

// RF64: the sizes of the header and of the data chunk say 0xFFFFFFFF, the
// ds64 chunk right behind the header gives them in 64 bits.
std::string Le64(std::uint64_t v) {
  // Low half first, so that the eight bytes as a whole are little-endian.
  return Le32(static_cast<std::uint32_t>(v)) + Le32(static_cast<std::uint32_t>(v >> 32));
}
// Works on a mono 16-bit file whose fmt chunk has 16 bytes and stands first: the sample count is
// tailleData / 2 and the offset of the data size is fixed. The caller gives tailleData apart from
// the string, so a header can announce more data than the string holds.
std::string EnRf64(std::string wav, std::uint64_t tailleData) {
  // The chunk takes 36 bytes, 8 of identifier and size and 28 of content: three 64-bit fields of 8
  // bytes and a 32-bit zero. That is the 36 added to the RIFF size; the 8 taken off are the bytes
  // in front of what that size counts.
  const std::string ds64 = "ds64" + Le32(28) + Le64(wav.size() + 36 - 8) + Le64(tailleData) +
                           Le64(tailleData / 2) + Le32(0);
  wav.replace(0, 8, "RF64" + Le32(0xFFFFFFFF));
  // The chunk goes between WAVE and fmt and pushes the rest back by 36, so the data size moves
  // from 40 to 76 and the first sample from 44 to 80.
  wav.insert(12, ds64);
  // The data chunk's size, behind the fmt chunk of 16 bytes.
  return wav.replace(12 + ds64.size() + 24 + 4, 4, Le32(0xFFFFFFFF));
}

// The expected output of a failing case stops at the last thing reported before the failure, and
// its error text ends with the message of the code for that step. The cases that succeed expect no
// error text.
std::vector<CasWav> Cas() {
  FormatEssai fmt18;
  fmt18.tailleFmt = 18;
  FormatEssai list;
  // 8 bytes of chunk header and 4 of content move the samples from 44 to 56.
  list.avantData = "LIST" + Le32(4) + "INFO";
  FormatEssai debit0;
  // The duration divides by this field: 6 / 0 is expected as inf, and 0 / 0, with empty data, as
  // -nan.
  debit0.octetsParSeconde = 0;
  FormatEssai stereo8;
  stereo8.formatTag = 0x101;
  stereo8.canaux = 2;
  stereo8.frequence = 22050;
  stereo8.octetsParSeconde = 44100;
  stereo8.bits = 8;
  FormatEssai autres;
  autres.riff = "RIFX";
  autres.wave = std::string("AV\0I", 4);
  FormatEssai fmt14;
  fmt14.tailleFmt = 14;
  FormatEssai avantFmt;
  avantFmt.avantFmt = "JUNK" + Le32(2) + "ab";
  // The fact chunk has an odd size, so a pad byte follows that the size does not count. The
  // samples start at 44 + 10 for JUNK + 12 for fact + 8 for the empty chunk = 74; a reader that
  // forgot the pad would look for the next identifier one byte too early.
  avantFmt.avantData = "fact" + Le32(3) + std::string("xyz\0", 4) + std::string(" odd") + Le32(0);
  FormatEssai apres;
  apres.apresData = "LIST" + Le32(3) + std::string("abc\0", 4);
  FormatEssai stereo;
  stereo.canaux = 2;
  stereo.octetsParTrame = 4;
  stereo.octetsParSeconde = 176400;
  FormatEssai courts;
  courts.riff = std::string("RI\0\0", 4);
  courts.wave = std::string("WA\0\0", 4);
  std::string junk = Canonique;
  junk.replace(12, 4, "JUNK");
  std::string fmtZero = Canonique;
  // Without the length, the replacement would end at the zero and shorten the file by one byte,
  // shifting all that follows.
  fmtZero.replace(12, 4, std::string("fmt\0", 4));
  std::string dataMaj = Canonique;
  dataMaj.replace(36, 4, "DATA");
  const std::string debit0Texte = T(
      "\nwFormatTag : 1  => Microsoft Pulse Code Modulation (PCM)\n1 canal (mono)\n44100 frames par seconde (Freq échant.)\n2 octets par sample frame\n0 octets par seconde\n16 bits par échantillon"_l1);

  // The RIFF size field holds 0xFFFFFFFF, and the expected 7 is that value plus 8 in 32-bit
  // arithmetic.
  const std::string rf64 =
      T("RIFF Header : RF64\nTaille suite du Fichier : 7\nType RIFF : "
        "WAVE\nChunk ds64 ignoré : 28 octets"_l1);
  // The announced data size is checked against the bytes present: 4 keeps two of the three
  // samples, 0 takes them all, and 8 with only seven present leaves an odd count, which fails. The
  // fmt size 0xFFFFFFF8 matters because 20 + 0xFFFFFFF8 is 12 in 32 bits, back at the fmt chunk
  // itself, instead of a position past the end.
  return {
      {"canonical", Canonique, 1, Riff("50") + Fmt16 + Pcm + Data6 + Debut44 + StatsTrois, "", 44},
      {"RF64: the data size from ds64, a chunk after the data not read",
       EnRf64(essai::FichierWav(Octets16(Trois), apres), 6), 1,
       rf64 + Fmt16 + Pcm + Data6 + T("\nDébut des échantilons en : 80"_l1) + StatsTrois, "", 80},
      {"fmt of 18 bytes", essai::FichierWav(Octets16(Trois), fmt18), 1,
       Riff("52") + "\nChunk ID : fmt \nTaille Chunk fmt : 18" + Pcm + Data6 +
           T("\nDébut des échantilons en : 46"_l1) + StatsTrois,
       "", 46},
      {"LIST before data", essai::FichierWav(Octets16(Trois), list), 1,
       Riff("62") + Fmt16 + Pcm + T("\nChunk LIST ignoré : 4 octets"_l1) + Data6 +
           T("\nDébut des échantilons en : 56"_l1) + StatsTrois,
       "", 56},
      {"JUNK before fmt, odd fact chunk with its pad byte before data",
       essai::FichierWav(Octets16(Trois), avantFmt), 1,
       Riff("80") + T("\nChunk JUNK ignoré : 2 octets"_l1) + Fmt16 + Pcm +
           T("\nChunk fact ignoré : 3 octets\nChunk  odd ignoré : 0 octets"_l1) + Data6 +
           T("\nDébut des échantilons en : 74"_l1) + StatsTrois,
       "", 74},
      {"no data chunk at all", essai::FichierWav(Octets16(Trois), list).substr(0, 48), 0,
       Riff("62") + Fmt16 + Pcm, "Pas de chunk DATA ???" + Code6, 0},
      {"odd chunk after data", essai::FichierWav(Octets16(Trois), apres), 1,
       Riff("62") + Fmt16 + Pcm + Data6 + Debut44 + StatsTrois, "", 44},
      {"data size of 0 reads to the end", AvecTailleData(Canonique, 0), 1,
       Riff("50") + Fmt16 + Pcm + T("\nTaille du CHUNK DATA = 0\nDurée = 0.000000 secondes"_l1) +
           Debut44 + StatsTrois,
       "", 44},
      {"data size past the end reads to the end", AvecTailleData(Canonique, 8) + "\x01", 0,
       Riff("50") + Fmt16 + Pcm + T("\nTaille du CHUNK DATA = 8\nDurée = 0.000091 secondes"_l1) +
           Debut44,
       T("\n*** Erreur inconnue dans fonction AnalyserCaractéristiquesFichier()"_l1) + Code7, 0},
      {"data size within the file ends the samples", AvecTailleData(Canonique, 4), 1,
       Riff("50") + Fmt16 + Pcm + T("\nTaille du CHUNK DATA = 4\nDurée = 0.000045 secondes"_l1) +
           Debut44 +
           "\nNb de frames lues = 2\nSomme = -100\nMoyenne = -50.000000\nMinimum = -200\nMaximum "
           "= 100\n",
       "", 44},
      {"stereo, the wider channel", essai::FichierWav(Octets16(Stereo), stereo), 1,
       Riff("56") + Fmt16 + PcmStereo + Data6Stereo + Debut44 +
           T("\nCanal lu : 2 sur 2, celui de plus grand écart"_l1) +
           "\nNb de frames lues = 3\nSomme = 200\nMoyenne = 66.666667\nMinimum = -200\nMaximum = "
           "300\n",
       "", 44},
      {"stereo, equal swings: the first channel", essai::FichierWav(Octets16(Egaux), stereo), 1,
       Riff("56") + Fmt16 + PcmStereo + Data6Stereo + Debut44 +
           T("\nCanal lu : 1 sur 2, celui de plus grand écart"_l1) +
           "\nNb de frames lues = 3\nSomme = 14\nMoyenne = 4.666667\nMinimum = 0\nMaximum = "
           "10\n",
       "", 44},
      {"stereo, a frame cut short is dropped",
       essai::FichierWav(Octets16(Stereo) + "\x01\x02", stereo), 1,
       Riff("58") + Fmt16 + PcmStereo +
           T("\nTaille du CHUNK DATA = 14\nDurée = 0.000079 secondes"_l1) + Debut44 +
           T("\nTrame incomplète en fin de données ignorée : 2 octets"_l1) +
           T("\nCanal lu : 2 sur 2, celui de plus grand écart"_l1) +
           "\nNb de frames lues = 3\nSomme = 200\nMoyenne = 66.666667\nMinimum = -200\nMaximum = "
           "300\n",
       "", 44},
      {"identifiers cut short are padded", essai::FichierWav(Octets16(Trois), courts), 1,
       "RIFF Header :   RI\nTaille suite du Fichier : 50\nType RIFF :   WA" + Fmt16 + Pcm + Data6 +
           Debut44 + StatsTrois,
       "", 44},
      {"odd sample area", essai::FichierWav(Octets16(Trois) + "\x01"), 0,
       Riff("51") + Fmt16 + Pcm + T("\nTaille du CHUNK DATA = 7\nDurée = 0.000079 secondes"_l1) +
           Debut44,
       T("\n*** Erreur inconnue dans fonction AnalyserCaractéristiquesFichier()"_l1) + Code7, 0},
      {"empty data chunk", essai::FichierWav(""), 1,
       Riff("44") + Fmt16 + Pcm + T("\nTaille du CHUNK DATA = 0\nDurée = 0.000000 secondes"_l1) +
           Debut44 + StatsVides,
       "", 44},
      {"byte rate of 0", essai::FichierWav(Octets16(Trois), debit0), 1,
       Riff("50") + Fmt16 + debit0Texte + T("\nTaille du CHUNK DATA = 6\nDurée = inf secondes"_l1) +
           Debut44 + StatsTrois,
       "", 44},
      {"byte rate of 0, empty data", essai::FichierWav("", debit0), 1,
       Riff("44") + Fmt16 + debit0Texte +
           T("\nTaille du CHUNK DATA = 0\nDurée = -nan secondes"_l1) + Debut44 + StatsVides,
       "", 44},
      {"stereo 8-bit mu-law, refused", essai::FichierWav(Octets16(Trois), stereo8), 0,
       Riff("50") + Fmt16 +
           T("\nwFormatTag : 257  => IBM mu-law format\n2 canaux\n22050 frames par seconde (Freq échant.)\n2 octets par sample frame\n44100 octets par seconde\n8 bits par échantillon"_l1) +
           T("\nTaille du CHUNK DATA = 6\nDurée = 0.000136 secondes"_l1),
       T("\nFormat d'échantillons illisible : wFormatTag 257 (IBM mu-law format), 8 bits, 2 canaux, 2 octets par sample frame\n"_l1) +
           Code5,
       0},
      {"other identifiers, only reported", essai::FichierWav(Octets16(Trois), autres), 1,
       "RIFF Header : RIFX\nTaille suite du Fichier : 50\nType RIFF :   AV" + Fmt16 + Pcm + Data6 +
           Debut44 + StatsTrois,
       "", 44},
      {"a chunk after data is not read",
       essai::FichierWav(Octets16(std::vector<std::int16_t>{100})) + "LIST" + Le32(0), 1,
       Riff("46") + Fmt16 + Pcm + T("\nTaille du CHUNK DATA = 2\nDurée = 0.000023 secondes"_l1) +
           Debut44 +
           "\nNb de frames lues = 1\nSomme = 100\nMoyenne = 100.000000\nMinimum = 100\nMaximum "
           "= 100\n",
       "", 44},
      {"negative sum", essai::FichierWav(Octets16(std::vector<std::int16_t>{-5, -6})), 1,
       Riff("48") + Fmt16 + Pcm + T("\nTaille du CHUNK DATA = 4\nDurée = 0.000045 secondes"_l1) +
           Debut44 +
           "\nNb de frames lues = 2\nSomme = -11\nMoyenne = -5.500000\nMinimum = -6\nMaximum = "
           "-5\n",
       "", 44},
      {"fmt of 14 bytes", essai::FichierWav(Octets16(Trois), fmt14), 0,
       Riff("48") + "\nChunk ID : fmt \nTaille Chunk fmt : 14",
       T("\nChunk fmt : fichier compressé ?\n"_l1) + Code5, 0},
      {"first chunk not fmt", junk, 0, Riff("50"), "\nChunk ID : JUNK" + Code5, 0},
      {"fmt identifier cut by a zero", fmtZero, 0, Riff("50"), "\nChunk ID : fmt" + Code5, 0},
      {"data identifier in capitals", dataMaj, 0, Riff("50") + Fmt16 + Pcm,
       "Pas de chunk DATA ???" + Code6, 0},
      {"fmt size past the end", AvecTailleFmt(Canonique, 1000), 0,
       Riff("50") + "\nChunk ID : fmt \nTaille Chunk fmt : 1000" + Pcm, Code3, 0},
      {"fmt size that would wrap in 32 bits", AvecTailleFmt(Canonique, 0xFFFFFFF8), 0,
       Riff("50") + "\nChunk ID : fmt \nTaille Chunk fmt : 4294967288" + Pcm, Code3, 0},
      {"empty file", "", 0, "", Code1, 0},
      {"11 bytes", Canonique.substr(0, 11), 0, "", Code1, 0},
      {"12 bytes", Canonique.substr(0, 12), 0, Riff("50"), Code2, 0},
      {"19 bytes", Canonique.substr(0, 19), 0, Riff("50"), Code2, 0},
      {"20 bytes: fmt fields missing", Canonique.substr(0, 20), 0,
       Riff("50") + Fmt16 +
           T("\nwFormatTag : 0  => Format inconnu !\n0 canal (mono)\n0 frames par seconde (Freq échant.)\n0 octets par sample frame\n0 octets par seconde\n0 bits par échantillon"_l1),
       Code3, 0},
      {"43 bytes", Canonique.substr(0, 43), 0, Riff("50") + Fmt16 + Pcm, Code3, 0},
      {"44 bytes", Canonique.substr(0, 44), 1,
       Riff("50") + Fmt16 + Pcm + Data6 + Debut44 + StatsVides, "", 44},
      {"45 bytes", Canonique.substr(0, 45), 0, Riff("50") + Fmt16 + Pcm + Data6 + Debut44,
       T("\n*** Erreur inconnue dans fonction AnalyserCaractéristiquesFichier()"_l1) + Code7, 0},
  };
}

// A failing case is checked for its code and texts only, as the position of the input is then of
// no interest.
TEST(DebuterTraitementWav, StructuresEtMessages) {
  for (const auto& c : Cas()) {
    SCOPED_TRACE(c.nom);
    for (int verbeux : {1, 0}) {
      // A new reader for each pass, since the call moves the input and fills the console.
      essai::Lecteur l(c.fichier);
      l.ctx.Verbeux = verbeux;
      EXPECT_EQ(sonbrele::DebuterTraitementWav(l.ctx), c.resultat);
      EXPECT_OCTETS_EQ(verbeux ? c.sortie : "", l.console.sortie);
      EXPECT_OCTETS_EQ(c.erreur, l.console.erreur);
      if (c.resultat == 1) {
        EXPECT_EQ(l.ctx.DebutEchantillons, c.debut);
        // The statistics have read through the samples by now, so this holds only if the input was
        // moved back.
        EXPECT_EQ(sonbrele::PositionCourante(l.ctx), c.debut);
      }
    }
  }
}

// Past 4 GiB only the ds64 chunk knows where the data ends: a sparse file
// of 4 GiB and some more, whose last samples are still samples.
TEST(DebuterTraitementWav, Rf64AuDelaDe4Gio) {
  if (!essai::SystemePosix) GTEST_SKIP() << "sparse files are tried on POSIX systems only";
  // The low 32 bits of this size are just 1000, so a size cut to 32 bits anywhere on the way would
  // show.
  constexpr std::uint64_t Donnees = (std::uint64_t{1} << 32) + 1000;
  const std::string entete = EnRf64(Canonique.substr(0, 44), Donnees);
  essai::DossierTemporaire d;
  essai::EcrireFichier(d / "grand.wav", entete);
  std::error_code erreur;
  // The file grows without its data being written. The overload with an error code is needed so
  // that a file system that refuses the size leads to a skip and not to an exception.
  std::filesystem::resize_file(d / "grand.wav", entete.size() + Donnees + 8, erreur);
  if (erreur) GTEST_SKIP() << "no sparse file of 4 GiB here: " << erreur.message();
  tape::ConsoleMemoire console;
  sonbrele::Contexte ctx(console);
  ASSERT_EQ(ctx.entree.Ouvrir((d / "grand.wav").string()), sonbrele::FluxEntree::Ouverture::Ouvert);
  ASSERT_EQ(sonbrele::DebuterTraitementWav(ctx), 1);
  EXPECT_OCTETS_EQ("", console.journal);
  EXPECT_EQ(ctx.TailleData, Donnees);
  // The 8 bytes behind the data are not samples.
  EXPECT_EQ(ctx.entree.Dispose().fin, static_cast<std::int64_t>(entete.size() + Donnees));
}

// Reads a sample instead of asking for the position: the first value must come back, not the end
// of the data.
TEST(DebuterTraitementWav, RepositionneSurLePremierEchantillon) {
  essai::Lecteur l(Canonique);
  ASSERT_EQ(sonbrele::DebuterTraitementWav(l.ctx), 1);
  std::int16_t e = 0;
  ASSERT_EQ(l.ctx.entree.LireEchantillon(e), 2);
  EXPECT_EQ(e, 100);
}

TEST(LireChunkFmt, NomsDesFormats) {
  // An extensible header's sub-format: a tag in the first two bytes of the
  // GUID, the other fourteen those of the standard ones.
  auto extensible = [](std::uint16_t tag, char fin = '\x71') {
    // The leading 22 counts the bytes behind it: 2 + 4 + 16 for the GUID. The string needs its
    // length of 13 because it begins with zeros, and the last byte is a parameter so that one case
    // can spoil the GUID.
    return essai::Le16(22) + essai::Le16(16) + Le32(3) + essai::Le16(tag) +
           std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B", 13) + fin;
  };
  const std::string ext = "Microsoft Extensible Format (WAVE_FORMAT_EXTENSIBLE), sous-format ";
  struct Cas {
    std::uint16_t tag;
    std::string suite;  // of an extensible header
    std::string nom;
  };
  // The sub-format is named only when the GUID ends as the standard ones do: a tag without a name
  // is then printed in decimal, 0x1234 as 4660, while a changed last byte or a missing extension
  // gives "inconnu".
  const Cas cas[] = {
      {1, "", "Microsoft Pulse Code Modulation (PCM)"},
      {3, "", "Microsoft IEEE Floating Point (IEEE float)"},
      {0x101, "", "IBM mu-law format"},
      {0x102, "", "IBM a-law format"},
      {0x103, "", "IBM AVC Adaptive Differential PCM format"},
      {0xFFFE, extensible(1), ext + "PCM"},
      {0xFFFE, extensible(3), ext + "IEEE float"},
      {0xFFFE, extensible(2), ext + "Microsoft ADPCM"},
      {0xFFFE, extensible(0x1234), ext + "4660"},
      {0xFFFE, extensible(1, '\x72'), ext + "inconnu"},
      {0xFFFE, "", ext + "inconnu"},
      {0, "", "Format inconnu !"},
      {2, "", "Format inconnu !"},
      {0xFFFF, "", "Format inconnu !"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    FormatEssai f;
    f.formatTag = c.tag;
    f.suiteFmt = c.suite;
    // The chunk size has to follow the extension: 16 alone, or 16 + 24 = 40 with the extensible
    // part.
    f.tailleFmt = static_cast<std::uint32_t>(16 + c.suite.size());
    // LireChunkFmt starts at the chunk identifier, so the 12 bytes of the RIFF header are cut off.
    essai::Lecteur l(essai::FichierWav("", f).substr(12));
    std::string texte;
    ASSERT_EQ(sonbrele::LireChunkFmt(l.ctx, texte), 1);
    // The text opens with a line break, so the search starts at 1 to find the end of the first
    // line; the lines after it are not compared.
    EXPECT_EQ(texte.substr(0, texte.find("\n", 1)),
              "\nwFormatTag : " + std::to_string(c.tag) + "  => " + c.nom);
  }
}

// Covers 1 to 8 and two values outside that range, 0 and -3, which must be printed with their
// number.
TEST(AfficherErreurAnalyse, TousLesCodes) {
  const std::pair<int, std::string> cas[] = {
      {1, Code1},
      {2, Code2},
      {3, Code3},
      {4, T("Problème dans la lecture de l'en-tête RIFF\n"_l1)},
      {5, Code5},
      {6, Code6},
      {7, Code7},
      {8, T("Problème de repositionnement au début des échantillons\n"_l1)},
      {0, T("Erreur non déterminée : code = 0\n"_l1)},
      {-3, T("Erreur non déterminée : code = -3\n"_l1)},
  };
  for (const auto& [code, message] : cas) {
    essai::Lecteur l("");
    sonbrele::AfficherErreurAnalyse(l.ctx, code);
    EXPECT_OCTETS_EQ(message, l.console.journal);
  }
}

}  // namespace
