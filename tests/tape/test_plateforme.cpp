/*
 * Exercises file and thread primitives, mostly on real files in temporary folders: hidden
 * neighbours of a path, renaming, the identity of an open file, and the provisional output. An
 * output goes through Creer, a write that closes the descriptor, then a publication; without the
 * last, the target must stay as it was. The parameterised tests run these steps in both modes of
 * naming the provisional file. The last test looks at the signals blocked in a worker thread.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/programme.hpp"
#include "tape/ouverture.hpp"
#include "tape/plateforme.hpp"
#include "tape/provisoire.hpp"

namespace {

using essai::DossierTemporaire;

TEST(Plateforme, FichierVoisinNeufExclusifDansLeDossierDuChemin) {
  DossierTemporaire dossier;
  const std::string chemin = (dossier / "zunk.wav").string();
  // The target exists beforehand with known bytes, so that creating and writing neighbours can be
  // seen to leave it alone.
  essai::EcrireFichier(dossier / "zunk.wav", "garde");
  tape::FichierVoisin va;
  tape::FichierVoisin vb;
  const int a = tape::CreerFichierVoisin(chemin, false, va);
  const int b = tape::CreerFichierVoisin(chemin, false, vb);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  const std::string premier = va.nom;
  const std::string second = vb.nom;
  EXPECT_NE(premier, second);
  for (const std::string& nom : {premier, second}) {
    const std::filesystem::path p(nom);
    EXPECT_EQ(p.parent_path(), dossier.chemin());
    // rfind from position 0 tests the prefix. The name is a dot, the target's name, a dot and six
    // characters; two calls for one path must differ in those six.
    EXPECT_EQ(p.filename().string().rfind(".zunk.wav.", 0), 0u) << nom;
    EXPECT_EQ(p.filename().string().size(), std::string(".zunk.wav.XXXXXX").size()) << nom;
  }
  EXPECT_EQ(tape::EcrireDescripteur(a, "abc", 3), 3);
  EXPECT_EQ(tape::FermerDescripteur(a), 0);
  EXPECT_EQ(tape::FermerDescripteur(b), 0);
  EXPECT_EQ(essai::LireFichier(premier), "abc");
  EXPECT_EQ(essai::LireFichier(second), "");
  EXPECT_EQ(essai::LireFichier(chemin), "garde");
  tape::AbandonnerFichierVoisin(va);
  tape::AbandonnerFichierVoisin(vb);
  EXPECT_FALSE(std::filesystem::exists(premier));
}

TEST(Plateforme, FichierVoisinDUnNomTropLongResteDansLaLimite) {
  DossierTemporaire dossier;
  // The dots and the suffix add eight characters, so a name already at the limit has to be cut:
  // with a limit of 255, 247 of its characters remain.
  const std::string nom(tape::LongueurNomMax(), 'n');
  tape::FichierVoisin voisin;
  const int fd = tape::CreerFichierVoisin((dossier / nom).string(), false, voisin);
  ASSERT_GE(fd, 0);
  tape::FermerDescripteur(fd);
  EXPECT_EQ(std::filesystem::path(voisin.nom).filename().string().size(), tape::LongueurNomMax());
  tape::AbandonnerFichierVoisin(voisin);
}

TEST(Plateforme, RenommerRemplaceLaCible) {
  DossierTemporaire dossier;
  essai::EcrireFichier(dossier / "nouveau", "nouveau");
  essai::EcrireFichier(dossier / "ancien", "ancien");
  ASSERT_TRUE(tape::Renommer((dossier / "nouveau").string().c_str(),
                             (dossier / "ancien").string().c_str()));
  EXPECT_EQ(essai::LireFichier(dossier / "ancien"), "nouveau");
  EXPECT_FALSE(std::filesystem::exists(dossier / "nouveau"));
  // The first rename took the source away, so the same call now fails, and the target is still
  // there for Supprimer.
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
  tape::SortieProvisoire provisoire;
  // Creer is given the identity of the open input and finds the same file under the output path.
  // It answers EstLEntree, and the bytes read back show that the input was not emptied.
  EXPECT_EQ(provisoire.Creer((dossier / "a").string(), &etat.identite, sortie),
            tape::SortieProvisoire::Creation::EstLEntree);
  EXPECT_EQ(essai::LireFichier(dossier / "a"), "12345");
  tape::FermerDescripteur(fd);
  tape::EtatFichier etatDossier;
  EXPECT_EQ(tape::OuvrirEntreeSure(dossier.chemin().string().c_str(), fd, etatDossier),
            tape::Ouverture::PasUnFichier);
  EXPECT_EQ(provisoire.Creer(dossier.chemin().string(), nullptr, sortie),
            tape::SortieProvisoire::Creation::Impossible);
}

// The names of a folder, hidden ones included.
std::set<std::string> Noms(const DossierTemporaire& dossier) {
  // A set, because directory_iterator gives names in no specified order; comparisons then don't
  // depend on it.
  std::set<std::string> noms;
  for (const auto& e : std::filesystem::directory_iterator(dossier.chemin()))
    noms.insert(e.path().filename().string());
  return noms;
}

// Closes the descriptor too, so a caller must not use fd afterwards. The ASSERT macros need a void
// function, and a failure in them leaves this function but not the test that called it.
void Ecrire(int fd, const std::string& octets) {
  ASSERT_EQ(tape::EcrireDescripteur(fd, octets.data(), octets.size()),
            static_cast<std::int64_t>(octets.size()));
  ASSERT_EQ(tape::FermerDescripteur(fd), 0);
}

// With no name where the file system allows it, or always a hidden one.
class SortieProvisoireModes : public testing::TestWithParam<bool> {};

TEST_P(SortieProvisoireModes, RienNeChangeAvantLaPublication) {
  DossierTemporaire dossier;
  const std::string cible = (dossier / "cible.wav").string();
  essai::EcrireFichier(dossier / "cible.wav", "ancien");
  {
    // Abandoned: the file that was there is as it was, and nothing is left.
    tape::SortieProvisoire provisoire(GetParam());
    int fd = -1;
    ASSERT_EQ(provisoire.Creer(cible, nullptr, fd), tape::SortieProvisoire::Creation::Creee);
    EXPECT_TRUE(provisoire.EnFichierProvisoire());
    // One direction only: asking for no name may still end with a hidden one where the file system
    // lacks it, but without asking there must be a name.
    EXPECT_TRUE(GetParam() || !provisoire.SansNom());
    Ecrire(fd, "nouveau");
    EXPECT_EQ(Noms(dossier).size(), provisoire.SansNom() ? 1u : 2u);
    EXPECT_EQ(essai::LireFichier(dossier / "cible.wav"), "ancien");
  }
  // Leaving the block destroyed provisoire without a publication, which is what removes its file.
  EXPECT_EQ(Noms(dossier), (std::set<std::string>{"cible.wav"}));
  EXPECT_EQ(essai::LireFichier(dossier / "cible.wav"), "ancien");
  // Published: the new file replaces it, under its name or another one that
  // no file bears.
  for (const char* nom : {"cible.wav", "autre.wav"}) {
    tape::SortieProvisoire provisoire(GetParam());
    int fd = -1;
    ASSERT_EQ(provisoire.Creer(cible, nullptr, fd), tape::SortieProvisoire::Creation::Creee);
    Ecrire(fd, nom);
    EXPECT_TRUE(provisoire.PublierSous((dossier / nom).string()));
    EXPECT_FALSE(provisoire.EnFichierProvisoire());
    EXPECT_EQ(essai::LireFichier(dossier / nom), nom);
  }
  EXPECT_EQ(Noms(dossier), (std::set<std::string>{"autre.wav", "cible.wav"}));
  // A name that cannot be given: the file goes, what was there stays.
  tape::SortieProvisoire provisoire(GetParam());
  int fd = -1;
  ASSERT_EQ(provisoire.Creer(cible, nullptr, fd), tape::SortieProvisoire::Creation::Creee);
  Ecrire(fd, "perdu");
  std::filesystem::create_directory(dossier / "rep");
  // A file cannot be renamed over a folder, which makes this publication fail even for root,
  // unlike a missing permission.
  EXPECT_FALSE(provisoire.PublierSous((dossier / "rep").string()));
  EXPECT_FALSE(provisoire.EnFichierProvisoire());
  EXPECT_EQ(Noms(dossier), (std::set<std::string>{"autre.wav", "cible.wav", "rep"}));
}

// A new output has the permissions of a file created in its place: 0666 less
// the umask.
TEST_P(SortieProvisoireModes, DroitsDUnFichierNeuf) {
  if (!essai::SystemePosix) GTEST_SKIP() << "permissions of POSIX";
  DossierTemporaire dossier;
  // 0666 less 027 is 0640. The mask belongs to the whole process, so it is put back right after
  // Creer and before the ASSERT that could leave the test.
  const auto masque = ::umask(027);
  tape::SortieProvisoire provisoire(GetParam());
  int fd = -1;
  const auto creation = provisoire.Creer((dossier / "neuf.wav").string(), nullptr, fd);
  ::umask(masque);
  ASSERT_EQ(creation, tape::SortieProvisoire::Creation::Creee);
  Ecrire(fd, "neuf");
  ASSERT_TRUE(provisoire.Publier());
  namespace p = std::filesystem;
  EXPECT_EQ(p::status(dossier / "neuf.wav").permissions(),
            p::perms::owner_read | p::perms::owner_write | p::perms::group_read);
}

// Runs each SortieProvisoireModes test twice, with false and with true as GetParam().
INSTANTIATE_TEST_SUITE_P(SansNomOuCache, SortieProvisoireModes, testing::Bool());

TEST(SortieProvisoire, LienPermissionsEtPeripherique) {
  if (!essai::SystemePosix) GTEST_SKIP() << "links, permissions and devices of POSIX";
  DossierTemporaire dossier;
  essai::EcrireFichier(dossier / "cible.wav", "ancien");
  const auto droits = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                      std::filesystem::perms::group_read;
  std::filesystem::permissions(dossier / "cible.wav", droits);
  // The link's target is relative and resolves from the link's own folder, not from the working
  // directory.
  std::filesystem::create_symlink("cible.wav", dossier / "lien.wav");
  // Through a link: the file it names is replaced and keeps its permissions;
  // the link stays.
  tape::SortieProvisoire provisoire;
  int fd = -1;
  ASSERT_EQ(provisoire.Creer((dossier / "lien.wav").string(), nullptr, fd),
            tape::SortieProvisoire::Creation::Creee);
  Ecrire(fd, "nouveau");
  EXPECT_TRUE(provisoire.Publier());
  EXPECT_EQ(Noms(dossier), (std::set<std::string>{"cible.wav", "lien.wav"}));
  EXPECT_EQ(essai::LireFichier(dossier / "cible.wav"), "nouveau");
  EXPECT_TRUE(std::filesystem::is_symlink(dossier / "lien.wav"));
  EXPECT_EQ(std::filesystem::status(dossier / "cible.wav").permissions(), droits);
  // A device is written straight: there is no file to keep.
  ASSERT_EQ(provisoire.Creer("/dev/null", nullptr, fd), tape::SortieProvisoire::Creation::Creee);
  EXPECT_FALSE(provisoire.EnFichierProvisoire());
  Ecrire(fd, "perdu");
  // Publier still answers true though there is no provisional file, so a caller needs no separate
  // path for devices.
  EXPECT_TRUE(provisoire.Publier());
}

// The work beside the main thread runs, with every interruption signal
// blocked in it, so that a signal sent to the process reaches the main
// thread; the main thread's own mask is left as it was.
TEST(Plateforme, FilSansSignaux) {
  const std::set<int> avant = essai::SignauxBloques();
  std::set<int> dansLeFil;
  bool fait = false;
  {
    // fait and dansLeFil are read after this block without a lock: that holds only if the end of
    // fil waits for the work.
    tape::Fil fil;
    ASSERT_TRUE(fil.Lancer([&] {
      dansLeFil = essai::SignauxBloques();
      fait = true;
    }));
  }
  EXPECT_TRUE(fait);
  EXPECT_EQ(essai::SignauxBloques(), avant);
  // Skipped this late so that the checks above run on every system.
  if (!essai::SystemePosix) GTEST_SKIP() << "signal masks of POSIX";
  // Compared as an exact set: a thread starts with its creator's mask, so another signal already
  // blocked in the main thread would show up here too.
  EXPECT_EQ(dansLeFil, std::set<int>({essai::SigInt, essai::SigTerm, essai::SigHup, essai::SigQuit,
                                      essai::SigPipe}));
}

}  // namespace
