// The fallback of -r: after the robust reader, the strict rule reads the
// record again, quietly; when that reading gives it whole and the robust one
// did not, or gave other bytes (the type byte has no checksum), it stands in
// place of the robust one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "decoder/contexte.hpp"

namespace sonbrele {

// As TraiterFichierDAI, the input standing on its first frame; with -r
// (the reader made), the strict rule then reads from the first frame again.
// 1 when the record was read whole, by either reading; LuParRepli tells
// that the strict reading stood.
int LireRecordAvecRepli(Contexte& ctx);

class Tentative;

// One record of a side (-a). Made before the search for it: with -r, what
// is said and written from there on waits for the decision.
class RecordDeFace {
 public:
  explicit RecordDeFace(Contexte& ctx);
  ~RecordDeFace();
  RecordDeFace(const RecordDeFace&) = delete;
  RecordDeFace& operator=(const RecordDeFace&) = delete;
  // As DecoderRecord, once the search found the record and its output is
  // made. Then the strict rule reads from where the search began, on a
  // second opening of the file; when it finds the same header and reads the
  // record whole, and the robust reading was not whole or other, the strict
  // reading stands and the robust search goes on after it.
  int Decoder(std::uint8_t type);
  // No record, or no output: what was held goes out, in order.
  void Relacher();

 private:
  Contexte& ctx_;
  std::uint64_t debut_;
  std::size_t etiquettes_;
  std::string premierMessage_;
  std::unique_ptr<Tentative> tentative_;
};

}  // namespace sonbrele
