// Whole tape sides (-a): every record of one recording, each into its own
// output, and the account of the side.
#include <gtest/gtest.h>

#include <cstdint>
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

using essai::EnTexte;
using essai::T;

std::vector<std::uint8_t> Record(const char* nom, std::vector<std::uint8_t> bloc1,
                                 std::vector<std::uint8_t> bloc2) {
  const std::string n(nom);
  return tape::ComposerRecord(0x31, std::vector<std::uint8_t>(n.begin(), n.end()), bloc1, bloc2);
}

// Three records one after another, each a whole reference recording; the
// second has a wrong checksum after its name (offsets: 0 type, 1-2 LgNom,
// 3 K1, 4-6 name, 7 K2).
struct Face {
  std::vector<std::uint8_t> un = Record("ONE", {1, 2}, {});
  std::vector<std::uint8_t> deux = Record("TWO", {3}, {4});
  std::vector<std::uint8_t> trois = Record("THREE", {}, {5, 6});
  std::vector<std::uint8_t> deuxFaux = [this] {
    auto r = deux;
    r[7] ^= 0xFF;
    return r;
  }();
  essai::Signal signal;
  std::size_t debutDeux = 0;  // first sample of the second recording

  Face() {
    signal.EnregistrementComplet(un);
    debutDeux = signal.echantillons.size();
    signal.EnregistrementComplet(deuxFaux).EnregistrementComplet(trois);
  }

  // The messages of the second record's failure.
  std::string Erreurs() const {
    const std::uint64_t n = debutDeux + essai::ApresOctet(1976, 8, (deuxFaux[7] & 1) != 0);
    char hex[64];
    std::snprintf(hex, sizeof hex, "%X \r\n\t\tchecksum lu %X", deux[7], deuxFaux[7]);
    return T("\r\n\t***\r\n\tFonction LireBloc : \r\n\t\tchecksum calculé "_l1) + hex + "  :-(" +
           T("\r\n\t\tN° d'échantillon après lecture du checksum : "_l1) + std::to_string(n) +
           T("\r\n\tFin de fonction LireBloc, position N° "_l1) + std::to_string(n) +
           T("\r\n***\r\nFonction TraiterFichierDAI : ANOMALIE, pb lors de la lecture du nom de "
             "fichier ou de son checksum, voir messages ci-dessus."_l1) +
           "\r\n" + essai::Tirets +
           T("\nFonction TraiterFichier : *** Une erreur s'est produite dans TraiterFichierDAI()\n"_l1);
  }
  // The second output: the type byte and block 1, up to the wrong checksum.
  std::string Partiel() const { return EnTexte({deux.begin(), deux.begin() + 4}); }
};

const std::string Resume =
    T("Fichier side.wav : 3 records trouvés, 2 décodés (1, 3), 1 en échec (2).\r\n"_l1);

TEST(Face, TroisRecordsDontUnAbime) {
  const Face face;
  const std::string wav = essai::FichierWav(face.signal);
  struct Cas {
    const char* nom;
    std::vector<std::string> arguments;
    std::string sortie;
    std::string erreur;
    std::map<std::string, std::string> crees;
  };
  const Cas cas[] = {
      {"-a",
       {"-a", "side.wav"},
       Resume,
       face.Erreurs(),
       {{"side-01.dai", EnTexte(face.un)},
        {"side-02.dai", face.Partiel()},
        {"side-03.dai", EnTexte(face.trois)}}},
      {"-a in prefix mode",
       {"-o", "P", "side.wav", "-a"},
       Resume,
       face.Erreurs(),
       {{"P-side-01_31_ONE.dai", EnTexte(face.un)},
        {"side-02.dai", face.Partiel()},
        {"P-side-03_31_THREE.dai", EnTexte(face.trois)}}},
      // Without -a, as ever: the first record, and nothing said of the others.
      {"without -a", {"side.wav"}, "", "", {{"side.dai", EnTexte(face.un)}}},
      {"without -a in prefix mode",
       {"-o", "P", "side.wav"},
       "",
       "",
       {{"P-side_31_ONE.dai", EnTexte(face.un)}}},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    essai::DossierTemporaire d;
    essai::EcrireFichier(d / "side.wav", wav);
    const auto r = essai::Sonbrele(d.chemin(), c.arguments);
    EXPECT_EQ(r.statut, 0);
    EXPECT_OCTETS_EQ(c.sortie, r.sortie);
    EXPECT_OCTETS_EQ(c.erreur, r.erreur);
    auto attendu = c.crees;
    attendu["side.wav"] = wav;
    EXPECT_EQ(essai::Contenu(d.chemin()), attendu);
  }
}

