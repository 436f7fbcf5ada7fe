#include "decoder/robuste.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "decoder/chaine_robuste.hpp"
#include "tape/dai.hpp"
#include "tape/signal.hpp"

namespace sonbrele {

namespace {

constexpr std::size_t Bloc = BlocRobuste;

// The moving average spans about 2.5 ms: several cycles of any profile, so
// that what it takes off is the baseline and not the signal, while hum at
// 50 Hz is taken off by some 30 dB. Odd, so that the centre is a sample.
int LargeurMoyenne(std::uint32_t frequence) {
  const double f = frequence == 0 ? 44100.0 : static_cast<double>(frequence);
  const int w = static_cast<int>(std::lround(0.0025 * f)) | 1;
  return std::clamp(w, 5, 255);
}

double Frequence(std::uint32_t frequence) {
  return frequence == 0 ? 44100.0 : static_cast<double>(frequence);
}

// The trigger switches past this fraction of the envelope: far enough from
// zero for noise not to make edges, near enough for a level that drops.
constexpr double Hysteresis = 0.25;
// A piece this much louder than a neighbour holds an abrupt change of
// level; up to this much (32 dB), into a dropout.
constexpr double Brusque = 3.0;
constexpr double Profond = 40.0;
// A sample this far beyond the peaks on both sides of it is a click.
constexpr double Clic = 1.6;
// Above the noise floor by this factor, there is signal.
constexpr double AuDessusDuBruit = 3.0;

// Leader: a cycle within 30 % of the run's mean continues it; the two
// cycles before the end-of-leader bit within 15 % of that mean.
constexpr double ToleranceLeader = 0.30;
// Of the 18 halves of a sync in halves of cycles, how many at least lie off
// the leader's by more than that.
constexpr int HorsMin = 6;
// A bit's middle low level shorter than this many of the leader's levels is
// fragile.
constexpr double BasFragile = 0.3;
constexpr double ToleranceFinLeader = 0.15;
// A cycle within 10 % of two of the run's mean is two of them joined.
constexpr double ToleranceFusion = 0.1;
// A cycle of the sync split in two: one piece shorter than this part of
// the leader's cycle.
constexpr double Piece = 0.75;
// Sync: the shapes of 1 and 0 differ by 8 % of a bit at least (F3R2V2 slowed
// and resampled: 11 %), and no bit of the 9 lies further from its shape than
// 35 % of that difference.
constexpr double DistanceMin = 0.08;
constexpr double EcartMax = 0.35;
// Syncs whose score is within this of the best are as good as it.
constexpr double ScoreProche = 1.5;
constexpr double EcartScore = 0.05;
// After a record, an envelope below this fraction of the record's is no
// more its signal.
constexpr double SilenceApres = 0.1;
// Bits: a cycle longer than 2.5 times the longest learned one is no cycle
// of a bit.
constexpr double TropLong = 2.5;
// A bit further than this from its shape, in distances between the shapes,
// is tried again with a piece of a cycle joined.
constexpr double Ajuste = 0.3;
// A cycle shorter than this part of the shortest learned one is no whole
// cycle of a bit; a pair further than Leger from its shape may hold a piece
// of one.
constexpr double Court = 0.8;
constexpr double Leger = 0.15;
// A bit with less margin than this is in doubt between the shapes.
constexpr double Douteux = 0.1;
// Further than any fit.
constexpr double Infini = 1e300;
// The margin at most of a bit read from one cycle, so that it is uncertain.
constexpr double MargeDevinee = 0.3;
// Bits of one length: the two shapes' lengths within this part of a bit.
// Three cycles that end this near two bits' length after they start span
// two bits.
constexpr double MemeLongueur = 0.05;
constexpr double DeuxBits = 0.06;
// Edges closer than this part of the shapes' shortest level ring about one.
constexpr double Sonnerie = 0.4;
// A level shorter than this part of the shortest learned one may be a click
// (some 12 samples at 44100 Hz, the clicks 1 to 5); split by one, a level
// makes at most this many times the longest.
constexpr double Parasite = 0.6;
constexpr double Scinde = 1.25;
// The least margin of a bit that the time base follows, and how far from
// its shape's length at most.
constexpr double MargeBase = 0.35;
constexpr double PasBase = 0.25;
// A bit starts on the grid of the bits' starts within this part of a bit.
constexpr double SurLaGrille = 0.25;
// A bit this near where the one before put it shows that one's length right.
constexpr double Serre = 0.05;

// One bit per sample of the piece: above the threshold and at most the
// click level (hauts), or the same below zero (bas). pic: the largest
// magnitude in the piece; at most the threshold (a quiet piece), no sample
// passes it; at most the click level (all but a click), only the threshold
// is compared.
void Masques(const std::int16_t* r, std::size_t taille, std::int16_t seuil, std::int16_t limite,
             std::int32_t pic, std::uint32_t& hauts, std::uint32_t& bas) {
  if (pic <= seuil) return;
#if defined(__SSE2__)
  if (taille == Fronts::Morceau && pic <= limite) {
    const __m128i s = _mm_set1_epi16(seuil);
    const __m128i ms = _mm_set1_epi16(static_cast<std::int16_t>(-seuil));
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 8));
    hauts = static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpgt_epi16(a, s), _mm_cmpgt_epi16(b, s))));
    bas = static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_packs_epi16(_mm_cmplt_epi16(a, ms), _mm_cmplt_epi16(b, ms))));
    return;
  }
  if (taille == Fronts::Morceau) {
    const __m128i s = _mm_set1_epi16(seuil);
    const __m128i l = _mm_set1_epi16(limite);
    const __m128i ms = _mm_set1_epi16(static_cast<std::int16_t>(-seuil));
    const __m128i ml = _mm_set1_epi16(static_cast<std::int16_t>(-limite));
    auto haut = [&](__m128i x) {
      return _mm_andnot_si128(_mm_cmpgt_epi16(x, l), _mm_cmpgt_epi16(x, s));
    };
    auto basse = [&](__m128i x) {
      return _mm_andnot_si128(_mm_cmplt_epi16(x, ml), _mm_cmplt_epi16(x, ms));
    };
    // Sixteen samples a mask of 16 bits.
    for (int g = 0; g < Fronts::Morceau; g += 16) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + g));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + g + 8));
      hauts |= static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(haut(a), haut(b))))
               << g;
      bas |= static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(basse(a), basse(b))))
             << g;
    }
    return;
  }
#endif
  for (std::size_t k = 0; k < taille; ++k) {
    hauts |= static_cast<std::uint32_t>(r[k] > seuil && r[k] <= limite) << k;
    bas |= static_cast<std::uint32_t>(r[k] < -seuil && r[k] >= -limite) << k;
  }
}

// std::max and std::min by value, the same choices, so that loops of them
// are vectorised.
double Plus(double a, double b) {
  return a < b ? b : a;
}
double Moins(double a, double b) {
  return b < a ? b : a;
}

// The frame an instant falls in; truncation is the floor of a positive value.
std::uint64_t Trame(double temps) {
  return temps <= 0 ? 0 : static_cast<std::uint64_t>(temps);
}

}  // namespace

double Exponentielle(double x) {
  // Halved (exactly) down to 2^-6 at most, where ten terms of the series
  // leave less than 2^-70 out; squared back as many times.
  int fois = 0;
  while (x > 0x1p-6) {
    x *= 0.5;
    ++fois;
  }
  // 1 + x (1 + x/2 (1 + x/3 (...))), one rounding a step, each its own
  // statement so that no compiler fuses a product and a sum.
  double s = 1;
  for (int n = 10; n >= 1; --n) {
    const double terme = x / n * s;
    s = 1 + terme;
  }
  for (; fois > 0; --fois) s *= s;
  return s;
}

namespace {

// The pieces of the conditioning, a power of two from 8 samples: four of
// them span more than the longest level of a bit at the slowest speed
// (about 0.6 ms), so that their swing is of both levels, while a dropout
// of a millisecond holds four whose swing is its own.
int DecalageMorceau(std::uint32_t frequence) {
  int d = 3;
  while (d < 8 && (4 << d) < 0.00062 * Frequence(frequence)) ++d;
  return d;
}

// A window whose swings differ by more than this factor is weighted: a
// piece up to Poids times louder than the quietest counts whole, a louder
// one by the square of the ratio, so that its level leaks less than the
// quiet one's own. Pieces 256 times quieter than the loudest, or that swing
// by 3 units at most, are constant levels (the low level before a leader,
// digital silence), not a quiet signal.
constexpr double Declenche = 4;
constexpr double Poids = 1.5;
constexpr std::int32_t Plat = 256;

// Half the swing of n samples (n a multiple of 8), at least 1, and their
// middle (half the highest plus half the lowest).
std::int16_t DemiEtendue(const std::int16_t* p, std::size_t n, std::int16_t& milieu) {
#if defined(__SSE2__)
  __m128i bas = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i haut = bas;
  for (std::size_t k = 8; k < n; k += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    bas = _mm_min_epi16(bas, v);
    haut = _mm_max_epi16(haut, v);
  }
  bas = _mm_min_epi16(bas, _mm_srli_si128(bas, 8));
  haut = _mm_max_epi16(haut, _mm_srli_si128(haut, 8));
  bas = _mm_min_epi16(bas, _mm_srli_si128(bas, 4));
  haut = _mm_max_epi16(haut, _mm_srli_si128(haut, 4));
  bas = _mm_min_epi16(bas, _mm_srli_si128(bas, 2));
  haut = _mm_max_epi16(haut, _mm_srli_si128(haut, 2));
  const int b = static_cast<std::int16_t>(_mm_cvtsi128_si32(bas));
  const int h = static_cast<std::int16_t>(_mm_cvtsi128_si32(haut));
#else
  const auto [pb, ph] = std::minmax_element(p, p + n);
  const int b = *pb;
  const int h = *ph;
#endif
  milieu = static_cast<std::int16_t>((h >> 1) + (b >> 1));
  return static_cast<std::int16_t>(std::max((h - b) >> 1, 1));
}

#if defined(__SSE2__)
// The lowest (or highest, with max) lane of each of eight vectors, as the
// lanes of one: pairs of lanes are folded by unpacking, in three rounds.
template <__m128i (*F)(__m128i, __m128i)>
__m128i Replier(const __m128i* v) {
  __m128i t[4];
  for (int i = 0; i < 4; ++i)
    t[i] =
        F(_mm_unpacklo_epi16(v[2 * i], v[2 * i + 1]), _mm_unpackhi_epi16(v[2 * i], v[2 * i + 1]));
  const __m128i u0 = F(_mm_unpacklo_epi32(t[0], t[1]), _mm_unpackhi_epi32(t[0], t[1]));
  const __m128i u1 = F(_mm_unpacklo_epi32(t[2], t[3]), _mm_unpackhi_epi32(t[2], t[3]));
  return F(_mm_unpacklo_epi64(u0, u1), _mm_unpackhi_epi64(u0, u1));
}

__m128i Min16(__m128i a, __m128i b) {
  return _mm_min_epi16(a, b);
}
__m128i Max16(__m128i a, __m128i b) {
  return _mm_max_epi16(a, b);
}

// Half the swings of eight spans of four pieces of 8 samples, the k-th
// ending with the piece at p + 8 k, and their middles: p - 24 to p + 63 are
// read.
void DemiEtendues8(const std::int16_t* p, std::int16_t* r, std::int16_t* milieux) {
  __m128i v[11];
  for (int i = 0; i < 11; ++i)
    v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8 * (i - 3)));
  // The spans of two pieces first, each in two spans of four.
  __m128i bas2[10];
  __m128i haut2[10];
  for (int k = 0; k < 10; ++k) {
    bas2[k] = _mm_min_epi16(v[k], v[k + 1]);
    haut2[k] = _mm_max_epi16(v[k], v[k + 1]);
  }
  __m128i bas[8];
  __m128i haut[8];
  for (int k = 0; k < 8; ++k) {
    bas[k] = _mm_min_epi16(bas2[k], bas2[k + 2]);
    haut[k] = _mm_max_epi16(haut2[k], haut2[k + 2]);
  }
  // The swing within 16 bits unsigned, halved; at least 1.
  const __m128i plus = Replier<Max16>(haut);
  const __m128i moins = Replier<Min16>(bas);
  const __m128i e = _mm_srli_epi16(_mm_sub_epi16(plus, moins), 1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(r), _mm_max_epi16(e, _mm_set1_epi16(1)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(milieux),
                   _mm_add_epi16(_mm_srai_epi16(plus, 1), _mm_srai_epi16(moins, 1)));
}
#endif

}  // namespace

Conditionnement::Conditionnement(std::uint32_t frequence)
    : largeur_(LargeurMoyenne(frequence)),
      demi_(largeur_ / 2),
      decalage_(DecalageMorceau(frequence)),
      morceau_(1 << decalage_),
      // A centre piece's weights need the swing of every piece in its
      // samples' windows, each the least of the four spans of four pieces
      // that hold it: so much later is a sample's value given. By whole
      // pieces of the edges beyond the half window, so that theirs start
      // where they did.
      retard_(demi_ +
              Fronts::Morceau * ((5 * morceau_ - 2 + Fronts::Morceau - 1) / Fronts::Morceau)),
      // The windows behind the delay, from a piece boundary.
      historique_(
          static_cast<std::size_t>(morceau_ * ((retard_ + demi_ + 2 * morceau_) / morceau_))),
      echantillons_(historique_ + Bloc),
      etendues_(Anneau),
      milieux_(Anneau),
      cumuls_(5 * (static_cast<std::size_t>(2 * demi_ + morceau_) + 1)) {}

