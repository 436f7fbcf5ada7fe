// The label track (-l): times, texts, and whole label files for a good
// recording and for each kind of fault.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "decoder/etiquettes.hpp"
#include "programme.hpp"
#include "support/programme.hpp"
#include "synthese.hpp"
#include "tape/dai.hpp"
#include "tape/latin1.hpp"

using namespace tape::litteraux;

namespace {

using essai::DebutOctet;
using essai::Signal;
using essai::T;

std::string S(std::uint64_t n, std::uint64_t frequence = 44100) {
  return essai::TempsEtiquette(n, frequence);
}
std::string Ligne(std::uint64_t debut, std::uint64_t fin, const std::string& texte) {
  return S(debut) + "\t" + S(fin) + "\t" + texte + "\n";
}
std::string N(std::uint64_t n) {
  return std::to_string(n);
}
std::string Hex(unsigned v, const char* format = "%X") {
  char t[8];
  std::snprintf(t, sizeof t, format, v);
  return t;
}

TEST(Etiquettes, Temps) {
  struct Cas {
    std::uint64_t echantillon;
    std::uint32_t frequence;
    const char* temps;
  };
  const Cas cas[] = {
      {0, 44100, "0.000000"},
      {1, 44100, "0.000023"},                            // 22.68 us
      {44099, 44100, "0.999977"},                        // 999977.3 us
      {102897, 44100, "2.333265"},                       // 2333265.3 us
      {3, 48000, "0.000063"},                            // 62.5 us, rounded up
      {44100, 0, "1.000000"},                            // a rate of 0 counts as 44100
      {3999999, 4000000, "1.000000"},                    // 999999.75 us carries into the seconds
      {4294967295ull * 4 - 1, 4294967295u, "4.000000"},  // the largest rate and remainder
  };
  for (const auto& c : cas) {
    EXPECT_EQ(sonbrele::Temps(c.echantillon, c.frequence), c.temps) << c.echantillon;
  }
}

TEST(Etiquettes, TexteSurUneLigneEnUtf8) {
  struct Cas {
    std::string latin1;
    std::string utf8;
  };
  const Cas cas[] = {
      {"\r\n\tChecksums LgNom calcul\xE9 5F diff\xE9rent de checksum lu 0  :-(\r\n\tN\xB0 d",
       "Checksums LgNom calculé 5F différent de checksum lu 0 :-( N° d"},
      {"  a\x01\x7F\x85"
       "b\xFF  ",
       "a bÿ"},
      {"\r\n", ""},
  };
  for (const auto& c : cas) EXPECT_EQ(sonbrele::TexteEtiquette(c.latin1), c.utf8);
}

constexpr std::size_t Unites = 30;

// The two layouts of the tables: 44100 Hz mono 16-bit, and 88200 Hz stereo
// 24-bit with the signal on the second channel, where every run and every
// limit of the decoder is twice as long.
const essai::Trames Formats[] = {
    {},
    {essai::Stockage::Pcm24, 2, 1, false, 88200},
};

// Type 31h, name "AB", blocks 10 20 30 and C8 00 FF: offsets 0 type, 1-2
// LgNom, 3 K1, 4-5 name, 6 K2, 7-8 L1, 9 K3, 10-12 block 4, 13 K4, 14-15 L2,
// 16 K5, 17-19 block 6, 20 K6. On tape, byte j is file offset j - 1.
std::vector<std::uint8_t> Record() {
  const std::uint8_t nom[] = {'A', 'B'};
  const std::uint8_t bloc1[] = {0x10, 0x20, 0x30};
  const std::uint8_t bloc2[] = {0xC8, 0x00, 0xFF};
  return tape::ComposerRecord(0x31, nom, bloc1, bloc2);
}

// Positions and lines of the label file at one rate.
struct Piste {
  std::uint32_t f;
  // The sample once file offset o is read; the first sample of its first bit.
  std::uint64_t Apres(const std::vector<std::uint8_t>& r, std::size_t o) const {
    return essai::ApresOctet(Unites, o + 1, (r[o] & 1) != 0, f);
  }
  std::uint64_t Debut(std::size_t o) const { return DebutOctet(Unites, o + 1, f); }
  std::string Ligne(std::uint64_t debut, std::uint64_t fin, const std::string& texte) const {
    return S(debut, f) + "\t" + S(fin, f) + "\t" + texte + "\n";
  }
};

Signal Enregistrement(const Piste& p, const std::vector<std::uint8_t>& r,
                      std::size_t o = SIZE_MAX) {
  Signal s(p.f);
  s.DebutEnregistrement(Unites);
  s.Octets(std::span(r).first(std::min(o, r.size())));
  return s;
}

// The label file that sonbrele -l writes for the signal stored so.
std::string Decoder(const Signal& signal, const essai::Trames& trames) {
  essai::DossierTemporaire d;
  essai::EcrireFichier(d / "01.wav", essai::FichierWav(essai::Donnees(signal.echantillons, trames),
                                                       essai::FormatDe(trames)));
  essai::Sonbrele(d.chemin(), {"-l", "01.wav"});
  return essai::LireFichier(d / "01.labels.txt");
}

// Offsets of each block's last byte (its checksum), block 0 standing for the
// header's type byte.
constexpr std::size_t Fins[] = {0, 3, 6, 9, 13, 16, 20};

// The labels up to block k - 1 of a record read right.
std::string JusquAuBloc(const Piste& p, const std::vector<std::uint8_t>& r, int k) {
  // The leader's cycles are counted from its first sample, after the
  // silence; it ends once the first sample of its end bit's final low level
  // is read, a 1 whose final low level is the length of a short run.
  const std::uint64_t debutLeader = essai::AFrequence(89, p.f);
  const std::uint64_t finLeader = DebutOctet(Unites, 0, p.f) - essai::AFrequence(13, p.f) + 1;
  const char* textes[] = {
      "BLOC 1 : longueur du nom 2, checksum OK", "BLOC 2 : nom AB, checksum OK",
      "BLOC 3 : longueur 3, checksum OK",        "BLOC 4 : 3 octets, checksum OK",
      "BLOC 5 : longueur 3, checksum OK",        "BLOC 6 : 3 octets, checksum OK",
  };
  std::string piste = p.Ligne(debutLeader, finLeader, "Leader") +
                      p.Ligne(finLeader, p.Apres(r, 0), "Header : octet 55H, type 31H");
  for (int b = 1; b < k; ++b) {
    piste += p.Ligne(p.Apres(r, Fins[b - 1]), p.Apres(r, Fins[b]), textes[b - 1]);
  }
  return piste;
}

TEST(Etiquettes, PisteDUnRecordLuEntier) {
  const auto r = Record();
  for (const auto& format : Formats) {
    SCOPED_TRACE(format.frequence);
    const Piste p{format.frequence};
    // The recording ends with the record: what is left of it is the trailer.
    const Signal s = Enregistrement(p, r);
    EXPECT_OCTETS_EQ(
        JusquAuBloc(p, r, 7) + p.Ligne(p.Apres(r, 20), s.echantillons.size(), "Trailer"),
        Decoder(s, format));
  }
}

std::string Remplacer(std::string texte, const std::string& cle, const std::string& valeur) {
  texte.replace(texte.find(cle), cle.size(), valeur);
  return texte;
}

TEST(Etiquettes, PisteDUnChecksumFauxDansChaqueBloc) {
  const auto r = Record();
  // The fault's own message, %K the computed checksum, %L the one read, %N the sample.
  const std::string lireBloc =
      "*** Fonction LireBloc : checksum calculé %K checksum lu %L :-( N° d'échantillon après "
      "lecture du checksum : %N";
  const std::string messages[] = {
      "Checksums LgNom calculé %K différent de checksum lu %L :-( N° d'échantillon après "
      "lecture du checksum de la longueur du nom de fichier : %N",
      lireBloc,
      "LgBloc : checksums calculé %K différent de checksum lu %L :-( Echantillon N° : %N",
      lireBloc,
      "LgBloc5 : checksums calculé %K différent de checksum lu %L :-( Echantillon N° : %N",
      lireBloc,
  };
  const char* contenus[] = {"longueur du nom 2", "nom AB",     "longueur 3",
                            "3 octets",          "longueur 3", "3 octets"};
  for (const auto& format : Formats) {
    const Piste p{format.frequence};
    for (int b = 1; b <= 6; ++b) {
      SCOPED_TRACE(std::to_string(format.frequence) + " Hz, block " + N(b));
      const std::size_t o = Fins[b];
      auto faux = r;
      faux[o] = static_cast<std::uint8_t>(r[o] ^ 0x81);
      const std::uint64_t n = p.Apres(faux, o);
      const std::string message = Remplacer(
          Remplacer(Remplacer(messages[b - 1], "%K", Hex(r[o])), "%L", Hex(faux[o])), "%N", N(n));
      std::string attendu =
          JusquAuBloc(p, r, b) +
          p.Ligne(p.Apres(r, Fins[b - 1]), n,
                  "BLOC " + N(b) + " : " + contenus[b - 1] + ", checksum faux (calculé " +
                      Hex(r[o], "%02X") + "H, lu " + Hex(faux[o], "%02X") + "H)") +
          p.Ligne(p.Debut(o), n, message);
      const Signal s = Enregistrement(p, faux);
      // Block 6 was read to its end: the trailer follows, up to the end here.
      if (b == 6) attendu += p.Ligne(n, s.echantillons.size(), "Trailer");
      attendu += p.Ligne(n, n, "ANOMALIE");
      EXPECT_OCTETS_EQ(attendu, Decoder(s, format));
    }
  }
}

TEST(Etiquettes, PisteDUneFauteDansUnBit) {
  const auto r = Record();
  for (const auto& format : Formats) {
    // Runs of 44100 Hz, k times as long here.
    const std::size_t k = format.frequence / 44100;
    const Piste p{format.frequence};
    // Block 4 breaks off in its first byte, 10h: two bits 0 read, then the
    // third, found at fault once the first sample of its final low level is
    // read (D = H1 + L + H2 + 1) or at the first high sample past the limit.
    const std::uint64_t debut = p.Debut(10);
    const std::uint64_t troisieme = debut + 2 * 68 * k;
    struct Cas {
      const char* nom;
      Signal degat;
      std::uint64_t n;
      std::string message;
    };
    const Cas cas[] = {
        {"bit 1 too short", Signal().Paliers({15 * k, 10 * k, 10 * k, 10 * k}),
         troisieme + 35 * k + 1,
         "Fonction RBIT : ANOMALIE Echantillon " + N(troisieme + 35 * k + 1) +
             ", bit 1 trop court !"},
        {"equal high levels", Signal().Paliers({15 * k, 15 * k, 15 * k, 15 * k}),
         troisieme + 45 * k + 1,
         "Fonction RBIT : ANOMALIE Echantillon " + N(troisieme + 45 * k + 1) +
             " : longueur identique pour les 2 niveaux hauts de ce bit !!! Probable corruption "
             "du signal un peu avant... Tenter une correction visuelle sous Audacity..."},
        {"high level too long", Signal().Niveau(300 * k, essai::Haut), troisieme + 209 * k,
         "Fonction RBIT : niveau haut trop long (passage dans RBT90) ==> Echantillon " +
             N(troisieme + 209 * k)},
        {"end of the file", Signal(), troisieme,
         "Fonction RBIT : ANOMALIE, fin de fichier atteinte ??? Echantillon " + N(troisieme)},
    };
    for (const auto& c : cas) {
      SCOPED_TRACE(std::to_string(format.frequence) + " Hz, " + c.nom);
      Signal s = Enregistrement(p, r, 10);
      s.Bit(false).Bit(false);
      s.echantillons.insert(s.echantillons.end(), c.degat.echantillons.begin(),
                            c.degat.echantillons.end());
      EXPECT_OCTETS_EQ(JusquAuBloc(p, r, 4) +
                           p.Ligne(p.Apres(r, 9), c.n, "BLOC 4 : 0 octet lu sur 3") +
                           p.Ligne(debut, c.n, c.message) + p.Ligne(c.n, c.n, "ANOMALIE"),
                       Decoder(s, format));
    }
  }
}

TEST(Etiquettes, PisteSansLeader) {
  for (const auto& format : Formats) {
    SCOPED_TRACE(format.frequence);
    const Piste p{format.frequence};
    EXPECT_OCTETS_EQ(
        p.Ligne(0, 1000,
                "Fonction TraiterFichierDAI : ANOMALIE, aucun header correct dans ce fichier !"),
        Decoder(Signal().Paliers({500, 500}), format));
  }
}

// The labels of the reference recording of RecordAbc: the positions of its trace.
std::string PisteAbc() {
  return Ligne(89, 102897, "Leader") + Ligne(102897, 103985, "Header : octet 55H, type 31H") +
         Ligne(103985, 105617, "BLOC 1 : longueur du nom 3, checksum OK") +
         Ligne(105617, 107785, "BLOC 2 : nom abc, checksum OK") +
         Ligne(107785, 109425, "BLOC 3 : longueur 0, checksum OK") +
         Ligne(109425, 109961, "BLOC 4 : 0 octet, checksum OK") +
         Ligne(109961, 111601, "BLOC 5 : longueur 0, checksum OK") +
         Ligne(111601, 112137, "BLOC 6 : 0 octet, checksum OK") +
         // Up to the final silence: the rest of the last bit's final low
         // level (a 0, whose low is 21 samples), 74 trailer units of 43
         // samples and the trailer end bit of 68.
         Ligne(112137, 112137 + 20 + 74 * 43 + 68, "Trailer");
}

namespace fs = std::filesystem;

TEST(Etiquettes, ProgrammeEcritLaPisteSansRienChangerDAutre) {
  for (const bool verbeux : {false, true}) {
    SCOPED_TRACE(verbeux);
    essai::DossierTemporaire sans, avec;
    for (const auto* d : {&sans, &avec})
      essai::EcrireEnregistrement(*d / "01.wav", essai::RecordAbc());
    // A label file already there is replaced.
    essai::EcrireFichier(avec / "01.labels.txt", std::string(5000, 'x'));
    std::vector<std::string> arguments = {"-o", "P", "01.wav"};
    if (verbeux) arguments.insert(arguments.begin(), "-v");
    const auto r = essai::Sonbrele(sans.chemin(), arguments);
    arguments.insert(arguments.end() - 1, "-l");
    const auto l = essai::Sonbrele(avec.chemin(), arguments);
    EXPECT_EQ(l.statut, r.statut);
    EXPECT_OCTETS_EQ(r.sortie, l.sortie);
    EXPECT_OCTETS_EQ(r.erreur, l.erreur);
    auto attendu = essai::Contenu(sans.chemin());
    ASSERT_EQ(attendu.count("P-01_31_abc.dai"), 1u);
    attendu["01.labels.txt"] = PisteAbc();
    EXPECT_EQ(essai::Contenu(avec.chemin()), attendu);
  }
}

// A recording damaged at a known frame: its fault label lies within one byte
// (8 bits of 68 samples) of the damage, and the fault was found after it.
TEST(Etiquettes, LaFauteTombeSurLeDegat) {
  struct Cas {
    const char* nom;
    std::size_t frame;
    std::size_t longueur;
    std::int16_t valeur;
  };
  const Cas cas[] = {
      {"a dropout in the name", 106000, 60, 0},
      {"a long low level in the length of block 5", 110500, 200, essai::Bas},
  };
  for (const auto& format : Formats) {
    const std::size_t k = format.frequence / 44100;
    for (const auto& c : cas) {
      SCOPED_TRACE(std::to_string(format.frequence) + " Hz, " + c.nom);
      Signal s = Signal(format.frequence).EnregistrementComplet(essai::RecordAbc());
      std::fill_n(s.echantillons.begin() + static_cast<std::ptrdiff_t>(k * c.frame), k * c.longueur,
                  c.valeur);
      essai::DossierTemporaire d;
      essai::EcrireFichier(d / "01.wav", essai::FichierWav(essai::Donnees(s.echantillons, format),
                                                           essai::FormatDe(format)));
      essai::Sonbrele(d.chemin(), {"-l", "01.wav"});
      // The fault's span is the label just before the point "ANOMALIE".
      const std::string piste = essai::LireFichier(d / "01.labels.txt");
      const std::size_t point = piste.find("\tANOMALIE\n");
      ASSERT_NE(point, std::string::npos);
      const std::size_t debutLigne = piste.rfind('\n', piste.rfind('\n', point) - 1) + 1;
      double debut = 0, fin = 0;
      ASSERT_EQ(std::sscanf(piste.c_str() + debutLigne, "%lf\t%lf", &debut, &fin), 2);
      // In seconds, the same at both rates.
      const double degat = static_cast<double>(c.frame) / 44100;
      const double octet = 8 * 68.0 / 44100;
      EXPECT_LE(debut, degat + octet) << piste;
      EXPECT_GE(fin, degat) << piste;
      EXPECT_LE(fin - degat, octet) << piste;
    }
  }
}

}  // namespace
