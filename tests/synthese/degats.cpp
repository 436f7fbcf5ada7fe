/*
 * Makes synthetic tape recordings and spoils them in controlled ways. A record becomes a square
 * wave held as doubles, full scale at 1.0, or a WAV file is loaded into the same form; a chain of
 * steps then changes the samples in place, each working on what the one before left, so their
 * order matters. Random steps take a seed and repeat exactly. The result is rounded to 16 bits and
 * wrapped as a WAV file only at the end.
 */
#include "degats.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <stdexcept>

namespace essai {

namespace {

constexpr double Pi = std::numbers::pi;

// Lays down runs of a square wave: each sample gets the mean of the wave
// over its span.
class Trace {
 public:
  // The samples are held by reference: the vector must outlive the Trace, which lengthens it as
  // runs are laid.
  Trace(double frequence, std::vector<double>& s) : f_(frequence), s_(s) {}

  // Adds the level times the part of each sample covered. At 1000 Hz, 2.5 ms at +1 fills samples 0
  // and 1 and gives 0.5 to sample 2; 1.5 ms at -1 then brings sample 2 back to 0 and sets sample 3
  // to -1. Edges stay in fractions of a sample, so rounding does not build up over a long record.
  void Palier(double secondes, double niveau) {
    const double x0 = t_ * f_;
    t_ += secondes;
    const double x1 = t_ * f_;
    // Times add up in seconds: a run that ends on a sample's edge up to
    // rounding does not start the next sample.
    const auto fin = static_cast<std::size_t>(std::ceil(x1 - 1e-6));
    if (s_.size() < fin) s_.resize(fin, 0.0);
    for (auto n = static_cast<std::size_t>(x0); n < fin; ++n) {
      const double a = std::max(x0, static_cast<double>(n));
      const double b = std::min(x1, static_cast<double>(n + 1));
      if (b > a) s_[n] += niveau * (b - a);
    }
  }
  // The four lengths are in units and alternate high and low, so a pattern starts high and ends
  // low.
  void Motif(const std::array<double, 4>& paliers, double unite) {
    for (int i = 0; i < 4; ++i) Palier(paliers[i] * unite, i % 2 == 0 ? 1.0 : -1.0);
  }

 private:
  double f_;
  std::vector<double>& s_;
  double t_ = 0;
};

// Most significant bit first: 55h calls f with 0, 1, 0, 1, 0, 1, 0, 1. Synthetiser and
// InstantOctet share it and so agree on the order.
template <typename F>
void ParBit(std::span<const std::uint8_t> octets, F&& f) {
  for (std::uint8_t o : octets) {
    for (int rang = 7; rang >= 0; --rang) f(((o >> rang) & 1) != 0);
  }
}

double DureeMotif(const std::array<double, 4>& m, double unite) {
  return (m[0] + m[1] + m[2] + m[3]) * unite;
}

// The span where the signal is recorded, and its RMS and peak there.
struct Mesure {
  // fin is one past the last sample counted.
  std::size_t debut = 0, fin = 0;
  double efficace = 0, crete = 0;
};

// The span runs between the first and last samples above a quarter of the peak, so that quiet ends
// do not lower the RMS. Silence or an empty signal gives all zeros, which callers must expect
// before dividing by the peak.
Mesure Mesurer(const std::vector<double>& s) {
  Mesure m;
  for (double v : s) m.crete = std::max(m.crete, std::abs(v));
  if (m.crete == 0) return m;
  const double seuil = m.crete / 4;
  const auto premier =
      std::find_if(s.begin(), s.end(), [&](double v) { return std::abs(v) > seuil; });
  const auto dernier =
      std::find_if(s.rbegin(), s.rend(), [&](double v) { return std::abs(v) > seuil; });
  m.debut = static_cast<std::size_t>(premier - s.begin());
  // With 10 samples and the last loud one at index 6, the reverse search stops after 3 and fin is
  // 7. The peak itself passes the threshold, so the span holds at least one sample.
  m.fin = s.size() - static_cast<std::size_t>(dernier - s.rbegin());
  double somme = 0;
  for (std::size_t i = m.debut; i < m.fin; ++i) somme += s[i] * s[i];
  m.efficace = std::sqrt(somme / static_cast<double>(m.fin - m.debut));
  return m;
}

// Gaussian numbers that are the same everywhere: mt19937 and Box-Muller
// (the standard distributions differ between libraries).
class Gauss {
 public:
  explicit Gauss(std::uint32_t graine) : alea_(graine) {}
  double operator()() {
    // Declarators are evaluated in order, so u is drawn before v with any compiler. Each number
    // uses up two draws.
    const double u = Uniforme(), v = Uniforme();
    return std::sqrt(-2 * std::log(u)) * std::cos(2 * Pi * v);
  }
  // The divisor is 2^32 + 1 and the numerator runs from 1 to 2^32: neither 0 nor 1 comes out, and
  // the logarithm in Box-Muller stays finite.
  double Uniforme() { return (static_cast<double>(alea_()) + 1.0) / 4294967297.0; }
  std::uint32_t Entier() { return alea_(); }

