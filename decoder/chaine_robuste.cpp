#include "decoder/chaine_robuste.hpp"

#include <cstring>

namespace sonbrele {

namespace {

// A block's edges lie at distinct samples of the block or of the 32 and
// more that the trigger holds back: a slot takes another block while it has
// room for that many.
constexpr std::size_t FrontsParBlocMax = BlocRobuste + 4 * Fronts::Morceau;
// Room for a few blocks of any signal; a block of a recording has some 300.
constexpr std::size_t FrontsParLot = 2 * FrontsParBlocMax;

}  // namespace

ChaineRobuste::ChaineRobuste(LecteurRobuste& lecteur, FluxEntree& entree)
    : lecteur_(lecteur),
      entree_(entree),
      preparations_([](Preparation&) {}),
      lots_([](Lot& l) { l.fronts.reserve(FrontsParLot); }) {}

std::unique_ptr<ChaineRobuste> ChaineRobuste::Demarrer(LecteurRobuste& lecteur, FluxEntree& entree,
                                                       bool seul) {
  std::unique_ptr<ChaineRobuste> chaine(new ChaineRobuste(lecteur, entree));
  ChaineRobuste& c = *chaine;
  if (seul) return c.detection_.Lancer([&c] { c.Lire(); }) ? std::move(chaine) : nullptr;
  // The second stage first: until the first one runs, it only waits.
  if (!c.detection_.Lancer([&c] { c.Detecter(); })) return nullptr;
  if (!c.conditionnement_.Lancer([&c] { c.Conditionner(); })) {
    c.Arreter();
    return nullptr;
  }
  return chaine;
}

ChaineRobuste::~ChaineRobuste() {
  Arreter();
}

void ChaineRobuste::Arreter() {
  preparations_.Arreter();
  lots_.Arreter();
  conditionnement_.Joindre();
  detection_.Joindre();
}

void ChaineRobuste::Conditionner() {
  Fronts& fronts = lecteur_.fronts_;
  const int retard = lecteur_.conditionnement_.Retard();
  std::int64_t trames = 0;
  Preparation* c = preparations_.Libre();
  if (c == nullptr) return;
  c->nombre = 0;
  for (bool dernier = false;;) {
    const std::size_t n = lecteur_.Conditionner(entree_, fronts.Place(), dernier);
    c->blocs[c->nombre++] = {n, dernier};
    c->lire = fronts.Preparer(c->passe, n, trames - retard);
    fronts.Reporter(c->passe);
    trames += static_cast<std::int64_t>(n);
    if (!c->lire && c->nombre < ParCase && !dernier) continue;
    c->suite = dernier;
    preparations_.Publier();
    Preparation* s = preparations_.Libre();
    if (s == nullptr) return;
    s->nombre = 0;
    c = s;
    if (dernier) {
      c->lire = fronts.PreparerFin(c->passe);
      c->suite = false;
      preparations_.Publier(true);
      return;
    }
  }
}

void ChaineRobuste::Detecter() {
  const int retard = lecteur_.conditionnement_.Retard();
  std::int64_t trames = 0;
  Lot* lot = nullptr;
  std::size_t debutBloc = 0;
  const auto ouvrir = [&] {
    if (lot == nullptr && (lot = lots_.Libre()) != nullptr) {
      lot->fronts.clear();
      lot->nombre = 0;
      debutBloc = 0;
    }
    return lot != nullptr;
  };
  // The block whose edges are all appended since the last one's.
  const auto finir = [&](const BlocLu& b) {
    trames += static_cast<std::int64_t>(b.echantillons);
    if (b.dernier) {
      // The mirror's own edges lie after the last sample: none of the file's.
      const auto fin = static_cast<double>(trames - retard - 1) - 1;
      while (lot->fronts.size() > debutBloc && lot->fronts.back().temps > fin)
        lot->fronts.pop_back();
    }
    lot->marques[lot->nombre++] = {lot->fronts.size(), trames, b.dernier};
    debutBloc = lot->fronts.size();
    if (b.dernier || lot->nombre == ParCase ||
        lot->fronts.size() + FrontsParBlocMax > lot->fronts.capacity()) {
      lots_.Publier(b.dernier);
      lot = nullptr;
    }
  };
  BlocLu enSuspens;
  for (bool dernier = false; !dernier;) {
    const Preparation* c = preparations_.Pret();
    if (c == nullptr) return;
    for (std::size_t i = 0; i + 1 < c->nombre; ++i) {
      if (!ouvrir()) return;
      finir(c->blocs[i]);
    }
    if (!ouvrir()) return;
    if (c->lire) lecteur_.fronts_.Lire(c->passe, lot->fronts);
    if (c->nombre > 0 && c->suite) {
      enSuspens = c->blocs[c->nombre - 1];
    } else {
      const BlocLu b = c->nombre > 0 ? c->blocs[c->nombre - 1] : enSuspens;
      dernier = b.dernier;
      finir(b);
    }
    preparations_.Rendre();
  }
}

void ChaineRobuste::Lire() {
  for (bool dernier = false; !dernier;) {
    Lot* lot = lots_.Libre();
    if (lot == nullptr) return;
    lot->fronts.clear();
    lot->nombre = 0;
    // Blocks while the slot has room for another's edges.
    do {
      const std::size_t n = lecteur_.Conditionner(entree_, lecteur_.fronts_.Place(), dernier);
      lecteur_.Detecter(n, dernier, lot->fronts, lot->fronts.size());
      lot->marques[lot->nombre++] = {lot->fronts.size(), lecteur_.tramesProduites_, dernier};
    } while (!dernier && lot->nombre < ParCase &&
             lot->fronts.size() + FrontsParBlocMax <= lot->fronts.capacity());
    lots_.Publier(dernier);
  }
}

bool ChaineRobuste::BlocSuivant(const Front*& debut, const Front*& fin, std::int64_t& trames,
                                bool& dernier) {
  if (fini_) return false;
  if (lot_ != nullptr && marque_ == lot_->nombre) {
    lots_.Rendre();
    lot_ = nullptr;
  }
  if (lot_ == nullptr) {
    lot_ = lots_.Pret();
    marque_ = 0;
    if (lot_ == nullptr) {
      fini_ = true;
      return false;
    }
  }
  const Marque& m = lot_->marques[marque_];
  debut = lot_->fronts.data() + (marque_ == 0 ? 0 : lot_->marques[marque_ - 1].fin);
  fin = lot_->fronts.data() + m.fin;
  trames = m.trames;
  dernier = m.dernier;
  ++marque_;
  // The last block is given; what follows is the end.
  if (m.dernier) fini_ = true;
  return true;
}

}  // namespace sonbrele
