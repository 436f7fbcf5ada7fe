// The console that holds what follows a first message until a decision:
// let go, it writes everything in the order written; with the messages
// withdrawn, the standard output alone; past its limit, it lets go at once.
#include <gtest/gtest.h>

#include <string>

#include "tape/console.hpp"

namespace {

// Writes: 'S' to standard output, 'E' to standard error, in this order.
void Ecrire(tape::Console& c, const std::string& plan) {
  for (std::size_t i = 0; i < plan.size(); ++i) {
    const std::string texte = plan.substr(i, 1) + std::to_string(i) + ";";
    if (plan[i] == 'S') {
      c.Sortie(texte);
    } else {
      c.Erreur(texte);
    }
  }
}

TEST(ConsoleRetenue, RelacheeOuSansMessages) {
  for (const std::string plan : {"SSS", "SESE", "ESSE", "SSEEES", "E"}) {
    SCOPED_TRACE(plan);
    tape::ConsoleMemoire direct;
    Ecrire(direct, plan);

    tape::ConsoleMemoire suite;
    tape::ConsoleRetenue retenue(suite, 1000);
    Ecrire(retenue, plan);
    // Up to the first message, everything went through.
    const std::size_t premier = plan.find('E');
    std::string avant;
    for (std::size_t i = 0; i < std::min(premier, plan.size()); ++i)
      avant += "S" + std::to_string(i) + ";";
    EXPECT_EQ(suite.journal, avant);
    retenue.Relacher();
    EXPECT_EQ(suite.journal, direct.journal);
    EXPECT_EQ(suite.erreur, direct.erreur);
    // Let go, it holds nothing more.
    retenue.Erreur("x");
    EXPECT_EQ(suite.journal, direct.journal + "x");

    tape::ConsoleMemoire sans;
    tape::ConsoleRetenue retiree(sans, 1000);
    Ecrire(retiree, plan);
    retiree.RetirerMessages();
    EXPECT_EQ(sans.journal, direct.sortie);
    EXPECT_EQ(sans.erreur, "");
    EXPECT_FALSE(retiree.Deborde());
  }
}

TEST(ConsoleRetenue, AuDelaDeSaLimite) {
  tape::ConsoleMemoire suite;
  tape::ConsoleRetenue retenue(suite, 10);
  retenue.Erreur("0123456789");
  EXPECT_EQ(suite.journal, "");
  EXPECT_FALSE(retenue.Deborde());
  retenue.Sortie("a");
  EXPECT_TRUE(retenue.Deborde());
  EXPECT_EQ(suite.journal, "0123456789a");
  retenue.Sortie("b");
  EXPECT_EQ(suite.journal, "0123456789ab");
}

}  // namespace
