#include "decoder/wav.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "decoder/fichier.hpp"
#include "tape/format.hpp"
#include "tape/latin1.hpp"
#include "tape/octets.hpp"

using namespace tape::litteraux;

namespace sonbrele {

namespace {

using tape::Lire16;
using tape::Lire32;

// A four-character identifier as "%4.4s" shows it: it stops at a zero byte.
std::string Identifiant(const std::uint8_t* p) {
  std::string id;
  for (int i = 0; i < 4 && p[i] != 0; ++i) id += static_cast<char>(p[i]);
  return id;
}

// "%f" as the C library prints it, infinite and undefined values included
// (0.0 / 0.0 shows as -nan with glibc on x86-64).
std::string Reel(double valeur) {
  return tape::Formater("%f", valeur);
}

std::string NomFormat(std::uint16_t tag) {
  switch (tag) {
    case 1:
      return "Microsoft Pulse Code Modulation (PCM)";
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
  tape::Ajouter(texte, "\nTaille suite du Fichier : %lu", static_cast<unsigned long>(taille));
  texte += "\nType RIFF : " + Identifiant(entete + 8);
  ctx.Trace(texte);
  return 1;
}

int LireChunkFmt(Contexte& ctx, std::string& texte) {
  std::uint8_t entete[8];
  std::size_t obtenus = 0;
  int etat = 0;
  if (!LireFichierWav(ctx, entete, sizeof entete, obtenus, etat)) return 0;
  const std::string id = Identifiant(entete);
  if (id != "fmt ") {
    ctx.Erreur("\nChunk ID : " + id);
    return 0;
  }
  const std::uint32_t taille = Lire32(entete + 4);
  texte = "\nChunk ID : " + id;
  tape::Ajouter(texte, "\nTaille Chunk fmt : %lu", static_cast<unsigned long>(taille));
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

  texte = tape::Formater("\nwFormatTag : %hu", f.FormatTag);
  texte += "  => " + NomFormat(f.FormatTag);
  if (f.Canaux <= 1) {
    tape::Ajouter(texte, "\n%hu canal (mono)", f.Canaux);
  } else {
    tape::Ajouter(texte, "\n%hu canaux", f.Canaux);
  }
  tape::Ajouter(texte, "\n%lu frames par seconde (Freq échant.)"_l1.data(),
                static_cast<unsigned long>(f.Frequence));
  // The block size comes before the byte rate here, unlike in the chunk.
  tape::Ajouter(texte, "\n%hu octets par sample frame", f.OctetsParTrame);
  tape::Ajouter(texte, "\n%lu octets par seconde", static_cast<unsigned long>(f.OctetsParSeconde));
  tape::Ajouter(texte, "\n%hu bits par échantillon"_l1.data(), f.BitsParEchantillon);
  ctx.Trace(texte);
  return 1;
}

int LireChunkData(Contexte& ctx, std::string& texte) {
  std::uint8_t entete[8];
  std::size_t obtenus = 0;
  int etat = 0;
  if (!LireFichierWav(ctx, entete, sizeof entete, obtenus, etat)) return 0;
  if (Identifiant(entete) != "data") {
    ctx.Erreur("Pas de chunk DATA ???");
    return 0;
  }
  const std::uint32_t taille = Lire32(entete + 4);
  texte = tape::Formater("\nTaille du CHUNK DATA = %lu", static_cast<unsigned long>(taille));
  texte += "\nDurée = "_l1;
  texte += Reel(static_cast<double>(taille) / static_cast<double>(ctx.formatWav.OctetsParSeconde));
  texte += " secondes";
  ctx.Trace(texte);
  return 1;
}

int AnalyserCaracteristiquesFichier(Contexte& ctx) {
  // The sum is exact in 64 bits; a double would be too up to 2^37 samples.
  std::uint64_t nombre = 0;
  std::int64_t somme = 0;
  int minimum = 32767;
  int maximum = -32768;
  FluxEntree& entree = ctx.entree;
  for (;;) {
    // The whole samples in the buffer in one pass, two bytes each as if read
    // one by one; then one more through the reader, which refills.
    const auto fenetre = entree.Fenetre();
    const std::size_t paires = fenetre.size() / 2;
    Cumuler(fenetre.data(), paires, somme, minimum, maximum);
    nombre += paires;
    entree.Consommer(2 * paires);

    std::int16_t e = 0;
    const int octets = entree.LireEchantillon(e);
    if (octets == 2) {
      Cumuler(e, somme, minimum, maximum);
      ++nombre;
      continue;
    }
    if (octets == 0) break;
    ctx.Erreur("\n*** Erreur inconnue dans fonction AnalyserCaractéristiquesFichier()"_l1);
    return 0;
  }
  std::string texte =
      tape::Formater("\nNb de frames lues = %llu", static_cast<unsigned long long>(nombre));
  tape::Ajouter(texte, "\nSomme = %lld", static_cast<long long>(somme));
  texte += "\nMoyenne = " + Reel(static_cast<double>(somme) / static_cast<double>(nombre));
  tape::Ajouter(texte, "\nMinimum = %d", minimum);
  tape::Ajouter(texte, "\nMaximum = %d", maximum);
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

int DebuterTraitementWav(Contexte& ctx) {
  std::string texte;
  auto echec = [&ctx](int code) {
    AfficherErreurAnalyse(ctx, code);
    return 0;
  };
  if (!ParcourirChunk(ctx, 1)) return echec(1);
  if (!LireEnTeteRiff(ctx, texte)) return echec(4);
  if (!ParcourirChunk(ctx, 2)) return echec(2);
  if (!LireChunkFmt(ctx, texte)) return echec(5);
  if (!ParcourirChunk(ctx, 2)) return echec(3);
  if (!LireChunkData(ctx, texte)) return echec(6);
  ctx.DebutEchantillons = PositionCourante(ctx);
  ctx.Trace(tape::Formater("\nDébut des échantilons en : %lu"_l1.data(),
                           static_cast<unsigned long>(ctx.DebutEchantillons)));
  if (!AnalyserCaracteristiquesFichier(ctx)) return echec(7);
  if (!PositionnerFichierWav(ctx, ctx.DebutEchantillons)) return echec(8);
  return 1;
}

}  // namespace sonbrele
