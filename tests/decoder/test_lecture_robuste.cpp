// sonbrele -r as a whole: the twelve profiles of the real encoder, tapes in
// the DAI's own timings in both polarities, the trace, the labels of
// uncertain bits and of the bit whose flip mends a checksum, and the faults.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "decoder/etiquettes.hpp"
#include "decoder/flux.hpp"
#include "programme.hpp"
#include "support/programme.hpp"
#include "synthese.hpp"
#include "tape/dai.hpp"
#include "tape/format.hpp"
#include "tape/latin1.hpp"
#include "tape/signal.hpp"

using namespace tape::litteraux;

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> Octets(const std::string& s) {
  return {s.begin(), s.end()};
}

std::vector<std::uint8_t> RecordEssai() {
  std::vector<std::uint8_t> bloc(300);
  for (std::size_t i = 0; i < bloc.size(); ++i) bloc[i] = static_cast<std::uint8_t>(i * 97 + 3);
  return tape::ComposerRecord('1', Octets("PROFIL"), bloc, Octets("fin"));
}

// Every profile sonbrel writes reads back, silently.
TEST(LectureRobuste, DouzeProfils) {
  const std::string dai = essai::EnTexte(RecordEssai());
  for (const char* profil : {"F1R1V1", "F1R1V2", "F1R1V3", "F2R1V1", "F2R1V2", "F2R1V3", "F2R2V1",
                             "F2R2V2", "F2R2V3", "F3R2V1", "F3R2V2", "F3R2V3"}) {
    SCOPED_TRACE(profil);
    essai::DossierTemporaire d;
    essai::EcrireFichier(d / "01.wav", essai::WavDeSonbrel(profil, dai));
    const auto s = essai::Sonbrele(d.chemin(), {"-r", "01.wav"});
    EXPECT_EQ(s.statut, 0);
    EXPECT_OCTETS_EQ("", s.sortie);
    EXPECT_OCTETS_EQ("", s.erreur);
    EXPECT_OCTETS_EQ(dai, essai::LireFichier(d / "01.dai"));
  }
}

// A recording in the DAI's own timings, in microseconds: a leader unit of
// 283.5, 296, 283.5, 212.5; a 0 of 283.5, 296, 463.5, 392.5; a 1 of 463.5,
// 476, 283.5, 212.5. Each edge falls on the sample nearest its time.
std::vector<std::int16_t> EnregistrementDai(const std::vector<std::uint8_t>& record,
                                            std::uint32_t frequence, bool inverse) {
  std::vector<std::pair<bool, double>> paliers = {{false, 3000}};
  auto motif = [&paliers](std::initializer_list<double> us) {
    bool haut = true;
    for (const double d : us) {
      paliers.push_back({haut, d});
      haut = !haut;
    }
  };
  auto un = [&] { motif({463.5, 476, 283.5, 212.5}); };
  auto octet = [&](std::uint8_t o) {
    for (int r = 0; r < 8; ++r) {
      if (tape::BitDeRang(o, r)) {
        un();
      } else {
        motif({283.5, 296, 463.5, 392.5});
      }
    }
  };
  for (int k = 0; k < 1500; ++k) motif({283.5, 296, 283.5, 212.5});
  un();
  octet(0x55);
  for (const std::uint8_t o : record) octet(o);
  for (int k = 0; k < 40; ++k) motif({283.5, 296, 283.5, 212.5});
  std::vector<std::int16_t> x;
  double fin = 0;
  for (const auto& [haut, us] : paliers) {
    fin += us * 1e-6 * frequence;
    const bool h = haut != inverse;
    x.resize(static_cast<std::size_t>(std::lround(fin)), h ? essai::Haut : essai::Bas);
  }
  x.resize(x.size() + frequence / 4, 0);
  return x;
}

struct CasDai {
  const char* nom;
  std::uint32_t frequence;
  bool inverse;
  essai::Stockage stockage;
};

// Tapes that the DAI wrote, as digitised: both polarities, 16 and 8 bits.
TEST(LectureRobuste, MinutageDuDai) {
  const auto record = RecordEssai();
  const CasDai cas[] = {
      {"44100 Hz", 44100, false, essai::Stockage::Pcm16},
      {"44100 Hz, inverted", 44100, true, essai::Stockage::Pcm16},
      {"48000 Hz, 24 bits", 48000, false, essai::Stockage::Pcm24},
      {"22050 Hz, 8 bits, inverted", 22050, true, essai::Stockage::Pcm8},
      {"16000 Hz, 8 bits", 16000, false, essai::Stockage::Pcm8},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    essai::DossierTemporaire d;
    const essai::Trames trames{.stockage = c.stockage, .frequence = c.frequence};
    essai::EcrireFichier(
        d / "dai.wav",
        essai::FichierWav(essai::Donnees(EnregistrementDai(record, c.frequence, c.inverse), trames),
                          essai::FormatDe(trames)));
    const auto s = essai::Sonbrele(d.chemin(), {"-r", "dai.wav"});
    EXPECT_OCTETS_EQ("", s.erreur);
    EXPECT_OCTETS_EQ(essai::EnTexte(record), essai::LireFichier(d / "dai.dai"));
    // The strict rule reads neither the inverted ones nor those of 8 bits.
  }
}

