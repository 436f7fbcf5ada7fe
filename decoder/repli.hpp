// The fallback of -r: where the robust reader does not give the record
// whole, the strict rule reads it again from the first frame, quietly; when
// that reading gives it whole, it stands in place of the robust one.
#pragma once

#include "decoder/contexte.hpp"

namespace sonbrele {

// As TraiterFichierDAI, the input standing on its first frame; with -r
// (the reader made), through the fallback. 1 when the record was read
// whole, by either reading; LuParRepli tells which.
int LireRecordAvecRepli(Contexte& ctx);

}  // namespace sonbrele
