// The recordings people have: other sample formats, channels, rates and
// chunk layouts, decoded by the real program to the same record with the
// same traces, positions counted in frames of the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "decoder/bits.hpp"
#include "decoder/sonbrele.hpp"
#include "decoder/wav.hpp"
#include "lecteur.hpp"
#include "programme.hpp"
#include "support/programme.hpp"
#include "synthese.hpp"
#include "tape/latin1.hpp"

using namespace tape::litteraux;

namespace {

using essai::FormatEssai;
using essai::Le16;
using essai::Le32;
using essai::Signal;
using essai::Stockage;
using essai::T;
using essai::Trames;

// Six decimals, the form in which the report prints durations and averages.
std::string Reel(double x) {
  char texte[64];
  std::snprintf(texte, sizeof texte, "%f", x);
  return texte;
}

// One recording layout: how the samples are stored, the raw chunks placed around fmt and data, and
// the lines those chunks add to the verbose report.
struct CasFormat {
  const char* nom;
  Trames trames;
  std::string avantFmt;
  std::string avantData;
  // Nothing is reported for a chunk after data, so it has no matching line field.
  std::string apresData;
  std::string passesAvantFmt;  // verbose lines of the chunks passed
  std::string passesAvantData;
};

// The sizes nest: 13 characters and a zero byte make 14, and 4 + 4 + 4 + 14 makes the 26 of the
// outer chunk.
const std::string Liste =
    "LIST" + Le32(26) + "INFOISFT" + Le32(14) + "Lavf58.76.100" + std::string(1, '\0');
const std::string Fait = "fact" + Le32(4) + Le32(137458);
const std::string Bourre = "JUNK" + Le32(28) + std::string(28, '\0');
// The size says 5 but six bytes follow: the sixth is the pad byte that brings the chunk to an even
// length.
const std::string Impair = "id3 " + Le32(5) + "ID3\x03" + std::string(2, '\0');
// A broadcast extension of odd size, with its pad byte, as some recorders put
// it before the format.
const std::string Diffusion = "bext" + Le32(603) + std::string(603, 'b') + std::string(1, '\0');

std::vector<CasFormat> Formats() {
  // The defaults describe a mono 44100 Hz file with a plain header, so a row spells out only what
  // differs. Channels count from 0 here and from 1 in the case names: canal 1 is "channel 2".
  auto trames = [](Stockage s, std::uint16_t canaux = 1, std::uint16_t canal = 0,
                   bool extensible = false, std::uint32_t frequence = 44100) {
    return Trames{s, canaux, canal, extensible, frequence};
  };
  const std::string liste = T("\nChunk LIST ignoré : 26 octets"_l1);
  return {
      {"16-bit stereo, record on channel 1", trames(Stockage::Pcm16, 2, 0), "", "", "", "", ""},
      {"16-bit stereo, record on channel 2", trames(Stockage::Pcm16, 2, 1), "", "", "", "", ""},
      {"8-bit", trames(Stockage::Pcm8), "", "", "", "", ""},
      {"24-bit", trames(Stockage::Pcm24), "", "", "", "", ""},
      {"32-bit", trames(Stockage::Pcm32), "", "", "", "", ""},
      {"32-bit float", trames(Stockage::Flottant32), "", "", "", "", ""},
      {"64-bit float", trames(Stockage::Flottant64), "", "", "", "", ""},
      {"extensible 24-bit stereo, record on channel 2", trames(Stockage::Pcm24, 2, 1, true), "", "",
       "", "", ""},
      {"extensible 32-bit float, 4 channels, record on channel 3",
       trames(Stockage::Flottant32, 4, 2, true), "", "", "", "", ""},
      {"LIST before data", trames(Stockage::Pcm16), "", Liste, "", "", liste},
      {"fact and LIST before data", trames(Stockage::Pcm16), "", Fait + Liste, "", "",
       T("\nChunk fact ignoré : 4 octets"_l1) + liste},
      {"JUNK before fmt", trames(Stockage::Pcm16), Bourre, "", "",
       T("\nChunk JUNK ignoré : 28 octets"_l1), ""},
      {"odd-sized chunk after data", trames(Stockage::Pcm16), "", "", Impair, "", ""},
      {"odd bext before fmt", trames(Stockage::Pcm16), Diffusion, "", "",
       T("\nChunk bext ignoré : 603 octets"_l1), ""},
      {"11025 Hz", trames(Stockage::Pcm16, 1, 0, false, 11025), "", "", "", "", ""},
      {"22050 Hz", trames(Stockage::Pcm16, 1, 0, false, 22050), "", "", "", "", ""},
      {"22050 Hz 8-bit", trames(Stockage::Pcm8, 1, 0, false, 22050), "", "", "", "", ""},
      {"48000 Hz 24-bit stereo", trames(Stockage::Pcm24, 2, 0, false, 48000), "", "", "", "", ""},
      {"88200 Hz", trames(Stockage::Pcm16, 1, 0, false, 88200), "", "", "", "", ""},
      {"96000 Hz 32-bit float", trames(Stockage::Flottant32, 1, 0, false, 96000), "", "", "", "",
       ""},
  };
}

// The verbose report of the analysis, worked out from the header and the
// samples the recording holds.
std::string Rapport(const CasFormat& c, const FormatEssai& f, const std::string& wav,
                    const Signal& signal, std::size_t debut) {
  // The data size is what remains after the first sample's offset, less the chunks placed behind
  // the data.
  const std::size_t taille = wav.size() - debut - c.apresData.size();
  // The size expected here is that of the whole file, RIFF header included.
  std::string r = "RIFF Header : RIFF\nTaille suite du Fichier : " + std::to_string(wav.size()) +
                  "\nType RIFF : WAVE";
  r += c.passesAvantFmt;
  r += "\nChunk ID : fmt \nTaille Chunk fmt : " + std::to_string(f.tailleFmt);
  // The stored tag cannot tell integers from floats in an extensible file, so the name is chosen
  // from the storage itself.
  const bool flottant =
      c.trames.stockage == Stockage::Flottant32 || c.trames.stockage == Stockage::Flottant64;
  std::string nom = flottant ? "Microsoft IEEE Floating Point (IEEE float)"
                             : "Microsoft Pulse Code Modulation (PCM)";
  if (c.trames.extensible) {
    nom = std::string("Microsoft Extensible Format (WAVE_FORMAT_EXTENSIBLE), sous-format ") +
          (flottant ? "IEEE float" : "PCM");
  }
  r += "\nwFormatTag : " + std::to_string(f.formatTag) + "  => " + nom;
  r +=
      f.canaux == 1 ? std::string("\n1 canal (mono)") : "\n" + std::to_string(f.canaux) + " canaux";
  r += "\n" + std::to_string(f.frequence) + T(" frames par seconde (Freq échant.)\n"_l1) +
       std::to_string(f.octetsParTrame) + " octets par sample frame\n" +
       std::to_string(f.octetsParSeconde) + " octets par seconde\n" + std::to_string(f.bits) +
       T(" bits par échantillon"_l1);
  r += c.passesAvantData;
  // The conversion to double comes before the division; integers would drop the fraction of a
  // second.
  r += "\nTaille du CHUNK DATA = " + std::to_string(taille) + T("\nDurée = "_l1) +
       Reel(static_cast<double>(taille) / f.octetsParSeconde) + " secondes";
  r += T("\nDébut des échantilons en : "_l1) + std::to_string(debut);
  // The channel line exists only when there was a choice to make. Channels are shown from 1, so
  // canal 2 of 4 reads "3 sur 4".
  if (f.canaux > 1) {
    r += "\nCanal lu : " + std::to_string(c.trames.canal + 1) + " sur " + std::to_string(f.canaux) +
         T(", celui de plus grand écart"_l1);
  }
  // 8-bit samples keep the top byte of the signal's.
  std::int64_t somme = 0;
  // Both extremes start at the opposite end of the 16-bit range, so the first sample replaces
  // them.
  int minimum = 32767;
  int maximum = -32768;
  for (std::int16_t e : signal.echantillons) {
    // The shift rounds down, so negative values move away from zero: 300 becomes 256 and -1
    // becomes -256. In the wider formats the samples must come back unchanged.
    const int v = c.trames.stockage == Stockage::Pcm8 ? (e >> 8) * 256 : e;
    somme += v;
    minimum = std::min(minimum, v);
    maximum = std::max(maximum, v);
  }
  // Frames, not stored values: a stereo file counts each pair once, and the sum covers the
  // record's channel alone. The signal must not be empty, since n divides the sum.
  const auto n = signal.echantillons.size();
  r += "\nNb de frames lues = " + std::to_string(n) + "\nSomme = " + std::to_string(somme) +
       "\nMoyenne = " + Reel(static_cast<double>(somme) / static_cast<double>(n)) +
       "\nMinimum = " + std::to_string(minimum) + "\nMaximum = " + std::to_string(maximum) + "\n";
  return r;
}

// Runs the real program twice on each layout, verbose then quiet. The record must match the
// reference byte for byte both times, whatever the storage, and the verbose trace must match in
// full.
TEST(Formats, DecodesCommeLEnregistrementDeReference) {
  const std::string dai = essai::EnTexte(essai::RecordAbc());
  const std::string etoiles(83, '*');
  for (const auto& c : Formats()) {
    SCOPED_TRACE(c.nom);
    // The signal is made at the rate of the file, so its levels hold fewer or more samples while
    // the record stays the same.
    const Signal signal = Signal(c.trames.frequence).EnregistrementComplet(essai::RecordAbc());
    FormatEssai f = essai::FormatDe(c.trames);
    f.avantFmt = c.avantFmt;
    f.avantData = c.avantData;
    f.apresData = c.apresData;
    const std::string wav = essai::FichierWav(essai::Donnees(signal.echantillons, c.trames), f);
    // 12 bytes of RIFF header and 8 of fmt header make the 20, and the data header adds the last
    // 8. With a 16-byte fmt chunk and nothing between, samples start at 44; the 34 bytes of Liste
    // move them to 78.
    const std::size_t debut = 20 + c.avantFmt.size() + f.tailleFmt + c.avantData.size() + 8;

    essai::DossierTemporaire d;
    essai::EcrireFichier(d / "01.wav", wav);
    const auto v = essai::Sonbrele(d.chemin(), {"-v", "01.wav"});
    EXPECT_EQ(v.statut, 0);
    EXPECT_OCTETS_EQ("\n" + etoiles + "\nDEBUT TRAITEMENT FICHIER 01.wav\n" + etoiles + "\n" +
                         Rapport(c, f, wav, signal, debut) +
                         essai::TraceDecodageAbc(std::to_string(debut), c.trames.frequence) +
                         "\nNOM DU FICHIER EN OUTPUT :01.dai\n" + essai::Tirets + "\r\n",
                     v.sortie);
    EXPECT_OCTETS_EQ("", v.erreur);
    EXPECT_OCTETS_EQ(dai, essai::LireFichier(d / "01.dai"));

    // The second run meets the 01.dai of the first and must replace it without a word.
    const auto q = essai::Sonbrele(d.chemin(), {"01.wav"});
    EXPECT_EQ(q.statut, 0);
    EXPECT_OCTETS_EQ("", q.sortie);
    EXPECT_OCTETS_EQ("", q.erreur);
    // Two files and no more: the recording is untouched and no working file remains.
    const std::map<std::string, std::string> attendu = {{"01.wav", wav}, {"01.dai", dai}};
    EXPECT_EQ(essai::Contenu(d.chemin()), attendu);
  }
}

// Converted samples too decode the same with any input buffer, frames and
// samples cut by its refills, a frame cut short by the end of the file
// included.
TEST(Formats, MemesLecturesQuelQueSoitLeTampon) {
  // The layouts mix frames of 6, 1, 4 and 24 bytes, so the same buffer cuts each of them at
  // different places.
  const Trames cas[] = {
      {Stockage::Pcm24, 2, 1, false, 48000},
      {Stockage::Pcm8, 1, 0, false, 22050},
      {Stockage::Flottant32, 1, 0, false, 44100},
      {Stockage::Flottant64, 3, 2, true, 44100},
  };
  essai::DossierTemporaire dossier;
  for (const auto& t : cas) {
    const Signal signal = Signal(t.frequence).EnregistrementComplet(essai::RecordAbc());
    const std::string complet =
        essai::FichierWav(essai::Donnees(signal.echantillons, t), essai::FormatDe(t));
    // Cut inside the checksum of the name, and one byte into a frame.
    const std::size_t trame = complet.size() / signal.echantillons.size();
    // Counting back from the end keeps the frames up to 20 before the point given by ApresOctet,
    // then one byte of the next frame.
    const std::string coupe =
        complet.substr(0, complet.size() -
                              trame * (signal.echantillons.size() -
                                       essai::ApresOctet(1976, 8, false, t.frequence) + 20) +
                              1);
    // A recording never finished, stopped one byte into its last frame: that
    // frame is dropped and the record still comes back whole.
    const std::string inacheve = complet.substr(0, complet.size() - 1);
    // Pointers let the checks below recognise the cut recording by its address, without copying
    // the files.
    for (const std::string* w : {&complet, &coupe, &inacheve}) {
      const std::string& wav = *w;
      // The decoding with the normal buffer size is the model for the others. It is first checked
      // on its own, so that equal but wrong results cannot pass.
      const essai::DecodageTampon reference =
          essai::DecoderAvecTampon(dossier, wav, sonbrele::FluxEntree::TailleTampon);
      // Only the recording cut inside the record fails; losing part of the last frame does no
      // harm.
      EXPECT_EQ(reference.resultat, w == &coupe ? 0 : 1);
      if (w != &coupe) {
        EXPECT_OCTETS_EQ(essai::EnTexte(essai::RecordAbc()), reference.dai);
      }
      // 5 is smaller than a 6-byte frame and than one 64-bit sample. 12293 is 512 frames of 24
      // bytes and 5 bytes more, so even a large buffer ends inside a sample.
      for (const std::size_t capacite : {5, 64, 1001, 3 * 4096 + 5}) {
        SCOPED_TRACE("channels " + std::to_string(t.canaux) + ", " + std::to_string(wav.size()) +
                     " bytes, buffer of " + std::to_string(capacite));
        const essai::DecodageTampon d = essai::DecoderAvecTampon(dossier, wav, capacite);
        EXPECT_EQ(d.resultat, reference.resultat);
        // The journal is compared too: messages and the positions they quote must not depend on
        // the buffer.
        EXPECT_OCTETS_EQ(reference.journal, d.journal);
        EXPECT_OCTETS_EQ(reference.dai, d.dai);
      }
    }
  }
}

// A tag, a width or a layout that is not plain samples is named and refused
// before any output exists.
TEST(Formats, IllisiblesRefuses) {
  struct Cas {
    const char* nom;
    std::uint16_t tag;
    std::uint16_t canaux;
    std::uint16_t octetsParTrame;
    std::uint16_t bits;
    // Bytes that follow the 16 common ones of the fmt chunk; empty for a plain header.
    std::string suite;  // of an extensible header
    std::string message;
  };
  // The explicit length keeps the zero bytes, which would otherwise end the string at the second
  // byte.
  const std::string guidPcm =
      std::string("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 16);
  const std::string autreGuid =
      std::string("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x72", 16);
  // The first two bytes carry the sub-format number, low byte first, and the messages below quote
  // it: 2 here, 7 in the next. The other fourteen must match as well: autreGuid differs only in
  // its last byte and is reported as "inconnu".
  const std::string adpcm = std::string("\x02\x00", 2) + guidPcm.substr(2);
  const std::string mulaw = std::string("\x07\x00", 2) + guidPcm.substr(2);
  // 22 counts the bytes after its own field: 2 + 4 + 16. With that field the suffix has 24 bytes,
  // which makes a fmt chunk of 40.
  auto suite = [](const std::string& guid) { return Le16(22) + Le16(16) + Le32(4) + guid; };
  // The message repeats the header's fields as they stand, even impossible ones such as 0
  // channels. A known tag is not enough: 16-bit mono PCM with 4 bytes a frame is refused, since
  // one sample takes 2.
  const Cas cas[] = {
      {"a-law", 0x102, 1, 1, 8, "",
       "wFormatTag 258 (IBM a-law format), 8 bits, 1 canal, 1 octets par sample frame"},
      {"IBM ADPCM", 0x103, 1, 1, 4, "",
       "wFormatTag 259 (IBM AVC Adaptive Differential PCM format), 4 bits, 1 canal, 1 octets "
       "par sample frame"},
      {"mu-law", 7, 1, 1, 8, "",
       "wFormatTag 7 (mu-law), 8 bits, 1 canal, 1 octets par sample frame"},
      {"A-law, stereo", 6, 2, 2, 8, "",
       "wFormatTag 6 (A-law), 8 bits, 2 canaux, 2 octets par sample frame"},
      {"Microsoft ADPCM", 2, 2, 2048, 4, "",
       "wFormatTag 2 (Microsoft ADPCM), 4 bits, 2 canaux, 2048 octets par sample frame"},
      {"IMA ADPCM", 0x11, 1, 512, 4, "",
       "wFormatTag 17 (IMA ADPCM), 4 bits, 1 canal, 512 octets par sample frame"},
      {"GSM", 0x31, 1, 65, 0, "",
       "wFormatTag 49 (GSM 6.10), 0 bits, 1 canal, 65 octets par sample frame"},
      {"MPEG", 0x50, 2, 1, 0, "",
       "wFormatTag 80 (MPEG), 0 bits, 2 canaux, 1 octets par sample frame"},
      {"MPEG Layer 3", 0x55, 2, 1, 0, "",
       "wFormatTag 85 (MPEG Layer 3), 0 bits, 2 canaux, 1 octets par sample frame"},
      {"unknown tag", 0x1234, 2, 4, 16, "",
       "wFormatTag 4660, 16 bits, 2 canaux, 4 octets par sample frame"},
      {"12-bit PCM", 1, 1, 2, 12, "",
       "wFormatTag 1 (Microsoft Pulse Code Modulation (PCM)), 12 bits, 1 canal, 2 octets par "
       "sample frame"},
      {"16-bit float", 3, 1, 2, 16, "",
       "wFormatTag 3 (IEEE float), 16 bits, 1 canal, 2 octets par sample frame"},
      {"no channel", 1, 0, 0, 16, "",
       "wFormatTag 1 (Microsoft Pulse Code Modulation (PCM)), 16 bits, 0 canal, 0 octets par "
       "sample frame"},
      {"block size of another layout", 1, 1, 4, 16, "",
       "wFormatTag 1 (Microsoft Pulse Code Modulation (PCM)), 16 bits, 1 canal, 4 octets par "
       "sample frame"},
      {"extensible, ADPCM", 0xFFFE, 1, 2, 16, suite(adpcm),
       "wFormatTag 65534 (WAVE_FORMAT_EXTENSIBLE), sous-format 2 (Microsoft ADPCM), 16 bits, 1 "
       "canal, 2 octets par sample frame"},
      {"extensible, mu-law", 0xFFFE, 2, 2, 8, suite(mulaw),
       "wFormatTag 65534 (WAVE_FORMAT_EXTENSIBLE), sous-format 7 (mu-law), 8 bits, 2 canaux, 2 "
       "octets par sample frame"},
      {"extensible, no standard sub-format", 0xFFFE, 1, 2, 16, suite(autreGuid),
       "wFormatTag 65534 (WAVE_FORMAT_EXTENSIBLE), sous-format inconnu, 16 bits, 1 canal, 2 "
       "octets par sample frame"},
      {"extensible, header cut to 16 bytes", 0xFFFE, 1, 2, 16, "",
       "wFormatTag 65534 (WAVE_FORMAT_EXTENSIBLE), sous-format inconnu, 16 bits, 1 canal, 2 "
       "octets par sample frame"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    FormatEssai f;
    f.formatTag = c.tag;
    f.canaux = c.canaux;
    f.octetsParTrame = c.octetsParTrame;
    f.bits = c.bits;
    f.suiteFmt = c.suite;
    // The size follows the suffix, so an extensible tag with an empty suffix gives a 16-byte chunk
    // that has no room for a sub-format.
    f.tailleFmt = static_cast<std::uint32_t>(16 + c.suite.size());
    // Eight bytes of data are present, so the refusal can only come from the format.
    essai::Lecteur l(essai::FichierWav(std::string(8, '\0'), f));
    EXPECT_EQ(sonbrele::DebuterTraitementWav(l.ctx), 0);
    // The refusal goes to the error output alone.
    EXPECT_OCTETS_EQ("", l.console.sortie);
    EXPECT_OCTETS_EQ(T("\nFormat d'échantillons illisible : "_l1) + c.message + "\n" +
                         T("Problème dans la lecture du chunk fmt\n"_l1),
                     l.console.erreur);
  }
}

TEST(Formats, ConversionsVersSeizeBits) {
  // Each stored value, and the 16-bit sample it gives: the sign kept, floor
  // for the bits dropped, floats clamped and NaN as 0.
  struct Cas {
    const char* nom;
    std::uint16_t tag;
    std::uint16_t bits;
    std::string octets;
    std::vector<int> attendus;
  };
  // The bits of the float are stored as they are, low byte first, so NaN and infinities reach the
  // reader intact.
  auto f32 = [](float x) { return Le32(std::bit_cast<std::uint32_t>(x)); };
  auto f64 = [](double x) {
    const auto u = std::bit_cast<std::uint64_t>(x);
    // The low half goes first, as a little-endian file stores a 64-bit value.
    return Le32(static_cast<std::uint32_t>(u)) + Le32(static_cast<std::uint32_t>(u >> 32));
  };
  // Bytes of 8 bits are centred on 80h: 7Fh gives -1 * 256 = -256 and FFh gives 127 * 256 = 32512.
  // Wider integers keep their top 16 bits, so 0000FFFFh gives 0. Floats are scaled by 32768 and
  // rounded down: -0.25 gives -8192, -1e-9 gives -1, and 1.0 would give 32768 but is held at
  // 32767.
  const Cas cas[] = {
      {"8-bit", 1, 8, std::string("\x00\x7F\x80\x81\xFF", 5), {-32768, -256, 0, 256, 32512}},
      {"24-bit",
       1,
       24,
       std::string("\xFF\xFF\xFF\x00\x00\x80\xFF\xFF\x7F\x01\x00\x00", 12),
       {-1, -32768, 32767, 0}},
      {"32-bit",
       1,
       32,
       Le32(0xFFFFFFFF) + Le32(0x80000000) + Le32(0x7FFFFFFF) + Le32(0x0000FFFF),
       {-1, -32768, 32767, 0}},
      {"32-bit float",
       3,
       32,
       // Eight at a time, then one by one.
       f32(1.0f) + f32(-1.0f) + f32(-2.0f) + f32(-1e-9f) + f32(0.5f) + f32(std::nanf("")) +
           f32(HUGE_VALF) + f32(-HUGE_VALF) + f32(-0.0f) + f32(1e-9f) + f32(-0.5f),
       {32767, -32768, -32768, -1, 16384, 0, 32767, -32768, 0, 0, -16384}},
      {"64-bit float",
       3,
       64,
       f64(2.0) + f64(-1.0) + f64(1e-9) + f64(-0.25) + f64(std::nan("")),
       {32767, -32768, 0, -8192, 0}},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    FormatEssai f;
    f.formatTag = c.tag;
    f.bits = c.bits;
    // One sample makes a whole frame, as the header must say for a mono file to be accepted.
    f.octetsParTrame = static_cast<std::uint16_t>(c.bits / 8);
    essai::Lecteur l(essai::FichierWav(c.octets, f));
    // Checks the header and leaves the stream on the first sample, ready for the loop below.
    ASSERT_EQ(sonbrele::DebuterTraitementWav(l.ctx), 1);
    std::vector<int> lus;
    std::int16_t e = 0;
    while (l.ctx.entree.LireEchantillon(e) == 2) lus.push_back(e);
    EXPECT_EQ(lus, c.attendus);
    // The number counts the samples served, one for each expected value; the failed read that ends
    // the loop adds nothing.
    EXPECT_EQ(sonbrele::NumeroEchantillon(l.ctx), c.attendus.size());
  }
}

// At 11025 Hz, 182 gives 45.5 and so 46, while 181 gives 45.25 and so 45. The window is the
// smallest level limit but at most 128: 45 at 11025 Hz, 91 at 22050 Hz, 128 from 44100 Hz up. A
// rate of 0 gives the values for 44100 Hz.
TEST(Seuils, SuiventLaFrequence) {
  struct Cas {
    std::uint32_t frequence;
    sonbrele::Seuils attendus;
  };
  // Reference, leader level, high, leading low, middle low, too-short 1 and
  // 0, fast window: v * rate / 44100 to the nearest, halves up, at least 1.
  const Cas cas[] = {
      {44100, {28, 181, 209, 181, 182, 38, 32, 128}},
      {0, {28, 181, 209, 181, 182, 38, 32, 128}},
      {11025, {7, 45, 52, 45, 46, 10, 8, 45}},
      {22050, {14, 91, 105, 91, 91, 19, 16, 91}},
      {48000, {30, 197, 227, 197, 198, 41, 35, 128}},
      {96000, {61, 394, 455, 394, 396, 83, 70, 128}},
      {192000, {122, 788, 910, 788, 792, 165, 139, 128}},
      {1, {1, 1, 1, 1, 1, 1, 1, 1}},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.frequence);
    const sonbrele::Seuils s = sonbrele::SeuilsPour(c.frequence);
    const sonbrele::Seuils& a = c.attendus;
    // Fields are compared one by one, so a failure names the threshold that is off.
    EXPECT_EQ(s.ReferenceInitiale, a.ReferenceInitiale);
    EXPECT_EQ(s.LimiteNiveauLeader, a.LimiteNiveauLeader);
    EXPECT_EQ(s.LimiteHaut, a.LimiteHaut);
    EXPECT_EQ(s.LimiteBasInitial, a.LimiteBasInitial);
    EXPECT_EQ(s.LimiteBasMilieu, a.LimiteBasMilieu);
    EXPECT_EQ(s.DureeMaxBit1TropCourt, a.DureeMaxBit1TropCourt);
    EXPECT_EQ(s.DureeMaxBit0TropCourt, a.DureeMaxBit0TropCourt);
    EXPECT_EQ(s.FenetreBit, a.FenetreBit);
  }
}

// At 11025 Hz the limits are shorter than the 128 samples within which a bit
// can be measured at once: a level past its limit is still an error, where
// the whole bit lies within those samples.
TEST(Seuils, BitEntierA11025Hz) {
  struct Cas {
    const char* nom;
    Signal signal;
    int attendu;
    std::string erreur;
    // Sample number after the call: the total of the four levels plus one for a bit that was read,
    // since the fall after the second high has to be seen. 5 + 51 + 5 + 3 gives 65.
    unsigned long numero;
  };
  // The lengths are those of the low, high, low and high levels in turn. The long low level behind
  // them ends the last high one, so the bit is complete.
  auto bit = [](std::initializer_list<std::size_t> paliers) {
    Signal s;
    s.PaliersDepuisBas(paliers);
    return s.Niveau(300, essai::Bas);
  };
  // The cases come in pairs, one on each side of a limit. Reaching the limit is already an error:
  // a first high of 51 passes and 52 fails, with the number stopped at 5 + 52 = 57. D is the last
  // three levels plus one, so {5, 4, 3, 2} gives 10, the longest duration still too short for a 1;
  // for a 0 it is 8.
  const Cas cas[] = {
      {"first high of 51", bit({5, 51, 5, 3}), 1, "", 65},
      {"first high of 52", bit({5, 52, 5, 3}), -1,
       "\r\nFonction RBIT : niveau haut trop long (passage dans RBT90) ==> Echantillon 57", 57},
      {"middle low of 45", bit({5, 10, 45, 3}), 1, "", 64},
      {"middle low of 46", bit({5, 10, 46, 3}), -1,
       "\r\nFonction RBIT : niveau bas trop long (Passage dans RBT90) ==> Echantillon 61", 61},
      {"leading low of 44", bit({44, 10, 5, 3}), 1, "", 63},
      {"leading low of 45", bit({45, 10, 5, 3}), -1,
       "\r\nFonction RBIT : niveau bas trop long (Passage dans RBT90) ==> Echantillon 45", 45},
      {"1 of D = 11", bit({5, 5, 3, 2}), 1, "", 16},
      {"1 of D = 10", bit({5, 4, 3, 2}), -1,
       "\r\nFonction RBIT : ANOMALIE Echantillon 15, bit 1 trop court !", 15},
      {"0 of D = 9", bit({5, 2, 3, 3}), 0, "", 14},
      {"0 of D = 8", bit({5, 2, 2, 3}), -1,
       "\r\nFonction RBIT : ANOMALIE Echantillon 13, bit 0 trop court !", 13},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    essai::Lecteur l(c.signal);
    // RBIT is called directly, with no header to give the rate, so the thresholds must be set
    // before it.
    l.ctx.seuils = sonbrele::SeuilsPour(11025);
    EXPECT_EQ(sonbrele::RBIT(l.ctx), c.attendu);
    EXPECT_OCTETS_EQ(c.erreur, l.console.erreur);
    EXPECT_EQ(sonbrele::NumeroEchantillon(l.ctx), c.numero);
  }
}

}  // namespace
