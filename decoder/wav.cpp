#include "decoder/wav.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "decoder/bits.hpp"
#include "decoder/fichier.hpp"
#include "decoder/signature.hpp"
#include "tape/format.hpp"
#include "tape/latin1.hpp"
#include "tape/octets.hpp"

using namespace tape::litteraux;

namespace sonbrele {

namespace {

using tape::Lire16;
using tape::Lire32;

// A four-character identifier as read: it stops at a zero byte.
std::string IdentifiantLu(const std::uint8_t* p) {
  std::string id;
  for (int i = 0; i < 4 && p[i] != 0; ++i) id += static_cast<char>(p[i]);
  return id;
}

// The same as "%4.4s" shows it: padded on the left to four characters.
std::string Identifiant(const std::uint8_t* p) {
  const std::string id = IdentifiantLu(p);
  return std::string(4 - id.size(), ' ') + id;
}

// "%f" as glibc prints it, infinite and undefined values included (0.0 / 0.0
// shows as -nan on x86-64), whatever the C runtime: a NaN is spelt from its
// sign bit, which the optimiser cannot assume.
std::string Reel(double valeur) {
  if (std::isnan(valeur)) return std::bit_cast<std::uint64_t>(valeur) >> 63 ? "-nan" : "nan";
  return tape::Formater("%f", valeur);
}

std::string NomFormat(std::uint16_t tag) {
  switch (tag) {
    case 1:
      return "Microsoft Pulse Code Modulation (PCM)";
    case 3:
      return "Microsoft IEEE Floating Point (IEEE float)";
    case 0x101:
      return "IBM mu-law format";
    case 0x102:
      return "IBM a-law format";
    case 0x103:
      return "IBM AVC Adaptive Differential PCM format";
    default:
      return "Format inconnu !";
  }
}

// The sub-format of an extensible header is a GUID whose first two bytes
// are a format tag, the other fourteen those of every standard one.
constexpr std::uint8_t FinGuidStandard[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                              0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr std::uint16_t TagExtensible = 0xFFFE;
constexpr std::uint16_t TagPcm = 1;
constexpr std::uint16_t TagFlottant = 3;

// How the samples of this format are read; false for a format that is not
// plain samples, or whose sizes disagree.
bool CodageDe(const FormatWav& f, FluxEntree::Codage& codage) {
  using Codage = FluxEntree::Codage;
  const std::uint16_t tag = f.FormatTag == TagExtensible ? f.SousFormat : f.FormatTag;
  if (tag == TagPcm) {
    switch (f.BitsParEchantillon) {
      case 8:
        codage = Codage::Entier8;
        break;
      case 16:
        codage = Codage::Entier16;
        break;
      case 24:
        codage = Codage::Entier24;
        break;
      case 32:
        codage = Codage::Entier32;
        break;
      default:
        return false;
    }
  } else if (tag == TagFlottant && (f.BitsParEchantillon == 32 || f.BitsParEchantillon == 64)) {
    codage = f.BitsParEchantillon == 32 ? Codage::Flottant32 : Codage::Flottant64;
  } else {
    return false;
  }
  return f.Canaux >= 1 && f.OctetsParTrame == f.Canaux * (f.BitsParEchantillon / 8);
}

// The name a refusal gives a format tag or sub-format: the report's own,
// else that of the usual coded formats a converter writes; empty when the
// tag is none of them.
std::string NomRefuse(std::uint16_t tag) {
  switch (tag) {
    case 2:
      return "Microsoft ADPCM";
    case TagFlottant:
      return "IEEE float";
    case 6:
      return "A-law";
    case 7:
      return "mu-law";
    case 0x11:
      return "IMA ADPCM";
    case 0x31:
      return "GSM 6.10";
    case 0x50:
      return "MPEG";
    case 0x55:
      return "MPEG Layer 3";
    case TagExtensible:
      return "WAVE_FORMAT_EXTENSIBLE";
    default:
      if (std::string nom = NomFormat(tag); nom != "Format inconnu !") return nom;
      return "";
  }
}

// The report's name of the format: an extensible header's with its sub-format.
std::string NomRapport(const FormatWav& f) {
  if (f.FormatTag != TagExtensible) return NomFormat(f.FormatTag);
  std::string sous = NomRefuse(f.SousFormat);
  if (f.SousFormat == 0) {
    sous = "inconnu";
  } else if (f.SousFormat == TagPcm) {
    sous = "PCM";
  } else if (sous.empty()) {
    sous = std::to_string(f.SousFormat);
  }
  return "Microsoft Extensible Format (WAVE_FORMAT_EXTENSIBLE), sous-format " + sous;
}

// Names the format that cannot be read as samples.
std::string FormatIllisible(const FormatWav& f) {
  std::string texte =
      tape::Formater("\nFormat d'échantillons illisible : wFormatTag %hu"_l1.data(), f.FormatTag);
  if (const std::string nom = NomRefuse(f.FormatTag); !nom.empty()) texte += " (" + nom + ")";
  if (f.FormatTag == TagExtensible) {
    // 0 stands for a sub-format that is not a standard one, or no sub-format.
    if (f.SousFormat == 0) {
      texte += ", sous-format inconnu";
    } else {
      tape::Ajouter(texte, ", sous-format %hu", f.SousFormat);
      if (const std::string nom = NomRefuse(f.SousFormat); !nom.empty()) texte += " (" + nom + ")";
    }
  }
  tape::Ajouter(texte, ", %hu bits, %hu %s, %hu octets par sample frame\n", f.BitsParEchantillon,
                f.Canaux, f.Canaux <= 1 ? "canal" : "canaux", f.OctetsParTrame);
  return texte;
}

void Cumuler(int e, std::int64_t& somme, int& minimum, int& maximum) {
  minimum = std::min(minimum, e);
  maximum = std::max(maximum, e);
  somme += e;
}

// Sums, minimum and maximum of n samples from p. They go by groups of a fixed
// size, each summed in 32 bits (2048 samples of at most 2^15 in magnitude
// stay below 2^31), so that the compiler turns a group into vector code.
void Cumuler(const std::uint8_t* p, std::size_t n, std::int64_t& somme, int& minimum,
             int& maximum) {
  constexpr std::size_t Groupe = 2048;
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + Groupe <= n; i += Groupe) {
      std::int32_t partielle = 0;
      std::int16_t bas = 32767;
      std::int16_t haut = -32768;
      for (std::size_t j = 0; j < Groupe; ++j) {
        std::int16_t e = 0;
        std::memcpy(&e, p + 2 * (i + j), sizeof e);
        partielle += e;
        bas = std::min(bas, e);
        haut = std::max(haut, e);
      }
      somme += partielle;
      minimum = std::min<int>(minimum, bas);
      maximum = std::max<int>(maximum, haut);
    }
  }
  for (; i < n; ++i) {
    Cumuler(static_cast<std::int16_t>(p[2 * i] | p[2 * i + 1] << 8), somme, minimum, maximum);
  }
}

}  // namespace