void Conditionnement::Traiter(std::size_t n, std::int32_t* y) {
  const std::size_t w = static_cast<std::size_t>(largeur_);
  const std::size_t H = historique_;
  const auto D = static_cast<std::size_t>(retard_);
  const auto h = static_cast<std::size_t>(demi_);
  std::int16_t* x = echantillons_.data();
  // The first samples stand for those before them: a recording that starts
  // on a constant level has no transient.
  if (!amorce_ && n > 0) {
    std::fill(x, x + H, x[H]);
    somme_ = static_cast<std::int64_t>(w) * x[H];
    debut_ = -static_cast<std::int64_t>(H);
    premier_ = debut_ >> decalage_;
    mesures_ = premier_;
    amorce_ = true;
  }
  // x[H + k] is the k-th sample of the block, y[k] belongs to x[H + k - D].
  // The sum stays within 32 bits: W <= 255 samples of 16 bits.
  auto somme = static_cast<std::int32_t>(somme_);
  const auto largeur = static_cast<std::int32_t>(w);
  const std::int16_t* entrant = x + H - D + h;
  const std::int16_t* sortant = x + H - D - h - 1;
  const std::int16_t* centre = x + H - D;
  std::size_t k = 0;
#if defined(__SSE2__)
  // By eight: the differences e - s and the products c W as sums of
  // products of 16-bit pairs, the running sums within the eight, then the
  // sum carried in, which alone goes from one eight to the next.
  {
    const __m128i unMoinsUn = _mm_set1_epi32(0xFFFF0001);
    const __m128i fois = _mm_set1_epi32(largeur);
    __m128i report = _mm_set1_epi32(somme);
    auto prefixe = [](__m128i s) {
      s = _mm_add_epi32(s, _mm_slli_si128(s, 4));
      return _mm_add_epi32(s, _mm_slli_si128(s, 8));
    };
    for (; k + 8 <= n; k += 8) {
      auto charger = [k](const std::int16_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
      };
      const __m128i e = charger(entrant);
      const __m128i s = charger(sortant);
      const __m128i c = charger(centre);
      const __m128i pBas = prefixe(_mm_madd_epi16(_mm_unpacklo_epi16(e, s), unMoinsUn));
      const __m128i pHaut =
          _mm_add_epi32(prefixe(_mm_madd_epi16(_mm_unpackhi_epi16(e, s), unMoinsUn)),
                        _mm_shuffle_epi32(pBas, 0xFF));
      const __m128i bas = _mm_add_epi32(pBas, report);
      const __m128i haut = _mm_add_epi32(pHaut, report);
      report = _mm_add_epi32(report, _mm_shuffle_epi32(pHaut, 0xFF));
      const __m128i zero = _mm_setzero_si128();
      const __m128i cBas = _mm_madd_epi16(_mm_unpacklo_epi16(c, zero), fois);
      const __m128i cHaut = _mm_madd_epi16(_mm_unpackhi_epi16(c, zero), fois);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(y + k), _mm_sub_epi32(cBas, bas));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(y + k + 4), _mm_sub_epi32(cHaut, haut));
    }
    somme = _mm_cvtsi128_si32(report);
  }
#endif
  for (; k < n; ++k) {
    somme += entrant[k] - sortant[k];
    y[k] = largeur * centre[k] - somme;
  }
  somme_ = somme;

  // Each piece the block completes ends a span of four whose swing is
  // measured, eight at a time where they can be.
  const std::int64_t fin = debut_ + static_cast<std::int64_t>(H + n);
  const int d = decalage_;
  for (; (mesures_ + 1) << d <= fin;) {
#if defined(__SSE2__)
    if (d == 3 && mesures_ - 3 >= premier_ && (mesures_ + 8) << d <= fin &&
        Rang(mesures_) + 8 <= Anneau) {
      DemiEtendues8(x + ((mesures_ << d) - debut_), etendues_.data() + Rang(mesures_),
                    milieux_.data() + Rang(mesures_));
      mesures_ += 8;
      continue;
    }
#endif
    const std::int64_t depuis = std::max(premier_, mesures_ - 3);
    etendues_[Rang(mesures_)] = DemiEtendue(x + ((depuis << d) - debut_),
                                            static_cast<std::size_t>((mesures_ + 1 - depuis) << d),
                                            milieux_[Rang(mesures_)]);
    ++mesures_;
  }

  // The values of the block whose windows hold swings far apart are
  // weighted, piece by piece; most blocks hold none.
  const std::int64_t premier = fin - static_cast<std::int64_t>(n + D);
  const std::int64_t dernier = fin - static_cast<std::int64_t>(D);
  // Over the windows of every sample of the centre pieces, whole, that the
  // block's values touch: what a piece decides does not depend on where
  // the blocks fall.
  const auto hh = static_cast<std::int64_t>(h);
  const std::int64_t c0 = premier >> d;
  const std::int64_t c1 = (dernier - 1) >> d;
  const auto [plus, moins] =
      Extremes(std::max(premier_, ((c0 << d) - hh) >> d), ((((c1 + 1) << d) - 1 + hh) >> d) + 3);
  if (plus > Declenche * moins) {
    for (std::int64_t c = c0; c <= c1; ++c) {
      const auto [haut, bas] = Bornes(c);
      if (haut <= Declenche * bas) continue;
      const std::int64_t de = std::max(premier, c << d);
      const std::int64_t a = std::min(dernier, (c + 1) << d);
      Ponderer(c, bas, de, a, y + (de - premier));
    }
  }
  std::memmove(x, x + n, H * sizeof *x);
  debut_ += static_cast<std::int64_t>(n);
}

std::int32_t Conditionnement::Calme(std::int64_t piece) const {
  return std::min(std::min(etendues_[Rang(piece)], etendues_[Rang(piece + 1)]),
                  std::min(etendues_[Rang(piece + 2)], etendues_[Rang(piece + 3)]));
}

std::pair<std::int32_t, std::int32_t> Conditionnement::Extremes(std::int64_t de,
                                                                std::int64_t a) const {
  std::int16_t plus = 0;
  std::int16_t moins = 32767;
  // By the runs that the ring holds in a row, in loops the compiler
  // vectorises.
  for (std::int64_t q = de; q <= a;) {
    const std::size_t r = Rang(q);
    const auto n =
        static_cast<std::size_t>(std::min(a + 1 - q, static_cast<std::int64_t>(Anneau - r)));
    const std::int16_t* e = etendues_.data() + r;
    for (std::size_t k = 0; k < n; ++k) {
      plus = std::max(plus, e[k]);
      moins = std::min(moins, e[k]);
    }
    q += static_cast<std::int64_t>(n);
  }
  return {plus, moins};
}

std::int32_t Conditionnement::Milieu(std::int64_t piece) const {
  std::size_t r = Rang(piece);
  for (std::int64_t i = 1; i < 4; ++i)
    if (etendues_[Rang(piece + i)] < etendues_[r]) r = Rang(piece + i);
  return milieux_[r];
}

std::pair<std::int32_t, std::int32_t> Conditionnement::Bornes(std::int64_t c) const {
  const auto h = static_cast<std::int64_t>(demi_);
  const std::int64_t q0 = std::max(premier_, ((c << decalage_) - h) >> decalage_);
  const std::int64_t q1 = (((c + 1) << decalage_) - 1 + h) >> decalage_;
  std::int32_t plus = 0;
  for (std::int64_t q = q0; q <= q1; ++q) plus = std::max(plus, Calme(q));
  // A quiet span whose middle lies from half to 1.2 times the loudest half
  // swing away from the plain average at the piece's start is a long level
  // of the signal itself (a slow tape), not a dropout, whose quiet samples
  // keep the baseline; further still, it is a hum's crest in a gap, which
  // the weighting keeps from switching.
  const std::int64_t debut = c << decalage_;
  std::int32_t somme = 0;
  for (std::int64_t m = debut - h; m <= debut + h; ++m)
    somme += echantillons_[static_cast<std::size_t>(m - debut_)];
  const std::int32_t base = somme / largeur_;
  std::int32_t moins = plus;
  for (std::int64_t q = q0; q <= q1; ++q) {
    const std::int32_t calme = Calme(q);
    const std::int32_t ecart = std::abs(Milieu(q) - base);
    const bool palier = 2 * ecart > plus && 5 * ecart <= 6 * plus;
    if (calme > 1 && calme * Plat >= plus && !palier) moins = std::min(moins, calme);
  }
  return {plus, moins};
}

void Conditionnement::Ponderer(std::int64_t c, std::int32_t moins, std::int64_t premier,
                               std::int64_t fin, std::int32_t* y) {
  const auto h = static_cast<std::int64_t>(demi_);
  const auto b = static_cast<std::int64_t>(morceau_);
  // The baseline is the weighted least-squares line through the window,
  // taken at its centre: with the weights leaning to one side, a mean
  // would take a hum's slope for a level. Running sums over every window
  // of the piece, from b c - h to b c + b - 1 + h, of the weights, their
  // moments and those of the weighted samples, the index j from there.
  const std::int64_t s0 = b * c - h;
  const auto longueur = static_cast<std::size_t>(2 * h + b);
  double* sommes = cumuls_.data();
  std::array<double*, 5> S;
  for (std::size_t i = 0; i < S.size(); ++i) {
    S[i] = sommes + i * (longueur + 1);
    S[i][0] = 0;
  }
  for (std::size_t j = 0; j < longueur; ++j) {
    const std::int64_t a = s0 + static_cast<std::int64_t>(j);
    const std::int32_t calme = Calme(std::max(a >> decalage_, premier_));
    const double r = std::min(1.0, Poids * moins / calme);
    const double p = r * r;
    const double t = static_cast<double>(j);
    const double v = echantillons_[static_cast<std::size_t>(a - debut_)];
    S[0][j + 1] = S[0][j] + p;
    S[1][j + 1] = S[1][j] + p * t;
    S[2][j + 1] = S[2][j] + p * t * t;
    S[3][j + 1] = S[3][j] + p * v;
    S[4][j + 1] = S[4][j] + p * t * v;
  }
  for (std::int64_t m = premier; m < fin; ++m) {
    const auto j = static_cast<std::size_t>(m - b * c);
    const auto f = j + static_cast<std::size_t>(2 * h + 1);
    const double centre = static_cast<double>(j) + static_cast<double>(h);
    auto somme = [&](std::size_t i) { return S[i][f] - S[i][j]; };
    const double s0w = somme(0);
    const double t1 = somme(1) - centre * s0w;
    const double t2 = somme(2) - 2 * centre * somme(1) + centre * centre * s0w;
    const double x0 = somme(3);
    const double y1 = somme(4) - centre * x0;
    const double det = s0w * t2 - t1 * t1;
    const double base = det > 1e-9 * s0w * t2 ? (t2 * x0 - t1 * y1) / det : x0 / s0w;
    y[m - premier] = largeur_ * echantillons_[static_cast<std::size_t>(m - debut_)] -
                     static_cast<std::int32_t>(std::lround(largeur_ * base));
  }
}

void Conditionnement::Refleter(std::size_t n) {
  // The last samples stand before Place(), the last of all just before it.
  const std::int16_t* h = echantillons_.data();
  for (std::size_t k = 0; k < n; ++k) Place()[k] = h[historique_ - 2 - k];
}

Fronts::Fronts(std::uint32_t frequence, int echelle)
    : echelle_(echelle),
      // Unknown until the first samples, which bring it down.
      plancher_(1e12),
      // Below 4 in sample units the floor is quantisation.
      plancherMin_(4.0 * echelle),
      // The noise floor may rise by e in 0.5 s, and only near silence.
      montee_(Exponentielle(Morceau / (0.5 * Frequence(frequence)))),
      hauts_(passe_.cretes.size() / (64 / Morceau) + 1),
      enveloppes_(passe_.cretes.size()),
      bruits_(passe_.cretes.size()),
      bas_(passe_.cretes.size() / (64 / Morceau) + 1),
      pics_(passe_.cretes.size() + 1),
      cretesLues_(passe_.cretes.size() + 1),
      clics_(passe_.cretes.size()),
      paires_(passe_.cretes.size()),
      planchers_(passe_.cretes.size()),
      niveaux_(passe_.cretes.size()),
      seuils_(passe_.cretes.size()),
      limites_(passe_.cretes.size()),

      // A conditioned sample lies within 2 W 32768: so shifted, within 16
      // bits, to 4 units of a sample at most.
      decalage_(std::bit_width(static_cast<unsigned>(echelle)) + 1),
      reduction_(std::ldexp(1.0, -decalage_)),
      travail_(Travail) {}

