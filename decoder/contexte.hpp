// The decoder's whole state: settings from the command line, the texts of the
// file in progress, the two files and what the analysis found. One object,
// owned by main and handed to every routine.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "decoder/flux.hpp"
#include "decoder/robuste.hpp"
#include "tape/console.hpp"
#include "tape/echecs.hpp"

namespace sonbrele {

// The first 16 bytes of the fmt chunk, as read.
struct FormatWav {
  std::uint16_t FormatTag = 0;
  std::uint16_t Canaux = 0;
  std::uint32_t Frequence = 0;
  std::uint32_t OctetsParSeconde = 0;
  std::uint16_t OctetsParTrame = 0;
  std::uint16_t BitsParEchantillon = 0;
  // Of an extensible header (tag FFFEh): the format tag its sub-format
  // stands for, 0 when it is none of the standard ones or absent.
  std::uint16_t SousFormat = 0;
};

// The timings of the leader search and the bit reader, in frames: figures
// given at 44100 Hz, scaled to the file's rate.
struct Seuils {
  int ReferenceInitiale = 28;
  int LimiteNiveauLeader = 181;
  int LimiteHaut = 209;
  int LimiteBasInitial = 181;
  int LimiteBasMilieu = 182;
  std::int64_t DureeMaxBit1TropCourt = 38;
  std::int64_t DureeMaxBit0TropCourt = 32;
  // Samples within which a bit may be measured at once: shorter than every
  // limit of a level.
  int FenetreBit = FluxEntree::FenetreBit;
};

inline constexpr std::string_view NomNonLu = "DAI_Name_Not_Read";

// One label of the track for the audio editor: a span of sample numbers (a
// point when both are equal), its text, in the program's Latin-1, and the
// record of a side it belongs to (0 outside a side).
struct Etiquette {
  std::uint64_t debut = 0;
  std::uint64_t fin = 0;
  std::string texte;
  int record = 0;
};

struct Contexte {
  explicit Contexte(tape::Console& c,
                    std::size_t tailleTamponSortie = FluxSortie::TailleTamponDefaut,
                    std::size_t tailleTamponEntree = FluxEntree::TailleTampon)
      : console(c), entree(tailleTamponEntree), sortie(tailleTamponSortie) {}
  Contexte(const Contexte&) = delete;
  Contexte& operator=(const Contexte&) = delete;

  tape::Console& console;
  // Where the traces and messages go: the console, or, while -r's fallback
  // weighs a record, a console that holds them.
  tape::Console* ecran = &console;

  // Settings, for the whole run.
  int Verbeux = 0;
  int ModePrefixe = 0;
  // -a: every record of the recording, one after another (a tape side).
  int FaceEntiere = 0;
  // -e: the exit status and a list of the files that failed tell the outcome.
  int SignalerEchecs = 0;
  // -r: the robust reader in place of the strict bit rule.
  int LectureRobuste = 0;
  std::string PrefixeSortie;

  // Texts of the file in progress.
  std::string NomFichierEntree;
  std::string NomNormalise{NomNonLu};
  std::string RadicalEntree;
  std::string NomFichierSortie;
  // Set before the output is closed: the record was decoded whole. The
  // output then replaces any file of its name; a partial one never replaces
  // a complete record.
  bool RecordComplet = false;
  // In prefix mode, a record whose normalised name was refused and whose
  // plain name holds a file already: that file is kept, the record is not
  // written.
  bool SortieAbandonnee = false;

  // File layer.
  FluxEntree entree;
  FluxSortie sortie;
  std::int64_t ProchainChunk = 0;

  // WAV analysis.
  FormatWav formatWav;
  // The size of the data chunk; in RF64, whose data chunk says 0xFFFFFFFF
  // past 4 GiB, the 64-bit one of its ds64 chunk (-1 when there is none).
  std::uint64_t TailleData = 0;
  std::int64_t TailleDataDs64 = -1;
  std::int64_t DebutEchantillons = 0;
  Seuils seuils;