std::string Robuste(std::string_view texte) {
  return "\r\n\tLecture robuste : " + std::string(texte);
}

// The trace of the reference recording: the strict one, whose positions are
// the same, with the robust reader's lines added, values worked out from the
// recording (89 samples of silence, 3952 leader cycles of 26 samples); the
// envelope is the one where the sync byte ends.
TEST(LectureRobuste, Trace) {
  essai::DossierTemporaire d;
  essai::EcrireEnregistrement(d / "abc.wav", essai::RecordAbc());
  const auto strict = essai::Sonbrele(d.chemin(), {"-v", "abc.wav"});
  const auto r = essai::Sonbrele(d.chemin(), {"-r", "-v", "abc.wav"});
  EXPECT_EQ(r.erreur, "");
  std::string attendu = strict.sortie;
  auto inserer = [&attendu](std::string_view apres, const std::string& lignes) {
    const auto p = attendu.find(apres);
    ASSERT_NE(p, std::string::npos) << apres;
    attendu.insert(p + apres.size(), lignes);
  };
  inserer(
      "\r\n\tDébut des données WAVE en 44"_l1,
      Robuste("seuil de silence 12, enveloppe 37784") +
          Robuste(
              "leader depuis l'échantillon 89, 3952 cycles de 26.00 échantillons (589.7 µs)"_l1) +
          Robuste("polarité normale (un cycle commence par un front montant)"_l1) +
          Robuste("formes apprises, bit 1 = 41.95 + 26.04, bit 0 = 26.05 + 41.95 échantillons"_l1) +
          Robuste("vitesse 100.0 % de la nominale (cycle de leader de 589.6 µs)"_l1));
  // Each field: its span, its checksum, no uncertain bit, and as the least
  // certain of bits all certain the first, that of its byte j. "%lu" takes
  // 64-bit values, as the decoder's positions are, on every system.
  const auto premierBit = [](std::size_t j) { return essai::DebutOctet(1976, j); };
  auto champ = [](std::uint64_t debut, std::uint64_t fin, std::uint64_t moinsSur) {
    return Robuste(tape::Formater(
        "échantillons %lu à %lu, checksum juste, 0 bit incertain, le moins sûr en %lu (marge 100 %%), vitesse 100.0 %%"_l1
            .data(),
        debut, fin, moinsSur));
  };
  inserer("\r\n\tLgNom = 3", champ(103985, 105617, premierBit(2)));
  inserer("\r\n\tFonction RBLK : Nb octets lus : 3", champ(105617, 107785, premierBit(5)));
  inserer("\r\n\tLgBlock = 0", champ(107785, 109425, premierBit(9)));
  inserer("\r\n\tFonction RBLK : Nb octets lus : 0", champ(109425, 109961, premierBit(12)));
  const auto p = attendu.find("\r\n\tLgBlock = 0", attendu.find("BLOC N°5"_l1));
  attendu.insert(p + std::string_view("\r\n\tLgBlock = 0").size(),
                 champ(109961, 111601, premierBit(13)));
  const auto q =
      attendu.find("\r\n\tFonction RBLK : Nb octets lus : 0", attendu.find("BLOC N°6"_l1));
  attendu.insert(q + std::string_view("\r\n\tFonction RBLK : Nb octets lus : 0").size(),
                 champ(111601, 112137, premierBit(16)));
  EXPECT_OCTETS_EQ(attendu, r.sortie);
}

