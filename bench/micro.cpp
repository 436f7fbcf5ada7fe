// Microbenchmarks of the costly parts of both programs, on F1R1V1 recordings
// of records of the sizes bench/run uses: the waveform writer, the reading of
// the input, the level statistics, the leader search, the bit reader, the
// per-sample stages of the robust reader and its search through hiss.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "decoder/bits.hpp"
#include "decoder/fichier.hpp"
#include "decoder/record.hpp"
#include "decoder/robuste.hpp"
#include "decoder/wav.hpp"
#include "encoder/contexte.hpp"
#include "encoder/generateur.hpp"
#include "encoder/profils.hpp"
#include "tape/console.hpp"
#include "tape/dai.hpp"

namespace {

namespace fs = std::filesystem;

// Total record sizes: the smallest, 1 KiB, the encoder's historical buffer,
// and the largest (three blocks of 65535 bytes).
const std::vector<std::int64_t> Tailles = {13, 1024, 49152, 196618};

// Removed at exit with everything in it.
struct Dossier {
  Dossier() {
    std::string modele = (fs::temp_directory_path() / "sonbrel-micro-XXXXXX").string();
    if (mkdtemp(modele.data()) == nullptr) std::abort();
    chemin = modele;
  }
  ~Dossier() { fs::remove_all(chemin); }
  fs::path chemin;
};

const fs::path& Temporaire() {
  static Dossier dossier;
  return dossier.chemin;
}

std::vector<std::uint8_t> Record(std::size_t taille) {
  std::size_t reste = taille - tape::TailleFixeRecord;
  auto bloc = [&reste](std::uint8_t graine) {
    std::vector<std::uint8_t> octets(std::min(reste, tape::LongueurBlocMax));
    reste -= octets.size();
    for (std::size_t i = 0; i < octets.size(); ++i)
      octets[i] = static_cast<std::uint8_t>(i * 131 + graine + (i >> 8));
    return octets;
  };
  const auto nom = bloc(1);
  const auto bloc1 = bloc(2);
  const auto bloc2 = bloc(3);
  return tape::ComposerRecord('1', nom, bloc1, bloc2);
}

fs::path EcrireDai(std::size_t taille) {
  std::string nom = std::to_string(taille);
  nom += ".dai";
  const fs::path chemin = Temporaire() / nom;
  const auto record = Record(taille);
  std::ofstream(chemin, std::ios::binary)
      .write(reinterpret_cast<const char*>(record.data()),
             static_cast<std::streamsize>(record.size()));
  return chemin;
}

int Encoder(const fs::path& dai) {
  tape::ConsoleMuette console;
  sonbrel::Contexte ctx(console);
  ctx.NomFichierEntree = dai.string();
  return sonbrel::GenererFichierWav(ctx, sonbrel::Profils[0]);
}

// The recording of a record of this size, made once by the encoder.
const std::vector<std::uint8_t>& Enregistrement(std::size_t taille) {
  static std::map<std::size_t, std::vector<std::uint8_t>> faits;
  auto& wav = faits[taille];
  if (wav.empty()) {
    const fs::path dai = EcrireDai(taille);
    if (Encoder(dai) != 1) std::abort();
    fs::path chemin = dai;
    chemin.replace_extension("wav");
    std::ifstream f(chemin, std::ios::binary);
    wav.assign(std::istreambuf_iterator<char>(f), {});
  }
  return wav;
}

void BM_EcrivainVersDevNull(benchmark::State& state) {
  const auto taille = static_cast<std::size_t>(state.range(0));
  const auto octets = static_cast<std::int64_t>(Enregistrement(taille).size());
  const fs::path dai = EcrireDai(taille);
  fs::path wav = dai;
  wav.replace_extension("wav");
  fs::remove(wav);
  fs::create_symlink("/dev/null", wav);  // the writer alone, without the page cache
  for (auto _ : state) benchmark::DoNotOptimize(Encoder(dai));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * octets);
  fs::remove(wav);
}

void BM_EcrivainVersFichier(benchmark::State& state) {
  const auto taille = static_cast<std::size_t>(state.range(0));
  const fs::path dai = EcrireDai(taille);
  for (auto _ : state) benchmark::DoNotOptimize(Encoder(dai));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(Enregistrement(taille).size()));
}

