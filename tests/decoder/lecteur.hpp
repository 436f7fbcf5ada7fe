// A decoder context reading a test signal from memory, with its console
// captured.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "decoder/contexte.hpp"
#include "synthese.hpp"
#include "tape/console.hpp"

namespace essai {

struct Lecteur {
  explicit Lecteur(const std::string& octets) : donnees(octets) {
    ctx.entree.OuvrirMemoire(
        std::span(reinterpret_cast<const std::uint8_t*>(donnees.data()), donnees.size()));
  }
  explicit Lecteur(const Signal& signal) : Lecteur(Octets16(signal.echantillons)) {}

  tape::ConsoleMemoire console;
  std::string donnees;
  sonbrele::Contexte ctx{console};
};

}  // namespace essai
