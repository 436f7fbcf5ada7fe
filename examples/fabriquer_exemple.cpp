// Writes the example DAI file shipped in this folder: a type "1" record named
// HELLO with two small data blocks and right checksums.
#include <cstdio>
#include <string_view>

#include "tape/dai.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s output.dai\n", argv[0]);
    return 2;
  }
  constexpr std::string_view nom = "HELLO";
  constexpr std::string_view bloc1 = "10 PRINT \"HELLO DAI\"\r20 GOTO 10\r";
  constexpr std::uint8_t bloc2[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF, 0x55, 0xAA};
  auto octets = [](std::string_view s) {
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  };
  const auto record = tape::ComposerRecord('1', octets(nom), octets(bloc1), bloc2);
  std::FILE* f = std::fopen(argv[1], "wb");
  if (f == nullptr) return 1;
  const bool ok = std::fwrite(record.data(), 1, record.size(), f) == record.size();
  return std::fclose(f) == 0 && ok ? 0 : 1;
}
