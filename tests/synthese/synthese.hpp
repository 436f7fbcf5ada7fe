// Test recordings made from runs of samples, so that the decoder's tests do
// not depend on the encoder: F1R1V1 bits, leader and trailer units, silences,
// and the WAV header around them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace essai {

inline constexpr std::int16_t Haut = 32767;
inline constexpr std::int16_t Bas = -32768;

class Signal {
 public:
  Signal() = default;
  // Bits, leader, trailer and silences at another rate: the F1R1V1 runs
  // scaled by frequence / 44100 to the nearest sample (22050 Hz gives the
  // runs of F2R1V1).
  explicit Signal(std::uint32_t frequence) : frequence_(frequence) {}

  Signal& Niveau(std::size_t n, std::int16_t valeur);
  // Alternate runs, starting high: high, low, high, low...
  Signal& Paliers(std::initializer_list<std::size_t> longueurs);
  // Alternate runs, starting low.
  Signal& PaliersDepuisBas(std::initializer_list<std::size_t> longueurs);
  // F1R1V1: a 1 is 21 high, 21 low, 13 high, 13 low; a 0 is 13, 13, 21, 21.
  Signal& Bit(bool un);
  Signal& Octet(std::uint8_t octet);
  Signal& Octets(std::span<const std::uint8_t> octets);
  Signal& Leader(std::size_t unites);
  // The reference recording of a record: silence, leader of 1976 units,
  // end-of-leader bit, 0x55, the record, 74 trailer units, end bit, silence.
  Signal& EnregistrementComplet(std::span<const std::uint8_t> record);
  // The same up to the record, with a leader of the given length.
  Signal& DebutEnregistrement(std::size_t unitesLeader);
  // What follows the record: trailer, end bit and silence.
  Signal& FinEnregistrement();

  std::vector<std::int16_t> echantillons;

 private:
  std::uint32_t frequence_ = 44100;
};

// A run of n samples at 44100 Hz, at another rate.
std::size_t AFrequence(std::size_t n, std::uint32_t frequence);

// Positions in a recording started with DebutEnregistrement: the sample that
// follows byte j (0 is the sync byte) once it is read, that is just after the
// first sample of its last bit's final low level.
std::uint64_t ApresOctet(std::size_t unitesLeader, std::size_t j, bool dernierBitUn,
                         std::uint32_t frequence = 44100);
// The first sample of byte j.
std::uint64_t DebutOctet(std::size_t unitesLeader, std::size_t j, std::uint32_t frequence = 44100);

// A time of the label track, worked out here in microseconds rounded half
// up: (2 n 10^6 + rate) / (2 rate), with six decimals.
std::string TempsEtiquette(std::uint64_t n, std::uint64_t frequence = 44100);

struct FormatEssai {
  std::uint32_t tailleFmt = 16;
  std::uint16_t formatTag = 1;
  std::uint16_t canaux = 1;
  std::uint32_t frequence = 44100;
  std::uint32_t octetsParSeconde = 88200;
  std::uint16_t octetsParTrame = 2;
  std::uint16_t bits = 16;
  std::string riff = "RIFF";
  std::string wave = "WAVE";
  std::string suiteFmt;   // bytes of the fmt chunk after the first 16, else zeros
  std::string avantFmt;   // whole chunks put before fmt
  std::string avantData;  // whole chunks put between fmt and data
  std::string apresData;  // whole chunks put after data
};

// How a test recording stores its samples: the signal on one channel, the
// others silent.
enum class Stockage { Pcm8, Pcm16, Pcm24, Pcm32, Flottant32, Flottant64 };
struct Trames {
  Stockage stockage = Stockage::Pcm16;
  std::uint16_t canaux = 1;
  std::uint16_t canal = 0;  // from 0
  bool extensible = false;
  std::uint32_t frequence = 44100;
};
// The samples stored so: exactly, but for 8 bits, which keep the top byte.
std::string Donnees(std::span<const std::int16_t> echantillons, const Trames& trames);
// The header fields that say so.
FormatEssai FormatDe(const Trames& trames);

std::string Octets16(std::span<const std::int16_t> echantillons);
// RIFF header, fmt chunk (padded with zeros beyond 16 bytes), any chunks
// asked for, then the data chunk holding the samples.
std::string FichierWav(const std::string& donnees, const FormatEssai& format = {});
std::string FichierWav(const Signal& signal, const FormatEssai& format = {});
std::string Le32(std::uint32_t valeur);
std::string Le16(std::uint16_t valeur);
std::vector<std::uint8_t> EnOctets(const std::string& texte);

}  // namespace essai
