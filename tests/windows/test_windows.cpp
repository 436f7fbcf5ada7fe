// The programs as Windows runs them: no shell expands the wildcards, folders
// are separated by backslashes, and a read-only output cannot be replaced.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/programme.hpp"
#include "tape/dai.hpp"
#include "tape/latin1.hpp"
#include "tape/plateforme.hpp"

using namespace tape::litteraux;

namespace {

namespace fs = std::filesystem;

using essai::T;

essai::Execution Lancer(const char* programme, const fs::path& dossier,
                        std::vector<std::string> arguments) {
  essai::Lancement l;
  l.programme = programme;
  l.argv0 = fs::path(programme).stem().string();
  l.arguments = std::move(arguments);
  l.dossier = dossier;
  l.delaiMax = 30;
  return essai::Executer(l);
}

std::string Record(const std::string& nom) {
  const auto r =
      tape::ComposerRecord(0x31, std::vector<std::uint8_t>(nom.begin(), nom.end()), {}, {});
  return std::string(r.begin(), r.end());
}

// The recording of a record as one run of the encoder on that file alone makes it.
std::string Wav(const std::string& record) {
  essai::DossierTemporaire d;
  essai::EcrireFichier(d / "seul.dai", record);
  const auto r = Lancer(SONBREL, d.chemin(), {"seul.dai"});
  if (r.statut != 0) throw std::runtime_error("sonbrel failed");
  return essai::LireFichier(d / "seul.wav");
}

const std::string EntreeIntrouvable =
    T("Erreur d'ouverture du fichier DAI input, vérifiez le nom."_l1);

TEST(Windows, JokersDeveloppesParLeProgramme) {
  essai::DossierTemporaire d;
  fs::create_directory(d / "sous");
  essai::EcrireFichier(d / "b.dai", Record("b"));
  essai::EcrireFichier(d / "a.dai", Record("a"));
  essai::EcrireFichier(d / "a.txt", "pas un record");
  essai::EcrireFichier(d / "sous" / "c.DAI", Record("c"));
  const auto r = Lancer(SONBREL, d.chemin(), {"*.dai", "sous\\?.dai", "*.zzz", "*.dai?"});
  EXPECT_EQ(r.statut, 0);
  // Sorted, the folder kept as written, a pattern that matches nothing passed on.
  EXPECT_OCTETS_EQ("a. ==> a.wav\nb. ==> b.wav\nsous\\c. ==> sous\\c.wav\n" + EntreeIntrouvable +
                       EntreeIntrouvable,
                   r.sortie);
  EXPECT_OCTETS_EQ("", r.erreur);
  EXPECT_OCTETS_EQ(Wav(Record("a")), essai::LireFichier(d / "a.wav"));
  EXPECT_FALSE(fs::exists(d / "a.txt.wav"));
  EXPECT_OCTETS_EQ(Wav(Record("b")), essai::LireFichier(d / "b.wav"));
  EXPECT_OCTETS_EQ(Wav(Record("c")), essai::LireFichier(d / "sous" / "c.wav"));

  // The decoder the same way, back to the same bytes.
  for (const char* dai : {"a.dai", "b.dai"}) fs::remove(d / dai);
  const auto e = Lancer(SONBRELE, d.chemin(), {"*.wav"});
  EXPECT_EQ(e.statut, 0);
  EXPECT_OCTETS_EQ("", e.sortie);
  EXPECT_OCTETS_EQ("", e.erreur);
  EXPECT_OCTETS_EQ(Record("a"), essai::LireFichier(d / "a.dai"));
  EXPECT_OCTETS_EQ(Record("b"), essai::LireFichier(d / "b.dai"));
}

TEST(Windows, CheminAvecBarresInverses) {
  essai::DossierTemporaire d;
  fs::create_directories(d / "cas.old" / "k7");
  essai::EcrireFichier(d / "cas.old" / "k7" / "zunk", Record("zunk"));
  const auto r = Lancer(SONBREL, d.chemin(), {"cas.old\\k7\\zunk"});
  EXPECT_OCTETS_EQ("cas.old\\k7\\zunk. ==> cas.old\\k7\\zunk.wav\n", r.sortie);
  EXPECT_OCTETS_EQ(Wav(Record("zunk")), essai::LireFichier(d / "cas.old" / "k7" / "zunk.wav"));
  const auto e = Lancer(SONBRELE, d.chemin(), {"-o", "P", "cas.old\\k7\\zunk.wav"});
  EXPECT_EQ(e.statut, 0);
  // The radical keeps its folders: the normalised name is in P-cas.old\k7, absent, so the
  // output keeps its plain name.
  EXPECT_OCTETS_EQ(
      T("Fonction GererFichier : ANOMALIE, le fichier dai en output cas.old\\k7\\zunk.dai ne peut pas être renommé P-cas.old\\k7\\zunk_31_zunk.dai [No such file or directory], il garde son nom !\n"_l1),
      e.erreur);
  EXPECT_OCTETS_EQ(Record("zunk"), essai::LireFichier(d / "cas.old" / "k7" / "zunk.dai"));
}

TEST(Windows, SortieEnLectureSeule) {
  essai::DossierTemporaire d;
  essai::EcrireFichier(d / "a.dai", Record("a"));
  essai::EcrireFichier(d / "a.wav", "ancien");
  essai::EcrireFichier(d / "b.wav", Wav(Record("b")));
  essai::EcrireFichier(d / "b.dai", "ancien");
  const auto seule = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  fs::permissions(d / "a.wav", seule);
  fs::permissions(d / "b.dai", seule);
  // Wine run by root writes whatever the attribute says.
  tape::EtatFichier etat;
  const int fd = tape::OuvrirSansAttendre((d / "a.wav").string().c_str(),
                                          tape::ModeOuverture::LectureEcriture, etat);
  if (fd >= 0) {
    tape::FermerDescripteur(fd);
    for (const char* nom : {"a.wav", "b.dai"}) fs::permissions(d / nom, fs::perms::owner_all);
    GTEST_SKIP() << "read-only files are writable here (Wine run as root)";
  }
  const auto r = Lancer(SONBREL, d.chemin(), {"a.dai"});
  EXPECT_EQ(r.statut, 0);
  EXPECT_OCTETS_EQ("Erreur d'ouverture du fichier wav en output\n", r.sortie);
  const auto e = Lancer(SONBRELE, d.chemin(), {"b.wav"});
  EXPECT_EQ(e.statut, 0);
  EXPECT_OCTETS_EQ(
      T("Fonction TraiterFichier : erreur d'ouverture du fichier dai en output !\n"_l1), e.erreur);
  EXPECT_OCTETS_EQ("ancien", essai::LireFichier(d / "a.wav"));
  EXPECT_OCTETS_EQ("ancien", essai::LireFichier(d / "b.dai"));
  // Writable again, so that the folder can be removed.
  for (const char* nom : {"a.wav", "b.dai"}) fs::permissions(d / nom, fs::perms::owner_all);
}

}  // namespace
