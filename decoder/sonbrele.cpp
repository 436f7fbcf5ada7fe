#include "decoder/sonbrele.hpp"

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "decoder/bits.hpp"
#include "decoder/etiquettes.hpp"
#include "decoder/fichier.hpp"
#include "decoder/lecture_robuste.hpp"
#include "decoder/record.hpp"
#include "decoder/repli.hpp"
#include "decoder/wav.hpp"
#include "tape/echecs.hpp"
#include "tape/format.hpp"
#include "tape/latin1.hpp"
#include "tape/plateforme.hpp"

using namespace tape::litteraux;

namespace sonbrele {

namespace {

// Closes the output (code 11) or names it (code 12), and reports a write
// that failed only then, at flush, close or when the file took its name.
bool FinirSortie(Contexte& ctx, int code) {
  const bool dejaSignale = ctx.sortie.EnEchec();
  GererFichier(ctx, code);
  if (!ctx.sortie.EnEchec()) return true;
  if (!dejaSignale) SignalerEchecEcriture(ctx);
  return false;
}

}  // namespace

void AfficherAide(Contexte& ctx, const char* programme) {
  std::string aide = "*********************************************************\n";
  aide += tape::Formater("* usage: %s [-vho prefixe] name [name ...] *\n",
                         tape::NomAffiche(programme).c_str());
  aide +=
      "*          -h ==> help                                  *\n"
      "*          -v ==> verbose mode                          *\n"
      "*          -o Output_file_prefix                        *\n"
      "*          -l ==> labels for the audio editor           *\n"
      "*          -a ==> all the records of a tape side        *\n"
      "*          -e ==> exit status and list of failed files  *\n"
      "*          -r ==> robust reading of worn tapes          *\n"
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

const std::string_view EchecDecodage =
    "\nFonction TraiterFichier : *** Une erreur s'est produite dans TraiterFichierDAI()\n"_l1;

bool AnalyserEntree(Contexte& ctx) {
  if (DebuterTraitementWav(ctx) && PreparerLectureRobuste(ctx)) return true;
  ctx.Erreur(
      "Fonction TraiterFichier : erreur dans le début de traitement du fichier wav en input.\n"_l1);
  return false;
}

bool CreerSortieDai(Contexte& ctx) {
  if (GererFichier(ctx, tape::CreerSortie) != nullptr) return true;
  ctx.Erreur("Fonction TraiterFichier : erreur d'ouverture du fichier dai en output !\n"_l1);
  return false;
}

// Closes the output of a record, if one was created, and gives it its name;
// the record's result, 0 when the output could not be written whole.
int FinirRecord(Contexte& ctx, int resultat) {
  if (ctx.sortie.Ouvert()) {
    if (const auto* identite = ctx.sortie.Identite()) ctx.SortiesEcrites.push_back(*identite);
    if (!FinirSortie(ctx, tape::FermerSortie)) resultat = 0;
  }
  ctx.SortieAbandonnee = false;
  if (resultat == 1 && ctx.ModePrefixe &&
      (!FinirSortie(ctx, tape::RenommerSortie) || ctx.SortieAbandonnee))
    resultat = 0;
  return resultat;
}

// One record per file; 1 when it was decoded. The files are left open.
int Decoder(Contexte& ctx, bool& decodageLance) {
  if (!AnalyserEntree(ctx) || !CreerSortieDai(ctx)) return 0;
  decodageLance = true;
  ctx.RecordComplet = LireRecordAvecRepli(ctx) == 1;
  if (!ctx.RecordComplet) {
    // The output stays under its plain name with what was decoded.
    ctx.Erreur(EchecDecodage);
    return 0;
  }
  return 1;
}

std::string Liste(const std::vector<int>& numeros) {
  std::string liste;
  for (const int k : numeros) liste += (liste.empty() ? " (" : ", ") + std::to_string(k);
  return liste.empty() ? liste : liste + ")";
}

// The account of a side, in every mode.
void Resumer(Contexte& ctx, const std::vector<int>& decodes, const std::vector<int>& echecs) {
  const std::size_t trouves = decodes.size() + echecs.size();
  const auto s = [](std::size_t n) { return n > 1 ? "s" : ""; };
  // The trace of the last search ends within its line.
  std::string resume = ctx.Verbeux && trouves > 0 ? "\r\n" : "";
  resume += "Fichier " + tape::NomAffiche(ctx.NomFichierEntree) + " : ";
  if (trouves == 0) {
    resume += "aucun record trouvé"_l1;
  } else {
    resume += tape::Formater("%zu record%s trouvé%s, %zu décodé%s"_l1.data(), trouves, s(trouves),
                             s(trouves), decodes.size(), s(decodes.size())) +
              Liste(decodes) + tape::Formater(", %zu en échec"_l1.data(), echecs.size()) +
              Liste(echecs);
  }
  ctx.console.Sortie(resume + ".\r\n");
}

// Every record of the recording (-a), each into its own output, the search
// for the next one going on from where the last one stopped; 1 when records
// were found and all of them decoded. The input is left open.
int DecoderFace(Contexte& ctx, bool& decodageLance) {
  if (!AnalyserEntree(ctx)) return 0;
  decodageLance = true;
  ctx.RepriseRobuste = 0;
  ctx.PrecedentEnEchec = false;
  ctx.FinMinPrecedent = 0;
  std::vector<int> decodes, echecs;
  for (int k = 1;; ++k) {
    ctx.NumeroRecord = k;
    ctx.NomNormalise = NomNonLu;
    ctx.RadicalEntree.clear();
    ctx.RecordComplet = false;
    const std::uint64_t debut = NumeroEchantillon(ctx);
    const std::size_t etiquettesRecherche = ctx.Etiquettes.size();
    RecordDeFace record(ctx);
    std::uint8_t type = 0;
    // After a record, what the search meets before the next leader is no
    // fault: its messages and labels go unsaid.
    ctx.ErreursTues = k > 1;
    const int trouve = ChercherRecord(ctx, type);
    ctx.ErreursTues = false;
    if (!trouve) {
      record.Relacher();
      // The end of the side; with no record at all, as without -a, and the
      // labels of that search belong to no record.
      if (k == 1) {
        ctx.NumeroRecord = 0;
        for (std::size_t i = etiquettesRecherche; i < ctx.Etiquettes.size(); ++i)
          ctx.Etiquettes[i].record = 0;
        if (CreerSortieDai(ctx)) {
          AucunHeader(ctx, debut);
          ctx.Erreur(EchecDecodage);
          FinirRecord(ctx, 0);
        }
      }
      break;
    }
    int resultat = 0;
    if (CreerSortieDai(ctx)) {
      resultat = record.Decoder(type);
      ctx.RecordComplet = resultat == 1;
      if (!ctx.RecordComplet) ctx.Erreur(EchecDecodage);
      resultat = FinirRecord(ctx, resultat);
    } else {
      record.Relacher();
      ctx.FinMinPrecedent = 0;  // not read: nothing known of its end
    }
    (resultat == 1 ? decodes : echecs).push_back(k);
    ctx.PrecedentEnEchec = resultat != 1;
  }
  ctx.NumeroRecord = 0;
  Resumer(ctx, decodes, echecs);
  return !decodes.empty() && echecs.empty() ? 1 : 0;
}

}  // namespace

int TraiterFichier(Contexte& ctx) {
  ctx.Etiquettes.clear();
  ctx.TrailerOuvert = false;
  ctx.SortiesEcrites.clear();
  ctx.robuste.reset();
  ctx.RecordComplet = false;
  if (GererFichier(ctx, tape::OuvrirEntree) == nullptr) {
    ctx.Erreur(
        "Fonction TraiterFichier : erreur d'ouverture du fichier wav en input, le nom est-il correct ?\n"_l1);
    return -1;
  }
  bool decodageLance = false;
  int resultat = ctx.FaceEntiere ? DecoderFace(ctx, decodageLance) : Decoder(ctx, decodageLance);
  // Whatever step ended it, the files are closed here (a side closed each
  // record's output already).
  GererFichier(ctx, tape::FermerEntree);
  if (!ctx.FaceEntiere) resultat = FinirRecord(ctx, resultat);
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
  while (argc > 0 && (option = tape::OptionSuivante(argc, argv, ":vhlaero:")) != -1) {
    switch (option) {
      case 'v':
        ctx.Verbeux = 1;
        break;
      case 'l':
        ctx.Etiqueter = 1;
        break;
      case 'a':
        ctx.FaceEntiere = 1;
        break;
      case 'e':
        ctx.SignalerEchecs = 1;
        break;
      case 'r':
        ctx.LectureRobuste = 1;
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
                  tape::NomAffiche(optarg).c_str()) +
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
  tape::Echecs echecs;
  for (int i = optind; i < argc; ++i) {
    ctx.NomFichierEntree = argv[i];
    ctx.NomNormalise = NomNonLu;
    ctx.RadicalEntree.clear();
    ctx.SignalDetecte = false;
    ctx.PremierMessage.clear();
    // Every message of the error stream tells of something that went wrong,
    // also after a whole decoding (a rename or a label file that failed).
    if (TraiterFichier(ctx) != 1 || !ctx.PremierMessage.empty())
      echecs.Ajouter(argv[i], ctx.PremierMessage);
  }
  if (!ctx.SignalerEchecs) return 0;
  if (!echecs.Aucun()) console.Erreur(echecs.Lignes());
  return echecs.Aucun() ? 0 : 1;
}

}  // namespace sonbrele