// A decoder context reading the recording from memory.
struct Lecteur {
  explicit Lecteur(const std::vector<std::uint8_t>& wav) : ctx(console) {
    ctx.entree.OuvrirMemoire(wav);
    ctx.sortie.OuvrirMemoire(dai);
  }
  tape::ConsoleMuette console;
  sonbrele::Contexte ctx;
  std::vector<std::uint8_t> dai;
};

// The floor of both passes: the input buffer filled from a file and handed
// over a window at a time.
void BM_LectureFichier(benchmark::State& state) {
  const auto& wav = Enregistrement(static_cast<std::size_t>(state.range(0)));
  const fs::path chemin = Temporaire() / "lecture.wav";
  std::ofstream(chemin, std::ios::binary)
      .write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
  for (auto _ : state) {
    sonbrele::FluxEntree entree;
    entree.Ouvrir(chemin.string());
    std::int16_t e = 0;
    while (entree.LireEchantillon(e) == 2) entree.Consommer(entree.Fenetre().size() / 2 * 2);
    benchmark::DoNotOptimize(entree.PositionLecture);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(wav.size()));
}

void BM_Statistiques(benchmark::State& state) {
  const auto& wav = Enregistrement(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    Lecteur l(wav);
    sonbrele::PositionnerFichierWav(l.ctx, 44);
    benchmark::DoNotOptimize(sonbrele::AnalyserCaracteristiquesFichier(l.ctx));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(wav.size() - 44));
}

void BM_DetecterLeader(benchmark::State& state) {
  const auto& wav = Enregistrement(13);
  for (auto _ : state) {
    Lecteur l(wav);
    sonbrele::PositionnerFichierWav(l.ctx, 44);
    benchmark::DoNotOptimize(sonbrele::DetecterLeader(l.ctx));
  }
  // The initial silence and the 1976 leader units.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * (89 + 1976 * 52));
}

// Every bit of the record, from just after the sync byte.
void BM_LireOctet(benchmark::State& state) {
  const auto taille = static_cast<std::size_t>(state.range(0));
  const auto& wav = Enregistrement(taille);
  Lecteur debut(wav);
  sonbrele::PositionnerFichierWav(debut.ctx, 44);
  std::uint8_t octet = 0;
  if (!sonbrele::DetecterLeader(debut.ctx) || !sonbrele::LireOctet(debut.ctx, &octet)) std::abort();
  const std::int64_t apresSynchro = sonbrele::PositionCourante(debut.ctx);
  for (auto _ : state) {
    Lecteur l(wav);
    sonbrele::PositionnerFichierWav(l.ctx, apresSynchro);
    for (std::size_t i = 0; i < taille; ++i) {
      if (!sonbrele::LireOctet(l.ctx, &octet)) std::abort();
      benchmark::DoNotOptimize(octet);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * taille * 8));  // bits
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * taille * 8 * 136));
}

