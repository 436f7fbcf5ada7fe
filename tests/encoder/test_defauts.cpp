// Inputs and outputs that must not lose or corrupt data: large records, recordings
// too long for a WAV header, unreadable inputs, failed writes, an input that would
// be its own output, and long names.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "encoder/fichiers.hpp"
#include "encoder/profils.hpp"
#include "reference.hpp"
#include "support/programme.hpp"
#include "tape/console.hpp"
#include "tape/dai.hpp"

namespace essai {
namespace {

// Checks the cases where a conversion could lose data: the largest record, inputs whose recording
// would not fit a WAV header, folders and short reads, outputs that cannot be created or written,
// and an output that is the input itself. Most tests run the program in a temporary folder, then
// look at its messages and at what is left on disk, above all that an older file or the input is
// unchanged. Size limits and the read function are also tested by direct calls. A profile is
// looked up by name, and an unknown name throws instead of giving another profile.
const ProfilPublie& Publie(const std::string& nom) {
  for (const auto& p : ProfilsPublies)
    if (nom == p.nom) return p;
  throw std::invalid_argument(nom);
}

TEST(GrandRecord, EncodeEnEntier) {
  // The largest record there is: three blocks of 65535 bytes.
  std::vector<std::uint8_t> bloc(tape::LongueurBlocMax);
  // A fixed seed gives the same bytes on every run, and unsigned overflow is well defined. The
  // shift takes the middle bits because the lowest bits of such a generator repeat after a short
  // cycle.
  std::uint32_t x = 12345;
  for (auto& b : bloc) b = static_cast<std::uint8_t>((x = x * 1103515245 + 12345) >> 16);
  const std::string record = EnTexte(tape::ComposerRecord(0x31, bloc, bloc, bloc));
  // One type byte, then three blocks of 65535 bytes with four bytes of framing each: 1 + 3 × 65539
  // = 196618.
  ASSERT_EQ(record.size(), 196618u);
  DossierTemporaire dossier;
  EcrireFichier(dossier / "g.dai", record);
  const Execution e = LancerSonbrel(dossier.chemin(), {"-o", "F3R2V3", "g.dai"});
  EXPECT_EQ(e.sortie, "g. ==> g.wav\n");
  const std::string wav = LireFichier(dossier / "g.wav");
  // F3R2V3 has 6581 fixed bytes and 104 for each input byte, so 20454853 in all. This checks the
  // size by arithmetic, apart from the reference file.
  EXPECT_EQ(wav.size(), 6581u + 104u * record.size());
  EXPECT_OCTETS_EQ(WavReference(Publie("F3R2V3"), record), wav);
}

// The input's name is part of the text, so each case that expects this message has to call its
// input gros.dai.
const std::string TropLong =
    "Fichier DAI input gros.dai trop long : le fichier wav d\xE9passerait 4 Go, il n'est pas "
    "cr\xE9\xE9.\n";

struct CasTropLong {
  const char* cas;
  std::vector<std::string> arguments;
  std::uint64_t octets;  // zero bytes of gros.dai
  std::string sortie;
};

TEST(TropLong, RefuseSansToucherAuWavExistant) {
  const std::string banniereV3 =
      "\r\n========================LEOPOLD VARSKIN - (APOLLO 11) - F1R1V3 - COMPATIBLE MESS & "
      "MAME========================\r\n";
  // In F1R1V1 4000000 bytes need 1088 each, or 4352000000, beyond what 32 bits hold. In F1R1V3
  // 9000000 bytes would fit as all ones, 400 each or 3600000000, but as zeros they take 512 each,
  // or 4608000000. That is why the last case gets past the first check and is refused after the
  // banner.
  const CasTropLong cas[] = {
      // Even the shortest bits would not fit: refused before reading.
      {"taille", {"gros.dai"}, 4000000, TropLong},
      // Its size in 32 bits would be 1.
      {"plus de 4 Gio", {"-o", "F3R2V3", "gros.dai"}, (std::uint64_t{1} << 32) + 1, TropLong},
      // Only the real bits tell: 0 bits are the longer ones in F1R1V3.
      {"bits", {"-v", "-o", "F1R1V3", "gros.dai"}, 9000000, banniereV3 + TropLong},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.cas);
    DossierTemporaire dossier;
    EcrireFichier(dossier / "gros.dai", "");
    // Growing the file fills it with zero bytes, and where the file system supports sparse files
    // the 4 GiB take almost no disk space.
    std::filesystem::resize_file(dossier / "gros.dai", c.octets);
    // An older recording stands in the way on purpose: the refusal has to come before the output
    // is opened for writing.
    EcrireFichier(dossier / "gros.wav", "ancien");
    const Execution e = LancerSonbrel(dossier.chemin(), c.arguments);
    EXPECT_OCTETS_EQ(c.sortie, e.sortie);
    EXPECT_EQ(e.statut, 0);
    EXPECT_EQ(LireFichier(dossier / "gros.wav"), "ancien");
  }
}

TEST(TropLong, LimiteExacteDesTaillesDeLEnTete) {
  const auto& f1r1v1 = sonbrel::Profils[0];
  // 257508 + 1088 n must leave room for the 36 bytes the RIFF size adds.
  const auto dernier = sonbrel::TailleDonnees(f1r1v1, 3947343, 0);
  // Stops the test here if there is no value, since the next line dereferences it.
  ASSERT_TRUE(dernier.has_value());
  // 257508 + 1088 × 3947343 + 36 = 4294966728, which leaves 567 below the 32-bit maximum. One more
  // input byte needs 1088, so 3947344 is refused.
  EXPECT_EQ(*dernier + 36, 4294966728u);
  EXPECT_FALSE(sonbrel::TailleDonnees(f1r1v1, 3947344, 0));
  // A plain 64-bit product would wrap: 1088 × 2^62 comes to exactly 0 and would seem to fit. The
  // limit has to be tested without that overflow.
  EXPECT_FALSE(sonbrel::TailleDonnees(f1r1v1, std::uint64_t{1} << 62, 0));
  EXPECT_FALSE(sonbrel::TailleDonnees(f1r1v1, ~std::uint64_t{0}, 0));
  EXPECT_FALSE(sonbrel::TailleDonneesMin(f1r1v1, ~std::uint64_t{0}));
  // F1R1V3: a 0 takes 64 bytes, a 1 takes 50.
  const auto& f1r1v3 = sonbrel::Profils[2];
  // The minimum assumes the shorter bit throughout, 50 bytes for a 1, so it can rule an input out
  // but cannot promise that it fits.
  EXPECT_TRUE(sonbrel::TailleDonneesMin(f1r1v3, 9000000));
  EXPECT_FALSE(sonbrel::TailleDonnees(f1r1v3, 9000000, 0));
  // 72000000 is 8 × 9000000, so here every bit is a 1 and the size falls back to the accepted
  // minimum.
  EXPECT_TRUE(sonbrel::TailleDonnees(f1r1v3, 9000000, 72000000));
}

TEST(Lecture, UnDossierNEstPasUnFichierDai) {
  DossierTemporaire dossier;
  std::filesystem::create_directory(dossier / "rep.dai");
  EcrireFichier(dossier / "rep.wav", "ancien");
  const Execution e = LancerSonbrel(dossier.chemin(), {"rep.dai"});
  EXPECT_OCTETS_EQ(
      "Fichier DAI input rep.dai illisible : ce n'est pas un fichier.\n"
      "Erreur d'ouverture du fichier DAI input, v\xE9rifiez le nom.",
      e.sortie);
  EXPECT_EQ(e.statut, 0);
  EXPECT_EQ(LireFichier(dossier / "rep.wav"), "ancien");
}

TEST(Lecture, LectureCourteNeCreeRien) {
  if (!SystemePosix) GTEST_SKIP() << "no symbolic links to kernel files";
  // Kernel attribute files announce 4096 bytes and give a few.
  std::filesystem::path source;
  std::string contenu;
  for (const char* f : {"/sys/devices/system/cpu/online", "/sys/kernel/uevent_seqnum"}) {
    // With an error code a file that does not exist is passed over instead of throwing; the size
    // returned is then not 4096.
    std::error_code erreur;
    if (std::filesystem::file_size(f, erreur) == 4096 && !erreur) {
      source = f;
      contenu = LireFichier(f);
      break;
    }
  }
  // Without such a file, or if its content really fills 4096 bytes, there is no short read to
  // provoke.
  if (source.empty() || contenu.size() >= 4096) GTEST_SKIP() << "no short kernel file here";
  DossierTemporaire dossier;
  // The link gives the kernel file a DAI name inside the temporary folder, where the output would
  // then be created as court.wav.
  std::filesystem::create_symlink(source, dossier / "court.dai");
  const Execution e = LancerSonbrel(dossier.chemin(), {"court.dai"});
  EXPECT_OCTETS_EQ(
      "Erreur de lecture du fichier DAI input court.dai : " + std::to_string(contenu.size()) +
          " octets lus sur 4096, le fichier wav n'est pas cr\xE9\xE9.\n",
      e.sortie);
  EXPECT_FALSE(std::filesystem::exists(dossier / "court.wav"));
}

TEST(Lecture, LireFichierDaiRendLeCompte) {
  DossierTemporaire dossier;
  EcrireFichier(dossier / "t.dai", "abc");
  tape::ConsoleMemoire console;
  sonbrel::Contexte ctx(console);
  std::uint8_t tampon[8] = {};
  // A marker that no read here could give: finding it again shows that the failed call left the
  // count alone.
  std::size_t lus = 99;
  EXPECT_EQ(sonbrel::LireFichierDai(ctx, tampon, 3, lus), -1);  // no input open
  EXPECT_EQ(lus, 99u);
  ctx.NomFichierEntree = (dossier / "t.dai").string();
  // The input has to be opened first, since the size and the read below work on the file held by
  // the context.
  ASSERT_NE(sonbrel::GererFichier(ctx, sonbrel::OuvrirEntree), nullptr);
  EXPECT_EQ(sonbrel::TailleFichier(ctx, sonbrel::TailleEntree), 3u);
  // Asking for 8 bytes of a file of 3 is a failure, but the count and the bytes already read are
  // still handed back, so the caller can report them.
  EXPECT_EQ(sonbrel::LireFichierDai(ctx, tampon, 8, lus), -1);
  EXPECT_EQ(lus, 3u);
  EXPECT_EQ(std::string(tampon, tampon + 3), "abc");
  // Neither failed read writes anything; the message is left to the caller.
  EXPECT_EQ(console.journal, "");
}

TEST(Ecriture, SortieImpossibleACreer) {
  const std::string message = "Erreur d'ouverture du fichier wav en output\n";
  // The line "a. ==> a.wav" is missing because it is written only once the output is open. The
  // first case also shows that b.dai is still converted.
  const std::pair<std::vector<std::string>, std::string> cas[] = {
      {{"a.dai", "b.dai"}, message + "b. ==> b.wav\n"},
      // No size lines: the output fails before them.
      {{"-v", "-o", "F3R2V3", "a.dai"}, Banniere(Publie("F3R2V3")) + message},
  };
  for (const auto& [arguments, sortie] : cas) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    DossierTemporaire dossier;
    EcrireFichier(dossier / "a.dai", "1");
    EcrireFichier(dossier / "b.dai", "1");
    // A folder in the place of the output makes it impossible to create, whatever the user's
    // rights.
    std::filesystem::create_directory(dossier / "a.wav");
    const Execution e = LancerSonbrel(dossier.chemin(), arguments);
    EXPECT_OCTETS_EQ(sortie, e.sortie);
    EXPECT_EQ(e.statut, 0);
    EXPECT_TRUE(std::filesystem::is_directory(dossier / "a.wav"));
  }
}

