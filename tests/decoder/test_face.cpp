// Whole tape sides (-a): every record of one recording, each into its own
// output, and the account of the side.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <span>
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
        const std::string wav = essai::WavDeSonbrel(profil, EnTexte(records[k]));
        entete = wav.substr(0, 44);
        const std::size_t trame = wav[34] == 8 ? 1 : 2;
        donnees += wav.substr(44);
        for (std::size_t i = 0; i < ajout; ++i) donnees += wav.substr(wav.size() - trame);
      }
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

// F3R2V3's two bits have cycles within a fifth of each other, so that its
// data take a leader's shape, and a 1 then 55h in them a sync's. With -r,
// after a record whose first data block has a wrong checksum, such a header
// in its second data block, read on without a silence and with a wrong
// checksum on its name length, is no record of the side: the account counts
// the two records there are and the second takes its number.
TEST(Face, UnEnTeteDansLaSuiteDUnRecordEnEchec) {
  // Offsets: 0 type, 1-2 LgNom, 3 K1, 4-6 name, 7 K2, 8-9 LgBlock, 10 K3,
  // 11-13 the first block; the second block's 1, 55h, a type, a name length
  // and a byte that is not its checksum.
  auto premier = Record("ONE", {1, 2, 3}, {0x00, 0x00, 0x01, 0x55, 0x31, 0x12, 0x34, 0x00});
  premier[12] ^= 0x01;
  const auto second = Record("TWO", {4}, {5});
  std::string entete, donnees;
  for (const auto& record : {premier, second}) {
    const std::string wav = essai::WavDeSonbrel("F3R2V3", EnTexte(record));
    entete = wav.substr(0, 44);
    donnees += wav.substr(44);
  }
  const std::string side = entete.substr(0, 4) + essai::Le32(36 + donnees.size()) +
                           entete.substr(8, 32) + essai::Le32(donnees.size()) + donnees;
  essai::DossierTemporaire d;
  essai::EcrireFichier(d / "side.wav", side);
  const auto r = essai::Sonbrele(d.chemin(), {"-r", "-a", "side.wav"});
  EXPECT_EQ(r.statut, 0);
  EXPECT_OCTETS_EQ(T("Fichier side.wav : 2 records trouvés, 1 décodé (2), 1 en échec (1).\r\n"_l1),
                   r.sortie);
  const std::map<std::string, std::string> attendu = {
      {"side.wav", side},
      {"side-01.dai", EnTexte({premier.begin(), premier.begin() + 11})},
      {"side-02.dai", EnTexte(second)}};
  EXPECT_EQ(essai::Contenu(d.chemin()), attendu);
}