int LireEnTeteRiff(Contexte& ctx, std::string& texte) {
  std::uint8_t entete[12];
  std::size_t obtenus = 0;
  int etat = 0;
  if (!LireFichierWav(ctx, entete, sizeof entete, obtenus, etat)) return 0;
  // The size counts what follows its own 8 bytes; the sum stays 32-bit.
  const std::uint32_t taille = Lire32(entete + 4) + 8u;
  texte = "RIFF Header : " + Identifiant(entete);
  tape::Ajouter(texte, "\nTaille suite du Fichier : %lu", static_cast<std::uint64_t>(taille));
  texte += "\nType RIFF : " + Identifiant(entete + 8);
  ctx.Trace(texte);
  return 1;
}

int LireChunkFmt(Contexte& ctx, std::string& texte) {
  std::uint8_t entete[8];
  std::size_t obtenus = 0;
  int etat = 0;
  if (!LireFichierWav(ctx, entete, sizeof entete, obtenus, etat)) return 0;
  const std::string id = IdentifiantLu(entete);
  if (id != "fmt ") {
    ctx.Erreur("\nChunk ID : " + id);
    return 0;
  }
  const std::uint32_t taille = Lire32(entete + 4);
  texte = "\nChunk ID : " + Identifiant(entete);
  tape::Ajouter(texte, "\nTaille Chunk fmt : %lu", static_cast<std::uint64_t>(taille));
  ctx.Trace(texte);
  // Below 16 bytes the PCM fields are not all there.
  if (taille < 16) {
    ctx.Erreur("\nChunk fmt : fichier compressé ?\n"_l1);
    return 0;
  }
  // A file that ends inside these 16 bytes is stopped by the next chunk
  // step; what is missing reads as zeros.
  std::uint8_t champs[16] = {};
  LireFichierWav(ctx, champs, sizeof champs, obtenus, etat);
  FormatWav& f = ctx.formatWav;
  f.FormatTag = Lire16(champs);
  f.Canaux = Lire16(champs + 2);
  f.Frequence = Lire32(champs + 4);
  f.OctetsParSeconde = Lire32(champs + 8);
  f.OctetsParTrame = Lire16(champs + 12);
  f.BitsParEchantillon = Lire16(champs + 14);
  f.SousFormat = 0;
  // An extensible header goes on with its size, the valid bits, the channel
  // mask and the 16-byte sub-format: 40 bytes in all.
  if (f.FormatTag == TagExtensible && taille >= 40) {
    std::uint8_t extension[24] = {};
    LireFichierWav(ctx, extension, sizeof extension, obtenus, etat);
    if (std::memcmp(extension + 10, FinGuidStandard, sizeof FinGuidStandard) == 0)
      f.SousFormat = Lire16(extension + 8);
  }

  texte = tape::Formater("\nwFormatTag : %hu", f.FormatTag);
  texte += "  => " + NomRapport(f);
  if (f.Canaux <= 1) {
    tape::Ajouter(texte, "\n%hu canal (mono)", f.Canaux);
  } else {
    tape::Ajouter(texte, "\n%hu canaux", f.Canaux);
  }
  tape::Ajouter(texte, "\n%lu frames par seconde (Freq échant.)"_l1.data(),
                static_cast<std::uint64_t>(f.Frequence));
  // The block size comes before the byte rate here, unlike in the chunk.
  tape::Ajouter(texte, "\n%hu octets par sample frame", f.OctetsParTrame);
  tape::Ajouter(texte, "\n%lu octets par seconde", static_cast<std::uint64_t>(f.OctetsParSeconde));
  tape::Ajouter(texte, "\n%hu bits par échantillon"_l1.data(), f.BitsParEchantillon);
  ctx.Trace(texte);
  return 1;
}

