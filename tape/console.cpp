#include "tape/console.hpp"

#include <cstdio>

namespace tape {

void ConsoleStandard::Sortie(std::string_view texte) {
  std::fwrite(texte.data(), 1, texte.size(), stdout);
}

void ConsoleStandard::Erreur(std::string_view texte) {
  std::fflush(stdout);
  std::fwrite(texte.data(), 1, texte.size(), stderr);
}

}  // namespace tape
