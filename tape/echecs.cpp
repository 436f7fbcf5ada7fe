#include "tape/echecs.hpp"

#include "tape/latin1.hpp"
#include "tape/plateforme.hpp"

namespace tape {

using namespace litteraux;

namespace {

bool Blanc(char c) {
  return c == ' ' || c == '\t';
}
bool FinDeLigne(char c) {
  return c == '\r' || c == '\n';
}

}  // namespace

std::string SurUneLigne(std::string_view message) {
  std::string ligne;
  ligne.reserve(message.size());
  std::size_t i = 0;
  while (i < message.size()) {
    std::size_t fin = i;
    bool saut = false;
    while (fin < message.size() && (Blanc(message[fin]) || FinDeLigne(message[fin]))) {
      saut = saut || FinDeLigne(message[fin]);
      ++fin;
    }
    if (fin == i) {
      ligne += message[i++];
      continue;
    }
    // Blanks at either end go; within a line they stay as written.
    if (!ligne.empty() && fin < message.size()) {
      if (saut) {
        ligne += ' ';
      } else {
        ligne.append(message.substr(i, fin - i));
      }
    }
    i = fin;
  }
  return ligne;
}

void RetenirPremierMessage(std::string& premier, std::string_view texte) {
  // The line begins at the first character that is no blank.
  const std::size_t debut = premier.find_first_not_of(" \t\r\n");
  if (debut == std::string::npos) {
    premier += texte;
    return;
  }
  if (premier.find_first_of("\r\n", debut) != std::string::npos) return;
  const std::size_t fin = texte.find_first_of("\r\n");
  premier += texte.substr(0, fin == std::string_view::npos ? fin : fin + 1);
}

void Echecs::Ajouter(std::string_view nom, std::string_view message) {
  lignes_ += "Fichier ";
  // Named as every other message names it, as the console can show it.
  lignes_ += NomAffiche(nom);
  const std::string texte = SurUneLigne(message);
  lignes_ += texte.empty() ? std::string(" en échec.\n"_l1)
                           : std::string(" en échec : "_l1) + texte + "\n";
}

}  // namespace tape
