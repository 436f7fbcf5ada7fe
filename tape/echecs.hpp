// The account that -e gives after the last file: every input that was not
// converted whole, with the first message of its failure, one line each.
#pragma once

#include <string>
#include <string_view>

namespace tape {

class Echecs {
 public:
  // A name as the program holds it; a message may be empty when none was
  // written.
  void Ajouter(std::string_view nom, std::string_view message);
  bool Aucun() const { return lignes_.empty(); }
  // The lines, in the programs' Latin-1.
  const std::string& Lignes() const { return lignes_; }

 private:
  std::string lignes_;
};

// Keeps in premier the first message of a failure as the console shows it:
// the first text written and, when its line is not ended yet, what the next
// texts write up to the end of that line.
void RetenirPremierMessage(std::string& premier, std::string_view texte);

// A message of several lines on one: each line end, with the blanks around
// it, becomes one space, and the ends lose their blanks.
std::string SurUneLigne(std::string_view message);

}  // namespace tape
