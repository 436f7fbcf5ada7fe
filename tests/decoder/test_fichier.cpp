/*
 * Drives the input stream and the file functions around a Contexte and checks what they hand back:
 * result, state code, byte count and position for reads, next-chunk offsets in RIFF files, derived
 * output names, and the files left once an output is closed. Input comes from bytes wrapped in a
 * Lecteur or from a file written to a temporary folder, opened through GererFichier, whose code
 * selects the operation, or by the stream itself. State persists between calls, so their order
 * within a test is part of what is checked.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "decoder/fichier.hpp"
#include "decoder/flux.hpp"
#include "lecteur.hpp"
#include "programme.hpp"
#include "support/programme.hpp"
#include "synthese.hpp"

namespace {

using sonbrele::Contexte;
using namespace std::string_literals;

// One read and its expected outcome. Rows run in order on the same stream, so each starts where
// the one before it stopped.
struct Lecture {
  std::size_t demandes;
  int resultat;
  // 3 for a complete read, 4 for a short one, 2 when nothing is left.
  int etat;
  std::size_t obtenus;
  std::int64_t position;
};

// Complete reads advance the position; a short read leaves it, even though
// it consumed a byte.
void VerifierLectures(Contexte& ctx) {
  // Five bytes taken two at a time: two full reads, one lone byte, then nothing. The last row
  // shows that the lone byte is not served again, although the position still says 4.
  const Lecture lectures[] = {
      {2, 1, 3, 2, 2},
      {2, 1, 3, 2, 4},
      {2, 0, 4, 1, 4},
      {2, 0, 2, 0, 4},
  };
  for (const auto& l : lectures) {
    std::uint8_t tampon[2];
    // 99 matches no expected value, so an output left unset makes the row fail.
    std::size_t obtenus = 99;
    int etat = 99;
    EXPECT_EQ(sonbrele::LireFichierWav(ctx, tampon, l.demandes, obtenus, etat), l.resultat);
    EXPECT_EQ(etat, l.etat);
    EXPECT_EQ(obtenus, l.obtenus);
    EXPECT_EQ(sonbrele::PositionCourante(ctx), l.position);
  }
}

// The same table runs on memory here and on a real file below: callers must see no difference
// between the two sources.
TEST(LireFichierWav, CodesEtatEnMemoire) {
  essai::Lecteur l("\x01\x02\x03\x04\x05");
  VerifierLectures(l.ctx);
}

TEST(LireFichierWav, CodesEtatSurFichier) {
  essai::DossierTemporaire dossier;
  essai::EcrireFichier(dossier / "cinq.wav", "\x01\x02\x03\x04\x05");
  tape::ConsoleMemoire console;
  Contexte ctx(console);
  ctx.NomFichierEntree = (dossier / "cinq.wav").string();
  // Code 3 opens the file named in NomFichierEntree, so the name has to be set first.
  ASSERT_NE(sonbrele::GererFichier(ctx, 3), nullptr);
  VerifierLectures(ctx);
  // A seek past the end succeeds; the read there gets nothing.
  EXPECT_EQ(sonbrele::PositionnerFichierWav(ctx, 1000), 1);
  std::uint8_t tampon[2];
  std::size_t obtenus = 0;
  int etat = 0;
  EXPECT_EQ(sonbrele::LireFichierWav(ctx, tampon, 2, obtenus, etat), 0);
  EXPECT_EQ(etat, 2);
  // A negative target is refused and leaves the position at 1000, where the previous seek put it.
  EXPECT_EQ(sonbrele::PositionnerFichierWav(ctx, -2), 0);
  EXPECT_EQ(sonbrele::PositionCourante(ctx), 1000);
  // Code 10 closes the input; from then on the position reads -1, as it does before an opening.
  sonbrele::GererFichier(ctx, 10);
  EXPECT_EQ(sonbrele::PositionCourante(ctx), -1);
}

// With no file open, reads and writes return 0 with state 0 and leave the byte count alone: it
// keeps its starting value of 7.
TEST(LireFichierWav, SansFichierOuvert) {
  tape::ConsoleMemoire console;
  Contexte ctx(console);
  EXPECT_EQ(sonbrele::PositionCourante(ctx), -1);
  std::uint8_t tampon[2];
  std::size_t obtenus = 7;
  int etat = 99;
  EXPECT_EQ(sonbrele::LireFichierWav(ctx, tampon, 2, obtenus, etat), 0);
  EXPECT_EQ(etat, 0);
  EXPECT_EQ(obtenus, 7u);
  EXPECT_EQ(sonbrele::PositionnerFichierWav(ctx, 0), 0);
  std::size_t ecrits = 7;
  EXPECT_EQ(sonbrele::EcrireFichierDai(ctx, tampon, 2, ecrits, etat), 0);
  EXPECT_EQ(etat, 0);
  EXPECT_EQ(ecrits, 7u);
  // These codes report the missing file by a null result alone; nothing may reach the console.
  for (int code : {4, 6, 7, 8, 9, 13}) EXPECT_EQ(sonbrele::GererFichier(ctx, code), nullptr);
  EXPECT_EQ(console.journal, "");
}

// Samples that straddle the refills of the input buffer, from an odd offset.
TEST(LireFichierWav, EchantillonsAChevalSurLeTampon) {
  essai::DossierTemporaire dossier;
  std::string octets(1, '\x7F');
  std::vector<std::int16_t> attendus;
  for (std::size_t i = 0; i < sonbrele::FluxEntree::TailleTampon; ++i) {
    // 7919 is odd, so its multiples modulo 65536 do not repeat before 65536 steps, and a skipped
    // or repeated sample shows as a difference. The cast wraps: i = 5 gives 39595, stored as
    // -25941.
    attendus.push_back(static_cast<std::int16_t>(i * 7919));
  }
  // The samples go after one filler byte, so each of them starts at an odd offset.
  octets += essai::Octets16(attendus);
  essai::EcrireFichier(dossier / "long.wav", octets);
  tape::ConsoleMemoire console;
  Contexte ctx(console);
  ctx.NomFichierEntree = (dossier / "long.wav").string();
  ASSERT_NE(sonbrele::GererFichier(ctx, 3), nullptr);
  ASSERT_EQ(sonbrele::PositionnerFichierWav(ctx, 1), 1);
  std::size_t differents = 0;
  for (std::int16_t attendu : attendus) {
    std::int16_t e = 0;
    ASSERT_EQ(ctx.entree.LireEchantillon(e), 2);
    // Differences are counted and checked once after the loop, so a shift gives one failure
    // instead of one for each sample.
    differents += e != attendu;
  }
  EXPECT_EQ(differents, 0u);
  std::int16_t e = 0;
  // Exactly at the end a read gets 0, and the position equals the file size: the filler byte plus
  // two bytes a sample.
  EXPECT_EQ(ctx.entree.LireEchantillon(e), 0);
  EXPECT_EQ(sonbrele::PositionCourante(ctx), static_cast<std::int64_t>(octets.size()));
}

// A level longer than its limit stops exactly on the limit, however the
// refills of the input buffer cut it: a group of 32 samples read after single
// ones can end right on it.
TEST(FluxEntree, PalierArreteALaLimiteQuelQueSoitLeTampon) {
  essai::DossierTemporaire dossier;
  // 400 high samples exceed both limits tried below, so the level must end on its limit and not on
  // the low sample that follows.
  std::vector<std::int16_t> echantillons(400, 0x7FFF);
  echantillons.push_back(-0x8000);
  essai::EcrireFichier(dossier / "haut.wav", essai::Octets16(echantillons));
  for (std::size_t capacite = 1; capacite <= 300; ++capacite) {
    SCOPED_TRACE("buffer of " + std::to_string(capacite));
    sonbrele::FluxEntree entree(capacite);
    ASSERT_EQ(entree.Ouvrir((dossier / "haut.wav").string()),
              sonbrele::FluxEntree::Ouverture::Ouvert);
    // 181 is 21 single samples and 5 groups of 32; 209 is 17 and 6 groups. Such splits put the end
    // of a group right on the limit.
    for (const int plafond : {181, 209}) {
      // Back to the start of the level, since the previous measure left the stream at its own
      // limit.
      ASSERT_TRUE(entree.Positionner(0));
      int compte = 0;
      EXPECT_EQ(entree.Palier(true, plafond, compte), sonbrele::FluxEntree::FinPalier::Plafond);
      EXPECT_EQ(compte, plafond);
      // The position counts bytes: 181 samples of 16 bits leave it at 362, with nothing consumed
      // beyond the limit.
      EXPECT_EQ(entree.PositionLecture, 2 * plafond);
    }
  }
}

TEST(ParcourirChunk, OctetDeBourrageApresUneTailleImpaire) {
  // A chunk of odd size 3 at offset 12: its pad byte follows, the next one
  // is at 12 + 8 + 3 + 1.
  essai::Lecteur l("RIFF\0\0\0\0WAVEodd \x03\0\0\0abc\0data"s);
  // Code 3 fails while no chunk has been visited yet.
  EXPECT_EQ(sonbrele::ParcourirChunk(l.ctx, 3), 0);
  ASSERT_EQ(sonbrele::ParcourirChunk(l.ctx, 1), 1);
  // Code 1 takes the 12-byte RIFF header and points ProchainChunk behind it. The position is that
  // of the header just examined, not of the next one.
  EXPECT_EQ(l.ctx.ProchainChunk, 12);
  EXPECT_EQ(sonbrele::PositionCourante(l.ctx), 0);
  ASSERT_EQ(sonbrele::ParcourirChunk(l.ctx, 2), 1);
  EXPECT_EQ(l.ctx.ProchainChunk, 24);
  EXPECT_EQ(sonbrele::PositionCourante(l.ctx), 12);
  // "data" has no complete header behind it.
  EXPECT_EQ(sonbrele::ParcourirChunk(l.ctx, 2), 0);
}

TEST(ParcourirChunk, TailleProcheDe4GioSansRetourAuDebut) {
  // The s suffix keeps the zero bytes; a plain literal would end at the first one.
  essai::Lecteur l("RIFF\0\0\0\0WAVEbig \xF8\xFF\xFF\xFF"s);
  ASSERT_EQ(sonbrele::ParcourirChunk(l.ctx, 1), 1);
  ASSERT_EQ(sonbrele::ParcourirChunk(l.ctx, 2), 1);
  // The sum is 4294967308. In 32 bits it would wrap to 12, the offset of this very chunk, and a
  // walk through the chunks would never end.
  EXPECT_EQ(l.ctx.ProchainChunk, 12 + 8 + std::int64_t{0xFFFFFFF8});
}

// An input name, the output name made from it, and the name without its extension.
struct CasNom {
  const char* entree;
  const char* sortie;
  const char* radical;
};

// Only the last dot after the last separator starts an extension, and both slashes separate:
// "tape.d/rec" keeps its dot and gains ".dai". ".wav" has an empty radical.
TEST(Nommage, NomSimpleEtRadical) {
  const CasNom cas[] = {
      {"01.wav", "01.dai", "01"},
      {"cas.name.wav", "cas.name.dai", "cas.name"},
      {"REC", "REC.dai", "REC"},
      {"tape.d/rec", "tape.d/rec.dai", "tape.d/rec"},
      {"tape.d\\rec", "tape.d\\rec.dai", "tape.d\\rec"},
      {".wav", ".dai", ""},
      {"a.", "a.dai", "a"},
      {"x", "x.dai", "x"},
      {"tapes/01.wav", "tapes/01.dai", "tapes/01"},
  };
  for (const auto& c : cas) {
    EXPECT_EQ(sonbrele::NomSortieSimple(c.entree), c.sortie) << c.entree;
    EXPECT_EQ(sonbrele::RadicalDe(c.entree), c.radical) << c.entree;
  }
}

TEST(Nommage, OctetsInterditsEtControlesRemplacesDansLeNomDuRecord) {
  tape::ConsoleMemoire console;
  Contexte ctx(console);
  // Prefix and radical keep their own bytes.
  ctx.PrefixeSortie = "P:*";
  ctx.RadicalEntree = "r?d";
  ctx.NomNormalise = "_31";
  // The final A is a literal of its own, because \xE9A would be read as one longer hexadecimal
  // escape.
  const std::string nom =
      "\"*/:<>?\\|\x01\x08\x09\n\x12\x13\r\x1F\x7F\x80 \xE9"
      "A";
  // Joins prefix, hyphen, radical, the "_31" already in NomNormalise, underscore, name and ".dai".
  // RadicalEntree receives the same text without the prefix. Each replaced byte gives one space.
  sonbrele::CompleterNomNormalise(ctx, nom);
  // The other bytes stay; on Windows, where names are UTF-8, they are read in
  // code page 1252 (80h the euro sign, E9h e acute).
  const std::string reste = essai::SystemePosix ? "\x80 \xE9" : "\xE2\x82\xAC \xC3\xA9";
  EXPECT_OCTETS_EQ("P:*-r?d_31_        |         " + reste + "A.dai", ctx.NomNormalise);
  EXPECT_OCTETS_EQ("r?d_31_        |         " + reste + "A.dai", ctx.RadicalEntree);
}