// A 0 of the name bent towards a 1: read wrong, the checksum of the name
// fails; the bit is labelled uncertain, and its flip as what would mend the
// checksum, in the labels and the trace.
TEST(LectureRobuste, BitIncertainEtSuggestion) {
  essai::DossierTemporaire d;
  const auto record = essai::RecordAbc();
  essai::Signal s;
  s.DebutEnregistrement(1976).Octets(std::span(record).first(4));
  // The name's first byte, 61h: its first bit, a 0, with cycles of 35 and
  // 33 samples in place of 26 and 42, nearer a 1 (42 and 26) by 4.
  const std::size_t debutBit = s.echantillons.size();
  s.Paliers({18, 17, 17, 16});
  for (int r = 1; r < 8; ++r) s.Bit(tape::BitDeRang(record[4], r));
  s.Octets(std::span(record).subspan(5));
  s.Niveau(20000, 0);
  essai::EcrireFichier(d / "t.wav", essai::FichierWav(s));
  const auto r = essai::Sonbrele(d.chemin(), {"-r", "-v", "-l", "t.wav"});
  const std::string suggestion =
      std::string("Lecture robuste : inverser le bit 0 de l'octet 0 du bloc (échantillon "_l1) +
      std::to_string(debutBit) + ") rendrait le checksum juste";
  EXPECT_NE(r.sortie.find(suggestion), std::string::npos) << r.sortie;
  const std::string labels = essai::LireFichier(d / "t.labels.txt");
  const std::string temps = sonbrele::Temps(debutBit, 44100);
  EXPECT_NE(labels.find(temps + "\t" + temps + "\tBit incertain (marge "), std::string::npos)
      << labels;
  EXPECT_NE(labels.find(temps + "\t" + temps +
                        "\tInverser ce bit (octet 0, bit 0) rendrait le checksum juste"),
            std::string::npos)
      << labels;
  // Never applied: the name fails, and is not written.
  EXPECT_EQ(essai::LireFichier(d / "t.dai"),
            essai::EnTexte(std::vector<std::uint8_t>(record.begin(), record.begin() + 4)));
}

// A recording that ends within the final low level of the record's last
// bit, with no trailer, reads as with the strict rule: that bit counts from
// its final level's first sample.
TEST(LectureRobuste, FinJusteApresLeRecord) {
  const auto record = RecordEssai();
  // F1R1V1: the final low of a 1 is 13 samples, of a 0 21.
  const std::size_t finale = (record.back() & 1) != 0 ? 13 : 21;
  for (const std::size_t leader : {std::size_t{20}, std::size_t{1976}}) {
    for (const std::size_t reste : {std::size_t{1}, std::size_t{6}, finale}) {
      SCOPED_TRACE(tape::Formater("leader %zu, %zu samples of the final low", leader, reste));
      essai::Signal s;
      s.DebutEnregistrement(leader).Octets(record);
      s.echantillons.resize(s.echantillons.size() - (finale - reste));
      essai::DossierTemporaire d;
      essai::EcrireFichier(d / "t.wav", essai::FichierWav(s));
      const auto strict = essai::Sonbrele(d.chemin(), {"t.wav"});
      ASSERT_OCTETS_EQ(essai::EnTexte(record), essai::LireFichier(d / "t.dai"));
      fs::remove(d / "t.dai");
      const auto r = essai::Sonbrele(d.chemin(), {"-r", "t.wav"});
      EXPECT_OCTETS_EQ(strict.erreur, r.erreur);
      EXPECT_OCTETS_EQ(essai::EnTexte(record), essai::LireFichier(d / "t.dai"));
    }
  }
}

// With -l the trailer's label ends where the silence after it begins, as in
// the strict mode: on a clean recording, inverted, with hiss in that
// silence, and for each record of a side.
TEST(LectureRobuste, TrailerJusquAuSilence) {
  const auto record = RecordEssai();
  constexpr std::size_t Silence = 22051;
  const bool un = (record.back() & 1) != 0;
  struct Cas {
    const char* nom;
    int records;
    bool inverse;
    int souffle;  // the peak of a hiss added to the final silence
  };
  const Cas cas[] = {{"clean", 1, false, 0},
                     {"inverted", 1, true, 0},
                     {"hiss", 1, false, 60},
                     {"side", 2, false, 0}};
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    essai::Signal s;
    std::string attendu;
    for (int k = 1; k <= c.records; ++k) {
      const std::uint64_t origine = s.echantillons.size();
      s.EnregistrementComplet(record);
      const std::string prefixe = c.records > 1 ? "Record " + std::to_string(k) + ", " : "";
      attendu += sonbrele::Temps(origine + essai::ApresOctet(1976, record.size(), un), 44100) +
                 "\t" + sonbrele::Temps(s.echantillons.size() - Silence, 44100) + "\t" + prefixe +
                 "Trailer\n";
    }
    std::uint32_t graine = 7;
    for (std::size_t i = s.echantillons.size() - Silence;
         c.souffle > 0 && i < s.echantillons.size(); ++i) {
      graine = graine * 1103515245u + 12345u;
      s.echantillons[i] = static_cast<std::int16_t>(
          static_cast<int>(graine >> 16) % (2 * c.souffle + 1) - c.souffle);
    }
    if (c.inverse) {
      for (auto& e : s.echantillons) e = static_cast<std::int16_t>(-1 - e);
    }
    essai::DossierTemporaire d;
    essai::EcrireFichier(d / "t.wav", essai::FichierWav(s));
    std::vector<std::string> options = {"-r", "-l", "t.wav"};
    if (c.records > 1) options.insert(options.begin(), "-a");
    essai::Sonbrele(d.chemin(), options);
    std::string trailers;
    std::istringstream piste(essai::LireFichier(d / "t.labels.txt"));
    for (std::string ligne; std::getline(piste, ligne);) {
      if (ligne.ends_with("Trailer")) trailers += ligne + "\n";
    }
    EXPECT_OCTETS_EQ(attendu, trailers);
  }
}

