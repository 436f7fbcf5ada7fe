// Little-endian fields, as RIFF and WAV store them.
#pragma once

#include <cstdint>

namespace tape {

constexpr std::uint16_t Lire16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

constexpr std::uint32_t Lire32(const std::uint8_t* p) {
  // Widened before the shift, since a 16-bit value would promote to a signed int. Bytes 78 56 34
  // 12 give 0x5678 | 0x1234 << 16 = 0x12345678.
  return std::uint32_t{Lire16(p)} | std::uint32_t{Lire16(p + 2)} << 16;
}

constexpr void Poser16(std::uint8_t* destination, std::uint16_t valeur) {
  destination[0] = static_cast<std::uint8_t>(valeur & 0xFF);
  destination[1] = static_cast<std::uint8_t>(valeur >> 8);
}

constexpr void Poser32(std::uint8_t* destination, std::uint32_t valeur) {
  // The cast keeps the low 8 bits: for 0x12345678, i = 1 stores 0x56.
  for (int i = 0; i < 4; ++i) destination[i] = static_cast<std::uint8_t>(valeur >> (8 * i));
}

}  // namespace tape
