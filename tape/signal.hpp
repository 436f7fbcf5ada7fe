// The cassette signal, in the terms both programs use: a square wave between
// a high and a low level; a run is a number of consecutive samples at one
// level; a cycle is a high run then a low run; a bit is two cycles; the leader
// and the trailer are repeated units of two cycles.
#pragma once

#include <array>
#include <cstdint>

namespace tape {

enum class Niveau : std::uint8_t { Bas, Haut };

// The decoder reads every sample as signed 16-bit: zero counts as high.
constexpr Niveau NiveauEchantillon(std::int16_t echantillon) {
  return echantillon >= 0 ? Niveau::Haut : Niveau::Bas;
}

// A waveform (bit, leader unit or trailer unit): four runs, high, low, high,
// low, in samples. It starts on a high sample and ends on a low one.
struct Motif {
  std::array<std::uint16_t, 4> paliers{};  // high, low, high, low

  constexpr unsigned Echantillons() const {
    return unsigned{paliers[0]} + paliers[1] + paliers[2] + paliers[3];
  }
  constexpr bool Vide() const { return Echantillons() == 0; }
  constexpr Niveau NiveauPalier(std::size_t i) const {
    return i % 2 == 0 ? Niveau::Haut : Niveau::Bas;
  }
};

// The sync byte between the end-of-leader bit and the record.
inline constexpr std::uint8_t OctetSynchro = 0x55;

// Bytes go on tape most significant bit first.
constexpr bool BitDeRang(std::uint8_t octet, int rang) {
  return ((octet >> (7 - rang)) & 1) != 0;
}

// Sections of a recording, in the order they are laid down.
enum class Section : std::uint8_t {
  SilenceDebut,
  Leader,
  BitFinLeader,
  OctetSynchro,
  Record,
  Trailer,
  BitFinTrailer,
  SilenceFin,
};

}  // namespace tape