namespace {

// Bit i set where sample 64 w + i has another sign than the one before it;
// never at the very first sample.
std::uint64_t Changements(const std::uint64_t* negatifs, std::size_t w) {
  const std::uint64_t avant = w == 0 ? negatifs[0] & 1 : negatifs[w - 1] >> 63;
  return negatifs[w] ^ (negatifs[w] << 1 | avant);
}

}  // namespace

Fronts::Passe::Passe()
    : negatifs(Travail / 64 + 2),
      // Uninitialised: only the crossings of a pass are written, and read.
      croisements(std::make_unique_for_overwrite<std::int32_t[]>(3 * Travail)),
      cretes(Bloc / Morceau + 4),
      reduits((Bloc / Morceau + 4) * Morceau) {}

double Fronts::SeuilBas() const {
  return AuDessusDuBruit * (plancherSur_ ? plancher_ : plancherMin_);
}

void Fronts::Lire(const Passe& p, std::vector<Front>& sortie) {
  const std::size_t nombre = p.nombre;
  if (nombre == 0) return;
  const std::size_t dernier = p.dernier;
  // Inline the samples are at hand; in a thread of its own, the crossings
  // that the first half kept.
  const std::int32_t* v = &p == &passe_ ? travail_.data() : nullptr;
  const std::int32_t* croisement = p.croisements.get();
  // The thresholds of every piece first, in steps: what does not depend on
  // the few states carried from piece to piece is worked out for the whole
  // pass in loops without a branch, the states in short serial ones; then
  // the masks of the samples past the thresholds; then the edges, from mask
  // to mask, the trigger's state the only thing carried.
  //
  // The peaks as doubles, one place on: crete[0] the last piece read as it
  // counted, crete[i + 1] piece i's, clipped at its click level.
  double* const pic = pics_.data();
  double* const crete = cretesLues_.data();
  double* const clic = clics_.data();
  pic[0] = cretePrecedente_;
  for (std::size_t i = 0; i < nombre + 2; ++i) pic[i + 1] = p.cretes[i];
  // Each piece's click level as if its left neighbour counted its whole
  // peak and no click across two pieces came before it (so it is for all
  // but the few that the serial step below sees), and the level that two
  // pieces in a row must pass to be a click across both.
  const double minimum = plancherMin_;
  double* const paires = paires_.data();
  for (std::size_t i = 0; i < nombre; ++i) {
    const double gauche = pic[i];
    clic[i] = Clic * Plus(Plus(gauche, pic[i + 2]), minimum);
    paires[i] = Clic * Plus(Plus(gauche, pic[i + 3]), minimum);
    crete[i + 1] = pic[i + 1];
  }
  crete[0] = cretePrecedente_;
  // A click: far beyond both neighbours; its samples switch nothing, and
  // its piece counts as the level it was judged against, so that the
  // threshold there stays the signal's (lifted by the click, it lost a weak
  // level beside it). One across two pieces is far beyond those on either
  // side of the two.
  double paire = paire_;
  bool exact = paire == 0;
  for (std::size_t i = 0; i < nombre; ++i) {
    // As worked out above: the left neighbour counted whole, no pair
    // before, and neither a click nor the first of a pair.
    if (exact && pic[i + 1] <= clic[i] && (pic[i + 1] <= paires[i] || pic[i + 2] <= paires[i]))
      continue;
    const double gauche = crete[i];
    const double droite = pic[i + 2];
    double reference = std::max(std::max(gauche, droite), minimum);
    if (paire > 0) {
      reference = paire;
      paire = 0;
    } else {
      const double autour = std::max(std::max(gauche, pic[i + 3]), minimum);
      if (pic[i + 1] > Clic * autour && droite > Clic * autour) {
        reference = autour;
        paire = autour;
      }
    }
    clic[i] = Clic * reference;
    crete[i + 1] = pic[i + 1] > clic[i] ? reference : pic[i + 1];
    exact = paire == 0 && crete[i + 1] == pic[i + 1];
  }
  // The noise floor, which only the quiet pieces move.
  double plancher = plancher_;
  double auDessus = AuDessusDuBruit * plancher;
  for (std::size_t i = 0; i < nombre; ++i) {
    const double c = crete[i + 1];
    if (c < auDessus) {
      plancher = c < plancher ? std::max(c, minimum) : plancher * montee_;
      auDessus = AuDessusDuBruit * plancher;
    }
    planchers_[i] = plancher;
  }
  // The envelope: the lower of the peaks on either side. Where the level
  // changes abruptly, a piece holds levels of both, or a short dropout all
  // of one piece: the quiet ones switch at the threshold of the quietest
  // piece of the three, unless that is so far below as to be the hiss after
  // the signal.
  double* const enveloppes = enveloppes_.data();
  double* const niveaux = niveaux_.data();
  for (std::size_t i = 0; i < nombre; ++i) {
    const double gauche = crete[i];
    const double c = crete[i + 1];
    const double droite = pic[i + 2];
    const double enveloppe = Moins(Plus(gauche, c), Plus(c, droite));
    const double calme = Moins(Moins(gauche, c), droite);
    enveloppes[i] = enveloppe;
    const bool brusque = (Brusque * calme < enveloppe) & (Profond * calme >= enveloppe);
    niveaux[i] = brusque ? calme : enveloppe;
  }
  // The floor counts once a signal well above it was seen: a recording that
  // starts on its signal has its first floor at the signal's own lowest
  // peaks, which would hold the trigger at half the envelope, where the
  // short levels of a narrow band (8 kHz, a telephone line) do not reach.
  // Once it counts it always does.
  std::size_t sur = 0;
  if (!plancherSur_) {
    double enveloppeMax = enveloppeMax_;
    for (; sur < nombre; ++sur) {
      enveloppeMax = std::max(enveloppeMax, enveloppes[sur]);
      if (enveloppeMax > AuDessusDuBruit * planchers_[sur]) break;
    }
    enveloppeMax_ = enveloppeMax;
    plancherSur_ = sur < nombre;
  }
  // Below the silence threshold nothing switches; a noise floor near the
  // signal's is bounded by the envelope, but never below quantisation.
  double* const bruits = bruits_.data();
  const double quantification = AuDessusDuBruit * minimum;
  for (std::size_t i = 0; i < nombre; ++i) {
    const double bruit = i < sur ? quantification : AuDessusDuBruit * planchers_[i];
    const double niveau = niveaux[i];
    bruits[i] = bruit;
    seuils_[i] = static_cast<std::int16_t>(
        reduction_ * Plus(Plus(Hysteresis * niveau, Moins(bruit, 0.5 * niveau)), quantification));
    limites_[i] = static_cast<std::int16_t>(Moins(reduction_ * clic[i], 32767.0));
  }
  constexpr std::size_t ParMot = 64 / Morceau;
  const std::size_t mots = (nombre + ParMot - 1) / ParMot;
  // Words of four whole pieces, all but the last, without a test per piece.
  const std::size_t entiers = nombre > 0 ? (nombre - 1) / ParMot : 0;
  for (std::size_t w = 0; w < entiers; ++w) {
    std::uint64_t motHauts = 0;
    std::uint64_t motBas = 0;
    for (std::size_t q = 0; q < ParMot; ++q) {
      const std::size_t i = ParMot * w + q;
      std::uint32_t hauts = 0;
      std::uint32_t bas = 0;
      Masques(p.reduits.data() + i * Morceau, Morceau, seuils_[i], limites_[i],
              p.cretes[i] >> decalage_, hauts, bas);
      motHauts |= std::uint64_t{hauts} << (Morceau * q);
      motBas |= std::uint64_t{bas} << (Morceau * q);
    }
    hauts_[w] = motHauts;
    bas_[w] = motBas;
  }
  for (std::size_t w = entiers; w < mots; ++w) {
    std::uint64_t motHauts = 0;
    std::uint64_t motBas = 0;
    for (std::size_t q = 0; q < ParMot && ParMot * w + q < nombre; ++q) {
      const std::size_t i = ParMot * w + q;
      const std::size_t taille = i + 1 < nombre ? std::size_t{Morceau} : dernier;
      std::uint32_t hauts = 0;
      std::uint32_t bas = 0;
      Masques(p.reduits.data() + i * Morceau, taille, seuils_[i], limites_[i],
              p.cretes[i] >> decalage_, hauts, bas);
      motHauts |= std::uint64_t{hauts} << (Morceau * q);
      motBas |= std::uint64_t{bas} << (Morceau * q);
    }
    hauts_[w] = motHauts;
    bas_[w] = motBas;
  }
  bool haut = haut_;
  double bruitDivise = -1;
  float bruitLu = 0;
  for (std::size_t w = 0; w < mots; ++w) {
    const std::uint64_t hauts = hauts_[w];
    const std::uint64_t bas = bas_[w];
    std::uint64_t candidats = haut ? bas : hauts;
    while (candidats != 0) {
      const int k = std::countr_zero(candidats);
      // The crossing through zero just before the sample that switched: the
      // last sample of the other sign among the Queue before it.
      const auto s = static_cast<std::ptrdiff_t>(Queue + 64 * w) + k;
      const auto premier = static_cast<std::size_t>(s - Queue);
      const std::size_t mot = premier / 64;
      const unsigned reste = premier % 64;
      std::uint64_t signes = p.negatifs[mot] >> reste;
      if (reste != 0) signes |= p.negatifs[mot + 1] << (64 - reste);
      if (haut) signes = ~signes;
      // The frame in integers, then its fraction: the same time whatever
      // frame the pass began on, so that the input buffer's size changes
      // no last bit of it.
      std::int64_t trame = p.debut + s - Queue;
      double fraction = 0;
      if (signes != 0) {
        const std::size_t j = premier + static_cast<std::size_t>(63 - std::countl_zero(signes)) + 1;
        trame = p.debut + static_cast<std::int64_t>(j - 1) - Queue;
        // Samples j - 1 and j: inline the samples themselves, else those
        // kept at the change at j, which follows the previous edge's.
        if (v == nullptr) {
          while (croisement[0] != static_cast<std::int32_t>(j)) croisement += 3;
        }
        const std::int32_t a = v != nullptr ? v[j - 1] : croisement[1];
        const std::int32_t b = v != nullptr ? v[j] : croisement[2];
        fraction = !haut ? static_cast<double>(-a) / static_cast<double>(b - a)
                         : static_cast<double>(a) / static_cast<double>(a - b);
      }
      haut = !haut;
      // In sample units only for the pieces that switch: two divisions a
      // piece less.
      // The silence threshold seldom changes from piece to piece: its
      // division only where it does.
      const std::size_t morceau = premier / Morceau;
      const double bruit = std::min(bruits[morceau], 32768.0 * echelle_);
      if (bruit != bruitDivise) {
        bruitDivise = bruit;
        bruitLu = static_cast<float>(bruit / echelle_);
      }
      sortie.push_back({static_cast<double>(trame) + fraction, haut,
                        static_cast<float>(enveloppes[morceau] / echelle_), bruitLu});
      // The other level's samples after this one (none after the last bit).
      const std::uint64_t apres = ~((std::uint64_t{2} << k) - 1);
      candidats = (haut ? bas : hauts) & apres;
    }
  }
  cretePrecedente_ = crete[nombre];
  paire_ = paire;
  plancher_ = plancher;
  enveloppe_ = enveloppes[nombre - 1];
  haut_ = haut;
}

namespace {

std::int16_t Reduit(std::int32_t y, int decalage) {
  return static_cast<std::int16_t>(std::clamp(y >> decalage, -32767, 32767));
}

// The peak of a reduced piece.
std::int32_t Crete(const std::int16_t* r, std::size_t taille) {
#if defined(__SSE2__)
  if (taille == Fronts::Morceau) {
    // The peak is the largest of the samples and of their opposites.
    __m128i plus = _mm_setzero_si128();
    __m128i moins = _mm_setzero_si128();
    for (int g = 0; g < Fronts::Morceau; g += 8) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + g));
      plus = _mm_max_epi16(plus, a);
      moins = _mm_min_epi16(moins, a);
    }
    plus = _mm_max_epi16(plus, _mm_sub_epi16(_mm_setzero_si128(), moins));
    plus = _mm_max_epi16(plus, _mm_srli_si128(plus, 8));
    plus = _mm_max_epi16(plus, _mm_srli_si128(plus, 4));
    plus = _mm_max_epi16(plus, _mm_srli_si128(plus, 2));
    return std::max(0, static_cast<int>(static_cast<std::int16_t>(_mm_extract_epi16(plus, 0))));
  }
#endif
  int c = 0;
  for (std::size_t k = 0; k < taille; ++k) c = std::max(c, std::abs(int{r[k]}));
  return c;
}

}  // namespace

