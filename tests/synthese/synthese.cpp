/*
 * Builds test recordings run by run and turns them into the bytes of a WAV file. The Signal
 * methods append to echantillons and return the signal, so the order of the chained calls is the
 * order in time. Bits, leader and trailer all come down to Paliers and Niveau, with run lengths
 * scaled by AFrequence; DebutOctet and ApresOctet redo the same sums to give positions without a
 * signal. The samples then become bytes through Octets16, or through Donnees with a header from
 * FormatDe for the same Trames, and FichierWav wraps them.
 */
#include "synthese.hpp"

#include <algorithm>
#include <bit>
#include <cstdio>

namespace essai {

// Adding half the divisor rounds to the nearest sample: at 22050 Hz, 13 gives 308700 / 44100 = 7
// and 21 gives 11. The floor of 1 keeps a short run from vanishing at a low rate, which would
// merge its neighbours.
std::size_t AFrequence(std::size_t n, std::uint32_t frequence) {
  return std::max<std::size_t>(1, (n * frequence + 22050) / 44100);
}

Signal& Signal::Niveau(std::size_t n, std::int16_t valeur) {
  echantillons.insert(echantillons.end(), n, valeur);
  return *this;
}

// The first run is high whatever level came before, so an odd number of runs followed by another
// call joins two high runs into one.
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

// Both bits last 2 (l + c) samples, 68 at 44100 Hz, and end low, so the next bit's high start is
// always an edge.
Signal& Signal::Bit(bool un) {
  const std::size_t l = AFrequence(21, frequence_);
  const std::size_t c = AFrequence(13, frequence_);
  return un ? Paliers({l, l, c, c}) : Paliers({c, c, l, l});
}

Signal& Signal::Octet(std::uint8_t octet) {
  // Most significant bit first: 0x55 goes out as 0, 1, 0, 1, 0, 1, 0, 1.
  for (int rang = 7; rang >= 0; --rang) Bit(((octet >> rang) & 1) != 0);
  return *this;
}

Signal& Signal::Octets(std::span<const std::uint8_t> octets) {
  for (std::uint8_t o : octets) Octet(o);
  return *this;
}

Signal& Signal::Leader(std::size_t unites) {
  const std::size_t c = AFrequence(13, frequence_);
  for (std::size_t i = 0; i < unites; ++i) Paliers({c, c, c, c});
  return *this;
}

Signal& Signal::DebutEnregistrement(std::size_t unitesLeader) {
  // The low level makes the leader's first high run start on an edge.
  Niveau(AFrequence(89, frequence_), Bas);
  Leader(unitesLeader);
  Bit(true);
  return Octet(0x55);
}

Signal& Signal::EnregistrementComplet(std::span<const std::uint8_t> record) {
  DebutEnregistrement(1976);
  Octets(record);
  return FinEnregistrement();
}

Signal& Signal::FinEnregistrement() {
  auto f = [this](std::size_t n) { return AFrequence(n, frequence_); };
  // Each run is rounded by itself, so away from 44100 Hz a unit may differ from 43 samples scaled
  // as a whole.
  for (int i = 0; i < 74; ++i) Paliers({f(9), f(9), f(12), f(13)});
  Bit(true);
  return Niveau(f(22051), 0);
}

std::uint64_t DebutOctet(std::size_t unitesLeader, std::size_t j, std::uint32_t frequence) {
  // Silence, leader units of 4 short runs, end-of-leader bit, 8 bits; at
  // 44100 Hz 89, 52, 68 and 544 samples.
  const std::uint64_t l = AFrequence(21, frequence);
  const std::uint64_t c = AFrequence(13, frequence);
  // Built from the rounded runs, as Bit does: at 22050 Hz a bit is 2 (11 + 7) = 36 samples, where
  // scaling 68 would give 34 and drift further with every bit.
  const std::uint64_t bit = 2 * (l + c);
  return AFrequence(89, frequence) + 4 * c * unitesLeader + bit + 8 * bit * j;
}

std::uint64_t ApresOctet(std::size_t unitesLeader, std::size_t j, bool dernierBitUn,
                         std::uint32_t frequence) {
  // The last bit starts 7 bits into the byte; its final low level starts
  // after 21 + 21 + 13 samples for a 1, 13 + 13 + 21 for a 0 (at 44100 Hz).
  const std::uint64_t l = AFrequence(21, frequence);
  const std::uint64_t c = AFrequence(13, frequence);
  // At 44100 Hz, counted from the start of the byte: 476 + 55 + 1 = 532 samples if the last bit is
  // a 1, 476 + 47 + 1 = 524 if it is a 0.
  return DebutOctet(unitesLeader, j, frequence) + 7 * 2 * (l + c) +
         (dernierBitUn ? 2 * l + c : 2 * c + l) + 1;
}

std::string TempsEtiquette(std::uint64_t n, std::uint64_t frequence) {
  // Integers only, so no floating-point rounding enters: n = 1 at 44100 Hz gives 2044100 / 88200 =
  // 23, printed as 0.000023.
  const std::uint64_t micro = (2 * n * 1000000 + frequence) / (2 * frequence);
  char t[32];
  std::snprintf(t, sizeof t, "%llu.%06llu", static_cast<unsigned long long>(micro / 1000000),
                static_cast<unsigned long long>(micro % 1000000));
  return t;
}

std::string Le16(std::uint16_t v) {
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
                    Le32(f.octetsParSeconde) + Le16(f.octetsParTrame) + Le16(f.bits) + f.suiteFmt;
  // The chunk is padded or cut to exactly tailleFmt bytes, so the size written before it always
  // matches what follows, even when a test asks for fewer than 16.
  if (f.tailleFmt > fmt.size()) fmt.append(f.tailleFmt - fmt.size(), '\0');
  if (f.tailleFmt < fmt.size()) fmt.resize(f.tailleFmt);
  std::string corps = f.wave + f.avantFmt + "fmt " + Le32(f.tailleFmt) + fmt + f.avantData +
                      "data" + Le32(static_cast<std::uint32_t>(donnees.size())) + donnees +
                      f.apresData;
  // The RIFF size counts from the WAVE tag on, leaving out the 8 bytes of the tag and size before
  // it.
  return f.riff + Le32(static_cast<std::uint32_t>(corps.size())) + corps;
}

// The header comes from format alone: a signal made at another rate needs that rate set there too.
std::string FichierWav(const Signal& signal, const FormatEssai& format) {
  return FichierWav(Octets16(signal.echantillons), format);
}

namespace {

std::uint16_t OctetsDe(Stockage s) {
  switch (s) {
    case Stockage::Pcm8:
      return 1;
    case Stockage::Pcm16:
      return 2;
    case Stockage::Pcm24:
      return 3;
    case Stockage::Pcm32:
    case Stockage::Flottant32:
      return 4;
    case Stockage::Flottant64:
      return 8;
  }
  return 2;
}

bool EnFlottant(Stockage s) {
  return s == Stockage::Flottant32 || s == Stockage::Flottant64;
}

std::string Stocker(std::int16_t e, Stockage s) {
  switch (s) {
    case Stockage::Pcm8:
      // Unsigned with its middle at 128: -32768 gives 0, 0 gives 128 and 32767 gives 255.
      return std::string(1, static_cast<char>((e >> 8) + 128));
    case Stockage::Pcm16:
      return Le16(static_cast<std::uint16_t>(e));
    case Stockage::Pcm24:
      // Little-endian, so the filler byte sits below the sample: a reader gets e back from the top
      // two bytes. Pcm32 does the same with two filler bytes.
      return std::string(1, '\x5A') + Le16(static_cast<std::uint16_t>(e));
    case Stockage::Pcm32:
      return Le16(0x5AA5) + Le16(static_cast<std::uint16_t>(e));
    case Stockage::Flottant32:
      // Dividing by a power of two is exact here, since a float's 24-bit significand holds any
      // 16-bit sample.
      return Le32(std::bit_cast<std::uint32_t>(static_cast<float>(e) / 32768.0f));
    case Stockage::Flottant64: {
      const auto u = std::bit_cast<std::uint64_t>(static_cast<double>(e) / 32768.0);
      return Le32(static_cast<std::uint32_t>(u)) + Le32(static_cast<std::uint32_t>(u >> 32));
    }
  }
  return {};
}

}  // namespace

std::string Donnees(std::span<const std::int16_t> echantillons, const Trames& t) {
  // Silence goes through Stocker because it is not zero bytes in every format: in 8 bits it is
  // 128. Its size also gives the bytes per sample.
  const std::string silence = Stocker(0, t.stockage);
  std::string octets;
  octets.reserve(echantillons.size() * t.canaux * silence.size());
  for (std::int16_t e : echantillons) {
    for (std::uint16_t c = 0; c < t.canaux; ++c)
      octets += c == t.canal ? Stocker(e, t.stockage) : silence;
  }
  return octets;
}

FormatEssai FormatDe(const Trames& t) {
  FormatEssai f;
  const std::uint16_t octets = OctetsDe(t.stockage);
  const std::uint16_t tag = EnFlottant(t.stockage) ? 3 : 1;
  f.formatTag = t.extensible ? 0xFFFE : tag;
  f.canaux = t.canaux;
  f.frequence = t.frequence;
  f.octetsParTrame = static_cast<std::uint16_t>(t.canaux * octets);
  f.octetsParSeconde = t.frequence * f.octetsParTrame;
  f.bits = static_cast<std::uint16_t>(8 * octets);
  if (t.extensible) {
    // Size of the extension, valid bits, channel mask, then the sub-format:
    // the tag and the fourteen bytes that every standard one ends with.
    f.suiteFmt = Le16(22) + Le16(f.bits) + Le32(t.canaux == 2 ? 3 : 4) + Le16(tag) +
                 std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    // 16 basic bytes, 2 for the extension's size and its 22 bytes make 40; a smaller value would
    // make FichierWav cut the sub-format.
    f.tailleFmt = 40;
  }
  return f;
}

// Conversion to unsigned wraps modulo 256, so a char of -1 becomes 255 and each byte keeps its
// bits.
std::vector<std::uint8_t> EnOctets(const std::string& texte) {
  return std::vector<std::uint8_t>(texte.begin(), texte.end());
}

}  // namespace essai
