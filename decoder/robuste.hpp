// The robust reader (-r): learns each recording instead of assuming its
// levels and timings. Stages, each a small object with its own state, fed
// in blocks of samples:
//   Conditionnement  baseline removal (a centred moving average taken off,
//                    weighted where the swing changes abruptly)
//   Fronts           envelope, noise floor, Schmitt trigger whose thresholds
//                    follow the envelope, interpolated crossing times
//   Cycles           a cycle between two edges of one direction, per polarity
//   Leader           a long run of cycles of stable period, then the
//                    end-of-leader 1 and the sync byte found by their shapes
//   Bits             each later pair of cycles against the learned shapes
// LecteurRobuste strings them over the input buffer and hands out bytes.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "decoder/flux.hpp"

namespace sonbrele {

// e^x for 0 <= x, from additions, products and halvings alone: every
// platform gets the same bits, where two libms may differ in the last one
// and a threshold built on it could decide otherwise.
double Exponentielle(double x);

// Samples taken from the input at a time: the conditioning and the trigger
// run over them in tight loops.
inline constexpr std::size_t BlocRobuste = 4096;

// An edge at a fractional frame number; montant: a rise through zero.
struct Front {
  double temps = 0;
  bool montant = false;
  // In sample units, in the piece where it switched, for the trace: the
  // envelope and the silence threshold.
  float enveloppe = 0;
  float silence = 0;
};

// Takes off the baseline: y[n] = W x[n] - (x[n - h] + ... + x[n + h]), a
// centred moving average over W = 2h + 1 samples (about 2.5 ms) taken off
// the sample, in integers. DC, thumps, hum and the bump that a high-pass
// makes of the silence before the leader go; the edges stay where they are.
// Where the swing changes abruptly within the window (a dropout entered or
// left at once), the loud samples would be taken off the quiet ones: there
// the average is weighted, each piece of 16 samples counting at most as a
// little louder than the quietest piece near it.
class Conditionnement {
 public:
  explicit Conditionnement(std::uint32_t frequence);
  // Room for the next n samples (n at most the block size), to be written
  // there before Traiter.
  std::int16_t* Place() { return echantillons_.data() + historique_; }
  // The n samples at Place(): y receives n values, y[k] belonging to the
  // frame of the k-th sample minus Retard().
  void Traiter(std::size_t n, std::int32_t* y);
  // After the last sample: n (at most Retard() + 1) samples at Place() that
  // mirror those before it.
  void Refleter(std::size_t n);
  int Largeur() const { return largeur_; }
  int Retard() const { return retard_; }

 private:
  // The least half swing of the four spans of four pieces that hold a
  // piece.
  std::int32_t Calme(std::int64_t piece) const;
  // The middle of the quietest of those spans.
  std::int32_t Milieu(std::int64_t piece) const;
  // The largest and least half swing of the spans ending at pieces de to a.
  std::pair<std::int32_t, std::int32_t> Extremes(std::int64_t de, std::int64_t a) const;
  // The loudest of those of the pieces in the windows of the centre piece
  // c, and the least of them that is neither a constant level nor a long
  // level of the signal.
  std::pair<std::int32_t, std::int32_t> Bornes(std::int64_t c) const;
  // The samples of the centre piece c from absolute index premier to fin
  // (excluded) through the weighted average, into y (y[0] for premier).
  void Ponderer(std::int64_t c, std::int32_t moins, std::int64_t premier, std::int64_t fin,
                std::int32_t* y);
  static constexpr std::size_t Anneau = 1024;
  static std::size_t Rang(std::int64_t piece) {
    return static_cast<std::size_t>(piece) & (Anneau - 1);
  }
  int largeur_;
  int demi_;
  // The samples of a piece, whose swing says how loud it is, and their
  // base-2 logarithm.
  int decalage_;
  int morceau_;
  int retard_;
  // The samples kept before Place(): the windows behind the delay.
  std::size_t historique_;
  std::vector<std::int16_t> echantillons_;
  // The absolute index (from the first sample, the primed ones before it
  // negative) of echantillons_[0].
  std::int64_t debut_ = 0;
  // Per piece by absolute number, in a ring: half the swing of the span of
  // four pieces that it ends.
  std::vector<std::int16_t> etendues_;
  // And the middle of its lowest and highest samples.
  std::vector<std::int16_t> milieux_;
  std::int64_t premier_ = 0;  // the first piece
  std::int64_t mesures_ = 0;  // pieces below this have their swing
  std::vector<double> cumuls_;
  std::int64_t somme_ = 0;
  bool amorce_ = false;
};

// The envelope, the noise floor and the Schmitt trigger over blocks of
// conditioned samples; edges at interpolated zero crossings. The envelope is
// taken per piece of 16 samples from its peak and its neighbours' (a piece
// waits for the next two): the lower of the peaks on either side, so that a
// level that drops or comes back is followed at once, and a click, far
// beyond both neighbours (or a click across two pieces, beyond those on
// either side of them), neither lifts it nor switches. A piece much louder
// than the quietest of the three switches at that one's threshold, so that
// a short dropout, or the quiet part of a piece where the level changes,
// keeps its edges.
class Fronts {
 public:
  // echelle: the factor of the conditioned samples (W), so that the floor
  // below which nothing switches is given in sample units.
  explicit Fronts(std::uint32_t frequence, int echelle);
  // Room for the next n conditioned samples (n at most the block size), to
  // be written there before Traiter.
  std::int32_t* Place() { return travail_.data() + Queue + attente_; }
  // The n conditioned samples written at Place(), following those given
  // before, the first at frame t0: the edges found are appended.
  void Traiter(std::size_t n, std::int64_t t0, std::vector<Front>& sortie);
  // The end of the samples: those still waiting for a neighbour are read.
  void Finir(std::vector<Front>& sortie);