 private:
  std::mt19937 alea_;
};

// Scales the noise to lie snr decibels below the signal's RMS, measured over its recorded span: 20
// dB gives a tenth of it. The noise needs at least as many samples as the signal; over a silent
// signal the factor is 0 and nothing is added.
void AjouterBruit(std::vector<double>& s, std::vector<double> bruit, double snr) {
  const Mesure m = Mesurer(s);
  double somme = 0;
  for (double b : bruit) somme += b * b;
  const double efficace = std::sqrt(somme / static_cast<double>(bruit.size()));
  if (efficace == 0) return;
  const double k = m.efficace / std::pow(10.0, snr / 20) / efficace;
  for (std::size_t i = 0; i < s.size(); ++i) s[i] += k * bruit[i];
}

// One section of a filter: y = (b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2), a0 = 1.
struct Section {
  double b0, b1, b2, a1, a2;
  // Works in place, so the input is saved in x1 before the output replaces it. The history starts
  // from zero at each call, and the same section can serve several signals.
  void Filtrer(std::vector<double>& s) const {
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (double& v : s) {
      const double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
      x2 = x1;
      x1 = v;
      y2 = y1;
      y1 = y;
      v = y;
    }
  }
};

// The audio cookbook's second-order section of quality q, and the
// first-order one, both by the bilinear transform warped at the cut-off.
Section Biquad(double coupure, double frequence, double q, bool passeBas) {
  // The cut-off must lie below half the sampling rate. Everything is divided by a0, which leaves
  // the a0 = 1 that Filtrer assumes.
  const double w = 2 * Pi * coupure / frequence;
  const double c = std::cos(w), alpha = std::sin(w) / (2 * q), a0 = 1 + alpha;
  const double b0 = (passeBas ? (1 - c) : (1 + c)) / 2;
  const double b1 = passeBas ? 1 - c : -(1 + c);
  return {b0 / a0, b1 / a0, b0 / a0, -2 * c / a0, (1 - alpha) / a0};
}

Section PremierOrdre(double coupure, double frequence, bool passeBas) {
  // Low-pass leaves a constant level unchanged and high-pass removes it; the second-order terms
  // are zero so that the same Filtrer serves.
  const double k = std::tan(Pi * coupure / frequence);
  const double b0 = passeBas ? k / (1 + k) : 1 / (1 + k);
  return {b0, passeBas ? b0 : -b0, 0, (k - 1) / (k + 1), 0};
}

// A Butterworth filter of order n: its poles two by two, and one on the real
// axis for an odd order.
void Butterworth(std::vector<double>& s, double coupure, double frequence, int ordre,
                 bool passeBas) {
  if (ordre % 2 == 1) PremierOrdre(coupure, frequence, passeBas).Filtrer(s);
  for (int k = 1; k <= ordre / 2; ++k) {
    // The angle of a pole pair from the real axis sets its quality. Order 4 has 22.5 and 67.5
    // degrees, hence q of 0.54 and 1.31; order 3 has 60 degrees, hence q = 1, beside the
    // first-order section. Order 0 leaves the signal as it is.
    const double angle = ordre % 2 == 0 ? (2 * k - 1) * Pi / (2 * ordre) : k * Pi / ordre;
    Biquad(coupure, frequence, 1 / (2 * std::cos(angle)), passeBas).Filtrer(s);
  }
}

// Reads the samples again at a moving position: the tape's position advances
// by pas(t) input samples per output sample, t the output time in seconds.
// The interpolation is a windowed sinc, narrowed when the reading is faster
// than the output can hold.
class Relecture {
 public:
  static constexpr int Demi = 16;      // half the kernel, in zero crossings
  static constexpr int Finesse = 512;  // table points per zero crossing