// With -r, a record whose first data block a dropout cuts, then a leader, a
// sync, a type and a name length with a wrong checksum further on in that
// block (a burst that the bits' shape took for one, or what a thump left):
// the dropout is long enough to read as the silence between two records, but
// that header lies where the first record, by the lengths it gave, cannot
// have ended yet. It is no record: the account counts two records, and the
// next one is the second, with every option.
TEST(Face, UnEnTeteAvantLaFinDUnRecordEnEchec) {
  std::vector<std::uint8_t> bloc(120);
  for (std::size_t i = 0; i < bloc.size(); ++i) bloc[i] = static_cast<std::uint8_t>(37 * i + 11);
  const auto premier = Record("ONE", bloc, {7});
  const auto second = Record("TWO", {4}, {5});
  // Offsets: 0 type, 1-2 LgNom, 3 K1, 4-6 name, 7 K2, 8-9 LgBlock, 10 K3,
  // then the block: the dropout after its 20th byte, the rest of the
  // record after the false header.
  constexpr std::size_t Coupure = 11 + 20;
  const std::vector<std::uint8_t> fauxEnTete = {0x31, 0x00, 0x03, 0x00};
  essai::Signal s;
  s.DebutEnregistrement(1976).Octets(std::span(premier).first(Coupure));
  s.Niveau(1323, 0).Octets(std::span(premier).subspan(Coupure, 3));  // 30 ms
  s.Niveau(6615, 0);                                                 // 150 ms
  s.Leader(100).Bit(true).Octet(0x55).Octets(fauxEnTete);
  s.Octets(std::span(premier).subspan(Coupure + 30)).FinEnregistrement();
  s.EnregistrementComplet(second);
  const std::string wav = essai::FichierWav(s);
  const std::string compte =
      T("Fichier side.wav : 2 records trouvés, 1 décodé (2), 1 en échec (1).\r\n"_l1);
  const std::string partiel = EnTexte({premier.begin(), premier.begin() + 11});
  struct Cas {
    std::vector<std::string> arguments;
    int statut;
    std::map<std::string, std::string> crees;
  };
  const Cas cas[] = {
      {{"-r", "-a", "side.wav"}, 0, {{"side-01.dai", partiel}, {"side-02.dai", EnTexte(second)}}},
      {{"-r", "-a", "-e", "-o", "P", "side.wav"},
       1,
       {{"side-01.dai", partiel}, {"P-side-02_31_TWO.dai", EnTexte(second)}}},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.arguments.size());
    essai::DossierTemporaire d;
    essai::EcrireFichier(d / "side.wav", wav);
    const auto r = essai::Sonbrele(d.chemin(), c.arguments);
    EXPECT_EQ(r.statut, c.statut);
    EXPECT_OCTETS_EQ(compte, r.sortie);
    auto attendu = c.crees;
    attendu["side.wav"] = wav;
    EXPECT_EQ(essai::Contenu(d.chemin()), attendu);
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
  // Its labels belong to no record, as without -a.
  essai::Sonbrele(d.chemin(), {"-l", "side.wav"});
  const std::string seul = essai::LireFichier(d / "side.labels.txt");
  essai::Sonbrele(d.chemin(), {"-a", "-l", "side.wav"});
  EXPECT_OCTETS_EQ(
      "0.000000\t0.022676\tFonction TraiterFichierDAI : ANOMALIE, aucun header correct dans "
      "ce fichier !\n",
      seul);
  EXPECT_OCTETS_EQ(seul, essai::LireFichier(d / "side.labels.txt"));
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

// Offsets in a record of each block's last byte (its checksum), 0 standing
// for the type byte: 1-2 LgNom, 3 K1, then the name, K2, L1, K3, block 4,
// K4, L2, K5, block 6, K6.
std::vector<std::size_t> FinsDesBlocs(const std::vector<std::uint8_t>& r) {
  const std::size_t N = r[1] << 8 | r[2];
  const std::size_t L1 = r[5 + N] << 8 | r[6 + N];
  const std::size_t L2 = r[9 + N + L1] << 8 | r[10 + N + L1];
  return {0, 3, 4 + N, 7 + N, 8 + N + L1, 11 + N + L1, 12 + N + L1 + L2};
}

// The labels of record k of a side, whose recording starts at origine.
struct PisteRecord {
  int k;
  const std::vector<std::uint8_t>& r;
  std::uint64_t origine;

  // The sample once byte o of the record is read; the first one of byte o.
  std::uint64_t Apres(std::size_t o) const {
    return origine + essai::ApresOctet(1976, o + 1, (r[o] & 1) != 0);
  }
  std::uint64_t Debut(std::size_t o) const { return origine + essai::DebutOctet(1976, o + 1); }
  std::string Ligne(std::uint64_t debut, std::uint64_t fin, const std::string& texte) const {
    return essai::TempsEtiquette(debut) + "\t" + essai::TempsEtiquette(fin) + "\tRecord " +
           std::to_string(k) + ", " + texte + "\n";
  }
  // Up to block b - 1, read right. The leader runs from its first high
  // sample, after the silence, to the first sample of its end bit's final
  // low level, a 1 whose last run is 13 samples.
  std::string Jusqu(int b) const {
    const std::uint64_t finLeader = origine + essai::DebutOctet(1976, 0) - 13 + 1;
    std::string piste = Ligne(origine + 89, finLeader, "Leader") +
                        Ligne(finLeader, Apres(0), "Header : octet 55H, type 31H");
    const auto fins = FinsDesBlocs(r);
    const std::size_t N = fins[2] - 4, L1 = fins[4] - fins[3] - 1, L2 = fins[6] - fins[5] - 1;
    const auto octets = [](std::size_t n) {
      return std::to_string(n) + (n > 1 ? " octets" : " octet");
    };
    const std::string textes[] = {
        "BLOC 1 : longueur du nom " + std::to_string(N) + ", checksum OK",
        "BLOC 2 : nom " + std::string(r.begin() + 4, r.begin() + 4 + static_cast<long>(N)) +
            ", checksum OK",
        "BLOC 3 : longueur " + std::to_string(L1) + ", checksum OK",
        "BLOC 4 : " + octets(L1) + ", checksum OK",
        "BLOC 5 : longueur " + std::to_string(L2) + ", checksum OK",
        "BLOC 6 : " + octets(L2) + ", checksum OK",
    };
    for (int i = 1; i < b; ++i) piste += Ligne(Apres(fins[i - 1]), Apres(fins[i]), textes[i - 1]);
    return piste;
  }
  // Read whole: the trailer ends where the final silence begins.
  std::string Entier(std::uint64_t finTrailer) const {
    return Jusqu(7) + Ligne(Apres(FinsDesBlocs(r).back()), finTrailer, "Trailer");
  }
};

// With the label track, a side gives one file where every record found is
// labelled with its number; what the search for the next record meets (the
// trailer taken for a leader, the silence, the rest of a broken record) is
// no fault, the trailer spans the trailer, and nothing follows the last.
TEST(Face, PisteDesEtiquettesDUneFace) {
  const Face face;
  constexpr std::uint64_t Silence = 22051;
  std::vector<std::uint64_t> origines;
  const auto enregistrer = [&origines](essai::Signal& s, const std::vector<std::uint8_t>& r) {
    origines.push_back(s.echantillons.size());
    s.EnregistrementComplet(r);
  };
  struct Cas {
    const char* nom;
    essai::Signal signal;
    std::string resume;
    std::string deux;  // the labels of the second record
  };
  std::vector<Cas> cas;
  {
    essai::Signal s;
    enregistrer(s, face.un);
    enregistrer(s, face.deux);
    const PisteRecord deux{2, face.deux, origines.back()};
    enregistrer(s, face.trois);
    cas.push_back(
        {"clean", s,
         T("Fichier side.wav : 3 records trouvés, 3 décodés (1, 2, 3), 0 en échec.\r\n"_l1),
         deux.Entier(origines.back() - Silence)});
  }
  origines.clear();
  {
    // The checksum of the name is wrong; the fault is found once it is read.
    essai::Signal s;
    enregistrer(s, face.un);
    enregistrer(s, face.deuxFaux);
    const PisteRecord deux{2, face.deuxFaux, origines.back()};
    enregistrer(s, face.trois);
    const std::uint64_t n = deux.Apres(7);
    char faux[96];
    std::snprintf(faux, sizeof faux, "BLOC 2 : nom TWO, checksum faux (calculé %02XH, lu %02XH)",
                  face.deux[7], face.deuxFaux[7]);
    char message[160];
    std::snprintf(message, sizeof message,
                  "*** Fonction LireBloc : checksum calculé %X checksum lu %X :-( N° "
                  "d'échantillon après lecture du checksum : %llu",
                  face.deux[7], face.deuxFaux[7], static_cast<unsigned long long>(n));
    cas.push_back({"wrong checksum", s, Resume,
                   deux.Jusqu(2) + deux.Ligne(deux.Apres(3), n, faux) +
                       deux.Ligne(deux.Debut(7), n, message) + deux.Ligne(n, n, "ANOMALIE")});
  }
  origines.clear();
  {
    // The first bit of the name is a 1 too short: its levels are 15, 10, 10
    // and 10 samples, found at fault at the first sample of its final low
    // level. The rest of the record follows, then its trailer.
    essai::Signal s;
    enregistrer(s, face.un);
    origines.push_back(s.echantillons.size());
    const PisteRecord deux{2, face.deux, origines.back()};
    s.DebutEnregistrement(1976);
    s.Octets(std::span(face.deux).first(4));
    s.Paliers({15, 10, 10, 10});
    s.Octets(std::span(face.deux).subspan(4)).FinEnregistrement();
    enregistrer(s, face.trois);
    const std::uint64_t n = deux.Debut(4) + 15 + 10 + 10 + 1;
    cas.push_back({"bit too short", s, Resume,
                   deux.Jusqu(2) + deux.Ligne(deux.Apres(3), n, "BLOC 2 : 0 octet lu sur 3") +
                       deux.Ligne(deux.Debut(4), n,
                                  "Fonction RBIT : ANOMALIE Echantillon " + std::to_string(n) +
                                      ", bit 1 trop court !") +
                       deux.Ligne(n, n, "ANOMALIE")});
  }
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    // The first and the last record, read whole in every case.
    const std::uint64_t trois =
        c.signal.echantillons.size() -
        essai::Signal().EnregistrementComplet(face.trois).echantillons.size();
    const std::string attendu =
        PisteRecord{1, face.un, 0}.Entier(
            essai::Signal().EnregistrementComplet(face.un).echantillons.size() - Silence) +
        c.deux + PisteRecord{3, face.trois, trois}.Entier(c.signal.echantillons.size() - Silence);
    essai::DossierTemporaire d;
    essai::EcrireFichier(d / "side.wav", essai::FichierWav(c.signal));
    const auto r = essai::Sonbrele(d.chemin(), {"-a", "-l", "side.wav"});
    EXPECT_OCTETS_EQ(c.resume, r.sortie);
    EXPECT_OCTETS_EQ(attendu, essai::LireFichier(d / "side.labels.txt"));
  }
}

