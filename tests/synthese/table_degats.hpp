// The table of damaged recordings that the robust reader must read, and a
// few where it must fail cleanly: one short record through each damage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "degats.hpp"

namespace essai {

struct CasDegat {
  std::string nom;  // a file name's stem
  const Minutage* minutage;
  std::vector<degat::Etape> chaine;
  Sortie sortie;
  // Bytes of the record that a clean failure leaves in the output; the whole
  // record when it must be read.
  std::size_t octetsAttendus;
};

// A record of type 31h named DEGATS with a 24-byte block of every kind of
// byte and a 4-byte block: 47 bytes.
std::vector<std::uint8_t> RecordDegats();
std::vector<CasDegat> TableDegats();
// The WAV file of a case, and the DAI file a decoding must leave.
std::string FabriquerDegat(const CasDegat& cas);
std::vector<std::uint8_t> DaiAttendu(const CasDegat& cas);

}  // namespace essai
