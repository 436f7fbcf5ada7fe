// sonbrel in the page's worker: the program's own command line, its console
// handed to the script byte for byte, and its profile table for the page's
// choice of profile.
#include <emscripten/emscripten.h>

#include <cstring>
#include <string>
#include <string_view>

#include "encoder/principal.hpp"
#include "encoder/profils.hpp"
#include "tape/format.hpp"
#include "web/console_web.hpp"

namespace {

// What follows "COMPATIBLE " in the banner: the systems the profile suits.
std::string_view Systemes(std::string_view banniere) {
  constexpr std::string_view marque = "COMPATIBLE ";
  const std::size_t p = banniere.rfind(marque);
  return p == std::string_view::npos ? std::string_view{} : banniere.substr(p + marque.size());
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int LancerSonbrel(int argc, char** argv) {
  return web::Lancer(sonbrel::Principal, argc, argv);
}

// The twelve rows as one line each, fields separated by tabs: name, rate,
// bits per sample, seconds of an empty DAI file, seconds per byte of 0 bits
// and of 1 bits, the systems it suits. The caller frees it.
EMSCRIPTEN_KEEPALIVE char* ProfilsSonbrel() {
  std::string texte;
  for (const auto& p : sonbrel::Profils) {
    const double debit = p.OctetsParSeconde;
    texte += tape::Formater(
        "%.*s\t%u\t%u\t%.6f\t%.8f\t%.8f\t", static_cast<int>(p.Nom.size()), p.Nom.data(),
        p.Frequence, unsigned{p.BitsParEchantillon}, sonbrel::PartieFixe(p) / debit,
        8 * sonbrel::OctetsBit(p, false) / debit, 8 * sonbrel::OctetsBit(p, true) / debit);
    texte += Systemes(p.Banniere);
    texte += '\n';
  }
  return strdup(texte.c_str());
}

}  // extern "C"
