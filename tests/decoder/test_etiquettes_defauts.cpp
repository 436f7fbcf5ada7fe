// The label file where the file system refuses it: links to the recording or
// to the DAI file, a named pipe, a folder, a file size limit.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "programme.hpp"
#include "support/programme.hpp"
#include "tape/latin1.hpp"

using namespace tape::litteraux;

namespace {

namespace fs = std::filesystem;
using essai::T;

TEST(Etiquettes, ProgrammeNeRemplaceNiLEntreeNiLaSortie) {
  const std::string debut = "Fonction GererFichier : ANOMALIE, le fichier de labels 01.labels.txt ";
  struct Cas {
    const char* nom;
    void (*preparer)(const fs::path&);
    std::string erreur;
  };
  const Cas cas[] = {
      {"a link to the recording",
       [](const fs::path& d) { fs::create_symlink("01.wav", d / "01.labels.txt"); },
       debut + T("est le fichier wav en input lui-même, il n'est pas écrasé !\n"_l1)},
      {"a link to the DAI file",
       [](const fs::path& d) { fs::create_symlink("01.dai", d / "01.labels.txt"); },
       debut + T("est un fichier dai en output, il n'est pas écrasé !\n"_l1)},
      {"a named pipe", [](const fs::path& d) { ::mkfifo((d / "01.labels.txt").c_str(), 0666); },
       debut + T("n'est pas un fichier, il n'est pas écrit !\n"_l1)},
      {"a folder", [](const fs::path& d) { fs::create_directory(d / "01.labels.txt"); },
       debut + T("n'est pas un fichier, il n'est pas écrit !\n"_l1)},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    essai::DossierTemporaire d;
    essai::EcrireEnregistrement(d / "01.wav", essai::RecordAbc());
    c.preparer(d.chemin());
    auto attendu = essai::Contenu(d.chemin());
    const auto r = essai::Sonbrele(d.chemin(), {"-l", "01.wav"});
    EXPECT_EQ(r.statut, 0);
    EXPECT_OCTETS_EQ("", r.sortie);
    EXPECT_OCTETS_EQ(c.erreur, r.erreur);
    // The decoding's own result stands; nothing else changed (a link is
    // not listed, but stays a link).
    attendu["01.dai"] = essai::EnTexte(essai::RecordAbc());
    EXPECT_EQ(essai::Contenu(d.chemin()), attendu);
    EXPECT_EQ(fs::is_symlink(d / "01.labels.txt"), std::string(c.nom).starts_with("a link"));
  }
}

TEST(Etiquettes, EcritureEchoueeSignaleeSansChangerLeDecodage) {
  essai::DossierTemporaire d;
  essai::EcrireEnregistrement(d / "01.wav", essai::RecordAbc());
  essai::EcrireFichier(d / "01.labels.txt", "earlier labels\n");
  auto attendu = essai::Contenu(d.chemin());
  // Room for the 16-byte record, not for its labels.
  const auto r = essai::Sonbrele(d.chemin(), {"-l", "-o", "P", "01.wav"}, {}, 100);
  EXPECT_EQ(r.statut, 0);
  EXPECT_OCTETS_EQ("", r.sortie);
  EXPECT_OCTETS_EQ(T("Fonction TraiterFichier : erreur d'écriture du fichier de labels "
                     "01.labels.txt [File too large], il n'est pas écrit !\n"_l1),
                   r.erreur);
  // The record is decoded and renamed; the earlier labels are kept.
  attendu["P-01_31_abc.dai"] = essai::EnTexte(essai::RecordAbc());
  EXPECT_EQ(essai::Contenu(d.chemin()), attendu);
}

}  // namespace
