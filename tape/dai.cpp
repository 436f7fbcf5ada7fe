#include "tape/dai.hpp"

#include <algorithm>

namespace tape {

namespace {

void AjouterLongueur(std::vector<std::uint8_t>& record, std::size_t longueur) {
  const std::uint8_t octets[2] = {static_cast<std::uint8_t>(longueur >> 8),
                                  static_cast<std::uint8_t>(longueur & 0xFF)};
  record.insert(record.end(), octets, octets + 2);
  record.push_back(ChecksumBloc(octets));
}

void AjouterBloc(std::vector<std::uint8_t>& record, std::span<const std::uint8_t> bloc) {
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

}  // namespace tape
