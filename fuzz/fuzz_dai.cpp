// The encoder fed arbitrary DAI bytes; the first byte picks one of the twelve
// profiles and verbose mode. The WAV must agree with its own header sizes and
// be, byte for byte, what the plain reference writer lays down.
#include <cstddef>
#include <cstdint>
#include <string>

#include "commun.hpp"
#include "encoder/generateur.hpp"
#include "encoder/profils.hpp"
#include "reference.hpp"
#include "tape/console.hpp"

namespace {

std::uint32_t Lire32(const std::vector<std::uint8_t>& v, std::size_t i) {
  return std::uint32_t{v[i]} | std::uint32_t{v[i + 1]} << 8 | std::uint32_t{v[i + 2]} << 16 |
         std::uint32_t{v[i + 3]} << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  auto& atelier = fuzz::Atelier::Courant();
  atelier.Debuter();
  const std::size_t numero = data[0] % sonbrel::Profils.size();
  const std::span<const std::uint8_t> dai(data + 1, size - 1);
  fuzz::EcrireFichier("e.dai", dai);
  tape::ConsoleMuette console;
  int resultat = 0;
  {
    sonbrel::Contexte ctx(console);
    ctx.Verbeux = data[0] >= 128;
    ctx.NomFichierEntree = "e.dai";
    resultat = sonbrel::GenererFichierWav(ctx, sonbrel::Profils[numero]);
  }
  if (resultat != 1) fuzz::Echec("a small DAI file was not converted");
  const auto wav = fuzz::LireFichier("e.wav");
  if (wav.size() < 44) fuzz::Echec("no WAV header");
  // The RIFF size counts what follows its own 8 bytes, the data size what follows the header.
  if (Lire32(wav, 4) + std::uint64_t{8} != wav.size()) fuzz::Echec("RIFF size + 8 != file size");
  if (Lire32(wav, 40) + std::uint64_t{44} != wav.size()) fuzz::Echec("data size != file size - 44");
  const std::string attendu =
      essai::WavReference(essai::ProfilsPublies[numero], std::string(dai.begin(), dai.end()));
  if (attendu.size() != wav.size()) fuzz::Echec("the WAV length is not the profile's");
  if (attendu != std::string(wav.begin(), wav.end()))
    fuzz::Echec("the WAV differs from the reference");
  atelier.Nettoyer();
  return 0;
}
