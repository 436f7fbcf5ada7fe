// sonbrele -r where the robust reader does not give the record whole and the
// strict rule does: the strict rule's reading stands, as if the robust
// reader had read it, silently; where both fail, -r says what the robust
// reader says.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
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

std::vector<std::uint8_t> Record() {
  const std::vector<std::uint8_t> nom = {'R', 'E', 'P', 'L', 'I'};
  std::vector<std::uint8_t> bloc(40);
  for (std::size_t i = 0; i < bloc.size(); ++i) bloc[i] = static_cast<std::uint8_t>(i * 37 + 5);
  return tape::ComposerRecord('1', nom, bloc, {});
}

// The reference recording, past its first leader units at full scale,
// brought down to a swing of crete either way: the strict rule, once its
// gate has seen the full scale, reads the signs alone.
std::vector<std::int16_t> Affaibli(const std::vector<std::uint8_t>& record, std::int16_t crete) {
  essai::Signal s;
  s.EnregistrementComplet(record);
  // 89 samples of silence, then 200 units of 26 samples.
  for (std::size_t i = 89 + 200 * 26; i < s.echantillons.size(); ++i) {
    const std::int16_t e = s.echantillons[i];
    s.echantillons[i] = static_cast<std::int16_t>(e > 0 ? crete : e < 0 ? -crete : 0);
  }
  return s.echantillons;
}

struct Cas {
  const char* nom;
  std::int16_t crete;
  essai::Stockage stockage;
};

const std::string LigneRepli =
    std::string("\r\n\tLecture robuste en échec : la règle stricte lit le record entier."_l1) +
    "\r\n" + essai::Tirets;

// The kinds the fuzzing found: a signal of a few units after a loud leader,
// in 16 bits and in floats near zero; the robust reader finds no leader in
// it.
TEST(Repli, LaRegleStricteLitCeQueLeLecteurRobusteNeLitPas) {
  const auto record = Record();
  const std::string dai = essai::EnTexte(record);
  const Cas cas[] = {
      {"3 units, 16 bits", 3, essai::Stockage::Pcm16},
      {"3 units, 32-bit floats", 3, essai::Stockage::Flottant32},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    essai::DossierTemporaire d;
    const essai::Trames trames{.stockage = c.stockage};
    essai::EcrireFichier(d / "t.wav",
                         essai::FichierWav(essai::Donnees(Affaibli(record, c.crete), trames),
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

}  // namespace
