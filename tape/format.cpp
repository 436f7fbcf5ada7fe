/*
 * Formats in two passes: a stack buffer takes short texts, and a longer one is formatted again at
 * the exact size the first pass returned.
 */
#include "tape/format.hpp"

#include <cstdio>

#include "tape/plateforme.hpp"

namespace tape {

std::string FormaterListe(const char* format, std::va_list arguments) {
  // Declared out here because format may point into it until the last vsnprintf.
  std::string natif;
  format = FormatDuSysteme(format, natif);
  char court[256];
  std::va_list copie;
  // The first pass uses up its list; arguments must stay fresh for the second.
  va_copy(copie, arguments);
  const int n = std::vsnprintf(court, sizeof court, format, copie);
  va_end(copie);
  if (n < 0) return {};
  // n leaves out the NUL: 255 characters fit, 256 do not.
  if (static_cast<std::size_t>(n) < sizeof court)
    return std::string(court, static_cast<std::size_t>(n));
  std::string resultat(static_cast<std::size_t>(n) + 1, '\0');
  std::vsnprintf(resultat.data(), resultat.size(), format, arguments);
  resultat.resize(static_cast<std::size_t>(n));
  return resultat;
}

std::string Formater(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::string resultat = FormaterListe(format, arguments);
  va_end(arguments);
  return resultat;
}

void Ajouter(std::string& texte, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  texte += FormaterListe(format, arguments);
  va_end(arguments);
}

}  // namespace tape