  // What the trigger reads of the pieces of one pass, worked out from the
  // samples alone: their signs, the Queue before the first piece included,
  // the samples on either side of each change of sign, the pieces reduced
  // and their peaks. The samples themselves stay with the first half: the
  // edges' times need them at the crossings only.
  struct Passe {
    Passe();
    // One bit per sample from the Queue on, set below zero: the crossing
    // before an edge is the highest bit of the 64 before it, without a loop.
    std::vector<std::uint64_t> negatifs;
    // For a pass read in another thread, at each change of sign, in order:
    // the sample j where the sign changed (j >= 1), sample j - 1 and sample
    // j. The edges come in the same order and each reads the one just
    // before it, so a cursor finds them. Inline, the samples are read.
    std::unique_ptr<std::int32_t[]> croisements;
    // With two more to the right.
    std::vector<std::int32_t> cretes;
    std::vector<std::int16_t> reduits;
    // The pieces to read, the samples of the last one, the frame of the
    // first; the samples read, which the next pass does not hold.
    std::size_t nombre = 0;
    std::size_t dernier = 0;
    std::int64_t debut = 0;
    std::size_t lus = 0;
  };
  // Traiter and Finir in two halves, which may run in two threads, each pass
  // in a Passe of its own: the first cuts the samples into pieces and works
  // out what depends on them alone (Place, Preparer, Reporter,
  // PreparerFin), the second reads the pieces (Lire); each half keeps a
  // state of its own.
  // The n samples written at Place(): true when p then holds pieces to read.
  bool Preparer(Passe& p, std::size_t n, std::int64_t t0);
  // Once p is prepared: the samples that wait, and the Queue before them,
  // moved to the start, where the next samples follow them.
  void Reporter(const Passe& p);
  // The end: the samples that wait as a last pass, true when there are any.
  bool PreparerFin(Passe& p);
  // The edges of the pieces of p appended.
  void Lire(const Passe& p, std::vector<Front>& sortie);
  // In sample units: the envelope and the level below which the trigger
  // does not switch (the silence threshold).
  double Enveloppe() const { return enveloppe_ / echelle_; }
  double SeuilSilence() const { return std::min(SeuilBas(), 32768.0 * echelle_) / echelle_; }

  static constexpr int Morceau = 16;

