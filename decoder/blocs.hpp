// The block reader: the checksummed fields of a record, read byte by byte,
// their checksums computed and compared with those on tape.
#pragma once

#include <cstdint>

#include "decoder/contexte.hpp"

namespace sonbrele {

int LireLongueur(Contexte& ctx, std::uint16_t& valeur, std::uint8_t& checksum);
// On an unreadable byte, lu is set to attendu: equal means unreadable,
// different means wrong.
int VerifierChecksum(Contexte& ctx, std::uint8_t& lu, std::uint8_t attendu);
int RBLK(Contexte& ctx, std::uint16_t nombre, std::uint8_t* donnees, std::uint8_t& checksum);
int LireBloc(Contexte& ctx, const std::uint16_t& longueur, std::uint8_t* donnees,
             std::uint8_t& checksumLu);

}  // namespace sonbrele
