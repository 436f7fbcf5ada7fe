/*
 * Helpers shared by the tests: whole files read and written as raw bytes, byte vectors turned into
 * strings, and a readable account of where two byte strings part. Failures to open or write are
 * thrown, so that a test stops there.
 */
#include "support/programme.hpp"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace essai {

DossierTemporaire::~DossierTemporaire() {
  std::error_code ignore;
  // The overload with an error code does not throw when the removal fails, as a destructor must
  // not.
  std::filesystem::remove_all(chemin_, ignore);
}

std::string LireFichier(const std::filesystem::path& chemin) {
  std::ifstream f(chemin, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + chemin.string());
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void EcrireFichier(const std::filesystem::path& chemin, const std::string& contenu) {
  std::ofstream f(chemin, std::ios::binary | std::ios::trunc);
  f.write(contenu.data(), static_cast<std::streamsize>(contenu.size()));
  if (!f) throw std::runtime_error("cannot write " + chemin.string());
}

std::string EnTexte(const std::vector<std::uint8_t>& octets) {
  return std::string(octets.begin(), octets.end());
}

std::string PremiereDifference(const std::string& attendu, const std::string& obtenu) {
  std::size_t i = 0;
  while (i < attendu.size() && i < obtenu.size() && attendu[i] == obtenu[i]) ++i;
  if (i == attendu.size() && i == obtenu.size()) return "identical";
  auto extrait = [i](const std::string& s) {
    // Up to 24 bytes either side: a difference at byte 30 shows bytes 6 to 53.
    const std::size_t debut = i < 24 ? 0 : i - 24;
    std::ostringstream o;
    for (std::size_t j = debut; j < s.size() && j < i + 24; ++j) {
      const auto c = static_cast<unsigned char>(s[j]);
      // A string that ends right at the difference gets no mark, its excerpt simply stops.
      if (j == i) o << "[*]";
      // The backslash is escaped too (\x5C), so that it cannot be taken for the start of an
      // escape.
      if (c >= 0x20 && c < 0x7F && c != '\\') {
        o << static_cast<char>(c);
      } else {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        o << hex;
      }
    }
    return o.str();
  };
  std::ostringstream o;
  o << "first difference at byte " << i << " (expected size " << attendu.size() << ", got "
    << obtenu.size() << ")\n  expected: " << extrait(attendu)
    << "\n  got:      " << extrait(obtenu);
  return o.str();
}

}  // namespace essai
