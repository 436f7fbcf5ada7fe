// sonbrele in the page's worker: the program's own command line, its console
// handed to the script byte for byte, and the samples of the channel it reads
// for the waveform, read by the decoder's own input analysis.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "decoder/bits.hpp"
#include "decoder/fichier.hpp"
#include "decoder/lecture_robuste.hpp"
#include "decoder/sonbrele.hpp"
#include "decoder/wav.hpp"
#include "web/console_web.hpp"

namespace {

// One recording opened for drawing, as the decoder opens it, until closed.
struct Onde {
  tape::ConsoleMuette muette;
  sonbrele::Contexte ctx{muette};
  std::int64_t trames = 0;
};

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int LancerSonbrele(int argc, char** argv) {
  return web::Lancer(sonbrele::Principal, argc, argv);
}

// The recording as the decoder takes it, left on its first sample, on the
// channel that the robust reader chooses when robuste is set; null when the
// decoder would refuse it.
EMSCRIPTEN_KEEPALIVE Onde* OuvrirOnde(const char* nom, int robuste) {
  auto onde = std::make_unique<Onde>();
  onde->ctx.NomFichierEntree = nom;
  onde->ctx.LectureRobuste = robuste != 0;
  if (sonbrele::GererFichier(onde->ctx, tape::OuvrirEntree) == nullptr ||
      sonbrele::DebuterTraitementWav(onde->ctx) != 1 ||
      sonbrele::PreparerLectureRobuste(onde->ctx) != 1)
    return nullptr;
  return onde.release();
}

EMSCRIPTEN_KEEPALIVE void FermerOnde(Onde* onde) {
  if (onde == nullptr) return;
  sonbrele::GererFichier(onde->ctx, tape::FermerEntree);
  delete onde;
}

EMSCRIPTEN_KEEPALIVE std::uint32_t FrequenceOnde(const Onde* onde) {
  return onde->ctx.formatWav.Frequence;
}

// At most this many frames remain from the first one.
EMSCRIPTEN_KEEPALIVE double TramesMaxOnde(const Onde* onde) {
  const auto& f = onde->ctx.entree;
  return static_cast<double>((f.Taille() - onde->ctx.DebutEchantillons) / f.OctetsParTrame());
}

// The smallest and the largest sample of every pas frames, in pairs, from the
// first frame to the last; the number of pairs written (capacite at most).
// The frames counted go to TramesOnde.
EMSCRIPTEN_KEEPALIVE int ApercuOnde(Onde* onde, int pas, std::int16_t* paires, int capacite) {
  auto& entree = onde->ctx.entree;
  if (pas < 1 || !entree.Positionner(onde->ctx.DebutEchantillons)) return 0;
  const auto taillePas = static_cast<std::size_t>(pas);
  int n = 0;
  // The column being filled: its samples so far, its smallest and largest.
  std::size_t dansPas = 0;
  std::int16_t bas = INT16_MAX, haut = INT16_MIN;
  std::int64_t trames = 0;
  while (entree.Recharger()) {
    const auto fenetre = entree.Fenetre();
    const std::size_t echantillons = fenetre.size() / 2;
    // An odd byte left at the end is no sample.
    if (echantillons == 0) break;
    const std::uint8_t* octets = fenetre.data();
    for (std::size_t i = 0; i < echantillons;) {
      // A run within one column: a loop the compiler vectorises.
      const std::size_t k = std::min(taillePas - dansPas, echantillons - i);
      for (std::size_t j = i; j < i + k; ++j) {
        const auto e = static_cast<std::int16_t>(octets[2 * j] | (octets[2 * j + 1] << 8));
        bas = std::min(bas, e);
        haut = std::max(haut, e);
      }
      i += k;
      dansPas += k;
      if (dansPas == taillePas) {
        if (n < capacite) {
          paires[2 * n] = bas;
          paires[2 * n + 1] = haut;
          ++n;
        }
        dansPas = 0;
        bas = INT16_MAX;
        haut = INT16_MIN;
      }
    }
    trames += static_cast<std::int64_t>(echantillons);
    entree.Consommer(echantillons * 2);
  }
  if (dansPas > 0 && n < capacite) {
    paires[2 * n] = bas;
    paires[2 * n + 1] = haut;
    ++n;
  }
  onde->trames = trames;
  return n;
}

EMSCRIPTEN_KEEPALIVE double TramesOnde(const Onde* onde) {
  return static_cast<double>(onde->trames);
}

// nombre samples from frame debut into destination; how many there were.
EMSCRIPTEN_KEEPALIVE int LireOnde(Onde* onde, double debut, int nombre, std::int16_t* destination) {
  auto& entree = onde->ctx.entree;
  const auto premier = static_cast<std::int64_t>(debut);
  if (premier < 0 || nombre < 0 ||
      !entree.Positionner(onde->ctx.DebutEchantillons + premier * entree.OctetsParTrame()))
    return 0;
  int n = 0;
  while (n < nombre && entree.LireEchantillon(destination[n]) == 2) ++n;
  return n;
}

// The bits that the decoder's own bit reader reads from frame debut, where
// the decoder began a block (as its label says), to frame fin: in pairs, the
// first frame of each bit and its value, -1 for a bit in error, after which
// nothing more is read. The number of pairs written (capacite at most).
EMSCRIPTEN_KEEPALIVE int BitsOnde(Onde* onde, double debut, double fin, double* paires,
                                  int capacite) {
  auto& ctx = onde->ctx;
  const auto premier = static_cast<std::int64_t>(debut);
  if (premier < 0 ||
      !ctx.entree.Positionner(ctx.DebutEchantillons + premier * ctx.entree.OctetsParTrame()))
    return 0;
  // Within a record the amplitude gate is long passed; DebutBit is kept as
  // the label track keeps it.
  ctx.SignalDetecte = true;
  ctx.Etiqueter = 1;
  int n = 0;
  while (n < capacite && static_cast<double>(sonbrele::NumeroEchantillon(ctx)) < fin) {
    const int bit = sonbrele::RBIT(ctx);
    paires[2 * n] = static_cast<double>(ctx.DebutBit);
    paires[2 * n + 1] = bit;
    ++n;
    if (bit < 0) break;
  }
  return n;
}

}  // extern "C"
