// What the decoder does where a careless one would lose or corrupt data.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "decoder/fichier.hpp"
#include "decoder/record.hpp"
#include "lecteur.hpp"
#include "programme.hpp"
#include "support/programme.hpp"
#include "synthese.hpp"
#include "tape/dai.hpp"
#include "tape/latin1.hpp"

using namespace tape::litteraux;

namespace {

namespace fs = std::filesystem;
using essai::Contenu;
using essai::EnTexte;
using essai::LireFichier;
using essai::RecordAbc;
using essai::Sonbrele;

using essai::T;
using essai::Tirets;

// One write failure per row: a size limit placed on a field's first byte, and the whole error text
// that must follow.
struct CasEcriture {
  std::uint64_t limite;  // the record's offset whose write fails
  std::string message;
};

// Unbuffered, so that each field's write meets the limit at once.
TEST(Defauts, EcritureEchoueeDeChaqueChamp) {
  if (!essai::SystemePosix) GTEST_SKIP() << "no file size limit";
  // Each of the three length blocks takes 3 bytes, a 16-bit length and its checksum. Block 2 takes
  // 4, the name "abc" and its checksum. Blocks 4 and 6 are a lone checksum because their contents
  // are empty, which makes 16 bytes in all.
  const auto r = RecordAbc();  // type 0, block 1 at 1, 2 at 4, 3 at 8, 4 at 11, 5 at 12, 6 at 15
  const std::string debut = "\nFonction TraiterFichierDAI : ANOMALIE, pb d'enregistrement ";
  // Each limit is the offset where a field begins, so the fields before it fit exactly and this
  // one is the first to fail. Limit 8, for instance, lets the type, the name's length and the name
  // through, then stops block 3, which carries the length of block 4.
  const CasEcriture cas[] = {
      {0, debut + "du type de fichier !\n"},
      {1, debut + "de la longueur de nom et de son checksum\n"},
      {4, debut + "du nom de fichier et de son checksum\n"},
      {8, debut + "de la longueur du bloc 4 et de son checksum\n"},
      {11, debut + "du bloc 4 et de son checksum\n"},
      {12, debut + "de la longueur du bloc 6 et de son checksum\n"},
      {15, debut + "du bloc 6 et de son checksum\n"},
  };
  essai::DossierTemporaire d;
  for (const auto& c : cas) {
    SCOPED_TRACE(c.limite);
    essai::Signal s;
    s.DebutEnregistrement(30).Octets(r);
    const std::string octets = essai::Octets16(s.echantillons);
    tape::ConsoleMemoire console;
    sonbrele::Contexte ctx(console, 0);
    ctx.entree.OuvrirMemoire(
        std::span(reinterpret_cast<const std::uint8_t*>(octets.data()), octets.size()));
    // Created before the limit applies, so that only the field writes can fail. Without an output
    // the rest of the case means nothing, hence the ASSERT.
    ASSERT_EQ(ctx.sortie.Creer((d / "sortie.dai").string(), ctx.entree),
              sonbrele::FluxSortie::Creation::Creee);
    {
      // The braces bound the limit's life: decoding and closing run under it, while publishing and
      // reading back come after.
      const essai::LimiteFichier limite(c.limite);
      EXPECT_EQ(sonbrele::TraiterFichierDAI(ctx), 0);
      ctx.sortie.Fermer();
    }
    // A failed write does not stop publication: the truncated file still gets its final name,
    // holding exactly the bytes before the failed field.
    EXPECT_TRUE(ctx.sortie.Publier());
    EXPECT_OCTETS_EQ(c.message, console.erreur);
    EXPECT_OCTETS_EQ(EnTexte(r).substr(0, c.limite), LireFichier(d / "sortie.dai"));
  }
}

TEST(Defauts, EcritureEchoueeALaFermeture) {
  if (!essai::SystemePosix) GTEST_SKIP() << "no file size limit";
  essai::DossierTemporaire d;
  essai::EcrireEnregistrement(d / "a.wav", RecordAbc());
  const std::string wav = LireFichier(d / "a.wav");
  // The 16 bytes wait in the output buffer: a limit of 10 shows when it is flushed.
  const auto r = Sonbrele(d.chemin(), {"-o", "P", "a.wav"}, {}, 10);
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, "");
  EXPECT_OCTETS_EQ(
      T("Fonction TraiterFichier : erreur d'écriture du fichier dai en output a.dai [File too large], le fichier est incomplet !\n"_l1),
      r.erreur);
  // The whole folder is compared. The cut at 10 falls inside block 3 (offsets 8 to 10), losing its
  // checksum byte, and the incomplete file stays a.dai: the prefix P is not applied to it.
  const std::map<std::string, std::string> attendu = {
      {"a.wav", wav}, {"a.dai", EnTexte(RecordAbc()).substr(0, 10)}};
  EXPECT_EQ(Contenu(d.chemin()), attendu);
}

