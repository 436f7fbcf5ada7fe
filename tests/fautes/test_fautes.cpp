// Faults from outside, through the real programs: the disk fills, an input is
// gone, is a folder or a FIFO, an output exists, cannot be made or is a FIFO,
// the same name comes twice. Each program reports, goes on with the next name,
// and leaves every file it should not touch as it was, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/programme.hpp"
#include "tape/dai.hpp"
#include "tape/latin1.hpp"

using namespace tape::litteraux;

namespace {

namespace fs = std::filesystem;

using essai::T;

// Every entry of a folder and below: a file by its bytes, anything else by its
// kind, so that a FIFO is never opened.
std::map<std::string, std::string> Instantane(const fs::path& dossier) {
  std::map<std::string, std::string> entrees;
  for (const auto& e : fs::recursive_directory_iterator(dossier)) {
    const std::string nom = fs::relative(e.path(), dossier).string();
    const auto etat = e.symlink_status();
    if (fs::is_symlink(etat)) {
      entrees[nom] = "-> " + fs::read_symlink(e.path()).string();
    } else if (fs::is_regular_file(etat)) {
      entrees[nom] = essai::LireFichier(e.path());
    } else if (fs::is_directory(etat)) {
      entrees[nom] = "<dossier>";
    } else if (fs::is_fifo(etat)) {
      entrees[nom] = "<fifo>";
    } else {
      entrees[nom] = "<autre>";
    }
  }
  return entrees;
}

essai::Execution Lancer(const char* programme, const fs::path& dossier,
                        std::vector<std::string> arguments, std::uint64_t limite = 0) {
  essai::Lancement l;
  l.programme = programme;
  l.argv0 = fs::path(programme).filename().string();
  l.arguments = std::move(arguments);
  l.dossier = dossier;
  l.limiteFichier = limite;
  l.delaiMax = 10;
  return essai::Executer(l);
}

// The record of type 31h named abc with two empty data blocks.
const std::string& Abc() {
  static const std::string record = [] {
    const std::uint8_t nom[] = {'a', 'b', 'c'};
    const auto r = tape::ComposerRecord(0x31, nom, {}, {});
    return std::string(r.begin(), r.end());
  }();
  return record;
}

// Abc with a wrong checksum of block 6: decoded to the end, but failed.
const std::string& Faux() {
  static const std::string record = Abc().substr(0, 15) + '\x00';
  return record;
}

// What an undisturbed run makes of a record: the encoder's WAV in a profile,
// which the decoder then reads back.
std::string WavDe(const std::string& record, const std::string& profil) {
  essai::DossierTemporaire d;
  essai::EcrireFichier(d / "abc.dai", record);
  const auto r = Lancer(SONBREL, d.chemin(), {"-o", profil, "abc.dai"});
  if (r.statut != 0 || !fs::exists(d / "abc.wav")) throw std::runtime_error("sonbrel failed");
  return essai::LireFichier(d / "abc.wav");
}
const std::string& Petit() {
  static const std::string wav = WavDe(Abc(), "F3R2V3");
  return wav;
}
const std::string& Lisible() {
  static const std::string wav = WavDe(Abc(), "F1R1V1");
  return wav;
}
const std::string& LisibleFaux() {
  static const std::string wav = WavDe(Faux(), "F1R1V1");
  return wav;
}
// LisibleFaux followed by a minute of silence: long enough for the robust
// reader to read ahead in threads of its own. The sizes of the 44-byte
// header grown to match.
const std::string& LongFaux() {
  static const std::string wav = [] {
    std::string w = LisibleFaux() + std::string(2 * 60 * 44100, '\0');
    const auto poser = [&w](std::size_t ou, std::size_t valeur) {
      for (int k = 0; k < 4; ++k) w[ou + k] = static_cast<char>(valeur >> (8 * k) & 0xFF);
    };
    poser(4, w.size() - 8);
    poser(40, w.size() - 44);
    return w;
  }();
  return wav;
}

enum class Genre { Fichier, Dossier, Fifo, Lien };
struct Entree {
  std::string nom;
  Genre genre;
  std::string contenu;  // the bytes of a file, the target of a link
};

void Preparer(const fs::path& dossier, const std::vector<Entree>& entrees) {
  for (const auto& e : entrees) {
    switch (e.genre) {
      case Genre::Fichier:
        essai::EcrireFichier(dossier / e.nom, e.contenu);
        break;
      case Genre::Dossier:
        fs::create_directories(dossier / e.nom);
        break;
      case Genre::Fifo:
        ASSERT_TRUE(essai::CreerFifo(dossier / e.nom));
        break;
      case Genre::Lien:
        fs::create_symlink(e.contenu, dossier / e.nom);
        break;
    }
  }
}

struct Cas {
  const char* cas;
  const char* programme;
  std::vector<Entree> entrees;
  std::vector<std::string> arguments;
  std::string sortie;
  std::string erreur;
  // What the run may change: new contents, or nothing for a file it removes.
  std::map<std::string, std::optional<std::string>> changements;
  std::uint64_t limite = 0;
};

bool BesoinDePosix(const Cas& c) {
  for (const auto& e : c.entrees)
    if (e.genre == Genre::Fifo || e.genre == Genre::Lien) return true;
  return c.limite != 0;
}

void Verifier(const Cas& c) {
  SCOPED_TRACE(c.cas);
  if (!essai::SystemePosix && BesoinDePosix(c)) return;
  essai::DossierTemporaire d;
  Preparer(d.chemin(), c.entrees);
  auto attendu = Instantane(d.chemin());
  const auto r = Lancer(c.programme, d.chemin(), c.arguments, c.limite);
  EXPECT_EQ(r.statut, 0);
  EXPECT_OCTETS_EQ(c.sortie, r.sortie);
  EXPECT_OCTETS_EQ(c.erreur, r.erreur);
  for (const auto& [nom, contenu] : c.changements) {
    if (contenu) {
      attendu[nom] = *contenu;
    } else {
      attendu.erase(nom);
    }
  }
  EXPECT_EQ(Instantane(d.chemin()), attendu);
}

// The encoder writes every message on standard output.
const std::string EntreeIntrouvable =
    T("Erreur d'ouverture du fichier DAI input, vérifiez le nom."_l1);
std::string PasUnFichierDai(const std::string& nom) {
  return "Fichier DAI input " + nom + T(" illisible : ce n'est pas un fichier.\n"_l1) +
         EntreeIntrouvable;
}
std::string EcritureEchouee(const std::string& nom) {
  return nom + ". ==> " + nom + ".wav\n" + T("Erreur d'écriture du fichier wav en output "_l1) +
         nom + T(".wav : File too large, le fichier incomplet est supprimé.\n"_l1);
}

TEST(Fautes, Encodeur) {
  const std::vector<std::string> F3 = {"-o", "F3R2V3"};
  auto avec = [&F3](std::vector<std::string> noms) {
    noms.insert(noms.begin(), F3.begin(), F3.end());
    return noms;
  };
  const Entree a = {"a.dai", Genre::Fichier, Abc()};
  const Entree autre = {"c.wav", Genre::Fichier, "ancien"};
  const Cas cas[] = {
      {"disque plein",
       SONBREL,
       {a, {"b.dai", Genre::Fichier, "1"}, autre},
       avec({"a.dai", "b.dai"}),
       EcritureEchouee("a") + EcritureEchouee("b"),
       "",
       {},
       1000},
      {"entrées absentes",
       SONBREL,
       {a},
       avec({"absent.dai", "a.dai", "absent/a.dai"}),
       EntreeIntrouvable + "a. ==> a.wav\n" + EntreeIntrouvable,
       "",
       {{"a.wav", Petit()}}},
      {"entrées disparues ou plus longues que leur taille",
       SONBREL,
       {a, {"lien.dai", Genre::Lien, "disparu.dai"}, {"proc.dai", Genre::Lien, "/proc/version"}},
       avec({"absent.dai", "lien.dai", "proc.dai", "a.dai", "absent/a.dai"}),
       EntreeIntrouvable + EntreeIntrouvable +
           T("Erreur de lecture du fichier DAI input proc.dai : plus d'octets que les 0 annoncés, le fichier wav n'est pas créé.\n"_l1) +
           "a. ==> a.wav\n" + EntreeIntrouvable,
       "",
       {{"a.wav", Petit()}}},
      {"dossier en entrée",
       SONBREL,
       {a, {"rep.dai", Genre::Dossier, ""}},
       avec({"rep.dai", "a.dai"}),
       PasUnFichierDai("rep.dai") + "a. ==> a.wav\n",
       "",
       {{"a.wav", Petit()}}},
      {"dossier et FIFO en entrée, FIFO en sortie",
       SONBREL,
       {a,
        {"rep.dai", Genre::Dossier, ""},
        {"tube.dai", Genre::Fifo, ""},
        {"s.dai", Genre::Fichier, Abc()},
        {"s.wav", Genre::Fifo, ""}},
       avec({"rep.dai", "tube.dai", "s.dai", "a.dai"}),
       PasUnFichierDai("rep.dai") + PasUnFichierDai("tube.dai") +
           T("Le fichier wav en output s.wav n'est pas un fichier, il n'est pas écrit.\n"_l1) +
           "Erreur d'ouverture du fichier wav en output\na. ==> a.wav\n",
       "",
       {{"a.wav", Petit()}}},
      {"sortie existante, ou dossier",
       SONBREL,
       {a,
        {"a.wav", Genre::Fichier, "ancien"},
        {"d.dai", Genre::Fichier, "1"},
        {"d.wav", Genre::Dossier, ""},
        autre},
       avec({"d.dai", "a.dai"}),
       "Erreur d'ouverture du fichier wav en output\na. ==> a.wav\n",
       "",
       {{"a.wav", Petit()}}},
      {"un WAV existant survit à une écriture ratée",
       SONBREL,
       {a, {"a.wav", Genre::Fichier, "ancien"}, autre},
       avec({"a.dai"}),
       EcritureEchouee("a"),
       "",
       {},
       1000},
      {"le même fichier nommé deux fois, et par un lien",
       SONBREL,
       {a, {"l.dai", Genre::Lien, "a.dai"}, autre},
       avec({"a.dai", "a.dai", "l.dai"}),
       "a. ==> a.wav\na. ==> a.wav\nl. ==> l.wav\n",
       "",
       {{"a.wav", Petit()}, {"l.wav", Petit()}}},
  };
  for (const auto& c : cas) Verifier(c);
}

// The decoder writes every message on the error stream.
const std::string OuvertureEntree = T(
    "Fonction TraiterFichier : erreur d'ouverture du fichier wav en input, le nom est-il correct ?\n"_l1);
const std::string OuvertureSortie =
    T("Fonction TraiterFichier : erreur d'ouverture du fichier dai en output !\n"_l1);
std::string PasUnFichierWav(const std::string& nom) {
  return "Fonction GererFichier : ANOMALIE, le fichier wav en input " + nom +
         T(" n'est pas un fichier, il n'est pas lu !\n"_l1) + OuvertureEntree;
}
std::string Incomplet(const std::string& nom) {
  return T("Fonction TraiterFichier : erreur d'écriture du fichier dai en output "_l1) + nom +
         " [File too large], le fichier est incomplet !\n";
}

// The decoding of LisibleFaux, quiet.
const std::string EchecBloc6 =
    T("\r\n\t***\r\n\tFonction LireBloc : \r\n\t\tchecksum calculé 56 \r\n\t\tchecksum lu 0  :-("
      "\r\n\t\tN° d'échantillon après lecture du checksum : 112137"
      "\r\n\tFin de fonction LireBloc, position N° 112137"
      "\rFonction TraiterFichierDAI :           On tente tout de même d'écrire le bloc6 pour "
      "permettre une correction manuelle."
      "\nFonction TraiterFichier : *** Une erreur s'est produite dans TraiterFichierDAI()\n"_l1);
std::string Garde(const std::string& nom, const std::string& incomplet) {
  return "Fonction GererFichier : le fichier dai en output " + nom +
         T(" contient déjà un record complet, il est gardé ; le record incomplet est écrit dans "_l1) +
         incomplet + "\n";
}

TEST(Fautes, Decodeur) {
  const Entree a = {"a.wav", Genre::Fichier, Lisible()};
  const Entree autre = {"c.dai", Genre::Fichier, "ancien"};
  const Cas cas[] = {
      // The incomplete outputs stay, reported, to be mended by hand.
      {"disque plein",
       SONBRELE,
       {a, {"b.wav", Genre::Fichier, Lisible()}, autre},
       {"a.wav", "b.wav"},
       "",
       Incomplet("a.dai") + Incomplet("b.dai"),
       {{"a.dai", Abc().substr(0, 10)}, {"b.dai", Abc().substr(0, 10)}},
       10},
      {"entrées absentes, dossier de sortie absent",
       SONBRELE,
       {a, autre},
       {"-o", "absent/P", "absent.wav", "absent/a.wav", "a.wav"},
       "",
       OuvertureEntree + OuvertureEntree +
           T("Fonction GererFichier : ANOMALIE, le fichier dai en output a.dai ne peut pas être renommé absent/P-a_31_abc.dai [No such file or directory], il garde son nom !\n"_l1),
       {{"a.dai", Abc()}}},
      // Prefix mode never asked for the plain name: a file of the user's
      // there stays, also when the normalised name is refused.
      {"dossier de sortie absent, fichier au nom simple",
       SONBRELE,
       {a, {"a.dai", Genre::Fichier, "programme"}},
       {"-o", "absent/P", "a.wav"},
       "",
       T("Fonction GererFichier : ANOMALIE, le fichier dai en output a.dai ne peut pas être renommé absent/P-a_31_abc.dai [No such file or directory], et un fichier de ce nom existe déjà : il est gardé, le record n'est pas écrit !\n"_l1),
       {}},
      {"entrées disparues, dossier de sortie absent",
       SONBRELE,
       {a, {"lien.wav", Genre::Lien, "disparu.wav"}, autre},
       {"-o", "absent/P", "absent.wav", "lien.wav", "absent/a.wav", "a.wav"},
       "",
       OuvertureEntree + OuvertureEntree + OuvertureEntree +
           T("Fonction GererFichier : ANOMALIE, le fichier dai en output a.dai ne peut pas être renommé absent/P-a_31_abc.dai [No such file or directory], il garde son nom !\n"_l1),
       {{"a.dai", Abc()}}},
      {"dossier en entrée",
       SONBRELE,
       {a, {"rep.wav", Genre::Dossier, ""}},
       {"rep.wav", "a.wav"},
       "",
       PasUnFichierWav("rep.wav"),
       {{"a.dai", Abc()}}},
      {"dossier et FIFO en entrée, FIFO en sortie",
       SONBRELE,
       {a,
        {"rep.wav", Genre::Dossier, ""},
        {"tube.wav", Genre::Fifo, ""},
        {"s.wav", Genre::Fichier, Lisible()},
        {"s.dai", Genre::Fifo, ""}},
       {"rep.wav", "tube.wav", "s.wav", "a.wav"},
       "",
       PasUnFichierWav("rep.wav") + PasUnFichierWav("tube.wav") +
           T("Fonction GererFichier : ANOMALIE, le fichier dai en output s.dai n'est pas un fichier, il n'est pas écrit !\n"_l1) +
           OuvertureSortie,
       {{"a.dai", Abc()}}},
      {"sortie existante, ou dossier",
       SONBRELE,
       {a,
        {"a.dai", Genre::Fichier, "ancien"},
        {"d.wav", Genre::Fichier, Lisible()},
        {"d.dai", Genre::Dossier, ""},
        autre},
       {"d.wav", "a.wav"},
       "",
       OuvertureSortie,
       {{"a.dai", Abc()}}},
      // cp game.dai zunk.dai; sonbrele zunk.wav, a recording that fails.
      {"un record complet survit à un décodage raté",
       SONBRELE,
       {{"zunk.wav", Genre::Fichier, LisibleFaux()},
        {"zunk.dai", Genre::Fichier, Abc() + "suite"},
        {"zunk.incomplet.dai", Genre::Fichier, "ancien"},
        autre},
       {"-o", "P", "zunk.wav"},
       "",
       EchecBloc6 + Garde("zunk.dai", "zunk.incomplet.dai"),
       {{"zunk.incomplet.dai", Faux()}}},
      // Decode, mend, decode again: each output replaces the partial one before it.
      {"la boucle de réparation, un partiel remplacé",
       SONBRELE,
       {{"a.wav", Genre::Fichier, LisibleFaux()},
        {"a.dai", Genre::Fichier, Faux().substr(0, 10)},
        autre},
       {"a.wav"},
       "",
       EchecBloc6,
       {{"a.dai", Faux()}}},
      {"la boucle de réparation, le record réparé",
       SONBRELE,
       {a, {"a.dai", Genre::Fichier, Faux()}, autre},
       {"a.wav"},
       "",
       "",
       {{"a.dai", Abc()}}},
      {"le même fichier nommé deux fois",
       SONBRELE,
       {a, autre},
       {"-o", "P", "a.wav", "a.wav"},
       "",
       "",
       {{"P-a_31_abc.dai", Abc()}}},
  };
  for (const auto& c : cas) Verifier(c);
}

// Interrupted while it writes its output, a program dies of the signal and
// leaves its folder as it was: no hidden file, the earlier output byte for
// byte. With no name for the output (O_TMPFILE) even SIGKILL leaves nothing;
// on a file system without it, a handler removes the hidden file.
struct Arret {
  const char* cas;
  const char* programme;
  int flux;  // the stream it writes first once its output is open
  std::vector<Entree> entrees;
  std::vector<std::string> arguments;
};

enum class Mode { SansNom, NomCache };

void Interrompre(const Arret& a, Mode mode, int signal, int ignore = 0) {
  SCOPED_TRACE(std::string(a.cas) + (mode == Mode::SansNom ? ", sans nom" : ", nom caché") +
               ", signal " + std::to_string(signal));
  essai::DossierTemporaire d;
  Preparer(d.chemin(), a.entrees);
  const auto avant = Instantane(d.chemin());
  essai::Lancement l;
  l.programme = a.programme;
  l.arguments = a.arguments;
  l.dossier = d.chemin();
  l.delaiMax = 10;
  if (mode == Mode::NomCache) {
    l.environnement = {std::string("LD_PRELOAD=") + SANS_O_TMPFILE,
                       // The library comes before the sanitizers' runtime.
                       "ASAN_OPTIONS=verify_asan_link_order=0"};
  }
  std::map<std::string, std::string> pendant;
  const auto r =
      essai::Interrompre(l, {a.flux, signal, [&] { pendant = Instantane(d.chemin()); }, ignore});
  ASSERT_TRUE(r.interrompu) << r.statut;
  // While it writes, the output has no name, or one hidden name beside the others.
  if (mode == Mode::SansNom) {
    EXPECT_EQ(pendant, avant);
  } else {
    ASSERT_EQ(pendant.size(), avant.size() + 1);
    for (const auto& [nom, contenu] : pendant)
      EXPECT_TRUE(avant.count(nom) == 1 || nom[0] == '.') << nom;
  }
  EXPECT_EQ(r.signal, ignore == signal ? essai::SigTerm : signal);
  EXPECT_EQ(Instantane(d.chemin()), avant);
}

TEST(Fautes, Interruptions) {
  if (!essai::SystemePosix) GTEST_SKIP() << "signals of POSIX";
  // The encoder's first message names its input and output: with a name
  // that long, it leaves the buffer of standard output at once.
  std::string profond;
  for (int i = 0; i < 1500; ++i) profond += "./";
  const Arret arrets[] = {
      {"encodeur, un WAV existant",
       SONBREL,
       1,
       {{"a.dai", Genre::Fichier, Abc()}, {"a.wav", Genre::Fichier, "ancien"}},
       {"-o", "F3R2V3", profond + "a.dai"}},
      // Its first message is the failure of block 6, on standard error.
      {"décodeur, un record complet existant",
       SONBRELE,
       2,
       {{"zunk.wav", Genre::Fichier, LisibleFaux()}, {"zunk.dai", Genre::Fichier, Abc() + "suite"}},
       {"zunk.wav"}},
      {"décodeur -r, ses fils lisant en avance",
       SONBRELE,
       2,
       {{"zunk.wav", Genre::Fichier, LongFaux()}, {"zunk.dai", Genre::Fichier, Abc() + "suite"}},
       {"-r", "zunk.wav"}},
      {"décodeur -o, un DAI existant",
       SONBRELE,
       2,
       {{"a.wav", Genre::Fichier, LisibleFaux()}, {"a.dai", Genre::Fichier, "ancien"}},
       {"-o", "P", "a.wav"}},
  };
  essai::DossierTemporaire d;
  const bool sansNom = essai::FichiersSansNom(d.chemin());
  const bool nomCache = std::string_view(SANS_O_TMPFILE) != "";
  for (const auto& a : arrets) {
    for (const int signal :
         {essai::SigInt, essai::SigTerm, essai::SigHup, essai::SigPipe, essai::SigKill}) {
      if (sansNom) Interrompre(a, Mode::SansNom, signal);
      // Nothing removes a hidden file after SIGKILL.
      if (nomCache && signal != essai::SigKill) Interrompre(a, Mode::NomCache, signal);
    }
    // A signal ignored from the start stays ignored: SIGTERM, sent after it,
    // ends the program.
    if (sansNom) Interrompre(a, Mode::SansNom, essai::SigHup, essai::SigHup);
    if (nomCache) Interrompre(a, Mode::NomCache, essai::SigHup, essai::SigHup);
  }
  if (!sansNom) GTEST_SKIP() << "no O_TMPFILE in " << d.chemin();
}

}  // namespace
