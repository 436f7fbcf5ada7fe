// The sound files that are not WAV files, told by their first bytes, so that
// a FLAC, an MP3 or an AIFF file named .wav is refused by its name rather
// than by a chunk it does not have.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace sonbrele {

struct AutreFormat {
  std::string_view nom;         // as the message names it
  std::string_view conversion;  // a command that makes a WAV file of it
};

// The format whose signature the bytes at the start of a file show, or
// nullptr. After an ID3 tag, apresId3 holds the bytes that follow it.
const AutreFormat* ReconnaitreFormat(std::span<const std::uint8_t> debut,
                                     std::span<const std::uint8_t> apresId3 = {});

// The length of the ID3v2 tag the bytes start with, footer included; 0 when
// they start with none.
std::uint64_t LongueurId3(std::span<const std::uint8_t> debut);

}  // namespace sonbrele
