// Sound files that are not WAV files, named .wav or not: told by their first
// bytes and refused with their name and a command that converts them, while
// every other content keeps the messages it always had.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "decoder/signature.hpp"
#include "programme.hpp"
#include "support/programme.hpp"
#include "synthese.hpp"
#include "tape/latin1.hpp"

using namespace tape::litteraux;

namespace {

namespace fs = std::filesystem;
using essai::T;
using namespace std::string_literals;

std::string Banniere(const std::string& nom) {
  const std::string etoiles(83, '*');
  return "\n" + etoiles + "\nDEBUT TRAITEMENT FICHIER " + nom + "\n" + etoiles + "\n";
}
const std::string Abandon =
    T("Fonction TraiterFichier : erreur dans le début de traitement du fichier wav en input.\n"_l1);

std::string Refus(const std::string& nom, const std::string& conversion) {
  return T("\nFormat de fichier illisible : "_l1) + nom +
         ", pas WAV ; pour le convertir : " + conversion + "\n" +
         T("Problème dans la lecture de l'en-tête RIFF\n"_l1) + Abandon;
}

// The command each refusal gives.
const std::map<std::string, std::string> Conversions = {
    {"FLAC", "sox side.flac side.wav"},
    {"Ogg Vorbis", "sox side.ogg side.wav"},
    {"Ogg Opus", "ffmpeg -i side.opus side.wav"},
    {"Ogg", "ffmpeg -i side.ogg side.wav"},
    {"MP3", "ffmpeg -i side.mp3 side.wav"},
    {"MP2", "ffmpeg -i side.mp2 side.wav"},
    {"MP1", "ffmpeg -i side.mp1 side.wav"},
    {"AAC", "ffmpeg -i side.aac side.wav"},
    {"M4A", "ffmpeg -i side.m4a side.wav"},
    {"MP4", "ffmpeg -i side.mp4 side.wav"},
    {"3GP", "ffmpeg -i side.3gp side.wav"},
    {"AIFF", "sox side.aiff side.wav"},
    {"AIFF-C", "sox side.aifc side.wav"},
    {"AU", "sox side.au side.wav"},
    {"CAF", "sox side.caf side.wav"},
    {"Wave64", "sox side.w64 side.wav"},
    {"WavPack", "sox side.wv side.wav"},
    {"WMA", "ffmpeg -i side.wma side.wav"},
    {"WebM", "ffmpeg -i side.webm side.wav"},
    {"Matroska", "ffmpeg -i side.mka side.wav"},
    {"AMR", "ffmpeg -i side.amr side.wav"},
};

std::string Zeros(std::size_t n) {
  return std::string(n, '\0');
}

std::string Gros32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// A frame header, the rest of a frame of that length in zeros, and the next
// header.
std::string DeuxTrames(const std::string& entete, std::size_t longueur,
                       const std::string& suivante) {
  return entete + Zeros(longueur - entete.size()) + suivante + Zeros(16);
}

// MPEG-1 layer III, 128 kbit/s, 44100 Hz, no padding: 144 * 128000 / 44100
// = 417 bytes a frame.
const std::string Mp3 = "\xFF\xFB\x90\x64";
// MPEG-2 layer III, 64 kbit/s, 22050 Hz: 72 * 64000 / 22050 = 208 bytes.
const std::string Mp3Mpeg2 = "\xFF\xF3\x80\x64";
// ADTS, AAC LC at 44100 Hz, two channels, frames of 20 bytes.
const std::string Adts = std::string("\xFF\xF1\x50\x80\x02\x9F\xFC", 7);
// The first page of an Ogg stream, one segment of 30 bytes, then its packet.
std::string PageOgg(const std::string& paquet) {
  return std::string("OggS\0\x02", 6) + Zeros(20) + "\x01\x1E" + paquet + Zeros(30 - paquet.size());
}
const std::string Id3 = std::string("ID3\x03\0\0\0\0\0\x0A", 10) + Zeros(10);

struct CasSignature {
  const char* nom;
  std::string octets;
  const char* format;  // nullptr: not recognised
};

std::vector<CasSignature> Signatures() {
  return {
      {"FLAC", "fLaC" + Gros32(34) + Zeros(34), "FLAC"},
      {"Ogg Vorbis", PageOgg("\x01vorbis"), "Ogg Vorbis"},
      {"Ogg Opus", PageOgg("OpusHead\x01\x02"), "Ogg Opus"},
      {"Ogg of another codec",
       PageOgg("\x7F"
               "FLAC"),
       "Ogg"},
      {"MP3, two frames", DeuxTrames(Mp3, 417, Mp3), "MP3"},
      {"MP3, one frame cut short", Mp3 + Zeros(100), "MP3"},
      {"MP3 of MPEG-2, two frames", DeuxTrames(Mp3Mpeg2, 208, Mp3Mpeg2), "MP3"},
      {"MP3 behind an ID3 tag", Id3 + DeuxTrames(Mp3, 417, Mp3), "MP3"},
      {"ID3 tag before anything else", Id3 + "xyzw", "MP3"},
      {"FLAC behind an ID3 tag", Id3 + "fLaC" + Gros32(34), "FLAC"},
      {"MP2", "\xFF\xFD\xC4\x00" + Zeros(100), "MP2"},
      {"MP1", "\xFF\xFF\xA0\x00" + Zeros(100), "MP1"},
      {"AAC in ADTS", DeuxTrames(Adts, 20, Adts), "AAC"},
      {"M4A", Gros32(28) + "ftypM4A " + Zeros(4) + "M4A isomiso2" + Zeros(4), "M4A"},
      {"MP4", Gros32(32) + "ftypisom" + Zeros(4) + "isomiso2avc1mp41" + Zeros(4), "MP4"},
      {"3GP", Gros32(24) + "ftyp3gp4" + Zeros(4) + "isom3gp4" + Zeros(4), "3GP"},
      {"AIFF", "FORM" + Gros32(46) + "AIFFCOMM" + Gros32(18) + Zeros(18), "AIFF"},
      {"AIFF-C", "FORM" + Gros32(46) + "AIFCFVER" + Gros32(4) + "\xA2\x80\x51\x40", "AIFF-C"},
      {"AU", ".snd" + Gros32(24) + Gros32(0xFFFFFFFF) + Gros32(3) + Gros32(44100) + Gros32(1),
       "AU"},
      {"CAF", std::string("caff\0\x01\0\0desc", 12) + Zeros(8), "CAF"},
      {"Wave64",
       std::string("riff\x2E\x91\xCF\x11\xA5\xD6\x28\xDB\x04\xC1\0\0", 16) + Zeros(8) +
           std::string("wave\xF3\xAC\xD3\x11\x8C\xD1\x00\xC0\x4F\x8E\xDB\x8A", 16),
       "Wave64"},
      {"WavPack", "wvpk" + essai::Le32(1000) + essai::Le16(0x410) + Zeros(22), "WavPack"},
      {"WMA", "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C"s + Zeros(14),
       "WMA"},
      {"WebM",
       "\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\xF7\x81\x01\x42\xF2\x81\x04\x42\xF3\x81\x08\x42\x82\x84webm"s,
       "WebM"},
      {"Matroska",
       "\x1A\x45\xDF\xA3\xA3\x42\x86\x81\x01\x42\xF7\x81\x01\x42\xF2\x81\x04\x42\xF3\x81\x08\x42\x82\x88matroska"s,
       "Matroska"},
      {"AMR", "#!AMR\n\x3C" + Zeros(31), "AMR"},
      // What must not be taken for another format.
      {"a WAV file behind an ID3 tag", Id3 + essai::FichierWav(std::string(6, '\x01')), nullptr},
      {"a WAV file", essai::FichierWav(std::string(6, '\x01')), nullptr},
      {"RF64, the large form of WAV", "RF64" + essai::Le32(0xFFFFFFFF) + "WAVEds64", nullptr},
      {"empty", "", nullptr},
      {"a signature cut short", "fLa", nullptr},
      {"an MPEG header whose next frame is not there", DeuxTrames(Mp3, 417, "\xFF\xFB\xF0\x00"),
       nullptr},
      {"an MPEG header whose next frame has another rate", DeuxTrames(Mp3, 417, "\xFF\xFB\x94\x64"),
       nullptr},
      {"MPEG sync, reserved version", "\xFF\xEB\x90\x64" + Zeros(100), nullptr},
      {"MPEG sync, reserved layer", "\xFF\xE1\x90\x64" + Zeros(100), nullptr},
      {"MPEG sync, free bitrate", std::string("\xFF\xFB\x00\x64", 4) + Zeros(100), nullptr},
      {"MPEG sync, forbidden bitrate", "\xFF\xFB\xF0\x64" + Zeros(100), nullptr},
      {"MPEG sync, reserved rate", "\xFF\xFB\x9C\x64" + Zeros(100), nullptr},
      {"MPEG sync, reserved emphasis", "\xFF\xFB\x90\x66" + Zeros(100), nullptr},
      {"ADTS sync, reserved rate", std::string("\xFF\xF1\x74\x80\x02\x9F\xFC", 7) + Zeros(20),
       nullptr},
      {"ADTS sync, length shorter than its header",
       std::string("\xFF\xF1\x50\x80\x00\x9F\xFC", 7) + Zeros(20), nullptr},
      {"ID3 of an unknown version", std::string("ID3\x05\0\0\0\0\0\x0A", 10) + "fLaC", nullptr},
      {"ID3 size with a high bit set", std::string("ID3\x03\0\0\0\0\x80\x0A", 10) + "fLaC",
       nullptr},
      {"ftyp box too short", Gros32(8) + "ftyp", nullptr},
      {"FORM of another kind", "FORM" + Gros32(4) + "8SVX", nullptr},
  };
}

std::span<const std::uint8_t> Octets(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(Signature, Reconnues) {
  for (const auto& c : Signatures()) {
    SCOPED_TRACE(c.nom);
    // The bytes after a tag, as the decoder reads them for the second look.
    const std::uint64_t id3 = sonbrele::LongueurId3(Octets(c.octets));
    const std::string apres = id3 > 0 && id3 <= c.octets.size() ? c.octets.substr(id3) : "";
    const sonbrele::AutreFormat* f = sonbrele::ReconnaitreFormat(Octets(c.octets), Octets(apres));
    if (c.format == nullptr) {
      EXPECT_EQ(f, nullptr) << f->nom;
    } else {
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(f->nom, c.format);
    }
  }
}

TEST(Signature, LongueurDuTagId3) {
  // Header of 10 bytes, 28 bits of size in four bytes of 7, and a footer of
  // 10 in version 4 when its flag says so.
  EXPECT_EQ(sonbrele::LongueurId3(Octets(Id3)), 20u);
  EXPECT_EQ(sonbrele::LongueurId3(Octets(std::string("ID3\x04\0\x10\x01\x02\x03\x04", 10))),
            10u + (1u << 21 | 2u << 14 | 3u << 7 | 4u) + 10u);
  EXPECT_EQ(sonbrele::LongueurId3(Octets(std::string("ID3\x03\0\x10\0\0\0\x01", 10))), 11u);
  EXPECT_EQ(sonbrele::LongueurId3(Octets(std::string("ID3\x03\0\0\0\0\0", 9))), 0u);
}

// What the program makes of one file: its verbose report after the banner,
// its errors.
struct Attendu {
  std::string octets;
  std::string rapport;
  std::string erreur;
};

// The whole program over these files, named 01.wav, 02.wav..., in one run
// with and one without -v: both streams whole, and no file beside the inputs.
void Decoder(const std::vector<Attendu>& fichiers) {
  essai::DossierTemporaire d;
  std::vector<std::string> noms;
  std::map<std::string, std::string> entrees;
  std::string rapports, erreurs;
  for (const Attendu& f : fichiers) {
    const std::string nom = (noms.size() < 9 ? "0" : "") + std::to_string(noms.size() + 1) + ".wav";
    essai::EcrireFichier(d / nom, f.octets);
    noms.push_back(nom);
    entrees[nom] = f.octets;
    rapports += Banniere(nom) + f.rapport;
    erreurs += f.erreur;
  }
  for (const bool verbeux : {false, true}) {
    std::vector<std::string> arguments = noms;
    if (verbeux) arguments.insert(arguments.begin(), "-v");
    const auto r = essai::Sonbrele(d.chemin(), arguments);
    EXPECT_EQ(r.statut, 0);
    EXPECT_OCTETS_EQ(verbeux ? rapports : "", r.sortie);
    EXPECT_OCTETS_EQ(erreurs, r.erreur);
  }
  EXPECT_EQ(essai::Contenu(d.chemin()), entrees);
}

// Each fixture: one message naming the format and its conversion, nothing
// in verbose mode but the banner.
TEST(Signature, RefusParLeProgramme) {
  std::vector<Attendu> fichiers;
  for (const auto& c : Signatures()) {
    if (c.format != nullptr)
      fichiers.push_back({c.octets, "", Refus(c.format, Conversions.at(c.format))});
  }
  Decoder(fichiers);
}

// What is no other format keeps its messages: a WAV file cut short, bytes
// with an MPEG sync that is not one, an empty file.
TEST(Signature, AutresContenusInchanges) {
  struct Cas {
    const char* nom;
    std::string octets;
    std::string rapport;  // verbose, after the banner
    std::string erreur;
  };
  const std::string wav = essai::FichierWav(std::string(6, '\x01'));
  const std::string debutWav =
      T("RIFF Header : RIFF\nTaille suite du Fichier : 50\nType RIFF : WAVE\nChunk ID : fmt "
        "\nTaille Chunk fmt : 16\nwFormatTag : 1  => Microsoft Pulse Code Modulation (PCM)\n1 "
        "canal (mono)\n44100 frames par seconde (Freq échant.)\n2 octets par sample frame\n88200 "
        "octets par seconde\n16 bits par échantillon"_l1);
  const std::string chunkFmt = T("\nChunk ID : Problème dans la lecture du chunk fmt\n"_l1);
  const Cas cas[] = {
      {"empty", "", "", "Erreur de positionnement sur le chunk RIFF\n" + Abandon},
      {"a WAV file of 11 bytes", wav.substr(0, 11), "",
       "Erreur de positionnement sur le chunk RIFF\n" + Abandon},
      {"a WAV file cut inside its data header", wav.substr(0, 43), debutWav,
       "Erreur de positionnement sur le chunk data\n" + Abandon},
      // The chunk walk passes the zeros 8 bytes at a time up to the second
      // header, whose bytes make a size past the end.
      {"an MPEG header whose next frame is not there", DeuxTrames(Mp3, 417, "\xFF\xFB\xF0\x00"),
       "RIFF Header : \xFF\xFB\x90\x64\nTaille suite du Fichier : 8\nType RIFF :     ",
       chunkFmt + Abandon},
      {"an MPEG header with a forbidden bitrate", std::string("\xFF\xFB\xF0\0", 4) + Zeros(60),
       "RIFF Header :  \xFF\xFB\xF0\nTaille suite du Fichier : 8\nType RIFF :     ",
       chunkFmt + Abandon},
  };
  std::vector<Attendu> fichiers;
  for (const auto& c : cas) fichiers.push_back({c.octets, c.rapport, c.erreur});
  Decoder(fichiers);
}

// A program this system can run; absent, or not runnable (the Windows build
// under Wine), the cases that need it are skipped.
bool Disponible(const std::string& programme) {
  // How each tells its version: lame only has its help.
  const std::map<std::string, std::string> version = {{"lame", "--help"}, {"ffmpeg", "-version"}};
  static std::map<std::string, bool> vus;
  const auto [p, nouveau] = vus.try_emplace(programme, false);
  if (nouveau) {
    const std::string chemin = "/usr/bin/" + programme;
    const auto v = version.find(programme);
    p->second = fs::exists(chemin) &&
                essai::Executer({chemin, programme, {v != version.end() ? v->second : "--version"}})
                        .statut == 0;
  }
  return p->second;
}

essai::Execution Lancer(const fs::path& dossier, const std::vector<std::string>& commande) {
  return essai::Executer({"/usr/bin/" + commande[0],
                          commande[0],
                          std::vector<std::string>(commande.begin() + 1, commande.end()),
                          {},
                          dossier});
}

// Files made by the tools people use, from the reference recording: refused
// under a .wav name and under their own, and the command the message gives
// makes of them a recording that decodes.
TEST(Signature, FichiersDesOutils) {
  struct Cas {
    const char* nom;
    std::vector<std::string> commande;  // ref.wav to side.<extension>
    std::string extension;
    const char* format;
    bool sansPerte;  // lossless: decoded back to the record itself
  };
  auto ffmpeg = [](const std::string& extension) {
    return std::vector<std::string>{"ffmpeg", "-loglevel", "error",
                                    "-i",     "ref.wav",   "side." + extension};
  };
  const Cas cas[] = {
      {"sox, FLAC", {"sox", "ref.wav", "side.flac"}, "flac", "FLAC", true},
      {"flac", {"flac", "-s", "-o", "side.flac", "ref.wav"}, "flac", "FLAC", true},
      {"sox, Ogg Vorbis", {"sox", "ref.wav", "side.ogg"}, "ogg", "Ogg Vorbis", false},
      {"oggenc", {"oggenc", "-Q", "-o", "side.ogg", "ref.wav"}, "ogg", "Ogg Vorbis", false},
      {"lame", {"lame", "--quiet", "ref.wav", "side.mp3"}, "mp3", "MP3", false},
      {"lame, ID3 tag",
       {"lame", "--quiet", "--id3v2-only", "--tt", "face A", "ref.wav", "side.mp3"},
       "mp3",
       "MP3",
       false},
      {"sox, AIFF", {"sox", "ref.wav", "side.aiff"}, "aiff", "AIFF", true},
      {"sox, AIFF-C", {"sox", "ref.wav", "side.aifc"}, "aifc", "AIFF-C", true},
      {"sox, AU", {"sox", "ref.wav", "side.au"}, "au", "AU", true},
      {"sox, CAF", {"sox", "ref.wav", "side.caf"}, "caf", "CAF", true},
      {"sox, Wave64", {"sox", "ref.wav", "side.w64"}, "w64", "Wave64", true},
      {"sox, WavPack", {"sox", "ref.wav", "side.wv"}, "wv", "WavPack", true},
      {"ffmpeg, M4A", ffmpeg("m4a"), "m4a", "M4A", false},
      {"ffmpeg, Opus", ffmpeg("opus"), "opus", "Ogg Opus", false},
      {"ffmpeg, AAC", ffmpeg("aac"), "aac", "AAC", false},
      {"ffmpeg, WMA", ffmpeg("wma"), "wma", "WMA", false},
      {"ffmpeg, WebM", ffmpeg("webm"), "webm", "WebM", false},
      {"ffmpeg, Matroska", ffmpeg("mka"), "mka", "Matroska", false},
      {"ffmpeg, MP2", ffmpeg("mp2"), "mp2", "MP2", false},
  };
  const std::string dai = essai::EnTexte(essai::RecordAbc());
  int faits = 0;
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    if (!Disponible(c.commande[0])) continue;
    essai::DossierTemporaire d;
    essai::EcrireEnregistrement(d / "ref.wav", essai::RecordAbc());
    const auto fabrication = Lancer(d.chemin(), c.commande);
    ASSERT_EQ(fabrication.statut, 0) << fabrication.erreur;
    const std::string fichier = essai::LireFichier(d / ("side." + c.extension));
    fs::remove(d / "ref.wav");
    essai::EcrireFichier(d / "01.wav", fichier);

    const auto r = essai::Sonbrele(d.chemin(), {"01.wav", "side." + c.extension});
    EXPECT_EQ(r.statut, 0);
    EXPECT_OCTETS_EQ("", r.sortie);
    const std::string& commande = Conversions.at(c.format);
    EXPECT_OCTETS_EQ(Refus(c.format, commande) + Refus(c.format, commande), r.erreur);
    const std::map<std::string, std::string> sans = {{"01.wav", fichier},
                                                     {"side." + c.extension, fichier}};
    EXPECT_EQ(essai::Contenu(d.chemin()), sans);

    // The command of the message, as it stands, on the file of that name.
    std::istringstream conversion(commande);
    std::vector<std::string> mots;
    for (std::string mot; conversion >> mot;) mots.push_back(mot);
    if (!Disponible(mots[0])) continue;
    const auto converti = Lancer(d.chemin(), mots);
    ASSERT_EQ(converti.statut, 0) << converti.erreur;
    const auto lu = essai::Sonbrele(d.chemin(), {"side.wav"});
    EXPECT_EQ(lu.statut, 0);
    if (c.sansPerte) {
      EXPECT_OCTETS_EQ("", lu.erreur);
      EXPECT_OCTETS_EQ(dai, essai::LireFichier(d / "side.dai"));
    } else {
      // Lossy: read as a WAV recording, whatever the coder left of the signal.
      EXPECT_EQ(lu.erreur.find(T("illisible"_l1)), std::string::npos) << lu.erreur;
    }
    ++faits;
  }
  if (faits == 0) GTEST_SKIP() << "none of sox, flac, lame, oggenc or ffmpeg can be run here";
}

// RF64, the WAV of more than 4 GiB, is read as WAV, not refused.
TEST(Signature, Rf64DeFfmpegDecode) {
  if (!Disponible("ffmpeg")) GTEST_SKIP() << "ffmpeg cannot be run here";
  essai::DossierTemporaire d;
  essai::EcrireEnregistrement(d / "ref.wav", essai::RecordAbc());
  const auto f = Lancer(
      d.chemin(), {"ffmpeg", "-loglevel", "error", "-i", "ref.wav", "-rf64", "always", "01.wav"});
  ASSERT_EQ(f.statut, 0) << f.erreur;
  ASSERT_EQ(essai::LireFichier(d / "01.wav").substr(0, 4), "RF64");
  const auto r = essai::Sonbrele(d.chemin(), {"01.wav"});
  EXPECT_EQ(r.statut, 0);
  EXPECT_OCTETS_EQ("", r.erreur);
  EXPECT_OCTETS_EQ(essai::EnTexte(essai::RecordAbc()), essai::LireFichier(d / "01.dai"));
}

}  // namespace
