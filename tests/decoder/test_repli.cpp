// sonbrele -r where the robust reader does not give the record whole and the
// strict rule does: the strict rule's reading stands, as if the robust
// reader had read it, silently; where both fail, -r says what the robust
// reader says.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "decoder/contexte.hpp"
#include "decoder/fichier.hpp"
#include "decoder/lecture_robuste.hpp"
#include "decoder/repli.hpp"
#include "decoder/wav.hpp"
#include "degats.hpp"
#include "programme.hpp"
#include "support/programme.hpp"
#include "synthese.hpp"
#include "table_degats.hpp"
#include "tape/console.hpp"
#include "tape/dai.hpp"
#include "tape/latin1.hpp"
#include "tape/signal.hpp"

using namespace tape::litteraux;

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> Record() {
  const std::vector<std::uint8_t> nom = {'R', 'E', 'P', 'L', 'I'};
  std::vector<std::uint8_t> bloc(40);
  for (std::size_t i = 0; i < bloc.size(); ++i) bloc[i] = static_cast<std::uint8_t>(i * 37 + 5);
  return tape::ComposerRecord('1', nom, bloc, {});
}

// Samples from debut on brought down to a swing of 3 either way: the strict
// rule, once its gate has seen the full scale, reads the signs alone; the
// robust reader sees silence.
void Affaiblir(essai::Signal& s, std::size_t debut) {
  for (std::size_t i = debut; i < s.echantillons.size(); ++i) {
    const std::int16_t e = s.echantillons[i];
    s.echantillons[i] = static_cast<std::int16_t>(e > 0 ? 3 : e < 0 ? -3 : 0);
  }
}

// The reference recording, weak from its 200th leader unit (after 89
// samples of silence, units of 26) or from its first field after the type
// byte, which the robust reader then finds.
std::vector<std::int16_t> Affaibli(const std::vector<std::uint8_t>& record, bool apresHeader) {
  essai::Signal s;
  s.EnregistrementComplet(record);
  Affaiblir(s, apresHeader ? essai::DebutOctet(1976, 2) : 89 + 200 * 26);
  return s.echantillons;
}

struct Cas {
  const char* nom;
  bool apresHeader;
  essai::Stockage stockage;
};

const std::string LigneRepli =
    std::string("\r\n\tLecture robuste en échec : la règle stricte lit le record entier."_l1) +
    "\r\n" + essai::Tirets;

// The kinds the fuzzing found: a signal of a few units after a loud leader,
// in 16 bits and in floats near zero, where the robust reader finds no
// leader; and after a loud header, where it fails in the first field.
TEST(Repli, LaRegleStricteLitCeQueLeLecteurRobusteNeLitPas) {
  const auto record = Record();
  const std::string dai = essai::EnTexte(record);
  const Cas cas[] = {
      {"3 units, 16 bits", false, essai::Stockage::Pcm16},
      {"3 units, 32-bit floats", false, essai::Stockage::Flottant32},
      {"3 units after the header, 16 bits", true, essai::Stockage::Pcm16},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    essai::DossierTemporaire d;
    const essai::Trames trames{.stockage = c.stockage};
    essai::EcrireFichier(d / "t.wav",
                         essai::FichierWav(essai::Donnees(Affaibli(record, c.apresHeader), trames),
                                           essai::FormatDe(trames)));
    // What the strict rule alone gives.
    const auto strict = essai::Sonbrele(d.chemin(), {"-e", "-l", "t.wav"});
    ASSERT_EQ(strict.statut, 0) << strict.erreur;
    ASSERT_OCTETS_EQ(dai, essai::LireFichier(d / "t.dai"));
    const std::string etiquettes = essai::LireFichier(d / "t.labels.txt");
    fs::remove(d / "t.dai");
    fs::remove(d / "t.labels.txt");

    // Quiet: nothing said, the record and the strict reading's labels.
    const auto r = essai::Sonbrele(d.chemin(), {"-r", "-e", "-l", "t.wav"});
    EXPECT_EQ(r.statut, 0);
    EXPECT_OCTETS_EQ("", r.sortie);
    EXPECT_OCTETS_EQ("", r.erreur);
    EXPECT_OCTETS_EQ(dai, essai::LireFichier(d / "t.dai"));
    EXPECT_OCTETS_EQ(etiquettes, essai::LireFichier(d / "t.labels.txt"));
    fs::remove(d / "t.dai");

    // Verbose: the robust reader's trace, then one line that says the strict
    // rule read the record, then the output's name.
    const auto v = essai::Sonbrele(d.chemin(), {"-r", "-v", "t.wav"});
    EXPECT_OCTETS_EQ("", v.erreur);
    const std::string fin =
        LigneRepli + "\nNOM DU FICHIER EN OUTPUT :t.dai\n" + essai::Tirets + "\r\n";
    ASSERT_GE(v.sortie.size(), fin.size());
    EXPECT_OCTETS_EQ(fin, v.sortie.substr(v.sortie.size() - fin.size()));
    EXPECT_OCTETS_EQ(dai, essai::LireFichier(d / "t.dai"));

    // Prefix mode: the name the record's own type and name give.
    const auto o = essai::Sonbrele(d.chemin(), {"-r", "-o", "P", "t.wav"});
    EXPECT_OCTETS_EQ("", o.erreur);
    EXPECT_OCTETS_EQ(dai, essai::LireFichier(d / "P-t_31_REPLI.dai"));
  }
}