TEST(Defauts, LEntreeNEstJamaisEcrasee) {
  essai::DossierTemporaire d;
  const std::string refus = T("Fonction GererFichier : ANOMALIE, le fichier dai en output "_l1);
  const std::string suite =
      T(" est le fichier wav en input lui-même, il n'est pas écrasé !\n"
        "Fonction TraiterFichier : erreur d'ouverture du fichier dai en output !\n"_l1);
  // A recording whose own name ends in .dai, so the output name worked out from it is the input's
  // name.
  essai::EcrireEnregistrement(d / "x.dai", RecordAbc());
  essai::EcrireEnregistrement(d / "y.wav", RecordAbc());
  // Two names for one file: comparing paths would not reveal that y.dai is the input.
  fs::create_hard_link(d / "y.wav", d / "y.dai");
  // The test programs of Windows make no symbolic links.
  if (essai::SystemePosix) {
    essai::EcrireEnregistrement(d / "s.wav", RecordAbc());
    fs::create_symlink("s.wav", d / "s.dai");
  }
  // Here z.dai is free, so the output can be created. Only the normalised name, built from the
  // prefix, the type 31 and the record's name abc, leads back to the input.
  essai::EcrireEnregistrement(d / "z.wav", RecordAbc());
  fs::create_hard_link(d / "z.wav", d / "P-z_31_abc.dai");
  const auto avant = Contenu(d.chemin());

  std::vector<std::string> noms = {"x.dai", "y.wav"};
  std::string erreur = refus + "x.dai" + suite + refus + "y.dai" + suite;
  if (essai::SystemePosix) {
    noms.push_back("s.wav");
    erreur += refus + "s.dai" + suite;
  }
  // One run takes all the names, so the messages must come in argument order and one refusal must
  // not stop the next file.
  const auto r = Sonbrele(d.chemin(), noms);
  EXPECT_EQ(r.statut, 0);
  EXPECT_OCTETS_EQ(erreur, r.erreur);
  EXPECT_EQ(Contenu(d.chemin()), avant);

  // The rename would replace the recording itself: the output keeps its name.
  const auto p = Sonbrele(d.chemin(), {"-o", "P", "z.wav"});
  EXPECT_EQ(p.statut, 0);
  EXPECT_OCTETS_EQ(
      T("Fonction GererFichier : ANOMALIE, le nom normalisé P-z_31_abc.dai est celui du fichier wav en input, le fichier en output garde son nom z.dai !\n"_l1),
      p.erreur);
  // Only z.dai is new; both names of the recording keep their contents.
  auto attendu = avant;
  attendu["z.dai"] = EnTexte(RecordAbc());
  EXPECT_EQ(Contenu(d.chemin()), attendu);
}

// Offsets past 2 and 4 GiB: the data chunk behind a huge fmt chunk, in a
// sparse file. In 32 bits the second would wrap round to offset 4.
TEST(Defauts, PositionsSur64Bits) {
  // The second value is where the samples start: 20 bytes up to the fmt body, the fmt size, then 8
  // for the data chunk's header. So 2147483648 + 28 = 2147483676.
  const std::pair<std::uint32_t, const char*> cas[] = {{0x80000000u, "2147483676"},
                                                       {0xFFFFFFF0u, "4294967308"}};
  for (const auto& [tailleFmt, debut] : cas) {
    SCOPED_TRACE(tailleFmt);
    essai::DossierTemporaire d;
    {
      // The stream closes at the end of this block, so the file is complete on disk before the
      // program opens it.
      const std::string wav = essai::FichierWav(essai::Signal().EnregistrementComplet(RecordAbc()));
      std::ofstream f(d / "big.wav", std::ios::binary);
      // RIFF size FFFFFFFFh, reported plus 8 in 32 bits: 7.
      f << "RIFF" << essai::Le32(0xFFFFFFFF) << "WAVEfmt " << essai::Le32(tailleFmt)
        << wav.substr(20, 16);
      // The streamoff makes this a 64-bit sum; a plain 20 would be added in 32 bits and wrap for
      // the second case.
      f.seekp(std::streamoff{20} + tailleFmt);
      f << wav.substr(36);
      ASSERT_TRUE(f.good());
    }
    const auto r = Sonbrele(d.chemin(), {"-v", "big.wav"});
    EXPECT_EQ(r.statut, 0);
    EXPECT_OCTETS_EQ(essai::TraceAbc("big.wav", {"7", std::to_string(tailleFmt), debut}) +
                         "\nNOM DU FICHIER EN OUTPUT :big.dai\n" + Tirets + "\r\n",
                     r.sortie);
    EXPECT_EQ(r.erreur, "");
    EXPECT_OCTETS_EQ(EnTexte(RecordAbc()), LireFichier(d / "big.dai"));
  }
}

