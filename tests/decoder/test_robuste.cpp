// The stages of the robust reader, each on its own: conditioning and edges
// on synthetic levels, the sync test on cycle lengths, the bit classifier
// at a drifting speed, and the reader on a whole recording in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "decodage.hpp"
#include "decoder/flux.hpp"
#include "decoder/robuste.hpp"
#include "degats.hpp"
#include "support/programme.hpp"
#include "synthese.hpp"
#include "tape/dai.hpp"
#include "tape/format.hpp"

namespace {

using sonbrele::BitLu;
using sonbrele::Bits;
using sonbrele::Conditionnement;
using sonbrele::Cycle;
using sonbrele::Front;
using sonbrele::Fronts;
using sonbrele::LecteurRobuste;
using sonbrele::Synchro;

// The edges of samples through the first two stages, as the reader strings
// them, by blocks of 4096 (or of bloc, at most that).
std::vector<Front> Fronts44100(const std::vector<std::int16_t>& x, std::size_t bloc = 4096) {
  Conditionnement c(44100);
  Fronts f(44100, c.Largeur());
  std::vector<Front> sortie;
  std::int64_t t = 0;
  for (std::size_t k = 0; k < x.size(); k += bloc) {
    const std::size_t n = std::min<std::size_t>(bloc, x.size() - k);
    std::copy(x.begin() + static_cast<std::ptrdiff_t>(k),
              x.begin() + static_cast<std::ptrdiff_t>(k + n), c.Place());
    c.Traiter(n, f.Place());
    f.Traiter(n, t - c.Retard(), sortie);
    t += static_cast<std::int64_t>(n);
  }
  f.Finir(sortie);
  return sortie;
}

// Runs of 13 samples at +a and -a around a baseline, as a leader is: the
// level changes between samples 13k - 1 and 13k.
std::vector<std::int16_t> Carre(std::size_t runs, int a, int base) {
  std::vector<std::int16_t> x(100, static_cast<std::int16_t>(base - a));
  for (std::size_t r = 0; r < runs; ++r) {
    x.insert(x.end(), 13, static_cast<std::int16_t>(base + (r % 2 == 0 ? a : -a)));
  }
  x.insert(x.end(), 200, static_cast<std::int16_t>(base - a));
  return x;
}

struct CasNiveaux {
  const char* nom;
  int amplitude;
  int base;
  // A click of a few samples far off the level, inside the run given.
  std::size_t runClic = 0;
  int clic = 0;
  // A dropout entered and left at once, so many samples into run 100.
  std::size_t decalageCoupure = 0;
  std::size_t longueurCoupure = 0;
  double gainCoupure = 1;
  double tolerance = 0.05;
};

// Wherever the level and baseline, through a click, and through a dropout
// entered at once (from a millisecond long and down to -30 dB, wherever it
// falls against the pieces, the loud levels around it not leaking into it),
// every edge is found once, at the crossing halfway between the two samples.
TEST(Fronts, UnFrontParChangementDeNiveau) {
  const CasNiveaux cas[] = {
      {"full scale", 32767, 0},
      {"-46 dBFS", 160, 0},
      {"-46 dBFS on a DC offset", 160, 9000},
      {"click in a high level", 10000, 0, 40, 32767},
      {"click in a low level", 10000, 0, 41, 32767},
      {"1 ms at -20 dB", 12000, 0, 0, 0, 0, 44, 0.1, 0.5},
      {"1 ms at -20 dB, 5 samples later", 12000, 0, 0, 0, 5, 44, 0.1, 0.5},
      {"1 ms at -30 dB", 12000, 0, 0, 0, 10, 44, 0.0316, 0.5},
      {"1 ms at -30 dB, 5 samples later", 12000, 0, 0, 0, 15, 44, 0.0316, 0.5},
      {"3 ms at -20 dB", 12000, 0, 0, 0, 0, 132, 0.1, 0.5},
      {"10 ms at -30 dB", 12000, 0, 0, 0, 5, 441, 0.0316, 0.5},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    const std::size_t runs = 200;
    auto x = Carre(runs, c.amplitude, c.base);
    if (c.clic != 0) {
      const std::size_t p = 100 + 13 * c.runClic + 5;
      for (std::size_t k = 0; k < 2; ++k) x[p + k] = static_cast<std::int16_t>(c.clic);
    }
    const std::size_t coupure = 100 + 13 * 100 + c.decalageCoupure;
    for (std::size_t k = coupure; k < coupure + c.longueurCoupure; ++k)
      x[k] = static_cast<std::int16_t>(std::lround(x[k] * c.gainCoupure));
    const auto fronts = Fronts44100(x);
    // The first edges pass while the envelope rises from nothing; from the
    // tenth on, each one where it is.
    ASSERT_GE(fronts.size(), runs - 10);
    ASSERT_LE(fronts.size(), runs);
    const std::size_t manques = runs - fronts.size();
    for (std::size_t i = 0; i < fronts.size(); ++i) {
      const std::size_t r = i + manques;
      EXPECT_EQ(fronts[i].montant, r % 2 == 0) << i;
      // The baseline leans at the ends, where the level stays, a little
      // near a click, and within a dropout.
      if (r > 10 && r + 5 < runs) {
        EXPECT_NEAR(fronts[i].temps, 100 + 13.0 * static_cast<double>(r) - 0.5, c.tolerance) << i;
      }
    }
    EXPECT_LT(manques, 10u);
  }
}

// A level that stays below the silence threshold makes no edge.
TEST(Fronts, RienDansLeSilence) {
  std::vector<std::int16_t> x(20000, 0);
  for (std::size_t k = 0; k < x.size(); ++k) x[k] = static_cast<std::int16_t>(k % 7 == 0 ? 2 : -1);
  EXPECT_TRUE(Fronts44100(x).empty());
}

// The input buffer hands the reader blocks of any size: the edges are the
// same to the last bit of their times, wherever a block ends.
TEST(Fronts, MemesFrontsQuelQueSoitLeBloc) {
  std::vector<std::int16_t> x(30000);
  std::uint32_t graine = 7;
  for (std::size_t k = 0; k < x.size(); ++k) {
    graine = graine * 1103515245u + 12345u;
    const double bruit = static_cast<double>(graine >> 20) - 2048;
    x[k] = static_cast<std::int16_t>(
        std::lround(12000 * std::sin(0.2371 * static_cast<double>(k)) + bruit));
  }
  const auto reference = Fronts44100(x);
  ASSERT_GT(reference.size(), 1000u);
  for (const std::size_t bloc : {1, 7, 126, 1000, 4095}) {
    SCOPED_TRACE(bloc);
    const auto fronts = Fronts44100(x, bloc);
    ASSERT_EQ(fronts.size(), reference.size());
    for (std::size_t i = 0; i < fronts.size(); ++i) {
      ASSERT_EQ(fronts[i].temps, reference[i].temps) << i;
      ASSERT_EQ(fronts[i].montant, reference[i].montant) << i;
      ASSERT_EQ(fronts[i].enveloppe, reference[i].enveloppe) << i;
      ASSERT_EQ(fronts[i].silence, reference[i].silence) << i;
    }
  }
}

// The noise floor's rise per piece, e^(32 / rate), against values worked
// out to 60 digits and rounded to the nearest double: the same on every
// platform, whatever its libm.
TEST(Exponentielle, JusteAuDernierBit) {
  struct Cas {
    std::uint32_t frequence;
    double attendu;
  };
  const Cas cas[] = {
      {8000, 0x1.0106ab42c7fcep+0},  {11025, 0x1.00be7e8329e2fp+0}, {16000, 0x1.00833402418e7p+0},
      {22050, 0x1.005f2d9028648p+0}, {44100, 0x1.002f925c8b5ddp+0}, {48000, 0x1.002bb48a2e12fp+0},
      {96000, 0x1.0015d95666b14p+0}, {2048, 0x1.04080ab55de39p+0},
  };
  for (const auto& c : cas) {
    EXPECT_EQ(sonbrele::Exponentielle(32.0 / c.frequence), c.attendu) << c.frequence;
  }
  // Far below any rate of a recording, halved and squared back: near.
  EXPECT_NEAR(sonbrele::Exponentielle(32.0 / 1000), 0x1.08531135d53edp+0, 1e-15);
  EXPECT_NEAR(sonbrele::Exponentielle(32.0) / 0x1.1f43fcc4b662cp+46, 1, 1e-12);
  EXPECT_EQ(sonbrele::Exponentielle(0), 1);
}

// The end-of-leader 1 and 55h of a profile, as cycle lengths.
std::vector<double> CyclesSynchro(double u1, double u2, double z1, double z2) {
  std::vector<double> c;
  for (int k = 0; k < 9; ++k) {
    c.push_back(k % 2 == 0 ? u1 : z1);
    c.push_back(k % 2 == 0 ? u2 : z2);
  }
  return c;
}

struct CasSynchro {
  const char* nom;
  std::vector<double> cycles;
  bool trouve;
};

TEST(EssayerSynchro, MotifDu1EtDe55H) {
  auto bruite = CyclesSynchro(42, 26, 26, 42);
  bruite[5] += 3;
  auto brise = CyclesSynchro(42, 26, 26, 42);
  brise[6] = 42;
  // The end-of-leader 1 smeared by an MP3 codec at 32 kbit/s, halfway to a
  // leader unit; or nearer a 0, which no end of leader is.
  auto etale = CyclesSynchro(42, 26, 26, 42);
  etale[0] = 34.08;
  etale[1] = 32.83;
  auto zero = CyclesSynchro(42, 26, 26, 42);
  zero[0] = 30;
  zero[1] = 38;
  const CasSynchro cas[] = {
      {"F1R1V1", CyclesSynchro(42, 26, 26, 42), true},
      {"F3R2V2, a sample apart", CyclesSynchro(7, 6, 6, 7), true},
      {"the DAI's timings", CyclesSynchro(939.5, 496, 579.5, 856), true},
      {"F1R1V3", CyclesSynchro(10, 15, 9, 23), true},
      {"a jittered cycle", bruite, true},
      {"a leader", CyclesSynchro(26, 26, 26, 26), false},
      {"two shapes too near", CyclesSynchro(27, 26, 26, 27), false},
      {"a bit of the other shape", brise, false},
      {"the end-of-leader 1 smeared", etale, true},
      {"an end of leader nearer a 0", zero, false},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    Synchro s;
    EXPECT_EQ(sonbrele::EssayerSynchro(std::span<const double, 18>(c.cycles.data(), 18), s),
              c.trouve);
  }
}

// Learned from the sync, the classifier reads bits through a speed drifting
// by 14 %, in the DAI's timings whose bits are both 1435.5 us long.
TEST(Bits, SuitLaVitesse) {
  Synchro s;
  const auto sync = CyclesSynchro(939.5, 496, 579.5, 856);
  ASSERT_TRUE(sonbrele::EssayerSynchro(std::span<const double, 18>(sync.data(), 18), s));
  Bits bits;
  bits.Apprendre(s);
  double t = 0;
  int lus = 0;
  for (int k = 0; k < 2000; ++k) {
    const int valeur = (k * 7 / 3) % 2;
    const double vitesse = 1 + 0.14 * k / 2000;
    for (const double longueur :
         valeur ? std::vector<double>{939.5, 496} : std::vector<double>{579.5, 856}) {
      const Cycle c{t, t + longueur * vitesse / 2, t + longueur * vitesse};
      t = c.fin;
      BitLu b;
      if (bits.Ajouter(c, b) != Bits::Issue::Bit) continue;
      EXPECT_EQ(b.valeur, valeur) << k;
      EXPECT_GT(b.marge, 0.8) << k;
      ++lus;
    }
  }
  EXPECT_EQ(lus, 2000);
  EXPECT_NEAR(bits.Base(), 1.14, 0.03);
}

// A leader cycle split in two by a click, or two joined where a codec lost
// their crossings, ten cycles before the end of the leader: the run goes
// on, and the sync after it is found.
TEST(Leader, UnCycleCoupeOuJointAvantLaFin) {
  struct Cas {
    const char* nom;
    std::vector<double> defaut;  // in place of a cycle of 26 samples
    std::int64_t cycles;         // of the leader, as counted
  };
  const Cas cas[] = {
      {"clean", {26}, 60},
      {"split", {8, 18}, 60},
      {"two joined", {52}, 61},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    std::vector<double> longueurs(49, 26);
    longueurs.insert(longueurs.end(), c.defaut.begin(), c.defaut.end());
    longueurs.insert(longueurs.end(), 10, 26);
    const auto sync = CyclesSynchro(42, 26, 26, 42);
    longueurs.insert(longueurs.end(), sync.begin(), sync.end());
    sonbrele::Leader leader;
    double t = 0;
    std::size_t trouve = 0;
    for (std::size_t i = 0; i < longueurs.size(); ++i) {
      if (leader.Ajouter({t, t + longueurs[i] / 2, t + longueurs[i]})) trouve = i + 1;
      t += longueurs[i];
    }
    EXPECT_EQ(trouve, longueurs.size());
    EXPECT_EQ(leader.CyclesLeader(), c.cycles);
  }
}

// The bits that the classifier makes of cycles (length and first level),
// once it learned the sync's and these first levels.
// With marges, each bit's margin too.
std::vector<int> LireCycles(const std::vector<double>& sync, sonbrele::Forme hautsUn,
                            sonbrele::Forme hautsZero,
                            const std::vector<std::pair<double, double>>& cycles,
                            std::vector<double>* marges = nullptr) {
  Synchro s;
  EXPECT_TRUE(sonbrele::EssayerSynchro(std::span<const double, 18>(sync.data(), 18), s));
  s.hautsUn = hautsUn;
  s.hautsZero = hautsZero;
  Bits bits;
  bits.Apprendre(s);
  std::vector<int> lus;
  double t = 0;
  for (const auto& [longueur, haut] : cycles) {
    BitLu b;
    if (bits.Ajouter({t, t + haut, t + longueur}, b) == Bits::Issue::Bit) {
      lus.push_back(b.valeur);
      if (marges) marges->push_back(b.marge);
    }
    t += longueur;
  }
  // The last pair waits for a third cycle: the end of the input reads it.
  BitLu b;
  if (bits.Finir({t, t, t}, b)) {
    lus.push_back(b.valeur);
    if (marges) marges->push_back(b.marge);
  }
  return lus;
}

// Cycles as an MP3 codec at 32 kbit/s leaves the DAI's timings (measured,
// at 44100 Hz): a long level split by its ringing, which either join would
// fit by the cycles' lengths alone, and short cycles lost into their
// neighbours, once or twice in a row. Each is read as the bits written, the
// framing kept.
TEST(Bits, CyclesDUnCodec) {
  // The DAI's 1 and 0 at 44100 Hz: levels of 20.44, 20.99, 12.5, 9.37 and
  // 12.5, 13.05, 20.44, 17.31 samples.
  const auto sync = CyclesSynchro(41.43, 21.87, 25.55, 37.75);
  struct Cas {
    const char* nom;
    // Each cycle's length and first level; then the bits expected.
    std::vector<std::pair<double, double>> cycles;
    std::vector<int> attendus;
  };
  const std::vector<std::pair<double, double>> un = {{41.43, 20.44}, {21.87, 12.5}};
  const std::vector<std::pair<double, double>> zero = {{25.55, 12.5}, {37.75, 20.44}};
  const auto suite = [&](std::initializer_list<std::vector<std::pair<double, double>>> parties) {
    std::vector<std::pair<double, double>> c;
    for (const auto& p : parties) c.insert(c.end(), p.begin(), p.end());
    return c;
  };
  const Cas cas[] = {
      {"a long level split",
       suite({zero, zero, {{27.12, 14.59}, {16.11, 4.19}, {19.72, 11.97}}, zero, un}),
       {0, 0, 1, 0, 1}},
      {"a short cycle lost",
       suite({zero, {{49.33, 21.57}, {38.58, 21.99}, {40.31, 22.42}}, un, un, zero}),
       {0, 1, 0, 1, 1, 0}},
      {"two short cycles lost in a row",
       suite({zero, {{41.43, 20.44}, {63.30, 12.5}, {47.42, 12.5}, {37.75, 20.44}}, un, zero}),
       {0, 1, 1, 0, 1, 0}},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    EXPECT_EQ(LireCycles(sync, {20.44, 12.5}, {12.5, 20.44}, c.cycles), c.attendus);
  }
}

// F1R1V1's cycles with a click's edges in them: a level split, the first
// piece of the second cycle long enough to pass as one, or a cycle cut in
// two short pieces; and cycles cut in several by the ringing of a
// dropout's edge. Each is read as the bits written, the framing kept.
TEST(Bits, CyclesCoupesParUnClic) {
  const auto sync = CyclesSynchro(42, 26, 26, 42);
  const std::vector<std::pair<double, double>> un = {{42, 21}, {26, 13}};
  const std::vector<std::pair<double, double>> zero = {{26, 13}, {42, 21}};
  const auto suite = [](std::initializer_list<std::vector<std::pair<double, double>>> parties) {
    std::vector<std::pair<double, double>> c;
    for (const auto& p : parties) c.insert(c.end(), p.begin(), p.end());
    return c;
  };
  const struct {
    const char* nom;
    std::vector<std::pair<double, double>> cycles;
    std::vector<int> attendus;
  } cas[] = {
      {"the second cycle of a 0 split late",
       suite({zero, {{26, 13}, {33, 21}, {9, 3}}, un, zero}),
       {0, 0, 1, 0}},
      {"the second cycle of a 1 split in two short pieces",
       suite({un, {{42, 21}, {17, 13}, {9, 3}}, zero, un}),
       {1, 1, 0, 1}},
      {"the first cycle of a 1 split", suite({zero, {{30, 21}, {12, 3}, {26, 13}}, un}), {0, 1, 1}},
      {"a dropout's ringing where a 1 starts",
       suite({zero, {{5, 4}, {2.3, 1.6}, {2, 1.4}, {32.7, 13}, {26, 13}}, zero}),
       {0, 1, 0}},
      {"a dropout's ringing in the second cycle of a 0",
       suite({zero, {{26, 13}, {14, 13}, {2, 1}, {26, 10}}, un}),
       {0, 0, 1}},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    EXPECT_EQ(LireCycles(sync, {21, 13}, {13, 21}, c.cycles), c.attendus);
  }
}

// The DAI's timings through a dropout entered at once under hum (measured,
// at 44100 Hz): the crossing that starts a bit is lost, inside the middle
// of three cycles or inside the first of two, and its neighbours are moved
// so far that no join fits. The cycles end two bits after they start, as
// both bits last 1435.5 us: both bits are read from them, in doubt (-1
// below) where a crossing was guessed, and every bit after them keeps its
// framing.
TEST(Bits, CroisementPerduEntreDeuxBits) {
  const auto sync = CyclesSynchro(41.43, 21.87, 25.55, 37.75);
  const std::vector<std::pair<double, double>> un = {{41.43, 20.44}, {21.87, 12.5}};
  const std::vector<std::pair<double, double>> zero = {{25.55, 12.5}, {37.75, 20.44}};
  const struct {
    const char* nom;
    std::vector<std::pair<double, double>> perdu;
    std::vector<int> attendus;
  } cas[] = {
      {"inside the middle cycle",
       {{41.5, 20.4}, {55.1, 11.9}, {30.2, 16.3}},
       {1, 0, 1, -1, -1, 1, 1, 0, 1, 0, 0}},
      {"inside the first cycle", {{101.7, 51.2}, {26.8, 9.4}}, {1, 0, 1, -1, -1, 1, 1, 0, 1, 0, 0}},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    std::vector<std::pair<double, double>> cycles;
    for (const auto& bit : {un, zero, un}) cycles.insert(cycles.end(), bit.begin(), bit.end());
    cycles.insert(cycles.end(), c.perdu.begin(), c.perdu.end());
    for (const auto& bit : {un, un, zero, un, zero, zero})
      cycles.insert(cycles.end(), bit.begin(), bit.end());
    std::vector<double> marges;
    auto lus = LireCycles(sync, {20.44, 12.5}, {12.5, 20.44}, cycles, &marges);
    ASSERT_EQ(lus.size(), c.attendus.size());
    for (std::size_t k = 0; k < lus.size(); ++k) {
      if (marges[k] < LecteurRobuste::MargeIncertaine) lus[k] = -1;
    }
    EXPECT_EQ(lus, c.attendus);
  }
}

// F1R1V1's bits, then a stretch that cannot be read, then bits again: the
// two bits 0 and 1 with an edge lost, with an edge too many, three times
// over, or noise alone for 13 bits' time. The bits after it are read right
// (the first in doubt if not) and each in its place: the grid of the bits'
// starts from the last sure bit gives the framing again, and the bits the
// stretch lost, in doubt.
TEST(Bits, RetrouveLesBitsApresUneZoneIllisible) {
  const auto sync = CyclesSynchro(42, 26, 26, 42);
  const std::vector<int> avant = {1, 0, 1, 1, 0, 0, 1, 0};
  const std::vector<int> apres = {0, 1, 1, 0, 1, 0, 0, 1, 1, 1, 0, 0, 1, 0, 1, 1};
  // Lengths of about a third of a cycle to one and a half, as noise cuts.
  std::vector<std::pair<double, double>> bruit;
  std::uint32_t graine = 7;
  for (double reste = 13 * 68; reste > 0;) {
    graine = graine * 1103515245u + 12345u;
    const double longueur = std::min(reste, 9.0 + (graine >> 16) % 32);
    bruit.push_back({longueur, longueur / 2});
    reste -= longueur;
  }
  const struct {
    const char* nom;
    std::vector<std::pair<double, double>> zone;
    std::size_t perdus;  // bits between those before and those after
  } cas[] = {
      {"an edge lost", {{26, 13}, {84, 21}, {26, 13}}, 2},
      {"an edge too many", {{26, 13}, {20, 10}, {22, 11}, {42, 21}, {26, 13}}, 2},
      {"edges lost and too many",
       {{26, 13}, {84, 21}, {26, 13}, {26, 13}, {20, 10}, {22, 11}, {42, 21}, {26, 13}, {68, 34}},
       5},
      {"noise alone", bruit, 13},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    std::vector<std::pair<double, double>> cycles;
    const auto ajouter = [&](const std::vector<int>& bits) {
      for (int v : bits) {
        cycles.push_back(v ? std::pair{42.0, 21.0} : std::pair{26.0, 13.0});
        cycles.push_back(v ? std::pair{26.0, 13.0} : std::pair{42.0, 21.0});
      }
    };
    ajouter(avant);
    cycles.insert(cycles.end(), c.zone.begin(), c.zone.end());
    ajouter(apres);
    std::vector<double> marges;
    auto lus = LireCycles(sync, {21, 13}, {13, 21}, cycles, &marges);
    ASSERT_EQ(lus.size(), avant.size() + c.perdus + apres.size());
    EXPECT_EQ(std::vector(lus.begin(), lus.begin() + 8), avant);
    // The first bit after the stretch may lie against it: wrong, then in
    // doubt.
    const std::size_t premier = lus.size() - apres.size();
    if (lus[premier] != apres[0] && marges[premier] < LecteurRobuste::MargeIncertaine) {
      lus[premier] = apres[0];
    }
    EXPECT_EQ(std::vector(lus.begin() + static_cast<std::ptrdiff_t>(premier), lus.end()), apres);
  }
}

// 20 ms of noise alone in the middle of a block of 200 bytes: the robust
// reader reads every byte of the record after it right, and the program
// fails on that block's checksum as the strict mode words it, the checksum
// worked out from the bytes as read.
TEST(LecteurRobuste, RetrouveLesBitsApresDuBruitSeul) {
  std::vector<std::uint8_t> bloc(200);
  std::uint32_t graine = 99;
  for (auto& o : bloc) {
    graine = graine * 1103515245u + 12345u;
    o = static_cast<std::uint8_t>(graine >> 16);
  }
  const std::vector<std::uint8_t> nom = {'B', 'R', 'U', 'I', 'T'}, fin = {0x0F, 0xF0, 0x33, 0xCC};
  const auto record = tape::ComposerRecord('1', nom, bloc, fin);
  const std::size_t premier = 13;  // the block's first byte in the record
  const double debut = essai::InstantOctet(record, essai::MinutageF1R1V1, premier + 100) + 0.0003;
  namespace degat = essai::degat;
  const std::string wav = essai::EnWav(
      essai::Appliquer(essai::Synthetiser(record),
                       std::vector{degat::Niveau(-6), degat::Coupures({debut}, 0.02, -120, 0),
                                   degat::BruitBlanc(26)}));

  const std::string_view echantillons = std::string_view(wav).substr(44);
  sonbrele::FluxEntree entree;
  entree.OuvrirMemoire(
      {reinterpret_cast<const std::uint8_t*>(echantillons.data()), echantillons.size()});
  LecteurRobuste lecteur(44100, LecteurRobuste::Fils::EnLigne);
  ASSERT_EQ(lecteur.ChercherLeader(entree), LecteurRobuste::Resultat::Ok);
  std::vector<std::uint8_t> lus;
  LecteurRobuste::Octet o;
  for (std::size_t j = 0; j <= record.size(); ++j) {
    ASSERT_EQ(lecteur.LireOctet(entree, o), LecteurRobuste::Resultat::Ok) << j;
    if (j > 0) lus.push_back(o.valeur);
  }
  std::size_t faux = 0;
  for (std::size_t j = 0; j < record.size(); ++j) {
    if (lus[j] == record[j]) continue;
    ++faux;
    // Only where the noise was.
    EXPECT_GT(essai::InstantOctet(record, essai::MinutageF1R1V1, j + 1), debut) << j;
    EXPECT_LT(essai::InstantOctet(record, essai::MinutageF1R1V1, j), debut + 0.02) << j;
  }
  EXPECT_GE(faux, 1u);

  const auto d = essai::DecoderEnMemoire(wav, true);
  EXPECT_EQ(d.resultat, 0);
  EXPECT_EQ(d.dai, std::vector(record.begin(), record.begin() + premier));
  const std::uint8_t calcule = tape::ChecksumBloc(std::span(lus).subspan(premier, bloc.size()));
  EXPECT_EQ(essai::PremiereLigne(d.erreur),
            tape::Formater("Fonction LireBloc : checksum calculé %hX", calcule));
  EXPECT_NE(d.erreur.find(tape::Formater("checksum lu %hX  :-(", record[premier + bloc.size()])),
            std::string::npos);
}

// The reader in memory: a record at 44100 Hz in both polarities gives the
// sync byte and every byte of the record, each ending where the strict
// reader counts it.
TEST(LecteurRobuste, LitLeRecordDansLesDeuxPolarites) {
  const std::vector<std::uint8_t> nom = {'A', 'B'}, bloc1 = {1, 2, 3, 0xFF, 0}, bloc2 = {0x55};
  const auto record = tape::ComposerRecord('1', nom, bloc1, bloc2);
  for (const bool inverse : {false, true}) {
    SCOPED_TRACE(inverse ? "inverted" : "as written");
    essai::Signal signal;
    signal.EnregistrementComplet(record);
    if (inverse) {
      for (auto& e : signal.echantillons) e = static_cast<std::int16_t>(-1 - e);
    }
    const std::string octets = essai::Octets16(signal.echantillons);
    sonbrele::FluxEntree entree;
    entree.OuvrirMemoire({reinterpret_cast<const std::uint8_t*>(octets.data()), octets.size()});
    LecteurRobuste lecteur(44100);
    ASSERT_EQ(lecteur.ChercherLeader(entree), LecteurRobuste::Resultat::Ok);
    EXPECT_EQ(lecteur.Polarite(), inverse ? 1 : 0);
    std::vector<std::uint8_t> lus;
    LecteurRobuste::Octet o;
    for (std::size_t j = 0; j <= record.size(); ++j) {
      ASSERT_EQ(lecteur.LireOctet(entree, o), LecteurRobuste::Resultat::Ok);
      lus.push_back(o.valeur);
      if (!inverse) {
        EXPECT_EQ(o.fin, essai::ApresOctet(1976, j, (o.valeur & 1) != 0)) << j;
      }
    }
    EXPECT_EQ(lus.front(), 0x55);
    EXPECT_EQ(std::vector<std::uint8_t>(lus.begin() + 1, lus.end()), record);
  }
}

// A search within a limit (the channel choice's first minute) ends at the
// first block past it when no sync was found, also where silence brings no
// edge to see it, threads or not; a record before the limit is found.
TEST(LecteurRobuste, RechercheBorneeArreteeALaLimite) {
  const std::vector<std::uint8_t> nom = {'L'};
  essai::Signal record;
  record.EnregistrementComplet(tape::ComposerRecord('1', nom, {}, {}));
  constexpr std::int64_t limite = 3 * 44100;  // past the leader
  struct Cas {
    const char* nom;
    std::size_t silence;  // samples before the record
    bool avecRecord;
    LecteurRobuste::Resultat attendu;
  };
  const Cas cas[] = {
      {"20 s of silence", 20 * 44100, false, LecteurRobuste::Resultat::Fin},
      {"a record after 4 s of silence", 4 * 44100, true, LecteurRobuste::Resultat::Fin},
      {"a record at once", 0, true, LecteurRobuste::Resultat::Ok},
  };
  for (const auto& c : cas) {
    std::vector<std::int16_t> echantillons(c.silence, 0);
    if (c.avecRecord) {
      echantillons.insert(echantillons.end(), record.echantillons.begin(),
                          record.echantillons.end());
    }
    const std::string octets = essai::Octets16(echantillons);
    for (const auto fils : {LecteurRobuste::Fils::EnLigne, LecteurRobuste::Fils::EnFils,
                            LecteurRobuste::Fils::EnUnFil}) {
      SCOPED_TRACE(std::string(c.nom) + ", mode " + std::to_string(static_cast<int>(fils)));
      sonbrele::FluxEntree entree;
      entree.OuvrirMemoire({reinterpret_cast<const std::uint8_t*>(octets.data()), octets.size()});
      LecteurRobuste lecteur(44100, fils);
      ASSERT_EQ(lecteur.ChercherLeader(entree, limite), c.attendu);
      if (c.attendu == LecteurRobuste::Resultat::Fin) {
        EXPECT_GT(lecteur.Position(), static_cast<std::uint64_t>(limite));
        EXPECT_LE(lecteur.Position(), static_cast<std::uint64_t>(limite) + sonbrele::BlocRobuste);
      }
    }
  }
}

// Everything the reader tells of a recording read to its end, leader after
// leader as a side is: what it found of each leader, every byte with its
// margins and positions, how each record ended and where.
std::string Journal(const std::filesystem::path& wav, std::size_t capacite,
                    LecteurRobuste::Fils fils, bool& enFils) {
  sonbrele::FluxEntree entree(capacite);
  std::vector<std::string> journal;
  if (entree.Ouvrir(wav.string()) != sonbrele::FluxEntree::Ouverture::Ouvert) return {};
  // The samples after the 44 bytes of the header.
  entree.Echantillons({sonbrele::FluxEntree::Codage::Entier16, 1, 0, 44, -1});
  LecteurRobuste lecteur(44100, fils);
  while (lecteur.ChercherLeader(entree) == LecteurRobuste::Resultat::Ok) {
    journal.push_back(tape::Formater(
        "leader %.6f %lld %.6f %d %.3f %.3f, %.6f %.6f %.6f %.6f", lecteur.DebutLeader(),
        static_cast<long long>(lecteur.CyclesLeader()), lecteur.PeriodeLeader(), lecteur.Polarite(),
        lecteur.SeuilSilence(), lecteur.Enveloppe(), lecteur.FormeUn().c1, lecteur.FormeUn().c2,
        lecteur.FormeZero().c1, lecteur.FormeZero().c2));
    lecteur.DebuterBloc();
    LecteurRobuste::Octet o;
    LecteurRobuste::Resultat r;
    while ((r = lecteur.LireOctet(entree, o)) == LecteurRobuste::Resultat::Ok) {
      std::string ligne =
          tape::Formater("%02X %llu %llu", o.valeur, static_cast<unsigned long long>(o.debut),
                         static_cast<unsigned long long>(o.fin));
      for (std::size_t k = 0; k < 8; ++k)
        ligne +=
            tape::Formater(" %.4f@%llu", o.marges[k], static_cast<unsigned long long>(o.debuts[k]));
      journal.push_back(ligne);
    }
    journal.push_back(tape::Formater("fin %d en %llu, base %.6f", static_cast<int>(r),
                                     static_cast<unsigned long long>(lecteur.Position()),
                                     lecteur.Base()));
  }
  journal.push_back(tape::Formater("plus de leader en %llu",
                                   static_cast<unsigned long long>(lecteur.Position())));
  enFils = lecteur.EnFils();
  std::string texte;
  for (const auto& ligne : journal) texte += ligne + "\n";
  return texte;
}

// The stages in two threads or in one give what they give inline, edge for
// edge: the same leaders, bytes, margins and positions, on a long side of
// two worn records (the second cut short) with noise and silence between
// them, read through input buffers of every kind of size.
TEST(LecteurRobuste, LesFilsLisentCommeEnLigne) {
  std::vector<std::uint8_t> donnees(1500);
  for (std::size_t i = 0; i < donnees.size(); ++i) donnees[i] = static_cast<std::uint8_t>(i * 7);
  const std::vector<std::uint8_t> nom = {'L', 'O', 'N', 'G'};
  const auto premier = tape::ComposerRecord('1', nom, donnees, {});
  const auto second = tape::ComposerRecord('2', nom, {}, donnees);
  const essai::degat::Etape usure[] = {essai::degat::Pleurage(0.01, 1.5),
                                       essai::degat::BruitBlanc(24)};
  essai::Son face = essai::Appliquer(essai::Synthetiser(premier), usure);
  const essai::Son bruit = essai::BruitSeul(3, -40);
  face.s.insert(face.s.end(), bruit.s.begin(), bruit.s.end());
  essai::Son coupe = essai::Appliquer(essai::Synthetiser(second), usure);
  coupe.s.resize(coupe.s.size() * 2 / 3);
  face.s.insert(face.s.end(), coupe.s.begin(), coupe.s.end());
  essai::DossierTemporaire d;
  essai::EcrireFichier(d / "face.wav", essai::EnWav(face));
  // The whole file at once; an odd size, so that samples straddle the
  // refills; a buffer smaller than a block.
  for (const std::size_t capacite : {std::size_t{1} << 20, std::size_t{65537}, std::size_t{3001}}) {
    SCOPED_TRACE(capacite);
    bool enFils = true;
    const auto enLigne = Journal(d / "face.wav", capacite, LecteurRobuste::Fils::EnLigne, enFils);
    EXPECT_FALSE(enFils);
    for (const auto fils : {LecteurRobuste::Fils::EnFils, LecteurRobuste::Fils::EnUnFil}) {
      SCOPED_TRACE(static_cast<int>(fils));
      const auto parFils = Journal(d / "face.wav", capacite, fils, enFils);
      EXPECT_TRUE(enFils || !tape::Fil().Lancer([] {}));
      EXPECT_TRUE(enLigne == parFils) << essai::PremiereDifference(enLigne, parFils);
    }
    // Both leaders, the first record whole and the second into its data.
    EXPECT_EQ(enLigne.find("leader "), 0u);
    EXPECT_NE(enLigne.find("\nleader ", premier.size() * 10), std::string::npos);
    EXPECT_GT(std::count(enLigne.begin(), enLigne.end(), '\n'),
              premier.size() + second.size() / 2 + 4);
  }
}

// Stopped while its threads read ahead, at any point, a reader leaves the
// input to be read again at once, as the channel choice does.
TEST(LecteurRobuste, ArreteSesFilsAvantQueLEntreeResserve) {
  const std::vector<std::uint8_t> nom = {'A'};
  const std::vector<std::uint8_t> donnees(3000, 0xA5);
  essai::Son son = essai::Synthetiser(tape::ComposerRecord('1', nom, donnees, {}));
  essai::DossierTemporaire d;
  essai::EcrireFichier(d / "a.wav", essai::EnWav(son));
  sonbrele::FluxEntree entree(4099);
  ASSERT_EQ(entree.Ouvrir((d / "a.wav").string()), sonbrele::FluxEntree::Ouverture::Ouvert);
  const sonbrele::FluxEntree::Disposition disposition{sonbrele::FluxEntree::Codage::Entier16, 1, 0,
                                                      44, -1};
  for (const auto fils : {LecteurRobuste::Fils::EnFils, LecteurRobuste::Fils::EnUnFil})
    for (const int octets : {0, 1, 200, 2900}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(fils)) + ", " + std::to_string(octets));
      ASSERT_TRUE(entree.Echantillons(disposition));
      {
        LecteurRobuste lecteur(44100, fils);
        ASSERT_EQ(lecteur.ChercherLeader(entree), LecteurRobuste::Resultat::Ok);
        LecteurRobuste::Octet o;
        for (int k = 0; k < octets; ++k)
          ASSERT_EQ(lecteur.LireOctet(entree, o), LecteurRobuste::Resultat::Ok);
      }
      // The input is the caller's again: read from its first frame, inline.
      ASSERT_TRUE(entree.Echantillons(disposition));
      LecteurRobuste lecteur(44100, LecteurRobuste::Fils::EnLigne);
      ASSERT_EQ(lecteur.ChercherLeader(entree), LecteurRobuste::Resultat::Ok);
      EXPECT_NEAR(lecteur.DebutLeader(), 89, 2);
    }
}

