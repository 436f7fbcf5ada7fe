// Recordings of a record as an old tape, a worn deck and a cheap sound card
// give them: the signal laid down with any set of timings (the F1R1V1 runs,
// the DAI machine's own), then damaged in a chain, each step a function on the
// samples, and stored in a WAV file. Every step is deterministic: noise,
// clicks and dropouts come from seeded generators.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "synthese.hpp"

namespace essai {

// The timings of a recording: each waveform as its four runs (high, low,
// high, low) in units of `unite` seconds.
struct Minutage {
  const char* nom;
  double unite;
  std::array<double, 4> leader;
  std::array<double, 4> bit0;
  std::array<double, 4> bit1;
  std::array<double, 4> trailer;
  int unitesLeader;
  int unitesTrailer;
  double silenceDebut;  // seconds at the low level before the leader
  double silenceFin;    // seconds at 0 after the trailer end bit
};

// sonbrel's reference profile at 44100 Hz.
inline constexpr Minutage MinutageF1R1V1{
    "F1R1V1", 1.0 / 44100, {13, 13, 13, 13}, {13, 13, 21, 21}, {21, 21, 13, 13}, {9, 9, 12, 13},
    1976,     74,          89.0 / 44100,     22051.0 / 44100};
// sonbrel's F1R1V3: a single low sample between the two high levels of a
// bit, which a band or a lower rate loses.
inline constexpr Minutage MinutageF1R1V3{
    "F1R1V3", 1.0 / 44100, {13, 13, 13, 13}, {8, 1, 9, 14},  {9, 1, 7, 8}, {9, 9, 12, 13},
    593,      74,          89.0 / 44100,     22051.0 / 44100};
// The DAI machine's own timings, in microseconds: asymmetric lows, both bits
// 1435.5 us long; a leader of about the same length as sonbrel's and the
// same silences. Its trailer is the leader unit again.
inline constexpr Minutage MinutageDai{"DAI",
                                      1e-6,
                                      {283.5, 296, 283.5, 212.5},
                                      {283.5, 296, 463.5, 392.5},
                                      {463.5, 476, 283.5, 212.5},
                                      {283.5, 296, 283.5, 212.5},
                                      2158,
                                      74,
                                      89.0 / 44100,
                                      22051.0 / 44100};

// Samples as numbers of full scale (-1 to 1) at a rate.
struct Son {
  double frequence = 44100;
  std::vector<double> s;
};

// The recording of a record: silence, leader, end-of-leader bit, 55h, the
// record, trailer, end bit, silence. Each sample is the mean of the square wave
// over its span, so that edges between two samples keep their place.
Son Synthetiser(std::span<const std::uint8_t> record, const Minutage& m = MinutageF1R1V1,
                double frequence = 44100);
// When byte j of the record starts in its recording, at nominal speed.
double InstantOctet(std::span<const std::uint8_t> record, const Minutage& m, std::size_t j);
// A mono 8- or 16-bit PCM WAV file read back (a recording made by sonbrel).
Son Charger(const std::string& wav);

// The steps of the chain. Levels are fractions of full scale; dB of the
// signal are against its RMS over the span where it is recorded (between
// the first and the last sample beyond a quarter of its peak).
namespace degat {

using Etape = std::function<void(Son&)>;

// The peak brought to this level.
Etape Niveau(double dBFS);
Etape Gain(double facteur);
Etape Inversion();
Etape Decalage(double continu);
// A sound card's coupling: at each time (seconds) a step of this height,
// reached in montee seconds (what comes before the card has a band too), that
// decays exponentially with the time constant.
Etape CoupsContinu(std::vector<double> instants, double hauteur, double constante,
                   double montee = 0.003);
// Butterworth filters of any order (cascaded biquads, bilinear transform).
Etape PasseHaut(double coupure, int ordre);
Etape PasseBas(double coupure, int ordre);
Etape PasseBande(double bas, double haut, int ordre);
Etape BruitBlanc(double snr, std::uint32_t graine = 2026);
Etape BruitRose(double snr, std::uint32_t graine = 2026);
// 50 or 60 Hz with its odd harmonics (1/k of the fundamental); the
// fundamental's peak is niveau dB against the signal's peak.
Etape Ronflement(double secteur, double niveau, int harmoniques = 3);
// Played at a speed that varies: 1 + ecart, then periodic swings of a depth
// (fraction) at a frequency, then a drift from 1 to 1 + derive over the
// recording. The windowed-sinc reading keeps the band of the signal.
Etape Vitesse(double ecart);
Etape Pleurage(double profondeur, double frequence);
Etape Derive(double derive);
// Gaps of reduced level starting at these times (seconds), of this duration
// and level (dB), entered and left in rampe seconds (0: at once).
Etape Coupures(std::vector<double> instants, double duree, double niveau, double rampe = 0.001);
// Hiss of this level (dBFS) for this long before the recording.
Etape Souffle(double secondes, double dBFS, std::uint32_t graine = 3);
// Isolated spikes of one to largeurMax samples (three unless said), of
// this height (fraction of full scale, either sign), so many per second.
// Added to the signal, or in place of its samples.
Etape Craquements(double parSeconde, double hauteur, std::uint32_t graine = 11,
                  bool remplacer = false, std::uint32_t largeurMax = 3);
// Clicks of one to largeurMax samples at random places, so many per second,
// each in place of its samples: one value of either sign, of a size drawn
// from plusPetit to plusGrand times the signal's peak, clipped at full scale
// (at full scale, the signal's own levels).
Etape Clics(double parSeconde, std::uint32_t graine, double plusPetit = 1.0, double plusGrand = 2.5,
            std::uint32_t largeurMax = 5);
// What a sound card at that rate records: low-pass before resampling.
Etape Frequence(double frequence);
// The recording cut at this time (seconds).
Etape Couper(double instant);

}  // namespace degat

Son Appliquer(Son son, std::span<const degat::Etape> chaine);

// How the samples are stored: besides the formats of the tests, 8-bit
// samples inverted (255 - v, a writer that puts a 1 on the negative level) and
// 8-bit samples written signed where the header says unsigned.
enum class Format8 { Aucun, Inverse, Signe };
struct Sortie {
  Stockage stockage = Stockage::Pcm16;
  Format8 format8 = Format8::Aucun;
  std::uint16_t canaux = 1;
  std::uint16_t canal = 0;
  // The peak of a 50 Hz hum on the other channels, 0 for silence.
  double ronflementAutres = 0;
};
// The WAV file: samples rounded and clipped to 16 bits, then stored.
std::string EnWav(const Son& son, const Sortie& sortie = {});

// A recording where no record can be found: white noise of this level for
// this long, or plain silence.
Son BruitSeul(double secondes, double dBFS, std::uint32_t graine = 5, double frequence = 44100);

}  // namespace essai