TEST(Defauts, NomsDeToutesLongueurs) {
  essai::DossierTemporaire d;
  // Each folder name is below the 255-byte limit for one component, though the path as a whole is
  // over 600 characters.
  const std::string dossiers =
      std::string(200, 'a') + "/" + std::string(200, 'b') + "/" + std::string(200, 'c');
  fs::create_directories(d / dossiers);
  const std::string nom(300, 'n');
  const auto record = tape::ComposerRecord(
      0x31, std::span(reinterpret_cast<const std::uint8_t*>(nom.data()), nom.size()), {}, {});
  essai::EcrireEnregistrement(d / dossiers / "01.wav", record);
  const std::string prefixe(300, 'p');
  const auto r = Sonbrele(d.chemin(), {"-v", "-o", prefixe, dossiers + "/01.wav"});
  // The failed rename is only reported: the status stays 0.
  EXPECT_EQ(r.statut, 0);
  // The last component loses the end of the record's name; the folder that the prefix
  // makes is still too long a name.
  const std::string normalise =
      prefixe + "-" + dossiers + "/01_31_" + std::string(255 - 10, 'n') + ".dai";
  EXPECT_OCTETS_EQ(T("Fonction GererFichier : ANOMALIE, le fichier dai en output "_l1) + dossiers +
                       T("/01.dai ne peut pas être renommé "_l1) + normalise +
                       " [File name too long], il garde son nom !\n",
                   r.erreur);
  const std::string banniere =
      Tirets + "\n" + T("Valeur du préfixe pour normalisation des noms de fichier en output :"_l1) +
      prefixe + "\n" + Tirets + "\n" + std::string(83, '*') + "\nDEBUT TRAITEMENT FICHIER " +
      dossiers + "/01.wav\n";
  const std::string fin =
      "\nNORMALISATION DU NOM DE FICHIER EN OUTPUT :" + normalise + "\n" + Tirets + "\r\n";
  EXPECT_OCTETS_EQ(banniere, r.sortie.substr(0, banniere.size()));
  // Must hold before the subtraction below: a shorter output would make the unsigned difference
  // wrap and substr throw.
  ASSERT_GE(r.sortie.size(), fin.size());
  EXPECT_OCTETS_EQ(fin, r.sortie.substr(r.sortie.size() - fin.size()));
  // The normalised name cannot exist on disk: the output keeps its plain name.
  EXPECT_OCTETS_EQ(EnTexte(record), LireFichier(d / dossiers / "01.dai"));
}

TEST(Defauts, FichiersWavAbimes) {
  essai::DossierTemporaire d;
  essai::EcrireEnregistrement(d / "ref.wav", RecordAbc());
  const std::string wav = LireFichier(d / "ref.wav");
  std::vector<std::string> abimes;
  // Cuts on and around the header's boundaries (12, 20, 36 and 44), from an empty file upwards,
  // then within the samples.
  for (std::size_t n : {0, 1, 11, 12, 20, 36, 43, 44, 45, 1000, 205000, 208001, 223000}) {
    abimes.push_back(wav.substr(0, n));
  }
  abimes.push_back(wav.substr(0, wav.size() - 1));
  for (std::uint32_t taille : {0u, 1u, 15u, 17u, 0xFFFFFFFFu}) {
    std::string w = wav;
    // Offset 16 holds the fmt chunk's size and offset 40 the data chunk's. replace changes w
    // itself, so w is restored from wav before the second field is altered.
    abimes.push_back(w.replace(16, 4, essai::Le32(taille)));
    w = wav;
    abimes.push_back(w.replace(40, 4, essai::Le32(taille)));
  }
  std::vector<std::string> noms;
  for (std::size_t i = 0; i < abimes.size(); ++i) {
    noms.push_back(std::to_string(i) + ".wav");
    essai::EcrireFichier(d / noms.back(), abimes[i]);
  }
  const auto r = Sonbrele(d.chemin(), noms);
  EXPECT_EQ(r.statut, 0);
  // The same files again with -v put first, in a copy that leaves noms as it was.
  const auto v = Sonbrele(d.chemin(), [&] {
    auto a = noms;
    a.insert(a.begin(), "-v");
    return a;
  }());
  EXPECT_EQ(v.statut, 0);
  // No particular message is expected of these files, only that neither run fails and that the
  // trace leaves the error stream unchanged.
  EXPECT_EQ(v.erreur, r.erreur);
}

}  // namespace
