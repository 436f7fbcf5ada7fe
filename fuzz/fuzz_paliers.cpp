// The WAV analysis and the record decoder fed samples behind a valid 44-byte
// header, in memory. The first byte picks the modes; every other byte is a run
// of that many samples, the levels alternating from high, so that whole bits
// are likely and the fuzzer reaches deep into the block reader. Labels are
// recorded throughout.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "commun.hpp"
#include "decoder/etiquettes.hpp"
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

struct Decodage {
  int resultat = 0;
  std::string journal;
  std::vector<std::uint8_t> dai;
  std::string piste;
};

// tamponEntree 0: the recording is read from memory; otherwise from
// paliers.wav through an input buffer of that many bytes.
Decodage Decoder(std::uint8_t modes, const std::vector<std::uint8_t>& wav,
                 std::size_t tamponEntree) {
  tape::ConsoleMemoire console;
  Decodage d;
  auto decoder = [&](sonbrele::Contexte& ctx) {
    ctx.Verbeux = modes & 1;
    ctx.ModePrefixe = (modes >> 1) & 1;
    ctx.PrefixeSortie = "P";
    ctx.Etiqueter = 1;
    if (tamponEntree == 0) {
      ctx.entree.OuvrirMemoire(wav);
    } else if (ctx.entree.Ouvrir("paliers.wav") != sonbrele::FluxEntree::Ouverture::Ouvert) {
      fuzz::Echec("paliers.wav cannot be opened");
    }
    if (!sonbrele::DebuterTraitementWav(ctx)) fuzz::Echec("a valid header was refused");
    ctx.sortie.OuvrirMemoire(d.dai);
    d.resultat = sonbrele::TraiterFichierDAI(ctx);
    d.piste = sonbrele::PisteEtiquettes(ctx.Etiquettes, 44100);
    ctx.entree.Fermer();
  };
  if (tamponEntree == 0) {
    sonbrele::Contexte ctx(console);
    decoder(ctx);
  } else {
    sonbrele::Contexte ctx(console, sonbrele::FluxSortie::TailleTamponDefaut, tamponEntree);
    decoder(ctx);
  }
  d.journal = console.journal;
  return d;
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

  // Decoded twice: from memory, where bits are measured whole from the buffer,
  // and from a file through a small input buffer (129 to 3972 bytes, odd sizes
  // too, so that refills cut samples in two), where bits that cross a refill
  // are read sample by sample. Both must say and write the same.
  const Decodage rapide = Decoder(data[0], wav, 0);
  auto& atelier = fuzz::Atelier::Courant();
  atelier.Debuter();
  fuzz::EcrireFichier("paliers.wav", wav);
  const Decodage lent = Decoder(data[0], wav, 129 + (data[0] >> 2) * 61);
  atelier.Nettoyer();
  if (rapide.resultat == 1 && !fuzz::RecordBienForme(rapide.dai))
    fuzz::Echec("a record reported whole is not well-formed");
  if (rapide.resultat != lent.resultat || rapide.journal != lent.journal ||
      rapide.dai != lent.dai || rapide.piste != lent.piste)
    fuzz::Echec("the decoding depends on the size of the input buffer");
  return 0;
}