TEST(Ecriture, WavExistantRemplaceEnEntier) {
  // Longer than the new recording: nothing of it may stay at the end.
  DossierTemporaire dossier;
  EcrireFichier(dossier / "a.dai", "1");
  // The new file has 258640 bytes, so writing over the old one without cutting it would leave
  // 41360 bytes of x at the end.
  EcrireFichier(dossier / "a.wav", std::string(300000, 'x'));
  const Execution e = LancerSonbrel(dossier.chemin(), {"a.dai"});
  EXPECT_EQ(e.sortie, "a. ==> a.wav\n");
  EXPECT_OCTETS_EQ(WavReference(ProfilsPublies[0], "1"), LireFichier(dossier / "a.wav"));
}

struct CasEcriture {
  const char* cas;
  std::string dai;
  std::uint64_t limite;  // RLIMIT_FSIZE, 0 for none
  bool disquePlein;      // a.wav leads to /dev/full
  // The errno value whose system text must appear in the message.
  int erreur;
};

// Reaching a file size limit also raises SIGXFSZ, which ends a process by default; EFBIG can be
// reported only where that signal is ignored or handled.
TEST(Ecriture, EchecSignaleEtFichierIncompletSupprime) {
  if (!SystemePosix) GTEST_SKIP() << "no file size limit, no /dev/full";
  // An empty input makes 257552 bytes, so limits of 1 and 100000 both stop it. 3000 bytes would
  // make 3521552, and 1500000 falls within their data.
  const CasEcriture cas[] = {
      {"limite d'un octet", "", 1, false, EFBIG},
      {"limite dans la dernière écriture", "", 100000, false, EFBIG},
      {"limite au milieu", std::string(3000, 'U'), 1500000, false, EFBIG},
      {"disque plein", "1", 0, true, ENOSPC},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.cas);
    DossierTemporaire dossier;
    EcrireFichier(dossier / "a.dai", c.dai);
    EcrireFichier(dossier / "b.dai", "1");
    // Opening /dev/full works and each write to it fails with ENOSPC, so the failure comes after
    // the output line, as on a full disk.
    if (c.disquePlein) std::filesystem::create_symlink("/dev/full", dossier / "a.wav");
    std::vector<std::string> arguments = {"a.dai"};
    if (c.limite == 0) arguments.push_back("b.dai");  // the run goes on after the failure
    const Execution e = LancerSonbrel(dossier.chemin(), arguments, {}, c.limite);
    // The literal is split after E9 because the c that follows is a hexadecimal digit and would be
    // read as part of the escape.
    std::string attendu =
        "a. ==> a.wav\nErreur d'\xE9"
        "criture du fichier wav en output a.wav : " +
        std::string(std::strerror(c.erreur)) + ", le fichier incomplet est supprim\xE9.\n";
    if (c.limite == 0) attendu += "b. ==> b.wav\n";
    EXPECT_OCTETS_EQ(attendu, e.sortie);
    EXPECT_EQ(e.statut, 0);
    // The incomplete recording is gone; a link to a device that stood there stays.
    if (c.disquePlein) {
      EXPECT_EQ(std::filesystem::read_symlink(dossier / "a.wav"), "/dev/full");
    } else {
      // symlink_status does not follow links, so even a link to nothing would be noticed.
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dossier / "a.wav")));
    }
    // No name starting with a dot may be left: a hidden working file would be an incomplete
    // recording under another name.
    for (const auto& e : std::filesystem::directory_iterator(dossier.chemin()))
      EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
    if (c.limite == 0) {
      EXPECT_EQ(LireFichier(dossier / "b.wav").size(), 258640u);
    }
  }
}

