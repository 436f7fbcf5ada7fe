// Both programs name their output after their input: the last extension of
// the last path component is replaced, or one is added.
#pragma once

#include <string>
#include <string_view>

namespace tape {

// The name cut just after the dot of its last extension, or the whole name
// with a dot added: "zunk.dai" gives "zunk.", "tape.d/rec" gives
// "tape.d/rec.", ".wav" gives ".".
inline std::string NomAvantExtension(std::string_view nom) {
  // Positions L-1 down to 1 are looked at; position 0 when none stops the scan.
  std::size_t p = nom.size() > 1 ? nom.size() - 1 : 0;
  for (; p >= 1; --p) {
    if (nom[p] == '.' || nom[p] == '/' || nom[p] == '\\') break;
  }
  if (!nom.empty() && nom[p] == '.') return std::string(nom.substr(0, p + 1));
  std::string garde(nom);
  garde += '.';
  return garde;
}

}  // namespace tape
