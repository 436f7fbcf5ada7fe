/*
 * Runs the decoder on a recording held in memory and gathers its result, output bytes and messages
 * in one Decodage. Two text helpers then reduce what came out to something a test table can hold:
 * a first message in UTF-8, or a hash.
 */
#include "decodage.hpp"

#include <span>

#include "decoder/contexte.hpp"
#include "decoder/lecture_robuste.hpp"
#include "decoder/repli.hpp"
#include "decoder/wav.hpp"
#include "tape/console.hpp"

namespace essai {

Decodage DecoderEnMemoire(const std::string& wav, bool robuste) {
  Decodage d;
  tape::ConsoleMemoire console;
  sonbrele::Contexte ctx(console);
  ctx.LectureRobuste = robuste ? 1 : 0;
  // Whether the robust reader alone reads it.
  ctx.RobusteJusquAuBout = true;
  ctx.entree.OuvrirMemoire(
      std::span(reinterpret_cast<const std::uint8_t*>(wav.data()), wav.size()));
  // Anything but 1 is returned as it is, with dai left empty.
  d.resultat = sonbrele::DebuterTraitementWav(ctx);
  if (d.resultat == 1) {
    ctx.sortie.OuvrirMemoire(d.dai);
    // As the program does once the samples are set.
    d.resultat =
        !robuste || sonbrele::PreparerLectureRobuste(ctx) ? sonbrele::LireRecordAvecRepli(ctx) : 0;
    ctx.sortie.Fermer();
  }
  d.repli = ctx.LuParRepli;
  d.erreur = console.erreur;
  return d;
}

std::string PremiereLigne(std::string_view erreur) {
  std::string ligne;
  for (char c : erreur) {
    if (c == '\r' || c == '\n') {
      while (!ligne.empty() && ligne.back() == ' ') ligne.pop_back();
      // A line of stars only sets a message apart.
      if (ligne.find_first_not_of('*') == std::string::npos) ligne.clear();
      // A colon lets the next line follow on: "Error:\r\n bad  tape\r\n" gives "Error: bad tape".
      if (!ligne.empty() && ligne.back() != ':') break;
      continue;
    }
    if ((c == ' ' || c == '\t') && (ligne.empty() || ligne.back() == ' ')) continue;
    if (c == '\t') c = ' ';
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x80) {
      ligne += c;
    } else {
      // Latin-1 E9h becomes C3h A9h.
      ligne += static_cast<char>(0xC0 | u >> 6);
      ligne += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return ligne;
}

std::uint64_t Empreinte(std::string_view texte) {
  std::uint64_t h = 14695981039346656037ull;
  for (char c : texte) {
    // Unsigned first: a negative char would be sign-extended and flip the upper 56 bits too.
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace essai
