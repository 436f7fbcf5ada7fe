// printf-style formatting into a std::string: the programs' messages keep
// their C formats ("%6lu", "%5.2f", "%g"...), but never overflow a buffer.
// Every value for "%lu" is a std::uint64_t: where long has 32 bits the
// conversion is widened to take it whole (FormatDuSysteme).
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

namespace tape {

std::string Formater(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormaterListe(const char* format, std::va_list arguments);

// Appends to an existing text, as the messages are often assembled in two steps.
void Ajouter(std::string& texte, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace tape