std::size_t Fronts::Reduire(Passe& passe, std::size_t morceaux) const {
  static_assert(Queue % 64 == 0, "the pieces after the Queue start on a word of signs");
  const std::int32_t* y = travail_.data() + Queue;
  std::int16_t* r = passe.reduits.data();
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i d = _mm_cvtsi32_si128(decalage_);
  // -32768 is kept out, so that its opposite is a level too.
  const __m128i plancher = _mm_set1_epi16(-32767);
  const auto reduire = [&](const std::int32_t* m) {
    const __m128i a = _mm_sra_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m)), d);
    const __m128i b = _mm_sra_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m + 4)), d);
    return _mm_max_epi16(_mm_packs_epi32(a, b), plancher);
  };
  // A pass read in another thread is stored past the cache: its lines were
  // last read by the other core, and fetching them back only to overwrite
  // them costs more than the rest of the work.
  const bool loin = &passe != &passe_ && reinterpret_cast<std::uintptr_t>(r) % 16 == 0;
  const auto ranger = [loin](std::int16_t* o, __m128i v) {
    if (loin) {
      _mm_stream_si128(reinterpret_cast<__m128i*>(o), v);
    } else {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
    }
  };
  // Eight pieces at a time, their samples loaded once: reduced, their signs
  // (the shift and the packing keep them) for the words of negatifs after
  // the Queue, and the largest magnitude of each piece, the eight folded
  // into one vector.
  for (; i + 8 <= morceaux; i += 8) {
    __m128i pics[8];
    std::array<std::uint64_t, 2> signes{};
    for (std::size_t q = 0; q < 8; ++q) {
      const std::size_t k = (i + q) * Morceau;
      const __m128i a = reduire(y + k);
      const __m128i b = reduire(y + k + 8);
      ranger(r + k, a);
      ranger(r + k + 8, b);
      pics[q] = _mm_max_epi16(_mm_max_epi16(a, b),
                              _mm_sub_epi16(_mm_setzero_si128(), _mm_min_epi16(a, b)));
      signes[q / 4] |= static_cast<std::uint64_t>(
                           static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(a, b))))
                       << (Morceau * (q % 4));
    }
    const __m128i c = Replier<Max16>(pics);
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(passe.cretes.data() + i),
                     _mm_sll_epi32(_mm_unpacklo_epi16(c, zero), d));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(passe.cretes.data() + i + 4),
                     _mm_sll_epi32(_mm_unpackhi_epi16(c, zero), d));
    passe.negatifs[Queue / 64 + i / 4] = signes[0];
    passe.negatifs[Queue / 64 + i / 4 + 1] = signes[1];
  }
  for (std::size_t k = i * Morceau; k < morceaux * Morceau; k += 8)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r + k), reduire(y + k));
  // Those stores are seen by the other thread before the pass is handed
  // over.
  if (loin) _mm_sfence();
#else
  for (std::size_t k = 0; k < morceaux * Morceau; ++k) r[k] = Reduit(y[k], decalage_);
#endif
  const std::size_t faits = i / 4;
  for (; i < morceaux; ++i) passe.cretes[i] = Crete(r + i * Morceau, Morceau) << decalage_;
  return faits;
}

void Fronts::Signes(Passe& p, std::size_t mot, std::size_t n) const {
  const std::int32_t* v = travail_.data();
#if defined(__SSE2__)
  // Packed with saturation down to bytes, the signs stay.
  for (; 64 * mot + 64 <= n; ++mot) {
    const std::int32_t* m = v + 64 * mot;
    std::uint64_t bits = 0;
    for (int g = 0; g < 64; g += 16) {
      auto paire = [m, g](int h) {
        return _mm_packs_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m + g + h)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + g + h + 4)));
      };
      const __m128i octets = _mm_packs_epi16(paire(0), paire(8));
      bits |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(octets)))
              << g;
    }
    p.negatifs[mot] = bits;
  }
#endif
  for (; 64 * mot < n; ++mot) {
    std::uint64_t bits = 0;
    for (std::size_t k = 0; k < 64 && 64 * mot + k < n; ++k)
      bits |= static_cast<std::uint64_t>(v[64 * mot + k] < 0) << k;
    p.negatifs[mot] = bits;
  }
}

void Fronts::Croiser(Passe& p, std::size_t n) const {
  const std::int32_t* v = travail_.data();
  std::int32_t* c = p.croisements.get();
  const std::size_t mots = (n + 63) / 64;
  for (std::size_t w = 0; w < mots; ++w) {
    std::uint64_t changements = Changements(p.negatifs.data(), w);
    if (64 * w + 64 > n) changements &= (std::uint64_t{1} << (n - 64 * w)) - 1;
    for (; changements != 0; changements &= changements - 1) {
      const std::size_t j = 64 * w + static_cast<std::size_t>(std::countr_zero(changements));
      c[0] = static_cast<std::int32_t>(j);
      c[1] = v[j - 1];
      c[2] = v[j];
      c += 3;
    }
  }
}

void Fronts::Traiter(std::size_t n, std::int64_t t0, std::vector<Front>& sortie) {
  if (Preparer(passe_, n, t0)) Lire(passe_, sortie);
  Reporter(passe_);
}

void Fronts::Finir(std::vector<Front>& sortie) {
  if (PreparerFin(passe_)) Lire(passe_, sortie);
}

bool Fronts::Preparer(Passe& p, std::size_t n, std::int64_t t0) {
  if (attente_ == 0) debutAttente_ = t0;
  const std::size_t total = attente_ + n;
  const std::size_t morceaux = total / Morceau;
  p.lus = 0;
  if (morceaux < 3) {
    attente_ = total;
    p.nombre = 0;
    return false;
  }
  // The Queue's signs, then those after the words that Reduire gave.
  const std::size_t faits = Reduire(p, morceaux);
  Signes(p, 0, Queue);
  Signes(p, Queue / 64 + faits, Queue + total);
  if (&p != &passe_) Croiser(p, Queue + total);
  // Every piece but the last two, which wait for their right neighbours.
  p.nombre = morceaux - 2;
  p.dernier = Morceau;
  p.debut = debutAttente_;
  p.lus = (morceaux - 2) * Morceau;
  attente_ = total - p.lus;
  debutAttente_ += static_cast<std::int64_t>(p.lus);
  return true;
}

void Fronts::Reporter(const Passe& p) {
  if (p.lus == 0) return;
  std::memmove(travail_.data(), travail_.data() + p.lus, (Queue + attente_) * sizeof(std::int32_t));
}

bool Fronts::PreparerFin(Passe& p) {
  p.lus = 0;
  p.nombre = 0;
  if (attente_ == 0) return false;
  const std::int32_t* v = travail_.data() + Queue;
  std::int16_t* r = p.reduits.data();
  for (std::size_t k = 0; k < attente_; ++k) r[k] = Reduit(v[k], decalage_);
  const std::size_t nombre = (attente_ + Morceau - 1) / Morceau;
  for (std::size_t i = 0; i < nombre; ++i) {
    const std::size_t d = i * Morceau;
    p.cretes[i] = Crete(r + d, std::min<std::size_t>(Morceau, attente_ - d)) << decalage_;
  }
  // The last piece is its own right neighbours.
  p.cretes[nombre] = p.cretes[nombre - 1];
  p.cretes[nombre + 1] = p.cretes[nombre - 1];
  Signes(p, 0, Queue + attente_);
  if (&p != &passe_) Croiser(p, Queue + attente_);
  p.nombre = nombre;
  p.dernier = attente_ - (nombre - 1) * Morceau;
  p.debut = debutAttente_;
  attente_ = 0;
  return true;
}

void Cycles::Oublier() {
  etats_ = {};
}

void Cycles::Reprendre(int p, double temps) {
  etats_ = {};
  Etat& e = etats_[static_cast<std::size_t>(p)];
  e.debutVu = true;
  e.debut = temps;
}

bool EssayerSynchro(std::span<const double, 18> c, Synchro& s) {
  // The bits of 0 and 1, from k on, fit their mean shapes: the worst
  // distance, and whether the shapes lie far enough apart.
  const auto essayer = [&](int k0) {
    Forme un;
    Forme zero;
    int uns = 0;
    for (int k = k0; k < 9; ++k) {
      Forme& f = k % 2 == 0 ? un : zero;
      f.c1 += c[2 * k];
      f.c2 += c[2 * k + 1];
      uns += k % 2 == 0;
    }
    const int zeros = 4;
    s.un = {un.c1 / uns, un.c2 / uns};
    s.zero = {zero.c1 / zeros, zero.c2 / zeros};
    s.distance = std::abs(s.un.c1 - s.zero.c1) + std::abs(s.un.c2 - s.zero.c2);
    const double bit = (s.un.c1 + s.un.c2 + s.zero.c1 + s.zero.c2) / 2;
    if (!(s.distance >= DistanceMin * bit)) return false;
    s.ecart = 0;
    for (int k = k0; k < 9; ++k) {
      const Forme& f = k % 2 == 0 ? s.un : s.zero;
      s.ecart = std::max(s.ecart, std::abs(c[2 * k] - f.c1) + std::abs(c[2 * k + 1] - f.c2));
    }
    return s.ecart <= EcartMax * s.distance;
  };
  if (essayer(0)) return true;
  // The end-of-leader 1 follows the leader's cycles: a codec or a narrow
  // band smears that change of frequency. The shapes then come from 55h
  // alone, and that bit need only lean to the 1.
  if (!essayer(1)) return false;
  const double d1 = std::abs(c[0] - s.un.c1) + std::abs(c[1] - s.un.c2);
  const double d0 = std::abs(c[0] - s.zero.c1) + std::abs(c[1] - s.zero.c2);
  s.ecart = std::max(s.ecart, d1);
  return d1 < d0;
}

bool Leader::Ajouter(const Cycle& c) {
  const double L = c.Longueur();
  // Once the run is long, a cycle of it split in two (a click) or two of
  // them joined (crossings a codec or a band lost) do not end it: else
  // such a fault in the last cycles of a leader would lose its record.
  const bool etabli = run_ >= CyclesMin;
  if (etabli && std::abs(L - 2 * moyenne_) <= ToleranceFusion * 2 * moyenne_) {
    morceau_ = 0;
    run_ += 2;
  } else if (etabli && morceau_ == 0 && L < (1 - ToleranceLeader) * moyenne_) {
    morceau_ = L;
  } else if (morceau_ > 0 && std::abs(morceau_ + L - moyenne_) <= ToleranceLeader * moyenne_) {
    morceau_ = 0;
    ++run_;
  } else if (run_ == 0 || std::abs(L - moyenne_) > ToleranceLeader * moyenne_) {
    morceau_ = 0;
    run_ = 1;
    moyenne_ = L;
    debutRun_ = c.debut;
  } else {
    morceau_ = 0;
    ++run_;
    moyenne_ += (L - moyenne_) / 8;
  }
  if (run_ >= CyclesMin) reference_ = moyenne_;
  const auto ici = static_cast<std::size_t>(nombre_ % Memoire);
  cycles_[ici] = c;
  moyennes_[ici] = moyenne_;
  runs_[ici] = run_;
  debutsRun_[ici] = debutRun_;
  ++nombre_;
  // The 18 last cycles as the end-of-leader 1 and 55h, after 2 of leader.
  if (nombre_ < 20) return false;
  double ecart = 0;
  if (FinDeLeader(nombre_ - 18, ecart) && Essayer(nombre_ - 18, -1, ecart)) return true;
  // A click or a codec may split a cycle of those in two pieces, one of
  // them shorter than any cycle of the leader: the 19 last, with such a
  // pair joined. The leader before them is tried once for all the pairs:
  // in noise, which ends no leader, that is all there is to do.
  if (nombre_ < 23 || !FinDeLeader(nombre_ - 19, ecart)) return false;
  const double m = moyennes_[Rang(nombre_ - 20)];
  for (int j = 0; j < 18; ++j) {
    const std::int64_t k = nombre_ - 19 + j;
    const double court = std::min(cycles_[Rang(k)].Longueur(), cycles_[Rang(k + 1)].Longueur());
    if (court < Piece * m && Essayer(nombre_ - 19, j, ecart)) return true;
  }
  return false;
}

Cycle Leader::CycleFenetre(std::int64_t s, int fusion, int k) const {
  if (fusion < 0 || k < fusion) return cycles_[Rang(s + k)];
  if (k > fusion) return cycles_[Rang(s + k + 1)];
  const Cycle& a = cycles_[Rang(s + k)];
  return {a.debut, a.milieu, cycles_[Rang(s + k + 1)].fin};
}

bool Leader::FinDeLeader(std::int64_t s, double& ecart) const {
  const std::size_t avant = Rang(s - 1);
  if (runs_[avant] < CyclesMin || s < 4) return false;
  const double m = moyennes_[avant];
  ecart = 0;
  for (std::int64_t k = s - 2; k < s; ++k) {
    const double L = cycles_[Rang(k)].Longueur();
    if (std::abs(L - m) > ToleranceFinLeader * m) return false;
    // Against the same cycle of the leader unit before: a leader may
    // alternate two cycles.
    ecart += std::abs(L - cycles_[Rang(k - 2)].Longueur()) / m;
  }
  return true;
}

bool Leader::Essayer(std::int64_t s, int fusion, double ecartLeader) {
  const std::size_t avant = Rang(s - 1);
  const double m = moyennes_[avant];
  std::array<double, 18> longueurs;
  for (int k = 0; k < 18; ++k)
    longueurs[static_cast<std::size_t>(k)] = CycleFenetre(s, fusion, k).Longueur();
  if (!EssayerSynchro(std::span<const double, 18>(longueurs), synchro_)) return false;
  synchro_.avant = ecartLeader;
  synchro_.hautsUn = {};
  synchro_.hautsZero = {};
  for (int k = 0; k < 18; ++k) {
    const Cycle c = CycleFenetre(s, fusion, k);
    Forme& f = (k / 2) % 2 == 0 ? synchro_.hautsUn : synchro_.hautsZero;
    (k % 2 == 0 ? f.c1 : f.c2) += (c.milieu - c.debut) / ((k / 2) % 2 == 0 ? 5 : 4);
  }
  debutRun_ = debutsRun_[avant];
  cyclesLeader_ = runs_[avant];
  periodeLeader_ = m;
  debutSynchro_ = s;
  fusion_ = fusion;
  return true;
}

