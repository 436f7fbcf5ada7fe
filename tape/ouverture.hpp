// Opening the two files of a conversion, the same in both programs: only a
// regular file is read, and an output is emptied only once it is known to be
// neither the input nor a pipe.
#pragma once

#include "tape/plateforme.hpp"

namespace tape {

enum class Ouverture : std::uint8_t { Ouverte, Impossible, PasUnFichier, EstLEntree };

// A directory opens, and a pipe or a device has no size to trust: only a
// regular file is taken, so that every byte comes from it. On success fd is
// the descriptor and etat its status.
Ouverture OuvrirEntreeSure(const char* nom, int& fd, EtatFichier& etat);

// Opened without truncation first. Refused when it is the input (entree, when
// not null): creating the output would empty it; refused when it is a FIFO: it
// would take the first 64 KiB with no reader but us and then block for ever.
// An empty file is left as it is: truncating it anyway makes the file system
// start writing the whole output back at close.
Ouverture OuvrirSortieSure(const char* nom, const IdentiteFichier* entree, int& fd);

// Whether nom reaches the file of that identity (under any name or link).
bool NommeLeFichier(const char* nom, const IdentiteFichier& identite);

}  // namespace tape
