/*
 * Turns the labels collected while a recording was decoded into a tab-separated text file beside
 * it. EcrireEtiquettes drives the work: it settles the name, rules out names that must not be
 * replaced, has PisteEtiquettes build the whole text in memory, then writes, closes and publishes
 * it through a FluxSortie. PisteEtiquettes sorts the labels and relies on Temps and TexteEtiquette
 * for the fields of a line. The labels, the sampling rate, the input and the list of DAI files
 * come from the shared Contexte.
 */
#include "decoder/etiquettes.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "decoder/flux.hpp"
#include "tape/format.hpp"
#include "tape/latin1.hpp"
#include "tape/nom_fichier.hpp"
#include "tape/ouverture.hpp"
#include "tape/plateforme.hpp"

using namespace tape::litteraux;

namespace sonbrele {

namespace {

constexpr std::uint32_t FrequenceParDefaut = 44100;

// CouperExtension leaves the dot in place, so "zunk.wav" gives "zunk.labels.txt".
std::string NomEtiquettes(std::string_view nomEntree) {
  return tape::CouperExtension(nomEntree) + "labels.txt";
}

// Returns 0, the failure result of EcrireEtiquettes, so that a caller can report and leave in one
// statement. The format must hold exactly one %s, for the name.
int Refus(Contexte& ctx, const char* format, const std::string& nom) {
  ctx.Erreur(tape::Formater(format, tape::NomAffiche(nom).c_str()));
  return 0;
}

}  // namespace

std::string Temps(std::uint64_t echantillon, std::uint32_t frequence) {
  const std::uint64_t f = frequence != 0 ? frequence : FrequenceParDefaut;
  std::uint64_t secondes = echantillon / f;
  // The remainder is below 2^32: times 10^6 it stays far below 2^64.
  std::uint64_t micro = (echantillon % f * 1000000 + f / 2) / f;
  // Rounding up can reach a full second at rates of 2 MHz and more: sample 3999999 at 4000000 Hz
  // gives 1000000 here, and must read 1.000000. At 44100 Hz the largest value is 999977.
  if (micro == 1000000) {
    ++secondes;
    micro = 0;
  }
  return tape::Formater("%lu.%06lu", secondes, micro);
}

std::string TexteEtiquette(std::string_view latin1) {
  std::string utf8;
  utf8.reserve(latin1.size());
  bool espace = false;
  for (const char c : latin1) {
    const auto o = static_cast<unsigned char>(c);
    // Tabs, line ends and the other control characters of Latin-1 (C0, DEL, C1).
    if (o <= 0x20 || (o >= 0x7F && o < 0xA0)) {
      // The space is only noted here and written before the next printable character, so a run
      // gives one and a trailing run none. While utf8 is empty nothing is noted, which trims the
      // start.
      espace = !utf8.empty();
      continue;
    }
    if (espace) utf8 += ' ';
    espace = false;
    if (o < 0x80) {
      utf8 += c;
    } else {
      // Two bytes hold any code from 80h to FFh: E9h gives C3h, then A9h.
      utf8 += static_cast<char>(0xC0 | o >> 6);
      utf8 += static_cast<char>(0x80 | (o & 0x3F));
    }
  }
  return utf8;
}

std::string PisteEtiquettes(const std::vector<Etiquette>& etiquettes, std::uint32_t frequence) {
  // Pointers are sorted, so the caller's list keeps its order and no text is copied. Labels with
  // equal starts stay in the order they were recorded.
  std::vector<const Etiquette*> ordre;
  ordre.reserve(etiquettes.size());
  for (const auto& e : etiquettes) ordre.push_back(&e);
  std::stable_sort(ordre.begin(), ordre.end(),
                   [](const Etiquette* a, const Etiquette* b) { return a->debut < b->debut; });
  std::string piste;
  for (const Etiquette* e : ordre) {
    const std::string record = e->record > 0 ? "Record " + std::to_string(e->record) + ", " : "";
    // TexteEtiquette turns tabs and line ends of the text into spaces, so a label cannot break the
    // columns or the line.
    piste += Temps(e->debut, frequence) + '\t' + Temps(e->fin, frequence) + '\t' +
             TexteEtiquette(record + e->texte) + '\n';
  }
  return piste;
}

int EcrireEtiquettes(Contexte& ctx) {
  const std::string nom = NomEtiquettes(ctx.NomFichierEntree);
  // A name that leads to a DAI file just written (a link) must not replace it.
  for (const auto& sortie : ctx.SortiesEcrites) {
    if (tape::NommeLeFichier(nom.c_str(), sortie)) {
      return Refus(
          ctx,
          "Fonction GererFichier : ANOMALIE, le fichier de labels %s est un fichier dai en output, il n'est pas écrasé !\n"_l1
              .data(),
          nom);
    }
  }
  FluxSortie piste;
  // Creer is given the identity of the recording alone, hence the separate comparison with the DAI
  // files above.
  auto creation = piste.Creer(nom, ctx.entree);
  // A folder stands where the file would go: no reason of the system's says so.
  tape::EtatFichier etat;
  if (creation == FluxSortie::Creation::Impossible && tape::EtatNom(nom.c_str(), etat) &&
      etat.genre == tape::GenreFichier::Dossier) {
    creation = FluxSortie::Creation::PasUnFichier;
  }
  switch (creation) {
    case FluxSortie::Creation::Creee:
      break;
    case FluxSortie::Creation::EstLEntree:
      return Refus(
          ctx,
          "Fonction GererFichier : ANOMALIE, le fichier de labels %s est le fichier wav en input lui-même, il n'est pas écrasé !\n"_l1
              .data(),
          nom);
    case FluxSortie::Creation::PasUnFichier:
      return Refus(
          ctx,
          "Fonction GererFichier : ANOMALIE, le fichier de labels %s n'est pas un fichier, il n'est pas écrit !\n"_l1
              .data(),
          nom);
    case FluxSortie::Creation::Impossible: {
      const int erreur = errno;
      piste.Abandonner();
      ctx.Erreur(tape::Formater(
          "Fonction TraiterFichier : erreur d'ouverture du fichier de labels %s [%s] !\n"_l1.data(),
          tape::NomAffiche(nom).c_str(), tape::TexteErreur(erreur)));
      return 0;
    }
  }
  const std::string contenu = PisteEtiquettes(ctx.Etiquettes, ctx.formatWav.Frequence);
  // The result can be ignored: a failed write is remembered by the stream, and Fermer, which also
  // flushes what is still buffered, then returns false.
  piste.Ecrire(reinterpret_cast<const std::uint8_t*>(contenu.data()), contenu.size());
  // Written whole beside its name, then named: a label file that was
  // there is kept when the new one cannot be written.
  int erreur = 0;
  if (!piste.Fermer()) {
    erreur = piste.ErreurSysteme();
    piste.Abandonner();
  } else if (!piste.Publier()) {
    erreur = errno;
  }
  if (erreur != 0) {
    ctx.Erreur(tape::Formater(
        "Fonction TraiterFichier : erreur d'écriture du fichier de labels %s [%s], il n'est pas écrit !\n"_l1
            .data(),
        tape::NomAffiche(nom).c_str(), tape::TexteErreur(erreur)));
    return 0;
  }
  return 1;
}

}  // namespace sonbrele
