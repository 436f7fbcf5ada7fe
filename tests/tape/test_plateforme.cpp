#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/programme.hpp"
#include "tape/ouverture.hpp"
#include "tape/plateforme.hpp"

namespace {

using essai::DossierTemporaire;

TEST(Plateforme, FichierVoisinNeufExclusifDansLeDossierDuChemin) {
  DossierTemporaire dossier;
  const std::string chemin = (dossier / "zunk.wav").string();
  essai::EcrireFichier(dossier / "zunk.wav", "garde");
  std::string premier;
  std::string second;
  const int a = tape::CreerFichierVoisin(chemin, premier);
  const int b = tape::CreerFichierVoisin(chemin, second);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_NE(premier, second);
  for (const std::string& nom : {premier, second}) {
    const std::filesystem::path p(nom);
    EXPECT_EQ(p.parent_path(), dossier.chemin());
    EXPECT_EQ(p.filename().string().rfind(".zunk.wav.", 0), 0u) << nom;
    EXPECT_EQ(p.filename().string().size(), std::string(".zunk.wav.XXXXXX").size()) << nom;
  }
  EXPECT_EQ(tape::EcrireDescripteur(a, "abc", 3), 3);
  EXPECT_EQ(tape::FermerDescripteur(a), 0);
  EXPECT_EQ(tape::FermerDescripteur(b), 0);
  EXPECT_EQ(essai::LireFichier(premier), "abc");
  EXPECT_EQ(essai::LireFichier(second), "");
  EXPECT_EQ(essai::LireFichier(chemin), "garde");
}

TEST(Plateforme, FichierVoisinDUnNomTropLongResteDansLaLimite) {
  DossierTemporaire dossier;
  const std::string nom(tape::LongueurNomMax(), 'n');
  std::string cree;
  const int fd = tape::CreerFichierVoisin((dossier / nom).string(), cree);
  ASSERT_GE(fd, 0);
  tape::FermerDescripteur(fd);
  EXPECT_EQ(std::filesystem::path(cree).filename().string().size(), tape::LongueurNomMax());
}

TEST(Plateforme, RenommerRemplaceLaCible) {
  DossierTemporaire dossier;
  essai::EcrireFichier(dossier / "nouveau", "nouveau");
  essai::EcrireFichier(dossier / "ancien", "ancien");
  ASSERT_TRUE(tape::Renommer((dossier / "nouveau").string().c_str(),
                             (dossier / "ancien").string().c_str()));
  EXPECT_EQ(essai::LireFichier(dossier / "ancien"), "nouveau");
  EXPECT_FALSE(std::filesystem::exists(dossier / "nouveau"));
  EXPECT_FALSE(tape::Renommer((dossier / "nouveau").string().c_str(),
                              (dossier / "ancien").string().c_str()));
  EXPECT_TRUE(tape::Supprimer((dossier / "ancien").string().c_str()));
  EXPECT_FALSE(std::filesystem::exists(dossier / "ancien"));
}

TEST(Plateforme, IdentiteEtGenreDesFichiers) {
  DossierTemporaire dossier;
  essai::EcrireFichier(dossier / "a", "12345");
  essai::EcrireFichier(dossier / "b", "");
  int fd = -1;
  tape::EtatFichier etat;
  ASSERT_EQ(tape::OuvrirEntreeSure((dossier / "a").string().c_str(), fd, etat),
            tape::Ouverture::Ouverte);
  EXPECT_EQ(etat.genre, tape::GenreFichier::Regulier);
  EXPECT_EQ(etat.taille, 5u);
  EXPECT_TRUE(tape::NommeLeFichier((dossier / "a").string().c_str(), etat.identite));
  EXPECT_FALSE(tape::NommeLeFichier((dossier / "b").string().c_str(), etat.identite));
  int sortie = -1;
  EXPECT_EQ(tape::OuvrirSortieSure((dossier / "a").string().c_str(), &etat.identite, sortie),
            tape::Ouverture::EstLEntree);
  EXPECT_EQ(essai::LireFichier(dossier / "a"), "12345");
  tape::FermerDescripteur(fd);
  tape::EtatFichier etatDossier;
  EXPECT_EQ(tape::OuvrirEntreeSure(dossier.chemin().string().c_str(), fd, etatDossier),
            tape::Ouverture::PasUnFichier);
  EXPECT_EQ(tape::OuvrirSortieSure(dossier.chemin().string().c_str(), nullptr, sortie),
            tape::Ouverture::Impossible);
}

}  // namespace
