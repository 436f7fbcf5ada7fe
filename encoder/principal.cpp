/*
 * Parses the options, picks one encoding profile for the whole run and converts the named files
 * one after the other in the same context. A wrong command line is answered with a screen put
 * together from the fixed rows, before any file is touched. A file that fails does not stop the
 * loop: its name and first message are collected, and only -e turns them into a printed list and
 * an exit status.
 */
#include "encoder/principal.hpp"

#include <unistd.h>

#include <string>
#include <string_view>

#include "encoder/contexte.hpp"
#include "encoder/generateur.hpp"
#include "encoder/profils.hpp"
#include "tape/echecs.hpp"
#include "tape/format.hpp"
#include "tape/latin1.hpp"
#include "tape/plateforme.hpp"

namespace sonbrel {

using namespace tape::litteraux;

namespace {

constexpr std::string_view S = "*********************************************************\n"_l1;
constexpr std::string_view H = "*          -h ==> help                                  *\n"_l1;
constexpr std::string_view V = "*          -v ==> verbose mode                          *\n"_l1;
constexpr std::string_view O = "*          -o optim ==> optimisation wav                *\n"_l1;
// The names in these four rows are typed by hand and must follow the Nom fields of Profils.
constexpr std::string_view P1 = "*          optim =   F1R1V1|F1R1V2|F1R1V3               *\n"_l1;
constexpr std::string_view P2 = "*                   |F2R1V1|F2R1V2|F2R1V3               *\n"_l1;
constexpr std::string_view P3 = "*                   |F2R2V1|F2R2V2|F2R2V3               *\n"_l1;
constexpr std::string_view P4 = "*                   |F3R2V1|F3R2V2|F3R2V3               *\n"_l1;
constexpr std::string_view Q = "*          -e ==> exit status and list of failed files  *\n"_l1;
constexpr std::string_view E = "*=======================================================*\n"_l1;
constexpr std::string_view B = "*                                                       *\n"_l1;
constexpr std::string_view X1 = "* Examples : sonbrel -o F1R1V1 zunk.dai                 *\n"_l1;
constexpr std::string_view X2 = "*            sonbrel zunk.dai                           *\n"_l1;
constexpr std::string_view X3 = "*            sonbrel -o F1R1V2 *.dai                    *\n"_l1;
constexpr std::string_view N = "* No argument = nothing to do, enter the correct syntax !*\n"_l1;
constexpr std::string_view W = "* Enter the correct syntax !!!                          *\n"_l1;

std::string LigneUsage(const char* programme) {
  return tape::Formater("* usage: %s [-vh] -o optim name [name ...] *\n",
                        tape::NomAffiche(programme).c_str());
}

std::string EcranAide(const char* programme) {
  // The list below holds only views, so the usage text needs a variable that outlives the loop.
  const std::string usage = LigneUsage(programme);
  std::string t;
  for (auto ligne : {S, std::string_view(usage), H, V, O, P1, P2, P3, P4, Q, S}) t += ligne;
  return t;
}

// The two error screens differ only in their second line.
std::string EcranErreur(std::string_view motif, const char* programme) {
  const std::string usage = LigneUsage(programme);
  std::string t;
  for (auto ligne : {S, motif, E, std::string_view(usage), H, O, P1, P2, P3, P4, B, X1, X2, X3, S})
    t += ligne;
  return t;
}

// Changes ASCII letters only, whatever the locale: f1r1v2 becomes F1R1V2, which TrouverProfil
// needs because it compares names exactly.
void EnMajuscules(std::string& nom) {
  for (char& c : nom)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

}  // namespace

int Principal(int argc, char** argv, tape::Console& console) {
  tape::IgnorerLimiteTaille();
  Contexte ctx(console);
  // argv[0] may be absent or null, and the screens need a name to print.
  const char* programme = argc > 0 && argv[0] != nullptr ? argv[0] : "sonbrel";
  std::string nomProfil = "F1R1V1";
  bool optionO = false;

  tape::ReinitialiserOptions();
  int option = 0;
  // With the leading colon, a missing value comes back as ':' and an unknown letter falls to the
  // default case; both are reported and parsing goes on.
  while ((option = tape::OptionSuivante(argc, argv, ":vheo:")) != -1) {
    switch (option) {
      case 'h':
        console.Erreur(EcranAide(programme));
        return 0;
      case 'v':
        ctx.Verbeux = 1;
        break;
      case 'e':
        ctx.SignalerEchecs = 1;
        break;
      case 'o':
        nomProfil = optarg;
        optionO = true;
        break;
      case ':':
        console.Sortie("option needs a value\n");
        break;
      default:
        console.Sortie(tape::Formater("unknown option: %c\n", optopt));
        break;
    }
  }
  // Tested before the profile name, so a bad -o with no file gets the no-argument screen.
  if (optind >= argc) {
    console.Erreur(EcranErreur(N, programme));
    return -1;
  }
  if (optionO) EnMajuscules(nomProfil);
  const ParametresProfil* profil = TrouverProfil(nomProfil);
  if (profil == nullptr) {
    console.Erreur(EcranErreur(W, programme));
    return -1;
  }
  tape::Echecs echecs;
  for (int i = optind; i < argc; ++i) {
    ctx.NomFichierEntree = argv[i];
    // Emptied for each file, since text left by an earlier one would count this one as failed.
    ctx.PremierMessage.clear();
    // A recording written whole after a message (a failed size query) is no
    // sure one either.
    if (GenererFichierWav(ctx, *profil) != 1 || !ctx.PremierMessage.empty())
      echecs.Ajouter(argv[i], ctx.PremierMessage);
  }
  // Without -e the status stays 0 even when files failed.
  if (!ctx.SignalerEchecs) return 0;
  if (!echecs.Aucun()) console.Erreur(echecs.Lignes());
  return echecs.Aucun() ? 0 : 1;
}

}  // namespace sonbrel
