// Both command lines fed arbitrary argument lists: the first byte picks the
// program, the rest is split on NUL into argv (argv[0] included, of any
// length). The folder holds a DAI file, its recording, a subfolder and a FIFO.
// Arguments are kept inside the folder: no leading slash, no "..".
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "commun.hpp"
#include "decoder/sonbrele.hpp"
#include "encoder/generateur.hpp"
#include "encoder/principal.hpp"
#include "tape/console.hpp"
#include "tape/dai.hpp"

namespace {

// More names would only repeat the same conversions.
constexpr std::size_t ArgumentsMax = 12;

const std::vector<std::uint8_t>& Record() {
  static const std::vector<std::uint8_t> record = [] {
    const std::uint8_t nom[] = {'a', 'b', 'c'};
    const std::uint8_t bloc[] = {1, 2, 3, 4};
    return tape::ComposerRecord(0x31, nom, bloc, {});
  }();
  return record;
}

// Its F1R1V1 recording, made once by the encoder, the one profile the decoder reads.
const std::vector<std::uint8_t>& Enregistrement() {
  static const std::vector<std::uint8_t> wav = [] {
    fuzz::EcrireFichier("a.dai", Record());
    tape::ConsoleMuette console;
    {
      sonbrel::Contexte ctx(console);
      ctx.NomFichierEntree = "a.dai";
      if (sonbrel::GenererFichierWav(ctx, sonbrel::Profils[0]) != 1) fuzz::Echec("seed recording");
    }
    return fuzz::LireFichier("a.wav");
  }();
  return wav;
}

std::string Confiner(std::string a) {
  while (!a.empty() && a.front() == '/') a.erase(0, 1);
  for (std::size_t i; (i = a.find("..")) != std::string::npos;) a[i + 1] = '_';
  return a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  auto& atelier = fuzz::Atelier::Courant();
  atelier.Debuter();
  const auto& wav = Enregistrement();
  fuzz::EcrireFichier("a.dai", Record());
  fuzz::EcrireFichier("a.wav", wav);
  ::mkdir("d", 0777);
  fuzz::EcrireFichier("d/b.dai", Record());
  ::mkfifo("f", 0666);

  std::vector<std::string> arguments(1);
  for (std::size_t i = 1; i < size && arguments.size() <= ArgumentsMax; ++i) {
    if (data[i] == 0) {
      arguments.emplace_back();
    } else {
      arguments.back() += static_cast<char>(data[i]);
    }
  }
  std::vector<char*> argv;
  for (auto& a : arguments) {
    a = Confiner(a);
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  const int argc = static_cast<int>(arguments.size());

  tape::ConsoleMuette console;
  if (data[0] & 1) {
    sonbrele::Principal(argc, argv.data(), console);
  } else {
    sonbrel::Principal(argc, argv.data(), console);
  }
  atelier.Nettoyer();
  return 0;
}