// Verbose mode traces every record, each output named as it is written, and
// the account on a line of its own after the trace of the last search.
TEST(Face, TraceDeChaqueRecord) {
  const Face face;
  essai::DossierTemporaire d;
  essai::EcrireFichier(d / "side.wav", essai::FichierWav(face.signal));
  const auto r = essai::Sonbrele(d.chemin(), {"-a", "-v", "side.wav"});
  // Three records and the search that found no fourth.
  std::size_t recherches = 0;
  for (std::size_t i = 0; (i = r.sortie.find("\r\nLecture du leader", i)) != std::string::npos; ++i)
    ++recherches;
  EXPECT_EQ(recherches, 4u);
  std::vector<std::string> noms;
  const std::string nom = "\nNOM DU FICHIER EN OUTPUT :";
  for (std::size_t i = 0; (i = r.sortie.find(nom, i)) != std::string::npos; ++i)
    noms.push_back(r.sortie.substr(i + nom.size(), r.sortie.find('\n', i + 1) - i - nom.size()));
  const std::vector<std::string> attendu = {"side-01.dai", "side-02.dai", "side-03.dai"};
  EXPECT_EQ(noms, attendu);
  const std::string fin = "\r\n" + Resume;
  EXPECT_OCTETS_EQ(fin, r.sortie.substr(r.sortie.size() - std::min(r.sortie.size(), fin.size())));
  EXPECT_OCTETS_EQ(face.Erreurs(), r.erreur);
}

// Sides of real recordings, three of one profile one after another, each
// with its silence and, the second time, a little more of it: every profile
// that the decoder reads gives its three records. The silence after a record
// is one long level; measured from what is left of it, or against the
// previous record's cycles, the next leader may never end.
TEST(Face, RecordsDeChaqueProfil) {
  const std::vector<std::uint8_t> records[] = {Record("ONE", {1, 2}, {}), Record("TWO", {3}, {4}),
                                               Record("THREE", {}, {5, 6})};
  const std::string resume =
      T("Fichier side.wav : 3 records trouvés, 3 décodés (1, 2, 3), 0 en échec.\r\n"_l1);
  for (const char* profil : {"F1R1V1", "F2R1V1", "F2R1V2", "F2R2V1", "F2R2V2", "F3R2V1"}) {
    for (const std::size_t ajout : {0, 18}) {
      SCOPED_TRACE(std::string(profil) + " +" + std::to_string(ajout));
      essai::DossierTemporaire d;
      std::string entete, donnees;
      for (std::size_t k = 0; k < 3; ++k) {
        essai::EcrireFichier(d / "rec.dai", EnTexte(records[k]));
        ASSERT_EQ(
            essai::Executer({SONBREL, "sonbrel", {"-o", profil, "rec.dai"}, {}, d.chemin()}).statut,
            0);
        const std::string wav = essai::LireFichier(d / "rec.wav");
        entete = wav.substr(0, 44);
        const std::size_t trame = wav[34] == 8 ? 1 : 2;
        donnees += wav.substr(44);
        for (std::size_t i = 0; i < ajout; ++i) donnees += wav.substr(wav.size() - trame);
      }
      std::filesystem::remove(d / "rec.dai");
      std::filesystem::remove(d / "rec.wav");
      const std::string side = entete.substr(0, 4) + essai::Le32(36 + donnees.size()) +
                               entete.substr(8, 32) + essai::Le32(donnees.size()) + donnees;
      essai::EcrireFichier(d / "side.wav", side);
      const auto r = essai::Sonbrele(d.chemin(), {"-a", "side.wav"});
      EXPECT_EQ(r.statut, 0);
      EXPECT_OCTETS_EQ(resume, r.sortie);
      EXPECT_OCTETS_EQ("", r.erreur);
      const std::map<std::string, std::string> attendu = {{"side.wav", side},
                                                          {"side-01.dai", EnTexte(records[0])},
                                                          {"side-02.dai", EnTexte(records[1])},
                                                          {"side-03.dai", EnTexte(records[2])}};
      EXPECT_EQ(essai::Contenu(d.chemin()), attendu);
    }
  }
}

