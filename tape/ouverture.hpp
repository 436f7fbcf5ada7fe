// Opening the inputs of both programs: only a regular file is read. Outputs
// are written beside their names until whole (tape/provisoire.hpp).
#pragma once

#include "tape/plateforme.hpp"

namespace tape {

enum class Ouverture : std::uint8_t { Ouverte, Impossible, PasUnFichier, EstLEntree };

// A directory opens, and a pipe or a device has no size to trust: only a
// regular file is taken, so that every byte comes from it. On success fd is
// the descriptor and etat its status.
Ouverture OuvrirEntreeSure(const char* nom, int& fd, EtatFichier& etat);

// Whether nom reaches the file of that identity (under any name or link).
bool NommeLeFichier(const char* nom, const IdentiteFichier& identite);

}  // namespace tape