// With -r, headers with a wrong checksum on their name length that are no
// record of the side: after a record that failed on its own and its
// trailer, a dropout of 200 ms, shorter than any gap between two records,
// then a leader, a sync and a header, or the same after a header passed
// whose short bits make a silence of any level; after a record that a
// dropout broke, a longer one in it, then its trailer taken for a leader;
// and before the first record, a leader whose sync's bits are shorter than
// its cycles, as a motor's clicks make it, or the shape of a leader five
// times slower than any tape runs, as a hum's harmonics take it. None is
// counted, and the records keep their numbers.
TEST(Face, EnTetesQuiNeSontPasDesRecords) {
  const auto premier = Record("ONE", {1, 2}, {3});
  const auto second = Record("TWO", {4}, {5});
  const std::vector<std::uint8_t> fauxEnTete = {0x31, 0x00, 0x03, 0x00};
  struct Cas {
    const char* nom;
    essai::Signal signal;
    std::string compte;
    std::map<std::string, std::string> crees;
  };
  std::vector<Cas> cas;
  {
    // Its first data block's checksum made wrong (offsets: 0 type, 1-2
    // LgNom, 3 K1, the name, K2, L1, K3, block 4, K4); its trailer, the
    // dropout, the false header, the silence after a record.
    auto abime = premier;
    const auto fins = FinsDesBlocs(premier);
    abime[fins[4]] ^= 0x10;
    essai::Signal s;
    s.DebutEnregistrement(1976).Octets(abime);
    for (int i = 0; i < 74; ++i) s.Paliers({9, 9, 12, 13});
    s.Bit(true).Niveau(8820, 0);
    s.Leader(100).Bit(true).Octet(0x55).Octets(fauxEnTete).Niveau(22050, 0);
    s.EnregistrementComplet(second);
    cas.push_back(
        {"a dropout after a record that failed",
         s,
         T("Fichier side.wav : 2 records trouvés, 1 décodé (2), 1 en échec (1).\r\n"_l1),
         {{"side-01.dai", EnTexte(std::vector(abime.begin(), abime.begin() + fins[3] + 1))},
          {"side-02.dai", EnTexte(second)}}});
  }
  {
    // Its first data block of 120 bytes cut after 20 by 30 ms of silence,
    // then 300 ms after 3 more; its trailer read as a leader, a sync and a
    // header just after it: the silence before them began where that record
    // cannot have ended.
    std::vector<std::uint8_t> bloc(120);
    for (std::size_t i = 0; i < bloc.size(); ++i) bloc[i] = static_cast<std::uint8_t>(37 * i + 11);
    const auto rompu = Record("ONE", bloc, {7});
    constexpr std::size_t Coupure = 11 + 20;  // 11: the block's first byte
    essai::Signal s;
    s.DebutEnregistrement(1976).Octets(std::span(rompu).first(Coupure));
    s.Niveau(1323, 0).Octets(std::span(rompu).subspan(Coupure, 3)).Niveau(13230, 0);
    s.Octets(std::span(rompu).subspan(Coupure + 3));
    for (int i = 0; i < 74; ++i) s.Paliers({9, 9, 12, 13});
    s.Bit(true).Leader(100).Bit(true).Octet(0x55).Octets(fauxEnTete).Niveau(22050, 0);
    s.EnregistrementComplet(second);
    cas.push_back({"a silence in a record that failed",
                   s,
                   T("Fichier side.wav : 2 records trouvés, 1 décodé (2), 1 en échec (1).\r\n"_l1),
                   {{"side-01.dai", EnTexte(std::vector(rompu.begin(), rompu.begin() + 11))},
                    {"side-02.dai", EnTexte(second)}}});
  }
  {
    // As the first, with no dropout: just after the trailer, a leader whose
    // sync and header have runs a quarter as long (passed); 40 bytes later,
    // the false header. What the passed one taught makes every level after
    // it a silence from the start of the next search.
    auto abime = premier;
    const auto fins = FinsDesBlocs(premier);
    abime[fins[4]] ^= 0x10;
    essai::Signal court(11025);
    court.Bit(true).Octet(0x55).Octets(fauxEnTete);
    essai::Signal s;
    s.DebutEnregistrement(1976).Octets(abime);
    for (int i = 0; i < 74; ++i) s.Paliers({9, 9, 12, 13});
    s.Bit(true).Leader(100);
    s.echantillons.insert(s.echantillons.end(), court.echantillons.begin(),
                          court.echantillons.end());
    s.Octets(std::vector<std::uint8_t>(40, 0x3C));
    s.Leader(100).Bit(true).Octet(0x55).Octets(fauxEnTete).Niveau(22050, 0);
    s.EnregistrementComplet(second);
    cas.push_back(
        {"after a header passed",
         s,
         T("Fichier side.wav : 2 records trouvés, 1 décodé (2), 1 en échec (1).\r\n"_l1),
         {{"side-01.dai", EnTexte(std::vector(abime.begin(), abime.begin() + fins[3] + 1))},
          {"side-02.dai", EnTexte(second)}}});
  }
  {
    // A leader, then a sync and a header whose runs are a quarter as long.
    essai::Signal court(11025);
    court.Bit(true).Octet(0x55).Octets(fauxEnTete).Niveau(5513, 0);
    essai::Signal s;
    s.Niveau(89, essai::Bas).Leader(100);
    s.echantillons.insert(s.echantillons.end(), court.echantillons.begin(),
                          court.echantillons.end());
    s.EnregistrementComplet(premier).EnregistrementComplet(second);
    cas.push_back({"bits shorter than the leader's cycles",
                   s,
                   T("Fichier side.wav : 2 records trouvés, 2 décodés (1, 2), 0 en échec.\r\n"_l1),
                   {{"side-01.dai", EnTexte(premier)}, {"side-02.dai", EnTexte(second)}}});
  }
  {
    // Its runs five times as long, in the same recording.
    essai::Signal lent(5 * 44100);
    lent.DebutEnregistrement(30).Octets(fauxEnTete).Niveau(22050, 0);
    essai::Signal s;
    s.echantillons = lent.echantillons;
    s.EnregistrementComplet(premier).EnregistrementComplet(second);
    cas.push_back({"a leader five times too slow",
                   s,
                   T("Fichier side.wav : 2 records trouvés, 2 décodés (1, 2), 0 en échec.\r\n"_l1),
                   {{"side-01.dai", EnTexte(premier)}, {"side-02.dai", EnTexte(second)}}});
  }
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    essai::DossierTemporaire d;
    const std::string wav = essai::FichierWav(c.signal);
    essai::EcrireFichier(d / "side.wav", wav);
    const auto r = essai::Sonbrele(d.chemin(), {"-r", "-a", "side.wav"});
    EXPECT_OCTETS_EQ(c.compte, r.sortie);
    auto attendu = c.crees;
    attendu["side.wav"] = wav;
    EXPECT_EQ(essai::Contenu(d.chemin()), attendu);
  }
}

