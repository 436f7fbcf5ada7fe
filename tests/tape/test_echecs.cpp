#include <gtest/gtest.h>

#include <string>

#include "tape/echecs.hpp"

namespace {

TEST(SurUneLigne, FinsDeLigneEnUnEspace) {
  const std::pair<std::string, std::string> cas[] = {
      {"", ""},
      {"\r\n", ""},
      {"un message\n", "un message"},
      {"\r\n\t***\r\n\tFonction X : \r\n\t\tlu 0  :-(", "*** Fonction X : lu 0  :-("},
      {"a\rb\nc\r\n\r\nd", "a b c d"},
      {"  a\tb  ", "a\tb"},
  };
  for (const auto& [message, ligne] : cas) EXPECT_EQ(tape::SurUneLigne(message), ligne) << message;
}

TEST(Echecs, UneLigneParFichier) {
  tape::Echecs echecs;
  EXPECT_TRUE(echecs.Aucun());
  echecs.Ajouter("a.wav", "\nPas de chunk DATA ???");
  echecs.Ajouter("b.wav", "");
  EXPECT_FALSE(echecs.Aucun());
  EXPECT_EQ(echecs.Lignes(),
            "Fichier a.wav en \xE9"
            "chec : Pas de chunk DATA ???\n"
            "Fichier b.wav en \xE9"
            "chec.\n");
}

}  // namespace
