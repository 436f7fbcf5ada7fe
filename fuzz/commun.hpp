// What the fuzz targets share: a working folder per process, emptied after
// every input, with a check that the code under test leaves no descriptor
// open, and the test of a well-formed record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fuzz {

class Atelier {
 public:
  // Created on first use; the process works inside it from then on, so the
  // fuzzer needs an absolute -artifact_prefix.
  static Atelier& Courant();
  ~Atelier();

  // Before the code under test: counts the open descriptors.
  void Debuter();
  // Removes everything in the folder; aborts when more descriptors are open than at Debuter.
  void Nettoyer();

 private:
  Atelier();
  std::string chemin_;
  long descripteurs_ = 0;
};

void EcrireFichier(const std::string& nom, std::span<const std::uint8_t> octets);
std::vector<std::uint8_t> LireFichier(const std::string& nom);

// The regular files of the working folder, by name.
std::vector<std::string> Fichiers();

// Type, then three blocks each behind its 2-byte length, every field followed by
// its checksum, and nothing after.
bool RecordBienForme(std::span<const std::uint8_t> record);

// Lines of "seconds<TAB>seconds<TAB>text", the seconds with six decimals and
// the first no later than the second, the text one line of UTF-8 without
// control characters or spaces at its ends.
bool PisteBienFormee(std::span<const std::uint8_t> piste);

// Stops the run as a finding, with a line that says why.
[[noreturn]] void Echec(const char* pourquoi);

}  // namespace fuzz
