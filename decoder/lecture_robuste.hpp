// The robust reader (-r) in the decoder: the leader search and the byte
// reader that take the strict ones' place, their traces, labels and faults,
// and the account of each block's bits.
#pragma once

#include <cstdint>

#include "decoder/contexte.hpp"

namespace sonbrele {

// With several channels: the one on which a leader is found first, searched
// in the first minute of each (the widest swing may be a hum or noise),
// the input standing on its first frame again; the widest stays when no
// channel has one. 1, or 0 when the input cannot be read again.
int ChoisirCanalRobuste(Contexte& ctx);
// Once the analysis has set the samples: with -r, the channel chosen and the
// reader of the file made. 1, or 0 when the input cannot be read again.
int PreparerLectureRobuste(Contexte& ctx);
// As DetecterLeader: 1 once a leader, its end-of-leader bit and the sync
// byte are found, the sync byte coming next; 0 at the end of the input.
int DetecterLeaderRobuste(Contexte& ctx);
// As LireOctet: 1 with the byte; 0 after the fault's message.
int LireOctetRobuste(Contexte& ctx, std::uint8_t* octet);
// A checksummed field starts: its bits are counted from here.
void DebuterBlocRobuste(Contexte& ctx);
// The checksum byte lu of the field was read, attendu computed: the field's
// account in the trace, its uncertain bits in the labels and, when the
// checksum is wrong, the single bits whose flip would make it right.
void BilanBlocRobuste(Contexte& ctx, std::uint8_t lu, std::uint8_t attendu);

}  // namespace sonbrele