 private:
  double SeuilBas() const;
  // The pieces as 16-bit values, shifted right by decalage_, so that their
  // peaks and levels take a few vector instructions; their peaks, in the
  // units of the conditioned samples. Gives the words of signs after the
  // Queue that it set too.
  std::size_t Reduire(Passe& p, std::size_t morceaux) const;
  double echelle_;
  double enveloppe_ = 0;
  double plancher_;
  double plancherMin_;
  // The floor is taken only once an envelope well above it was seen; the
  // highest so far.
  bool plancherSur_ = false;
  double enveloppeMax_ = 0;
  double montee_;
  bool haut_ = false;
  // The samples before the first waiting one, for a crossing just before a
  // piece; then the waiting samples.
  static constexpr int Queue = 64;
  // The samples of a pass at most, from the Queue on.
  static constexpr std::size_t Travail = Queue + 3 * Morceau + BlocRobuste;
  Passe passe_;
  // The signs of the samples from the word mot up to the n-th sample.
  void Signes(Passe& p, std::size_t mot, std::size_t n) const;
  // The crossings of the first n samples, from their signs.
  void Croiser(Passe& p, std::size_t n) const;
  // The samples past the thresholds, above and below, 64 to a word.
  std::vector<std::uint64_t> hauts_;
  // Per piece: the envelope and the silence threshold, in the units of the
  // conditioned samples.
  std::vector<double> enveloppes_;
  std::vector<double> bruits_;
  std::vector<std::uint64_t> bas_;
  // What Lire works out per piece before the masks, one step a loop: the
  // peaks (one place on, the last piece read first), as they count, the
  // click levels, the level of a click across two pieces, the floor after
  // each, the level that sets the threshold, and the
  // thresholds reduced.
  std::vector<double> pics_;
  std::vector<double> cretesLues_;
  std::vector<double> clics_;
  std::vector<double> paires_;
  std::vector<double> planchers_;
  std::vector<double> niveaux_;
  std::vector<std::int16_t> seuils_;
  std::vector<std::int16_t> limites_;
  int decalage_;
  double reduction_;
  // The samples of the first half: the Queue, the waiting samples, those
  // given to Place(). Only their signs and crossings go into a Passe.
  std::vector<std::int32_t> travail_;
  std::size_t attente_ = 0;
  std::int64_t debutAttente_ = 0;
  // The peak of the last piece read, as it counted.
  double cretePrecedente_ = 0;
  // After the first piece of a click across two, the level it was judged
  // against, for the second.
  double paire_ = 0;
};

// One cycle of a polarity: from an edge of the direction that starts cycles
// to the next one, through the edge of the other direction.
struct Cycle {
  double debut = 0;
  double milieu = 0;
  double fin = 0;
  double Longueur() const { return fin - debut; }
};

// The cycles of both polarities from the edges: polarity 0 starts a cycle on
// a rise (as written), polarity 1 on a fall (an inverted recording).
class Cycles {
 public:
  // Feeds one edge; true with the cycle of polarity p that it closes.
  bool Ajouter(const Front& f, int p, Cycle& c) {
    Etat& e = etats_[static_cast<std::size_t>(p)];
    if (f.montant != (p == 0)) {
      e.milieu = f.temps;
      e.milieuVu = e.debutVu;
      return false;
    }
    const bool complet = e.debutVu && e.milieuVu;
    if (complet) c = {e.debut, e.milieu, f.temps};
    e.debutVu = true;
    e.milieuVu = false;
    e.debut = f.temps;
    return complet;
  }
  void Oublier();
  // The cycle of polarity p whose final level the end of the input cut:
  // true with its start and its middle in c.
  bool Ouvert(int p, Cycle& c) const {
    const Etat& e = etats_[static_cast<std::size_t>(p)];
    if (!e.debutVu || !e.milieuVu) return false;
    c = {e.debut, e.milieu, e.milieu};
    return true;
  }
  // Polarity p only, its next cycle starting at the edge at temps.
  void Reprendre(int p, double temps);

 private:
  // The two times apart: stored one at a time, they must not be loaded as
  // one pair, which waits for both stores to reach the cache.
  struct Etat {
    double debut = 0;
    bool debutVu = false;
    bool milieuVu = false;
    double milieu = 0;
  };
  std::array<Etat, 2> etats_{};
};

// Where a band or a codec lost the middle crossing of every bit (a profile
// with a single low sample between a bit's two high levels), each bit is one
// cycle: its two levels then stand for the two cycles, a half each. A cycle
// much shorter than the leader's, where that crossing did survive, is joined
// to the next.
class Moities {
 public:
  // Feeds one cycle, reference being the leader's half cycle (0: none
  // known): true with the two halves of a bit's cycle.
  bool Ajouter(const Cycle& c, double reference, Cycle& haut, Cycle& bas) {
    Cycle x = c;
    if (morceau_) x.debut = debut_;
    if (reference > 0 && x.Longueur() < Joint * reference) {
      if (!morceau_) debut_ = x.debut;
      morceau_ = true;
      return false;
    }
    morceau_ = false;
    haut = {x.debut, x.milieu, x.milieu};
    bas = {x.milieu, x.milieu, x.fin};
    return true;
  }
  void Oublier() { morceau_ = false; }

