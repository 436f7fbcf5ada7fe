// The decoder's entry point and its per-file driver.
#pragma once

#include "decoder/contexte.hpp"
#include "tape/console.hpp"

namespace sonbrele {

// The whole program: options, then every file named; 0, or -1 when no file is
// named; with -e, 1 when a file was not converted whole.
int Principal(int argc, char** argv, tape::Console& console);

// One file, NomFichierEntree: 1 when decoded, 0 when a step after opening
// the input failed, -1 when the input cannot be opened.
int TraiterFichier(Contexte& ctx);

void AfficherAide(Contexte& ctx, const char* programme);

}  // namespace sonbrele
