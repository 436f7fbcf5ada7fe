// What every row of the profile table must hold, checked when the encoder is built.
#include "encoder/profils.hpp"

#include <algorithm>

namespace sonbrel {
namespace {

// Evaluated at compile time over the whole table: a row that breaks a rule stops the build with
// the text of that rule, not the name of the row.
template <typename Regle>
constexpr bool Tous(Regle regle) {
  return std::all_of(Profils.begin(), Profils.end(), regle);
}

// Four runs, high first: a waveform with an empty run would start low or lose a level.
constexpr bool MotifComplet(const tape::Motif& m) {
  return std::all_of(m.paliers.begin(), m.paliers.end(), [](auto palier) { return palier > 0; });
}

constexpr bool Seize(const ParametresProfil& p) {
  return p.BitsParEchantillon == 16;
}

static_assert(Tous([](const ParametresProfil& p) {
                return p.BitsParEchantillon == 16 || p.BitsParEchantillon == 8;
              }),
              "mono PCM of 16 or 8 bits");
// NombreMotifsLeader multiplies this rate by DureeLeader, so a wrong one would alter the leader as
// well as the header.
static_assert(Tous([](const ParametresProfil& p) {
                return p.OctetsParSeconde == p.Frequence * OctetsParEchantillon(p);
              }),
              "byte rate = rate x bytes per sample");
// 16-bit samples are signed, so 0x7FFF is 32767 and 0x8000 is -32768; 8-bit WAV samples are
// unsigned, 0 to 255.
static_assert(Tous([](const ParametresProfil& p) {
                return p.NiveauHaut == (Seize(p) ? 0x7FFF : 0xFF) &&
                       p.NiveauBas == (Seize(p) ? 0x8000 : 0x00);
              }),
              "high and low are the largest and the smallest sample");
// Resting low makes the first run of the leader start with a rising edge.
static_assert(Tous([](const ParametresProfil& p) {
                return p.NiveauSilenceDebut == p.NiveauBas &&
                       p.NiveauSilenceFin == (Seize(p) ? 0x0000 : 0x7F);
              }),
              "the recording rests low before the leader, near the middle after the trailer");
static_assert(Tous([](const ParametresProfil& p) {
                return MotifComplet(p.MotifLeader) && MotifComplet(p.MotifBit0) &&
                       MotifComplet(p.MotifBit1);
              }),
              "leader unit and bits are four runs starting high");
static_assert(Tous([](const ParametresProfil& p) {
                return p.NombreMotifsTrailer > 0 ? MotifComplet(p.MotifTrailer)
                                                 : p.MotifTrailer.Vide();
              }),
              "a trailer unit is four runs starting high, or there is no trailer");
// The sign is tested on its own because the sum is unsigned: a margin of -1 with a banner of 50
// would wrap round to 49 and pass.
static_assert(Tous([](const ParametresProfil& p) {
                return p.MargeBanniere >= 0 && p.MargeBanniere + p.Banniere.size() <= 111;
              }),
              "the banner fits its line of 111 '='");
// TrouverProfil returns the first match, so a repeated name yields the address of the earlier row.
static_assert(Tous([](const ParametresProfil& p) { return TrouverProfil(p.Nom) == &p; }),
              "names are unique");

// Data size of an empty recording in each profile, as published to the users.
constexpr std::array<std::uint32_t, Profils.size()> PartiesFixesPubliees = {
    257508, 46700, 112872, 129118, 56094, 47162, 64317, 28047, 22323, 32208, 11992, 6537};

// Figures pair with rows by index, and a row added without one compares with 0 and fails. For
// F3R2V3 the leader is 882 / 13, cut to 67 units or 871 bytes, and the sum is 23 + 871 + 13 + 104
// + 0 + 13 + 5513 = 6537.
constexpr bool PartiesFixesConformes() {
  for (std::size_t i = 0; i < Profils.size(); ++i)
    if (PartieFixe(Profils[i]) != PartiesFixesPubliees[i]) return false;
  return true;
}
static_assert(PartiesFixesConformes(), "the fixed part of each row is the published one");

}  // namespace
}  // namespace sonbrel