 private:
  // Below this many half cycles of the leader, a cycle is a piece of a bit:
  // a bit's cycle spans about two, the piece before a surviving middle
  // crossing well under one.
  static constexpr double Joint = 1.3;
  bool morceau_ = false;
  double debut_ = 0;
};

// The learned shape of a bit: its two cycles, in samples at the time base.
struct Forme {
  double c1 = 0;
  double c2 = 0;
};

// What the sync search settles: two shapes from the end-of-leader 1 and the
// sync byte, how well the 18 cycles fit them (ecart, worst distance of a
// bit to its shape) and how far apart they are (distance).
struct Synchro {
  Forme un;
  Forme zero;
  double ecart = 0;
  double distance = 0;
  // How far the two cycles before it lie from the two before them, as a
  // fraction of the leader's mean: in the wrong polarity one of them mixes
  // the leader's last low level with the first high level of the
  // end-of-leader bit.
  double avant = 0;
  // The first level of each cycle (high, in the polarity found) of a 1 and
  // of a 0, for the bits that their cycles leave in doubt.
  Forme hautsUn;
  Forme hautsZero;
  // Lower is better: the fit, then the leader's end.
  double Score() const { return ecart / distance + avant; }
};

// The 18 cycles of 1, 0, 1, 0, 1, 0, 1, 0, 1 (the end-of-leader bit, then
// 55h): true when they take that pattern with two shapes well apart.
bool EssayerSynchro(std::span<const double, 18> cycles, Synchro& s);

// The leader and the sync of one polarity: a run of cycles of stable
// period; at each cycle once the run is long enough, the sync pattern
// tried on the 18 last.
class Leader {
 public:
  static constexpr int CyclesMin = 24;
  // True when c completes a sync after a leader.
  bool Ajouter(const Cycle& c);
  void Oublier();

  // Once found: the leader's first cycle start, its cycle count up to the
  // end-of-leader bit, its mean cycle; the sync's cycles.
  double DebutLeader() const { return debutRun_; }
  std::int64_t CyclesLeader() const { return cyclesLeader_; }
  double PeriodeLeader() const { return periodeLeader_; }
  const Synchro& Trouvee() const { return synchro_; }
  // The mean cycle of the last run long enough for a leader, 0 before one.
  double Reference() const { return reference_; }
  // The cycle k of the 18 (0: the first of the end-of-leader bit).
  Cycle CycleSynchro(int k) const;

 private:
  static constexpr int Memoire = 32;
  static std::size_t Rang(std::int64_t k) { return static_cast<std::size_t>(k % Memoire); }
  // Whether the two cycles before the cycle s end a run long enough for a
  // leader: with ecart, how far they lie from the two before them.
  bool FinDeLeader(std::int64_t s, double& ecart) const;
  // The 18 cycles from the cycle s as the sync, those of rangs fusion and
  // fusion + 1 joined when fusion >= 0, after a leader's end that FinDeLeader
  // found at ecartLeader.
  bool Essayer(std::int64_t s, int fusion, double ecartLeader);
  Cycle CycleFenetre(std::int64_t s, int fusion, int k) const;
  std::int64_t debutSynchro_ = 0;
  int fusion_ = -1;
  std::array<Cycle, Memoire> cycles_{};
  // For each cycle kept: the run's mean, length and start up to it.
  std::array<double, Memoire> moyennes_{};
  std::array<std::int64_t, Memoire> runs_{};
  std::array<double, Memoire> debutsRun_{};
  std::int64_t nombre_ = 0;  // cycles seen since Oublier
  std::int64_t run_ = 0;     // cycles in the current run
  double moyenne_ = 0;
  // A piece of a split cycle of the run, waiting for the other.
  double morceau_ = 0;
  double debutRun_ = 0;
  std::int64_t cyclesLeader_ = 0;
  double periodeLeader_ = 0;
  double reference_ = 0;
  Synchro synchro_;
};

// One bit read: its value, its margin (0: halfway between the shapes, 1: on
// its shape), where it starts and where its final low level starts.
struct BitLu {
  int valeur = 0;
  double marge = 0;
  double debut = 0;
  double milieu = 0;
};

// The bit classifier: each pair of cycles against the two shapes, at a time
// base that follows the speed from the bits already read; each shape drifts
// slowly with what it classifies, as a worn band moves the crossings.
class Bits {
 public:
  void Apprendre(const Synchro& s);
  enum class Issue { Bit, Attente, TropLong };
  // Feeds one cycle; Bit with b once a bit is complete; TropLong when the
  // cycle is far longer than any of a bit (the signal stopped).
  Issue Ajouter(const Cycle& c, BitLu& b);
  // The end of the input cut the cycle ouvert (its start and middle only):
  // true with b when that completes a bit, its final level taken as it
  // began, as the strict reader counts a bit from its final level's start.
  bool Finir(const Cycle& ouvert, BitLu& b);
  // In frames, the longest stretch without an edge that a bit may hold;
  // 0 before any shapes are learned.
  double SansSignal() const;
  // In frames, the shortest level of the learned shapes at the time base.
  double NiveauMin() const { return niveauMin_ * base_; }
  // Speed against the learned shapes: above 1 the tape runs slower.
  double Base() const { return base_; }
  const Forme& Un() const { return formes_[1]; }
  const Forme& Zero() const { return formes_[0]; }

