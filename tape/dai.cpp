/*
 * Builds a cassette record in memory and measures one found at the start of some bytes. Both
 * directions handle three blocks in turn, each preceded by its length, with separate checksums for
 * length and block.
 */
#include "tape/dai.hpp"

#include <algorithm>

namespace tape {

namespace {

void AjouterLongueur(std::vector<std::uint8_t>& record, std::size_t longueur) {
  // High byte first: 300 gives 01 2C, whose checksum is 05.
  const std::uint8_t octets[2] = {static_cast<std::uint8_t>(longueur >> 8),
                                  static_cast<std::uint8_t>(longueur & 0xFF)};
  record.insert(record.end(), octets, octets + 2);
  record.push_back(ChecksumBloc(octets));
}

void AjouterBloc(std::vector<std::uint8_t>& record, std::span<const std::uint8_t> bloc) {
  // Cut before the length is written, so that the length, the bytes and the checksum all describe
  // the same block.
  bloc = bloc.first(std::min(bloc.size(), LongueurBlocMax));
  AjouterLongueur(record, bloc.size());
  record.insert(record.end(), bloc.begin(), bloc.end());
  record.push_back(ChecksumBloc(bloc));
}

}  // namespace

std::vector<std::uint8_t> ComposerRecord(std::uint8_t type, std::span<const std::uint8_t> nom,
                                         std::span<const std::uint8_t> bloc1,
                                         std::span<const std::uint8_t> bloc2) {
  std::vector<std::uint8_t> record;
  record.reserve(TailleFixeRecord + nom.size() + bloc1.size() + bloc2.size());
  record.push_back(type);
  AjouterBloc(record, nom);
  AjouterBloc(record, bloc1);
  AjouterBloc(record, bloc2);
  return record;
}

std::size_t TailleRecordComplet(std::span<const std::uint8_t> octets) {
  std::size_t i = OffsetLgNom;  // behind the type byte
  if (octets.empty()) return 0;
  // i never passes octets.size(), so the subtractions cannot wrap: each advance follows a check
  // that the bytes are there. Three empty blocks give 1 + 3 * 4 = 13.
  for (int bloc = 0; bloc < 3; ++bloc) {
    // A length, high byte first, and its checksum; then the block and its checksum.
    if (octets.size() - i < 3 || ChecksumBloc(octets.subspan(i, 2)) != octets[i + 2]) return 0;
    const std::size_t longueur = std::size_t{octets[i]} << 8 | octets[i + 1];
    i += 3;
    if (octets.size() - i < longueur + 1 ||
        ChecksumBloc(octets.subspan(i, longueur)) != octets[i + longueur])
      return 0;
    i += longueur + 1;
  }
  return i;
}

}  // namespace tape