// A cycle of the end-of-leader bit or of 55h split in two by three samples
// of the other sign (a click, a codec's ringing): the sync is found with
// the two pieces joined, and the record read.
TEST(LecteurRobuste, SynchroAUnCycleCoupe) {
  const std::vector<std::uint8_t> nom = {'A', 'B'}, bloc1 = {1, 2, 3, 0xFF, 0}, bloc2 = {0x55};
  const auto record = tape::ComposerRecord('1', nom, bloc1, bloc2);
  // The end-of-leader 1, then 0, 1, 0, ... of 55h: the first high level
  // of each bit, of 21 samples in a 1 and 13 in a 0, cut in its middle.
  const std::uint64_t debut = essai::DebutOctet(1976, 0) - 68;
  for (int bit = 0; bit < 9; ++bit) {
    SCOPED_TRACE("bit " + std::to_string(bit));
    essai::Signal signal;
    signal.EnregistrementComplet(record);
    const std::uint64_t milieu =
        debut + 68 * static_cast<std::uint64_t>(bit) + (bit % 2 == 0 ? 9 : 5);
    for (std::uint64_t k = milieu; k < milieu + 3; ++k) signal.echantillons[k] = -32768;
    const std::string octets = essai::Octets16(signal.echantillons);
    sonbrele::FluxEntree entree;
    entree.OuvrirMemoire({reinterpret_cast<const std::uint8_t*>(octets.data()), octets.size()});
    LecteurRobuste lecteur(44100);
    ASSERT_EQ(lecteur.ChercherLeader(entree), LecteurRobuste::Resultat::Ok);
    std::vector<std::uint8_t> lus;
    LecteurRobuste::Octet o;
    for (std::size_t j = 0; j <= record.size(); ++j) {
      ASSERT_EQ(lecteur.LireOctet(entree, o), LecteurRobuste::Resultat::Ok);
      lus.push_back(o.valeur);
    }
    EXPECT_EQ(lus.front(), 0x55);
    EXPECT_EQ(std::vector<std::uint8_t>(lus.begin() + 1, lus.end()), record);
  }
}

