// A recording decoded from memory into memory, as the program does it: the
// analysis, then the record decoder, the console captured.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace essai {

struct Decodage {
  int resultat = 0;
  std::string erreur;  // the error stream, Latin-1
  std::vector<std::uint8_t> dai;
  // With -r: the robust reader, reading to the end, did not give the record
  // whole; the strict rule's reading, read again, stands in its place.
  bool repli = false;
};
// robuste: with -r, the reader that learns the recording.
Decodage DecoderEnMemoire(const std::string& wav, bool robuste = false);

// The first message of an error stream on one line, in UTF-8: blanks
// folded, a line of stars passed, a line ending on a colon joined to the next.
std::string PremiereLigne(std::string_view erreur);
// A 64-bit FNV-1a hash, to pin a whole long text in a table.
std::uint64_t Empreinte(std::string_view texte);

}  // namespace essai
