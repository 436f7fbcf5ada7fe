#include "decoder/signature.hpp"

#include <algorithm>
#include <cstring>

namespace sonbrele {

namespace {

using namespace std::string_view_literals;

// Sox reads these as it comes; MP3, AAC, MPEG-4 and Opus need a build of it
// that not every system has, ffmpeg reads them everywhere.
constexpr AutreFormat Flac{"FLAC", "sox side.flac side.wav"};
constexpr AutreFormat OggVorbis{"Ogg Vorbis", "sox side.ogg side.wav"};
constexpr AutreFormat OggOpus{"Ogg Opus", "ffmpeg -i side.opus side.wav"};
constexpr AutreFormat Ogg{"Ogg", "ffmpeg -i side.ogg side.wav"};
constexpr AutreFormat Mp1{"MP1", "ffmpeg -i side.mp1 side.wav"};
constexpr AutreFormat Mp2{"MP2", "ffmpeg -i side.mp2 side.wav"};
constexpr AutreFormat Mp3{"MP3", "ffmpeg -i side.mp3 side.wav"};
constexpr AutreFormat Aac{"AAC", "ffmpeg -i side.aac side.wav"};
constexpr AutreFormat M4a{"M4A", "ffmpeg -i side.m4a side.wav"};
constexpr AutreFormat Mp4{"MP4", "ffmpeg -i side.mp4 side.wav"};
constexpr AutreFormat TroisGp{"3GP", "ffmpeg -i side.3gp side.wav"};
constexpr AutreFormat Aiff{"AIFF", "sox side.aiff side.wav"};
constexpr AutreFormat Aifc{"AIFF-C", "sox side.aifc side.wav"};
constexpr AutreFormat Au{"AU", "sox side.au side.wav"};
constexpr AutreFormat Caf{"CAF", "sox side.caf side.wav"};
constexpr AutreFormat W64{"Wave64", "sox side.w64 side.wav"};
constexpr AutreFormat WavPack{"WavPack", "sox side.wv side.wav"};
constexpr AutreFormat Wma{"WMA", "ffmpeg -i side.wma side.wav"};
constexpr AutreFormat Amr{"AMR", "ffmpeg -i side.amr side.wav"};
constexpr AutreFormat WebM{"WebM", "ffmpeg -i side.webm side.wav"};
constexpr AutreFormat Matroska{"Matroska", "ffmpeg -i side.mka side.wav"};

bool Commence(std::span<const std::uint8_t> octets, std::size_t position, std::string_view texte) {
  return octets.size() >= position + texte.size() &&
         std::memcmp(octets.data() + position, texte.data(), texte.size()) == 0;
}

std::uint32_t Gros32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// One frame header of an MPEG audio stream: its layer (1 to 3), its length
// in bytes and what every frame of the stream shares (version, layer, rate).
struct EnTeteTrame {
  int couche = 0;
  std::uint32_t longueur = 0;
  unsigned commun = 0;
};

// Eleven bits set, then no reserved version, layer, rate or emphasis and a
// bitrate that is neither free (0) nor forbidden (15).
bool TrameMpeg(std::span<const std::uint8_t> o, std::size_t p, EnTeteTrame& t) {
  if (o.size() < p + 4 || o[p] != 0xFF || (o[p + 1] & 0xE0) != 0xE0) return false;
  const unsigned version = (o[p + 1] >> 3) & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
  const unsigned couche = (o[p + 1] >> 1) & 3;   // 3 layer I, 2 layer II, 1 layer III
  const unsigned indiceDebit = o[p + 2] >> 4;
  const unsigned indiceFrequence = (o[p + 2] >> 2) & 3;
  if (version == 1 || couche == 0 || indiceDebit == 0 || indiceDebit == 15 ||
      indiceFrequence == 3 || (o[p + 3] & 3) == 2)
    return false;
  // Kilobits per second: MPEG-1 layers I, II, III, then MPEG-2 layer I and
  // layers II and III.
  static constexpr std::uint16_t Debits[5][15] = {
      {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
      {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
  };
  static constexpr std::uint32_t Frequences[3] = {44100, 48000, 32000};
  const bool mpeg1 = version == 3;
  const std::uint32_t frequence = Frequences[indiceFrequence] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
  t.couche = static_cast<int>(4 - couche);
  const std::size_t ligne = mpeg1 ? static_cast<std::size_t>(t.couche - 1) : t.couche == 1 ? 3 : 4;
  const std::uint32_t debit = Debits[ligne][indiceDebit] * 1000u;
  const std::uint32_t bourrage = (o[p + 2] >> 1) & 1;
  // A layer I frame holds 384 samples in slots of 4 bytes, one of II 1152,
  // one of III 1152 in MPEG-1 and 576 otherwise.
  if (t.couche == 1) {
    t.longueur = (12 * debit / frequence + bourrage) * 4;
  } else {
    t.longueur = (t.couche == 3 && !mpeg1 ? 72 : 144) * debit / frequence + bourrage;
  }
  t.commun = (o[p + 1] & 0xFEu) << 8 | indiceFrequence;
  return true;
}

// The ADTS header of an AAC stream: twelve bits set, layer 0, a known rate
// and a length that holds at least the header.
bool TrameAdts(std::span<const std::uint8_t> o, std::size_t p, EnTeteTrame& t) {
  if (o.size() < p + 7 || o[p] != 0xFF || (o[p + 1] & 0xF6) != 0xF0) return false;
  const unsigned indiceFrequence = (o[p + 2] >> 2) & 0xF;
  t.longueur = (o[p + 3] & 3u) << 11 | std::uint32_t{o[p + 4]} << 3 | o[p + 5] >> 5;
  if (indiceFrequence > 12 || t.longueur < 7) return false;
  t.commun = (o[p + 1] & 0xF6u) << 8 | indiceFrequence;
  return true;
}

// A header at the start, and the next one where it says, when the bytes
// reach that far: one header alone could be four random bytes.
template <class Lecture>
bool Flux(std::span<const std::uint8_t> o, Lecture lire, EnTeteTrame& premiere) {
  if (!lire(o, 0, premiere)) return false;
  EnTeteTrame suivante;
  if (o.size() < premiere.longueur + std::size_t{7}) return true;
  return lire(o, premiere.longueur, suivante) && suivante.commun == premiere.commun;
}

const AutreFormat* FormatOgg(std::span<const std::uint8_t> o) {
  // The first packet follows the 27 bytes of the page header and its table
  // of segment sizes.
  if (o.size() < 27) return &Ogg;
  const std::size_t paquet = 27 + std::size_t{o[26]};
  if (Commence(o, paquet, "\x01vorbis")) return &OggVorbis;
  if (Commence(o, paquet, "OpusHead")) return &OggOpus;
  return &Ogg;
}

const AutreFormat* FormatIso(std::span<const std::uint8_t> o) {
  if (Commence(o, 8, "M4")) return &M4a;
  if (Commence(o, 8, "3g")) return &TroisGp;
  return &Mp4;
}

// An EBML header names its document type near its start.
const AutreFormat* FormatEbml(std::span<const std::uint8_t> o) {
  const std::string_view debut(reinterpret_cast<const char*>(o.data()),
                               std::min<std::size_t>(o.size(), 64));
  return debut.find("webm") != std::string_view::npos ? &WebM : &Matroska;
}

}  // namespace

std::uint64_t LongueurId3(std::span<const std::uint8_t> o) {
  // "ID3", a version of 2 to 4, a revision, flags, then a size of 28 bits in
  // four bytes of seven; the 10-byte header and any 10-byte footer come on top.
  if (o.size() < 10 || !Commence(o, 0, "ID3") || o[3] < 2 || o[3] > 4 || o[4] == 0xFF) return 0;
  std::uint64_t taille = 0;
  for (std::size_t i = 6; i < 10; ++i) {
    if (o[i] & 0x80) return 0;
    taille = taille << 7 | o[i];
  }
  const bool pied = o[3] == 4 && (o[5] & 0x10) != 0;
  return 10 + taille + (pied ? 10 : 0);
}

const AutreFormat* ReconnaitreFormat(std::span<const std::uint8_t> o,
                                     std::span<const std::uint8_t> apresId3) {
  if (Commence(o, 0, "fLaC")) return &Flac;
  if (Commence(o, 0, "OggS\0"sv)) return FormatOgg(o);
  if (Commence(o, 0, "FORM") && Commence(o, 8, "AIFF")) return &Aiff;
  if (Commence(o, 0, "FORM") && Commence(o, 8, "AIFC")) return &Aifc;
  if (Commence(o, 4, "ftyp") && Gros32(o.data()) >= 16) return FormatIso(o);
  if (Commence(o, 0, ".snd") && o.size() >= 8 && Gros32(o.data() + 4) >= 24) return &Au;
  if (Commence(o, 0, "caff\0\x01"sv)) return &Caf;
  if (Commence(o, 0, "wvpk")) return &WavPack;
  // Wave64 starts with a GUID whose first four bytes spell "riff".
  if (Commence(o, 0, "riff\x2E\x91\xCF\x11\xA5\xD6\x28\xDB\x04\xC1\0\0"sv)) return &W64;
  // Windows Media's ASF header, Matroska's EBML header, the AMR of phones.
  if (Commence(o, 0, "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C"sv))
    return &Wma;
  if (Commence(o, 0, "\x1A\x45\xDF\xA3")) return FormatEbml(o);
  if (Commence(o, 0, "#!AMR")) return &Amr;
  if (LongueurId3(o) > 0) {
    // A tag of MP3's own; a few tools put one before other streams too. A
    // WAV file behind one stays the WAV analysis' concern.
    if (Commence(apresId3, 0, "RIFF")) return nullptr;
    const AutreFormat* suite = ReconnaitreFormat(apresId3);
    return suite != nullptr ? suite : &Mp3;
  }
  EnTeteTrame trame;
  if (Flux(o, TrameMpeg, trame)) return trame.couche == 3 ? &Mp3 : trame.couche == 2 ? &Mp2 : &Mp1;
  if (Flux(o, TrameAdts, trame)) return &Aac;
  return nullptr;
}

}  // namespace sonbrele