int LireChunkData(Contexte& ctx, std::string& texte) {
  std::uint8_t entete[8];
  std::size_t obtenus = 0;
  int etat = 0;
  if (!LireFichierWav(ctx, entete, sizeof entete, obtenus, etat)) return 0;
  if (IdentifiantLu(entete) != "data") {
    ctx.Erreur("Pas de chunk DATA ???");
    return 0;
  }
  std::uint64_t taille = Lire32(entete + 4);
  if (taille == 0xFFFFFFFF && ctx.TailleDataDs64 >= 0)
    taille = static_cast<std::uint64_t>(ctx.TailleDataDs64);
  ctx.TailleData = taille;
  texte = tape::Formater("\nTaille du CHUNK DATA = %lu", static_cast<std::uint64_t>(taille));
  texte += "\nDurée = "_l1;
  texte += Reel(static_cast<double>(taille) / static_cast<double>(ctx.formatWav.OctetsParSeconde));
  texte += " secondes";
  ctx.Trace(texte);
  return 1;
}

namespace {

constexpr std::string_view ErreurAnalyse =
    "\n*** Erreur inconnue dans fonction AnalyserCaractéristiquesFichier()"_l1;

struct Niveaux {
  std::int64_t somme = 0;
  int minimum = 32767;
  int maximum = -32768;
};

// Sums, minima and maxima of n samples from p (n a multiple of 16, at most
// 2048: 128 in each sum), in 16 lanes: sample k goes to lane k modulo 16.
void CumulerVoies(const std::uint8_t* p, std::size_t n, std::int32_t* sommes, std::int16_t* bas,
                  std::int16_t* haut) {
#if defined(__SSE2__)
  __m128i min0 = _mm_set1_epi16(32767), min1 = min0;
  __m128i max0 = _mm_set1_epi16(-32768), max1 = max0;
  __m128i s0 = _mm_setzero_si128(), s1 = s0, s2 = s0, s3 = s0;
  // Each sample widened to 32 bits, sign included: its copy in the upper half, shifted down.
  auto bas32 = [](__m128i e) { return _mm_srai_epi32(_mm_unpacklo_epi16(e, e), 16); };
  auto haut32 = [](__m128i e) { return _mm_srai_epi32(_mm_unpackhi_epi16(e, e), 16); };
  for (std::size_t j = 0; j < n; j += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * j));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * j + 16));
    min0 = _mm_min_epi16(min0, a);
    min1 = _mm_min_epi16(min1, b);
    max0 = _mm_max_epi16(max0, a);
    max1 = _mm_max_epi16(max1, b);
    s0 = _mm_add_epi32(s0, bas32(a));
    s1 = _mm_add_epi32(s1, haut32(a));
    s2 = _mm_add_epi32(s2, bas32(b));
    s3 = _mm_add_epi32(s3, haut32(b));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(bas), min0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(bas + 8), min1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(haut), max0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(haut + 8), max1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(sommes), s0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(sommes + 4), s1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(sommes + 8), s2);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(sommes + 12), s3);
