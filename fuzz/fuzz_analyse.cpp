// The decoder's analysis and record reader fed arbitrary bytes as the WAV
// file, from memory and into memory: every sample format, channel layout and
// chunk walk. Decoded quietly and verbosely, the result, the error messages
// and the bytes written must agree, and a record reported decoded must be
// well-formed.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "commun.hpp"
#include "decoder/record.hpp"
#include "decoder/wav.hpp"
#include "tape/console.hpp"

namespace {

struct Decodage {
  int resultat = 0;
  std::string erreur;
  std::vector<std::uint8_t> dai;
};

Decodage Decoder(std::span<const std::uint8_t> wav, int verbeux) {
  tape::ConsoleMemoire console;
  Decodage d;
  sonbrele::Contexte ctx(console);
  ctx.Verbeux = verbeux;
  ctx.ModePrefixe = 1;
  ctx.PrefixeSortie = "P";
  ctx.entree.OuvrirMemoire(wav);
  d.resultat = sonbrele::DebuterTraitementWav(ctx);
  if (d.resultat == 1) {
    ctx.sortie.OuvrirMemoire(d.dai);
    d.resultat = sonbrele::TraiterFichierDAI(ctx);
  }
  d.erreur = console.erreur;
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> wav(data, size);
  const Decodage verbeux = Decoder(wav, 1);
  if (verbeux.resultat == 1 && !fuzz::RecordBienForme(verbeux.dai))
    fuzz::Echec("a decoded file holds no well-formed record");
  // Without -v a mono recording is read once, with no statistics pass.
  const Decodage muet = Decoder(wav, 0);
  if (muet.resultat != verbeux.resultat || muet.erreur != verbeux.erreur || muet.dai != verbeux.dai)
    fuzz::Echec("the decoding depends on the verbose mode");
  return 0;
}
