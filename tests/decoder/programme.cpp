/*
 * Runs the encoder and the decoder as separate programs, or the decoder's file layer in process,
 * and builds the exact texts the tests compare with. Recordings come either from the real encoder,
 * through a temporary directory, or from Signal, whose sample counts are known in advance. The
 * expected trace rests on those same counts: TraceAbc writes the banner and the WAV statistics,
 * then hands over to TraceDecodageAbc, which derives sample positions from byte indexes in the
 * record. The record of RecordAbc, the 1976 leader units of EnregistrementComplet and these traces
 * therefore have to change together.
 */
#include "programme.hpp"

#include <gtest/gtest.h>

#include "decoder/contexte.hpp"
#include "decoder/sonbrele.hpp"
#include "synthese.hpp"
#include "tape/console.hpp"
#include "tape/dai.hpp"
#include "tape/latin1.hpp"

using namespace tape::litteraux;

namespace essai {

Execution Sonbrele(const std::filesystem::path& dossier, std::vector<std::string> arguments,
                   std::vector<std::string> environnement, std::uint64_t limite) {
  // The program runs inside dossier, so arguments can name files relative to it, such as 01.wav.
  return Executer(
      {SONBRELE, "sonbrele", std::move(arguments), std::move(environnement), dossier, limite});
}

std::string WavDeSonbrel(const std::string& profil, const std::string& dai) {
  DossierTemporaire d;
  EcrireFichier(d / "rec.dai", dai);
  const auto e = Executer({SONBREL, "sonbrel", {"-o", profil, "rec.dai"}, {}, d.chemin()});
  // A fatal assertion needs a function returning void, so a failed run is only recorded here and
  // the read below still takes place.
  EXPECT_EQ(e.statut, 0);
  return LireFichier(d / "rec.wav");
}

void EcrireEnregistrement(const std::filesystem::path& chemin,
                          const std::vector<std::uint8_t>& record) {
  EcrireFichier(chemin, FichierWav(Signal().EnregistrementComplet(record)));
}

std::vector<std::uint8_t> RecordAbc() {
  const std::uint8_t nom[] = {'a', 'b', 'c'};
  // One type byte, then 2 length bytes, a checksum, 3 letters and a checksum for the name, then 2
  // + 1 + 0 + 1 for each empty block: 1 + 7 + 4 + 4 = 16 bytes. The indexes passed to apres in
  // TraceDecodageAbc rest on this layout.
  return tape::ComposerRecord(0x31, nom, {}, {});
}

std::string TraceAbc(const std::string& fichier, const Emplacement& e) {
  const std::string etoiles(83, '*');
  // Positions: 89 samples of silence, 1976 leader units of 52, the end bit of
  // 68, then 544 samples per byte from 102909 on (the sync byte is byte 0).
  // Byte j is read once the first sample of its last bit's final low level
  // is: 102909 + 544 j + 7 * 68 + 56 for a last bit 1, + 48 for a 0.
  // Statistics: 137458 samples in all; 57622 high, 57785 low, the rest zero.
  std::string t = "\n" + etoiles + "\nDEBUT TRAITEMENT FICHIER " + fichier + "\n" + etoiles + "\n";
  // Only the two sizes and the samples' offset follow the header; the format lines below are
  // fixed, so this trace fits 44100 Hz mono 16-bit recordings alone.
  t += "RIFF Header : RIFF\nTaille suite du Fichier : " + e.tailleSuite + "\nType RIFF : WAVE";
  t += "\nChunk ID : fmt \nTaille Chunk fmt : " + e.tailleFmt;
  // Adjacent literals are joined before the suffix applies, so _l1 covers the whole text and not
  // just its last line.
  t += "\nwFormatTag : 1  => Microsoft Pulse Code Modulation (PCM)\n1 canal (mono)"
       "\n44100 frames par seconde (Freq échant.)\n2 octets par sample frame"
       "\n88200 octets par seconde\n16 bits par échantillon"_l1;
  // 137458 samples of 2 bytes make 274916 bytes, and 137458 / 44100 gives 3.116961 seconds.
  t += "\nTaille du CHUNK DATA = 274916\nDurée = 3.116961 secondes"_l1;
  t += "\nDébut des échantilons en : "_l1;
  t += e.debutEchantillons;
  // With levels of 32767 and -32768 the sum is 57622 * 32767 - 57785 * 32768 = -5398806; divided
  // by 137458 it gives the mean.
  t += "\nNb de frames lues = 137458\nSomme = -5398806\nMoyenne = -39.276041"
       "\nMinimum = -32768\nMaximum = 32767\n";
  return t + TraceDecodageAbc(e.debutEchantillons);
}

std::string TraceDecodageAbc(const std::string& debutEchantillons, std::uint32_t frequence) {
  const std::string SEP = "\r\n" + std::string(83, '-');
  // Byte j (the sync byte is 0) is read once the first sample of its last
  // bit's final low level is; at 44100 Hz, 102909 + 544 j + 7 * 68 + 56 for
  // a last bit 1, + 48 for a 0.
  auto apres = [frequence](std::size_t j, bool un) {
    // un has to be the lowest bit of byte j, since bits go out high first: 5F and 59 end in 1, F6
    // and 56 in 0. For j = 1 and a 1 at 44100 Hz, the result is 102909 + 544 + 476 + 56 = 103985.
    return std::to_string(ApresOctet(1976, j, un, frequence));
  };
  // The leader's end is reported on the first sample of the end bit's final low level. Byte 0
  // starts right after that level of 13 samples, so at 44100 Hz this is 102909 - 13 + 1 = 102897.
  const std::string finLeader =
      std::to_string(DebutOctet(1976, 0, frequence) - AFrequence(13, frequence) + 1);
  std::string t = SEP + "\r\nLecture du leader";
  t += "\r\n\tDébut des données WAVE en "_l1;
  t += debutEchantillons;
  t += "\r\n\tFin d'un bout de leader en : " + finLeader;
  t += "\r\n\tL'octet 55H a été trouvé.\r\n\tType fichier : 31\r\n\tFin du header en : "_l1;
  t += apres(1, true);
  t += " (début du dernier état bas de l'octet donnant le type de fichier.)"_l1;
  t += SEP;
  t += "\r\nBLOC N°1 : lecture de la longueur du nom de fichier et de son checksum"
       "\r\n\tLgNom = 3"
       "\r\n\tCheckSum LgNom lu = 5F \r\n\tCheckSum LgNom calculé = 5F (OK)"
       "\r\n\tN° d'échantillon après lecture du checksum de la longueur du nom de fichier : "_l1;
  // Bytes 2 and 3 hold the length of the name and byte 4 its checksum 5F: 102909 + 4 * 544 + 476 +
  // 56 = 105617.
  t += apres(4, true);
  t += SEP;
  // LireBloc gives its position on entry, still that of byte 4. Its own verdict is spelled (0K)
  // with a digit zero, the caller's (OK) with a letter, and the comparison is exact.
  t += "\r\nBLOC N°2 : lecture du nom de fichier et de son checksum"
       "\r\n\tDébut de fonction LireBloc, position N° "_l1;
  t += apres(4, true);
  t += "\r\n\tNb octets à lire = 3"
       "\r\n\tFonction RBLK : Nb octets lus : 3"
       "\r\n\tFonction LireBloc : \r\n\t\tchecksum calculé F6 \r\n\t\tchecksum lu F6 (0K)"
       "\r\n\tFin de fonction LireBloc, position N° "_l1;
  // The letters are bytes 5 to 7 and the checksum F6 is byte 8.
  t += apres(8, false);
  t += "\r\n\tNom fichier =abc"
       "\r\n\tCheckSum lu = F6 (OK)"
       "\r\n\tN° d'échantillon après lecture du nom de fichier : "_l1;
  t += apres(8, false);
  t += SEP;
  t += "\r\nBLOC N°3 : lecture de la longueur de bloc et de son checksum\r\n\tLgBlock = 0"
       "\r\n\tCheckSum lu = 59 (OK)\r\n\tEchantillon N° : "_l1;
  t += apres(11, true);
  t += SEP;
  // Blocks 4 and 6 are empty: the LireBloc trace, then the checksum's.
  auto blocVide = [&t, &apres](const char* titre, std::size_t avant, std::size_t apresBloc) {
    // avant is the last byte read before the block and apresBloc the block's checksum. With no
    // data between them, apresBloc is avant + 1.
    t += titre;
    t += "\r\n\tDébut de fonction LireBloc, position N° "_l1;
    t += apres(avant, true);
    t += "\r\n\tNb octets à lire = 0"
         "\r\n\tFonction RBLK : Nb octets lus : 0"
         "\r\n\tFonction LireBloc : \r\n\t\tchecksum calculé 56 \r\n\t\tchecksum lu 56 (0K)"
         "\r\n\tFin de fonction LireBloc, position N° "_l1;
    t += apres(apresBloc, false);
    t += "\r\n\tCheckSum lu = 56 (OK)\r\n\tEchantillon N° : "_l1;
    t += apres(apresBloc, false);
  };
  // The temporary literal lives until the end of this full expression, so the pointer stays valid
  // throughout the call.
  blocVide("\r\nBLOC N°4 : lecture du bloc et de son checksum"_l1.data(), 11, 12);
  t += SEP;
  t += "\r\nBLOC N°5 : lecture de la longueur de block et de son checksum\r\n\tLgBlock = 0"
       "\r\n\tCheckSum lu = 59 (OK)\r\n\tEchantillon N° : "_l1;
  // Bytes 13 and 14 are the zero length and byte 15 its checksum; byte 16, read by block 6, ends
  // the record.
  t += apres(15, true);
  t += SEP;
  blocVide("\r\nBLOC N°6 : lecture du bloc et de son checksum"_l1.data(), 15, 16);
  t += SEP;
  return t;
}

std::string Aide(const std::string& programme) {
  // The usage row is not padded, so its closing star moves with the length of programme.
  return "*********************************************************\n"
         "* usage: " +
         programme +
         " [-vho prefixe] name [name ...] *\n"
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
         "*********************************************************\n";
}

std::map<std::string, std::string> Contenu(const std::filesystem::path& dossier) {
  std::map<std::string, std::string> fichiers;
  // Directories themselves get no entry, so an empty one goes unnoticed. Keys are relative paths
  // in a sorted map, which makes two trees comparable whatever the order of iteration.
  for (const auto& f : std::filesystem::recursive_directory_iterator(dossier)) {
    if (f.is_regular_file()) {
      fichiers[std::filesystem::relative(f.path(), dossier).string()] = LireFichier(f);
    }
  }
  return fichiers;
}

DecodageTampon DecoderAvecTampon(const DossierTemporaire& dossier, const std::string& wav,
                                 std::size_t capacite, int robuste) {
  EcrireFichier(dossier / "t.wav", wav);
  tape::ConsoleMemoire console;
  // The output buffer keeps its default size, so that capacite is the only buffer size that
  // differs between two runs.
  sonbrele::Contexte ctx(console, sonbrele::FluxSortie::TailleTamponDefaut, capacite);
  ctx.Verbeux = 1;
  ctx.LectureRobuste = robuste;
  ctx.NomFichierEntree = (dossier / "t.wav").string();
  const int resultat = sonbrele::TraiterFichier(ctx);
  // ctx is still alive while t.dai is read, so TraiterFichier has to have written the file out
  // completely before it returns.
  return {resultat, console.journal, LireFichier(dossier / "t.dai")};
}

}  // namespace essai