Cycle Leader::CycleSynchro(int k) const {
  return CycleFenetre(debutSynchro_, fusion_, k);
}

void Leader::Oublier() {
  *this = Leader{};
}

void Bits::Apprendre(const Synchro& s) {
  formes_[1] = s.un;
  formes_[0] = s.zero;
  hautsUn_ = s.hautsUn;
  hautsZero_ = s.hautsZero;
  base_ = 1;
  inverseBase_ = 1;
  enAttente_ = 0;
  debutDevine_ = std::numeric_limits<double>::lowest();
  niveauMin_ = std::min({s.hautsUn.c1, s.un.c1 - s.hautsUn.c1, s.hautsUn.c2, s.un.c2 - s.hautsUn.c2,
                         s.hautsZero.c1, s.zero.c1 - s.hautsZero.c1, s.hautsZero.c2,
                         s.zero.c2 - s.hautsZero.c2});
  reserve_.clear();
  refRang_ = -1;
  rang_ = 0;
  doute_ = false;
  paireSimple_ = false;
  vus_ = 0;
  baseSure_ = 1;
  inverseSure_ = 1;
  Mesurer();
}

void Bits::Mesurer() {
  const Forme& un = formes_[1];
  const Forme& zero = formes_[0];
  plusLong_ = std::max({un.c1, un.c2, zero.c1, zero.c2});
  plusCourt_ = std::min({un.c1, un.c2, zero.c1, zero.c2});
  inverseDistance_ = 1 / (std::abs(un.c1 - zero.c1) + std::abs(un.c2 - zero.c2));
  inverses_[1] = 1 / (un.c1 + un.c2);
  inverses_[0] = 1 / (zero.c1 + zero.c2);
  longueurCommune_ = LongueurCommune();
}

Bits::Lecture Bits::Evaluer(double c1, double c2) const {
  // At the time base.
  const double x1 = c1 * inverseBase_;
  const double x2 = c2 * inverseBase_;
  const double d1 = std::abs(x1 - formes_[1].c1) + std::abs(x2 - formes_[1].c2);
  const double d0 = std::abs(x1 - formes_[0].c1) + std::abs(x2 - formes_[0].c2);
  Lecture l;
  l.valeur = d1 <= d0 ? 1 : 0;
  l.marge = std::min(std::abs(d0 - d1) * inverseDistance_, 1.0);
  l.ecart = std::min(d0, d1) * inverseDistance_;
  return l;
}

void Bits::Emettre(const Cycle& premier, const Cycle& milieu, const Cycle& dernier, int valeur,
                   double marge, BitLu& b) {
  b.valeur = valeur;
  b.marge = premier.debut == debutDevine_ ? std::min(marge, MargeDevinee) : marge;
  b.debut = premier.debut;
  b.milieu = dernier.milieu;
  const double x1 = (milieu.fin - premier.debut) * inverseBase_;
  const double x2 = (dernier.fin - milieu.fin) * inverseBase_;
  // The time base follows the speed from the bits that fit their shape; a
  // shape follows only the bits that are clearly its own, and what is
  // derived from the shapes is measured anew every 16 bits, as they move
  // slowly.
  const auto v = static_cast<std::size_t>(valeur);
  Forme& f = formes_[v];
  // Not from a bit in doubt, nor in a stretch of them, nor from one whose
  // length is far from its shape's, which noise may have made: a tape's
  // speed cannot jump.
  const double rapport = (x1 + x2) * inverses_[v];
  if (marge >= MargeBase && !doute_ && std::abs(rapport - 1) <= PasBase) {
    base_ += ((x1 + x2) * base_ * inverses_[v] - base_) * (1.0 / 8);
    // The base moves by a little each bit: one Newton step from the last
    // inverse is the new one, without a division in the bits' chain.
    inverseBase_ *= 2 - base_ * inverseBase_;
  }
  if (marge > 0.5 && !doute_) {
    f.c1 += (x1 - f.c1) * (1.0 / 32);
    f.c2 += (x2 - f.c2) * (1.0 / 32);
  }
  if (++depuisMesure_ == 16) {
    depuisMesure_ = 0;
    Mesurer();
    inverseBase_ = 1 / base_;
  }
}

double Bits::Hauts(int valeur, const Cycle& premier, const Cycle& second) const {
  const Forme& h = valeur ? hautsUn_ : hautsZero_;
  return (std::abs((premier.milieu - premier.debut) * inverseBase_ - h.c1) +
          std::abs((second.milieu - second.debut) * inverseBase_ - h.c2)) *
         inverseDistance_;
}

bool Bits::Entier(const Cycle& a, const Cycle& m, const Cycle& d, BitLu& b) const {
  // As long as a bit, and the two cycles after it a bit that fits.
  const double L = a.Longueur() * inverseBase_;
  const double bit = 0.5 * (formes_[1].c1 + formes_[1].c2 + formes_[0].c1 + formes_[0].c2);
  if (std::abs(L - bit) > 0.15 * bit || Evaluer(m.Longueur(), d.Longueur()).ecart > Ajuste) {
    return false;
  }
  // Its value by its first level, nearer that of a 1 or of a 0; in doubt
  // always, since a crossing was guessed.
  const double h = (a.milieu - a.debut) * inverseBase_;
  const double ecart = std::abs(hautsUn_.c1 - hautsZero_.c1);
  if (ecart <= 0) return false;
  b.valeur = std::abs(h - hautsUn_.c1) < std::abs(h - hautsZero_.c1) ? 1 : 0;
  b.marge = std::min(std::abs(std::abs(h - hautsUn_.c1) - std::abs(h - hautsZero_.c1)) / ecart,
                     MargeDevinee);
  b.debut = a.debut;
  b.milieu = a.milieu;
  return true;
}

bool Bits::Fondu(const Cycle& a, const Cycle& m, const Cycle& d, BitLu& b, Cycle& suivant) const {
  // At the time base: a and m as far as m ends, the cycle after them, the
  // first level of a.
  const double A = a.Longueur() * inverseBase_;
  const double T = (m.fin - a.debut) * inverseBase_;
  const double D = d.Longueur() * inverseBase_;
  const double h = (a.milieu - a.debut) * inverseBase_;
  // For each value of the bit, the best fit of any next bit: a ends within
  // the bit's second cycle, a and m span the bit and the next one's first
  // cycle, d is that one's second cycle, and a's first level is the bit's.
  std::array<double, 2> meilleur = {Infini, Infini};
  std::array<const Forme*, 2> apres = {&formes_[0], &formes_[0]};
  for (int v = 0; v < 2; ++v) {
    const Forme& f = v ? formes_[1] : formes_[0];
    if (A <= 0.9 * f.c1 || A >= f.c1 + f.c2) continue;
    const double premier = std::abs(h - (v ? hautsUn_ : hautsZero_).c1);
    for (const Forme* g : {&formes_[0], &formes_[1]}) {
      // d that cycle, or itself that cycle and the first of the bit after,
      // one more short cycle lost.
      const double dernier = std::min({std::abs(D - g->c2), std::abs(D - (g->c2 + formes_[0].c1)),
                                       std::abs(D - (g->c2 + formes_[1].c1))});
      const double e = std::abs(T - (f.c1 + f.c2 + g->c1)) + dernier + premier;
      const auto i = static_cast<std::size_t>(v);
      if (e < meilleur[i]) {
        meilleur[i] = e;
        apres[i] = g;
      }
    }
  }
  const int v = meilleur[1] < meilleur[0] ? 1 : 0;
  const auto i = static_cast<std::size_t>(v);
  if (!(meilleur[i] * inverseDistance_ < Ajuste)) return false;
  const Forme& f = v ? formes_[1] : formes_[0];
  b.valeur = v;
  // In doubt always: two crossings were guessed.
  b.marge = std::min(std::abs(meilleur[1] - meilleur[0]) * inverseDistance_, MargeDevinee);
  b.debut = a.debut;
  b.milieu = a.debut + base_ * (f.c1 + (v ? hautsUn_ : hautsZero_).c2);
  // The next cycle's middle crossing is m's, unless that one was the lost
  // short cycle's; then where the next bit's shape puts it.
  const double debut = a.debut + base_ * (f.c1 + f.c2);
  const double haut = (apres[i] == &formes_[1] ? hautsUn_ : hautsZero_).c1;
  suivant = {debut, m.milieu > debut ? m.milieu : debut + base_ * haut, m.fin};
  return true;
}

double Bits::LongueurCommune() const {
  const double un = formes_[1].c1 + formes_[1].c2;
  const double zero = formes_[0].c1 + formes_[0].c2;
  const double bit = 0.5 * (un + zero);
  return std::abs(un - zero) > MemeLongueur * bit ? 0 : bit;
}

bool Bits::Coupe(const Cycle& a, const Cycle& m, const Cycle& d, BitLu& b, Cycle& suivant) const {
  // Where the bits all have one length (the DAI's, sonbrel's first profile),
  // their starts keep a regular grid: when the three cycles end two bits
  // after they start, the lost start of the second bit is one bit after
  // the first's, inside m.
  const double bit = LongueurCommune();
  if (bit == 0 || std::abs((d.fin - a.debut) * inverseBase_ - 2 * bit) > DeuxBits * bit) {
    return false;
  }
  const double frontiere = a.debut + base_ * bit;
  const double piece = Court * base_ * plusCourt_;
  if (frontiere - m.debut < 0.5 * piece || m.fin - frontiere < piece) return false;
  // The first bit from a and what of m lies before that start; in doubt
  // always, since a crossing was guessed.
  const Lecture l = Evaluer(a.Longueur(), frontiere - m.debut);
  const Forme& f = l.valeur ? formes_[1] : formes_[0];
  b.valeur = l.valeur;
  b.marge = std::min(l.marge, MargeDevinee);
  b.debut = a.debut;
  b.milieu = a.debut + base_ * (f.c1 + (l.valeur ? hautsUn_ : hautsZero_).c2);
  // The second bit's first cycle from that start to the end of m, its
  // middle crossing m's when it lies after that start, else halfway
  // between where the shapes put it.
  const double haut = 0.5 * (hautsUn_.c1 + hautsZero_.c1);
  suivant = {frontiere, m.milieu > frontiere ? m.milieu : frontiere + base_ * haut, m.fin};
  return true;
}

bool Bits::Double(const Cycle& a, const Cycle& m, BitLu& b, Cycle& suivant) const {
  // As Coupe, the lost start of the second bit inside a, which reaches past
  // it by a piece at least.
  const double bit = LongueurCommune();
  if (bit == 0 || std::abs((m.fin - a.debut) * inverseBase_ - 2 * bit) > DeuxBits * bit) {
    return false;
  }
  const double frontiere = a.debut + base_ * bit;
  if (a.fin - frontiere < Court * base_ * plusCourt_) return false;
  // The first bit by its first level, nearer that of a 1 or of a 0; in
  // doubt always, since two crossings were guessed.
  const double ecart = std::abs(hautsUn_.c1 - hautsZero_.c1);
  if (ecart <= 0) return false;
  const double h = (std::min(a.milieu, frontiere) - a.debut) * inverseBase_;
  const double dUn = std::abs(h - hautsUn_.c1);
  const double dZero = std::abs(h - hautsZero_.c1);
  b.valeur = dUn < dZero ? 1 : 0;
  b.marge = std::min(std::abs(dUn - dZero) / ecart, MargeDevinee);
  b.debut = a.debut;
  const Forme& f = b.valeur ? formes_[1] : formes_[0];
  b.milieu = a.debut + base_ * (f.c1 + (b.valeur ? hautsUn_ : hautsZero_).c2);
  const double haut = 0.5 * (hautsUn_.c1 + hautsZero_.c1);
  suivant = {frontiere, a.milieu > frontiere ? a.milieu : frontiere + base_ * haut, a.fin};
  return true;
}

Bits::Issue Bits::Ajouter(const Cycle& c, BitLu& b) {
  paireSimple_ = false;
  if (!doute_ && reserve_.empty()) [[likely]] {
    const double base = base_;
    const double inverse = inverseBase_;
    const Issue issue = Lire(c, b);
    if (issue != Issue::Bit || refRang_ < 0) [[unlikely]]
      return issue == Issue::Bit ? Recaler(b) : issue;
    // Read on: each bit one length after the last sure one, the one before.
    const double commune = longueurCommune_ * base_;
    if (b.marge >= MargeBase && std::abs(b.debut - refDebut_ - commune) < SurLaGrille * commune)
        [[likely]] {
      // The bit before ended where it should: what it taught the base
      // holds; this one's may be undone.
      if (std::abs(b.debut - refDebut_ - commune) < Serre * commune) {
        baseSure_ = base;
        inverseSure_ = inverse;
      }
      refDebut_ = b.debut;
      refRang_ = rang_;
      refLongueur_ = commune;
      ++rang_;
      return Issue::Bit;
    }
    return Recaler(b);
  }
  // In a stretch of doubt only: the bits it lost come after its start.
  if (doute_) historique_[vus_++ % Historique] = c;
  Issue issue = Lire(c, b);
  if (issue == Issue::Bit) issue = Recaler(b);
  if (!reserve_.empty()) {
    // Bits given before this one: the first now, the others, and this one
    // if any, after it.
    if (issue == Issue::Bit) reserve_.push_back(b);
    b = reserve_.front();
    reserve_.pop_front();
    return Issue::Bit;
  }
  return issue;
}