// An input opened without its name cannot be opened a second time: the
// strict rule then reads it again itself, from its first frame, once the
// robust reader is done; the same outcome.
TEST(Repli, SansSecondeOuverture) {
  const auto record = Record();
  essai::DossierTemporaire d;
  const essai::Trames trames;
  essai::EcrireFichier(
      d / "t.wav",
      essai::FichierWav(essai::Donnees(Affaibli(record, true), trames), essai::FormatDe(trames)));
  tape::ConsoleMemoire console;
  sonbrele::Contexte ctx(console);
  ctx.LectureRobuste = 1;
  ASSERT_EQ(ctx.entree.Ouvrir((d / "t.wav").string()), sonbrele::FluxEntree::Ouverture::Ouvert);
  ASSERT_EQ(sonbrele::DebuterTraitementWav(ctx), 1);
  ASSERT_EQ(sonbrele::PreparerLectureRobuste(ctx), 1);
  std::vector<std::uint8_t> dai;
  ctx.sortie.OuvrirMemoire(dai);
  EXPECT_EQ(sonbrele::LireRecordAvecRepli(ctx), 1);
  EXPECT_TRUE(ctx.LuParRepli);
  EXPECT_OCTETS_EQ(essai::EnTexte(record), essai::EnTexte(dai));
  EXPECT_OCTETS_EQ("", console.journal);
}

// The type byte has no checksum. Its last bit, a 1 whose second high level
// is one sample longer than its first (21, 21, 22, 12): by its two cycles
// (42 and 34 samples) the robust reader takes it for a 1 (42 and 26), the
// strict rule, by the longer high level, for a 0. Where the strict rule
// reads the record whole, -r gives its bytes, and -v says that the readings
// differed.
TEST(Repli, OctetDeTypeLuAutrement) {
  const auto record = essai::RecordAbc();
  essai::Signal s;
  s.DebutEnregistrement(30);
  for (int r = 0; r < 7; ++r) s.Bit(tape::BitDeRang(record[0], r));
  s.Paliers({21, 21, 22, 12});
  s.Octets(std::span(record).subspan(1)).FinEnregistrement();
  essai::DossierTemporaire d;
  essai::EcrireFichier(d / "t.wav", essai::FichierWav(s));
  auto strict = record;
  strict[0] = 0x30;
  const auto r = essai::Sonbrele(d.chemin(), {"-r", "-e", "t.wav"});
  EXPECT_EQ(r.statut, 0);
  EXPECT_OCTETS_EQ("", r.sortie);
  EXPECT_OCTETS_EQ("", r.erreur);
  EXPECT_OCTETS_EQ(essai::EnTexte(strict), essai::LireFichier(d / "t.dai"));
  const auto v = essai::Sonbrele(d.chemin(), {"-r", "-v", "t.wav"});
  EXPECT_NE(v.sortie.find("\r\n\tType fichier : 31"), std::string::npos);
  EXPECT_NE(
      v.sortie.find(
          std::string(
              "\r\n\tLecture robuste et règle stricte en désaccord : la lecture stricte du record est gardée.\r\n"_l1) +
          essai::Tirets + "\nNOM DU FICHIER EN OUTPUT :t.dai\n"),
      std::string::npos);
  EXPECT_OCTETS_EQ(essai::EnTexte(strict), essai::LireFichier(d / "t.dai"));
}

