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
      conditionnes_([](Conditionnes& c) { c.y.resize(ParCase * BlocRobuste); }),
      lots_([](Lot& l) { l.fronts.reserve(FrontsParLot); }) {}

std::unique_ptr<ChaineRobuste> ChaineRobuste::Demarrer(LecteurRobuste& lecteur,
                                                       FluxEntree& entree) {
  std::unique_ptr<ChaineRobuste> chaine(new ChaineRobuste(lecteur, entree));
  ChaineRobuste& c = *chaine;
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
  conditionnes_.Arreter();
  lots_.Arreter();
  conditionnement_.Joindre();
  detection_.Joindre();
}

void ChaineRobuste::Conditionner() {
  for (bool dernier = false; !dernier;) {
    Conditionnes* c = conditionnes_.Libre();
    if (c == nullptr) return;
    c->nombre = 0;
    std::size_t k = 0;
    while (c->nombre < ParCase && !dernier) {
      const std::size_t n = lecteur_.Conditionner(entree_, c->y.data() + k, dernier);
      c->blocs[c->nombre++] = {n, dernier};
      k += n;
    }
    conditionnes_.Publier(dernier);
  }
}

void ChaineRobuste::Detecter() {
  Lot* lot = nullptr;
  for (bool dernier = false; !dernier;) {
    const Conditionnes* c = conditionnes_.Pret();
    if (c == nullptr) return;
    const std::int32_t* y = c->y.data();
    for (std::size_t i = 0; i < c->nombre; ++i) {
      if (lot == nullptr) {
        lot = lots_.Libre();
        if (lot == nullptr) return;
        lot->fronts.clear();
        lot->nombre = 0;
      }
      const BlocLu& b = c->blocs[i];
      std::memcpy(lecteur_.fronts_.Place(), y, b.echantillons * sizeof *y);
      y += b.echantillons;
      lecteur_.Detecter(b.echantillons, b.dernier, lot->fronts, lot->fronts.size());
      lot->marques[lot->nombre++] = {lot->fronts.size(), lecteur_.tramesProduites_, b.dernier};
      dernier = b.dernier;
      if (dernier || lot->nombre == ParCase ||
          lot->fronts.size() + FrontsParBlocMax > lot->fronts.capacity()) {
        lots_.Publier(dernier);
        lot = nullptr;
      }
    }
    conditionnes_.Rendre();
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