 private:
  // The shapes of 0 and 1, by value: each bit takes its own without a
  // branch, as the bits of a record are no pattern a predictor learns.
  std::array<Forme, 2> formes_{};
  Forme hautsUn_;
  Forme hautsZero_;
  double niveauMin_ = 0;
  double base_ = 1;
  // From the shapes: their longest cycle, the inverse of their distance.
  void Mesurer();
  double plusLong_ = 0;
  double plusCourt_ = 0;
  double inverseDistance_ = 0;
  // Of each shape's length.
  std::array<double, 2> inverses_{};
  double inverseBase_ = 1;
  int depuisMesure_ = 0;
  // How a pair of cycles fits: the nearer shape, the margin, and how far it
  // lies from that shape, in shape distances.
  struct Lecture {
    int valeur = 0;
    double marge = 0;
    double ecart = 0;
  };
  Lecture Evaluer(double c1, double c2) const;
  // How far the first levels of two cycles lie from those of the shape of
  // valeur, in shape distances.
  double Hauts(int valeur, const Cycle& premier, const Cycle& second) const;
  // Whether the cycles a and m hold a bit and the next one's first cycle,
  // the crossings of a short cycle lost between them (a codec masks it
  // beside a long one), d being that next bit's second cycle: b with the
  // bit and suivant with that first cycle.
  bool Fondu(const Cycle& a, const Cycle& m, const Cycle& d, BitLu& b, Cycle& suivant) const;
  // Whether the cycle a alone is a bit whose middle crossing was lost, m
  // and d then making the next one: b with it.
  bool Entier(const Cycle& a, const Cycle& m, const Cycle& d, BitLu& b) const;
  // The length of every bit where both shapes have one, else 0.
  double LongueurCommune() const;
  // Whether a, m and d span two bits of one length, the crossing between
  // them lost inside m (a dropout hides it): b with the first and suivant
  // with the second one's first cycle, from where the bits' length puts it.
  bool Coupe(const Cycle& a, const Cycle& m, const Cycle& d, BitLu& b, Cycle& suivant) const;
  // Whether a and m span two bits of one length, the crossing between them
  // lost inside a: b with the first and suivant with the second one's first
  // cycle, m its second.
  bool Double(const Cycle& a, const Cycle& m, BitLu& b, Cycle& suivant) const;
  // Ajouter before the bits are set on their grid.
  Issue Lire(const Cycle& c, BitLu& b);
  // Where the bits all have one length, a bit read in a stretch of bits in
  // doubt is set against the grid of the bits' starts from the last sure
  // one: one that starts between two of its points is no bit (its second
  // cycle starts the next one), one that starts where a bit was given
  // already is none, and the bits that the stretch lost are given, in
  // doubt, before it. Bit with b, or Attente.
  Issue Recaler(BitLu& b);
  // The bits that Recaler gives before the one it was handed, in order.
  std::deque<BitLu> reserve_;
  // The last sure bit's start and number, the bits given, whether a stretch
  // of doubt is under way; the second cycle of the last pair read whole,
  // which may start the next bit.
  double refDebut_ = 0;
  double refLongueur_ = 0;
  // LongueurCommune as the shapes were last measured.
  double longueurCommune_ = 0;
  // The base and its inverse before the last bit that the next one showed
  // right, starting close to where its length put it: a stretch that
  // starts undoes what the base took since.
  double baseSure_ = 1;
  double inverseSure_ = 1;
  std::int64_t refRang_ = -1;
  std::int64_t rang_ = 0;
  bool doute_ = false;
  bool paireSimple_ = false;
  Cycle second_;
  // The last cycles given, in a ring, for the bits that a stretch lost:
  // the two that start at such a bit's point, when there are, read as it.
  static constexpr std::size_t Historique = 8;
  std::array<Cycle, Historique> historique_{};
  std::size_t vus_ = 0;
  // Emits the bit of the two cycles, the first from premier to the end of
  // dernier, and takes it into the time base and the shapes.
  void Emettre(const Cycle& premier, const Cycle& milieu, const Cycle& dernier, int valeur,
               double marge, BitLu& b);
  // The cycles not yet in a bit: a bit that fits badly waits for a third,
  // to see whether a click split one of its cycles.
  std::array<Cycle, 3> attente_{};
  std::size_t enAttente_ = 0;
  // Where a bit starts whose start was guessed from the bits' length: its
  // margin is that of a guess.
  double debutDevine_ = std::numeric_limits<double>::lowest();
};

// Clicks at the signal's own level, which the trigger cannot tell from it by
// their height: a level far shorter than any of the learned shapes, between
// two of the other level that with it make no more than the longest one, is
// a click that split that level, and its two edges go. Of two such levels in
// a row (a click beside a crossing), the one whose joining makes a level
// nearer a learned one goes.
class Parasites {
 public:
  // The levels of the shapes learned at the sync, of polarity p, the edge at
  // debut starting the next cycle; actif false lets every edge through.
  void Apprendre(const Synchro& s, int p, double debut, bool actif);
  // The edges that wait, in order, handed back for a search that follows.
  std::span<const Front> Attente() const { return {attente_.data(), n_}; }
  void Oublier() { n_ = 0; }
  bool Plein() const { return n_ == attente_.size(); }
  bool Actif() const { return court_ > 0; }
  void Ajouter(const Front& f) { attente_[n_++] = f; }
  // The next edge let through at the time base, once enough of the edges
  // after it wait (fin: the input ended, every edge that waits goes).
  bool Sortir(double base, bool fin, Front& f);
  // What Sortir gives with g added, where one edge waits and the level up
  // to g is not short (most edges): the one that waits goes, g waits.
  bool Passer(double base, const Front& g, Front& f) {
    if (n_ != 1 || g.temps - attente_[0].temps < court_ * base) return false;
    f = attente_[0];
    Laisser(f);
    attente_[0] = g;
    return true;
  }

