// The robust reader's per-sample stages in threads of their own: the first
// reads the input, conditions it and cuts it into the trigger's pieces with
// what depends on the samples alone, the second reads the pieces for their
// edges, and the reader takes the edges block by block, each block with the
// frames read up to its end, as the stages inline would give them. Between the threads,
// rings of a few fixed slots: constant memory, and each stage keeps its own
// state, so that only the hand-over differs from the inline reading.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "decoder/flux.hpp"
#include "decoder/robuste.hpp"
#include "tape/plateforme.hpp"

namespace sonbrele {

// Slots handed from one thread to the next, in order: the producer fills
// the one that Libre gives and passes it on with Publier, the last one with
// Publier(true); the consumer reads the one that Pret gives and hands it
// back with Rendre. A side that finds nothing to do watches for a short
// while, then sleeps until half the ring is ready for it (or the producer
// has finished), so that it is woken a few times per turn of the ring, not
// at every slot. After Arreter, Libre and Pret give nullptr; after the last
// slot, Pret gives nullptr once all are read.
template <typename T, std::size_t N>
class Anneau {
 public:
  template <typename F>
  explicit Anneau(F preparer) {
    for (T& c : cases_) preparer(c);
  }
  T* Libre() {
    Guetter([this] { return Occupes() < N; });
    std::unique_lock verrou(mutex_);
    if (!arret_ && Occupes() == N) {
      attendLibre_ = true;
      attente_.wait(verrou, [this] { return arret_ || Occupes() <= N / 2; });
      attendLibre_ = false;
    }
    return arret_ ? nullptr : &cases_[publies_.load(std::memory_order_relaxed) % N];
  }
  void Publier(bool dernier = false) {
    std::unique_lock verrou(mutex_);
    fini_ = dernier;
    publies_.fetch_add(1, std::memory_order_release);
    const bool reveiller = attendPret_ && (fini_ || Occupes() >= N / 2);
    verrou.unlock();
    if (reveiller) attente_.notify_all();
  }
  T* Pret() {
    Guetter([this] { return Occupes() > 0; });
    std::unique_lock verrou(mutex_);
    if (!arret_ && Occupes() == 0) {
      attendPret_ = true;
      attente_.wait(verrou, [this] { return arret_ || fini_ || Occupes() >= N / 2; });
      attendPret_ = false;
    }
    return arret_ || Occupes() == 0 ? nullptr
                                    : &cases_[rendus_.load(std::memory_order_relaxed) % N];
  }
  void Rendre() {
    std::unique_lock verrou(mutex_);
    rendus_.fetch_add(1, std::memory_order_release);
    const bool reveiller = attendLibre_ && Occupes() <= N / 2;
    verrou.unlock();
    if (reveiller) attente_.notify_all();
  }
  void Arreter() {
    {
      const std::lock_guard verrou(mutex_);
      arret_ = true;
    }
    attente_.notify_all();
  }

 private:
  // Slots published and not yet handed back; each load acquires what the
  // other side wrote before it counted.
  std::size_t Occupes() const {
    return publies_.load(std::memory_order_acquire) - rendus_.load(std::memory_order_acquire);
  }
  // Some 20 us at most: the other side is seldom further away, and a sleep
  // costs a wake-up, which on a busy machine may wait for a core.
  template <typename Condition>
  static void Guetter(Condition pret) {
    const auto fin = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
    for (int k = 0; !pret(); ++k) {
      if (k % 64 == 63 && std::chrono::steady_clock::now() > fin) return;
    }
  }
  std::array<T, N> cases_;
  std::mutex mutex_;
  std::condition_variable attente_;
  std::atomic<std::size_t> publies_ = 0;
  std::atomic<std::size_t> rendus_ = 0;
  bool attendLibre_ = false;
  bool attendPret_ = false;
  bool fini_ = false;
  bool arret_ = false;
};

class ChaineRobuste {
 public:
  // The stages of lecteur started over entree, which only they touch until
  // the object is destroyed; nullptr when the threads cannot be had.
  static std::unique_ptr<ChaineRobuste> Demarrer(LecteurRobuste& lecteur, FluxEntree& entree);
  // Stops the threads and waits for them.
  ~ChaineRobuste();
  ChaineRobuste(const ChaineRobuste&) = delete;
  ChaineRobuste& operator=(const ChaineRobuste&) = delete;

  // The next block's edges from debut to fin, the frames read up to its end
  // and whether the input ended with it; false after the last block.
  bool BlocSuivant(const Front*& debut, const Front*& fin, std::int64_t& trames, bool& dernier);

  // Blocks per slot of edges, and slots per ring; a pass of pieces per slot
  // of the first ring.
  static constexpr std::size_t ParCase = 4;
  static constexpr std::size_t Cases = 8;
  static constexpr std::size_t Passes = 32;

 private:
  ChaineRobuste(LecteurRobuste& lecteur, FluxEntree& entree);
  void Conditionner();
  void Detecter();
  void Arreter();

  struct BlocLu {
    std::size_t echantillons = 0;
    bool dernier = false;
  };
  // One pass of the trigger's pieces, if lire, and the blocks of samples
  // that made it, the edges of all but the last none; suite: the last one's
  // edges go on in the next slot (the end's own pass).
  struct Preparation {
    Fronts::Passe passe;
    bool lire = false;
    std::array<BlocLu, ParCase> blocs{};
    std::size_t nombre = 0;
    bool suite = false;
  };
  // The edges of up to ParCase blocks; for each, where its edges end, the
  // frames read up to its end and whether it was the last.
  struct Marque {
    std::size_t fin = 0;
    std::int64_t trames = 0;
    bool dernier = false;
  };
  struct Lot {
    std::vector<Front> fronts;
    std::array<Marque, ParCase> marques{};
    std::size_t nombre = 0;
  };

  LecteurRobuste& lecteur_;
  FluxEntree& entree_;
  Anneau<Preparation, Passes> preparations_;
  Anneau<Lot, Cases> lots_;
  // The consumer's side: the slot being read, its next block.
  Lot* lot_ = nullptr;
  std::size_t marque_ = 0;
  bool fini_ = false;
  // Last, so that they stop before what they use goes.
  tape::Fil detection_;
  tape::Fil conditionnement_;
};

}  // namespace sonbrele