// A side of two records, the first weak after its header: -a -r reads it
// by the strict rule from where the search began, then the robust search
// goes on and reads the second. Everything as the strict rule gives it.
TEST(Repli, FaceEntiere) {
  const auto premier = Record();
  const std::vector<std::uint8_t> nom = {'B'};
  const auto second = tape::ComposerRecord('2', nom, premier, nom);
  essai::Signal s;
  s.EnregistrementComplet(premier);
  Affaiblir(s, essai::DebutOctet(1976, 2));
  s.EnregistrementComplet(second);
  essai::DossierTemporaire d;
  essai::EcrireFichier(d / "face.wav", essai::FichierWav(s));
  const auto strict = essai::Sonbrele(d.chemin(), {"-a", "-e", "-l", "face.wav"});
  ASSERT_EQ(strict.statut, 0) << strict.erreur;
  const auto fichiers = essai::Contenu(d.chemin());
  ASSERT_OCTETS_EQ(essai::EnTexte(premier), fichiers.at("face-01.dai"));
  ASSERT_OCTETS_EQ(essai::EnTexte(second), fichiers.at("face-02.dai"));
  for (const char* f : {"face-01.dai", "face-02.dai", "face.labels.txt"}) fs::remove(d / f);

  const auto r = essai::Sonbrele(d.chemin(), {"-r", "-a", "-e", "-l", "face.wav"});
  EXPECT_EQ(r.statut, 0);
  EXPECT_OCTETS_EQ(strict.sortie, r.sortie);
  EXPECT_OCTETS_EQ("", r.erreur);
  auto apres = essai::Contenu(d.chemin());
  // The first record's labels are the strict rule's, trailer included; the
  // second record's the robust reader's.
  const std::string& etiquettes = fichiers.at("face.labels.txt");
  const std::string trailer = "\tRecord 1, Trailer\n";
  ASSERT_NE(etiquettes.find(trailer), std::string::npos);
  const std::string premieres = etiquettes.substr(0, etiquettes.find(trailer) + trailer.size());
  EXPECT_OCTETS_EQ(premieres, apres.at("face.labels.txt").substr(0, premieres.size()));
  apres.erase("face.labels.txt");
  auto attendus = fichiers;
  attendus.erase("face.labels.txt");
  EXPECT_EQ(attendus, apres);

  // Verbose: the line once, for the first record.
  const auto v = essai::Sonbrele(d.chemin(), {"-r", "-a", "-v", "face.wav"});
  EXPECT_OCTETS_EQ("", v.erreur);
  const std::size_t ligne = v.sortie.find(LigneRepli);
  ASSERT_NE(ligne, std::string::npos);
  EXPECT_EQ(v.sortie.find(LigneRepli, ligne + 1), std::string::npos);
  EXPECT_LT(ligne, v.sortie.find("face-01.dai"));
}

