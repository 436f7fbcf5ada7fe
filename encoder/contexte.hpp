// The whole state of one run of sonbrel: the settings of the command line, the
// name being converted and the file layer of the current conversion.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "tape/console.hpp"
#include "tape/echecs.hpp"
#include "tape/provisoire.hpp"

namespace sonbrel {

struct Contexte {
  explicit Contexte(tape::Console& c) : console(c) {}
  ~Contexte();
  Contexte(const Contexte&) = delete;
  Contexte& operator=(const Contexte&) = delete;

  tape::Console& console;
  int Verbeux = 0;
  // -e: the exit status and a list of the files that failed tell the outcome.
  int SignalerEchecs = 0;
  std::string NomFichierEntree;
  // The first failure message of the file in progress, empty while none.
  std::string PremierMessage;

  // A failure's message, on standard output as all the encoder's messages.
  void Signaler(std::string_view texte) {
    tape::RetenirPremierMessage(PremierMessage, texte);
    console.Sortie(texte);
  }

  // File layer, one conversion at a time.
  std::string NomTravail;  // once the output is open: its name without the final "wav"
  std::string NomFichierSortie;
  std::FILE* entree = nullptr;
  std::FILE* sortie = nullptr;
  tape::SortieProvisoire provisoire;  // where sortie is written until it takes its name
  std::FILE* dernierResultat = nullptr;
  int erreurSortie = 0;  // errno of the first failed write or close of the output, 0 if none
};

}  // namespace sonbrel
