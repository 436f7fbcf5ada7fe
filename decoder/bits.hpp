// The bit reader: finds the end of a leader, reads bits and bytes from the
// samples. Nothing but a few counters is kept; the input only moves forward.
#pragma once

#include <cstdint>

#include "decoder/contexte.hpp"

namespace sonbrele {

// 1 once a leader has ended and its end bit is passed; 0 at the end of the input.
int DetecterLeader(Contexte& ctx);
// 1 or 0 for the bit read; -1 on any error, after its message.
int RBIT(Contexte& ctx);
// 1 with the byte, most significant bit first; 0 when a bit failed.
int LireOctet(Contexte& ctx, std::uint8_t* octet);
// Frames read since the first one of the data: the number an editor counting
// from 0 shows for the next frame; the frame just read, the one at fault in a
// message, is that number minus 1 there.
std::uint64_t NumeroEchantillon(const Contexte& ctx);
// The reader's timings for a recording of this many frames per second.
Seuils SeuilsPour(std::uint32_t frequence);

}  // namespace sonbrele