// One record, quiet, without labels: once the strict reading has the record
// whole and the robust reader has found the header with nothing to say, the
// outcome is settled, and the robust reader stops there. Everything inline,
// the strict reading first: where the strict rule reads the record whole,
// the robust reader stops before the record's last byte and the strict
// reading stands; where the strict rule finds no header or fails partway,
// the robust reader reads to the end and its reading stands. Silent and the
// record whole every way.
TEST(Repli, LeLecteurRobusteSArreteQuandLaRegleStricteADecide) {
  using namespace essai::degat;
  const auto record = essai::RecordDegats();
  const essai::Minutage& m = essai::MinutageF1R1V1;
  const auto dernierOctet =
      static_cast<std::uint64_t>(44100 * essai::InstantOctet(record, m, record.size() - 1));
  struct Arret {
    const char* nom;
    std::vector<Etape> chaine;
    bool strict;  // the strict rule reads it whole
  };
  const Arret cas[] = {
      {"clean", {}, true},
      {"-46 dBFS: no header for the strict rule", {Niveau(-46)}, false},
      {"a DC thump in the record: the strict rule fails partway",
       {Niveau(-12), CoupsContinu({1.2, essai::InstantOctet(record, m, 12)}, 0.7, 0.05)},
       false},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    essai::DossierTemporaire d;
    const auto wav = d / "t.wav";
    essai::EcrireFichier(wav,
                         essai::EnWav(essai::Appliquer(essai::Synthetiser(record, m), c.chaine)));
    const auto strict = essai::Sonbrele(d.chemin(), {"t.wav"});
    ASSERT_EQ(strict.erreur.empty(), c.strict) << strict.erreur;
    tape::ConsoleMemoire console;
    sonbrele::Contexte ctx(console);
    ctx.LectureRobuste = 1;
    ctx.NomFichierEntree = wav.string();
    ASSERT_NE(sonbrele::GererFichier(ctx, tape::OuvrirEntree), nullptr);
    ASSERT_EQ(sonbrele::DebuterTraitementWav(ctx), 1);
    ASSERT_EQ(sonbrele::PreparerLectureRobuste(ctx), 1);
    ctx.robuste.emplace(ctx.formatWav.Frequence, sonbrele::LecteurRobuste::Fils::EnLigne);
    std::vector<std::uint8_t> dai;
    ctx.sortie.OuvrirMemoire(dai);
    EXPECT_EQ(sonbrele::LireRecordAvecRepli(ctx), 1);
    EXPECT_EQ(ctx.LuParRepli, c.strict);
    EXPECT_EQ(ctx.robuste->Position() < dernierOctet, c.strict) << ctx.robuste->Position();
    EXPECT_OCTETS_EQ(essai::EnTexte(record), essai::EnTexte(dai));
    EXPECT_OCTETS_EQ("", console.journal);
    EXPECT_OCTETS_EQ("", ctx.PremierMessage);
  }
}

// Through the program, a clean record with -r quiet gives every output of
// the strict run, whichever reading finishes first: status, both streams,
// every file and its name.
TEST(Repli, ArretSansTraceCommeLaRegleStricte) {
  const auto record = Record();
  const std::vector<std::vector<std::string>> lignes = {{}, {"-e"}, {"-o", "P"}, {"-e", "-o", "P"}};
  for (const auto& options : lignes) {
    SCOPED_TRACE(options.empty() ? "" : options.back());
    essai::DossierTemporaire a, b;
    essai::EcrireEnregistrement(a / "t.wav", record);
    essai::EcrireEnregistrement(b / "t.wav", record);
    auto arguments = options;
    arguments.push_back("t.wav");
    const auto strict = essai::Sonbrele(a.chemin(), arguments);
    arguments.insert(arguments.begin(), "-r");
    const auto r = essai::Sonbrele(b.chemin(), arguments);
    EXPECT_EQ(strict.statut, r.statut);
    EXPECT_OCTETS_EQ(strict.sortie, r.sortie);
    EXPECT_OCTETS_EQ(strict.erreur, r.erreur);
    const auto fichiers = essai::Contenu(a.chemin());
    EXPECT_EQ(fichiers, essai::Contenu(b.chemin()));
    EXPECT_EQ(fichiers.size(), 2u);
  }
}

}  // namespace