// A recording with no record at all: as without -a, and the account.
TEST(Face, AucunRecord) {
  const std::string wav = essai::FichierWav(essai::Signal().Paliers({500, 500}));
  essai::DossierTemporaire d;
  essai::EcrireFichier(d / "side.wav", wav);
  const auto r = essai::Sonbrele(d.chemin(), {"-a", "side.wav"});
  EXPECT_EQ(r.statut, 0);
  EXPECT_OCTETS_EQ(T("Fichier side.wav : aucun record trouvé.\r\n"_l1), r.sortie);
  EXPECT_OCTETS_EQ(
      T("\r\nFonction TraiterFichierDAI : ANOMALIE, aucun header correct dans ce fichier !"
        "\nFonction TraiterFichier : *** Une erreur s'est produite dans TraiterFichierDAI()\n"_l1),
      r.erreur);
  const std::map<std::string, std::string> attendu = {{"side.wav", wav}, {"side.dai", ""}};
  EXPECT_EQ(essai::Contenu(d.chemin()), attendu);
}

// -e: a side is whole when records were found and every one was decoded;
// else it is listed with the first message of its failure.
TEST(Face, StatutAvecE) {
  const Face face;
  essai::Signal entiere;
  entiere.EnregistrementComplet(face.un).EnregistrementComplet(face.deux);
  const std::string aucunHeader =
      T("\r\nFonction TraiterFichierDAI : ANOMALIE, aucun header correct dans ce fichier !"_l1);
  const std::uint64_t n = face.debutDeux + essai::ApresOctet(1976, 8, (face.deuxFaux[7] & 1) != 0);
  char hex[64];
  std::snprintf(hex, sizeof hex, "%X checksum lu %X", face.deux[7], face.deuxFaux[7]);
  struct Cas {
    const char* nom;
    std::string wav;
    int statut;
    std::string sortie;
    std::string erreur;
  };
  const Cas cas[] = {
      {"a record that failed", essai::FichierWav(face.signal), 1, Resume,
       face.Erreurs() +
           T("Fichier side.wav en échec : *** Fonction LireBloc : checksum calculé "_l1) + hex +
           T("  :-( N° d'échantillon après lecture du checksum : "_l1) + std::to_string(n) + "\n"},
      {"every record decoded", essai::FichierWav(entiere), 0,
       T("Fichier side.wav : 2 records trouvés, 2 décodés (1, 2), 0 en échec.\r\n"_l1), ""},
      {"no record", essai::FichierWav(essai::Signal().Paliers({500, 500})), 1,
       T("Fichier side.wav : aucun record trouvé.\r\n"_l1),
       aucunHeader +
           T("\nFonction TraiterFichier : *** Une erreur s'est produite dans TraiterFichierDAI()\n"
             "Fichier side.wav en échec : Fonction TraiterFichierDAI : ANOMALIE, aucun header "
             "correct dans ce fichier !\n"_l1)},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    essai::DossierTemporaire d;
    essai::EcrireFichier(d / "side.wav", c.wav);
    const auto r = essai::Sonbrele(d.chemin(), {"-a", "-e", "side.wav"});
    EXPECT_EQ(r.statut, c.statut);
    EXPECT_OCTETS_EQ(c.sortie, r.sortie);
    EXPECT_OCTETS_EQ(c.erreur, r.erreur);
  }
}

// With the label track, every record is labelled in the one file, with its number.
TEST(Face, EtiquettesDeChaqueRecord) {
  const Face face;
  essai::DossierTemporaire d;
  essai::EcrireFichier(d / "side.wav", essai::FichierWav(face.signal));
  essai::Sonbrele(d.chemin(), {"-a", "-l", "side.wav"});
  const std::string piste = essai::LireFichier(d / "side.labels.txt");
  std::vector<std::string> blocs2;
  for (std::size_t debut = 0, fin; (fin = piste.find('\n', debut)) != std::string::npos;
       debut = fin + 1) {
    const std::string ligne = piste.substr(debut, fin - debut);
    if (ligne.find(", BLOC 2 : ") != std::string::npos)
      blocs2.push_back(ligne.substr(ligne.rfind('\t') + 1));
  }
  char faux[64];
  std::snprintf(faux, sizeof faux, "checksum faux (calculé %02XH, lu %02XH)", face.deux[7],
                face.deuxFaux[7]);
  const std::vector<std::string> attendu = {"Record 1, BLOC 2 : nom ONE, checksum OK",
                                            std::string("Record 2, BLOC 2 : nom TWO, ") + faux,
                                            "Record 3, BLOC 2 : nom THREE, checksum OK"};
  EXPECT_EQ(blocs2, attendu);
}

}  // namespace