TEST(SortieEgaleEntree, RefuseeEtIntacte) {
  struct Cas {
    const char* cas;
    const char* entree;
    const char* lien;  // a second name of the input, or none
  };
  // In the first case the output's name is the input's own. In the second the names differ but
  // both lead to one file, so comparing names would not be enough.
  const Cas cas[] = {{"nom en .wav", "x.wav", nullptr}, {"lien physique", "a.dai", "a.wav"}};
  for (const auto& c : cas) {
    SCOPED_TRACE(c.cas);
    DossierTemporaire dossier;
    EcrireFichier(dossier / c.entree, "1");
    if (c.lien != nullptr) std::filesystem::create_hard_link(dossier / c.entree, dossier / c.lien);
    const Execution e = LancerSonbrel(dossier.chemin(), {c.entree});
    // The message gives the output's name, a.wav for the hard link, even though the input was
    // named a.dai.
    const std::string sortie = c.lien != nullptr ? c.lien : c.entree;
    EXPECT_OCTETS_EQ("Le fichier wav en output " + sortie +
                         " est le fichier DAI input lui-m\xEA"
                         "me, il n'est pas \xE9"
                         "cras\xE9.\n"
                         "Erreur d'ouverture du fichier wav en output\n",
                     e.sortie);
    EXPECT_EQ(e.statut, 0);
    EXPECT_EQ(LireFichier(dossier / c.entree), "1");
  }
}

TEST(NomsLongs, SansLimiteDeLongueur) {
  DossierTemporaire dossier;
  const std::string repertoire(200, 'd');
  // The folder and file names each stay below the usual limit of 255, but the whole path has 445
  // characters, more than a buffer made for a single name would hold.
  const std::string radical = repertoire + "/" + std::string(240, 'n') + ".";
  std::filesystem::create_directory(dossier / repertoire);
  EcrireFichier(dossier / (radical + "dai"), "1");
  const Execution e = LancerSonbrel(dossier.chemin(), {"-v", radical + "dai"});
  // The byte 31h has three 1 bits and announces a type that carries a name, but the file ends
  // before it, so the name is empty and there is no warning. The time is (257508 + 1088) / 88200 =
  // 2.93.
  Compte compte{.nomTravail = radical,
                .n = 1,
                .uns = 3,
                .octetsDonnees = 1088,
                .temps = " 2.93",
                .type = "    31",
                .nom = ""};
  EXPECT_OCTETS_EQ(SortieVerbeuse(ProfilsPublies[0], compte), e.sortie);
  EXPECT_OCTETS_EQ(WavReference(ProfilsPublies[0], "1"), LireFichier(dossier / (radical + "wav")));
}

}  // namespace
}  // namespace essai