Bits::Issue Bits::Recaler(BitLu& b) {
  const double commune = longueurCommune_ * base_;
  const bool sur = b.marge >= MargeBase;
  if (!doute_ && refRang_ >= 0 && commune > 0) {
    if (sur && std::abs(b.debut - refDebut_ - commune) < SurLaGrille * commune) {
      refDebut_ = b.debut;
      refRang_ = rang_;
      refLongueur_ = commune;
    } else {
      // Off the grid or in doubt: a stretch starts, and the bit before it
      // may have been noise already: the base as it was before that one.
      doute_ = true;
      vus_ = 0;
      base_ = baseSure_;
      inverseBase_ = inverseSure_;
      refLongueur_ = longueurCommune_ * base_;
    }
    ++rang_;
    return Issue::Bit;
  }
  if (commune == 0 || refRang_ < 0) {
    // No grid, or none yet: from the next sure bit on.
    refRang_ = -1;
    doute_ = false;
    if (sur && commune > 0) {
      refDebut_ = b.debut;
      refRang_ = rang_;
      refLongueur_ = commune;
    }
    ++rang_;
    return Issue::Bit;
  }
  // The bits' length as it was at the stretch's start.
  const double longueur = refLongueur_;
  const double position = static_cast<double>(refRang_) + (b.debut - refDebut_) / longueur;
  const double rang = std::round(position);
  const bool surLaGrille = std::abs(position - rang) < SurLaGrille;
  if (!surLaGrille) {
    // Between two points: its first cycle ended the bit before, its second
    // starts the next one.
    if (paireSimple_) {
      if (enAttente_ == 1) attente_[1] = attente_[0];
      attente_[0] = second_;
      ++enAttente_;
    }
    return Issue::Attente;
  }
  const auto k = static_cast<std::int64_t>(rang);
  if (k < rang_) return Issue::Attente;
  for (std::int64_t j = rang_; j < k; ++j) {
    const double debut = refDebut_ + static_cast<double>(j - refRang_) * longueur;
    BitLu perdu{0, 0, debut, debut + 0.75 * longueur};
    const std::size_t n = std::min(vus_, Historique);
    for (std::size_t i = vus_ - n; i + 1 < vus_; ++i) {
      const Cycle& premier = historique_[i % Historique];
      const Cycle& second = historique_[(i + 1) % Historique];
      if (std::abs(premier.debut - debut) < SurLaGrille * longueur && second.debut == premier.fin) {
        const Lecture l = Evaluer(premier.Longueur(), second.Longueur());
        perdu = {l.valeur, std::min(l.marge, MargeDevinee), debut, second.milieu};
        break;
      }
    }
    reserve_.push_back(perdu);
  }
  const bool perdus = k > rang_;
  rang_ = k + 1;
  if (sur) {
    // Noise makes a sure bit near a point now and then: the grid moves
    // half way to it, and a stretch that lost bits ends on the next one.
    doute_ = perdus;
    refDebut_ += (static_cast<double>(k - refRang_) + 0.5 * (position - rang)) * longueur;
    refRang_ = k;
    refLongueur_ = commune;
  }
  return Issue::Bit;
}

Bits::Issue Bits::Lire(const Cycle& c, BitLu& b) {
  const double L = c.Longueur();
  if (L > TropLong * base_ * plusLong_) {
    enAttente_ = 0;
    return Issue::TropLong;
  }
  attente_[enAttente_++] = c;
  if (enAttente_ < 2) return Issue::Attente;
  const double limite = Court * plusCourt_;
  if (attente_[0].Longueur() * inverseBase_ < limite &&
      (attente_[1].fin - attente_[0].debut) * inverseBase_ < limite) {
    // Short pieces in a row where a bit starts, as the ringing of a
    // dropout's edge leaves them: one piece, and the next cycle tells.
    attente_[0].fin = attente_[1].fin;
    attente_[1] = attente_[2];
    --enAttente_;
    return Issue::Attente;
  }
  const Cycle& a = attente_[0];
  const Cycle& m = attente_[1];
  const Lecture paire = Evaluer(a.Longueur(), m.Longueur());
  // A second cycle shorter than any of the shapes' may be the first piece
  // of one that a click or noise split: the next one tells.
  // A pair that fits less than well may have its second cycle split so,
  // the first piece long enough to pass.
  const bool court = m.Longueur() * inverseBase_ < Court * plusCourt_ || paire.ecart > Leger;
  if (paire.ecart > Ajuste && enAttente_ == 2) {
    // Two bits, the start of the second lost inside a: that one's first
    // cycle from where the bits' length puts its start, m its second.
    if (Cycle suivant; Double(a, m, b, suivant)) {
      attente_[1] = m;
      attente_[0] = suivant;
      debutDevine_ = suivant.debut;
      return Issue::Bit;
    }
  }
  if ((paire.ecart > Ajuste || court) && enAttente_ == 2) return Issue::Attente;
  // A pair that fits badly against the same bit with a click's piece joined
  // to its first or its second cycle.
  Lecture choix = paire;
  int facon = 0;
  if (paire.ecart > Ajuste) {
    const Cycle& d = attente_[2];
    const Lecture premiere = Evaluer(m.fin - a.debut, d.Longueur());
    const Lecture seconde = Evaluer(a.Longueur(), d.fin - a.fin);
    // Joined, a bit must fit well, and much better than as it came.
    const double seuil = std::min(Ajuste, paire.ecart / 2);
    bool avantPremiere = premiere.ecart <= seconde.ecart;
    if (premiere.ecart < seuil && seconde.ecart < seuil) {
      // Both fit: the cycles' lengths cannot tell which one was split (a
      // codec's ringing in a long level does it too); their first levels,
      // as each join makes them, can.
      avantPremiere = premiere.ecart + Hauts(premiere.valeur, a, d) <=
                      seconde.ecart + Hauts(seconde.valeur, a, m);
    }
    if (premiere.ecart < seuil && avantPremiere) {
      choix = premiere;
      facon = 1;
    } else if (seconde.ecart < seuil) {
      choix = seconde;
      facon = 2;
    } else if (Entier(a, m, d, b)) {
      // The first cycle was a whole bit whose middle crossing was lost.
      attente_[0] = attente_[1];
      attente_[1] = attente_[2];
      enAttente_ = 2;
      return Issue::Bit;
    } else if (Cycle suivant; Fondu(a, m, d, b, suivant)) {
      // A short cycle was lost into its neighbours: the bit, and the next
      // one's first cycle as it should have ended.
      attente_[0] = suivant;
      attente_[1] = attente_[2];
      enAttente_ = 2;
      return Issue::Bit;
    } else if (Coupe(a, m, d, b, suivant)) {
      // Two bits, the start of the second lost inside m: the grid of the
      // bits' starts holds the framing through the dropout.
      attente_[0] = suivant;
      debutDevine_ = suivant.debut;
      attente_[1] = attente_[2];
      enAttente_ = 2;
      return Issue::Bit;
    }
  }
  if (facon == 0 && court) {
    const Cycle& d = attente_[2];
    if (m.Longueur() * inverseBase_ < limite && (d.fin - m.debut) * inverseBase_ < limite) {
      // Two short pieces in a row, as the ringing of a dropout's edge
      // leaves them: one piece, and the next cycle tells.
      attente_[1] = {m.debut, m.milieu, d.fin};
      enAttente_ = 2;
      return Issue::Attente;
    }
    // The short cycle and the one after it, joined, as the bit's second
    // cycle, when that fits better.
    const Lecture seconde = Evaluer(a.Longueur(), d.fin - a.fin);
    if (paire.ecart <= Ajuste && seconde.ecart < paire.ecart) {
      choix = seconde;
      facon = 2;
    }
  }
  if (facon == 0) {
    // Cycles halfway between the shapes: their first levels decide, when
    // they lean clearly to one side.
    if (choix.marge < Douteux) {
      const double h1 = (a.milieu - a.debut) * inverseBase_;
      const double h2 = (m.milieu - m.debut) * inverseBase_;
      const double d1 = std::abs(h1 - hautsUn_.c1) + std::abs(h2 - hautsUn_.c2);
      const double d0 = std::abs(h1 - hautsZero_.c1) + std::abs(h2 - hautsZero_.c2);
      const double ecartHauts =
          std::abs(hautsUn_.c1 - hautsZero_.c1) + std::abs(hautsUn_.c2 - hautsZero_.c2);
      if (std::abs(d1 - d0) > 0.25 * ecartHauts) choix.valeur = d1 < d0 ? 1 : 0;
    }
    Emettre(a, a, m, choix.valeur, choix.marge, b);
    paireSimple_ = true;
    second_ = m;
    // What follows the pair waits for the next bit.
    attente_[0] = attente_[2];
    enAttente_ -= 2;
  } else {
    const Cycle& d = attente_[2];
    Emettre(a, facon == 1 ? m : a, d, choix.valeur, choix.marge, b);
    enAttente_ = 0;
  }
  return Issue::Bit;
}

double Bits::SansSignal() const {
  return TropLong * base_ * plusLong_;
}

bool Bits::Finir(const Cycle& ouvert, BitLu& b) {
  if (enAttente_ == 2) {
    // A pair that waited for a third cycle: read as it came.
    const Cycle& a = attente_[0];
    const Cycle& m = attente_[1];
    const Lecture l = Evaluer(a.Longueur(), m.Longueur());
    Emettre(a, a, m, l.valeur, l.marge, b);
    enAttente_ = 0;
    return true;
  }
  if (enAttente_ != 1) return false;
  // The first cycle whole, of the second its first level only.
  const Cycle& a = attente_[0];
  const double x1 = a.Longueur() * inverseBase_;
  const double h2 = (ouvert.milieu - ouvert.debut) * inverseBase_;
  const double d1 = std::abs(x1 - formes_[1].c1) + std::abs(h2 - hautsUn_.c2);
  const double d0 = std::abs(x1 - formes_[0].c1) + std::abs(h2 - hautsZero_.c2);
  const double distance =
      std::abs(formes_[1].c1 - formes_[0].c1) + std::abs(hautsUn_.c2 - hautsZero_.c2);
  b.valeur = d1 <= d0 ? 1 : 0;
  b.marge = distance > 0 ? std::min(std::abs(d0 - d1) / distance, 1.0) : 0;
  b.debut = a.debut;
  b.milieu = ouvert.milieu;
  enAttente_ = 0;
  return true;
}

void Parasites::Apprendre(const Synchro& s, int p, double debut, bool actif) {
  n_ = 0;
  dernier_ = debut;
  avantVu_ = false;
  montantDebut_ = p == 0;
  cycles_ = {Forme{s.hautsUn.c1, s.un.c1 - s.hautsUn.c1},
             Forme{s.hautsUn.c2, s.un.c2 - s.hautsUn.c2},
             Forme{s.hautsZero.c1, s.zero.c1 - s.hautsZero.c1},
             Forme{s.hautsZero.c2, s.zero.c2 - s.hautsZero.c2}};
  double bas = Infini;
  double haut = 0;
  for (const Forme& c : cycles_) {
    bas = std::min({bas, c.c1, c.c2});
    haut = std::max({haut, c.c1, c.c2});
  }
  court_ = actif ? Parasite * bas : 0;
  long_ = Scinde * haut;
}

double Parasites::Ecart(double e0, double e1, double e2, double base) const {
  double e = Infini;
  for (const Forme& c : cycles_)
    e = std::min(e, std::abs(e1 - e0 - base * c.c1) + std::abs(e2 - e1 - base * c.c2));
  return e;
}

void Parasites::Retirer(std::size_t i) {
  for (std::size_t k = i; k + 2 < n_; ++k) attente_[k] = attente_[k + 2];
  n_ -= 2;
}

bool Parasites::Sortir(double base, bool fin, Front& f) {
  const double court = court_ * base;
  const double plein = long_ * base;
  const auto& a = attente_;
  for (;;) {
    if (n_ == 0 || (n_ == 1 && !fin)) return false;
    if (n_ >= 2 && a[1].temps - a[0].temps < court) {
      if (n_ < 4 && !fin) return false;
      // The level from a[0] is short: joined to those on either side, or
      // the one after it, short too, joined to its own.
      const bool premier = n_ >= 3 && a[2].temps - dernier_ <= plein;
      const bool second =
          n_ >= 4 && a[2].temps - a[1].temps < court && a[3].temps - a[0].temps <= plein;
      bool avantPremier = premier;
      if (premier && second && avantVu_) {
        // Either way four edges are left, the third the one that differs:
        // the cycle that it ends or splits tells which fits the shapes.
        const double x = a[2].temps;
        const double y = a[0].temps;
        avantPremier =
            avantDebut_
                ? Ecart(avant_, dernier_, x, base) <= Ecart(avant_, dernier_, y, base)
                : Ecart(dernier_, x, a[3].temps, base) <= Ecart(dernier_, y, a[3].temps, base);
      }
      if (avantPremier) {
        Retirer(0);
        continue;
      }
      if (second) {
        Retirer(1);
        continue;
      }
    }
    f = a[0];
    Laisser(f);
    for (std::size_t k = 0; k + 1 < n_; ++k) attente_[k] = attente_[k + 1];
    --n_;
    return true;
  }
}