// Clicks at the signal's own level, which the trigger cannot tell from it by
// height, two in a bit: inside a level, just after a crossing or just before
// one, in two of the four levels of a bit, in that bit of every byte of the
// record. The bytes and where each ends are those of the clean recording.
TEST(LecteurRobuste, ClicsAuNiveauDuSignal) {
  const std::vector<std::uint8_t> nom = {'C', 'L', 'I', 'C'};
  const std::vector<std::uint8_t> bloc1 = {0x00, 0xFF, 0x55, 0xAA, 0x0F, 0xF0, 0x33, 0xCC};
  const std::vector<std::uint8_t> bloc2 = {0x96};
  const auto record = tape::ComposerRecord('1', nom, bloc1, bloc2);
  struct Place {
    const char* nom;
    std::size_t decalage;  // from the level's start, or back from its end
    bool depuisLaFin;
    std::size_t largeur;
  };
  const Place places[] = {
      {"inside", 4, false, 5},
      {"after the crossing", 1, false, 3},
      {"before the crossing", 4, true, 3},
  };
  const std::pair<int, int> niveaux[] = {{0, 1}, {1, 2}, {2, 3}, {0, 2}, {1, 3}};
  for (const Place& p : places) {
    for (const auto& [premier, second] : niveaux) {
      SCOPED_TRACE(std::string(p.nom) + ", levels " + std::to_string(premier) + " and " +
                   std::to_string(second));
      essai::Signal signal;
      signal.EnregistrementComplet(record);
      for (std::size_t j = 0; j < record.size(); ++j) {
        // Bit 3 of byte j; a 1 is 21, 21, 13, 13 samples, a 0 13, 13, 21, 21.
        const bool un = (record[j] >> 4 & 1) != 0;
        const std::size_t longueurs[2][4] = {{13, 13, 21, 21}, {21, 21, 13, 13}};
        for (const int niveau : {premier, second}) {
          std::uint64_t debut = essai::DebutOctet(1976, j + 1) + 3 * 68;
          for (int k = 0; k < niveau; ++k) debut += longueurs[un][k];
          const std::size_t longueur = longueurs[un][niveau];
          const std::uint64_t clic = debut + (p.depuisLaFin ? longueur - p.decalage : p.decalage);
          const std::int16_t oppose = niveau % 2 == 0 ? essai::Bas : essai::Haut;
          for (std::uint64_t k = clic; k < clic + p.largeur; ++k) signal.echantillons[k] = oppose;
        }
      }
      const std::string octets = essai::Octets16(signal.echantillons);
      sonbrele::FluxEntree entree;
      entree.OuvrirMemoire({reinterpret_cast<const std::uint8_t*>(octets.data()), octets.size()});
      LecteurRobuste lecteur(44100);
      ASSERT_EQ(lecteur.ChercherLeader(entree), LecteurRobuste::Resultat::Ok);
      LecteurRobuste::Octet o;
      ASSERT_EQ(lecteur.LireOctet(entree, o), LecteurRobuste::Resultat::Ok);
      for (std::size_t j = 0; j < record.size(); ++j) {
        ASSERT_EQ(lecteur.LireOctet(entree, o), LecteurRobuste::Resultat::Ok);
        EXPECT_EQ(o.valeur, record[j]) << j;
        EXPECT_EQ(o.fin, essai::ApresOctet(1976, j + 1, (o.valeur & 1) != 0)) << j;
      }
    }
  }
}

}  // namespace
