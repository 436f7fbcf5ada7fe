// Writes the table of damaged recordings into a folder: for each case its
// WAV file and, beside it, the DAI file that reading it must leave.
//
//   fabriquer_degats DOSSIER
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "table_degats.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DOSSIER\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dossier = argv[1];
  std::filesystem::create_directories(dossier);
  for (const auto& cas : essai::TableDegats()) {
    const std::string wav = essai::FabriquerDegat(cas);
    const auto dai = essai::DaiAttendu(cas);
    std::ofstream(dossier / (cas.nom + ".wav"), std::ios::binary)
        .write(wav.data(), static_cast<std::streamsize>(wav.size()));
    std::ofstream(dossier / (cas.nom + ".dai"), std::ios::binary)
        .write(reinterpret_cast<const char*>(dai.data()), static_cast<std::streamsize>(dai.size()));
    std::printf("%s\n", cas.nom.c_str());
  }
  return 0;
}
