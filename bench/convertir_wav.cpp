// Writes a 16-bit mono recording again in another layout, for the benchmarks:
// stereo 24-bit at 48000 Hz (the signal on the first channel, each frame taken
// from the nearest earlier sample, so every run keeps its duration), mono
// 32-bit float at the same rate, or mono 16-bit 40 dB lower (each sample a
// hundredth, rounded: below the strict rule's gate, within the robust
// reader's reach).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tape/octets.hpp"

namespace {

void Poser(std::string& sortie, std::uint32_t valeur, int octets) {
  for (int i = 0; i < octets; ++i) sortie += static_cast<char>(valeur >> (8 * i));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || (std::strcmp(argv[1], "s24x2@48000") != 0 && std::strcmp(argv[1], "f32") != 0 &&
                    std::strcmp(argv[1], "m16@-40dB") != 0)) {
    std::fprintf(stderr, "usage: %s s24x2@48000|f32|m16@-40dB input.wav output.wav\n", argv[0]);
    return 2;
  }
  std::ifstream f(argv[2], std::ios::binary);
  const std::vector<std::uint8_t> wav(std::istreambuf_iterator<char>(f), {});
  // The canonical header: 44 bytes, then the samples.
  if (wav.size() < 44) return 1;
  const std::size_t n = (wav.size() - 44) / 2;
  auto echantillon = [&wav](std::size_t i) {
    return static_cast<std::int16_t>(tape::Lire16(wav.data() + 44 + 2 * i));
  };
  const bool stereo = argv[1][0] == 's';
  const bool faible = argv[1][0] == 'm';
  const std::uint32_t frequence = stereo ? 48000 : 44100;
  const std::uint16_t canaux = stereo ? 2 : 1;
  const std::uint16_t octets = stereo ? 3 : faible ? 2 : 4;
  const std::size_t trames = stereo ? n * 48000 / 44100 : n;
  std::string donnees;
  donnees.reserve(trames * canaux * octets);
  for (std::size_t t = 0; t < trames; ++t) {
    const std::int16_t e = echantillon(stereo ? t * 44100 / 48000 : t);
    if (stereo) {
      Poser(donnees, static_cast<std::uint32_t>(e) << 8, 3);
      Poser(donnees, 0, 3);
    } else if (faible) {
      // To the nearest, halves away from zero.
      const int centieme = (e < 0 ? e - 50 : e + 50) / 100;
      Poser(donnees, static_cast<std::uint32_t>(centieme), 2);
    } else {
      float x = static_cast<float>(e) / 32768.0f;
      std::uint32_t u = 0;
      std::memcpy(&u, &x, sizeof u);
      Poser(donnees, u, 4);
    }
  }
  std::string sortie = "RIFF";
  Poser(sortie, static_cast<std::uint32_t>(36 + donnees.size()), 4);
  sortie += "WAVEfmt ";
  Poser(sortie, 16, 4);
  Poser(sortie, stereo || faible ? 1 : 3, 2);  // PCM or IEEE float
  Poser(sortie, canaux, 2);
  Poser(sortie, frequence, 4);
  Poser(sortie, frequence * canaux * octets, 4);
  Poser(sortie, canaux * octets, 2);
  Poser(sortie, 8 * octets, 2);
  sortie += "data";
  Poser(sortie, static_cast<std::uint32_t>(donnees.size()), 4);
  std::ofstream(argv[3], std::ios::binary) << sortie << donnees;
  return 0;
}
