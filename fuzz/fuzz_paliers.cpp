// The WAV analysis and the record decoder fed samples behind a valid header,
// in memory. The first byte picks the modes (bit 0 verbose, 1 prefix mode, 2
// the robust reader, the others an input buffer's size), the second how the samples are
// stored (0: 16-bit mono at 44100 Hz); every other byte is a run of that many
// samples, the levels alternating from high, so that whole bits are likely
// and the fuzzer reaches deep into the block reader. Labels are recorded
// throughout.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "commun.hpp"
#include "decoder/etiquettes.hpp"
#include "decoder/lecture_robuste.hpp"
#include "decoder/repli.hpp"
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
    ctx.LectureRobuste = (modes >> 2) & 1;
    ctx.PrefixeSortie = "P";
    ctx.Etiqueter = 1;
    if (tamponEntree == 0) {
      ctx.entree.OuvrirMemoire(wav);
    } else if (ctx.entree.Ouvrir("paliers.wav") != sonbrele::FluxEntree::Ouverture::Ouvert) {
      fuzz::Echec("paliers.wav cannot be opened");
    }
    if (!sonbrele::DebuterTraitementWav(ctx)) fuzz::Echec("a valid header was refused");
    // As the program does once the samples are set.
    if (ctx.LectureRobuste && !sonbrele::PreparerLectureRobuste(ctx))
      fuzz::Echec("the robust reader cannot read the input again");
    ctx.sortie.OuvrirMemoire(d.dai);
    d.resultat = sonbrele::LireRecordAvecRepli(ctx);
    d.piste = sonbrele::PisteEtiquettes(ctx.Etiquettes, ctx.formatWav.Frequence);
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

// The second byte: bits 0 to 2 the sample format, 3 and 4 the channels less
// one, 5 the signal on the last channel instead of the first, 6 and 7 the rate.
struct Disposition {
  std::uint16_t tag;
  std::uint16_t bits;
  std::uint16_t canaux;
  std::uint16_t canal;
  std::uint32_t frequence;
};

Disposition DispositionDe(std::uint8_t octet) {
  struct Format {
    std::uint16_t tag;
    std::uint16_t bits;
  };
  constexpr Format Formats[8] = {{1, 16}, {1, 8},  {1, 24}, {1, 32},
                                 {3, 32}, {3, 64}, {1, 16}, {1, 16}};
  constexpr std::uint32_t Frequences[4] = {44100, 22050, 11025, 48000};
  const Format f = Formats[octet & 7];
  const auto canaux = static_cast<std::uint16_t>(1 + ((octet >> 3) & 3));
  return {f.tag, f.bits, canaux, static_cast<std::uint16_t>((octet >> 5) & 1 ? canaux - 1 : 0),
          Frequences[octet >> 6]};
}

// One sample of the high or the low level, or the silence of the other channels.
void PoserEchantillon(std::vector<std::uint8_t>& v, const Disposition& d, int niveau) {
  const std::int32_t e = niveau > 0 ? 0x7FFF : niveau < 0 ? -0x8000 : 0;
  if (d.tag == 3) {
    const double x = e / 32768.0;
    if (d.bits == 32) {
      Poser32(v, std::bit_cast<std::uint32_t>(static_cast<float>(x)));
    } else {
      const auto u = std::bit_cast<std::uint64_t>(x);
      Poser32(v, static_cast<std::uint32_t>(u));
      Poser32(v, static_cast<std::uint32_t>(u >> 32));
    }
    return;
  }
  // Integers: the 16-bit value in the top bits, 8-bit unsigned.
  if (d.bits == 8) {
    v.push_back(static_cast<std::uint8_t>((e >> 8) + 128));
    return;
  }
  for (int i = 0; i < d.bits / 8; ++i) {
    const int decalage = 8 * i - (d.bits - 16);
    v.push_back(decalage < 0 ? std::uint8_t{0} : static_cast<std::uint8_t>(e >> decalage));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const Disposition d = DispositionDe(data[1]);
  std::uint32_t echantillons = 0;
  for (std::size_t i = 2; i < size; ++i) echantillons += data[i];
  const std::uint32_t trame = std::uint32_t{d.canaux} * d.bits / 8;
  const std::uint32_t taille = trame * echantillons;
  const bool extensible = d.canaux > 2 || d.bits > 16;

  std::vector<std::uint8_t> wav;
  wav.reserve(68 + std::size_t{taille});
  for (char c : {'R', 'I', 'F', 'F'}) wav.push_back(static_cast<std::uint8_t>(c));
  // WAVE, the format chunk and the data chunk header.
  Poser32(wav, (extensible ? 60 : 36) + taille);
  for (char c : {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '})
    wav.push_back(static_cast<std::uint8_t>(c));
  Poser32(wav, extensible ? 40 : 16);
  Poser16(wav, extensible ? 0xFFFE : d.tag);
  Poser16(wav, d.canaux);
  Poser32(wav, d.frequence);
  Poser32(wav, d.frequence * trame);
  Poser16(wav, static_cast<std::uint16_t>(trame));
  Poser16(wav, d.bits);
  if (extensible) {
    // Extension size, valid bits, channel mask, then the sub-format GUID.
    Poser16(wav, 22);
    Poser16(wav, d.bits);
    Poser32(wav, 0);
    Poser16(wav, d.tag);
    for (std::uint8_t o :
         {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71})
      wav.push_back(o);
  }
  for (char c : {'d', 'a', 't', 'a'}) wav.push_back(static_cast<std::uint8_t>(c));
  Poser32(wav, taille);
  bool haut = true;
  for (std::size_t i = 2; i < size; ++i, haut = !haut) {
    for (int k = 0; k < data[i]; ++k) {
      for (std::uint16_t c = 0; c < d.canaux; ++c)
        PoserEchantillon(wav, d, c != d.canal ? 0 : haut ? 1 : -1);
    }
  }

  // Decoded twice: from memory, where bits are measured whole from the buffer,
  // and from a file through a small input buffer (129 to 3942 bytes, odd sizes
  // too, so that refills cut samples in two), where bits that cross a refill
  // are read sample by sample. Both must say and write the same.
  const Decodage rapide = Decoder(data[0], wav, 0);
  auto& atelier = fuzz::Atelier::Courant();
  atelier.Debuter();
  fuzz::EcrireFichier("paliers.wav", wav);
  const Decodage lent = Decoder(data[0], wav, 129 + (data[0] >> 3) * 123);
  atelier.Nettoyer();
  if (rapide.resultat == 1 && !fuzz::RecordBienForme(rapide.dai))
    fuzz::Echec("a record reported whole is not well-formed");
  if (rapide.resultat != lent.resultat || rapide.journal != lent.journal ||
      rapide.dai != lent.dai || rapide.piste != lent.piste)
    fuzz::Echec("the decoding depends on the size of the input buffer");
  return 0;
}
