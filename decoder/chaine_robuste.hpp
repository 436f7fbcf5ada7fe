// The robust reader's per-sample stages in threads of their own: the first
// reads the input, conditions it and cuts it into the trigger's pieces with
// what depends on the samples alone, the second reads the pieces for their
// edges, and the reader takes the edges block by block, each block with the
// frames read up to its end, as the stages inline would give them. Between the threads,
// rings of a few fixed slots: constant memory, and each stage keeps its own
// state, so that only the hand-over differs from the inline reading. On two
// cores, one thread does both stages as inline and hands the edges over.
#pragma once

#include <array>
#include <atomic>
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
// back with Rendre. A side that finds nothing to do sleeps at once until
// half the ring is ready for it (or the producer has finished): the faster
// side of a pair waits whatever it does, so watching for the other only
// burns a core, which on a small or busy machine is the other's. Each side
// takes the lock only to sleep or to wake the other: a count and a flag,
// both sequentially consistent, tell it whether the other sleeps (it sets
// its flag before it looks at the count the last time, the other changes
// the count before it looks at the flag). After Arreter, Libre and Pret
// give nullptr; after the last slot, Pret gives nullptr once all are read.
template <typename T, std::size_t N>
class Anneau {
 public:
  template <typename F>
  explicit Anneau(F preparer) {
    for (T& c : cases_) preparer(c);
  }
  T* Libre() {
    if (Occupes() == N) Attendre(attendLibre_, [this] { return Occupes() <= N / 2; });
    return arret_.load() ? nullptr : &cases_[publies_.load(std::memory_order_relaxed) % N];
  }
  void Publier(bool dernier = false) {
    publies_.fetch_add(1);
    // After the count, so that a consumer that sees it sees the last slot.
    if (dernier) fini_.store(true);
    if (attendPret_.load() && (dernier || Occupes() >= N / 2)) Reveiller();
  }
  T* Pret() {
    if (Occupes() == 0) {
      Attendre(attendPret_, [this] { return fini_.load() || Occupes() >= N / 2; });
    }
    return arret_.load() || Occupes() == 0 ? nullptr
                                           : &cases_[rendus_.load(std::memory_order_relaxed) % N];
  }
  void Rendre() {
    rendus_.fetch_add(1);
    if (attendLibre_.load() && Occupes() <= N / 2) Reveiller();
  }
  void Arreter() {
    arret_.store(true);
    Reveiller();
  }

 private:
  // Slots published and not yet handed back; each load acquires what the
  // other side wrote before it counted.
  std::size_t Occupes() const { return publies_.load() - rendus_.load(); }
  template <typename Condition>
  void Attendre(std::atomic<bool>& attend, Condition pret) {
    std::unique_lock verrou(mutex_);
    attend.store(true);
    attente_.wait(verrou, [&] { return arret_.load() || pret(); });
    attend.store(false);
  }
  // Through the lock: the other side is then either asleep, and woken, or
  // yet to look at the count under it.
  void Reveiller() {
    { const std::lock_guard verrou(mutex_); }
    attente_.notify_all();
  }
  // Each on a cache line of its own: the counts are written at every slot,
  // each by one side; the flags mostly read.
  static constexpr std::size_t Ligne = 64;
  alignas(Ligne) std::array<T, N> cases_;
  alignas(Ligne) std::atomic<std::size_t> publies_ = 0;
  alignas(Ligne) std::atomic<std::size_t> rendus_ = 0;
  alignas(Ligne) std::atomic<bool> attendLibre_ = false;
  std::atomic<bool> attendPret_ = false;
  std::atomic<bool> fini_ = false;
  std::atomic<bool> arret_ = false;
  std::mutex mutex_;
  std::condition_variable attente_;
};

class ChaineRobuste {
 public:
  // The stages of lecteur started over entree, which only they touch until
  // the object is destroyed, in two threads or in one (seul); nullptr when
  // the threads cannot be had.
  static std::unique_ptr<ChaineRobuste> Demarrer(LecteurRobuste& lecteur, FluxEntree& entree,
                                                 bool seul = false);
  // Stops the threads and waits for them.
  ~ChaineRobuste();
  ChaineRobuste(const ChaineRobuste&) = delete;
  ChaineRobuste& operator=(const ChaineRobuste&) = delete;

  // The next block's edges from debut to fin, the frames read up to its end
  // and whether the input ended with it; false after the last block.
  bool BlocSuivant(const Front*& debut, const Front*& fin, std::int64_t& trames, bool& dernier);

  // Blocks per slot of edges (as many as the slot's room for edges lets
  // in: the reader, faster than the stages, wakes once per half ring), and
  // slots per ring; a pass of pieces per slot of the first ring.
  static constexpr std::size_t ParCase = 16;
  static constexpr std::size_t Cases = 8;
  static constexpr std::size_t Passes = 32;

 private:
  ChaineRobuste(LecteurRobuste& lecteur, FluxEntree& entree);
  void Conditionner();
  void Detecter();
  // Both stages, as inline.
  void Lire();
  void Arreter();

  struct BlocLu {
    std::size_t echantillons = 0;
    bool dernier = false;
  };
  // One pass of the trigger's pieces, if lire, and the blocks of samples
  // that made it, the edges of all but the last none; suite: the last one's
  // edges go on in the next slot (the end's own pass).
  struct alignas(64) Preparation {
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
  struct alignas(64) Lot {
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