  // Bit reader: the amplitude gate has let the signal through.
  bool SignalDetecte = false;
  // With -r, the reader of the file in progress, set once its rate is known.
  std::optional<LecteurRobuste> robuste;
  // With -r, the samples as the strict rule reads them (the channel of the
  // widest swing), for the fallback to read the record again.
  FluxEntree::Disposition DispositionStricte;
  // The record was not read whole by the robust reader and the strict rule
  // read it in its place.
  bool LuParRepli = false;
  // -r reads a record to its end with the robust reader also where the
  // strict reading has settled the outcome already: for the tests and
  // measures that weigh the robust reader itself.
  bool RobusteJusquAuBout = false;
  // With -a, after a record the strict rule read in the robust reader's
  // place: a leader the robust search finds that begins before this frame
  // lies within that record, and is passed.
  std::uint64_t RepriseRobuste = 0;
  // With -a, the record before the one searched for was not read whole. A
  // header that the robust search finds before the signal stops, with a
  // wrong checksum on its name length, lies then in what is left of that
  // record (bits of two like cycles in a row take a leader's shape, and
  // chance a sync's): it is passed, and is no record of the side.
  bool PrecedentEnEchec = false;
  // With -r -a, after a record the robust reader did not read whole: the
  // frame before which, by the lengths its fields gave, it cannot have
  // ended. Such a header found before it lies in that record too, whatever
  // silence a dropout or a thump made before it. 0 when none.
  double FinMinPrecedent = 0;
  // While set, the bytes of the record go here instead of the output: the
  // fallback decides afterwards which reading's bytes the output gets.
  std::vector<std::uint8_t>* OctetsRetenus = nullptr;

  // With -a, the number of the record in progress, from 1; 0 otherwise. It
  // goes into the output's name and the labels.
  int NumeroRecord = 0;

  // Label track (-l): the labels of the file in progress, where the leader
  // last found began, where the last bit read and the byte being read began,
  // and the first error message since the last step that went right.
  int Etiqueter = 0;
  std::vector<Etiquette> Etiquettes;
  std::uint64_t DebutLeader = 0;
  std::uint64_t DebutBit = 0;
  std::uint64_t DebutOctet = 0;
  std::string PremiereErreur;
  // The trailer after a record read to its end: its label, from where the
  // record ended, waits for what the search for a next record meets after it.
  bool TrailerOuvert = false;
  std::size_t Trailer = 0;
  // -l without -a: the search after the record only goes as far as the
  // trailer, and stops at the silence after it.
  bool MesureTrailer = false;
  // What the last name or data block gave: its bytes read and their checksum.
  unsigned OctetsLus = 0;
  std::uint8_t ChecksumCalcule = 0;
  // The DAI files written for the file in progress, which the label file
  // must never replace.
  std::vector<tape::IdentiteFichier> SortiesEcrites;

  // Verbose traces on standard output.
  void Trace(std::string_view texte) {
    if (Verbeux) ecran->Sortie(texte);
  }
  void Erreur(std::string_view texte) {
    if (ErreursTues) return;
    if (Etiqueter && PremiereErreur.empty()) PremiereErreur = texte;
    tape::RetenirPremierMessage(PremierMessage, texte);
    ecran->Erreur(texte);
  }
  // The first message written for the file in progress, empty while none.
  std::string PremierMessage;
  // While a side is searched for its next record: the trailer just passed
  // and the silence after it are no fault to report, neither on the console
  // nor in the labels.
  bool ErreursTues = false;

  // Records a label with -l only; a text to be assembled comes as a function,
  // so that nothing is formatted without -l.
  template <class Texte>
  void Marquer(std::uint64_t debut, std::uint64_t fin, Texte&& texte) {
    if (!Etiqueter) return;
    std::string t;
    if constexpr (std::is_invocable_v<Texte>) {
      t = texte();
    } else {
      t = texte;
    }
    Etiquettes.push_back({debut, fin, std::move(t), NumeroRecord});
  }
  void OuvrirTrailer(std::uint64_t debut) {
    if (!Etiqueter) return;
    TrailerOuvert = true;
    Trailer = Etiquettes.size();
    Marquer(debut, debut, "Trailer");
  }
  // The trailer ends at fin, once: the first thing met after it closes it.
  void FermerTrailer(std::uint64_t fin) {
    if (!TrailerOuvert) return;
    TrailerOuvert = false;
    Etiquettes[Trailer].fin = std::max(fin, Etiquettes[Trailer].debut);
  }
};

}  // namespace sonbrele
