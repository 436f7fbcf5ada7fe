// Writes a DAI record of a given total size with right checksums, for the
// benchmarks: the name takes what it can of the size, then the first data
// block, then the second. Names are letters, data bytes pseudo-random.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tape/dai.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SIZE output.dai  (%zu <= SIZE <= %zu)\n", argv[0],
                 tape::TailleFixeRecord, tape::TailleRecordMax);
    return 2;
  }
  char* fin = nullptr;
  const unsigned long long taille = std::strtoull(argv[1], &fin, 10);
  if (*fin != '\0' || taille < tape::TailleFixeRecord || taille > tape::TailleRecordMax) {
    std::fprintf(stderr, "%s: size out of range: %s\n", argv[0], argv[1]);
    return 2;
  }
  std::size_t reste = static_cast<std::size_t>(taille) - tape::TailleFixeRecord;
  auto part = [&reste] {
    const std::size_t n = reste < tape::LongueurBlocMax ? reste : tape::LongueurBlocMax;
    reste -= n;
    return n;
  };
  std::uint32_t graine = 12345;
  auto suivant = [&graine] {
    graine = graine * 1103515245u + 12345u;
    return static_cast<std::uint8_t>(graine >> 16);
  };
  std::vector<std::uint8_t> nom(part());
  for (auto& c : nom) c = static_cast<std::uint8_t>('A' + suivant() % 26);
  std::vector<std::uint8_t> bloc1(part());
  for (auto& b : bloc1) b = suivant();
  std::vector<std::uint8_t> bloc2(part());
  for (auto& b : bloc2) b = suivant();

  const auto record = tape::ComposerRecord('1', nom, bloc1, bloc2);
  std::FILE* f = std::fopen(argv[2], "wb");
  if (f == nullptr) return 1;
  const bool ok = std::fwrite(record.data(), 1, record.size(), f) == record.size();
  return std::fclose(f) == 0 && ok ? 0 : 1;
}