#else
  for (std::size_t v = 0; v < 16; ++v) {
    sommes[v] = 0;
    bas[v] = 32767;
    haut[v] = -32768;
  }
  for (std::size_t j = 0; j < n; ++j) {
    const auto e = static_cast<std::int16_t>(tape::Lire16(p + 2 * j));
    sommes[j % 16] += e;
    bas[j % 16] = std::min(bas[j % 16], e);
    haut[j % 16] = std::max(haut[j % 16], e);
  }
#endif
}

// Frames of several channels, one sample of each after the other. With 2,
// 4, 8 or 16 channels, groups of 2048 samples go through 16 lanes, lane j
// holding channel j modulo their number, so that the compiler makes vector
// code of them as for one channel.
void CumulerCanaux(const std::uint8_t* p, std::size_t trames, std::vector<Niveaux>& canaux) {
  constexpr std::size_t Voies = 16;
  constexpr std::size_t Groupe = 2048;
  const std::size_t largeur = canaux.size();
  std::size_t i = 0;
  const std::size_t n = trames * largeur;
  if (Voies % largeur == 0) {
    for (; i + Groupe <= n; i += Groupe) {
      std::int32_t sommes[Voies];
      std::int16_t bas[Voies];
      std::int16_t haut[Voies];
      CumulerVoies(p + 2 * i, Groupe, sommes, bas, haut);
      for (std::size_t v = 0; v < Voies; ++v) {
        Niveaux& c = canaux[v % largeur];
        c.somme += sommes[v];
        c.minimum = std::min<int>(c.minimum, bas[v]);
        c.maximum = std::max<int>(c.maximum, haut[v]);
      }
    }
  }
  for (; i < n; ++i) {
    Niveaux& c = canaux[i % largeur];
    Cumuler(static_cast<std::int16_t>(p[2 * i] | p[2 * i + 1] << 8), c.somme, c.minimum, c.maximum);
  }
}

}  // namespace