struct CasLong {
  const char* cas;
  std::string prefixe;
  std::string entree;
  std::size_t longueurNom;
  std::string attendu;
};

// The last path component may hold 255 bytes. "P-01_31_" takes 8 and ".dai" 4, which leaves 243
// for the name; with "01_31_" alone after a slash, 245 remain. Only the name is cut: when prefix
// and radical are already too long, it vanishes and they stay whole.
TEST(Nommage, NomDuRecordCoupeALaLimiteDuSystemeDeFichiers) {
  const std::string p300(300, 'p');
  const std::string r400(400, 'r');
  const CasLong cas[] = {
      {"juste à la limite", "P", "01.wav", 243, "P-01_31_" + std::string(243, 'n') + ".dai"},
      {"un octet de trop", "P", "01.wav", 244, "P-01_31_" + std::string(243, 'n') + ".dai"},
      {"seul le dernier composant compte", "QMX/P", "tapes/01.wav", 300,
       "QMX/P-tapes/01_31_" + std::string(245, 'n') + ".dai"},
      {"préfixe et radical gardés entiers", p300, r400 + ".wav", 1000,
       p300 + "-" + r400 + "_31_.dai"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.cas);
    tape::ConsoleMemoire console;
    Contexte ctx(console);
    ctx.PrefixeSortie = c.prefixe;
    ctx.RadicalEntree = sonbrele::RadicalDe(c.entree);
    ctx.NomNormalise = "_31";
    sonbrele::CompleterNomNormalise(ctx, std::string(c.longueurNom, 'n'));
    EXPECT_EQ(ctx.NomNormalise, c.attendu);
  }
}

