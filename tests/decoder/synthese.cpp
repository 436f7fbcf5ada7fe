/*
 * Builds test recordings sample by sample and wraps them in WAV files. Niveau appends one constant
 * level; the other Signal methods stack up from it into bits, bytes, the leader and a whole
 * recording, returning the signal so that calls chain. DebutOctet and ApresOctet restate the same
 * durations as arithmetic, so a change to Bit, Leader or DebutEnregistrement has to be carried
 * over to them.
 */
#include "synthese.hpp"

namespace essai {

Signal& Signal::Niveau(std::size_t n, std::int16_t valeur) {
  echantillons.insert(echantillons.end(), n, valeur);
  return *this;
}

// Starts high whatever came before: after an odd number of lengths, the next call would lengthen
// the last high level instead of opening a new one.
Signal& Signal::Paliers(std::initializer_list<std::size_t> longueurs) {
  bool haut = true;
  for (std::size_t n : longueurs) {
    Niveau(n, haut ? Haut : Bas);
    haut = !haut;
  }
  return *this;
}

Signal& Signal::PaliersDepuisBas(std::initializer_list<std::size_t> longueurs) {
  bool haut = false;
  for (std::size_t n : longueurs) {
    Niveau(n, haut ? Haut : Bas);
    haut = !haut;
  }
  return *this;
}

// Both values last 68 samples; only the order of the long and short cycles tells them apart.
Signal& Signal::Bit(bool un) {
  return un ? Paliers({21, 21, 13, 13}) : Paliers({13, 13, 21, 21});
}

Signal& Signal::Octet(std::uint8_t octet) {
  for (int rang = 7; rang >= 0; --rang) Bit(((octet >> rang) & 1) != 0);
  return *this;
}

Signal& Signal::Octets(std::span<const std::uint8_t> octets) {
  for (std::uint8_t o : octets) Octet(o);
  return *this;
}

Signal& Signal::Leader(std::size_t unites) {
  for (std::size_t i = 0; i < unites; ++i) Paliers({13, 13, 13, 13});
  return *this;
}

Signal& Signal::DebutEnregistrement(std::size_t unitesLeader) {
  Niveau(89, Bas);
  Leader(unitesLeader);
  Bit(true);
  return Octet(0x55);
}

Signal& Signal::EnregistrementComplet(std::span<const std::uint8_t> record) {
  DebutEnregistrement(1976);
  Octets(record);
  // Each trailer unit lasts 43 samples, 3182 in all. With a 16-byte record the total is 102909 +
  // 17 * 544 + 3182 + 68 + 22051 = 137458.
  for (int i = 0; i < 74; ++i) Paliers({9, 9, 12, 13});
  Bit(true);
  return Niveau(22051, 0);
}

std::uint64_t DebutOctet(std::size_t unitesLeader, std::size_t j) {
  // Silence, leader units of 52 samples, end-of-leader bit, 8 bits of 68.
  return 89 + 52 * unitesLeader + 68 + 544 * j;
}

std::uint64_t ApresOctet(std::size_t unitesLeader, std::size_t j, bool dernierBitUn) {
  // The last bit starts 7 bits into the byte; its final low level starts
  // after 21 + 21 + 13 samples for a 1, 13 + 13 + 21 for a 0.
  return DebutOctet(unitesLeader, j) + 7 * 68 + (dernierBitUn ? 55 : 47) + 1;
}

std::string Le16(std::uint16_t v) {
  // The braces build a string of exactly two characters, so zero bytes are kept.
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

std::string Le32(std::uint32_t v) {
  return Le16(static_cast<std::uint16_t>(v & 0xFFFF)) + Le16(static_cast<std::uint16_t>(v >> 16));
}

std::string Octets16(std::span<const std::int16_t> echantillons) {
  std::string octets;
  octets.reserve(2 * echantillons.size());
  for (std::int16_t e : echantillons) octets += Le16(static_cast<std::uint16_t>(e));
  return octets;
}

std::string FichierWav(const std::string& donnees, const FormatEssai& f) {
  std::string fmt = Le16(f.formatTag) + Le16(f.canaux) + Le32(f.frequence) +
                    Le32(f.octetsParSeconde) + Le16(f.octetsParTrame) + Le16(f.bits);
  // A longer fmt chunk is filled with zeros and a shorter one cut, so its content matches the
  // announced size.
  if (f.tailleFmt > 16) fmt.append(f.tailleFmt - 16, '\0');
  if (f.tailleFmt < 16) fmt.resize(f.tailleFmt);
  std::string corps = f.wave + "fmt " + Le32(f.tailleFmt) + fmt + f.avantData + "data" +
                      Le32(static_cast<std::uint32_t>(donnees.size())) + donnees;
  // The size leaves out the first 8 bytes: 4 + 24 + 8 + 274916 = 274952 for a 16-byte fmt and
  // nothing in avantData.
  return f.riff + Le32(static_cast<std::uint32_t>(corps.size())) + corps;
}

std::string FichierWav(const Signal& signal, const FormatEssai& format) {
  return FichierWav(Octets16(signal.echantillons), format);
}

std::vector<std::uint8_t> EnOctets(const std::string& texte) {
  return std::vector<std::uint8_t>(texte.begin(), texte.end());
}

}  // namespace essai
