// The record decoder: finds the header after a leader, reads the six blocks,
// checks every checksum and writes each field to the output once it is right.
#pragma once

#include <cstdint>

#include "decoder/contexte.hpp"

namespace sonbrele {

// 1 with the type byte; 0 when the input ended before a complete header.
int LireHeader(Contexte& ctx, std::uint8_t& type);
// The search for the next record: its opening traces, then LireHeader.
int ChercherRecord(Contexte& ctx, std::uint8_t& type);
// The record after its header, into the output; 1 when read whole, right
// and written.
int DecoderRecord(Contexte& ctx, std::uint8_t type);
// The failure of a search that found no header from debut on; 0.
int AucunHeader(Contexte& ctx, std::uint64_t debut);
// -l without -a: reads on after a record read to its end, saying nothing,
// as far as its trailer goes, for the trailer's label.
void MesurerTrailer(Contexte& ctx);
// Reads one record from the input (standing on its first sample) into the
// output; 1 when the whole record was read, right and written.
int TraiterFichierDAI(Contexte& ctx);

}  // namespace sonbrele
