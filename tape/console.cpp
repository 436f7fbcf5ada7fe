/*
 * Writes program text to the standard streams, directly or through a layer that holds it back. In
 * ConsoleRetenue the first error starts the holding, and both streams then queue in order until
 * Relacher sends everything or RetirerMessages drops the errors. Either call, or held text larger
 * than plafond_, lets later text straight through.
 */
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
  // Flushing first keeps earlier buffered output ahead of the message when both streams share a
  // terminal.
  std::fflush(stdout);
  std::fwrite(texte.data(), 1, texte.size(), stderr);
}

void ConsoleRetenue::Sortie(std::string_view texte) {
  if (retient_) {
    Tenir(false, texte);
  } else {
    suite_.Sortie(texte);
  }
}

void ConsoleRetenue::Erreur(std::string_view texte) {
  if (libre_) {
    suite_.Erreur(texte);
    return;
  }
  retient_ = true;
  Tenir(true, texte);
}

void ConsoleRetenue::Tenir(bool erreur, std::string_view texte) {
  // Merging only with the last piece keeps the order between the streams.
  if (!tenus_.empty() && tenus_.back().erreur == erreur) {
    tenus_.back().texte += texte;
  } else {
    tenus_.push_back({erreur, std::string(texte)});
  }
  taille_ += texte.size();
  if (taille_ > plafond_) {
    deborde_ = true;
    Relacher();
  }
}

void ConsoleRetenue::Vider(bool avecMessages) {
  for (const Morceau& m : tenus_) {
    if (!m.erreur) {
      suite_.Sortie(m.texte);
    } else if (avecMessages) {
      suite_.Erreur(m.texte);
    }
  }
  tenus_.clear();
  taille_ = 0;
  retient_ = false;
  // Erreur tests this first, so later errors no longer start holding.
  libre_ = true;
}

void ConsoleRetenue::Relacher() {
  Vider(true);
}

void ConsoleRetenue::RetirerMessages() {
  Vider(false);
}

int LancerProgramme(int argc, char** argv, int (*principal)(int, char**, Console&)) {
  const ReglageConsole reglage;
  std::vector<std::string> arguments = ArgumentsDuProgramme(argc, argv);
  std::vector<char*> pointeurs;
  // These pointers refer into arguments, which must stay unchanged while principal runs.
  for (std::string& a : arguments) pointeurs.push_back(a.data());
  pointeurs.push_back(nullptr);
  ConsoleStandard console;
  const int statut = principal(static_cast<int>(arguments.size()), pointeurs.data(), console);
  std::fflush(stdout);
  return statut;
}

}  // namespace tape