int AnalyserCaracteristiquesFichier(Contexte& ctx, int* canal) {
  FluxEntree& entree = ctx.entree;
  // Every channel of a frame, when the stream gives them all.
  const std::size_t largeur = entree.Dispose().canal == FluxEntree::TousLesCanaux
                                  ? static_cast<std::size_t>(entree.Dispose().canaux)
                                  : 1;
  std::vector<Niveaux> niveaux(largeur);
  // The sum is exact in 64 bits; a double would be too up to 2^37 samples.
  std::uint64_t nombre = 0;
  for (;;) {
    // The whole frames in the buffer in one pass, as if read one by one;
    // then, for a sample cut by a refill, one more through the reader.
    const auto fenetre = entree.Fenetre();
    const std::size_t trames = fenetre.size() / (2 * largeur);
    if (largeur == 1) {
      Niveaux& n = niveaux[0];
      Cumuler(fenetre.data(), trames, n.somme, n.minimum, n.maximum);
    } else {
      CumulerCanaux(fenetre.data(), trames, niveaux);
    }
    nombre += trames;
    entree.Consommer(2 * largeur * trames);
    if (trames > 0) continue;

    if (largeur > 1) {
      // Several channels come in whole frames: what is left of a window is
      // a frame cut short, read as one stray byte.
      if (fenetre.empty()) {
        if (entree.Recharger()) continue;
        break;
      }
      ctx.Erreur(ErreurAnalyse);
      return 0;
    }
    std::int16_t e = 0;
    const int octets = entree.LireEchantillon(e);
    if (octets == 2) {
      Niveaux& n = niveaux[0];
      Cumuler(e, n.somme, n.minimum, n.maximum);
      ++nombre;
      continue;
    }
    if (octets == 0) break;
    ctx.Erreur(ErreurAnalyse);
    return 0;
  }
  // The channel with the widest swing, the first of equals.
  std::size_t choisi = 0;
  for (std::size_t c = 1; c < largeur; ++c) {
    const Niveaux& n = niveaux[c];
    const Niveaux& m = niveaux[choisi];
    if (n.maximum - n.minimum > m.maximum - m.minimum) choisi = c;
  }
  if (canal != nullptr) *canal = static_cast<int>(choisi);
  const Niveaux& n = niveaux[choisi];
  std::string texte;
  if (largeur > 1) {
    texte = tape::Formater("\nCanal lu : %zu sur %zu, celui de plus grand écart"_l1.data(),
                           choisi + 1, largeur);
  }
  tape::Ajouter(texte, "\nNb de frames lues = %llu", static_cast<unsigned long long>(nombre));
  tape::Ajouter(texte, "\nSomme = %lld", static_cast<long long>(n.somme));
  texte += "\nMoyenne = " + Reel(static_cast<double>(n.somme) / static_cast<double>(nombre));
  tape::Ajouter(texte, "\nMinimum = %d", n.minimum);
  tape::Ajouter(texte, "\nMaximum = %d", n.maximum);
  ctx.Trace(texte + "\n");
  return 1;
}

void AfficherErreurAnalyse(Contexte& ctx, int code) {
  switch (code) {
    case 1:
      ctx.Erreur("Erreur de positionnement sur le chunk RIFF\n");
      break;
    case 2:
      ctx.Erreur("Erreur de positionnement sur le chunk fmt\n");
      break;
    case 3:
      ctx.Erreur("Erreur de positionnement sur le chunk data\n");
      break;
    case 4:
      ctx.Erreur("Problème dans la lecture de l'en-tête RIFF\n"_l1);
      break;
    case 5:
      ctx.Erreur("Problème dans la lecture du chunk fmt\n"_l1);
      break;
    case 6:
      ctx.Erreur("Problème Lecture du header de chunk data \n"_l1);
      break;
    case 7:
      ctx.Erreur("Problème lors de l'analyse des niveaux sonores\n"_l1);
      break;
    case 8:
      ctx.Erreur("Problème de repositionnement au début des échantillons\n"_l1);
      break;
    default:
      ctx.Erreur(tape::Formater("Erreur non déterminée : code = %i\n"_l1.data(), code));
      break;
  }
}

