// Measures what damage the decoder stands: one F1R1V1 recording of a record,
// passed through level changes, DC offset, polarity, low- and high-pass
// filters, tape speed error, flutter, noise and mains hum at growing
// strengths, each decoded from memory and compared with the record. Prints
// the tables of docs/tolerance.md (bench/tolerance writes it).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "decoder/record.hpp"
#include "decoder/wav.hpp"
#include "tape/console.hpp"
#include "tape/dai.hpp"

namespace {

constexpr double Frequence = 44100;
using Signal = std::vector<double>;

std::vector<std::uint8_t> Record() {
  std::vector<std::uint8_t> bloc(512);
  std::uint32_t graine = 12345;
  for (auto& b : bloc) {
    graine = graine * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(graine >> 16);
  }
  const std::string nom = "TOLERANCE";
  const std::vector<std::uint8_t> octetsNom(nom.begin(), nom.end());
  const std::vector<std::uint8_t> fin = {0x00, 0xFF, 0x55, 0xAA};
  return tape::ComposerRecord('1', octetsNom, bloc, fin);
}

// The F1R1V1 recording of the record, at full scale: runs of +1 and -1.
Signal Enregistrement(const std::vector<std::uint8_t>& record) {
  Signal s;
  auto paliers = [&s](std::initializer_list<int> longueurs) {
    double niveau = 1;
    for (int n : longueurs) {
      s.insert(s.end(), static_cast<std::size_t>(n), niveau);
      niveau = -niveau;
    }
  };
  auto octet = [&paliers](std::uint8_t o) {
    for (int rang = 7; rang >= 0; --rang) {
      if ((o >> rang) & 1) {
        paliers({21, 21, 13, 13});
      } else {
        paliers({13, 13, 21, 21});
      }
    }
  };
  s.insert(s.end(), 89, -1.0);
  for (int i = 0; i < 1976; ++i) paliers({13, 13, 13, 13});
  paliers({21, 21, 13, 13});
  octet(0x55);
  for (std::uint8_t o : record) octet(o);
  for (int i = 0; i < 74; ++i) paliers({9, 9, 12, 13});
  paliers({21, 21, 13, 13});
  s.insert(s.end(), 22051, 0.0);
  return s;
}

// A second-order Butterworth filter (the audio cookbook's biquad).
Signal Filtrer(const Signal& x, double coupure, bool passeBas) {
  const double w = 2 * std::numbers::pi * coupure / Frequence;
  const double alpha = std::sin(w) / std::sqrt(2.0);
  const double c = std::cos(w);
  const double b0 = passeBas ? (1 - c) / 2 : (1 + c) / 2;
  const double b1 = passeBas ? 1 - c : -(1 + c);
  const double a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
  Signal y(x.size());
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    y[i] = (b0 * x[i] + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2) / a0;
    x2 = x1;
    x1 = x[i];
    y2 = y1;
    y1 = y[i];
  }
  return y;
}

// Played back at a speed that varies: position advances by vitesse(i) per
// output sample, read by linear interpolation.
Signal Relire(const Signal& x, const std::function<double(std::size_t)>& vitesse) {
  Signal y;
  double p = 0;
  for (std::size_t i = 0; p + 1 < static_cast<double>(x.size()); ++i) {
    const auto k = static_cast<std::size_t>(p);
    const double f = p - static_cast<double>(k);
    y.push_back(x[k] * (1 - f) + x[k + 1] * f);
    p += vitesse(i);
  }
  return y;
}

Signal Bruit(const Signal& x, double sigma) {
  // mt19937 gives the same numbers everywhere; Box-Muller on top of it.
  std::mt19937 alea(2026);
  auto uniforme = [&alea] { return (static_cast<double>(alea()) + 1.0) / 4294967297.0; };
  Signal y = x;
  for (double& v : y) {
    v += sigma * std::sqrt(-2 * std::log(uniforme())) * std::cos(2 * std::numbers::pi * uniforme());
  }
  return y;
}

