// The rings between the robust reader's threads: every slot handed over
// once and in order, whichever side is the faster, the end seen after the
// last one; stopped, a side that waits wakes with nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <thread>
#include <vector>

#include "decoder/chaine_robuste.hpp"
#include "tape/plateforme.hpp"

namespace {

using sonbrele::Anneau;

constexpr int Total = 6000;

// Now and then one side stops for a while: in the first half the producer,
// so that the consumer sleeps on an empty ring, in the second the consumer,
// so that the producer sleeps on a full one.
void Pause(int k, bool producteur) {
  if ((k < Total / 2) == producteur && k % 500 == 499) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

template <std::size_t N>
void PasserDansLOrdre() {
  Anneau<int, N> anneau([](int& c) { c = -1; });
  tape::Fil fil;
  const bool lance = fil.Lancer([&anneau] {
    for (int k = 0; k < Total; ++k) {
      int* c = anneau.Libre();
      if (c == nullptr) return;
      *c = k;
      Pause(k, true);
      anneau.Publier(k == Total - 1);
    }
  });
  if (!lance) GTEST_SKIP() << "no threads here";
  std::vector<int> lus;
  for (const int* c = anneau.Pret(); c != nullptr; c = anneau.Pret()) {
    lus.push_back(*c);
    Pause(static_cast<int>(lus.size()) - 1, false);
    anneau.Rendre();
  }
  fil.Joindre();
  std::vector<int> attendus(Total);
  for (int k = 0; k < Total; ++k) attendus[static_cast<std::size_t>(k)] = k;
  EXPECT_EQ(lus, attendus);
}

TEST(Anneau, PasseChaqueCaseUneFoisDansLOrdre) {
  PasserDansLOrdre<2>();
  PasserDansLOrdre<8>();
  PasserDansLOrdre<32>();
}

// A consumer on an empty ring and a producer on a full one, each asleep or
// about to be: Arreter wakes both with nothing.
TEST(Anneau, ArreterReveilleCeuxQuiAttendent) {
  Anneau<int, 2> vide([](int&) {});
  Anneau<int, 2> plein([](int&) {});
  for (int k = 0; k < 2; ++k) {
    ASSERT_NE(plein.Libre(), nullptr);
    plein.Publier();
  }
  const int* lu = &Total;
  int* libre = nullptr;
  bool libreVu = false;
  tape::Fil consommateur;
  tape::Fil producteur;
  if (!consommateur.Lancer([&] { lu = vide.Pret(); })) GTEST_SKIP() << "no threads here";
  if (!producteur.Lancer([&] {
        libre = plein.Libre();
        libreVu = true;
      })) {
    vide.Arreter();
    GTEST_SKIP() << "no second thread here";
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  vide.Arreter();
  plein.Arreter();
  consommateur.Joindre();
  producteur.Joindre();
  EXPECT_EQ(lu, nullptr);
  EXPECT_TRUE(libreVu);
  EXPECT_EQ(libre, nullptr);
}

}  // namespace