 private:
  // How far the cycle of the two levels between e0, e1 and e2 lies from the
  // nearest learned one, both levels counted.
  double Ecart(double e0, double e1, double e2, double base) const;
  void Retirer(std::size_t i);
  // The state after f is let through.
  void Laisser(const Front& f) {
    avant_ = dernier_;
    avantVu_ = true;
    avantDebut_ = f.montant != montantDebut_;
    dernier_ = f.temps;
  }
  std::array<Front, 4> attente_{};
  std::size_t n_ = 0;
  // The last two edges let through; avant_ is unknown just after the sync.
  double dernier_ = 0;
  double avant_ = 0;
  bool avantVu_ = false;
  // Whether the edge before dernier_ starts a cycle.
  bool avantDebut_ = false;
  bool montantDebut_ = true;
  // The four cycles' first and second levels.
  std::array<Forme, 4> cycles_{};
  double court_ = 0;
  double long_ = 0;
};

class ChaineRobuste;

// The reader over the input buffer: samples in, bytes out, with their
// positions in frames.
class LecteurRobuste {
 public:
  // Where the per-sample stages run: for a long input, in threads of their
  // own ahead of the rest (Auto: two on three cores or more, one on two);
  // inline (EnLigne), in two threads (EnFils) or in one (EnUnFil) whatever
  // the input, for tests. The edges, bytes and positions are the same.
  // EnLigne also has -r's strict reading of a record run before the robust
  // one, in the same thread, as where there are no threads.
  enum class Fils { Auto, EnLigne, EnFils, EnUnFil };
  explicit LecteurRobuste(std::uint32_t frequence, Fils fils = Fils::Auto);
  // Stops the threads before the input is touched again.
  ~LecteurRobuste();
  LecteurRobuste(const LecteurRobuste&) = delete;
  LecteurRobuste& operator=(const LecteurRobuste&) = delete;
  // Stops and joins the threads that read ahead, so that the input may be
  // closed or read otherwise; the reader then reads nothing more.
  void Arreter();
  // Whether the stages run in threads (known once reading has begun).
  bool EnFils() const { return chaine_ != nullptr; }
  Fils ModeFils() const { return fils_; }
  // Asked before each block of edges is taken, once set: true stops the
  // reader there, its threads joined, as at the end of the input (another
  // reading has settled what this one would give).
  void Interrompre(std::function<bool()> arret) { arret_ = std::move(arret); }

