// What the platform halves share to make the C runtime print as glibc does on
// 64-bit Linux, where another runtime (Windows', a 32-bit long, musl's error
// texts) would print otherwise.
#pragma once

#include <string>

namespace tape {

// A copy of format in tampon with every "l" length before an integer
// conversion widened to "ll", for a runtime whose long has 32 bits.
const char* ElargirLongs(const char* format, std::string& tampon);

// glibc's text for the errno values the programs can meet; the runtime's
// own for the others.
const char* TexteErreurGlibc(int erreur);

}  // namespace tape
