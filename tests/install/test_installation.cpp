// What a user or a distributor does with a build: install it under a prefix
// and a staging folder, read the manual pages, make the Debian package.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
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

// Drives the finished build as its users would: it runs cmake, cpack, man and the dpkg tools as
// child processes through Lancer and compares what they leave in temporary folders, or print, with
// expectations written out here. Arborescence turns a real tree into a set of "mode path" strings
// and ArbreInstalle builds the expected set in the same form, so a missing entry, an extra one or
// a wrong mode shows up as a set difference. The permissions depend on the umask, which the
// children inherit, so an Umask object has to exist before the command that creates the files. The
// suffix of the manual pages is shared by the expected trees and by the code that reads a page
// back.
const std::string suffixePages = SONBREL_SUFFIXE_PAGES;

// Path of a tool on the PATH, empty when it is not there.
std::string Outil(const std::string& nom) {
  // The folders are tried in the order of PATH and the first hit is returned, as a shell would
  // choose.
  const char* path = std::getenv("PATH");
  std::istringstream dossiers(path != nullptr ? path : "/usr/bin:/bin");
  std::string dossier;
  while (std::getline(dossiers, dossier, ':')) {
    // An empty entry, as between the colons of "/bin::/usr/bin", means the current folder by POSIX
    // convention.
    const fs::path candidat = fs::path(dossier.empty() ? "." : dossier) / nom;
    if (access(candidat.c_str(), X_OK) == 0) return candidat.string();
  }
  return {};
}

// The umask of the commands that a test runs, for the length of the test.
class Umask {
 public:
  // umask() installs the new mask and returns the previous one, so a single call both sets and
  // saves. The mask belongs to the whole process, not to this object.
  explicit Umask(mode_t masque) : avant_(umask(masque)) {}
  ~Umask() { umask(avant_); }
  // A copy would put the old mask back when it is destroyed, while the test still relies on the
  // new one.
  Umask(const Umask&) = delete;
  Umask& operator=(const Umask&) = delete;

 private:
  mode_t avant_;
};

essai::Execution Lancer(const std::string& programme, std::vector<std::string> arguments,
                        std::vector<std::string> environnement = {}) {
  // The braces fill the launch description by position: program, an empty second member,
  // arguments, environment. Reordering the members of that struct would change what is passed
  // here.
  return essai::Executer({programme, "", std::move(arguments), std::move(environnement)});
}

std::vector<std::string> Lignes(const std::string& texte) {
  std::vector<std::string> lignes;
  std::istringstream flux(texte);
  // The newline at the end of the text adds no empty line: "a\nb\n" gives two lines, and an empty
  // text gives none.
  for (std::string ligne; std::getline(flux, ligne);) lignes.push_back(ligne);
  return lignes;
}

// Every file and folder below racine, relative to it, with its permissions.
std::set<std::string> Arborescence(const fs::path& racine) {
  std::set<std::string> entrees;
  for (const auto& e : fs::recursive_directory_iterator(racine)) {
    // The status is that of the entry itself; a symbolic link is not followed to its target.
    const auto droits = e.symlink_status().permissions();
    std::ostringstream ligne;
    // The mask keeps the permission bits together with set-user-ID, set-group-ID and sticky, in
    // octal. A usual folder reads "755 opt/dai/bin"; with the set-group-ID bit it would read "2755
    // opt/dai/bin" and no longer match.
    ligne << std::oct << static_cast<unsigned>(droits & fs::perms::mask) << ' '
          << e.path().lexically_relative(racine).string();
    entrees.insert(ligne.str());
  }
  return entrees;
}

