#include "tape/console.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include "tape/plateforme.hpp"

namespace tape {

void ConsoleStandard::Sortie(std::string_view texte) {
  std::fwrite(texte.data(), 1, texte.size(), stdout);
}

void ConsoleStandard::Erreur(std::string_view texte) {
  std::fflush(stdout);
  std::fwrite(texte.data(), 1, texte.size(), stderr);
}

int LancerProgramme(int argc, char** argv, int (*principal)(int, char**, Console&)) {
  const ReglageConsole reglage;
  std::vector<std::string> arguments = ArgumentsDuProgramme(argc, argv);
  std::vector<char*> pointeurs;
  for (std::string& a : arguments) pointeurs.push_back(a.data());
  pointeurs.push_back(nullptr);
  ConsoleStandard console;
  const int statut = principal(static_cast<int>(arguments.size()), pointeurs.data(), console);
  std::fflush(stdout);
  return statut;
}

}  // namespace tape
