#include "decoder/sonbrele.hpp"

#include <unistd.h>

#include <cstring>
#include <string>

#include "decoder/etiquettes.hpp"
#include "decoder/fichier.hpp"
#include "decoder/record.hpp"
#include "decoder/wav.hpp"
#include "tape/format.hpp"
#include "tape/latin1.hpp"
#include "tape/plateforme.hpp"

using namespace tape::litteraux;

namespace sonbrele {

namespace {

// Closes the output and reports a write that failed only at flush or close.
bool FermerSortie(Contexte& ctx) {
  const bool dejaSignale = ctx.sortie.EnEchec();
  GererFichier(ctx, tape::FermerSortie);
  if (!ctx.sortie.EnEchec()) return true;
  if (!dejaSignale) {
    ctx.Erreur(tape::Formater(
        "Fonction TraiterFichier : erreur d'écriture du fichier dai en output %s [%s], le fichier est incomplet !\n"_l1
            .data(),
        ctx.NomFichierSortie.c_str(), tape::TexteErreur(ctx.sortie.ErreurSysteme())));
  }
  return false;
}

}  // namespace

void AfficherAide(Contexte& ctx, const char* programme) {
  std::string aide = "*********************************************************\n";
  aide += tape::Formater("* usage: %s [-vho prefixe] name [name ...] *\n", programme);
  aide +=
      "*          -h ==> help                                  *\n"
      "*          -v ==> verbose mode                          *\n"
      "*          -o Output_file_prefix                        *\n"
      "*          -l ==> labels for the audio editor           *\n"
      "* ex :                                                  *\n"
      "*   sonbrele -v Filename.wav                            *\n"
      "*                                                       *\n"
      "*   sonbrele Filename1.wav Filename2.wav                *\n"
      "*                                                       *\n"
      "*   sonbrele -v *.name.wav                              *\n"
      "*                                                       *\n"
      "*   sonbrele -v -o QMX-002-2 *.name.wav                 *\n"
      "*      Will generate a sequence of files starting with  *\n"
      "*      QMX-002-2 and followed by the name of input      *\n"
      "*      file the type and the name of DAI file.          *\n"
      "*                                                       *\n"
      "*      So to get the sequence number of an initial file *\n"
      "*      on the tape, you have to name the tracks 01.wav; *\n"
      "*      02.wav etc. So you will get output dai files so  *\n"
      "*      named : QMX-002-2-01_tt_name_of_DAI_record1.dai  *\n"
      "*              QMX-002-2-02_tt_name_of_DAI_record2.dai  *\n"
      "*              ...                                      *\n"
      "*      This is the name given to the wav file as input  *\n"
      "*      which will serve as the sequence number.         *\n"
      "*      In the example tt represents the type of the DAI *\n"
      "*      file. It is extracted from the decoded data, just*\n"
      "*      like the name of the DAI file.                   *\n"
      "*********************************************************\n"_l1;
  ctx.Erreur(aide);
}

namespace {

// The steps after the input is open; 1 when the record was decoded. The
// files are left open for the caller to close.
int Decoder(Contexte& ctx, bool& decodageLance) {
  if (!DebuterTraitementWav(ctx)) {
    ctx.Erreur(
        "Fonction TraiterFichier : erreur dans le début de traitement du fichier wav en input.\n"_l1);
    return 0;
  }
  if (GererFichier(ctx, tape::CreerSortie) == nullptr) {
    ctx.Erreur("Fonction TraiterFichier : erreur d'ouverture du fichier dai en output !\n"_l1);
    return 0;
  }
  decodageLance = true;
  ctx.RecordComplet = TraiterFichierDAI(ctx) == 1;
  if (!ctx.RecordComplet) {
    // The output stays under its plain name with what was decoded.
    ctx.Erreur(
        "\nFonction TraiterFichier : *** Une erreur s'est produite dans TraiterFichierDAI()\n"_l1);
    return 0;
  }
  return 1;
}

}  // namespace

int TraiterFichier(Contexte& ctx) {
  ctx.Etiquettes.clear();
  ctx.SortiesEcrites.clear();
  ctx.RecordComplet = false;
  if (GererFichier(ctx, tape::OuvrirEntree) == nullptr) {
    ctx.Erreur(
        "Fonction TraiterFichier : erreur d'ouverture du fichier wav en input, le nom est-il correct ?\n"_l1);
    return -1;
  }
  bool decodageLance = false;
  int resultat = Decoder(ctx, decodageLance);
  // Whatever step ended it, the files are closed here.
  GererFichier(ctx, tape::FermerEntree);
  if (ctx.sortie.Ouvert()) {
    if (const auto* identite = ctx.sortie.Identite()) ctx.SortiesEcrites.push_back(*identite);
    if (!FermerSortie(ctx)) resultat = 0;
  }
  if (resultat == 1 && ctx.ModePrefixe) GererFichier(ctx, tape::RenommerSortie);
  // The map of a recording the decoder went through.
  if (ctx.Etiqueter && decodageLance) EcrireEtiquettes(ctx);
  return resultat;
}

int Principal(int argc, char** argv, tape::Console& console) {
  // Past a file size limit a write fails with EFBIG and is reported.
  tape::IgnorerLimiteTaille();
  Contexte ctx(console);
  const char* programme = argc > 0 && argv[0] != nullptr ? argv[0] : "sonbrele";
  tape::ReinitialiserOptions();  // also when called more than once
  int option = 0;
  while (argc > 0 && (option = tape::OptionSuivante(argc, argv, ":vhlo:")) != -1) {
    switch (option) {
      case 'v':
        ctx.Verbeux = 1;
        break;
      case 'l':
        ctx.Etiqueter = 1;
        break;
      case 'o':
        ctx.PrefixeSortie = optarg;
        ctx.ModePrefixe = 1;
        if (ctx.Verbeux) {
          const std::string tirets(83, '-');
          ctx.Trace(
              tirets + "\n" +
              tape::Formater(
                  "Valeur du préfixe pour normalisation des noms de fichier en output :%s\n"_l1
                      .data(),
                  optarg) +
              tirets);
        }
        break;
      case 'h':
        AfficherAide(ctx, programme);
        return 0;
      case ':':
        ctx.Erreur("option needs a value\n"_l1);
        break;
      default:
        ctx.Erreur(tape::Formater("unknown option: %c\n"_l1.data(), optopt));
        break;
    }
  }
  if (argc < 1 || optind >= argc) {
    AfficherAide(ctx, programme);
    return -1;
  }
  for (int i = optind; i < argc; ++i) {
    ctx.NomFichierEntree = argv[i];
    ctx.NomNormalise = NomNonLu;
    ctx.RadicalEntree.clear();
    ctx.SignalDetecte = false;
    TraiterFichier(ctx);
  }
  return 0;
}

}  // namespace sonbrele
