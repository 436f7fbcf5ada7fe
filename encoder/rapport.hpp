// The verbose report of a conversion: the banner, the two size lines and the
// account of the DAI file and of the WAV file made from it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "encoder/profils.hpp"

namespace sonbrel {

std::string LigneBanniere(const ParametresProfil& p);
std::string LigneTailleEntree(std::uint64_t n);
std::string LigneOctetsLus(std::uint64_t lus);

// What the account shows of the record header.
struct EnTeteRecord {
  unsigned TypeAffiche = 0;  // the type byte sign-extended, as "%6x" shows it
  int LongueurNom = 0;
  std::string NomRecord;  // at most 63 bytes, or the warning
};

EnTeteRecord VerifierEnTete(std::span<const std::uint8_t> dai);

// The thirteen lines, each starting with "\r\n", the last without a line end.
std::string ComposerCompte(const ParametresProfil& p, std::span<const std::uint8_t> dai,
                           std::uint64_t uns, std::uint64_t tailleDonnees);

}  // namespace sonbrel
