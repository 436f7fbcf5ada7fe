#include "decoder/bits.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>

#include "decoder/fichier.hpp"
#include "decoder/lecture_robuste.hpp"
#include "tape/format.hpp"
#include "tape/latin1.hpp"

using namespace tape::litteraux;

namespace sonbrele {

namespace {

// The amplitude gate wants a clear swing both ways before timing anything.
constexpr int SeuilAmplitude = 1500;

// Leader search: the reference starts at 28 samples; a level of 181 samples
// is no cycle of a leader; nineteen matching cycles make a leader. Bit reader
// limits: a high level of 209, a leading low level of 181 read in the call, a
// middle low level of 182; shortest accepted bits, counted from their first
// high sample to the first sample of their final low level, 38 and 32. All
// are the Seuils at 44100 Hz, scaled to the file's rate; the count of
// cycles is no duration and stays.
constexpr int CyclesAAttendre = 20;

// A bit measured at once must have no level that could reach its limit.
constexpr Seuils Base{};
static_assert(Base.FenetreBit <= Base.LimiteHaut && Base.FenetreBit <= Base.LimiteBasInitial &&
              Base.FenetreBit <= Base.LimiteBasMilieu);

// Nearest integer, halves up, and never below 1.
std::int64_t AEchelle(std::int64_t valeur, std::uint32_t frequence) {
  return std::max<std::int64_t>(1, (valeur * frequence + 22050) / 44100);
}

bool Lire(Contexte& ctx, std::int16_t& e) {
  return ctx.entree.LireEchantillon(e) == 2;
}
using FinPalier = FluxEntree::FinPalier;

// Reads samples of one level, with no limit, up to the first of the other.
bool Passer(FluxEntree& entree, bool haut) {
  for (;;) {
    int compte = 0;
    const auto fin = entree.Palier(haut, std::numeric_limits<int>::max(), compte);
    if (fin != FinPalier::Plafond) return fin == FinPalier::Autre;
  }
}

int ErreurRBIT(Contexte& ctx, std::string_view format) {
  ctx.Erreur(tape::Formater(format.data(), NumeroEchantillon(ctx)));
  return -1;
}

int FinDeFichier(Contexte& ctx) {
  return ErreurRBIT(
      ctx, "\r\nFonction RBIT : ANOMALIE, fin de fichier atteinte ??? \r\nEchantillon %lu"_l1);
}
int BasTropLong(Contexte& ctx) {
  return ErreurRBIT(
      ctx, "\r\nFonction RBIT : niveau bas trop long (Passage dans RBT90) ==> Echantillon %lu"_l1);
}
int HautTropLong(Contexte& ctx) {
  return ErreurRBIT(
      ctx, "\r\nFonction RBIT : niveau haut trop long (passage dans RBT90) ==> Echantillon %lu"_l1);
}

}  // namespace

Seuils SeuilsPour(std::uint32_t frequence) {
  // A damaged header with no rate keeps the figures of 44100 Hz.
  if (frequence == 0) return Base;
  auto echelle = [frequence](int valeur) { return static_cast<int>(AEchelle(valeur, frequence)); };
  Seuils s;
  s.ReferenceInitiale = echelle(Base.ReferenceInitiale);
  s.LimiteNiveauLeader = echelle(Base.LimiteNiveauLeader);
  s.LimiteHaut = echelle(Base.LimiteHaut);
  s.LimiteBasInitial = echelle(Base.LimiteBasInitial);
  s.LimiteBasMilieu = echelle(Base.LimiteBasMilieu);
  s.DureeMaxBit1TropCourt = AEchelle(Base.DureeMaxBit1TropCourt, frequence);
  s.DureeMaxBit0TropCourt = AEchelle(Base.DureeMaxBit0TropCourt, frequence);
  s.FenetreBit = std::min({Base.FenetreBit, s.LimiteHaut, s.LimiteBasInitial, s.LimiteBasMilieu});
  return s;
}

std::uint64_t NumeroEchantillon(const Contexte& ctx) {
  if (ctx.robuste) return ctx.robuste->Position();
  return static_cast<std::uint64_t>(ctx.entree.Trames());
}

namespace {

// The amplitude gate: a clear swing both ways before anything is timed.
bool PasserPorte(Contexte& ctx) {
  std::int16_t e = 0;
  bool haut = false;
  bool bas = false;
  while (!(haut && bas)) {
    if (!Lire(ctx, e)) return false;
    if (e > SeuilAmplitude) haut = true;
    if (e < -SeuilAmplitude) bas = true;
  }
  ctx.SignalDetecte = true;
  return true;
}

}  // namespace

int DetecterLeader(Contexte& ctx) {
  if (ctx.robuste) return DetecterLeaderRobuste(ctx);
  if (!ctx.SignalDetecte && !PasserPorte(ctx)) return 0;
  FluxEntree& entree = ctx.entree;
  const int ReferenceInitiale = ctx.seuils.ReferenceInitiale;
  const int LimiteNiveauLeader = ctx.seuils.LimiteNiveauLeader;
  int R = ReferenceInitiale;
  int C = CyclesAAttendre;
  int P = R;
  // For the label track: where the cycles counted since the last restart
  // began. A cycle starts with the sample that ended the level before it,
  // already read; a restart within a level, at the next sample.
  const auto ici = [&ctx] { return ctx.Etiqueter ? NumeroEchantillon(ctx) : 0; };
  const auto debutNiveau = [&ici] { return std::max<std::uint64_t>(ici(), 1) - 1; };
  std::uint64_t debutCycle = debutNiveau();
  ctx.DebutLeader = debutCycle;
  // On a side, a level too long after a record is the silence between two
  // recordings: the search starts again as at the start of one, behind the
  // gate. Measured from what is left of that level, or from a reference the
  // record before set, the next leader and its record could pass for leader.
  // That silence ends the trailer before it; the level began compte + 1
  // samples back, the first one read by the phase before.
  const auto recommencer = [&](int compte) {
    ctx.FermerTrailer(ici() -
                      std::min<std::uint64_t>(ici(), static_cast<std::uint64_t>(compte) + 1));
    if (ctx.MesureTrailer || !PasserPorte(ctx)) return false;
    R = ReferenceInitiale;
    C = CyclesAAttendre;
    P = R;
    debutCycle = ctx.DebutLeader = debutNiveau();
    return true;
  };
  const bool entreDeuxRecords = ctx.NumeroRecord > 1 || ctx.MesureTrailer;
  for (;;) {
    // Low phase, ended by the first high sample.
    int bas = 0;
    for (;;) {
      const auto fin = entree.Palier(false, LimiteNiveauLeader, bas);
      if (fin == FinPalier::Fin) return 0;
      if (fin == FinPalier::Autre) break;
      if (entreDeuxRecords) {
        if (!recommencer(bas)) return 0;
        bas = 0;
        continue;
      }
      R = P;
      C = CyclesAAttendre;
      P = R;
      bas = 0;
      debutCycle = ctx.DebutLeader = ici();
    }
    // High phase: m counts the high samples after the first one.
    int m = 0;
    const auto fin = entree.Palier(true, LimiteNiveauLeader, m);
    if (fin == FinPalier::Fin) return 0;
    if (fin == FinPalier::Plafond) {
      if (entreDeuxRecords) {
        if (!recommencer(m)) return 0;
        continue;
      }
      R = LimiteNiveauLeader;
      C = CyclesAAttendre;
      P = R;
      debutCycle = ctx.DebutLeader = ici();
      continue;
    }
    P = m;
    // Within half of the reference, equality included: 2|m - R| <= R.
    if (2 * std::abs(m - R) <= R) {
      if (C > 1) --C;
      debutCycle = debutNiveau();
      continue;
    }
    if (C == 1) break;
    R = m;
    C = CyclesAAttendre;
    P = R;
    // This cycle is the new reference: the leader starts with it.
    ctx.DebutLeader = debutCycle;
    debutCycle = debutNiveau();
  }
  // The differing cycle opens the end-of-leader bit: pass the rest of its
  // low level and its second high level, up to the first low sample after.
  return Passer(entree, false) && Passer(entree, true) ? 1 : 0;
}

namespace {

// The four levels of a bit one after another, with their limits; 1, or
// the error's result. S is the position of the first high sample.
int MesurerBit(Contexte& ctx, std::int64_t& S, int& H1, int& H2) {
  FluxEntree& entree = ctx.entree;
  const Seuils& seuils = ctx.seuils;
  // The reasons a level ends the bit in error, by how the level ended.
  auto echec = [&ctx](FinPalier fin, int (*tropLong)(Contexte&)) {
    return fin == FinPalier::Fin ? FinDeFichier(ctx) : tropLong(ctx);
  };
  // Leading low level: what is left of the previous bit's final low level.
  int bas = 0;
  auto fin = entree.Palier(false, seuils.LimiteBasInitial, bas);
  if (fin != FinPalier::Autre) return echec(fin, BasTropLong);
  S = entree.Trames() - 1;
  if (ctx.Etiqueter) ctx.DebutBit = static_cast<std::uint64_t>(S);
  H1 = 1;
  fin = entree.Palier(true, seuils.LimiteHaut, H1);
  if (fin != FinPalier::Autre) return echec(fin, HautTropLong);
  int L = 1;
  fin = entree.Palier(false, seuils.LimiteBasMilieu, L);
  if (fin != FinPalier::Autre) return echec(fin, BasTropLong);
  H2 = 1;
  fin = entree.Palier(true, seuils.LimiteHaut, H2);
  if (fin != FinPalier::Autre) return echec(fin, HautTropLong);
  return 1;
}

}  // namespace

int RBIT(Contexte& ctx) {
  std::int64_t S = 0;
  int H1 = 0;
  int H2 = 0;
  // A bit that lies whole in the next samples of the buffer is measured at
  // once: none of its levels can then reach a limit.
  FluxEntree::Bit bit;
  if (ctx.entree.LireBit(bit, ctx.seuils.FenetreBit)) {
    S = ctx.entree.Trames() - (bit.haut1 + bit.bas + bit.haut2 + 1);
    H1 = bit.haut1;
    H2 = bit.haut2;
  } else if (const int resultat = MesurerBit(ctx, S, H1, H2); resultat != 1) {
    return resultat;
  }
  // D = H1 + L + H2 + 1, from two frame numbers.
  const std::int64_t D = ctx.entree.Trames() - S;
  if (ctx.Etiqueter) ctx.DebutBit = static_cast<std::uint64_t>(S);
  if (H2 < H1) {
    if (D <= ctx.seuils.DureeMaxBit1TropCourt)
      return ErreurRBIT(ctx, "\r\nFonction RBIT : ANOMALIE Echantillon %lu, bit 1 trop court !"_l1);
    return 1;
  }
  if (H2 > H1) {
    if (D <= ctx.seuils.DureeMaxBit0TropCourt)
      return ErreurRBIT(ctx, "\r\nFonction RBIT : ANOMALIE Echantillon %lu, bit 0 trop court !"_l1);
    return 0;
  }
  const std::string marge = "\r\n" + std::string(26, ' ');
  std::string message =
      tape::Formater("\r\nFonction RBIT : ANOMALIE Echantillon %lu : ", NumeroEchantillon(ctx));
  message += marge + "longueur identique pour les 2 niveaux hauts de ce bit !!!";
  message += marge + "Probable corruption du signal un peu avant...";
  message += marge + "Tenter une correction visuelle sous Audacity...";
  ctx.Erreur(message);
  return -1;
}

int LireOctet(Contexte& ctx, std::uint8_t* octet) {
  if (ctx.robuste) return LireOctetRobuste(ctx, octet);
  unsigned accumulateur = 0;
  // The label of a fault spans the byte from its first bit, or from here
  // when that bit fails before its first high level.
  if (ctx.Etiqueter) ctx.DebutBit = NumeroEchantillon(ctx);
  for (int i = 0; i < 8; ++i) {
    const int bit = RBIT(ctx);
    if (i == 0) ctx.DebutOctet = ctx.DebutBit;
    if (bit < 0) return 0;
    accumulateur = accumulateur * 2 + static_cast<unsigned>(bit);
  }
  *octet = static_cast<std::uint8_t>(accumulateur);
  return 1;
}

}  // namespace sonbrele