  // Two points beyond the last crossing, so that interpolation has a right-hand neighbour there.
  // The window's argument is held at 1, where it falls to zero.
  Relecture() : noyau_(static_cast<std::size_t>(Demi * Finesse + 2)) {
    for (std::size_t i = 0; i < noyau_.size(); ++i) {
      const double u = static_cast<double>(i) / Finesse;
      const double sinc = u == 0 ? 1 : std::sin(Pi * u) / (Pi * u);
      const double x = std::min(1.0, u / Demi);
      // Blackman window over the half-kernel.
      noyau_[i] = sinc * (0.42 + 0.5 * std::cos(Pi * x) + 0.08 * std::cos(2 * Pi * x));
    }
  }

  // One output sample per turn, until the position reaches the last input sample; an input of one
  // sample or none gives nothing. pas must stay positive, or the position would not get there.
  std::vector<double> Lire(const std::vector<double>& x, double frequenceSortie,
                           const std::function<double(double)>& pas, double bande) const {
    std::vector<double> y;
    y.reserve(x.size());
    const auto n = static_cast<double>(x.size());
    double p = 0;
    for (std::size_t i = 0; p < n - 1; ++i) {
      const double k = pas(static_cast<double>(i) / frequenceSortie);
      // Below the output's and the input's Nyquist frequency, with margin.
      const double c = std::min(1.0, bande / k) * 0.92;
      // A lower cut-off stretches the kernel: at twice the speed c is 0.46 and it reaches 34.8
      // input samples each way, against 17.4 at normal speed.
      const double largeur = Demi / c;
      const auto premier = static_cast<std::int64_t>(std::ceil(p - largeur));
      const auto dernier = static_cast<std::int64_t>(std::floor(p + largeur));
      double somme = 0, poids = 0;
      for (std::int64_t j = std::max<std::int64_t>(premier, 0);
           j <= std::min<std::int64_t>(dernier, static_cast<std::int64_t>(x.size()) - 1); ++j) {
        const double u = std::abs(p - static_cast<double>(j)) * c * Finesse;
        const auto a = static_cast<std::size_t>(u);
        if (a + 1 >= noyau_.size()) continue;
        const double f = u - static_cast<double>(a);
        const double w = noyau_[a] * (1 - f) + noyau_[a + 1] * f;
        somme += w * x[static_cast<std::size_t>(j)];
        poids += w;
      }
      // Dividing by the weights keeps a constant level constant, whatever the stretch, and also
      // near the ends, where part of the kernel falls outside the signal.
      y.push_back(poids != 0 ? somme / poids : 0);
      p += k;
    }
    return y;
  }