LecteurRobuste::LecteurRobuste(std::uint32_t frequence, Fils fils)
    : frequence_(frequence),
      fils_(fils),
      conditionnement_(frequence),
      fronts_(frequence, conditionnement_.Largeur()) {
  fronts_lus_.reserve(Bloc);
  candidats_.reserve(64);
  candidatsMoities_.reserve(64);
}

LecteurRobuste::~LecteurRobuste() = default;

void LecteurRobuste::Arreter() {
  chaine_.reset();
  arrete_ = true;
  courant_ = finBloc_ = nullptr;
}

std::size_t LecteurRobuste::Conditionner(FluxEntree& entree, std::int32_t* y, bool& fin) {
  std::size_t n = 0;
  const auto fenetre = entree.Fenetre();
  if (fenetre.size() >= 2) {
    n = std::min(fenetre.size() / 2, Bloc);
    const std::uint8_t* p = fenetre.data();
    std::int16_t* x = conditionnement_.Place();
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(x, p, 2 * n);
    } else {
      for (std::size_t k = 0; k < n; ++k)
        x[k] = static_cast<std::int16_t>(p[2 * k] | p[2 * k + 1] << 8);
    }
    entree.Consommer(2 * n);
  } else if (std::int16_t e = 0; entree.LireEchantillon(e) == 2) {
    // A sample cut by a refill.
    conditionnement_.Place()[0] = e;
    n = 1;
  } else if (!finLue_) {
    // The end: the last samples mirrored for those still delayed by the
    // moving average, so that the last edges come out and a final level
    // keeps its swing, as the baseline does not slide towards it.
    finLue_ = true;
    n = static_cast<std::size_t>(conditionnement_.Retard()) + 1;
    conditionnement_.Refleter(n);
  } else {
    return 0;
  }
  conditionnement_.Traiter(n, y);
  fin = finLue_;
  return n;
}

void LecteurRobuste::Detecter(std::size_t n, bool fin, std::vector<Front>& sortie,
                              std::size_t debut) {
  fronts_.Traiter(n, tramesProduites_ - conditionnement_.Retard(), sortie);
  tramesProduites_ += static_cast<std::int64_t>(n);
  if (fin) {
    fronts_.Finir(sortie);
    // The mirror's own edges lie after the last sample: none of the file's.
    const auto dernier = static_cast<double>(tramesProduites_ - conditionnement_.Retard() - 1) - 1;
    while (sortie.size() > debut && sortie.back().temps > dernier) sortie.pop_back();
  }
}

bool LecteurRobuste::Pomper(FluxEntree& entree) {
  bool fin = false;
  const std::size_t n = Conditionner(entree, fronts_.Place(), fin);
  if (n == 0) return false;
  fronts_lus_.clear();
  Detecter(n, fin, fronts_lus_, 0);
  trames_ = tramesProduites_;
  fin_ = fin;
  return true;
}

namespace {

// Below this many frames a thread costs more than it saves (some 45 s at
// 44100 Hz).
constexpr std::int64_t TramesPourFils = std::int64_t{1} << 21;

bool Long(const FluxEntree& entree) {
  const FluxEntree::Disposition& d = entree.Dispose();
  const std::int64_t fin = d.fin >= 0 ? std::min(d.fin, entree.Taille()) : entree.Taille();
  return (fin - entree.Position()) / std::max(entree.OctetsParTrame(), 1) >= TramesPourFils;
}

}  // namespace

bool LecteurRobuste::FrontAttendu(FluxEntree& entree, Front& f) {
  if (!rejoues_.empty()) {
    f = rejoues_.front();
    rejoues_.pop_front();
    return true;
  }
  if (arrete_) return false;
  if (!commence_) {
    commence_ = true;
    // A core for each thread, or they only take turns: on two cores the
    // stages share one, the program's thread has the other.
    const unsigned coeurs = fils_ == Fils::Auto && Long(entree) ? tape::CoeursUtilisables() : 0;
    if (fils_ == Fils::EnFils || coeurs >= 3) {
      chaine_ = ChaineRobuste::Demarrer(*this, entree);
    } else if (fils_ == Fils::EnUnFil || coeurs == 2) {
      chaine_ = ChaineRobuste::Demarrer(*this, entree, true);
    }
  }
  while (courant_ == finBloc_) {
    if (arret_ && arret_()) {
      Arreter();
      return false;
    }
    // A search within a limit ends once a block passes it with no sync
    // found, also where no edge comes to see it (a silent channel).
    if (limite_ >= 0 && trames_ > limite_ && candidats_.empty() && candidatsMoities_.empty())
      return false;
    if (chaine_ != nullptr) {
      if (!chaine_->BlocSuivant(courant_, finBloc_, trames_, fin_)) return false;
    } else {
      if (!Pomper(entree)) return false;
      courant_ = fronts_lus_.data();
      finBloc_ = courant_ + fronts_lus_.size();
    }
  }
  f = *courant_++;
  return true;
}

std::uint64_t LecteurRobuste::TramesLues() const {
  // The samples held at the end are none of the file's.
  return static_cast<std::uint64_t>(trames_) -
         (fin_ ? static_cast<std::uint64_t>(conditionnement_.Retard()) + 1 : 0);
}

namespace {

bool HorsDuLeader(const Leader& leader) {
  // A leader that alternates two cycles has halves that take the sync's
  // pattern: a sync in halves must leave the leader's cycle.
  const double m = leader.PeriodeLeader();
  int hors = 0;
  for (int k = 0; k < 18; ++k) {
    hors += std::abs(leader.CycleSynchro(k).Longueur() - m) > ToleranceLeader * m;
  }
  return hors >= HorsMin;
}

}  // namespace

bool LecteurRobuste::Fragile(const Candidat& c) {
  // The first cycle of both bits ends on a low level far shorter than the
  // leader's (a single sample).
  const Synchro& s = c.synchro;
  const double bas = BasFragile * c.periodeLeader / 2;
  return s.un.c1 - s.hautsUn.c1 < bas && s.zero.c1 - s.hautsZero.c1 < bas;
}

LecteurRobuste::Candidat LecteurRobuste::Retenir(int p, bool moities) const {
  const Leader& leader = (moities ? leadersMoities_ : leaders_)[static_cast<std::size_t>(p)];
  Candidat c;
  c.polarite = p;
  c.moities = moities;
  c.synchro = leader.Trouvee();
  c.debutLeader = leader.DebutLeader();
  // In halves of cycles, the leader's are counted and measured whole.
  c.cyclesLeader = moities ? leader.CyclesLeader() / 2 : leader.CyclesLeader();
  c.periodeLeader = moities ? 2 * leader.PeriodeLeader() : leader.PeriodeLeader();
  c.referenceMoities = moities ? leader.PeriodeLeader() : 0;
  c.octet.valeur = tape::OctetSynchro;
  c.octet.debut = Trame(leader.CycleSynchro(2).debut) + 1;
  c.octet.fin = Trame(leader.CycleSynchro(17).milieu) + 2;
  for (int k = 0; k < 8; ++k) {
    c.octet.marges[static_cast<std::size_t>(k)] = 1;
    c.octet.debuts[static_cast<std::size_t>(k)] = Trame(leader.CycleSynchro(2 + 2 * k).debut) + 1;
  }
  c.apres = Trame(leader.CycleSynchro(1).milieu) + 2;
  c.fin = leader.CycleSynchro(17).fin;
  return c;
}

double LecteurRobuste::Confirmer(const Candidat& candidat) const {
  Cycles cycles;
  cycles.Reprendre(candidat.polarite, candidat.fin);
  Bits bits;
  bits.Apprendre(candidat.synchro);
  Moities moities;
  std::array<std::uint8_t, 4> octets{};
  std::size_t n = 0;
  int rang = 0;
  double marges = 0;
  // -1 when the bits stop, 1 once the four bytes are read.
  const auto lire = [&](const Cycle& c) {
    BitLu b;
    const Bits::Issue issue = bits.Ajouter(c, b);
    if (issue == Bits::Issue::TropLong) return -1;
    if (issue == Bits::Issue::Attente) return 0;
    marges += b.marge;
    octets[n] = static_cast<std::uint8_t>(octets[n] << 1 | b.valeur);
    if (++rang < 8) return 0;
    rang = 0;
    return ++n == octets.size() ? 1 : 0;
  };
  // As the bits will be read: the clicks at the signal's level taken out.
  Parasites parasites;
  parasites.Apprendre(candidat.synchro, candidat.polarite, candidat.fin, !candidat.moities);
  std::size_t suivant = 0;
  while (suivant < vus_.size() && vus_[suivant].temps <= candidat.fin) ++suivant;
  for (;;) {
    Front f;
    if (!parasites.Actif()) {
      if (suivant == vus_.size()) break;
      f = vus_[suivant++];
    } else if (!parasites.Sortir(bits.Base(), false, f)) {
      if (suivant < vus_.size()) {
        parasites.Ajouter(vus_[suivant++]);
        continue;
      }
      if (!parasites.Sortir(bits.Base(), true, f)) break;
    }
    Cycle c;
    if (!cycles.Ajouter(f, candidat.polarite, c)) continue;
    int etat = 0;
    Cycle haut;
    Cycle bas;
    if (!candidat.moities) {
      etat = lire(c);
    } else if (moities.Ajouter(c, candidat.referenceMoities, haut, bas)) {
      etat = lire(haut);
      if (etat == 0) etat = lire(bas);
    }
    if (etat < 0) return -1;
    if (etat > 0) break;
  }
  if (n < octets.size()) return -1;
  std::uint8_t K = tape::ChecksumInitial;
  tape::CumulerChecksum(K, octets[1]);
  tape::CumulerChecksum(K, octets[2]);
  return K == octets[3] ? marges / 32 : -1;
}

void LecteurRobuste::VoirApres(FluxEntree& entree, const std::vector<Candidat>& liste) {
  const Synchro& s = liste.front().synchro;
  double finMax = 0;
  for (const Candidat& c : liste) finMax = std::max(finMax, c.fin);
  const double horizon = finMax + 40 * (s.un.c1 + s.un.c2 + s.zero.c1 + s.zero.c2) / 2;
  Front f;
  while ((vus_.empty() || vus_.back().temps <= horizon) && FrontSuivant(entree, f))
    vus_.push_back(f);
}

const LecteurRobuste::Candidat* LecteurRobuste::LePlusSur(
    const std::vector<Candidat>& liste) const {
  // A wrong polarity or framing may pass that checksum by chance, with bits
  // that fit their shapes worse: of those that pass, the surest.
  const Candidat* meilleur = nullptr;
  double meilleureMarge = 0;
  for (const Candidat& c : liste) {
    const double marge = Confirmer(c);
    if (marge > meilleureMarge) {
      meilleureMarge = marge;
      meilleur = &c;
    }
  }
  return meilleur;
}