// With -r, a record whose leader is too short for the robust search (22
// cycles; the strict rule takes 20) and whose first data block holds zeros
// then bytes 55h: in the other polarity, the zeros' cycles are a leader's
// and the bits after them a sync and a header. The strict rule, from where
// the search began, finds the record's own header before that one and
// reads the record whole around it: -r gives that record, and the next.
TEST(Face, LaRegleStricteLitLeRecordAutourDeLEnTeteRobuste) {
  std::vector<std::uint8_t> bloc(6, 0x00);
  bloc.insert(bloc.end(), 8, 0x55);
  const auto premier = Record("ONE", bloc, {7});
  const auto second = Record("TWO", {4}, {5});
  essai::Signal s;
  s.DebutEnregistrement(11).Octets(premier).FinEnregistrement();
  s.EnregistrementComplet(second);
  const std::string wav = essai::FichierWav(s);
  const std::map<std::string, std::string> attendu = {
      {"side.wav", wav}, {"side-01.dai", EnTexte(premier)}, {"side-02.dai", EnTexte(second)}};
  for (const bool robuste : {false, true}) {
    SCOPED_TRACE(robuste ? "-r" : "strict");
    essai::DossierTemporaire d;
    essai::EcrireFichier(d / "side.wav", wav);
    std::vector<std::string> arguments = {"-a", "side.wav"};
    if (robuste) arguments.insert(arguments.begin(), "-r");
    const auto r = essai::Sonbrele(d.chemin(), arguments);
    EXPECT_OCTETS_EQ(
        T("Fichier side.wav : 2 records trouvés, 2 décodés (1, 2), 0 en échec.\r\n"_l1), r.sortie);
    EXPECT_EQ(essai::Contenu(d.chemin()), attendu);
  }
}

}  // namespace