// Width of a line as a terminal shows it: UTF-8 continuation bytes take no room.
std::size_t Colonnes(const std::string& ligne) {
  return static_cast<std::size_t>(std::count_if(ligne.begin(), ligne.end(), [](char c) {
    // The top two bits of a continuation byte are 10. For the bytes C3 A9 of an accented e, C3 &
    // C0 is C0 and counts, A9 & C0 is 80 and does not: one column.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// Names of the sections of a 64-bit little-endian ELF file; empty for any
// other content.
std::set<std::string> SectionsElf(const std::string& f) {
  // Reads n bytes at offset o as a little-endian number, from the highest byte down: 34 12 gives
  // 0x12, then 0x1234. Bytes past the end of the content count as 0, so a bad offset never indexes
  // outside the string.
  auto lire = [&f](std::uint64_t o, int n) {
    std::uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i)
      v = v << 8 | static_cast<unsigned char>(o + i < f.size() ? f[o + i] : 0);
    return v;
  };
  // A 64-bit ELF header takes 64 bytes; byte 4 is 2 for the 64-bit class and byte 5 is 1 for
  // little-endian. The magic is written as two literals because a hexadecimal escape takes every
  // hex digit that follows, and the E of ELF is one.
  if (f.size() < 64 ||
      f.compare(0, 4,
                "\x7F"
                "ELF") != 0 ||
      f[4] != 2 || f[5] != 1)
    return {};
  // Position, entry size and entry count of the section header table, at their offsets in the ELF
  // header. The next field read, at 0x3E, is the index of the section that holds the names.
  const std::uint64_t debut = lire(0x28, 8), taille = lire(0x3A, 2), nombre = lire(0x3C, 2);
  const std::uint64_t noms = lire(0x3E, 2);
  // The order matters: debut is compared with the size first, so the subtraction cannot wrap. The
  // product of two 16-bit values cannot overflow 64 bits. The last test also rejects a table of no
  // entries, since no index is below 0.
  if (taille < 0x28 || debut > f.size() || nombre * taille > f.size() - debut || noms >= nombre)
    return {};
  // Offset 0x18 of a section header holds the file position of its content, here the string table
  // of the names.
  const std::uint64_t table = lire(debut + noms * taille + 0x18, 8);
  std::set<std::string> sections;
  for (std::uint64_t i = 0; i < nombre; ++i) {
    // A header starts with the offset of its name inside that table: with the table at 1000 and an
    // offset of 27, the name runs from byte 1027 to the next NUL.
    const std::uint64_t nom = table + lire(debut + i * taille, 4);
    // Without a closing NUL, find gives npos and the count stays larger than the rest, so substr
    // stops at the end of the content.
    if (nom < f.size()) sections.insert(f.substr(nom, f.find('\0', nom) - nom));
  }
  return sections;
}

// A stripped program keeps neither its symbol table nor debugging information.
void VerifierDepouille(const fs::path& programme) {
  const auto sections = SectionsElf(essai::LireFichier(programme));
  // SectionsElf returns an empty set for anything it cannot read, and the loop below would then
  // pass without checking a thing. Requiring .text rules that out. The assertion leaves this
  // helper, not the test that called it.
  ASSERT_TRUE(sections.count(".text")) << programme << " is no ELF program";
  for (const auto& s : sections)
    EXPECT_TRUE(s != ".symtab" && s.rfind(".debug", 0) != 0) << programme << ": " << s;
}

// Every relative link of the installed guide leads to an installed file.
void VerifierLiens(const fs::path& guide) {
  const std::string texte = essai::LireFichier(guide);
  // Captures the target of a Markdown link up to its closing parenthesis. A colon or a # in the
  // target prevents the match, which leaves out web addresses and anchors: "](docs/tolerance.md)"
  // is checked, "](#usage)" is not.
  const std::regex lien(R"(\]\(([^)#:]+)\))");
  int liens = 0;
  for (auto m = std::sregex_iterator(texte.begin(), texte.end(), lien); m != std::sregex_iterator();
       ++m, ++liens) {
    EXPECT_TRUE(fs::is_regular_file(guide.parent_path() / (*m)[1].str())) << (*m)[1];
  }
  // A guide in which the pattern finds nothing would otherwise pass.
  EXPECT_GT(liens, 0);
}

// What `cmake --install` lays under a prefix, with the permissions of a umask of 022.
std::set<std::string> ArbreInstalle(const std::string& prefixe) {
  std::set<std::string> arbre;
  std::string dossier;
  // Each folder of the prefix is an entry of its own: "/opt/dai" gives "755 opt" and "755
  // opt/dai", and dossier ends as "opt/dai", without the leading slash, like the relative paths of
  // Arborescence.
  for (const auto& partie : fs::path(prefixe).relative_path()) {
    dossier += (dossier.empty() ? "" : "/") + partie.string();
    arbre.insert("755 " + dossier);
  }
  for (const std::string entree :
       {"755 /bin", "755 /bin/sonbrel", "755 /bin/sonbrele", "755 /share", "755 /share/doc",
        "755 /share/doc/sonbrel", "644 /share/doc/sonbrel/README.md", "755 /share/doc/sonbrel/docs",
        "644 /share/doc/sonbrel/docs/tolerance.md", "644 /share/doc/sonbrel/docs/page-web.png",
        "755 /share/man", "755 /share/man/man1"}) {
    // The first four characters are the mode and its space; the prefix goes in after them: "755
    // /bin" becomes "755 opt/dai/bin".
    arbre.insert(entree.substr(0, 4) + dossier + entree.substr(4));
  }
  for (const std::string page : {"sonbrel.1", "sonbrele.1"})
    arbre.insert("644 " + dossier + "/share/man/man1/" + page + suffixePages);
  return arbre;
}

TEST(Installation, PrefixeEtDestdirRespectes) {
  const Umask umaskUsuel(022);
  essai::DossierTemporaire destdir;
  // DESTDIR is put in front of the prefix, so the files land in the temporary folder under opt/dai
  // and the real /opt stays untouched.
  const auto r = Lancer(SONBREL_CMAKE, {"--install", SONBREL_BUILD, "--prefix", "/opt/dai"},
                        {"DESTDIR=" + destdir.chemin().string()});
  ASSERT_EQ(r.statut, 0) << r.sortie << r.erreur;

  EXPECT_EQ(Arborescence(destdir.chemin()), ArbreInstalle("/opt/dai"));

  const fs::path prefixe = destdir / "opt/dai";
  for (const std::string programme : {"sonbrel", "sonbrele"}) {
    SCOPED_TRACE(programme);
    const auto aide = Lancer((prefixe / "bin" / programme).string(), {"-h"});
    EXPECT_EQ(aide.statut, 0) << aide.erreur;
    VerifierDepouille(prefixe / "bin" / programme);

    // The installed page is the page of the sources, compressed or not.
    const fs::path page = prefixe / "share/man/man1" / (programme + ".1" + suffixePages);
    std::string contenu = essai::LireFichier(page);
    if (!suffixePages.empty()) {
      // With -dc gzip writes the text on its standard output and leaves the installed page in
      // place.
      const auto gzip = Lancer(Outil("gzip"), {"-dc", page.string()});
      ASSERT_EQ(gzip.statut, 0) << gzip.erreur;
      contenu = gzip.sortie;
    }
    EXPECT_OCTETS_EQ(essai::LireFichier(fs::path(SONBREL_DOCS) / (programme + ".1")), contenu);
  }
  EXPECT_OCTETS_EQ(essai::LireFichier(fs::path(SONBREL_DOCS) / "../README.md"),
                   essai::LireFichier(prefixe / "share/doc/sonbrel/README.md"));
  EXPECT_OCTETS_EQ(essai::LireFichier(fs::path(SONBREL_DOCS) / "tolerance.md"),
                   essai::LireFichier(prefixe / "share/doc/sonbrel/docs/tolerance.md"));
  VerifierLiens(prefixe / "share/doc/sonbrel/README.md");
}

// For whoever wants the programs only: a build without the tests needs no
// GoogleTest, and installs the same tree.
TEST(Installation, ProgrammesSeulsSansGoogleTest) {
  const Umask umaskUsuel(022);
  essai::DossierTemporaire construction, destdir;
  // Disabling the package makes find_package(GTest) report it as not found even on a machine that
  // has it, so a build that still needed it would show here.
  const auto configuration =
      Lancer(SONBREL_CMAKE, {"-S", SONBREL_SOURCES, "-B", construction.chemin().string(), "-G",
                             SONBREL_GENERATEUR, "-DCMAKE_CXX_COMPILER=" SONBREL_CXX,
                             "-DSONBREL_TESTS=OFF", "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON"});
  ASSERT_EQ(configuration.statut, 0) << configuration.sortie << configuration.erreur;
  const auto construire =
      Lancer(SONBREL_CMAKE, {"--build", construction.chemin().string(), "--parallel", "2"});
  ASSERT_EQ(construire.statut, 0) << construire.sortie << construire.erreur;
  const auto r =
      Lancer(SONBREL_CMAKE, {"--install", construction.chemin().string(), "--prefix", "/usr"},
             {"DESTDIR=" + destdir.chemin().string()});
  ASSERT_EQ(r.statut, 0) << r.sortie << r.erreur;
  EXPECT_EQ(Arborescence(destdir.chemin()), ArbreInstalle("/usr"));
  for (const std::string programme : {"sonbrel", "sonbrele"}) {
    const fs::path chemin = destdir / ("usr/bin/" + programme);
    VerifierDepouille(chemin);
    EXPECT_EQ(Lancer(chemin.string(), {"-h"}).statut, 0) << programme;
  }
}

TEST(PagesDeManuel, RenduesSansAvertissementEnQuatreVingtsColonnes) {
  const std::string man = Outil("man");
  if (man.empty()) GTEST_SKIP() << "man is not installed";
  // A UTF-8 terminal, and a plain ASCII one where the accents fall back.
  for (const std::string locale : {"C.UTF-8", "C"}) {
    for (const std::string programme : {"sonbrel", "sonbrele"}) {
      SCOPED_TRACE(programme + " in " + locale);
      // MANWIDTH fixes the width whatever terminal runs the test, and -l reads the page from the
      // sources, not an installed one. Formatting warnings arrive on the error stream, which is
      // why it has to be empty.
      const auto r =
          Lancer(man, {"--warnings", "-l", std::string(SONBREL_DOCS) + "/" + programme + ".1"},
                 {"MANWIDTH=80", "LC_ALL=" + locale});
      EXPECT_EQ(r.statut, 0);
      EXPECT_EQ(r.erreur, "");
      const auto lignes = Lignes(r.sortie);
      // Also guards the accesses to the first and the fourth line below.
      ASSERT_GT(lignes.size(), 100u);
      std::string titre = programme;
      std::transform(titre.begin(), titre.end(), titre.begin(),
                     [](char c) { return static_cast<char>(std::toupper(c)); });
      // The three extra characters are "(1)": for sonbrel the first 7 + 3 characters must be
      // SONBREL(1).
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
  // Cuts the newline after the name, which becomes part of the package's file name and of the
  // Architecture field below.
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
    // A line has six fields separated by runs of spaces; size, day and time are read just to reach
    // the path.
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
      "drwxr-xr-x root/root ./usr/share/doc/sonbrel/docs/",
      "-rw-r--r-- root/root ./usr/share/doc/sonbrel/docs/tolerance.md",
      "-rw-r--r-- root/root ./usr/share/doc/sonbrel/docs/page-web.png",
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
  // Six one-line fields and at least one line of the long description after the short one; this
  // also makes begin() + 6 valid below.
  ASSERT_GE(lignes.size(), 7u) << champs.sortie;
  EXPECT_EQ(std::vector<std::string>(lignes.begin(), lignes.begin() + 6),
            (std::vector<std::string>{"Package: sonbrel", "Version: " SONBREL_VERSION "-1",
                                      "Architecture: " + arch, "Section: otherosfs",
                                      "Priority: optional", "Description: " SONBREL_DESCRIPTION}));

  // Asked for a single field, dpkg-deb prints its value without the field name, so the pattern
  // starts directly with the maintainer's name and must match through the final newline.
  const auto maintainer = Lancer(dpkgDeb, {"--field", deb.string(), "Maintainer"});
  EXPECT_TRUE(std::regex_match(maintainer.sortie, std::regex("[^<>\n]+ <[^<>@\n]+@[^<>@\n]+>\n")))
      << maintainer.sortie;
  // The C library always; the C++ runtime as soon as the programs use it.
  const auto depends = Lancer(dpkgDeb, {"--field", deb.string(), "Depends"});
  // The separators on both sides keep a longer name such as libc6-dev from counting.
  EXPECT_TRUE(std::regex_search(depends.sortie, std::regex("(^|, )libc6( |,|\n)")))
      << depends.sortie;

  // Debian's checker finds no error in it (warnings and notes aside).
  const std::string lintian = Outil("lintian");
  // The checks above have run by now; a machine without lintian skips just this last step.
  if (lintian.empty()) GTEST_SKIP() << "lintian is not installed";
  // Without this option lintian may cut a long series of the same tag.
  const auto verdict = Lancer(lintian, {"--no-tag-display-limit", deb.string()});
  std::string erreurs;
  for (const auto& ligne : Lignes(verdict.sortie))
    if (ligne.rfind("E: ", 0) == 0) erreurs += ligne + "\n";
  // Comparing the collected lines with an empty text, not just counting them, puts the errors
  // themselves in the failure report.
  EXPECT_OCTETS_EQ("", erreurs);
}

}  // namespace