std::vector<std::uint8_t> EnWav(const Signal& s) {
  std::vector<std::uint8_t> w;
  auto poser = [&w](std::uint32_t v, int octets) {
    for (int i = 0; i < octets; ++i) w.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  const auto donnees = static_cast<std::uint32_t>(2 * s.size());
  for (char c : {'R', 'I', 'F', 'F'}) w.push_back(static_cast<std::uint8_t>(c));
  poser(36 + donnees, 4);
  for (char c : {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '}) w.push_back(static_cast<std::uint8_t>(c));
  poser(16, 4);
  poser(1, 2);
  poser(1, 2);
  poser(44100, 4);
  poser(88200, 4);
  poser(2, 2);
  poser(16, 2);
  for (char c : {'d', 'a', 't', 'a'}) w.push_back(static_cast<std::uint8_t>(c));
  poser(donnees, 4);
  for (double v : s) {
    const double e = std::clamp(std::round(v * 32767), -32768.0, 32767.0);
    poser(static_cast<std::uint16_t>(static_cast<std::int16_t>(e)), 2);
  }
  return w;
}

// The first error line of the decoder in UTF-8, or what went wrong.
std::string Decoder(const Signal& s, const std::vector<std::uint8_t>& record) {
  const auto wav = EnWav(s);
  tape::ConsoleMemoire console;
  sonbrele::Contexte ctx(console);
  std::vector<std::uint8_t> dai;
  ctx.entree.OuvrirMemoire(wav);
  int resultat = sonbrele::DebuterTraitementWav(ctx);
  if (resultat == 1) {
    ctx.sortie.OuvrirMemoire(dai);
    resultat = sonbrele::TraiterFichierDAI(ctx);
  }
  if (resultat == 1 && dai == record) return "decoded";
  if (resultat == 1) return "**wrong bytes**";
  // A message that ends its first line on a colon goes on with the next.
  std::string ligne;
  for (char c : console.erreur) {
    if (c == '\r' || c == '\n') {
      while (!ligne.empty() && ligne.back() == ' ') ligne.pop_back();
      if (!ligne.empty() && ligne.back() != ':') break;
      continue;
    }
    if ((c == ' ' || c == '\t') && (ligne.empty() || ligne.back() == ' ')) continue;
    if (c == '\t') c = ' ';
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x80) {
      ligne += c;
    } else {
      ligne += static_cast<char>(0xC0 | u >> 6);
      ligne += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return "no: " + ligne;
}

struct Essai {
  std::string force;
  std::function<Signal(const Signal&)> effet;
};

// The strengths grow down the table; the first that fails is where the
// decoder stops.
void Tableau(const char* titre, const char* colonne, const std::vector<Essai>& essais,
             const Signal& reference, const std::vector<std::uint8_t>& record) {
  std::printf("\n## %s\n\n| %s | result |\n|---|---|\n", titre, colonne);
  std::string arret;
  for (const auto& e : essais) {
    const std::string resultat = Decoder(e.effet(reference), record);
    if (resultat != "decoded" && arret.empty()) arret = e.force;
    std::printf("| %s | %s |\n", e.force.c_str(), resultat.c_str());
  }
  if (arret.empty()) {
    std::printf("\nEvery strength decoded.\n");
  } else {
    std::printf("\nStops at %s.\n", arret.c_str());
  }
}

std::string Texte(const char* format, double v) {
  char t[64];
  std::snprintf(t, sizeof t, format, v);
  return t;
}

}  // namespace

int main() {
  const auto record = Record();
  const Signal pleine = Enregistrement(record);
  // What a sound card records: half of full scale.
  Signal demi = pleine;
  for (double& v : demi) v *= 0.5;
  auto gain = [](double g) {
    return [g](const Signal& x) {
      Signal y = x;
      for (double& v : y) v *= g;
      return y;
    };
  };

  std::printf(
      "# How much damage the decoder stands\n\n"
      "Made by `bench/tolerance` (regenerate with `bench/tolerance > docs/tolerance.md`): one\n"
      "F1R1V1 recording at 44100 Hz of a %zu-byte record (type 1, name TOLERANCE, blocks of 512\n"
      "and 4 bytes), passed through each damage at growing strength, stored as 16-bit samples\n"
      "(clipped at full scale) and decoded. \"decoded\" means the exact record came back;\n"
      "otherwise the first message of the decoder is shown. Except in the first table, the\n"
      "recording starts at half of full scale (-6 dBFS), as a sound card records.\n",
      record.size());

  std::vector<Essai> niveaux;
  for (double db : {0.0, -6.0, -20.0, -26.0, -26.7, -26.9, -30.0}) {
    niveaux.push_back({Texte("%.1f dBFS", db), gain(std::pow(10.0, db / 20))});
  }
  Tableau("Level (the amplitude gate wants +1500 and -1500: -26.8 dBFS)", "peak level", niveaux,
          pleine, record);

  std::vector<Essai> decalages;
  for (double d : {0.1, -0.1, 0.25, -0.25, 0.4, -0.4, 0.45, -0.45, 0.49, -0.49}) {
    decalages.push_back({Texte("%+.2f of full scale", d), [d](const Signal& x) {
                           Signal y = x;
                           for (double& v : y) v += d;
                           return y;
                         }});
  }
  Tableau("DC offset (the peak is 0.5)", "offset", decalages, demi, record);

  Tableau("Polarity", "polarity", {{"as recorded", gain(1)}, {"inverted", gain(-1)}}, demi, record);

  std::vector<Essai> passeBas;
  for (double f : {10000.0, 5000.0, 3000.0, 2000.0, 1500.0, 1000.0, 700.0, 500.0}) {
    passeBas.push_back({Texte("%.0f Hz", f), [f](const Signal& x) { return Filtrer(x, f, true); }});
  }
  Tableau("Low-pass filter (second order)", "cut-off", passeBas, demi, record);

  std::vector<Essai> passeHaut;
  for (double f : {20.0, 100.0, 300.0, 600.0, 1000.0, 1500.0}) {
    passeHaut.push_back(
        {Texte("%.0f Hz", f), [f](const Signal& x) { return Filtrer(x, f, false); }});
  }
  Tableau("High-pass filter (second order)", "cut-off", passeHaut, demi, record);

  for (const double sens : {-1.0, 1.0}) {
    std::vector<Essai> vitesses;
    for (double v : {5.0, 10.0, 15.0, 20.0, 30.0, 40.0, 50.0, 60.0}) {
      const double ecart = sens * v / 100;
      vitesses.push_back({Texte("%+.0f %%", sens * v), [ecart](const Signal& x) {
                            return Relire(x, [ecart](std::size_t) { return 1 + ecart; });
                          }});
    }
    Tableau(sens < 0 ? "Tape speed error, played slower" : "Tape speed error, played faster",
            "speed", vitesses, demi, record);
  }

  std::vector<Essai> pleurage;
  for (double p : {0.5, 1.0, 2.0, 5.0, 10.0, 20.0}) {
    pleurage.push_back({Texte("%.1f %% at 4 Hz", p), [p](const Signal& x) {
                          return Relire(x, [p](std::size_t i) {
                            return 1 + p / 100 *
                                           std::sin(2 * std::numbers::pi * 4 *
                                                    static_cast<double>(i) / Frequence);
                          });
                        }});
  }
  Tableau("Flutter (speed swinging by this much)", "depth", pleurage, demi, record);

  std::vector<Essai> bruits;
  for (double snr : {30.0, 20.0, 15.0, 12.0, 10.0, 8.0, 6.0, 3.0}) {
    bruits.push_back({Texte("%.0f dB", snr), [snr](const Signal& x) {
                        // The square wave's power is its peak squared.
                        return Bruit(x, 0.5 / std::pow(10.0, snr / 20));
                      }});
  }
  Tableau("White noise (signal-to-noise ratio)", "SNR", bruits, demi, record);

  std::vector<Essai> ronflements;
  for (double db : {-30.0, -20.0, -10.0, -6.0, -3.0, 0.0}) {
    ronflements.push_back({Texte("%.0f dB", db), [db](const Signal& x) {
                             const double a = 0.5 * std::pow(10.0, db / 20);
                             Signal y = x;
                             for (std::size_t i = 0; i < y.size(); ++i) {
                               y[i] += a * std::sin(2 * std::numbers::pi * 50 *
                                                    static_cast<double>(i) / Frequence);
                             }
                             return y;
                           }});
  }
  Tableau("Mains hum (50 Hz, peak against the signal's)", "hum", ronflements, demi, record);
  return 0;
}
