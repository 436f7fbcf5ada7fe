// The WAV analysis and the record decoder fed samples behind a valid 44-byte
// header, in memory. The first byte picks the modes; every other byte is a run
// of that many samples, the levels alternating from high, so that whole bits
// are likely and the fuzzer reaches deep into the block reader.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "commun.hpp"
#include "decoder/record.hpp"
#include "decoder/wav.hpp"
#include "tape/console.hpp"

namespace {

void Poser32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
}

void Poser16(std::vector<std::uint8_t>& v, std::uint16_t x) {
  v.push_back(static_cast<std::uint8_t>(x & 0xFF));
  v.push_back(static_cast<std::uint8_t>(x >> 8));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::uint32_t echantillons = 0;
  for (std::size_t i = 1; i < size; ++i) echantillons += data[i];

  std::vector<std::uint8_t> wav;
  wav.reserve(44 + 2 * std::size_t{echantillons});
  for (char c : {'R', 'I', 'F', 'F'}) wav.push_back(static_cast<std::uint8_t>(c));
  Poser32(wav, 36 + 2 * echantillons);  // WAVE, the format chunk and the data chunk header
  for (char c : {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '})
    wav.push_back(static_cast<std::uint8_t>(c));
  Poser32(wav, 16);
  Poser16(wav, 1);  // PCM
  Poser16(wav, 1);  // mono
  Poser32(wav, 44100);
  Poser32(wav, 88200);
  Poser16(wav, 2);
  Poser16(wav, 16);
  for (char c : {'d', 'a', 't', 'a'}) wav.push_back(static_cast<std::uint8_t>(c));
  Poser32(wav, 2 * echantillons);
  bool haut = true;
  for (std::size_t i = 1; i < size; ++i, haut = !haut) {
    for (int k = 0; k < data[i]; ++k) Poser16(wav, haut ? 0x7FFF : 0x8000);
  }

  tape::ConsoleMuette console;
  sonbrele::Contexte ctx(console);
  ctx.Verbeux = data[0] & 1;
  ctx.ModePrefixe = (data[0] >> 1) & 1;
  ctx.PrefixeSortie = "P";
  ctx.entree.OuvrirMemoire(wav);
  if (!sonbrele::DebuterTraitementWav(ctx)) fuzz::Echec("a valid header was refused");
  std::vector<std::uint8_t> dai;
  ctx.sortie.OuvrirMemoire(dai);
  if (sonbrele::TraiterFichierDAI(ctx) == 1 && !fuzz::RecordBienForme(dai))
    fuzz::Echec("a record reported whole is not well-formed");
  return 0;
}
