// The two readers side by side: arbitrary bytes as the WAV file, decoded from
// memory with the strict bit rule and with the robust reader (-r). Where the
// strict reader gives a whole record, the robust one must give it too, byte
// for byte; a record it reports whole must be well-formed.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "commun.hpp"
#include "decoder/lecture_robuste.hpp"
#include "decoder/repli.hpp"
#include "decoder/wav.hpp"
#include "tape/console.hpp"

namespace {

struct Decodage {
  int resultat = 0;
  std::vector<std::uint8_t> dai;
};

Decodage Decoder(std::span<const std::uint8_t> wav, int robuste) {
  tape::ConsoleMemoire console;
  Decodage d;
  sonbrele::Contexte ctx(console);
  ctx.LectureRobuste = robuste;
  // The robust reader goes through the whole input, also where the strict
  // reading has settled the outcome.
  ctx.RobusteJusquAuBout = true;
  ctx.entree.OuvrirMemoire(wav);
  d.resultat = sonbrele::DebuterTraitementWav(ctx);
  if (d.resultat == 1) {
    ctx.sortie.OuvrirMemoire(d.dai);
    // As the program does once the samples are set.
    d.resultat =
        !robuste || sonbrele::PreparerLectureRobuste(ctx) ? sonbrele::LireRecordAvecRepli(ctx) : 0;
  }
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> wav(data, size);
  const Decodage robuste = Decoder(wav, 1);
  if (robuste.resultat == 1 && !fuzz::RecordBienForme(robuste.dai))
    fuzz::Echec("-r reports a record that is not well-formed");
  const Decodage strict = Decoder(wav, 0);
  if (strict.resultat == 1 && robuste.resultat != 1)
    fuzz::Echec("the strict reader gives a whole record and -r does not");
  if (strict.resultat == 1 && robuste.dai != strict.dai)
    fuzz::Echec("-r gives other bytes than the strict reader");
  return 0;
}
