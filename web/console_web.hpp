// The programs in the page: their console, every text going to the worker's
// script as it is written, as bytes (Latin-1), with the stream it was
// written to; and the start of a run.
#pragma once

#include <emscripten/emscripten.h>
#include <sys/stat.h>

#include <cstddef>

#include "tape/console.hpp"

namespace web {

// 1 standard output, 2 standard error, as the file descriptors number them.
EM_JS(void, EcrireFlux, (int flux, const char* octets, std::size_t nombre),
      { Module["ecrireFlux"](flux, HEAPU8.slice(octets, octets + nombre)); });

class ConsoleWeb final : public tape::Console {
 public:
  void Sortie(std::string_view texte) override { EcrireFlux(1, texte.data(), texte.size()); }
  void Erreur(std::string_view texte) override { EcrireFlux(2, texte.data(), texte.size()); }
};

// Runs a program's command line as a shell would start it. Emscripten's
// processes start with a umask of 0777, which would leave every file written
// with no permission at all: the page's own is the usual 022.
inline int Lancer(int (*principal)(int, char**, tape::Console&), int argc, char** argv) {
  ::umask(022);
  ConsoleWeb console;
  return principal(argc, argv, console);
}

}  // namespace web
