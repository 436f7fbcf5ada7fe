/*
 * Checks the making of a list of failures: gathering a first message from pieces, flattening a
 * message to a single line, and naming each failed file with its message, if it has one.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tape/echecs.hpp"

namespace {

TEST(SurUneLigne, FinsDeLigneEnUnEspace) {
  // Blanks around a line end go with it, but those inside a line stay, such as the two spaces
  // before :-(.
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

TEST(RetenirPremierMessage, JusquALaFinDeSaLigne) {
  // Line ends before the text do not finish the message. The first one after it does, even at the
  // head of the next piece, whose rest is dropped.
  const std::pair<std::vector<std::string>, std::string> cas[] = {
      {{"Erreur RIFF\n", "Fonction X.\n"}, "Erreur RIFF\n"},
      {{"\nChunk ID : data", "Probleme fmt\n", "Fonction X.\n"}, "\nChunk ID : dataProbleme fmt\n"},
      {{"\r\nRBIT : trop long", "\nRBLK : lus 50"}, "\r\nRBIT : trop long\n"},
      {{"\r\nRBIT :\r\n  deux lignes", "\nRBLK"}, "\r\nRBIT :\r\n  deux lignes"},
      {{"\n", "Vrai message\n", "Fonction X.\n"}, "\nVrai message\n"},
      {{"Pas de data ???", "Probleme data \n"}, "Pas de data ???Probleme data \n"},
  };
  for (const auto& [textes, premier] : cas) {
    std::string p;
    for (const auto& t : textes) tape::RetenirPremierMessage(p, t);
    EXPECT_EQ(p, premier) << textes.front();
  }
}

TEST(Echecs, UneLigneParFichier) {
  tape::Echecs echecs;
  EXPECT_TRUE(echecs.Aucun());
  echecs.Ajouter("a.wav", "\nPas de chunk DATA ???");
  echecs.Ajouter("b.wav", "");
  EXPECT_FALSE(echecs.Aucun());
  // The literal is split after \xE9, since the c that follows would count as a hexadecimal digit.
  EXPECT_EQ(echecs.Lignes(),
            "Fichier a.wav en \xE9"
            "chec : Pas de chunk DATA ???\n"
            "Fichier b.wav en \xE9"
            "chec.\n");
}

}  // namespace