namespace {

// From the chunk ParcourirChunk stands on, passes the chunks up to the first
// one called id, each with a line in verbose mode, and stands on it; a chunk
// called arret ends the search. Not found, the input stands on the first
// chunk again, whose reading then reports what is wrong with it.
int AllerAuChunk(Contexte& ctx, std::string_view id, std::string_view arret) {
  const std::int64_t premier = PositionCourante(ctx);
  const std::int64_t suivant = ctx.ProchainChunk;
  std::string passes;
  for (;;) {
    const std::int64_t position = PositionCourante(ctx);
    std::uint8_t entete[8];
    std::size_t obtenus = 0;
    int etat = 0;
    if (!LireFichierWav(ctx, entete, sizeof entete, obtenus, etat)) break;
    const std::string lu = IdentifiantLu(entete);
    if (lu == id) {
      ctx.Trace(passes);
      return PositionnerFichierWav(ctx, position);
    }
    if (!arret.empty() && lu == arret) break;
    passes +=
        tape::Formater("\nChunk %s ignoré : %lu octets"_l1.data(), Identifiant(entete).c_str(),
                       static_cast<std::uint64_t>(Lire32(entete + 4)));
    if (!ParcourirChunk(ctx, 2)) break;
  }
  ctx.ProchainChunk = suivant;
  PositionnerFichierWav(ctx, premier);
  return 0;
}

// RF64 (and BW64, its broadcast twin) is WAV with 64-bit sizes, held in a
// ds64 chunk right behind the header: the size of the RIFF form, then that
// of the data.
void LireDs64(Contexte& ctx) {
  ctx.TailleDataDs64 = -1;
  // 12 bytes of header, 8 of chunk header, 8 of form size, 8 of data size.
  std::uint8_t o[36];
  if (!PositionnerFichierWav(ctx, 0) || ctx.entree.Lire(o, sizeof o) != sizeof o) return;
  if ((std::memcmp(o, "RF64", 4) != 0 && std::memcmp(o, "BW64", 4) != 0) ||
      std::memcmp(o + 12, "ds64", 4) != 0 || Lire32(o + 16) < 16)
    return;
  const std::uint64_t taille = Lire32(o + 28) | std::uint64_t{Lire32(o + 32)} << 32;
  if (taille <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    ctx.TailleDataDs64 = static_cast<std::int64_t>(taille);
}

// A file of another sound format is refused by its name, with a command that
// converts it, before its bytes are taken for chunks.
bool RefuserAutreFormat(Contexte& ctx) {
  // Enough for the signatures and for a second MPEG frame behind the first.
  constexpr std::size_t Debut = 4096;
  std::uint8_t debut[Debut];
  std::uint8_t apresId3[Debut];
  std::size_t lus = 0;
  std::size_t lusApresId3 = 0;
  if (PositionnerFichierWav(ctx, 0)) lus = ctx.entree.Lire(debut, Debut);
  const std::uint64_t id3 = LongueurId3(std::span(debut, lus));
  if (id3 > 0 && PositionnerFichierWav(ctx, static_cast<std::int64_t>(id3)))
    lusApresId3 = ctx.entree.Lire(apresId3, Debut);
  PositionnerFichierWav(ctx, 0);
  const AutreFormat* format =
      ReconnaitreFormat(std::span(debut, lus), std::span(apresId3, lusApresId3));
  if (format == nullptr) return false;
  ctx.Erreur("\nFormat de fichier illisible : " + std::string(format->nom) +
             ", pas WAV ; pour le convertir : " + std::string(format->conversion) + "\n");
  return true;
}

}  // namespace

int DebuterTraitementWav(Contexte& ctx) {
  std::string texte;
  auto echec = [&ctx](int code) {
    AfficherErreurAnalyse(ctx, code);
    return 0;
  };
  if (RefuserAutreFormat(ctx)) return echec(4);
  if (!ParcourirChunk(ctx, 1)) return echec(1);
  if (!LireEnTeteRiff(ctx, texte)) return echec(4);
  LireDs64(ctx);
  if (!ParcourirChunk(ctx, 2)) return echec(2);
  AllerAuChunk(ctx, "fmt ", "data");
  if (!LireChunkFmt(ctx, texte)) return echec(5);
  if (!ParcourirChunk(ctx, 2)) return echec(3);
  AllerAuChunk(ctx, "data", "");
  if (!LireChunkData(ctx, texte)) return echec(6);
  const FormatWav& f = ctx.formatWav;
  FluxEntree::Disposition disposition;
  if (!CodageDe(f, disposition.codage)) {
    ctx.Erreur(FormatIllisible(f));
    return echec(5);
  }
  ctx.DebutEchantillons = PositionCourante(ctx);
  ctx.Trace(tape::Formater("\nDébut des échantilons en : %lu"_l1.data(),
                           static_cast<std::uint64_t>(ctx.DebutEchantillons)));
  ctx.seuils = SeuilsPour(f.Frequence);

  // The samples end with the data chunk when its size is given and lies
  // within the file; else, as in a recording never finished, with the file.
  disposition.canaux = f.Canaux;
  disposition.debut = ctx.DebutEchantillons;
  const auto apresDebut = static_cast<std::uint64_t>(
      std::max<std::int64_t>(ctx.entree.Taille() - ctx.DebutEchantillons, 0));
  if (ctx.TailleData != 0 && ctx.TailleData <= apresDebut)
    disposition.fin = ctx.DebutEchantillons + static_cast<std::int64_t>(ctx.TailleData);
  // A recording never finished may stop inside a frame. Beyond 16-bit mono,
  // whose odd byte stays the error it always was, that frame is dropped as a
  // player drops it, rather than the whole recording refused.
  if (disposition.codage != FluxEntree::Codage::Entier16 || f.Canaux != 1) {
    const std::int64_t fin = disposition.fin >= 0 ? disposition.fin : ctx.entree.Taille();
    const std::int64_t reste = (fin - disposition.debut) % f.OctetsParTrame;
    if (reste > 0) {
      disposition.fin = fin - reste;
      ctx.Trace(
          tape::Formater("\nTrame incomplète en fin de données ignorée : %lu octets"_l1.data(),
                         static_cast<std::uint64_t>(reste)));
    }
  }

  // The statistics are printed only in verbose mode; a mono recording then
  // needs no pass of its own, its sizes tell a frame cut short.
  if (ctx.Verbeux || f.Canaux > 1) {
    disposition.canal = f.Canaux > 1 ? FluxEntree::TousLesCanaux : 0;
    if (!ctx.entree.Echantillons(disposition)) return echec(8);
    int canal = 0;
    if (!AnalyserCaracteristiquesFichier(ctx, &canal)) return echec(7);
    disposition.canal = canal;
  } else {
    const std::int64_t fin = disposition.fin >= 0 ? disposition.fin : ctx.entree.Taille();
    if ((fin - disposition.debut) % f.OctetsParTrame != 0) {
      ctx.Erreur(ErreurAnalyse);
      return echec(7);
    }
  }
  if (!ctx.entree.Echantillons(disposition)) return echec(8);
  return 1;
}

}  // namespace sonbrele