// The whole decoding from memory: analysis with its statistics, then the record.
void BM_DecodageMemoire(benchmark::State& state) {
  const auto& wav = Enregistrement(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    Lecteur l(wav);
    if (!sonbrele::DebuterTraitementWav(l.ctx) || !sonbrele::TraiterFichierDAI(l.ctx)) std::abort();
    benchmark::DoNotOptimize(l.dai.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(wav.size()));
}

// The robust reader's per-sample stages over the samples of the recording,
// block by block as its threads run them: the first (conditioning, then the
// trigger's pieces cut, reduced, their peaks and signs), and with lire the
// second too (thresholds, masks and edges), whose cost is the difference.
void EtagesRobustes(benchmark::State& state, bool lire) {
  const auto& wav = Enregistrement(static_cast<std::size_t>(state.range(0)));
  const std::size_t total = (wav.size() - 44) / 2;
  std::vector<sonbrele::Front> fronts;
  fronts.reserve(2 * sonbrele::BlocRobuste);
  for (auto _ : state) {
    sonbrele::Conditionnement conditionnement(44100);
    sonbrele::Fronts detection(44100, conditionnement.Largeur());
    sonbrele::Fronts::Passe passe;
    for (std::size_t k = 0; k < total; k += sonbrele::BlocRobuste) {
      const std::size_t n = std::min(sonbrele::BlocRobuste, total - k);
      std::memcpy(conditionnement.Place(), wav.data() + 44 + 2 * k, 2 * n);
      conditionnement.Traiter(n, detection.Place());
      if (detection.Preparer(passe, n, static_cast<std::int64_t>(k)) && lire) {
        fronts.clear();
        detection.Lire(passe, fronts);
        benchmark::DoNotOptimize(fronts.data());
      }
      detection.Reporter(passe);
    }
    benchmark::DoNotOptimize(passe.reduits.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * total));  // samples
}

// The second stage alone: the passes of the first made in groups, untimed,
// then the thresholds, masks and edges of each group timed.
void BM_RobusteSecondEtage(benchmark::State& state) {
  const auto& wav = Enregistrement(static_cast<std::size_t>(state.range(0)));
  const std::size_t total = (wav.size() - 44) / 2;
  constexpr std::size_t Groupe = 32;
  std::vector<sonbrele::Front> fronts;
  fronts.reserve(2 * sonbrele::BlocRobuste);
  std::vector<sonbrele::Fronts::Passe> passes(Groupe);
  std::vector<bool> lire(Groupe);
  for (auto _ : state) {
    state.PauseTiming();
    sonbrele::Conditionnement conditionnement(44100);
    sonbrele::Fronts detection(44100, conditionnement.Largeur());
    for (std::size_t k = 0; k < total;) {
      std::size_t g = 0;
      for (; g < Groupe && k < total; ++g, k += sonbrele::BlocRobuste) {
        const std::size_t n = std::min(sonbrele::BlocRobuste, total - k);
        std::memcpy(conditionnement.Place(), wav.data() + 44 + 2 * k, 2 * n);
        conditionnement.Traiter(n, detection.Place());
        lire[g] = detection.Preparer(passes[g], n, static_cast<std::int64_t>(k));
        detection.Reporter(passes[g]);
      }
      state.ResumeTiming();
      for (std::size_t q = 0; q < g; ++q) {
        if (!lire[q]) continue;
        fronts.clear();
        detection.Lire(passes[q], fronts);
        benchmark::DoNotOptimize(fronts.data());
      }
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * total));  // samples
}

void BM_RobustePremierEtage(benchmark::State& state) {
  EtagesRobustes(state, false);
}

void BM_RobusteDeuxEtages(benchmark::State& state) {
  EtagesRobustes(state, true);
}

// The robust reader over 30 s of hiss alone, which holds no leader: every
// cycle of both polarities goes through the leader search, as between the
// records of a tape side, until the input ends.
void BM_RobusteSouffle(benchmark::State& state) {
  constexpr std::size_t Echantillons = 30 * 44100;
  static const std::vector<std::uint8_t> wav = [] {
    std::vector<std::uint8_t> octets(44 + 2 * Echantillons);
    std::uint32_t graine = 12345;
    for (std::size_t k = 0; k < Echantillons; ++k) {
      // The sum of four uniform values: near a normal hiss, some -22 dBFS.
      int e = 0;
      for (int n = 0; n < 4; ++n) {
        graine = graine * 1664525u + 1013904223u;
        e += static_cast<int>(graine >> 20) - 2048;
      }
      const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(e));
      octets[44 + 2 * k] = static_cast<std::uint8_t>(v);
      octets[45 + 2 * k] = static_cast<std::uint8_t>(v >> 8);
    }
    return octets;
  }();
  for (auto _ : state) {
    sonbrele::FluxEntree entree;
    entree.OuvrirMemoire(wav);
    if (!entree.Echantillons({sonbrele::FluxEntree::Codage::Entier16, 1, 0, 44, -1})) std::abort();
    sonbrele::LecteurRobuste lecteur(44100, sonbrele::LecteurRobuste::Fils::EnLigne);
    if (lecteur.ChercherLeader(entree) != sonbrele::LecteurRobuste::Resultat::Fin) std::abort();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * Echantillons));
}

void AuxTailles(benchmark::internal::Benchmark* b) {
  for (const auto t : Tailles) b->Arg(t);
  b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_EcrivainVersDevNull)->Apply(AuxTailles);
BENCHMARK(BM_EcrivainVersFichier)->Apply(AuxTailles);
BENCHMARK(BM_LectureFichier)->Apply(AuxTailles);
BENCHMARK(BM_Statistiques)->Apply(AuxTailles);
BENCHMARK(BM_DetecterLeader)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LireOctet)->Apply(AuxTailles);
BENCHMARK(BM_DecodageMemoire)->Apply(AuxTailles);
BENCHMARK(BM_RobustePremierEtage)->Arg(49152)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RobusteDeuxEtages)->Arg(49152)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RobusteSecondEtage)->Arg(49152)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RobusteSouffle)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
