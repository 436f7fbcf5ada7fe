// The command line and the console: help screens, options, output names and the
// verbose account, each compared whole.
#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <numeric>

#include "encoder/principal.hpp"
#include "reference.hpp"
#include "support/programme.hpp"
#include "tape/console.hpp"
#include "tape/dai.hpp"
#include "tape/format.hpp"
#include "tape/latin1.hpp"
#include "tape/nom_fichier.hpp"

using namespace tape::litteraux;

namespace essai {
namespace {

// Starts the converter on small inputs in a temporary folder and compares both output streams, the
// exit status and the WAV files left there with expected values. The one-line pieces that come
// first are joined into the help and error screens, and tables of cases pair arguments with those
// screens or with conversion lines. The verbose account is rebuilt from the input bytes by
// SortieF1R1V1. Two tests work in process instead: one on the cutting of extensions, one calling
// the entry point twice with a console kept in memory.
const std::string S = "*********************************************************\n";
const std::string H = "*          -h ==> help                                  *\n";
const std::string V = "*          -v ==> verbose mode                          *\n";
const std::string O = "*          -o optim ==> optimisation wav                *\n";
const std::string P =
    "*          optim =   F1R1V1|F1R1V2|F1R1V3               *\n"
    "*                   |F2R1V1|F2R1V2|F2R1V3               *\n"
    "*                   |F2R2V1|F2R2V2|F2R2V3               *\n"
    "*                   |F3R2V1|F3R2V2|F3R2V3               *\n";
const std::string Q = "*          -e ==> exit status and list of failed files  *\n";
const std::string E = "*=======================================================*\n";
const std::string B = "*                                                       *\n";
const std::string X =
    "* Examples : sonbrel -o F1R1V1 zunk.dai                 *\n"
    "*            sonbrel zunk.dai                           *\n"
    "*            sonbrel -o F1R1V2 *.dai                    *\n";
const std::string N = "* No argument = nothing to do, enter the correct syntax !*\n";
const std::string W = "* Enter the correct syntax !!!                          *\n";

// The closing star follows the text directly, without padding, so a longer program name makes this
// line longer than the rest of the frame.
std::string U(const std::string& programme) {
  return "* usage: " + programme + " [-vh] -o optim name [name ...] *\n";
}
// Only this screen has the -v and -e lines; the two error screens below leave them out and add the
// examples.
std::string Aide(const std::string& programme = "sonbrel") {
  return S + U(programme) + H + V + O + P + Q + S;
}
std::string SansFichier() {
  return S + N + E + U("sonbrel") + H + O + P + B + X + S;
}
// Differs from SansFichier in one line, W in place of N, so the two refusals can be told apart
// only there.
std::string MauvaisProfil() {
  return S + W + E + U("sonbrel") + H + O + P + B + X + S;
}

// The accent is the single Latin-1 byte E9. There is no line end, so in the expected outputs the
// next message or conversion line follows on the same line.
const std::string ErreurOuverture = "Erreur d'ouverture du fichier DAI input, v\xE9rifiez le nom.";

// Looks at the folder's direct entries only. A file named just ".wav" would not count, since
// std::filesystem gives a name that only starts with a dot an empty extension.
bool AucunWav(const std::filesystem::path& dossier) {
  for (const auto& f : std::filesystem::directory_iterator(dossier))
    if (f.path().extension() == ".wav") return false;
  return true;
}

struct CasEcran {
  std::vector<std::string> arguments;
  std::string sortie;
  // The screens are expected here, on the error stream, while complaints about a single option go
  // to standard output.
  std::string erreur;
  // 255 is how a parent process sees a result of -1, since an exit status keeps only the low eight
  // bits.
  int statut;
  std::vector<std::string> environnement = {};
  std::string argv0 = "sonbrel";
};

TEST(LigneDeCommande, EcransDAideEtStatuts) {
  // Options are taken in order and -h ends the run: "-x" before it is reported, "-x" after it is
  // not. A missing file name counts before a bad profile, so "-o F9" alone gives the screen for no
  // file. A trailing space is enough to make a profile name unknown.
  const CasEcran cas[] = {
      {{"-h"}, "", Aide(), 0},
      {{"-v", "-h", "a.dai"}, "", Aide(), 0},
      {{"a.dai", "-h", "-x"}, "", Aide(), 0},
      {{"-x", "-h"}, "unknown option: x\n", Aide(), 0},
      {{"-h"}, "", Aide("./outils/sonbrel"), 0, {}, "./outils/sonbrel"},
      {{}, "", SansFichier(), 255},
      {{"-v"}, "", SansFichier(), 255},
      {{"-o"}, "option needs a value\n", SansFichier(), 255},
      {{"-o", "F9"}, "", SansFichier(), 255},
      {{"-o", "F9", "a.dai"}, "", MauvaisProfil(), 255},
      {{"-o", "F1R1V1 ", "a.dai"}, "", MauvaisProfil(), 255},
      {{"a.dai", "-o", "f4r1v1"}, "", MauvaisProfil(), 255},
      {{"-e", "-h", "a.dai"}, "", Aide(), 0},
      {{"-e"}, "", SansFichier(), 255},
      {{"-e", "-o", "F9", "a.dai"}, "", MauvaisProfil(), 255},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    DossierTemporaire dossier;
    // A valid input is there in every case, so the absence of a WAV file comes from the refusal
    // and not from a missing a.dai.
    EcrireFichier(dossier / "a.dai", "1");
    // argv0 is set apart from the path that is run, which shows that the usage line takes its name
    // from argv[0].
    Lancement l{.programme = Sonbrel(), .argv0 = c.argv0, .arguments = c.arguments};
    l.dossier = dossier.chemin();
    const Execution e = Executer(l);
    EXPECT_OCTETS_EQ(c.sortie, e.sortie);
    EXPECT_OCTETS_EQ(c.erreur, e.erreur);
    EXPECT_EQ(e.statut, c.statut);
    EXPECT_TRUE(AucunWav(dossier.chemin()));
  }
}

// The error stream and the status have no field: the loop expects an empty stream and 0 for every
// row, even where an input is absent.
struct CasOption {
  std::vector<std::string> arguments;
  std::string sortie;
  std::map<std::string, std::size_t> wav;  // files expected, with their sizes
  std::vector<std::string> environnement = {};
};

// The size of a WAV file tells which profile made it: in F1R1V1 an empty input gives 257552 bytes
// and one byte adds 1088, hence 258640. The rows show that case does not matter, that the last -o
// wins and that a -o without value leaves the default. With POSIXLY_CORRECT set, options end at
// the first file name, so "-o" and "F3R2V3" are then taken as two absent files.
TEST(LigneDeCommande, OptionsEtNomsDeFichiers) {
  // a.dai and b.dai hold the byte 0x31; so do files named "-v" and "-".
  constexpr std::size_t F1R1V1 = 258640, F2R1V1 = 129162 + 576, F3R2V3 = 6685;
  const CasOption cas[] = {
      {{"-o", "f2r1v1", "a.dai", "b.dai"},
       "a. ==> a.wav\nb. ==> b.wav\n",
       {{"a.wav", F2R1V1}, {"b.wav", F2R1V1}}},
      {{"-o", "F2r1V1", "a.dai"}, "a. ==> a.wav\n", {{"a.wav", F2R1V1}}},
      {{"a.dai"}, "a. ==> a.wav\n", {{"a.wav", F1R1V1}}},
      {{"a.dai", "-o"}, "option needs a value\na. ==> a.wav\n", {{"a.wav", F1R1V1}}},
      {{"-x", "a.dai"}, "unknown option: x\na. ==> a.wav\n", {{"a.wav", F1R1V1}}},
      {{"a.dai", "-o", "F3R2V3"}, "a. ==> a.wav\n", {{"a.wav", F3R2V3}}},
      {{"-o", "F1R1V2", "-o", "f3r2v3", "a.dai"}, "a. ==> a.wav\n", {{"a.wav", F3R2V3}}},
      {{"--", "-v"}, "-v. ==> -v.wav\n", {{"-v.wav", F1R1V1}}},
      {{"-"}, "-. ==> -.wav\n", {{"-.wav", F1R1V1}}},
      {{"absent.dai", "a.dai"}, ErreurOuverture + "a. ==> a.wav\n", {{"a.wav", F1R1V1}}},
      // The banner comes before the input is opened; the message ends without a line end.
      {{"-v", "-o", "F3R2V3", "absent.dai", "autre.dai"},
       Banniere(ProfilsPublies[11]) + ErreurOuverture + Banniere(ProfilsPublies[11]) +
           ErreurOuverture,
       {}},
      {{"a.dai", "-o", "F3R2V3"},
       "a. ==> a.wav\n" + ErreurOuverture + ErreurOuverture,
       {{"a.wav", F1R1V1}},
       {"POSIXLY_CORRECT=1"}},
      {{"a.dai", "-h"},
       "a. ==> a.wav\n" + ErreurOuverture,
       {{"a.wav", F1R1V1}},
       {"POSIXLY_CORRECT=1"}},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(testing::PrintToString(c.arguments) + testing::PrintToString(c.environnement));
    DossierTemporaire dossier;
    for (const char* nom : {"a.dai", "b.dai", "-v", "-"}) EcrireFichier(dossier / nom, "1");
    const Execution e = LancerSonbrel(dossier.chemin(), c.arguments, c.environnement);
    EXPECT_OCTETS_EQ(c.sortie, e.sortie);
    EXPECT_EQ(e.erreur, "");
    EXPECT_EQ(e.statut, 0);
    // Comparing whole maps also catches a WAV file that should not be there, not just a missing
    // one or a wrong size.
    std::map<std::string, std::size_t> wav;
    for (const auto& f : std::filesystem::directory_iterator(dossier.chemin()))
      if (f.path().extension() == ".wav") wav[f.path().filename().string()] = f.file_size();
    EXPECT_EQ(wav, c.wav);
  }
}

// -e: the status and, after the last file, one line on the error stream for
// each that failed, with the first message of its failure; without -e the run
// is as ever.
TEST(LigneDeCommande, StatutEtListeDesEchecs) {
  DossierTemporaire dossier;
  EcrireFichier(dossier / "a.dai", "1");
  // The name is that of an input but it is a folder, so the failure comes from what it is and not
  // from its absence.
  std::filesystem::create_directory(dossier / "rep.dai");
  EcrireFichier(dossier / "x.wav", "1");  // its output would be itself
  // Messages follow the order of the names. rep.dai and x.wav each write a precise message and
  // then the general one, and the second a.dai shows that the run goes on after failures.
  const std::string sortie =
      "a. ==> a.wav\n" + ErreurOuverture +
      T("Fichier DAI input rep.dai illisible : ce n'est pas un fichier.\n"_l1) + ErreurOuverture +
      T("Le fichier wav en output x.wav est le fichier DAI input lui-même, il n'est pas "
        "écrasé.\nErreur d'ouverture du fichier wav en output\n"_l1) +
      "a. ==> a.wav\n";
  // Only the first message of each failure is kept, so the general line that follows it for
  // rep.dai and x.wav is left out. The message for absent.dai, which has no line end on standard
  // output, gets one here.
  const std::string liste =
      T("Fichier absent.dai en échec : Erreur d'ouverture du fichier DAI input, vérifiez le nom.\n"
        "Fichier rep.dai en échec : Fichier DAI input rep.dai illisible : ce n'est pas un "
        "fichier.\n"
        "Fichier x.wav en échec : Le fichier wav en output x.wav est le fichier DAI input "
        "lui-même, il n'est pas écrasé.\n"_l1);
  const std::vector<std::string> noms = {"a.dai", "absent.dai", "rep.dai", "x.wav", "a.dai"};
  struct Cas {
    std::vector<std::string> arguments;
    int statut;
    std::string sortie;
    std::string erreur;
  };
  // Without -e the status stays 0 in spite of three failures. The second row puts -e between the
  // names, which must change neither their order nor the standard output.
  const Cas cas[] = {
      {noms, 0, sortie, ""},
      {{"a.dai", "absent.dai", "rep.dai", "-e", "x.wav", "a.dai"}, 1, sortie, liste},
      {{"-e", "a.dai", "a.dai"}, 0, "a. ==> a.wav\na. ==> a.wav\n", ""},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const Execution e = LancerSonbrel(dossier.chemin(), c.arguments);
    EXPECT_EQ(e.statut, c.statut);
    EXPECT_OCTETS_EQ(c.sortie, e.sortie);
    EXPECT_OCTETS_EQ(c.erreur, e.erreur);
    // The folder serves all the cases, so x.wav must come through each run unchanged or the next
    // one would start from another input.
    EXPECT_EQ(LireFichier(dossier / "x.wav"), "1");
  }
}

TEST(NomDeSortie, TableDesNoms) {
  DossierTemporaire dossier;
  // The dot in this folder's name must not be taken for the start of an extension when the file
  // itself has none.
  std::filesystem::create_directory(dossier / "cas.old");
  // On Windows the backslash is a separator: cas\zunk.dai is in the folder cas.
  if (!SystemePosix) std::filesystem::create_directory(dossier / "cas");
  const std::vector<std::string> noms = {"zunk.dai",     "zunk",          "zunk.", "zunk.old.dai",
                                         "cas.old/zunk", "cas\\zunk.dai", ".dai"};
  // The inputs are empty, so each output has the same size, 257552 bytes: the 44 of the header and
  // 257508 of fixed signal.
  for (const auto& nom : noms) EcrireFichier(dossier / nom, "");
  const Execution e = LancerSonbrel(dossier.chemin(), noms);
  EXPECT_OCTETS_EQ(std::string("zunk. ==> zunk.wav\n"
                               "zunk. ==> zunk.wav\n"
                               "zunk. ==> zunk.wav\n"
                               "zunk.old. ==> zunk.old.wav\n"
                               "cas.old/zunk. ==> cas.old/zunk.wav\n"
                               "cas\\zunk. ==> cas\\zunk.wav\n"
                               ". ==> .wav\n"),
                   e.sortie);
  // Seven inputs leave five files, since the first three names all lead to zunk.wav and each
  // conversion replaces the one before.
  for (const char* wav : {"zunk.wav", "zunk.old.wav", "cas.old/zunk.wav", "cas\\zunk.wav", ".wav"})
    EXPECT_EQ(LireFichier(dossier / wav).size(), 257552u) << wav;
}

// The result always ends with a dot, ready for "wav" to be added: the text after the last dot of
// the file name goes, and a name without a dot gets one. Dots before the last separator do not
// count, so "tape.d/rec" becomes "tape.d/rec.".
TEST(NomDeSortie, ExtensionCoupee) {
  const std::pair<std::string, std::string> cas[] = {
      {"zunk.dai", "zunk."},
      {"zunk", "zunk."},
      {"zunk.", "zunk."},
      {"zunk.old.dai", "zunk.old."},
      {"cas.old/zunk", "cas.old/zunk."},
      {"cas\\zunk.dai", "cas\\zunk."},
      {".dai", "."},
      {"01.wav", "01."},
      {"tape.d/rec", "tape.d/rec."},
      {"a.", "a."},
      {"a", "a."},
      {"", "."},
      {"/", "/."},
      {"d/.x", "d/."},
  };
  for (const auto& [nom, garde] : cas) EXPECT_EQ(tape::CouperExtension(nom), garde) << nom;
}

// The account of one file converted with -v in the reference profile.
std::string SortieF1R1V1(const std::string& dai, const std::string& type, int longueurNom,
                         const std::string& nom) {
  const std::uint64_t n = dai.size();
  // The cast keeps bytes from 80h up from being sign-extended: C8h has three 1 bits, but widened
  // to 32 bits as a negative char it would count 27.
  const std::uint64_t uns = std::accumulate(
      dai.begin(), dai.end(), std::uint64_t{0},
      [](std::uint64_t s, char c) { return s + std::popcount(static_cast<unsigned char>(c)); });
  // The time is the size of the signal over 88200 bytes per second. For 16 bytes that is (257508 +
  // 17408) / 88200 = 3.117, shown as " 3.12".
  const Compte compte{.nomTravail = "d.",
                      .n = n,
                      .uns = uns,
                      .octetsDonnees = 1088 * n,
                      .temps = tape::Formater("%5.2f", (257508.0 + 1088.0 * n) / 88200),
                      .type = type,
                      .longueurNom = longueurNom,
                      .nom = nom};
  return SortieVerbeuse(ProfilsPublies[0], compte);
}

// Puts the given name in the first block and leaves the two data blocks empty.
std::string Record(std::uint8_t type, const std::string& nom) {
  return EnTexte(
      tape::ComposerRecord(type, std::vector<std::uint8_t>(nom.begin(), nom.end()), {}, {}));
}

struct CasCompte {
  const char* cas;
  std::string dai;
  // The first byte in hexadecimal, right-aligned on six columns. A byte from 80h up is shown
  // sign-extended, so C8h takes eight digits and overflows the column.
  std::string type;
  // The length the record announces, not the number of bytes shown; it stays 0 for a type that is
  // not recognised.
  int longueurNom;
  // At most 63 bytes of the name, cut earlier by a zero byte or by the end of the file, or else
  // the warning that the input is not a DAI file.
  std::string nom;
};

TEST(Compte, EnTeteDuRecord) {
  // Runs through 90 printable characters and starts again, so the name has no zero byte that would
  // cut it before the limit of 63.
  std::string cent;
  for (int i = 0; i < 100; ++i) cent += static_cast<char>('!' + i % 90);
  // The length is in bytes 1 and 2, high byte first, and the name starts at byte 4: 00 C8
  // announces 200, yet only "ab" is shown when the file ends there.
  const CasCompte cas[] = {
      {"texte", "A la claire fontaine\r\n", "    41", 0, AttentionPasDai},
      {"nom de 100 octets", Record('0', cent), "    30", 100, cent.substr(0, 63)},
      {"longueur 200, fichier court", Octets({0x32, 0x00, 0xC8, 0x00}) + std::string(70, 'x'),
       "    32", 200, std::string(63, 'x')},
      {"longueur 200, nom coupé par la fin", Octets({0x32, 0x00, 0xC8, 0x00, 'a', 'b'}), "    32",
       200, "ab"},
      {"zéro dans le nom", Record('1', std::string("ab\0de", 5)), "    31", 5, "ab"},
      {"type C8", Record(0xC8, "abc"), "ffffffc8", 0, AttentionPasDai},
      {"type 80", Record(0x80, "abc"), "ffffff80", 0, AttentionPasDai},
      {"type 7F", Record(0x7F, "abc"), "    7f", 0, AttentionPasDai},
      {"nom Latin-1", Record('2', "\xE9t\xE9"), "    32", 3, "\xE9t\xE9"},
      {"longueur incomplète", Octets({0x31, 0x00}), "    31", 0, ""},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.cas);
    DossierTemporaire dossier;
    EcrireFichier(dossier / "d.dai", c.dai);
    const Execution e = LancerSonbrel(dossier.chemin(), {"-v", "d.dai"});
    EXPECT_OCTETS_EQ(SortieF1R1V1(c.dai, c.type, c.longueurNom, c.nom), e.sortie);
    // The account does not affect the conversion: inputs that get the warning are still encoded
    // byte for byte.
    EXPECT_OCTETS_EQ(WavReference(ProfilsPublies[0], c.dai), LireFichier(dossier / "d.wav"));
  }
}

// In process, as a fuzzer drives it: each run starts the option parser afresh, and the
// journal keeps the order of the two streams.
TEST(Principal, DeuxAppelsDansLeMemeProcessus) {
  // The arguments are taken by value because argv needs writable characters; they live until the
  // call returns. The closing null pointer is what main would receive.
  auto lancer = [](std::vector<std::string> arguments, tape::ConsoleMemoire& console) {
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    return sonbrel::Principal(static_cast<int>(arguments.size()), argv.data(), console);
  };
  tape::ConsoleMemoire premiere;
  EXPECT_EQ(lancer({"sonbrel", "-x", "-h"}, premiere), 0);
  EXPECT_OCTETS_EQ("unknown option: x\n" + Aide(), premiere.journal);
  tape::ConsoleMemoire seconde;
  // The result is seen here as it is returned; a parent process would read 255.
  EXPECT_EQ(lancer({"sonbrel", "-v"}, seconde), -1);
  EXPECT_OCTETS_EQ(SansFichier(), seconde.erreur);
  EXPECT_EQ(seconde.sortie, "");
}

}  // namespace
}  // namespace essai