  struct Octet {
    std::uint8_t valeur = 0;
    // Frames from the byte's first edge; to just after the first sample of
    // its last bit's final low level, as the strict reader counts.
    std::uint64_t debut = 0;
    std::uint64_t fin = 0;
    // Each bit's margin and first frame, most significant first.
    std::array<float, 8> marges{};
    std::array<std::uint64_t, 8> debuts{};
  };
  struct BitIncertain {
    std::uint64_t position = 0;  // the bit's first frame
    double marge = 0;
    std::size_t octet = 0;  // since the start of the block
    int rang = 0;           // 0: the most significant
  };

  enum class Resultat { Ok, Fin, Silence };
  // The next leader, its end-of-leader bit and sync byte: Ok with the
  // reader standing after the end-of-leader bit (the sync byte comes next),
  // Fin at the end of the input.
  // Fin also once the frames read pass limite, when one is given.
  Resultat ChercherLeader(FluxEntree& entree, std::int64_t limite = -1);
  // The next byte.
  Resultat LireOctet(FluxEntree& entree, Octet& octet);

  // Frames read, as NumeroEchantillon counts them.
  std::uint64_t Position() const { return position_; }
  // The frame where the signal stopped during the last search, once a bit
  // was read before it; -1 when it did not.
  std::int64_t DebutSilence() const { return debutSilence_; }

  // What the last leader found was, for the trace.
  double DebutLeader() const { return debutLeader_; }
  // Whether the record's first field, read from the edges after that
  // sync, had its checksum right.
  bool Confirme() const { return confirme_; }
  std::int64_t CyclesLeader() const { return cyclesLeader_; }
  double PeriodeLeader() const { return periodeLeader_; }
  int Polarite() const { return polarite_; }
  // Whether each bit is read as one cycle, in halves.
  bool EnMoities() const { return enMoities_; }
  const Forme& FormeUn() const { return bits_.Un(); }
  const Forme& FormeZero() const { return bits_.Zero(); }
  double Base() const { return bits_.Base(); }
  // Where the last sync found ends: the same whatever the input buffer.
  double SeuilSilence() const { return silence_; }
  double Enveloppe() const { return enveloppe_; }
  std::uint32_t Frequence() const { return frequence_; }

  // Counted from DebuterBloc: the uncertain bits and the bytes handed out.
  static constexpr double MargeIncertaine = 0.35;
  void DebuterBloc();
  const std::vector<BitIncertain>& Incertains() const { return incertains_; }
  const std::vector<std::uint8_t>& OctetsDuBloc() const { return octetsBloc_; }
  std::uint64_t DebutBloc() const { return debutBloc_; }
  double MargeMin() const { return margeMin_; }
  std::uint64_t PositionMargeMin() const { return positionMargeMin_; }

 private:
  friend class ChaineRobuste;
  // The first stage: the next samples of the input, at most a block,
  // conditioned into y; fin once they are the last. 0 after the last.
  std::size_t Conditionner(FluxEntree& entree, std::int32_t* y, bool& fin);
  // The second: the edges of the n conditioned samples at fronts_.Place(),
  // appended to sortie, whose first debut edges are not theirs.
  void Detecter(std::size_t n, bool fin, std::vector<Front>& sortie, std::size_t debut);
  // Both inline: more edges from the input; false at its end.
  bool Pomper(FluxEntree& entree);
  bool FrontSuivant(FluxEntree& entree, Front& f) {
    if (rejoues_.empty() && courant_ != finBloc_) [[likely]] {
      f = *courant_++;
      return true;
    }
    return FrontAttendu(entree, f);
  }
  bool FrontAttendu(FluxEntree& entree, Front& f);
  std::uint64_t TramesLues() const;

