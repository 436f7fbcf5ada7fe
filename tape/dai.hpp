// The DAI file: the byte stream of one cassette record, as it follows the
// sync byte on tape, checksums included.
//
//   type | LgNom(2) K | nom(N) K | LgBloc(2) K | bloc(L1) K | LgBloc(2) K | bloc(L2) K
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tape {

// Every block checksum starts from the letter V.
inline constexpr std::uint8_t ChecksumInitial = 0x56;

// One step of the block checksum: XOR, then rotate left by one bit.
constexpr void CumulerChecksum(std::uint8_t& K, std::uint8_t B) {
  K = static_cast<std::uint8_t>(K ^ B);
  K = static_cast<std::uint8_t>((K << 1) | (K >> 7));
}

constexpr std::uint8_t ChecksumBloc(std::span<const std::uint8_t> octets) {
  std::uint8_t K = ChecksumInitial;
  for (std::uint8_t B : octets) CumulerChecksum(K, B);
  return K;
}

// Type byte, three length fields of 2 bytes and six checksum bytes.
inline constexpr std::size_t TailleFixeRecord = 1 + 3 * 2 + 6;
inline constexpr std::size_t LongueurBlocMax = 65535;
inline constexpr std::size_t TailleRecordMax = TailleFixeRecord + 3 * LongueurBlocMax;

// Offsets of the header, the only part the encoder's report reads.
inline constexpr std::size_t OffsetType = 0;
inline constexpr std::size_t OffsetLgNom = 1;
inline constexpr std::size_t OffsetNom = 4;

// A well-formed record with right checksums; blocks longer than 65535 bytes
// are cut to that length.
std::vector<std::uint8_t> ComposerRecord(std::uint8_t type, std::span<const std::uint8_t> nom,
                                         std::span<const std::uint8_t> bloc1,
                                         std::span<const std::uint8_t> bloc2);

// The size of the complete record at the start of the bytes: the type byte and
// the six blocks all there, every checksum right. 0 when there is none. Bytes
// after the last checksum are not looked at: the decoder writes none, but such
// a file still holds a whole record, and the encoder sends it whole.
std::size_t TailleRecordComplet(std::span<const std::uint8_t> octets);

}  // namespace tape
