// What a user or a distributor does with a build: install it under a prefix
// and a staging folder, read the manual pages, make the Debian package.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/programme.hpp"

namespace fs = std::filesystem;

namespace {

const std::string suffixePages = SONBREL_SUFFIXE_PAGES;

// Path of a tool on the PATH, empty when it is not there.
std::string Outil(const std::string& nom) {
  const char* path = std::getenv("PATH");
  std::istringstream dossiers(path != nullptr ? path : "/usr/bin:/bin");
  std::string dossier;
  while (std::getline(dossiers, dossier, ':')) {
    const fs::path candidat = fs::path(dossier.empty() ? "." : dossier) / nom;
    if (access(candidat.c_str(), X_OK) == 0) return candidat.string();
  }
  return {};
}

// The umask of the commands that a test runs, for the length of the test.
class Umask {
 public:
  explicit Umask(mode_t masque) : avant_(umask(masque)) {}
  ~Umask() { umask(avant_); }
  Umask(const Umask&) = delete;
  Umask& operator=(const Umask&) = delete;

 private:
  mode_t avant_;
};

essai::Execution Lancer(const std::string& programme, std::vector<std::string> arguments,
                        std::vector<std::string> environnement = {}) {
  return essai::Executer({programme, "", std::move(arguments), std::move(environnement)});
}

std::vector<std::string> Lignes(const std::string& texte) {
  std::vector<std::string> lignes;
  std::istringstream flux(texte);
  for (std::string ligne; std::getline(flux, ligne);) lignes.push_back(ligne);
  return lignes;
}

// Every file and folder below racine, relative to it, with its permissions.
std::set<std::string> Arborescence(const fs::path& racine) {
  std::set<std::string> entrees;
  for (const auto& e : fs::recursive_directory_iterator(racine)) {
    const auto droits = e.symlink_status().permissions();
    std::ostringstream ligne;
    ligne << std::oct << static_cast<unsigned>(droits & fs::perms::mask) << ' '
          << e.path().lexically_relative(racine).string();
    entrees.insert(ligne.str());
  }
  return entrees;
}

// Width of a line as a terminal shows it: UTF-8 continuation bytes take no room.
std::size_t Colonnes(const std::string& ligne) {
  return static_cast<std::size_t>(std::count_if(ligne.begin(), ligne.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

TEST(Installation, PrefixeEtDestdirRespectes) {
  const Umask umaskUsuel(022);
  essai::DossierTemporaire destdir;
  const auto r = Lancer(SONBREL_CMAKE, {"--install", SONBREL_BUILD, "--prefix", "/opt/dai"},
                        {"DESTDIR=" + destdir.chemin().string()});
  ASSERT_EQ(r.statut, 0) << r.sortie << r.erreur;

  const std::set<std::string> attendu = {
      "755 opt",
      "755 opt/dai",
      "755 opt/dai/bin",
      "755 opt/dai/bin/sonbrel",
      "755 opt/dai/bin/sonbrele",
      "755 opt/dai/share",
      "755 opt/dai/share/doc",
      "755 opt/dai/share/doc/sonbrel",
      "644 opt/dai/share/doc/sonbrel/README.md",
      "755 opt/dai/share/man",
      "755 opt/dai/share/man/man1",
      "644 opt/dai/share/man/man1/sonbrel.1" + suffixePages,
      "644 opt/dai/share/man/man1/sonbrele.1" + suffixePages,
  };
  EXPECT_EQ(Arborescence(destdir.chemin()), attendu);

  const fs::path prefixe = destdir / "opt/dai";
  for (const std::string programme : {"sonbrel", "sonbrele"}) {
    SCOPED_TRACE(programme);
    const auto aide = Lancer((prefixe / "bin" / programme).string(), {"-h"});
    EXPECT_EQ(aide.statut, 0) << aide.erreur;

    // The installed page is the page of the sources, compressed or not.
    const fs::path page = prefixe / "share/man/man1" / (programme + ".1" + suffixePages);
    std::string contenu = essai::LireFichier(page);
    if (!suffixePages.empty()) {
      const auto gzip = Lancer(Outil("gzip"), {"-dc", page.string()});
      ASSERT_EQ(gzip.statut, 0) << gzip.erreur;
      contenu = gzip.sortie;
    }
    EXPECT_OCTETS_EQ(essai::LireFichier(fs::path(SONBREL_DOCS) / (programme + ".1")), contenu);
  }
  EXPECT_OCTETS_EQ(essai::LireFichier(fs::path(SONBREL_DOCS) / "../README.md"),
                   essai::LireFichier(prefixe / "share/doc/sonbrel/README.md"));
}

TEST(PagesDeManuel, RenduesSansAvertissementEnQuatreVingtsColonnes) {
  const std::string man = Outil("man");
  if (man.empty()) GTEST_SKIP() << "man is not installed";
  // A UTF-8 terminal, and a plain ASCII one where the accents fall back.
  for (const std::string locale : {"C.UTF-8", "C"}) {
    for (const std::string programme : {"sonbrel", "sonbrele"}) {
      SCOPED_TRACE(programme + " in " + locale);
      const auto r =
          Lancer(man, {"--warnings", "-l", std::string(SONBREL_DOCS) + "/" + programme + ".1"},
                 {"MANWIDTH=80", "LC_ALL=" + locale});
      EXPECT_EQ(r.statut, 0);
      EXPECT_EQ(r.erreur, "");
      const auto lignes = Lignes(r.sortie);
      ASSERT_GT(lignes.size(), 100u);
      std::string titre = programme;
      std::transform(titre.begin(), titre.end(), titre.begin(),
                     [](char c) { return static_cast<char>(std::toupper(c)); });
      EXPECT_EQ(lignes.front().substr(0, titre.size() + 3), titre + "(1)");
      EXPECT_EQ(lignes[3], "       " + programme + " - " +
                               (programme == "sonbrel"
                                    ? "turn DAI files into WAV recordings of a DAI cassette"
                                    : "decode WAV recordings of DAI cassettes into DAI files"));
      for (const auto& ligne : lignes) EXPECT_LE(Colonnes(ligne), 80u) << ligne;
    }
  }
}

TEST(Paquet, DebianAvecSesFichiersEtSesChamps) {
  const std::string dpkgDeb = Outil("dpkg-deb");
  const std::string dpkg = Outil("dpkg");
  if (dpkgDeb.empty() || dpkg.empty()) GTEST_SKIP() << "dpkg is not installed";
  const auto architecture = Lancer(dpkg, {"--print-architecture"});
  ASSERT_EQ(architecture.statut, 0);
  const std::string arch = architecture.sortie.substr(0, architecture.sortie.find('\n'));

  essai::DossierTemporaire sortie;
  // Even a builder who keeps everything private makes a package whose folders
  // all users can read.
  const Umask umaskStrict(077);
  const auto cpack = Lancer(
      SONBREL_CPACK, {"-G", "DEB", "--config", std::string(SONBREL_BUILD) + "/CPackConfig.cmake",
                      "-B", sortie.chemin().string()});
  ASSERT_EQ(cpack.statut, 0) << cpack.sortie << cpack.erreur;
  const fs::path deb = sortie / ("sonbrel_" SONBREL_VERSION "-1_" + arch + ".deb");
  ASSERT_TRUE(fs::is_regular_file(deb)) << cpack.sortie;

  // Owner, permissions and path of every entry; sizes and dates vary.
  const auto contenu = Lancer(dpkgDeb, {"--contents", deb.string()});
  ASSERT_EQ(contenu.statut, 0) << contenu.erreur;
  std::set<std::string> entrees;
  for (const auto& ligne : Lignes(contenu.sortie)) {
    std::istringstream champs(ligne);
    std::string droits, proprietaire, taille, jour, heure, chemin;
    champs >> droits >> proprietaire >> taille >> jour >> heure >> chemin;
    entrees.insert(droits + " " + proprietaire + " " + chemin);
  }
  const std::set<std::string> attendu = {
      "drwxr-xr-x root/root ./usr/",
      "drwxr-xr-x root/root ./usr/bin/",
      "-rwxr-xr-x root/root ./usr/bin/sonbrel",
      "-rwxr-xr-x root/root ./usr/bin/sonbrele",
      "drwxr-xr-x root/root ./usr/share/",
      "drwxr-xr-x root/root ./usr/share/doc/",
      "drwxr-xr-x root/root ./usr/share/doc/sonbrel/",
      "-rw-r--r-- root/root ./usr/share/doc/sonbrel/README.md",
      "-rw-r--r-- root/root ./usr/share/doc/sonbrel/changelog.Debian.gz",
      "-rw-r--r-- root/root ./usr/share/doc/sonbrel/copyright",
      "drwxr-xr-x root/root ./usr/share/man/",
      "drwxr-xr-x root/root ./usr/share/man/man1/",
      "-rw-r--r-- root/root ./usr/share/man/man1/sonbrel.1" + suffixePages,
      "-rw-r--r-- root/root ./usr/share/man/man1/sonbrele.1" + suffixePages,
  };
  EXPECT_EQ(entrees, attendu);

  const auto champs = Lancer(dpkgDeb, {"--field", deb.string(), "Package", "Version",
                                       "Architecture", "Section", "Priority", "Description"});
  ASSERT_EQ(champs.statut, 0) << champs.erreur;
  const auto lignes = Lignes(champs.sortie);
  ASSERT_GE(lignes.size(), 7u) << champs.sortie;
  EXPECT_EQ(std::vector<std::string>(lignes.begin(), lignes.begin() + 6),
            (std::vector<std::string>{"Package: sonbrel", "Version: " SONBREL_VERSION "-1",
                                      "Architecture: " + arch, "Section: otherosfs",
                                      "Priority: optional", "Description: " SONBREL_DESCRIPTION}));

  const auto maintainer = Lancer(dpkgDeb, {"--field", deb.string(), "Maintainer"});
  EXPECT_TRUE(std::regex_match(maintainer.sortie, std::regex("[^<>\n]+ <[^<>@\n]+@[^<>@\n]+>\n")))
      << maintainer.sortie;
  // The C library always; the C++ runtime as soon as the programs use it.
  const auto depends = Lancer(dpkgDeb, {"--field", deb.string(), "Depends"});
  EXPECT_TRUE(std::regex_search(depends.sortie, std::regex("(^|, )libc6( |,|\n)")))
      << depends.sortie;

  // Debian's checker finds no error in it (warnings and notes aside).
  const std::string lintian = Outil("lintian");
  if (lintian.empty()) GTEST_SKIP() << "lintian is not installed";
  const auto verdict = Lancer(lintian, {"--no-tag-display-limit", deb.string()});
  std::string erreurs;
  for (const auto& ligne : Lignes(verdict.sortie))
    if (ligne.rfind("E: ", 0) == 0) erreurs += ligne + "\n";
  EXPECT_OCTETS_EQ("", erreurs);
}

}  // namespace