// A starting folder, the record to write, and the whole folder expected afterwards.
struct CasPublication {
  const char* cas;
  std::optional<std::string> existant;  // zunk.dai before, if any
  bool complet;                         // the record was decoded whole
  std::map<std::string, std::string> fichiers;
  bool garde;  // the message that the complete record is kept
};

// A complete record replaces whatever is there. A partial one replaces another partial, even a
// longer one (10 bytes over 15), but goes to zunk.incomplet.dai beside a complete record.
TEST(Publication, UnRecordCompletNEstJamaisRemplaceParUnPartiel) {
  const std::string record = essai::EnTexte(essai::RecordAbc());
  const std::string partiel = record.substr(0, 10);
  const CasPublication cas[] = {
      {"complet remplace complet", record + "x", true, {{"zunk.dai", record}}, false},
      {"partiel à côté d'un complet",
       record,
       false,
       {{"zunk.dai", record}, {"zunk.incomplet.dai", partiel}},
       true},
      {"partiel remplace partiel", record.substr(0, 15), false, {{"zunk.dai", partiel}}, false},
      {"partiel seul", std::nullopt, false, {{"zunk.dai", partiel}}, false},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.cas);
    essai::DossierTemporaire d;
    if (c.existant) essai::EcrireFichier(d / "zunk.dai", *c.existant);
    tape::ConsoleMemoire console;
    Contexte ctx(console);
    ctx.Verbeux = 1;
    ctx.NomFichierEntree = (d / "zunk.wav").string();
    ASSERT_NE(sonbrele::GererFichier(ctx, tape::CreerSortie), nullptr);
    const std::string octets = c.complet ? record : partiel;
    std::size_t ecrits = 0;
    int etat = 0;
    sonbrele::EcrireFichierDai(ctx, reinterpret_cast<const std::uint8_t*>(octets.data()),
                               octets.size(), ecrits, etat);
    // Set between the writing and the closing: FermerSortie needs it to choose the final name.
    ctx.RecordComplet = c.complet;
    sonbrele::GererFichier(ctx, tape::FermerSortie);
    const std::string ecrit = (d / (c.garde ? "zunk.incomplet.dai" : "zunk.dai")).string();
    EXPECT_OCTETS_EQ("\nNOM DU FICHIER EN OUTPUT :" + ecrit + "\n" + essai::Tirets + "\r\n",
                     console.sortie);
    // The message is expected in Latin-1 bytes. The literal is split after the last \xE9 because
    // the c of "crit" is a hexadecimal digit and would join the escape.
    const std::string garde =
        "Fonction GererFichier : le fichier dai en output " + (d / "zunk.dai").string() +
        " contient d\xE9j\xE0 un record complet, il est gard\xE9 ; le record incomplet est \xE9"
        "crit dans " +
        ecrit + "\n";
    EXPECT_OCTETS_EQ(c.garde ? garde : "", console.erreur);
    // Comparing the whole folder also proves that no working file is left behind.
    EXPECT_EQ(essai::Contenu(d.chemin()), c.fichiers);
  }
}

}  // namespace
