#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decoder/bits.hpp"
#include "decoder/sonbrele.hpp"
#include "lecteur.hpp"
#include "programme.hpp"
#include "support/programme.hpp"
#include "synthese.hpp"
#include "tape/dai.hpp"

namespace {

using essai::Lecteur;
using essai::Signal;

const std::string MargeEgalite = "\r\n" + std::string(26, ' ');

std::string BasTropLong(unsigned long n) {
  return "\r\nFonction RBIT : niveau bas trop long (Passage dans RBT90) ==> Echantillon " +
         std::to_string(n);
}
std::string HautTropLong(unsigned long n) {
  return "\r\nFonction RBIT : niveau haut trop long (passage dans RBT90) ==> Echantillon " +
         std::to_string(n);
}
std::string TropCourt(unsigned long n, int bit) {
  return "\r\nFonction RBIT : ANOMALIE Echantillon " + std::to_string(n) + ", bit " +
         std::to_string(bit) + " trop court !";
}
std::string FinDeFichier(unsigned long n) {
  return "\r\nFonction RBIT : ANOMALIE, fin de fichier atteinte ??? \r\nEchantillon " +
         std::to_string(n);
}
std::string Egalite(unsigned long n) {
  return "\r\nFonction RBIT : ANOMALIE Echantillon " + std::to_string(n) + " : " + MargeEgalite +
         "longueur identique pour les 2 niveaux hauts de ce bit !!!" + MargeEgalite +
         "Probable corruption du signal un peu avant..." + MargeEgalite +
         "Tenter une correction visuelle sous Audacity...";
}

struct CasBit {
  const char* nom;
  Signal signal;  // leading low, first high, middle low, second high, final low
  int attendu;
  std::string erreur;
  unsigned long numero;  // samples read when RBIT returns
};

// D = H1 + L + H2 + 1, counted from the first high sample to the first
// sample of the final low level; the call returns just after that sample.
TEST(RBIT, LimitesEtMessages) {
  const CasBit cas[] = {
      {"1, D = 39", Signal().PaliersDepuisBas({5, 14, 13, 11, 3}), 1, "", 44},
      {"1, D = 38", Signal().PaliersDepuisBas({5, 13, 13, 11, 3}), -1, TropCourt(43, 1), 43},
      {"0, D = 33", Signal().PaliersDepuisBas({5, 10, 11, 11, 3}), 0, "", 38},
      {"0, D = 32", Signal().PaliersDepuisBas({5, 10, 10, 11, 3}), -1, TropCourt(37, 0), 37},
      {"first high of 208", Signal().PaliersDepuisBas({5, 208, 13, 13, 3}), 1, "", 240},
      {"first high of 209", Signal().PaliersDepuisBas({5, 209, 13, 13, 3}), -1, HautTropLong(214),
       214},
      {"second high of 208", Signal().PaliersDepuisBas({5, 13, 13, 208, 3}), 0, "", 240},
      {"second high of 209", Signal().PaliersDepuisBas({5, 13, 13, 209, 3}), -1, HautTropLong(240),
       240},
      {"middle low of 181", Signal().PaliersDepuisBas({5, 21, 181, 13, 3}), 1, "", 221},
      {"middle low of 182", Signal().PaliersDepuisBas({5, 21, 182, 13, 3}), -1, BasTropLong(208),
       208},
      {"leading low of 180", Signal().PaliersDepuisBas({180, 21, 21, 13, 3}), 1, "", 236},
      {"leading low of 181", Signal().PaliersDepuisBas({181, 21, 21, 13, 3}), -1, BasTropLong(181),
       181},
      {"equal high levels", Signal().PaliersDepuisBas({5, 13, 13, 13, 3}), -1, Egalite(45), 45},
      {"starts on a high sample", Signal().Paliers({21, 21, 13, 3}), 1, "", 56},
      {"zero is high",
       Signal().Niveau(5, -1).Niveau(14, 0).Niveau(13, -1).Niveau(11, 0).Niveau(3, -1), 1, "", 44},
      {"end of file in the second high", Signal().PaliersDepuisBas({5, 21, 21, 13}), -1,
       FinDeFichier(60), 60},
      {"end of file in the leading low", Signal().PaliersDepuisBas({5}), -1, FinDeFichier(5), 5},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    Lecteur l(c.signal);
    EXPECT_EQ(sonbrele::RBIT(l.ctx), c.attendu);
    EXPECT_OCTETS_EQ(c.erreur, l.console.erreur);
    EXPECT_EQ(l.console.sortie, "");
    EXPECT_EQ(sonbrele::NumeroEchantillon(l.ctx), c.numero);
  }
}

TEST(LireOctet, BitsDePoidsFortEnPremier) {
  Lecteur l(Signal().PaliersDepuisBas({3}).Octet(0x55).Octet(0xC8));
  std::uint8_t octet = 0;
  ASSERT_EQ(sonbrele::LireOctet(l.ctx, &octet), 1);
  EXPECT_EQ(octet, 0x55);
  // Each bit returns after the first sample of its final low level.
  EXPECT_EQ(sonbrele::NumeroEchantillon(l.ctx), 3u + 7 * 68 + 56);
  ASSERT_EQ(sonbrele::LireOctet(l.ctx, &octet), 1);
  EXPECT_EQ(octet, 0xC8);
  EXPECT_EQ(l.console.erreur, "");
}

TEST(LireOctet, EchecLaisseLOctetIntact) {
  // Three good bits, then the file ends.
  Lecteur l(Signal().Bit(true).Bit(false).Bit(true));
  std::uint8_t octet = 0xA5;
  EXPECT_EQ(sonbrele::LireOctet(l.ctx, &octet), 0);
  EXPECT_EQ(octet, 0xA5);
  EXPECT_OCTETS_EQ(FinDeFichier(3 * 68), l.console.erreur);
}

struct CasLeader {
  const char* nom;
  Signal signal;
  bool porteOuverte;  // SignalDetecte already set
  int attendu;
  unsigned long numero;
};

TEST(DetecterLeader, FinDuLeader) {
  Signal bruit;
  for (int i = 0; i < 250; ++i) bruit.Niveau(1, 1400).Niveau(1, -1400);
  Signal bruitEtEnregistrement = bruit;
  bruitEtEnregistrement.DebutEnregistrement(1976);
  Signal sansAmplitude;
  for (int i = 0; i < 500; ++i) sansAmplitude.Niveau(1, 1500).Niveau(1, -1500);

  auto cycles = [](std::size_t n, std::size_t haut, std::size_t bas) {
    Signal s;
    s.PaliersDepuisBas({5});
    for (std::size_t i = 0; i < n; ++i) s.Paliers({haut, bas});
    return s;
  };
  // The first 13-sample cycle (m = 12) differs from the reference 28 and
  // becomes the reference; 19 more must match before a differing one ends
  // the leader.
  Signal vingt = cycles(20, 13, 13);
  vingt.Paliers({21, 21, 13, 3});
  Signal dixNeuf = cycles(19, 13, 13);
  dixNeuf.Paliers({21, 21, 13, 3});
  // Cycles of m = 19 match the reference 28 from the first one.
  Signal reference = cycles(19, 20, 20);
  reference.Paliers({50, 10, 10, 3});
  // A low level of 181 samples restarts the count, the last measure (12)
  // staying the reference: 19 cycles after it end the leader, 18 do not.
  auto apresBasLong = [&cycles](std::size_t n) {
    Signal s = cycles(10, 13, 13);
    s.Niveau(190, essai::Bas);
    for (std::size_t i = 0; i < n; ++i) s.Paliers({13, 13});
    s.Paliers({21, 21, 13, 3});
    return s;
  };
  // A high level of 182 samples restarts with the reference 181, which
  // cycles of m = 120 match.
  Signal hautLong;
  hautLong.PaliersDepuisBas({5}).Paliers({182, 10});
  for (int i = 0; i < 19; ++i) hautLong.Paliers({121, 121});
  hautLong.Paliers({13, 21, 13, 3});

  const CasLeader cas[] = {
      // The gate takes the first high sample of the leader; the end comes
      // after the first sample of the end bit's final low level.
      {"recording", Signal().DebutEnregistrement(1976), false, 1, 89 + 1976 * 52 + 56},
      {"noise below the gate", bruitEtEnregistrement, false, 1, 500 + 89 + 1976 * 52 + 56},
      {"never beyond 1500 both ways", sansAmplitude, false, 0, 1000},
      {"twenty cycles", vingt, true, 1, 5 + 20 * 26 + 56},
      {"nineteen cycles", dixNeuf, true, 0, 5 + 19 * 26 + 21 + 21 + 13 + 3},
      {"matches the starting reference", reference, true, 1, 5 + 19 * 40 + 50 + 10 + 10 + 1},
      {"a long low level keeps the reference", apresBasLong(19), true, 1,
       5 + 10 * 26 + 190 + 19 * 26 + 21 + 21 + 13 + 1},
      {"a long low level restarts the count", apresBasLong(18), true, 0,
       5 + 10 * 26 + 190 + 18 * 26 + 21 + 21 + 13 + 3},
      {"a long high level gives the reference 181", hautLong, true, 1,
       5 + 182 + 10 + 19 * 242 + 13 + 21 + 13 + 1},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    Lecteur l(c.signal);
    l.ctx.SignalDetecte = c.porteOuverte;
    EXPECT_EQ(sonbrele::DetecterLeader(l.ctx), c.attendu);
    EXPECT_EQ(sonbrele::NumeroEchantillon(l.ctx), c.numero);
    EXPECT_EQ(l.console.journal, "");
  }
}

// Levels are measured many samples at a time within the input buffer: with
// any buffer size, samples split across refills included, the decoding, its
// traces and its errors stay those of the default buffer.
TEST(RBIT, MemesLecturesQuelQueSoitLeTampon) {
  std::vector<std::uint8_t> bloc(200);
  for (std::size_t i = 0; i < bloc.size(); ++i) bloc[i] = static_cast<std::uint8_t>(i * 37 + 11);
  const std::vector<std::uint8_t> nom = {'B', 'U', 'F'};
  const auto record = tape::ComposerRecord('1', nom, bloc, std::vector<std::uint8_t>(50, 0xF0));
  // A leader broken by over-long levels before the real recording.
  Signal complet = Signal().Niveau(40, 0).Leader(25).Niveau(200, essai::Bas).Leader(10);
  complet.Paliers({190, 13}).EnregistrementComplet(record);
  std::string tronque = essai::FichierWav(complet);
  // Cut inside a bit of block 4: the last 166 bytes, the trailer and the
  // final silence go, and 25 samples more.
  tronque.resize(tronque.size() - 2 * (166 * 8 * 68 + 74 * 43 + 68 + 22051 + 25));
  const std::string cas[] = {
      essai::FichierWav(complet),
      tronque,
      essai::FichierWav(Signal().DebutEnregistrement(30).Octet(0x31).Paliers({13, 13, 13, 13})),
      essai::FichierWav(Signal().DebutEnregistrement(30).Octet(0x31).Paliers({21, 21, 209, 3})),
      essai::FichierWav(Signal().DebutEnregistrement(30).Octet(0x31).PaliersDepuisBas({182})),
  };
  essai::DossierTemporaire dossier;
  for (std::size_t i = 0; i < std::size(cas); ++i) {
    const essai::DecodageTampon reference =
        essai::DecoderAvecTampon(dossier, cas[i], sonbrele::FluxEntree::TailleTampon);
    if (i == 0) {
      ASSERT_EQ(reference.resultat, 1);
      EXPECT_OCTETS_EQ(essai::EnTexte(record), reference.dai);
    }
    for (const std::size_t capacite : {3, 64, 65, 1001}) {
      SCOPED_TRACE("case " + std::to_string(i) + ", buffer of " + std::to_string(capacite));
      const essai::DecodageTampon d = essai::DecoderAvecTampon(dossier, cas[i], capacite);
      EXPECT_EQ(d.resultat, reference.resultat);
      EXPECT_OCTETS_EQ(reference.journal, d.journal);
      EXPECT_OCTETS_EQ(reference.dai, d.dai);
    }
  }
}

}  // namespace