// The trace, result and bytes do not depend on the input buffer: the
// envelope and silence threshold shown are those where the sync ends, not
// wherever the reader has read ahead to.
TEST(LectureRobuste, IndependanteDuTampon) {
  const std::vector<std::uint8_t> record = tape::ComposerRecord('1', Octets("T"), {}, {});
  essai::Signal s;
  s.DebutEnregistrement(30).Octets(record).FinEnregistrement();
  const std::string wav = essai::FichierWav(s);
  essai::DossierTemporaire dossier;
  const essai::DecodageTampon reference =
      essai::DecoderAvecTampon(dossier, wav, sonbrele::FluxEntree::TailleTampon, 1);
  ASSERT_EQ(reference.resultat, 1);
  EXPECT_OCTETS_EQ(essai::EnTexte(record), reference.dai);
  for (const std::size_t capacite : {3, 64, 129, 1001}) {
    SCOPED_TRACE("buffer of " + std::to_string(capacite));
    const essai::DecodageTampon d = essai::DecoderAvecTampon(dossier, wav, capacite, 1);
    EXPECT_EQ(d.resultat, reference.resultat);
    EXPECT_OCTETS_EQ(reference.journal, d.journal);
    EXPECT_OCTETS_EQ(reference.dai, d.dai);
  }
}

// Where -r must fail, it fails as the strict mode does: the message that
// names the fault, the partial output.
TEST(LectureRobuste, Fautes) {
  std::vector<std::int16_t> bruit(200000);
  std::uint32_t graine = 1;
  for (auto& e : bruit) {
    graine = graine * 1103515245u + 12345u;
    e = static_cast<std::int16_t>(graine >> 16);
  }
  const std::string aucun = std::string(
      "\r\nFonction TraiterFichierDAI : ANOMALIE, aucun header correct dans ce fichier !"
      "\nFonction TraiterFichier : *** Une erreur s'est produite dans TraiterFichierDAI()\n"_l1);
  for (const auto& [nom, echantillons] :
       {std::pair{"silence", std::vector<std::int16_t>(100000, 0)}, std::pair{"noise", bruit}}) {
    SCOPED_TRACE(nom);
    essai::DossierTemporaire d;
    essai::EcrireFichier(d / "t.wav", essai::FichierWav(essai::Octets16(echantillons)));
    const auto r = essai::Sonbrele(d.chemin(), {"-r", "t.wav"});
    EXPECT_EQ(r.statut, 0);
    EXPECT_OCTETS_EQ(aucun, r.erreur);
    EXPECT_OCTETS_EQ("", essai::LireFichier(d / "t.dai"));
  }
  // A recording that ends inside a record: the strict mode's output and
  // messages, the bit reader's first one naming the robust reader.
  const auto record = RecordEssai();
  essai::Signal coupe;
  coupe.DebutEnregistrement(1976).Octets(std::span(record).first(20));
  coupe.echantillons.resize(coupe.echantillons.size() - 30);
  essai::DossierTemporaire d;
  essai::EcrireFichier(d / "t.wav", essai::FichierWav(coupe));
  const auto strict = essai::Sonbrele(d.chemin(), {"t.wav"});
  const std::string daiStrict = essai::LireFichier(d / "t.dai");
  EXPECT_EQ(daiStrict,
            essai::EnTexte(std::vector<std::uint8_t>(record.begin(), record.begin() + 14)));
  const auto r = essai::Sonbrele(d.chemin(), {"-r", "t.wav"});
  std::string attendu = strict.erreur;
  const std::string rbit = "Fonction RBIT : ANOMALIE, fin de fichier";
  ASSERT_EQ(attendu.find(rbit), 2u) << attendu;
  attendu.replace(2, std::string_view("Fonction RBIT").size(), "Fonction LectureRobuste");
  EXPECT_OCTETS_EQ(attendu, r.erreur);
  EXPECT_OCTETS_EQ(daiStrict, essai::LireFichier(d / "t.dai"));
}

}  // namespace
