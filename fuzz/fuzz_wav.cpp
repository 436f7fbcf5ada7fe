// The decoder's whole processing of one file, through its files, verbose, in
// prefix mode and with the label track, fed arbitrary bytes as the WAV file:
// analysis, bit, block and record readers, output, rename and labels; an
// input of odd size as a whole tape side (-a), one whose size is 2 or 3
// modulo 4 with the robust reader (-r). A file reported decoded must
// hold well-formed records, a label file must be well-formed, and no
// temporary file may be left. (fuzz_analyse drives the same readers from
// memory, many times faster.)
#include <cstddef>
#include <cstdint>
#include <span>

#include "commun.hpp"
#include "decoder/sonbrele.hpp"
#include "tape/console.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& atelier = fuzz::Atelier::Courant();
  atelier.Debuter();
  fuzz::EcrireFichier("e.wav", {data, size});
  tape::ConsoleMuette console;
  int resultat = 0;
  {
    sonbrele::Contexte ctx(console);
    ctx.Verbeux = 1;
    ctx.ModePrefixe = 1;
    ctx.Etiqueter = 1;
    ctx.FaceEntiere = size % 2;
    ctx.LectureRobuste = (size / 2) % 2;
    ctx.PrefixeSortie = "P";
    ctx.NomFichierEntree = "e.wav";
    resultat = sonbrele::TraiterFichier(ctx);
  }
  // Outputs wait under a hidden temporary name; none may stay, whatever happened.
  const auto noms = fuzz::Fichiers();
  for (const auto& nom : noms) {
    if (nom.front() == '.') fuzz::Echec("a temporary file was left");
    if (nom == "e.labels.txt" && !fuzz::PisteBienFormee(fuzz::LireFichier(nom)))
      fuzz::Echec("a label file is not well-formed");
  }
  if (resultat == 1) {
    // The input, the labels and the output, under its plain or its normalised
    // name; a side decoded whole, an output for each of its records.
    if (size % 2 == 0 ? noms.size() != 3 : noms.size() < 3)
      fuzz::Echec("a decoded file left other than its outputs and its labels");
    for (const auto& nom : noms)
      if (nom != "e.wav" && nom != "e.labels.txt" && !fuzz::RecordBienForme(fuzz::LireFichier(nom)))
        fuzz::Echec("a decoded file holds no well-formed record");
  }
  atelier.Nettoyer();
  return 0;
}