  std::uint32_t frequence_;
  Fils fils_;
  // Owned by the stage that runs them: the first, the second.
  Conditionnement conditionnement_;
  bool finLue_ = false;
  Fronts fronts_;
  std::int64_t tramesProduites_ = 0;
  // The stages' threads and the blocks between them, once started.
  bool commence_ = false;
  std::unique_ptr<ChaineRobuste> chaine_;
  bool arrete_ = false;
  std::function<bool()> arret_;
  Cycles cycles_;
  std::array<Leader, 2> leaders_;
  // The same search on the halves of cycles, for bits of one cycle.
  std::array<Moities, 2> moitiesLeader_;
  std::array<Leader, 2> leadersMoities_;
  Bits bits_;
  int polarite_ = 0;
  bool synchronise_ = false;
  // Whether the record's bits are read in halves of cycles, and the lower
  // half waiting for the bits.
  bool enMoities_ = false;
  Moities moities_;
  double referenceMoities_ = 0;
  bool basEnAttente_ = false;
  Cycle bas_;
  // The next cycle for the bits, in halves when the bits are of one cycle:
  // false at the end of the input.
  bool CyclePourBits(FluxEntree& entree, Cycle& c);
  // The next edge for the bits: a burst of edges closer together than a
  // fraction of the shapes' shortest level (a codec's or a resampler's
  // ringing about an edge) stands as the edges it rings about.
  bool FrontDesBits(FluxEntree& entree, Front& f);
  void Resumer();
  // The edges of the burst under way, those of the bursts before it that
  // the bits have still to take.
  std::vector<Front> rafale_;
  std::deque<Front> resumes_;
  // The next edge for the bits, the clicks at the signal's level taken out;
  // FiltrerFront, all but the commonest case, out of line.
  bool FrontPourBits(FluxEntree& entree, Front& f);
  [[gnu::noinline]] bool FiltrerFront(FluxEntree& entree, Front& f);
  Parasites parasites_;

  // The edges of the block being read, from the stages inline or from
  // their threads; the frames taken from the input up to the end of that
  // block, and whether it was the last.
  std::vector<Front> fronts_lus_;
  const Front* courant_ = nullptr;
  const Front* finBloc_ = nullptr;
  std::int64_t trames_ = 0;
  bool fin_ = false;

  // A sync found: what is needed to read on from it.
  struct Candidat {
    int polarite = 0;
    bool moities = false;
    double referenceMoities = 0;
    Synchro synchro;
    double debutLeader = 0;
    std::int64_t cyclesLeader = 0;
    double periodeLeader = 0;
    Octet octet;              // the sync byte
    std::uint64_t apres = 0;  // the frame after the end-of-leader bit
    double fin = 0;           // the edge that starts the next cycle
    float enveloppe = 0;      // where that edge switched
    float silence = 0;
  };
  Candidat Retenir(int p, bool moities) const;
  // Reads the type byte and the name length's field from the edges seen
  // after c: the mean margin of its bits when its checksum is right, else a
  // negative value.
  double Confirmer(const Candidat& c) const;
  // The edges of four bytes past the candidates of liste into vus_.
  void VoirApres(FluxEntree& entree, const std::vector<Candidat>& liste);
  // Of liste, the candidate whose name length's checksum is right with the
  // largest margin; none when no checksum is right.
  const Candidat* LePlusSur(const std::vector<Candidat>& liste) const;
  // Whether the middle crossing of c's bits is one that is easily lost.
  static bool Fragile(const Candidat& c);
  // Edges read while the syncs near the first one were compared, to be read
  // again after the one chosen.
  std::vector<Front> vus_;
  std::vector<Candidat> candidats_;
  // Syncs found in halves of cycles: read only where no sync of whole
  // cycles is found near them.
  std::vector<Candidat> candidatsMoities_;
  // The frames of the search under way, -1 without a limit.
  std::int64_t limite_ = -1;
  std::deque<Front> rejoues_;

  std::deque<Octet> prets_;
  Octet enCours_;
  int bitsLus_ = 0;

  std::uint64_t position_ = 0;
  std::int64_t debutSilence_ = -1;
  bool confirme_ = false;
  double debutLeader_ = 0;
  std::int64_t cyclesLeader_ = 0;
  double periodeLeader_ = 0;
  double enveloppe_ = 0;
  double silence_ = 0;

  std::vector<BitIncertain> incertains_;
  std::vector<std::uint8_t> octetsBloc_;
  std::uint64_t debutBloc_ = 0;
  double margeMin_ = 1;
  std::uint64_t positionMargeMin_ = 0;
};

}  // namespace sonbrele
