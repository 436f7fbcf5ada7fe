// The twelve encoding profiles of sonbrel, one constant row each, and every
// size that follows from a row. Nothing else in the encoder knows a profile by
// its name or by its numbers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "tape/latin1.hpp"
#include "tape/signal.hpp"

namespace sonbrel {

struct ParametresProfil {
  std::string_view Nom;       // as selected by -o, upper case
  std::string_view Banniere;  // verbose mode, laid over a line of '='
  int MargeBanniere;          // '=' left of the banner
  std::uint32_t Frequence;    // samples per second, mono
  std::uint16_t BitsParEchantillon;
  std::uint32_t OctetsParSeconde;
  std::uint16_t NiveauHaut;  // sample values as stored: 16-bit ones are two's complement
  std::uint16_t NiveauBas;
  std::uint16_t NiveauSilenceDebut;
  std::uint32_t EchantillonsSilenceDebut;
  double DureeLeader;  // seconds
  tape::Motif MotifLeader;
  tape::Motif MotifBit0;
  tape::Motif MotifBit1;
  tape::Motif MotifTrailer;  // empty when the profile has no trailer
  std::uint32_t NombreMotifsTrailer;
  std::uint16_t NiveauSilenceFin;
  std::uint32_t EchantillonsSilenceFin;
};

using namespace tape::litteraux;

// In the order the names are compared.
inline constexpr std::array<ParametresProfil, 12> Profils = {{
    {.Nom = "F1R1V1"_l1,
     .Banniere = "OREN VASKELUND - (APOLLO 11) - F1R1V1 - COMPATIBLE DAI, MESS & MAME"_l1,
     .MargeBanniere = 22,
     .Frequence = 44100,
     .BitsParEchantillon = 16,
     .OctetsParSeconde = 88200,
     .NiveauHaut = 0x7FFF,
     .NiveauBas = 0x8000,
     .NiveauSilenceDebut = 0x8000,
     .EchantillonsSilenceDebut = 89,
     .DureeLeader = 2.33,
     .MotifLeader = {13, 13, 13, 13},
     .MotifBit0 = {13, 13, 21, 21},
     .MotifBit1 = {21, 21, 13, 13},
     .MotifTrailer = {9, 9, 12, 13},
     .NombreMotifsTrailer = 74,
     .NiveauSilenceFin = 0x0000,
     .EchantillonsSilenceFin = 22051},
    {.Nom = "F1R1V2"_l1,
     .Banniere = "TESS KARVEL - (APOLLO 11) - F1R1V2 - COMPATIBLE DAI"_l1,
     .MargeBanniere = 30,
     .Frequence = 44100,
     .BitsParEchantillon = 16,
     .OctetsParSeconde = 88200,
     .NiveauHaut = 0x7FFF,
     .NiveauBas = 0x8000,
     .NiveauSilenceDebut = 0x8000,
     .EchantillonsSilenceDebut = 89,
     .DureeLeader = 0.02,
     .MotifLeader = {13, 13, 13, 13},
     .MotifBit0 = {8, 8, 6, 14},
     .MotifBit1 = {8, 15, 8, 8},
     .MotifTrailer = {},
     .NombreMotifsTrailer = 0,
     .NiveauSilenceFin = 0x0000,
     .EchantillonsSilenceFin = 22051},
    {.Nom = "F1R1V3"_l1,
     .Banniere = "LEOPOLD VARSKIN - (APOLLO 11) - F1R1V3 - COMPATIBLE MESS & MAME"_l1,
     .MargeBanniere = 24,
     .Frequence = 44100,
     .BitsParEchantillon = 16,
     .OctetsParSeconde = 88200,
     .NiveauHaut = 0x7FFF,
     .NiveauBas = 0x8000,
     .NiveauSilenceDebut = 0x8000,
     .EchantillonsSilenceDebut = 89,
     .DureeLeader = 0.7,
     .MotifLeader = {13, 13, 13, 13},
     .MotifBit0 = {8, 1, 9, 14},  // one low sample between the two high runs
     .MotifBit1 = {9, 1, 7, 8},
     .MotifTrailer = {9, 9, 12, 13},
     .NombreMotifsTrailer = 74,
     .NiveauSilenceFin = 0x0000,
     .EchantillonsSilenceFin = 22051},
    {.Nom = "F2R1V1"_l1,
     .Banniere = "LUKA FERRIN - (APOLLO 12) - F2R1V1 - COMPATIBLE DAI, MESS & MAME"_l1,
     .MargeBanniere = 23,
     .Frequence = 22050,
     .BitsParEchantillon = 16,
     .OctetsParSeconde = 44100,
     .NiveauHaut = 0x7FFF,
     .NiveauBas = 0x8000,
     .NiveauSilenceDebut = 0x8000,
     .EchantillonsSilenceDebut = 45,
     .DureeLeader = 2.33,
     .MotifLeader = {7, 7, 7, 7},
     .MotifBit0 = {7, 7, 11, 11},
     .MotifBit1 = {11, 11, 7, 7},
     .MotifTrailer = {5, 5, 7, 7},
     .NombreMotifsTrailer = 74,
     .NiveauSilenceFin = 0x0000,
     .EchantillonsSilenceFin = 11026},
    {.Nom = "F2R1V2"_l1,
     .Banniere = "IVO MARSK - (APOLLO 12) - F2R1V2 - COMPATIBLE DAI, MESS & MAME"_l1,
     .MargeBanniere = 24,
     .Frequence = 22050,
     .BitsParEchantillon = 16,
     .OctetsParSeconde = 44100,
     .NiveauHaut = 0x7FFF,
     .NiveauBas = 0x8000,
     .NiveauSilenceDebut = 0x8000,
     .EchantillonsSilenceDebut = 45,
     .DureeLeader = 0.7,
     .MotifLeader = {7, 7, 7, 7},
     .MotifBit0 = {6, 6, 9, 8},
     .MotifBit1 = {9, 8, 6, 6},
     .MotifTrailer = {3, 4, 5, 5},
     .NombreMotifsTrailer = 74,
     .NiveauSilenceFin = 0x0000,
     .EchantillonsSilenceFin = 11026},
    {.Nom = "F2R1V3"_l1,
     .Banniere = "ANSELMO DRUVIK - (APOLLO 12) - F2R1V3 - COMPATIBLE DAI"_l1,
     .MargeBanniere = 28,
     .Frequence = 22050,
     .BitsParEchantillon = 16,
     .OctetsParSeconde = 44100,
     .NiveauHaut = 0x7FFF,
     .NiveauBas = 0x8000,
     .NiveauSilenceDebut = 0x8000,
     .EchantillonsSilenceDebut = 45,
     .DureeLeader = 0.5,
     .MotifLeader = {7, 7, 7, 7},
     .MotifBit0 = {3, 5, 8, 7},
     .MotifBit1 = {8, 8, 5, 5},
     .MotifTrailer = {3, 4, 5, 5},
     .NombreMotifsTrailer = 74,
     .NiveauSilenceFin = 0x0000,
     .EchantillonsSilenceFin = 11026},
    {.Nom = "F2R2V1"_l1,
     .Banniere = "ARI PELTZ - (APOLLO 13) - F2R2V1 - COMPATIBLE DAI & MAME"_l1,
     .MargeBanniere = 27,
     .Frequence = 22050,
     .BitsParEchantillon = 8,
     .OctetsParSeconde = 22050,
     .NiveauHaut = 0xFF,
     .NiveauBas = 0x00,
     .NiveauSilenceDebut = 0x00,
     .EchantillonsSilenceDebut = 45,
     .DureeLeader = 2.33,
     .MotifLeader = {7, 7, 7, 7},
     .MotifBit0 = {7, 6, 11, 10},
     .MotifBit1 = {11, 10, 7, 6},
     .MotifTrailer = {4, 5, 6, 6},
     .NombreMotifsTrailer = 74,
     .NiveauSilenceFin = 0x7F,
     .EchantillonsSilenceFin = 11026},
    {.Nom = "F2R2V2"_l1,
     .Banniere = "NILS TOREK - (APOLLO 13) - F2R2V2 - COMPATIBLE DAI & MAME"_l1,
     .MargeBanniere = 27,
     .Frequence = 22050,
     .BitsParEchantillon = 8,
     .OctetsParSeconde = 22050,
     .NiveauHaut = 0xFF,
     .NiveauBas = 0x00,
     .NiveauSilenceDebut = 0x00,
     .EchantillonsSilenceDebut = 45,
     .DureeLeader = 0.7,
     .MotifLeader = {7, 7, 7, 7},
     .MotifBit0 = {6, 6, 9, 8},
     .MotifBit1 = {9, 8, 6, 6},
     .MotifTrailer = {3, 4, 5, 5},
     .NombreMotifsTrailer = 74,
     .NiveauSilenceFin = 0x7F,
     .EchantillonsSilenceFin = 11026},
    {.Nom = "F2R2V3"_l1,
     .Banniere = "EDDA KRAMBOL - (APOLLO 13) - F2R2V3 - COMPATIBLE DAI"_l1,
     .MargeBanniere = 29,
     .Frequence = 22050,
     .BitsParEchantillon = 8,
     .OctetsParSeconde = 22050,
     .NiveauHaut = 0xFF,
     .NiveauBas = 0x00,
     .NiveauSilenceDebut = 0x00,
     .EchantillonsSilenceDebut = 45,
     .DureeLeader = 0.5,
     .MotifLeader = {7, 7, 7, 7},
     .MotifBit0 = {3, 5, 8, 7},
     .MotifBit1 = {8, 8, 5, 5},
     .MotifTrailer = {},
     .NombreMotifsTrailer = 0,
     .NiveauSilenceFin = 0x7F,
     .EchantillonsSilenceFin = 11026},
    {.Nom = "F3R2V1"_l1,
     .Banniere = "JORIS VANTEL - (APOLLO 14) - F3R2V1 - COMPATIBLE DAI"_l1,
     .MargeBanniere = 29,
     .Frequence = 11025,
     .BitsParEchantillon = 8,
     .OctetsParSeconde = 11025,
     .NiveauHaut = 0xFF,
     .NiveauBas = 0x00,
     .NiveauSilenceDebut = 0x00,
     .EchantillonsSilenceDebut = 23,
     .DureeLeader = 2.33,
     .MotifLeader = {4, 3, 3, 3},
     .MotifBit0 = {4, 3, 5, 5},
     .MotifBit1 = {6, 5, 3, 3},
     .MotifTrailer = {2, 3, 3, 3},
     .NombreMotifsTrailer = 74,
     .NiveauSilenceFin = 0x7F,
     .EchantillonsSilenceFin = 5513},
    {.Nom = "F3R2V2"_l1,
     .Banniere = "MAREK HOLSTADE - (APOLLO 14) - F3R2V2 - COMPATIBLE DAI"_l1,
     .MargeBanniere = 28,
     .Frequence = 11025,
     .BitsParEchantillon = 8,
     .OctetsParSeconde = 11025,
     .NiveauHaut = 0xFF,
     .NiveauBas = 0x00,
     .NiveauSilenceDebut = 0x00,
     .EchantillonsSilenceDebut = 23,
     .DureeLeader = 0.5,
     .MotifLeader = {4, 3, 3, 3},
     .MotifBit0 = {3, 3, 4, 3},
     .MotifBit1 = {3, 4, 3, 3},
     .MotifTrailer = {2, 3, 3, 3},
     .NombreMotifsTrailer = 74,
     .NiveauSilenceFin = 0x7F,
     .EchantillonsSilenceFin = 5513},
    {.Nom = "F3R2V3"_l1,
     .Banniere = "GUNNAR LISKE - (APOLLO 14) - F3R2V3 - COMPATIBLE DAI"_l1,
     .MargeBanniere = 29,
     .Frequence = 11025,
     .BitsParEchantillon = 8,
     .OctetsParSeconde = 11025,
     .NiveauHaut = 0xFF,
     .NiveauBas = 0x00,
     .NiveauSilenceDebut = 0x00,
     .EchantillonsSilenceDebut = 23,
     .DureeLeader = 0.08,
     .MotifLeader = {4, 3, 3, 3},
     .MotifBit0 = {3, 3, 4, 3},
     .MotifBit1 = {3, 4, 3, 3},
     .MotifTrailer = {},
     .NombreMotifsTrailer = 0,
     .NiveauSilenceFin = 0x7F,
     .EchantillonsSilenceFin = 5513},
}};

// ---- Sizes that follow from a row, each computed in one place.

// The WAV header: "RIFF" and its size, "WAVE", the 24-byte format chunk, "data" and its size.
inline constexpr std::uint32_t OctetsEnTeteWav = 8 + 4 + 24 + 8;
// The RIFF size counts everything after its own 8 bytes: "WAVE", the format chunk and the
// "data" chunk header, then the data.
inline constexpr std::uint32_t OctetsAvantDonnees = OctetsEnTeteWav - 8;
// Both sizes of the header are 32-bit: the data may take what is left under 2^32 - 1.
inline constexpr std::uint64_t TailleDonneesMax = std::uint64_t{0xFFFFFFFF} - OctetsAvantDonnees;

// Nominal durations of the two silences, the same in every profile.
inline constexpr double DureeSilenceDebut = 0.002;
inline constexpr double DureeSilenceFin = 0.5;

constexpr std::uint32_t OctetsParEchantillon(const ParametresProfil& p) {
  return p.BitsParEchantillon / 8u;
}

constexpr std::uint32_t OctetsMotif(const ParametresProfil& p, const tape::Motif& m) {
  return m.Echantillons() * OctetsParEchantillon(p);
}

constexpr std::uint32_t OctetsBit(const ParametresProfil& p, bool un) {
  return OctetsMotif(p, un ? p.MotifBit1 : p.MotifBit0);
}

// Truncated as the double quotient falls; none of the twelve lies near a whole number.
constexpr int NombreMotifsLeader(const ParametresProfil& p) {
  return static_cast<int>(p.OctetsParSeconde * p.DureeLeader / OctetsMotif(p, p.MotifLeader));
}

constexpr std::uint32_t OctetsSilenceDebut(const ParametresProfil& p) {
  return p.EchantillonsSilenceDebut * OctetsParEchantillon(p);
}

constexpr std::uint32_t OctetsLeader(const ParametresProfil& p) {
  return static_cast<std::uint32_t>(NombreMotifsLeader(p)) * OctetsMotif(p, p.MotifLeader);
}

constexpr std::uint32_t OctetsSynchro(const ParametresProfil& p) {
  std::uint32_t octets = 0;
  for (int rang = 0; rang < 8; ++rang)
    octets += OctetsBit(p, tape::BitDeRang(tape::OctetSynchro, rang));
  return octets;
}

constexpr std::uint32_t OctetsTrailer(const ParametresProfil& p) {
  return p.NombreMotifsTrailer * OctetsMotif(p, p.MotifTrailer);
}

constexpr std::uint32_t OctetsSilenceFin(const ParametresProfil& p) {
  return p.EchantillonsSilenceFin * OctetsParEchantillon(p);
}

// Everything after the header that does not depend on the DAI file: both silences, the
// leader, the end-of-leader bit, the sync byte, the trailer and the trailer end bit.
constexpr std::uint32_t PartieFixe(const ParametresProfil& p) {
  return OctetsSilenceDebut(p) + OctetsLeader(p) + OctetsBit(p, true) + OctetsSynchro(p) +
         OctetsTrailer(p) + OctetsBit(p, true) + OctetsSilenceFin(p);
}

// Bytes of the record section for n bytes holding `uns` 1 bits; nothing when 64 bits
// do not hold them.
constexpr std::optional<std::uint64_t> OctetsDonnees(const ParametresProfil& p, std::uint64_t n,
                                                     std::uint64_t uns) {
  std::uint64_t bits = 0;
  std::uint64_t zeros = 0;
  std::uint64_t octets0 = 0;
  std::uint64_t octets1 = 0;
  std::uint64_t total = 0;
  if (__builtin_mul_overflow(n, 8u, &bits) || uns > bits) return std::nullopt;
  zeros = bits - uns;
  if (__builtin_mul_overflow(zeros, OctetsBit(p, false), &octets0) ||
      __builtin_mul_overflow(uns, OctetsBit(p, true), &octets1) ||
      __builtin_add_overflow(octets0, octets1, &total))
    return std::nullopt;
  return total;
}

// The data size of the header, or nothing when the recording would not fit its 32 bits.
constexpr std::optional<std::uint64_t> TailleDonnees(const ParametresProfil& p, std::uint64_t n,
                                                     std::uint64_t uns) {
  const auto donnees = OctetsDonnees(p, n, uns);
  if (!donnees || *donnees > TailleDonneesMax - PartieFixe(p)) return std::nullopt;
  return PartieFixe(p) + *donnees;
}

// The smallest data size n bytes can give, whatever their bits: all of the shorter bit.
constexpr std::optional<std::uint64_t> TailleDonneesMin(const ParametresProfil& p,
                                                        std::uint64_t n) {
  if (OctetsBit(p, true) <= OctetsBit(p, false)) {
    std::uint64_t bits = 0;
    if (__builtin_mul_overflow(n, 8u, &bits)) return std::nullopt;
    return TailleDonnees(p, n, bits);
  }
  return TailleDonnees(p, n, 0);
}

// The row whose name is exactly `nom`, or none.
constexpr const ParametresProfil* TrouverProfil(std::string_view nom) {
  for (const auto& p : Profils)
    if (p.Nom == nom) return &p;
  return nullptr;
}

}  // namespace sonbrel