 private:
  std::vector<double> noyau_;
};

void Relire(Son& son, const std::function<double(double)>& vitesse) {
  // The sampling rate stays the same, so a speed of 2 halves the length and doubles the pitch.
  son.s = Relecture{}.Lire(son.s, son.frequence, vitesse, 1.0);
}

std::uint32_t Lire32(const std::string& w, std::size_t i) {
  std::uint32_t v = 0;
  // Little-endian, built from the top byte down; at() throws when the file is too short.
  for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(w.at(i + k));
  return v;
}

}  // namespace

// Lays down, in order, the lead-in at the low level, the leader, the 1 bit that ends it, 55h, the
// record, the trailer, a last 1 bit and a silence at zero. InstantOctet adds up the same
// durations: a change in what precedes the record must be made in both.
Son Synthetiser(std::span<const std::uint8_t> record, const Minutage& m, double frequence) {
  Son son{frequence, {}};
  Trace t(frequence, son.s);
  t.Palier(m.silenceDebut, -1);
  for (int i = 0; i < m.unitesLeader; ++i) t.Motif(m.leader, m.unite);
  t.Motif(m.bit1, m.unite);
  auto bit = [&](bool un) { t.Motif(un ? m.bit1 : m.bit0, m.unite); };
  const std::uint8_t synchro = 0x55;
  ParBit(std::span(&synchro, 1), bit);
  ParBit(record, bit);
  for (int i = 0; i < m.unitesTrailer; ++i) t.Motif(m.trailer, m.unite);
  t.Motif(m.bit1, m.unite);
  t.Palier(m.silenceFin, 0);
  return son;
}

double InstantOctet(std::span<const std::uint8_t> record, const Minutage& m, std::size_t j) {
  // The end-of-leader bit and 55h: five 1s and four 0s.
  double t = m.silenceDebut + m.unitesLeader * DureeMotif(m.leader, m.unite) +
             5 * DureeMotif(m.bit1, m.unite) + 4 * DureeMotif(m.bit0, m.unite);
  // A j past the end is brought back to the record's size and gives the instant where its last
  // byte ends.
  ParBit(record.first(std::min(j, record.size())),
         [&](bool un) { t += DureeMotif(un ? m.bit1 : m.bit0, m.unite); });
  return t;
}

Son Charger(const std::string& wav) {
  // The chunks start after the 12 bytes of the RIFF header. Each has a 4-byte name, a 4-byte size,
  // then its content, so p + 8 is the content's first byte and p + 12 the sampling rate of the
  // format chunk.
  std::size_t p = 12, debut = 0, taille = 0;
  unsigned bits = 0, canaux = 0;
  double frequence = 0;
  while (p + 8 <= wav.size()) {
    const std::uint32_t t = Lire32(wav, p + 4);
    if (wav.compare(p, 4, "fmt ") == 0) {
      canaux = static_cast<unsigned char>(wav.at(p + 10));
      frequence = Lire32(wav, p + 12);
      bits = static_cast<unsigned char>(wav.at(p + 22));
    } else if (wav.compare(p, 4, "data") == 0) {
      debut = p + 8;
      // A size larger than what the file holds is cut to its end, so a truncated recording still
      // loads.
      taille = std::min<std::size_t>(t, wav.size() - debut);
      break;
    }
    // Chunks are padded to an even size: one of 5 bytes advances by 14.
    p += 8 + t + (t & 1);
  }
  if (debut == 0 || canaux != 1 || (bits != 8 && bits != 16))
    throw std::runtime_error("not a mono 8- or 16-bit PCM recording");
  Son son{frequence, {}};
  // A 16-bit sample cut in half at the end is dropped.
  for (std::size_t i = debut; i + bits / 8 <= debut + taille; i += bits / 8) {
    const auto o = [&wav](std::size_t k) { return static_cast<unsigned char>(wav[k]); };
    // 8-bit samples are unsigned around 128, so 0 gives -1 and 128 gives 0; 16-bit ones are signed
    // and little-endian.
    son.s.push_back(bits == 8 ? (o(i) - 128) / 128.0
                              : static_cast<std::int16_t>(o(i) | o(i + 1) << 8) / 32768.0);
  }
  return son;
}

namespace degat {

// Brings the peak to the level given: -20 dBFS puts it at 0.1. Silence is left alone, as no gain
// would bring it there.
Etape Niveau(double dBFS) {
  return [dBFS](Son& son) {
    const double crete = Mesurer(son.s).crete;
    if (crete == 0) return;
    const double k = std::pow(10.0, dBFS / 20) / crete;
    for (double& v : son.s) v *= k;
  };
}

Etape Gain(double facteur) {
  return [facteur](Son& son) {
    const double k = facteur;
    for (double& v : son.s) v *= k;
  };
}

Etape Inversion() {
  return [](Son& son) {
    for (double& v : son.s) v = -v;
  };
}

Etape Decalage(double continu) {
  return [continu](Son& son) {
    for (double& v : son.s) v += continu;
  };
}

Etape CoupsContinu(std::vector<double> instants, double hauteur, double constante, double montee) {
  // Captured by copy: the step runs after this function has returned, when its parameters are
  // gone.
  return [=](Son& son) {
    const double m = montee * son.frequence, tau = constante * son.frequence;
    for (double t0 : instants) {
      const auto debut = static_cast<std::size_t>(std::max(0.0, t0 * son.frequence));
      // Down to a millionth of the step.
      const auto longueur = static_cast<std::size_t>(m + 14 * tau);
      for (std::size_t i = debut; i < std::min(son.s.size(), debut + longueur); ++i) {
        const double t = static_cast<double>(i - debut);
        // A raised cosine climbs over m samples while the exponential already decays; with no rise
        // time the step starts at full height.
        const double rampe = t < m ? 0.5 - 0.5 * std::cos(Pi * t / m) : 1.0;
        son.s[i] += hauteur * rampe * std::exp(-t / tau);
      }
    }
  };
}

Etape PasseHaut(double coupure, int ordre) {
  return [=](Son& son) { Butterworth(son.s, coupure, son.frequence, ordre, false); };
}

Etape PasseBas(double coupure, int ordre) {
  return [=](Son& son) { Butterworth(son.s, coupure, son.frequence, ordre, true); };
}

Etape PasseBande(double bas, double haut, int ordre) {
  return [=](Son& son) {
    // High-pass at the lower edge, then low-pass at the upper one, each of the full order given.
    Butterworth(son.s, bas, son.frequence, ordre, false);
    Butterworth(son.s, haut, son.frequence, ordre, true);
  };
}

Etape BruitBlanc(double snr, std::uint32_t graine) {
  return [=](Son& son) {
    Gauss g(graine);
    std::vector<double> bruit(son.s.size());
    for (double& b : bruit) b = g();
    AjouterBruit(son.s, std::move(bruit), snr);
  };
}

Etape BruitRose(double snr, std::uint32_t graine) {
  return [=](Son& son) {
    // Paul Kellet's filter: -3 dB per octave within 0.05 dB over the audio
    // band.
    Gauss g(graine);
    std::vector<double> bruit(son.s.size());
    double p0 = 0, p1 = 0, p2 = 0;
    for (double& b : bruit) {
      const double w = g();
      // Three one-pole filters of the same white noise, summed with a share of it unfiltered.
      // Their overall gain does not matter, since AjouterBruit rescales the result.
      p0 = 0.99765 * p0 + w * 0.0990460;
      p1 = 0.96300 * p1 + w * 0.2965164;
      p2 = 0.57000 * p2 + w * 1.0526913;
      b = p0 + p1 + p2 + w * 0.1848;
    }
    AjouterBruit(son.s, std::move(bruit), snr);
  };
}

Etape Ronflement(double secteur, double niveau, int harmoniques) {
  return [=](Son& son) {
    // The level is relative to the signal's peak, measured before any hum is added.
    const double a = Mesurer(son.s).crete * std::pow(10.0, niveau / 20);
    for (std::size_t i = 0; i < son.s.size(); ++i) {
      const double t = static_cast<double>(i) / son.frequence;
      for (int h = 0; h <= harmoniques; ++h) {
        // Odd harmonics with amplitudes falling as 1/k: a mains of 50 Hz and two harmonics give
        // 50, 150 and 250 Hz at 1, 1/3 and 1/5 of the level.
        const int k = 2 * h + 1;
        son.s[i] += a / k * std::sin(2 * Pi * k * secteur * t);
      }
    }
  };
}

Etape Vitesse(double ecart) {
  // 0.02 plays 2 % faster and shortens the signal accordingly. The deviation must stay above -1
  // for the tape to advance.
  return [ecart](Son& son) { Relire(son, [ecart](double) { return 1 + ecart; }); };
}

Etape Pleurage(double profondeur, double frequence) {
  return [=](Son& son) {
    // The speed swings by profondeur either side of normal, frequence times a second; the depth
    // must stay below 1.
    Relire(son, [=](double t) { return 1 + profondeur * std::sin(2 * Pi * frequence * t); });
  };
}

Etape Derive(double derive) {
  return [derive](Son& son) {
    const double duree = static_cast<double>(son.s.size()) / son.frequence;
    // The time is the output's. A tape that slows down lasts longer than duree, and min then holds
    // the last speed.
    Relire(son, [=](double t) { return 1 + derive * std::min(1.0, t / duree); });
  };
}

Etape Coupures(std::vector<double> instants, double duree, double niveau, double rampe) {
  return [=](Son& son) {
    const double bas = std::pow(10.0, niveau / 20);
    const auto longueur = static_cast<std::size_t>(duree * son.frequence);
    // As the tape leaves the head and comes back, or at once.
    const auto r = static_cast<std::size_t>(rampe * son.frequence);
    for (double t : instants) {
      const auto debut = static_cast<std::size_t>(t * son.frequence);
      // The duration given is that of the bottom; a ramp of r samples is added on each side.
      for (std::size_t i = 0; i < longueur + 2 * r && debut + i < son.s.size(); ++i) {
        // The distance to the nearer edge makes the way down and the way up symmetrical. From the
        // edge to the bottom the gain goes from 1 to bas, for instance 0.01 at -40 dB.
        const std::size_t bord = std::min(i, longueur + 2 * r - i);
        const double x =
            r == 0 ? 1.0 : std::min(1.0, static_cast<double>(bord) / static_cast<double>(r));
        son.s[debut + i] *= 1 - (1 - bas) * (0.5 - 0.5 * std::cos(Pi * x));
      }
    }
  };
}

Etape Souffle(double secondes, double dBFS, std::uint32_t graine) {
  return [=](Son& son) {
    Son avant = BruitSeul(secondes, dBFS, graine, son.frequence);
    // The signal is pushed back by that much, so steps placed later by instants must count from
    // the new start.
    son.s.insert(son.s.begin(), avant.s.begin(), avant.s.end());
  };
}

namespace {

// Clicks of 1 to largeurMax samples at random places, parSeconde of them on
// average; hauteur(g) gives each its signed height, drawn after its width.
template <class Hauteur>
void PoserClics(Son& son, double parSeconde, Gauss& g, std::uint32_t largeurMax, bool remplacer,
                Hauteur hauteur) {
  // Rounded down: 2 a second over 1.7 s makes 3 clicks.
  const auto nombre =
      static_cast<std::size_t>(parSeconde * static_cast<double>(son.s.size()) / son.frequence);
  for (std::size_t c = 0; c < nombre; ++c) {
    const auto debut = static_cast<std::size_t>(g.Uniforme() * static_cast<double>(son.s.size()));
    const std::uint32_t e = g.Entier();
    // One draw gives both width and sign. With widths up to 4, 13 gives a width of 2 and, bit 3
    // being set, a positive click. largeurMax must be at least 1.
    const std::size_t largeur = 1 + e % largeurMax;
    const double taille = hauteur(g);
    const double h = (e & 8) ? taille : -taille;
    for (std::size_t i = debut; i < std::min(son.s.size(), debut + largeur); ++i)
      son.s[i] = remplacer ? h : son.s[i] + h;
  }
}

}  // namespace

Etape Craquements(double parSeconde, double hauteur, std::uint32_t graine, bool remplacer,
                  std::uint32_t largeurMax) {
  return [=](Son& son) {
    Gauss g(graine);
    // The height is absolute, 1.0 being full scale, and uses no draw, unlike that of Clics.
    PoserClics(son, parSeconde, g, largeurMax, remplacer, [&](Gauss&) { return hauteur; });
  };
}

Etape Clics(double parSeconde, std::uint32_t graine, double plusPetit, double plusGrand,
            std::uint32_t largeurMax) {
  return [=](Son& son) {
    Gauss g(graine);
    // Measured before the first click, so that clicks already laid do not raise the next ones.
    const double crete = Mesurer(son.s).crete;
    PoserClics(son, parSeconde, g, largeurMax, true, [&](Gauss& a) {
      // With a peak of 0.5 and factors from 0.5 to 3, heights run from 0.25 to 1.5 and those above
      // full scale are held at 1.
      return std::min(1.0, crete * (plusPetit + (plusGrand - plusPetit) * a.Uniforme()));
    });
  };
}

Etape Frequence(double frequence) {
  return [frequence](Son& son) {
    // Input samples per output sample: 44100 to 22050 Hz gives 2, and Lire lowers its cut-off to
    // suit the new rate. The rate is replaced after the reading, as the step depends on the old
    // one.
    const double pas = son.frequence / frequence;
    son.s = Relecture{}.Lire(
        son.s, frequence, [pas](double) { return pas; }, 1.0);
    son.frequence = frequence;
  };
}

Etape Couper(double instant) {
  return [instant](Son& son) {
    // The smaller of the two sizes, so that an instant past the end does not pad the signal with
    // zeros.
    son.s.resize(std::min(son.s.size(), static_cast<std::size_t>(instant * son.frequence)));
  };
}

}  // namespace degat

// Works on its own copy of the signal, so one recording can go through several chains; an empty
// chain returns it unchanged.
Son Appliquer(Son son, std::span<const degat::Etape> chaine) {
  for (const auto& e : chaine) e(son);
  return son;
}

std::string EnWav(const Son& son, const Sortie& sortie) {
  std::vector<std::int16_t> e(son.s.size());
  for (std::size_t i = 0; i < e.size(); ++i) {
    // Clamped before the conversion: 1.0 gives 32768, which 16 bits cannot hold, and becomes
    // 32767.
    e[i] = static_cast<std::int16_t>(std::clamp(std::round(son.s[i] * 32768), -32768.0, 32767.0));
  }
  const Trames mono{sortie.stockage, 1, 0, false,
                    static_cast<std::uint32_t>(std::lround(son.frequence))};
  Trames trames = mono;
  trames.canaux = sortie.canaux;
  trames.canal = sortie.canal;
  std::string donnees = Donnees(e, trames);
  if (sortie.ronflementAutres != 0) {
    // The other channels hum at 50 Hz.
    std::vector<std::int16_t> r(e.size());
    for (std::size_t i = 0; i < r.size(); ++i) {
      r[i] = static_cast<std::int16_t>(
          std::lround(32767 * sortie.ronflementAutres *
                      std::sin(2 * Pi * 50 * static_cast<double>(i) / son.frequence)));
    }
    const std::string ronflement = Donnees(r, mono), signal = Donnees(e, mono);
    // Bytes per sample, worked out from the encoded signal so that it follows the storage; the 1
    // avoids a division by zero when there are no samples.
    const std::size_t largeur = signal.size() / std::max<std::size_t>(1, e.size());
    donnees.clear();
    // The frames are put together by hand, as the channels differ: with two channels and the
    // signal on channel 1, each frame is a hum sample followed by a signal sample.
    for (std::size_t i = 0; i < e.size(); ++i) {
      for (std::uint16_t c = 0; c < sortie.canaux; ++c)
        donnees.append(c == sortie.canal ? signal : ronflement, i * largeur, largeur);
    }
  }
  if (sortie.stockage == Stockage::Pcm8) {
    for (char& c : donnees) {
      const auto u = static_cast<unsigned char>(c);
      // Inverse mirrors the scale, 0 becoming 255; Signe flips the top bit, which turns the
      // midpoint 128 into 0.
      if (sortie.format8 == Format8::Inverse) c = static_cast<char>(255 - u);
      if (sortie.format8 == Format8::Signe) c = static_cast<char>(u ^ 0x80);
    }
  }
  return FichierWav(donnees, FormatDe(trames));
}

// Here dBFS sets the RMS, not the peak: single samples go beyond it, and EnWav clamps those past
// full scale.
Son BruitSeul(double secondes, double dBFS, std::uint32_t graine, double frequence) {
  Gauss g(graine);
  Son son{frequence, std::vector<double>(static_cast<std::size_t>(secondes * frequence))};
  const double a = std::pow(10.0, dBFS / 20);
  for (double& v : son.s) v = a * g();
  return son;
}

}  // namespace essai
