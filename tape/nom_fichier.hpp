// Output names: both programs replace the last extension of the last path
// component ("wav" for the encoder, "dai" for the decoder), or add one.
#pragma once

#include <string>
#include <string_view>

namespace tape {

// The name up to and including the dot that starts its extension, or the whole
// name with a dot added when its last component has none: "zunk.dai" gives
// "zunk.", "cas.old/zunk" gives "cas.old/zunk.". Position 0 is taken as it is,
// so ".dai" gives ".".
inline std::string CouperExtension(std::string_view nom) {
  // Positions L-1 down to 1 are scanned for a stop; without one, position 0 decides.
  std::size_t position = 0;
  for (std::size_t i = nom.size(); i-- > 1;) {
    if (nom[i] == '.' || nom[i] == '/' || nom[i] == '\\') {
      position = i;
      break;
    }
  }
  if (!nom.empty() && nom[position] == '.') return std::string(nom.substr(0, position + 1));
  std::string garde(nom);
  garde += '.';
  return garde;
}

// Where the last component of a path starts: after its last slash or backslash.
inline std::size_t DebutDernierComposant(std::string_view chemin) {
  const std::size_t barre = chemin.find_last_of("/\\");
  return barre == std::string_view::npos ? 0 : barre + 1;
}

}  // namespace tape
