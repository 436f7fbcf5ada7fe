// Measures what damage the decoder stands: one F1R1V1 recording of a record
// passed through each damage of the tests' synthesiser at growing strength,
// each decoded from memory by each reading mode and compared with the record.
// Prints the tables of docs/tolerance.md (bench/tolerance writes it).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "decodage.hpp"
#include "degats.hpp"
#include "tape/dai.hpp"

namespace {

using essai::Son;
using essai::Sortie;
using essai::Stockage;
namespace degat = essai::degat;

// Builds the record that the tables are measured on. The seed is fixed, so each run damages the
// same bytes and two printed results can be compared. The name and the block sizes of 512 and 4
// are also written out in the introduction that main prints, so a change here has to be made there
// too.
std::vector<std::uint8_t> Record() {
  std::vector<std::uint8_t> bloc(512);
  std::uint32_t graine = 12345;
  for (auto& b : bloc) {
    graine = graine * 1103515245u + 12345u;
    // Bits 16 to 23 of the state are taken because the low bits of such a generator modulo 2^32
    // repeat after very few draws.
    b = static_cast<std::uint8_t>(graine >> 16);
  }
  const std::string nom = "TOLERANCE";
  const std::vector<std::uint8_t> octetsNom(nom.begin(), nom.end());
  // All bits clear, all bits set, then the two alternating patterns.
  const std::vector<std::uint8_t> fin = {0x00, 0xFF, 0x55, 0xAA};
  return tape::ComposerRecord('1', octetsNom, bloc, fin);
}

// "decoded" when the exact record came back, else the first message.
std::string Resultat(const essai::Decodage& d, const std::vector<std::uint8_t>& record) {
  // Success reported by the decoder is not enough, as the bytes must match too. The next test
  // relies on this one having failed: a result of 1 there means that other bytes came back.
  // Tableau compares the returned text with "decoded", so that word must stay the same in both
  // places.
  if (d.resultat == 1 && d.dai == record) return "decoded";
  if (d.resultat == 1) return "**wrong bytes**";
  return "no: " + essai::PremiereLigne(d.erreur);
}

// One row of a table: its label, the damages in the order they are applied, and how the samples
// are stored. The default for the storage lets most rows give just the first two.
struct Essai {
  std::string force;
  std::vector<degat::Etape> chaine;
  Sortie sortie = {};
};

// The strengths grow down the table; the first that fails is where a reading
// mode stops. Both modes read every recording.
struct Banc {
  // What each decoding is compared with. It must be the record the reference recordings were
  // synthesised from.
  std::vector<std::uint8_t> record;
  // Where the strict reading gives the record and -r does not, which must
  // never be: gathered for the last section.
  std::vector<std::string> seulementStrict;

  void Tableau(const char* titre, const char* colonne, const std::vector<Essai>& essais,
               const Son& reference);
};

// Prints one table as it goes: each row damages the reference afresh, so damage does not add up
// from row to row, and the same WAV bytes go to both readers. Afterwards it writes a sentence per
// reader saying where it stopped.
void Banc::Tableau(const char* titre, const char* colonne, const std::vector<Essai>& essais,
                   const Son& reference) {
  std::printf("\n## %s\n\n| %s | strict | -r |\n|---|---|---|\n", titre, colonne);
  // Index 0 is the strict reading and 1 is -r, as in the arrays below. An empty string means no
  // failure so far, so a row's label must not be empty.
  std::string arret[2];
  for (const auto& e : essais) {
    const auto wav = essai::EnWav(essai::Appliquer(reference, e.chaine), e.sortie);
    std::string resultats[2];
    for (int robuste = 0; robuste < 2; ++robuste) {
      resultats[robuste] = Resultat(essai::DecoderEnMemoire(wav, robuste == 1), record);
      // Keeps the label of the first failure. Later rows are still decoded and printed, and may
      // succeed again without changing it.
      if (resultats[robuste] != "decoded" && arret[robuste].empty()) arret[robuste] = e.force;
    }
    std::printf("| %s | %s | %s |\n", e.force.c_str(), resultats[0].c_str(), resultats[1].c_str());
    // Gathered across tables, since the Banc outlives each call; the title is added because a
    // label such as "-20 dB" occurs in several.
    if (resultats[0] == "decoded" && resultats[1] != "decoded")
      seulementStrict.push_back(std::string(titre) + ": " + e.force);
  }
  const char* noms[2] = {"The strict reading", "-r"};
  std::printf("\n");
  for (int robuste = 0; robuste < 2; ++robuste) {
    if (arret[robuste].empty()) {
      std::printf("%s reads every strength.", noms[robuste]);
    } else {
      std::printf("%s stops at %s.", noms[robuste], arret[robuste].c_str());
    }
    std::printf(robuste == 0 ? " " : "\n");
  }
}

// The format must hold exactly one conversion, for a double; a percent sign to be printed is
// written %%. Text beyond 63 characters is cut.
std::string Texte(const char* format, double v) {
  char t[64];
  std::snprintf(t, sizeof t, format, v);
  return t;
}

}  // namespace

