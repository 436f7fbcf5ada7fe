// The programs as Windows runs them: no shell expands the wildcards, the
// command line comes whole and in UTF-16, folders are separated by
// backslashes, and a read-only output cannot be replaced.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/programme.hpp"
#include "tape/dai.hpp"
#include "tape/latin1.hpp"
#include "tape/plateforme.hpp"
#include "tape/provisoire.hpp"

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

// The names here are UTF-8, as the programs hold them; the path of the
// standard library takes them in that form only as char8_t.
fs::path U8(const std::string& nom) {
  return fs::path(std::u8string(nom.begin(), nom.end()));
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

// Names outside the ANSI code page (Greek, Japanese, a character beyond
// U+FFFF) beside the accented ones that it holds. The messages print a name in
// code page 1252, that of the console: what 1252 lacks is '?', one for each
// character, as it can never be mistaken for another file's name.
TEST(Windows, NomsHorsDeLaPageAnsi) {
  essai::DossierTemporaire d;
  const std::vector<std::string> noms = {"été", "Ωmega", "€uro", "日本", "𝄞"};
  for (const auto& nom : noms) essai::EcrireFichier(d.chemin() / U8(nom + ".dai"), Record(nom));
  fs::create_directory(d.chemin() / U8("Ωdossier.dai"));
  // Sorted as their characters are; the folder is named in its message.
  const auto r = Lancer(SONBREL, d.chemin(), {"*.dai"});
  EXPECT_EQ(r.statut, 0);
  EXPECT_OCTETS_EQ(T("été. ==> été.wav\n"
                     "Fichier DAI input ?dossier.dai illisible : ce n'est pas un fichier.\n"
                     "Erreur d'ouverture du fichier DAI input, vérifiez le nom."
                     "?mega. ==> ?mega.wav\n"_l1) +
                       "\x80uro. ==> \x80uro.wav\n"
                       "??. ==> ??.wav\n"
                       "?. ==> ?.wav\n",
                   r.sortie);
  EXPECT_OCTETS_EQ("", r.erreur);
  for (const auto& nom : noms)
    EXPECT_OCTETS_EQ(Wav(Record(nom)), essai::LireFichier(d.chemin() / U8(nom + ".wav"))) << nom;

  // Named one by one, and found by patterns whose letters differ in case
  // (? takes one character, a pair of surrogates too).
  for (const auto& nom : noms) fs::remove(d.chemin() / U8(nom + ".wav"));
  const auto n =
      Lancer(SONBREL, d.chemin(), {"Ωmega.dai", "?MEGA.DAI", "*本.dai", "?.dai", "ÉT?.DAI"});
  EXPECT_OCTETS_EQ(T("?mega. ==> ?mega.wav\n?mega. ==> ?mega.wav\n??. ==> ??.wav\n?. ==> ?.wav\n"
                     "été. ==> été.wav\n"_l1),
                   n.sortie);
  for (const std::string nom : {"été", "Ωmega", "日本", "𝄞"})
    EXPECT_OCTETS_EQ(Wav(Record(nom)), essai::LireFichier(d.chemin() / U8(nom + ".wav"))) << nom;
}

// The decoder's names drawn from such inputs: the normalised name takes the
// prefix, the radical and the record's own name (a Latin-1 byte from the tape
// read as 1252, as before), the label file the radical.
TEST(Windows, NomsNormalisesEtLabelsDEntreesHorsDeLaPageAnsi) {
  essai::DossierTemporaire d;
  const std::string cafe = "caf\xE9";
  essai::EcrireFichier(d.chemin() / U8("Ωmega.wav"), Wav(Record(cafe)));
  essai::EcrireFichier(d.chemin() / U8("日本.wav"), Wav(Record("x")));
  const auto e = Lancer(SONBRELE, d.chemin(), {"-l", "-o", "Ω", "Ωmega.wav", "日本.wav"});
  EXPECT_EQ(e.statut, 0);
  EXPECT_OCTETS_EQ("", e.sortie);
  EXPECT_OCTETS_EQ("", e.erreur);
  EXPECT_OCTETS_EQ(Record(cafe), essai::LireFichier(d.chemin() / U8("Ω-Ωmega_31_café.dai")));
  EXPECT_OCTETS_EQ(Record("x"), essai::LireFichier(d.chemin() / U8("Ω-日本_31_x.dai")));
  EXPECT_TRUE(fs::exists(d.chemin() / U8("Ωmega.labels.txt")));
  EXPECT_TRUE(fs::exists(d.chemin() / U8("日本.labels.txt")));
  EXPECT_FALSE(fs::exists(d.chemin() / U8("Ωmega.dai")));

  // The trace prints them as the console shows them.
  const auto v = Lancer(SONBRELE, d.chemin(), {"-v", "-o", "Ω", "Ωmega.wav"});
  for (const std::string_view ligne :
       {"Valeur du préfixe pour normalisation des noms de fichier en output :?\n"_l1,
        "DEBUT TRAITEMENT FICHIER ?mega.wav\n"_l1,
        "NORMALISATION DU NOM DE FICHIER EN OUTPUT :?-?mega_31_café.dai\n"_l1})
    EXPECT_NE(v.sortie.find(ligne), std::string::npos) << ligne;
}

// The list of -e names each failed input as the other messages do, in the
// console's code page: an accented name as it is, one beyond it with '?'.
TEST(Windows, ListeDesEchecsEnPageDeLaConsole) {
  essai::DossierTemporaire d;
  const auto c = Lancer(SONBREL, d.chemin(), {"-e", "été.dai", "Ωmega.dai"});
  EXPECT_EQ(c.statut, 1);
  EXPECT_OCTETS_EQ(T("Fichier été.dai en échec : "_l1) + EntreeIntrouvable + "\n" +
                       T("Fichier ?mega.dai en échec : "_l1) + EntreeIntrouvable + "\n",
                   c.erreur);
  const auto e = Lancer(SONBRELE, d.chemin(), {"-e", "été.wav", "日本.wav"});
  EXPECT_EQ(e.statut, 1);
  const std::string absent = T(
      "Fonction TraiterFichier : erreur d'ouverture du fichier wav en input, le nom est-il correct ?\n"_l1);
  EXPECT_OCTETS_EQ(absent + absent + T("Fichier été.wav en échec : "_l1) + absent +
                       T("Fichier ??.wav en échec : "_l1) + absent,
                   e.erreur);
}

// A component is counted in UTF-16 units, as the file system counts it: 148
// units in 268 bytes are no reason "too long" for a folder that is missing.
// (Under Wine the Linux file system below takes 255 bytes, not units.)
TEST(Windows, ComposantCompteEnUnitesUtf16) {
  essai::DossierTemporaire d;
  fs::create_directory(d / "k7");
  std::string radical;
  for (int i = 0; i < 60; ++i) radical += "日";
  const std::string record(80, 'x');
  essai::EcrireFichier(d.chemin() / "k7" / U8(radical + ".wav"), Wav(Record(record)));
  const auto e = Lancer(SONBRELE, d.chemin(), {"-o", "P", "k7\\" + radical + ".wav"});
  const std::string affiche(60, '?');
  EXPECT_OCTETS_EQ(T("Fonction GererFichier : ANOMALIE, le fichier dai en output k7\\"_l1) +
                       affiche + T(".dai ne peut pas être renommé P-k7\\"_l1) + affiche + "_31_" +
                       record + ".dai [No such file or directory], il garde son nom !\n",
                   e.erreur);

  // A temporary file beside a name at the limit is cut between two characters:
  // 246 units and a surrogate pair are 248, cut to 247 they leave the pair out.
  const std::string nom = std::string(246, 'n') + "𝄞";
  tape::FichierVoisin voisin;
  const int fd = tape::CreerFichierVoisin(d.chemin().string() + "\\" + nom, false, voisin);
  ASSERT_GE(fd, 0);
  tape::FermerDescripteur(fd);
  const std::string composant = voisin.nom.substr(voisin.nom.rfind('\\') + 1);
  EXPECT_OCTETS_EQ("." + std::string(246, 'n') + ".", composant.substr(0, composant.size() - 6));
  EXPECT_TRUE(fs::exists(d.chemin() / U8(composant)));
  tape::AbandonnerFichierVoisin(voisin);
  EXPECT_FALSE(fs::exists(d.chemin() / U8(composant)));
}

// The command line split as the C runtime splits it, names shown by the trace.
TEST(Windows, LigneDeCommandeDecoupeeCommeLeRuntime) {
  struct Cas {
    std::string ligne;
    std::vector<std::string> noms;  // as printed
  };
  const Cas cas[] = {
      {R"(sonbrele -v "a b.wav" c.wav)", {"a b.wav", "c.wav"}},
      {"sonbrele\t-v\t x.wav\t", {"x.wav"}},
      {R"(sonbrele -v a\\\"b "c\\" d\e\\)", {R"(a\"b)", R"(c\)", R"(d\e\\)"}},
      {R"(sonbrele -v "a""b c" x"y z"w "" "q)", {R"(a"b c)", "xy zw", "", "q"}},
      {R"(sonbrele -v "Ω 日本.wav" 𝄞)", {"? ??.wav", "?"}},
  };
  for (const auto& c : cas) {
    essai::DossierTemporaire d;
    essai::Lancement l;
    l.programme = SONBRELE;
    l.ligne = c.ligne;
    l.dossier = d.chemin();
    l.delaiMax = 30;
    const auto r = essai::Executer(l);
    std::vector<std::string> noms;
    const std::string debut = "DEBUT TRAITEMENT FICHIER ";
    for (std::size_t p = r.sortie.find(debut); p != std::string::npos;
         p = r.sortie.find(debut, p + 1)) {
      const std::size_t fin = r.sortie.find('\n', p);
      noms.push_back(r.sortie.substr(p + debut.size(), fin - p - debut.size()));
    }
    EXPECT_EQ(noms, c.noms) << c.ligne;
  }
  // The program's own name: quotes group, backslashes stay.
  essai::Lancement l;
  l.programme = SONBRELE;
  l.ligne = R"("C:\k7 Ω\"sonbrele -h)";
  const auto r = essai::Executer(l);
  EXPECT_NE(r.erreur.find(R"(* usage: C:\k7 ?\sonbrele [-vho prefixe])"), std::string::npos)
      << r.erreur;
}

}  // namespace
