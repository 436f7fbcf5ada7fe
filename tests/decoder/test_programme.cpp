/*
 * Runs the sonbrele program on small recordings in a temporary folder and compares what it leaves
 * with exact expectations: exit status, the two output streams and the files of the folder. A test
 * first writes its recordings and any obstacle, such as a directory sitting at an output's name,
 * then starts the program and builds the expected text from shared fragments. Folder contents are
 * compared as a map from name to bytes, so a stray, missing or altered file fails as surely as a
 * wrong message. The table tests make a fresh folder for each case, except the one for -e, whose
 * cases share a single folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "programme.hpp"
#include "support/programme.hpp"
#include "synthese.hpp"
#include "tape/dai.hpp"
#include "tape/latin1.hpp"

using namespace tape::litteraux;

namespace {

namespace fs = std::filesystem;
using essai::Aide;
using essai::Contenu;
using essai::EnTexte;
using essai::LireFichier;
using essai::RecordAbc;
using essai::Sonbrele;
using essai::TraceAbc;

using essai::T;
using essai::Tirets;
// Expected on standard output when -o is read with verbose mode already on. It ends in the dashes
// without a line end, because the trace of the first file or the end of the run follows directly.
const std::string Echo(const std::string& prefixe) {
  return Tirets + "\n" +
         T("Valeur du préfixe pour normalisation des noms de fichier en output :"_l1) + prefixe +
         "\n" + Tirets;
}
// Shared by two tests. It ends in a single newline, so the message of the next file can be
// appended to it as it stands.
const std::string OuvertureImpossible = T(
    "Fonction TraiterFichier : erreur d'ouverture du fichier wav en input, le nom est-il correct ?\n"_l1);

// Two runs on the same recording, one with the plain output name and one with a prefix. Both must
// yield the same record bytes under different names.
TEST(Sonbrele, TraceVerbeuseComplete) {
  essai::DossierTemporaire d;
  essai::EcrireEnregistrement(d / "01.wav", RecordAbc());
  const std::string wav = LireFichier(d / "01.wav");
  const std::string dai = EnTexte(RecordAbc());
  {
    const auto r = Sonbrele(d.chemin(), {"-v", "01.wav"});
    EXPECT_EQ(r.statut, 0);
    EXPECT_OCTETS_EQ(TraceAbc("01.wav") + "\nNOM DU FICHIER EN OUTPUT :01.dai\n" + Tirets + "\r\n",
                     r.sortie);
    EXPECT_OCTETS_EQ("", r.erreur);
    const std::map<std::string, std::string> attendu = {{"01.wav", wav}, {"01.dai", dai}};
    EXPECT_EQ(Contenu(d.chemin()), attendu);
  }
  // Without this removal the first run's output would still be there and the exact comparison
  // after the second run would find three files instead of two.
  fs::remove(d / "01.dai");
  {
    const auto r = Sonbrele(d.chemin(), {"-v", "-o", "QMX-002-2", "01.wav"});
    EXPECT_EQ(r.statut, 0);
    // The echo precedes the trace because the options are dealt with before the first file. The
    // name is built from the prefix QMX-002-2, the input's stem 01, the record's type in
    // hexadecimal (31) and its name (abc).
    EXPECT_OCTETS_EQ(Echo("QMX-002-2") + TraceAbc("01.wav") +
                         "\nNORMALISATION DU NOM DE FICHIER EN OUTPUT :QMX-002-2-01_31_abc.dai\n" +
                         Tirets + "\r\n",
                     r.sortie);
    EXPECT_OCTETS_EQ("", r.erreur);
    // No 01.dai is listed: in prefix mode a record decoded whole leaves nothing at the plain name.
    const std::map<std::string, std::string> attendu = {{"01.wav", wav},
                                                        {"QMX-002-2-01_31_abc.dai", dai}};
    EXPECT_EQ(Contenu(d.chemin()), attendu);
  }
}

// One command line and the whole of its expected effect. The inputs are not listed, since they
// must come through unchanged in each case.
struct CasCommande {
  const char* nom;
  std::vector<std::string> arguments;
  // Entries in the form NAME=value, handed to the program for this case alone.
  std::vector<std::string> environnement;
  // In this table 255 goes with a command line that gives no file name and no -h. A file that
  // cannot be opened still leaves 0.
  int statut;
  std::string sortie;
  std::string erreur;
  std::vector<std::string> crees;  // decoded files, each holding the abc record
};

// Options and names may be mixed, and the order matters in places: of two -o the last one wins (B,
// not A), and the prefix is echoed only if -v came before -o.
TEST(Sonbrele, LigneDeCommande) {
  // The help text is built for the name the program is started under, so this string and the one
  // given to Executer below must stay the same.
  const std::string aide = Aide("./sonbrele-x");
  // Help and complaints are expected on the error stream, even where -h gives status 0. A bad
  // option does not stop the run: with -x or a final -o lacking its value, a.wav is still decoded.
  const CasCommande cas[] = {
      {"no argument", {}, {}, 255, "", aide, {}},
      {"options only", {"-v"}, {}, 255, "", aide, {}},
      {"-h before a name", {"-h", "a.wav"}, {}, 0, "", aide, {}},
      {"-h after a name", {"a.wav", "-h"}, {}, 0, "", aide, {}},
      {"-o as the last word", {"-o"}, {}, 255, "", "option needs a value\n" + aide, {}},
      {"a name then -o without value",
       {"a.wav", "-o"},
       {},
       0,
       "",
       "option needs a value\n",
       {"a.dai"}},
      {"unknown option", {"-x", "a.wav"}, {}, 0, "", "unknown option: x\n", {"a.dai"}},
      {"-o twice", {"-o", "A", "-o", "B", "a.wav"}, {}, 0, "", "", {"B-a_31_abc.dai"}},
      {"-o then -v: no echo", {"-o", "P", "-v", "-h"}, {}, 0, "", aide, {}},
      {"-v then -o: echo", {"-v", "-o", "P", "-h"}, {}, 0, Echo("P"), aide, {}},
      {"-e with -h", {"-e", "-h", "a.wav"}, {}, 0, "", aide, {}},
      {"-e without a name", {"-e"}, {}, 255, "", aide, {}},
      {"a name that cannot be opened",
       {"absent.wav", "a.wav"},
       {},
       0,
       "",
       OuvertureImpossible,
       {"a.dai"}},
      {"POSIXLY_CORRECT: options end at the first name",
       {"a.wav", "-v"},
       {"POSIXLY_CORRECT=1"},
       0,
       "",
       "",
       {"a.dai", "-v.dai"}},
      {"permutation without POSIXLY_CORRECT",
       {"b.wav", "-o", "P"},
       {},
       0,
       "",
       "",
       {"P-b_31_abc.dai"}},
      {"-- ends the options", {"--", "-v"}, {}, 0, "", "", {"-v.dai"}},
      {"a lone - is a name", {"-"}, {}, 0, "", "", {"-.dai"}},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    essai::DossierTemporaire d;
    // Each case gets the same four recordings, two of them really called -v and -. A word taken as
    // a name thus leaves a file such as -v.dai, while the same word taken as an option leaves
    // none.
    for (const char* nom : {"a.wav", "b.wav", "-v", "-"}) {
      essai::EcrireEnregistrement(d / nom, RecordAbc());
    }
    // Taken before the run, so that the expected folder is this state plus the created files. An
    // input that was changed or removed would show up as a difference.
    const auto avant = Contenu(d.chemin());
    const auto r =
        essai::Executer({SONBRELE, "./sonbrele-x", c.arguments, c.environnement, d.chemin()});
    EXPECT_EQ(r.statut, c.statut);
    EXPECT_OCTETS_EQ(c.sortie, r.sortie);
    EXPECT_OCTETS_EQ(c.erreur, r.erreur);
    auto attendu = avant;
    for (const auto& nom : c.crees) attendu[nom] = EnTexte(RecordAbc());
    EXPECT_EQ(Contenu(d.chemin()), attendu);
  }
}

// Naming a file twice decodes it twice, and the second pass replaces the output of the first
// instead of adding to it or choosing another name.
TEST(Sonbrele, MemeFichierDeuxFoisRecreeLaSortie) {
  essai::DossierTemporaire d;
  essai::EcrireEnregistrement(d / "a.wav", RecordAbc());
  // Filler that is not a record, put where the output goes. The last check of the test wants
  // exactly one record there, so neither these bytes nor a second copy may remain.
  essai::EcrireFichier(d / "a.dai", std::string(100, 'x'));
  const auto r = Sonbrele(d.chemin(), {"-v", "a.wav", "a.wav"});
  EXPECT_EQ(r.statut, 0);
  const std::string une =
      TraceAbc("a.wav") + "\nNOM DU FICHIER EN OUTPUT :a.dai\n" + Tirets + "\r\n";
  // The two passes must print identical text: a position or a name carried over from the first
  // would alter the second.
  EXPECT_OCTETS_EQ(une + une, r.sortie);
  EXPECT_EQ(r.erreur, "");
  EXPECT_OCTETS_EQ(EnTexte(RecordAbc()), LireFichier(d / "a.dai"));
}

// Three files that fail at different stages in one run: at the very start of the input, at the
// last checksum, and on opening the output. A failure does not keep the next file from being
// handled, and the status stays 0 because -e is not given.
TEST(Sonbrele, EchecsParFichier) {
  essai::DossierTemporaire d;
  essai::EcrireFichier(d / "vide.wav", "");
  // Block 6 with a wrong checksum: decoded whole, but not renamed.
  auto faux = RecordAbc();
  // The last byte of the record is the checksum of block 6. The expected message shows the
  // computed value, 56 in hexadecimal, beside the 0 put here.
  faux.back() = 0x00;
  essai::EcrireEnregistrement(d / "faux.wav", faux);
  essai::EcrireEnregistrement(d / "dossier.wav", RecordAbc());
  // A directory already holds the plain output name, so the program cannot open its output file
  // there.
  fs::create_directory(d / "dossier.dai");
  const auto avant = Contenu(d.chemin());

  const auto r = Sonbrele(d.chemin(), {"-o", "P", "vide.wav", "faux.wav", "dossier.wav"});
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, "");
  // The messages follow the order of the names on the command line. Nothing separates them but the
  // line breaks that they carry themselves, so moving an argument means moving its text here.
  EXPECT_OCTETS_EQ(
      "Erreur de positionnement sur le chunk RIFF\n" +
          T("Fonction TraiterFichier : erreur dans le début de traitement du fichier wav en input.\n"_l1) +
          T("\r\n\t***\r\n\tFonction LireBloc : \r\n\t\tchecksum calculé 56 \r\n\t\tchecksum lu 0  "
            ":-("
            "\r\n\t\tN° d'échantillon après lecture du checksum : 112137"
            "\r\n\tFin de fonction LireBloc, position N° 112137"
            "\rFonction TraiterFichierDAI :           On tente tout de même d'écrire le bloc6 pour "
            "permettre une correction manuelle."
            "\nFonction TraiterFichier : *** Une erreur s'est produite dans TraiterFichierDAI()\n"
            "Fonction TraiterFichier : erreur d'ouverture du fichier dai en output !\n"_l1),
      r.erreur);
  auto attendu = avant;
  // The prefix P is not applied, since the record failed its check, and the bad checksum is stored
  // as it was read. The two other recordings leave no new file.
  attendu["faux.dai"] = EnTexte(faux);
  EXPECT_EQ(Contenu(d.chemin()), attendu);
}

// -e: the status and, after the last file, one line for each that failed,
// with the first message of its failure; without -e the run is as ever.
TEST(Sonbrele, StatutEtListeDesEchecs) {
  // One folder serves the whole table, so later cases run over the outputs of earlier ones. The
  // length 24 given for sansfmt.wav below is needed because its bytes include zeros, at which a
  // plain C string would end.
  essai::DossierTemporaire d;
  essai::EcrireEnregistrement(d / "a.wav", RecordAbc());
  essai::EcrireFichier(d / "vide.wav", "");
  // A data chunk where the fmt chunk should be: its message ends in the next.
  essai::EcrireFichier(d / "sansfmt.wav",
                       std::string("RIFF\x10\0\0\0WAVEdata\4\0\0\0\0\0\0\0", 24));
  auto faux = RecordAbc();
  faux.back() = 0x00;  // block 6's checksum
  essai::EcrireEnregistrement(d / "faux.wav", faux);
  // Decoded whole, but its label file cannot be written.
  essai::EcrireEnregistrement(d / "b.wav", RecordAbc());
  fs::create_directory(d / "b.labels.txt");

  // Two messages for one failure. Only the first of them is expected again in the closing list.
  const std::string vide =
      "Erreur de positionnement sur le chunk RIFF\n" +
      T("Fonction TraiterFichier : erreur dans le début de traitement du fichier wav en input.\n"_l1);
  const std::string fauxErreurs =
      T("\r\n\t***\r\n\tFonction LireBloc : \r\n\t\tchecksum calculé 56 \r\n\t\tchecksum lu 0  "
        ":-(\r\n\t\tN° d'échantillon après lecture du checksum : 112137"
        "\r\n\tFin de fonction LireBloc, position N° 112137"
        "\rFonction TraiterFichierDAI :           On tente tout de même d'écrire le bloc6 pour "
        "permettre une correction manuelle."
        "\nFonction TraiterFichier : *** Une erreur s'est produite dans TraiterFichierDAI()\n"_l1);
  const std::string etiquettes = T(
      "Fonction GererFichier : ANOMALIE, le fichier de labels b.labels.txt n'est pas un fichier, il n'est pas écrit !\n"_l1);
  // The chunk name is printed without a line end, so the next message runs on from it: the first
  // line of this failure is made of two messages.
  const std::string sansFmt = T(
      "\nChunk ID : dataProblème dans la lecture du chunk fmt\n"
      "Fonction TraiterFichier : erreur dans le début de traitement du fichier wav en input.\n"_l1);
  // In the order of the arguments: absent, vide, sansfmt, faux. The a.wav at either end decodes
  // and adds nothing, which also shows that decoding goes on after failures.
  const std::string messages = OuvertureImpossible + vide + sansFmt + fauxErreurs;
  // Each message is flattened to one line: leading line breaks go, and a run of CR, LF and tabs
  // becomes one space. "\r\n\t***\r\n\tFonction" thus turns into "*** Fonction", while the two
  // plain spaces before ":-(" stay. For faux.wav the text stops before "Fin de fonction", where
  // the next message starts.
  const std::string liste =
      T("Fichier absent.wav en échec : Fonction TraiterFichier : erreur d'ouverture du fichier "
        "wav en input, le nom est-il correct ?\n"
        "Fichier vide.wav en échec : Erreur de positionnement sur le chunk RIFF\n"
        "Fichier sansfmt.wav en échec : Chunk ID : dataProblème dans la lecture du chunk fmt\n"
        "Fichier faux.wav en échec : *** Fonction LireBloc : checksum calculé 56 checksum lu 0  "
        ":-( N° d'échantillon après lecture du checksum : 112137\n"_l1);
  struct Cas {
    const char* nom;
    std::vector<std::string> arguments;
    int statut;
    std::string erreur;
  };
  // The position of -e among the names does not matter: it also covers the files named before it.
  // A label file that cannot be written counts as a failure of its recording although the record
  // itself was decoded.
  const Cas cas[] = {
      {"without -e",
       {"a.wav", "absent.wav", "vide.wav", "sansfmt.wav", "faux.wav", "a.wav"},
       0,
       messages},
      {"-e",
       {"a.wav", "absent.wav", "-e", "vide.wav", "sansfmt.wav", "faux.wav", "a.wav"},
       1,
       messages + liste},
      {"-e, every file decoded", {"-e", "a.wav", "a.wav"}, 0, ""},
      {"-e, a label file not written",
       {"-e", "-l", "b.wav"},
       1,
       etiquettes +
           T("Fichier b.wav en échec : Fonction GererFichier : ANOMALIE, le fichier de labels "
             "b.labels.txt n'est pas un fichier, il n'est pas écrit !\n"_l1)},
      {"-l without -e", {"-l", "b.wav"}, 0, etiquettes},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    const auto r = Sonbrele(d.chemin(), c.arguments);
    EXPECT_EQ(r.statut, c.statut);
    EXPECT_OCTETS_EQ("", r.sortie);
    EXPECT_OCTETS_EQ(c.erreur, r.erreur);
  }
  EXPECT_OCTETS_EQ(EnTexte(RecordAbc()), LireFichier(d / "a.dai"));
  EXPECT_OCTETS_EQ(EnTexte(faux), LireFichier(d / "faux.dai"));
}

// A record name or prefix that the file system could refuse, and the file name that must come of
// it.
struct CasNomNormalise {
  const char* cas;
  std::string prefixe;
  std::string nomRecord;
  std::string erreur;
  std::string sortie;  // the name that the decoded record takes
};

TEST(Sonbrele, NomsNormalisesQueLeSystemeDeFichiersPrend) {
  // Longer than the 255 bytes that common file systems allow for one name, so no shortening of the
  // record's name alone can make it fit.
  const std::string q300(300, 'Q');
  // Each control byte becomes one space: the four after LINE2 give the four spaces before .dai.
  // The long name is cut to 243 letters, as 8 for "P-01_31_", 243 and 4 for ".dai" make 255. The
  // prefix is never cut: with 300 letters the rename fails and the plain name stays.
  const CasNomNormalise cas[] = {
      {"contrôles", "P", "LINE1\nLINE2\r\x12\x7F\x01", "", "P-01_31_LINE1 LINE2    .dai"},
      {"nom trop long coupé", "P", std::string(300, 'N'), "",
       "P-01_31_" + std::string(243, 'N') + ".dai"},
      {"renommage impossible", q300, "abc",
       T("Fonction GererFichier : ANOMALIE, le fichier dai en output 01.dai ne peut pas être renommé "_l1) +
           q300 + "-01_31_.dai [File name too long], il garde son nom !\n",
       "01.dai"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.cas);
    essai::DossierTemporaire d;
    const std::vector<std::uint8_t> nom(c.nomRecord.begin(), c.nomRecord.end());
    const auto record = tape::ComposerRecord(0x31, nom, {}, {});
    essai::EcrireEnregistrement(d / "01.wav", record);
    auto attendu = Contenu(d.chemin());
    const auto r = Sonbrele(d.chemin(), {"-o", c.prefixe, "01.wav"});
    EXPECT_EQ(r.statut, 0);
    EXPECT_OCTETS_EQ("", r.sortie);
    EXPECT_OCTETS_EQ(c.erreur, r.erreur);
    // Only the file name is adapted. The record inside keeps its name bytes as recorded, control
    // bytes and all 300 letters included.
    attendu[c.sortie] = EnTexte(record);
    EXPECT_EQ(Contenu(d.chemin()), attendu);
  }
}

}  // namespace

namespace {

struct CasFichierGarde {
  const char* cas;
  std::vector<std::string> arguments;
  bool complet;        // the recording holds a record that decodes whole
  std::string garde;   // the user's file, at the output's plain name
  std::string sortie;  // where the decoded record goes
  std::string resume;  // the account of a side
};

// A user's program that bears the output's plain name survives prefix mode
// byte for byte: a record decoded whole goes straight to its normalised
// name, a partial one beside the user's complete record.
TEST(Sonbrele, LeFichierDeLUtilisateurAuNomSimpleSurvitAuModePrefixe) {
  // The user's file is itself a well-formed record, with another name and other data than the
  // decoded one, so a mix-up between the two would show in the bytes.
  const std::vector<std::uint8_t> nom = {'K', 'E', 'E', 'P'};
  const std::uint8_t donnees[] = {1, 2, 3};
  const std::string programme = EnTexte(tape::ComposerRecord(0x31, nom, donnees, {}));
  auto faux = RecordAbc();
  faux.back() = 0x00;
  const std::string side = T("Fichier 01.wav : 1 record trouvé, 1 décodé (1), 0 en échec.\r\n"_l1);
  const std::string sideEchec =
      T("Fichier 01.wav : 1 record trouvé, 0 décodé, 1 en échec (1).\r\n"_l1);
  // With -a the record's number joins the stem, giving 01-01 in both the plain and the normalised
  // name. A failed record takes neither form but goes to the name in .incomplet.dai.
  const CasFichierGarde cas[] = {
      {"whole", {"-o", "P", "01.wav"}, true, "01.dai", "P-01_31_abc.dai", ""},
      {"whole, verbose", {"-v", "-o", "P", "01.wav"}, true, "01.dai", "P-01_31_abc.dai", ""},
      {"failed", {"-o", "P", "01.wav"}, false, "01.dai", "01.incomplet.dai", ""},
      {"side, whole", {"-a", "-o", "P", "01.wav"}, true, "01-01.dai", "P-01-01_31_abc.dai", side},
      {"side, failed",
       {"-a", "-o", "P", "01.wav"},
       false,
       "01-01.dai",
       "01-01.incomplet.dai",
       sideEchec},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.cas);
    essai::DossierTemporaire d;
    const auto record = c.complet ? RecordAbc() : faux;
    essai::EcrireEnregistrement(d / "01.wav", record);
    essai::EcrireFichier(d / c.garde, programme);
    const auto r = Sonbrele(d.chemin(), c.arguments);
    EXPECT_EQ(r.statut, 0);
    auto fichiers = Contenu(d.chemin());
    fichiers.erase("01.wav");
    const std::map<std::string, std::string> attendu = {{c.garde, programme},
                                                        {c.sortie, EnTexte(record)}};
    EXPECT_EQ(fichiers, attendu);
    // The verbose case is recognised by its first argument, so -v must come first in such a case.
    // That order is also what makes the program echo the prefix.
    if (c.arguments[0] == "-v") {
      EXPECT_OCTETS_EQ(Echo("P") + TraceAbc("01.wav") +
                           "\nNORMALISATION DU NOM DE FICHIER EN OUTPUT :P-01_31_abc.dai\n" +
                           Tirets + "\r\n",
                       r.sortie);
    } else {
      EXPECT_OCTETS_EQ(c.resume, r.sortie);
    }
    const std::string garde =
        T("Fonction GererFichier : le fichier dai en output "_l1) + c.garde +
        T(" contient déjà un record complet, il est gardé ; le record incomplet est écrit dans "_l1) +
        c.sortie + "\n";
    // Everything on the error stream before the last message, assumed to be as long as garde. The
    // minimum keeps the unsigned subtraction from wrapping when the stream is shorter, as it is
    // when the record is whole and nothing is said.
    const std::string erreur =
        r.erreur.substr(0, r.erreur.size() - std::min(r.erreur.size(), garde.size()));
    if (c.complet) {
      EXPECT_OCTETS_EQ("", r.erreur);
    } else {
      // The failure's own messages, then where the partial record went.
      EXPECT_OCTETS_EQ(garde, r.erreur.substr(erreur.size()));
      EXPECT_NE(erreur.find(T("Une erreur s'est produite dans TraiterFichierDAI()\n"_l1)),
                std::string::npos);
    }
  }
}

}  // namespace