int main() {
  Banc banc{Record(), {}};
  const auto& record = banc.record;
  const Son pleine = essai::Synthetiser(record);
  // What a sound card records: half of full scale.
  const Son demi = essai::Appliquer(pleine, std::vector{degat::Gain(0.5)});
  // Times in the record, where dropouts and thumps fall.
  std::vector<double> dansRecord;
  // The record has 538 bytes (13 fixed, 9 of name, 512 and 4 of data), so this gives 11 instants,
  // at bytes 20, 70 and so on up to 520. They must be computed with the timings of the recording,
  // or the damage would fall elsewhere.
  for (std::size_t j = 20; j < record.size(); j += 50) {
    dansRecord.push_back(essai::InstantOctet(record, essai::MinutageF1R1V1, j));
  }

  std::printf(
      "# How much damage the decoder stands\n\n"
      "Made by `bench/tolerance` (regenerate with `bench/tolerance > docs/tolerance.md`): one\n"
      "F1R1V1 recording at 44100 Hz of a %zu-byte record (type 1, name TOLERANCE, blocks of 512\n"
      "and 4 bytes), passed through each damage of the tests' synthesiser (tests/synthese) at\n"
      "growing strength, stored as 16-bit samples (clipped at full scale) and decoded by both\n"
      "readers: the strict bit rule (`sonbrele`) and the robust reader (`sonbrele -r`).\n"
      "\"decoded\" means the exact record came back; otherwise the first message of the decoder\n"
      "is shown. Except in the first table, the recording starts at half of full scale (-6\n"
      "dBFS), as a sound card records; noise and hum are measured against the signal (its RMS\n"
      "and its peak).\n",
      record.size());

  // Two levels straddle the strict gate closely: -26.7 dBFS is a peak of about 1515 and -26.9
  // about 1481, against the 1500 wanted.
  std::vector<Essai> niveaux;
  for (double db : {0.0, -20.0, -26.7, -26.9, -30.0, -40.0, -46.0, -50.0, -56.0, -60.0, -66.0,
                    -72.0, -78.0, -84.0}) {
    niveaux.push_back({Texte("%.1f dBFS", db), {degat::Niveau(db)}});
  }
  banc.Tableau("Level (the strict amplitude gate wants +1500 and -1500: -26.8 dBFS)", "peak level",
               niveaux, pleine);

  // In 8 bits a step is 1/128 of full scale. A peak at -40 dBFS is about 1.3 steps high, and one
  // at -44 about 0.8.
  std::vector<Essai> niveaux8;
  for (double db : {0.0, -20.0, -30.0, -36.0, -40.0, -42.0, -44.0}) {
    niveaux8.push_back({Texte("%.1f dBFS", db), {degat::Niveau(db)}, {Stockage::Pcm8}});
  }
  banc.Tableau("Level of 8-bit samples (one step is -42 dBFS)", "peak level", niveaux8, pleine);

  // No damage is applied here; the rows differ in storage alone.
  banc.Tableau("Sample formats", "stored as",
               {{"16-bit", {}},
                {"8-bit unsigned", {}, {Stockage::Pcm8}},
                {"8-bit inverted (255 - v)", {}, {Stockage::Pcm8, essai::Format8::Inverse}},
                {"8-bit written signed", {}, {Stockage::Pcm8, essai::Format8::Signe}}},
               demi);

  // With a peak of 0.5, the largest offset brings the signal to 0.99, so it still fits below full
  // scale.
  std::vector<Essai> decalages;
  for (double d : {0.1, -0.1, 0.25, -0.25, 0.4, -0.4, 0.45, -0.45, 0.49, -0.49}) {
    decalages.push_back({Texte("%+.2f of full scale", d), {degat::Decalage(d)}});
  }
  banc.Tableau("DC offset (the peak is 0.5)", "offset", decalages, demi);

  // Added to a peak of 0.5, steps above 0.5 go past full scale and are clipped. A step of 3.0
  // needs about 90 ms to decay to 0.5.
  std::vector<Essai> coups;
  for (double h : {0.25, 0.5, 0.75, 1.0, 1.5, 2.0, 3.0}) {
    coups.push_back({Texte("%.2f of full scale", h), {degat::CoupsContinu(dansRecord, h, 0.05)}});
  }
  banc.Tableau("DC thumps (a step decaying with a time constant of 50 ms, every 50 bytes)", "step",
               coups, demi);

  banc.Tableau("Polarity", "polarity", {{"as recorded", {}}, {"inverted", {degat::Inversion()}}},
               demi);

  for (int ordre : {2, 6}) {
    std::vector<Essai> passeBas;
    // The cut-offs fall, as a lower one removes more of the signal; the high-pass rows below rise
    // for the same reason.
    for (double f : {10000.0, 5000.0, 3000.0, 2000.0, 1500.0, 1000.0, 700.0, 500.0}) {
      passeBas.push_back({Texte("%.0f Hz", f), {degat::PasseBas(f, ordre)}});
    }
    banc.Tableau(ordre == 2 ? "Low-pass filter (second order)"
                            : "Low-pass filter (sixth order, steep as a codec's)",
                 "cut-off", passeBas, demi);
  }

  for (int ordre : {2, 4}) {
    std::vector<Essai> passeHaut;
    for (double f : {20.0, 100.0, 200.0, 300.0, 600.0, 1000.0, 1500.0, 2000.0, 3000.0}) {
      passeHaut.push_back({Texte("%.0f Hz", f), {degat::PasseHaut(f, ordre)}});
    }
    banc.Tableau(ordre == 2 ? "High-pass filter (second order)" : "High-pass filter (fourth order)",
                 "cut-off", passeHaut, demi);
  }

  std::vector<Essai> bandes;
  for (int ordre : {2, 4, 6}) {
    // Naming the pair type once is enough: the list's type is deduced from the first element and
    // the others convert to it.
    for (auto [bas, haut] : {std::pair{200.0, 5000.0}, {300.0, 3400.0}, {400.0, 2500.0}}) {
      bandes.push_back({Texte("%.0f", bas) + Texte("-%.0f Hz", haut) + Texte(", order %.0f", ordre),
                        {degat::PasseBande(bas, haut, ordre)}});
    }
  }
  banc.Tableau("Band-pass (a worn deck, a telephone line, narrower)", "band", bandes, demi);

  // Each direction has its own table, so each gets its own stopping point. With sens at -1, a v of
  // 14 gives the label "-14 %" and the fraction -0.14.
  for (const double sens : {-1.0, 1.0}) {
    std::vector<Essai> vitesses;
    for (double v : {2.0, 5.0, 10.0, 14.0, 15.0, 20.0, 30.0, 40.0, 50.0, 60.0, 70.0}) {
      vitesses.push_back({Texte("%+.0f %%", sens * v), {degat::Vitesse(sens * v / 100)}});
    }
    banc.Tableau(sens < 0 ? "Tape speed error, played slower" : "Tape speed error, played faster",
                 "speed", vitesses, demi);
  }

  std::vector<Essai> pleurage;
  for (double p : {0.5, 1.0, 2.0, 5.0, 10.0, 20.0, 30.0, 40.0}) {
    pleurage.push_back({Texte("%.1f %% at 4 Hz", p), {degat::Pleurage(p / 100, 4)}});
  }
  banc.Tableau("Wow (speed swinging by this much, slowly)", "depth", pleurage, demi);

  std::vector<Essai> scintillement;
  for (double p : {0.5, 1.0, 2.0, 3.0, 5.0, 8.0, 12.0}) {
    scintillement.push_back({Texte("%.1f %% at 40 Hz", p), {degat::Pleurage(p / 100, 40)}});
  }
  banc.Tableau("Flutter (speed swinging by this much, fast)", "depth", scintillement, demi);

  std::vector<Essai> derives;
  for (double d : {-50.0, -40.0, -30.0, -20.0, -10.0, -5.0, 5.0, 10.0, 20.0, 30.0, 40.0, 50.0}) {
    derives.push_back({Texte("%+.0f %%", d), {degat::Derive(d / 100)}});
  }
  banc.Tableau("Drift (speed going from nominal to this by the end)", "drift", derives, demi);

  for (const bool rose : {false, true}) {
    std::vector<Essai> bruits;
    // The ratio falls as the noise grows; at 0 dB the noise is as strong as the signal.
    for (double snr : {30.0, 20.0, 15.0, 12.0, 10.0, 8.0, 6.0, 3.0, 0.0}) {
      bruits.push_back(
          {Texte("%.0f dB", snr), {rose ? degat::BruitRose(snr) : degat::BruitBlanc(snr)}});
    }
    banc.Tableau(
        rose ? "Pink noise (signal-to-noise ratio)" : "White noise (signal-to-noise ratio)", "SNR",
        bruits, demi);
  }

  std::vector<Essai> ronflements;
  for (double db : {-30.0, -20.0, -10.0, -6.0, -3.0, 0.0, 3.0, 6.0, 10.0}) {
    // The gain leaves room for the hum: the signal's peak falls to 0.125, and hum 10 dB above it
    // peaks near 0.40, so their sum stays below full scale.
    ronflements.push_back({Texte("%.0f dB", db), {degat::Gain(0.25), degat::Ronflement(50, db)}});
  }
  banc.Tableau(
      "Mains hum (50 Hz with its 3rd, 5th and 7th harmonics, peak against the signal's, "
      "the signal at -18 dBFS)",
      "hum", ronflements, demi);

  std::vector<Essai> coupures;
  for (double db : {-6.0, -12.0, -20.0, -30.0, -40.0}) {
    // The hiss comes after the dropouts, so it keeps its strength inside them; the other way round
    // it would be attenuated along with the signal.
    coupures.push_back(
        {Texte("%.0f dB", db), {degat::Coupures(dansRecord, 0.003, db), degat::BruitBlanc(30)}});
  }
  banc.Tableau("Dropouts (3 ms, every 50 bytes, with hiss 30 dB below the signal)", "depth",
               coupures, demi);

  std::vector<Essai> franches;
  for (double db : {-6.0, -12.0, -20.0, -30.0, -40.0}) {
    // The final 0 replaces the default fade at the edges of the dropout, and no hiss is added
    // here.
    franches.push_back({Texte("%.0f dB", db), {degat::Coupures(dansRecord, 0.003, db, 0)}});
  }
  banc.Tableau("Dropouts entered and left at once (3 ms, every 50 bytes)", "depth", franches, demi);

  std::vector<Essai> longueurs;
  for (double ms : {1.0, 2.0, 3.0, 5.0, 10.0}) {
    // The depth stays at -20 dB while the length varies, given in seconds: 5 ms becomes 0.005.
    longueurs.push_back({Texte("%.0f ms", ms),
                         {degat::Coupures(dansRecord, ms / 1000, -20), degat::BruitBlanc(30)}});
  }
  banc.Tableau("Dropouts (-20 dB, every 50 bytes, with hiss 30 dB below the signal)", "length",
               longueurs, demi);

  std::vector<Essai> craquements;
  for (double n : {2.0, 5.0, 20.0, 50.0, 100.0, 200.0}) {
    craquements.push_back({Texte("%.0f per second", n), {degat::Craquements(n, 1.0)}});
  }
  banc.Tableau("Clicks and crackle (spikes of 1 to 3 samples, of full scale)", "density",
               craquements, demi);

  std::vector<Essai> frequences;
  // A recording holds nothing above half its sample rate, so the last row keeps what lies below
  // 2000 Hz.
  for (double f : {48000.0, 32000.0, 22050.0, 16000.0, 11025.0, 8000.0, 6000.0, 5000.0, 4000.0}) {
    frequences.push_back({Texte("%.0f Hz", f), {degat::Frequence(f)}});
  }
  banc.Tableau("Sample rate (recorded by a card at that rate)", "rate", frequences, demi);

  // Has to follow the last table, since each one may add to the list. Entries here do not change
  // the exit status, which is 0 either way.
  std::printf("\n## Read by the strict reading and not by -r\n\n");
  if (banc.seulementStrict.empty()) std::printf("None.\n");
  for (const auto& s : banc.seulementStrict) std::printf("- %s\n", s.c_str());
  return 0;
}