LecteurRobuste::Resultat LecteurRobuste::ChercherLeader(FluxEntree& entree,
                                                        std::int64_t limiteTrames) {
  limite_ = limiteTrames;
  synchronise_ = false;
  // The edges held for the bits, as they came: the click filter's are the
  // later ones.
  const auto attente = parasites_.Attente();
  for (auto k = attente.rbegin(); k != attente.rend(); ++k) rejoues_.push_front(*k);
  parasites_.Oublier();
  rejoues_.insert(rejoues_.begin(), rafale_.begin(), rafale_.end());
  rejoues_.insert(rejoues_.begin(), resumes_.begin(), resumes_.end());
  rafale_.clear();
  resumes_.clear();
  leaders_[0].Oublier();
  leaders_[1].Oublier();
  leadersMoities_[0].Oublier();
  leadersMoities_[1].Oublier();
  moitiesLeader_[0].Oublier();
  moitiesLeader_[1].Oublier();
  enMoities_ = false;
  basEnAttente_ = false;
  cycles_.Oublier();
  prets_.clear();
  bitsLus_ = 0;
  // The first sync found, and any other found within three bits of it in
  // either polarity: of those that fit nearly as well as the best, the
  // first is read. A window that still holds leader cycles may pass before
  // the right one, with a worse fit; where the end-of-leader 1 has the
  // cycles of a leader unit, the windows a bit later fit as well.
  candidats_.clear();
  candidatsMoities_.clear();
  double limite = 0;
  double limiteMoities = 0;
  vus_.clear();
  // After a record, where its signal stops: the last edge above the silence
  // threshold, and within 20 dB of the record's envelope (the floor may lie
  // below a hiss), before a stretch without one longer than any cycle of a
  // bit, as the strict rule ends a trailer at a level too long.
  debutSilence_ = -1;
  const double sansSignal = bits_.SansSignal();
  const double signalMin = SilenceApres * enveloppe_;
  double dernier = static_cast<double>(position_) - 1;
  const auto silence = [&](double temps) {
    if (sansSignal > 0 && debutSilence_ < 0 && temps - dernier > sansSignal) {
      debutSilence_ = static_cast<std::int64_t>(Trame(dernier)) + 1;
    }
  };
  const auto retenir = [&](std::vector<Candidat>& liste, double& fin, int p, bool moities,
                           const Front& f) {
    if (moities && !HorsDuLeader(leadersMoities_[static_cast<std::size_t>(p)])) return;
    if (liste.empty()) {
      const Synchro& s =
          (moities ? leadersMoities_ : leaders_)[static_cast<std::size_t>(p)].Trouvee();
      fin = f.temps + 1.5 * (s.un.c1 + s.un.c2 + s.zero.c1 + s.zero.c2);
    }
    if (liste.size() < liste.capacity()) {
      liste.push_back(Retenir(p, moities));
      liste.back().enveloppe = f.enveloppe;
      liste.back().silence = f.silence;
    }
  };
  Front f;
  // Where the edges read past the syncs in halves begin in vus_, to be read
  // again when none of them holds.
  std::size_t repris = 0;
  bool enMoities = false;
  bool limiteAtteinte = false;
  for (;;) {
    while (FrontSuivant(entree, f)) {
      if (!candidats_.empty()) {
        vus_.push_back(f);
        if (f.temps > limite) break;
      } else {
        if (!candidatsMoities_.empty()) {
          vus_.push_back(f);
          if (f.temps > limiteMoities) {
            repris = vus_.size() - 1;
            enMoities = true;
            break;
          }
        }
        if (limiteTrames >= 0 && trames_ > limiteTrames) {
          limiteAtteinte = true;
          break;
        } else if (f.enveloppe >= std::max<double>(f.silence, signalMin) && f.temps > dernier) {
          silence(f.temps);
          dernier = f.temps;
        }
      }
      for (int p = 0; p < 2; ++p) {
        const auto i = static_cast<std::size_t>(p);
        Cycle c;
        if (!cycles_.Ajouter(f, p, c)) continue;
        if (leaders_[i].Ajouter(c)) retenir(candidats_, limite, p, false, f);
        Cycle haut;
        Cycle bas;
        // The half cycle of the last leader of whole cycles, where there is
        // one: that of the halves stays from an earlier run (a hum's in a gap)
        // and would join the leader's own cycles, which then make none.
        const double reference = leaders_[i].Reference() > 0 ? 0.5 * leaders_[i].Reference()
                                                             : leadersMoities_[i].Reference();
        if (!moitiesLeader_[i].Ajouter(c, reference, haut, bas)) continue;
        if (leadersMoities_[i].Ajouter(haut)) retenir(candidatsMoities_, limiteMoities, p, true, f);
        if (leadersMoities_[i].Ajouter(bas)) retenir(candidatsMoities_, limiteMoities, p, true, f);
      }
      if (enMoities) break;
    }
    if (candidats_.empty() && !candidatsMoities_.empty() && !limiteAtteinte && !enMoities) {
      // The input ended first.
      repris = vus_.size();
      enMoities = true;
    }
    if (enMoities) {
      // No sync of whole cycles near those in halves: the first of them,
      // in order of fit, whose name length has a right checksum is read.
      VoirApres(entree, candidatsMoities_);
      if (const Candidat* meilleur = LePlusSur(candidatsMoities_); meilleur != nullptr) {
        candidats_.assign(1, *meilleur);
      } else {
        // None holds: the search goes on from the first edge past them.
        for (std::size_t k = vus_.size(); k > repris; --k) rejoues_.push_front(vus_[k - 1]);
        vus_.clear();
        candidatsMoities_.clear();
        enMoities = false;
        continue;
      }
    }
    break;
  }
  limite_ = -1;
  if (candidats_.empty()) {
    position_ = TramesLues();
    silence(static_cast<double>(position_));
    return Resultat::Fin;
  }
  double meilleurScore = candidats_.front().synchro.Score();
  for (const Candidat& c : candidats_) meilleurScore = std::min(meilleurScore, c.synchro.Score());
  const auto proche = [&](const Candidat& c) {
    return c.synchro.Score() <= ScoreProche * meilleurScore + EcartScore;
  };
  // The record's first field settles it: the first candidate, in order of
  // fit, whose name length has a right checksum. Without one, the first of
  // the nearly best.
  VoirApres(entree, candidats_);
  std::stable_sort(candidats_.begin(), candidats_.end(), [&](const Candidat& a, const Candidat& b) {
    if (proche(a) != proche(b)) return proche(a);
    return proche(a) ? false : a.synchro.Score() < b.synchro.Score();
  });
  const Candidat* meilleur = LePlusSur(candidats_);
  if (!candidatsMoities_.empty() && (meilleur == nullptr || Fragile(*meilleur))) {
    // None holds in whole cycles, or the bits' middle crossing is one that
    // a band, a codec or a resampling loses now and then: one in halves,
    // which reads a bit whether it survives or not.
    VoirApres(entree, candidatsMoities_);
    if (const Candidat* moities = LePlusSur(candidatsMoities_); moities != nullptr) {
      meilleur = moities;
    }
  }
  confirme_ = meilleur != nullptr;
  if (meilleur == nullptr) meilleur = &candidats_.front();
  polarite_ = meilleur->polarite;
  enMoities_ = meilleur->moities;
  referenceMoities_ = meilleur->referenceMoities;
  moities_.Oublier();
  synchronise_ = true;
  bits_.Apprendre(meilleur->synchro);
  parasites_.Apprendre(meilleur->synchro, polarite_, meilleur->fin, !enMoities_);
  debutLeader_ = meilleur->debutLeader;
  cyclesLeader_ = meilleur->cyclesLeader;
  periodeLeader_ = meilleur->periodeLeader;
  enveloppe_ = meilleur->enveloppe;
  silence_ = meilleur->silence;
  // The sync byte is read already: it comes out first.
  prets_.push_back(meilleur->octet);
  position_ = meilleur->apres;
  cycles_.Reprendre(polarite_, meilleur->fin);
  for (auto k = vus_.rbegin(); k != vus_.rend(); ++k) {
    if (k->temps > meilleur->fin) rejoues_.push_front(*k);
  }
  return Resultat::Ok;
}

LecteurRobuste::Resultat LecteurRobuste::LireOctet(FluxEntree& entree, Octet& octet) {
  if (!synchronise_) {
    position_ = std::max(position_, TramesLues());
    return Resultat::Silence;
  }
  // The sync byte waits in prets_; every later byte is made in place.
  bool pret = !prets_.empty();
  if (pret) {
    octet = prets_.front();
    prets_.pop_front();
  }
  while (!pret) {
    BitLu b;
    Cycle c;
    if (!CyclePourBits(entree, c)) {
      // A recording may end right after the record's last bit, within its
      // final level: that bit counts, as with the strict reader.
      Cycle ouvert;
      bool dernier = cycles_.Ouvert(polarite_, ouvert);
      if (dernier && enMoities_) {
        // Its upper half whole, of the lower one its start.
        const Bits::Issue issue = bits_.Ajouter({ouvert.debut, ouvert.milieu, ouvert.milieu}, b);
        dernier = issue == Bits::Issue::Bit ||
                  (issue == Bits::Issue::Attente &&
                   bits_.Finir({ouvert.milieu, ouvert.milieu, ouvert.milieu}, b));
      } else if (dernier) {
        dernier = bits_.Finir(ouvert, b);
      }
      cycles_.Oublier();
      if (!dernier) {
        synchronise_ = false;
        position_ = TramesLues();
        return Resultat::Fin;
      }
    } else {
      const Bits::Issue issue = bits_.Ajouter(c, b);
      if (issue == Bits::Issue::Attente) continue;
      if (issue == Bits::Issue::TropLong) {
        synchronise_ = false;
        basEnAttente_ = false;
        bitsLus_ = 0;
        position_ = Trame(c.fin) + 1;
        return Resultat::Silence;
      }
    }
    const auto rang = static_cast<std::size_t>(bitsLus_);
    if (bitsLus_ == 0) {
      enCours_ = {};
      enCours_.debut = Trame(b.debut) + 1;
    }
    enCours_.valeur = static_cast<std::uint8_t>(enCours_.valeur << 1 | b.valeur);
    enCours_.marges[rang] = static_cast<float>(b.marge);
    enCours_.debuts[rang] = Trame(b.debut) + 1;
    if (++bitsLus_ == 8) {
      enCours_.fin = Trame(b.milieu) + 2;
      octet = enCours_;
      bitsLus_ = 0;
      pret = true;
    }
  }
  position_ = octet.fin;
  for (int k = 0; k < 8; ++k) {
    const auto r = static_cast<std::size_t>(k);
    const double marge = octet.marges[r];
    // In whole percent, as the trace shows it: of equals, the first. The
    // least so far is itself in whole percent: a margin less than half a
    // percent below it rounds to no less, so only one further below is
    // rounded.
    if (marge < margeMin_ - 0.004) {
      const double arrondie = std::round(100 * marge) / 100;
      if (arrondie < margeMin_) {
        margeMin_ = arrondie;
        positionMargeMin_ = octet.debuts[r];
      }
    }
    if (marge < MargeIncertaine) {
      incertains_.push_back({octet.debuts[r], marge, octetsBloc_.size(), k});
    }
  }
  octetsBloc_.push_back(octet.valeur);
  return Resultat::Ok;
}

void LecteurRobuste::Resumer() {
  const std::size_t n = rafale_.size();
  if (n == 0) return;
  if (n % 2 == 1) {
    // One change of level in all: halfway between its first and last edges.
    Front f = rafale_.front();
    f.temps = 0.5 * (rafale_.front().temps + rafale_.back().temps);
    resumes_.push_back(f);
  } else if (n == 2 ||
             rafale_.back().temps - rafale_.front().temps >= Sonnerie * bits_.NiveauMin()) {
    // A short level rung about at both ends, or a lone one, which the bits
    // judge (a click's piece of a cycle). Else the burst rang inside one
    // level and changes none.
    resumes_.push_back(rafale_.front());
    resumes_.push_back(rafale_.back());
  }
  rafale_.clear();
}

bool LecteurRobuste::FrontDesBits(FluxEntree& entree, Front& f) {
  if (resumes_.empty()) {
    const double ecart = Sonnerie * bits_.NiveauMin();
    Front e;
    while (FrontPourBits(entree, e)) {
      if (rafale_.empty() || e.temps - rafale_.back().temps < ecart) {
        rafale_.push_back(e);
        continue;
      }
      if (rafale_.size() == 1) {
        // Most edges stand alone.
        f = rafale_.front();
        rafale_.front() = e;
        return true;
      }
      Resumer();
      rafale_.push_back(e);
      if (!resumes_.empty()) break;
    }
    if (resumes_.empty()) {
      // The end of the input: the last burst.
      Resumer();
      if (resumes_.empty()) return false;
    }
  }
  f = resumes_.front();
  resumes_.pop_front();
  return true;
}

bool LecteurRobuste::CyclePourBits(FluxEntree& entree, Cycle& c) {
  if (basEnAttente_) {
    basEnAttente_ = false;
    c = bas_;
    return true;
  }
  Front f;
  while (FrontDesBits(entree, f)) {
    if (!cycles_.Ajouter(f, polarite_, c)) continue;
    if (!enMoities_) return true;
    Cycle haut;
    if (!moities_.Ajouter(c, referenceMoities_, haut, bas_)) continue;
    c = haut;
    basEnAttente_ = true;
    return true;
  }
  return false;
}

bool LecteurRobuste::FrontPourBits(FluxEntree& entree, Front& f) {
  if (!parasites_.Actif()) return FrontSuivant(entree, f);
  // Most edges: one waits alone and the next, at hand, ends a level that is
  // not short; the search apart, so that this path costs a few loads.
  if (parasites_.Attente().size() == 1 && rejoues_.empty() && courant_ != finBloc_ &&
      parasites_.Passer(bits_.Base(), *courant_, f)) {
    ++courant_;
    return true;
  }
  return FiltrerFront(entree, f);
}

bool LecteurRobuste::FiltrerFront(FluxEntree& entree, Front& f) {
  if (parasites_.Attente().size() == 1) {
    Front g;
    if (!FrontSuivant(entree, g)) return parasites_.Sortir(bits_.Base(), true, f);
    if (parasites_.Passer(bits_.Base(), g, f)) return true;
    parasites_.Ajouter(g);
  }
  for (;;) {
    if (parasites_.Sortir(bits_.Base(), false, f)) return true;
    Front g;
    if (parasites_.Plein() || !FrontSuivant(entree, g)) break;
    parasites_.Ajouter(g);
  }
  return parasites_.Sortir(bits_.Base(), true, f);
}

void LecteurRobuste::DebuterBloc() {
  incertains_.clear();
  octetsBloc_.clear();
  debutBloc_ = position_;
  margeMin_ = 2;
  positionMargeMin_ = position_;
}

}  // namespace sonbrele
