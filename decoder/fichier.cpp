#include "decoder/fichier.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tape/dai.hpp"
#include "tape/format.hpp"
#include "tape/latin1.hpp"
#include "tape/nom_fichier.hpp"
#include "tape/octets.hpp"
#include "tape/ouverture.hpp"
#include "tape/plateforme.hpp"

using namespace tape::litteraux;

namespace sonbrele {

namespace {

const std::string Etoiles(83, '*');
const std::string Tirets(83, '-');

Fichier* OuvrirEntree(Contexte& ctx) {
  ctx.entree.Fermer();
  if (ctx.Verbeux) {
    ctx.Trace("\n" + Etoiles + "\n" +
              tape::Formater("DEBUT TRAITEMENT FICHIER %s\n",
                             tape::NomAffiche(ctx.NomFichierEntree).c_str()) +
              Etoiles + "\n");
  }
  switch (ctx.entree.Ouvrir(ctx.NomFichierEntree)) {
    case FluxEntree::Ouverture::Ouvert:
      return &ctx.entree;
    case FluxEntree::Ouverture::PasUnFichier:
      ctx.Erreur(tape::Formater(
          "Fonction GererFichier : ANOMALIE, le fichier wav en input %s n'est pas un fichier, il n'est pas lu !\n"_l1
              .data(),
          tape::NomAffiche(ctx.NomFichierEntree).c_str()));
      return nullptr;
    case FluxEntree::Ouverture::Impossible:
      break;
  }
  return nullptr;
}

Fichier* CreerSortie(Contexte& ctx) {
  // Record k of a side (-a) has "-kk" before the extension, in both names.
  std::string radical = RadicalDe(ctx.NomFichierEntree);
  if (ctx.NumeroRecord > 0) radical += tape::Formater("-%02d", ctx.NumeroRecord);
  ctx.NomFichierSortie = radical + ".dai";
  if (ctx.ModePrefixe) ctx.RadicalEntree = radical;
  switch (ctx.sortie.Creer(ctx.NomFichierSortie, ctx.entree)) {
    case FluxSortie::Creation::Creee:
      return &ctx.sortie;
    case FluxSortie::Creation::EstLEntree:
      ctx.Erreur(tape::Formater(
          "Fonction GererFichier : ANOMALIE, le fichier dai en output %s est le fichier wav en input lui-même, il n'est pas écrasé !\n"_l1
              .data(),
          tape::NomAffiche(ctx.NomFichierSortie).c_str()));
      return nullptr;
    case FluxSortie::Creation::PasUnFichier:
      ctx.Erreur(tape::Formater(
          "Fonction GererFichier : ANOMALIE, le fichier dai en output %s n'est pas un fichier, il n'est pas écrit !\n"_l1
              .data(),
          tape::NomAffiche(ctx.NomFichierSortie).c_str()));
      return nullptr;
    case FluxSortie::Creation::Impossible:
      break;
  }
  return nullptr;
}

// Whether the file of that name holds a complete record at its start.
bool TientUnRecordComplet(const std::string& nom) {
  tape::EtatFichier etat;
  int fd = -1;
  if (tape::OuvrirEntreeSure(nom.c_str(), fd, etat) != tape::Ouverture::Ouverte) return false;
  // A complete record is never longer than this: nothing further need be read.
  std::vector<std::uint8_t> octets(tape::TailleRecordMax);
  std::size_t lus = 0;
  while (lus < octets.size()) {
    const std::int64_t n = tape::LireDescripteur(fd, octets.data() + lus, octets.size() - lus);
    if (n <= 0) break;
    lus += static_cast<std::size_t>(n);
  }
  tape::FermerDescripteur(fd);
  octets.resize(lus);
  return tape::TailleRecordComplet(octets) != 0;
}

// The output takes its name; a partial one goes beside a complete record of
// that name rather than in its place.
void PublierSortie(Contexte& ctx) {
  std::string nom = ctx.sortie.Cible();
  const bool complet = ctx.RecordComplet && !ctx.sortie.EnEchec();
  if (!complet && TientUnRecordComplet(nom)) {
    const std::string incomplet = NomSortieIncomplete(nom);
    ctx.Erreur(tape::Formater(
        "Fonction GererFichier : le fichier dai en output %s contient déjà un record complet, il est gardé ; le record incomplet est écrit dans %s\n"_l1
            .data(),
        tape::NomAffiche(ctx.NomFichierSortie).c_str(), tape::NomAffiche(incomplet).c_str()));
    ctx.NomFichierSortie = incomplet;
    nom = incomplet;
    // That name was not checked against the input when the output was created.
    const tape::IdentiteFichier* entree = ctx.entree.Identite();
    if (entree != nullptr && tape::NommeLeFichier(nom.c_str(), *entree)) {
      ctx.Erreur(tape::Formater(
          "Fonction GererFichier : ANOMALIE, le fichier dai en output %s est le fichier wav en input lui-même, il n'est pas écrasé !\n"_l1
              .data(),
          tape::NomAffiche(nom).c_str()));
      ctx.sortie.Abandonner();
      return;
    }
  }
  if (!ctx.sortie.PublierSous(nom)) ctx.sortie.Echouer(errno);
}

// In prefix mode a record decoded whole goes straight to its normalised
// name (code 12): the file at the plain name, maybe one the user keeps, is
// never touched on the way.
bool VaAuNomNormalise(const Contexte& ctx) {
  return ctx.ModePrefixe && ctx.RecordComplet && !ctx.sortie.EnEchec();
}

void FermerSortie(Contexte& ctx) {
  ctx.sortie.Fermer();
  if (ctx.sortie.EnFichierProvisoire() && !VaAuNomNormalise(ctx)) PublierSortie(ctx);
  if (ctx.Verbeux && !ctx.ModePrefixe) {
    ctx.Trace(tape::Formater("\nNOM DU FICHIER EN OUTPUT :%s",
                             tape::NomAffiche(ctx.NomFichierSortie).c_str()) +
              "\n" + Tirets + "\r\n");
  }
}

void RenommerSortie(Contexte& ctx) {
  if (ctx.Verbeux) {
    ctx.Trace(tape::Formater("\nNORMALISATION DU NOM DE FICHIER EN OUTPUT :%s",
                             tape::NomAffiche(ctx.NomNormalise).c_str()) +
              "\n" + Tirets + "\r\n");
  }
  // A device was written straight: there is no file to name.
  if (!ctx.sortie.EnFichierProvisoire()) return;
  // The output must never replace the recording that was just read.
  const tape::IdentiteFichier* entree = ctx.entree.Identite();
  if (entree != nullptr && tape::NommeLeFichier(ctx.NomNormalise.c_str(), *entree)) {
    ctx.Erreur(tape::Formater(
        "Fonction GererFichier : ANOMALIE, le nom normalisé %s est celui du fichier wav en input, le fichier en output garde son nom %s !\n"_l1
            .data(),
        tape::NomAffiche(ctx.NomNormalise).c_str(),
        tape::NomAffiche(ctx.NomFichierSortie).c_str()));
    PublierSortie(ctx);
    return;
  }
  // A name the system refuses leaves the output under its plain name, and says why.
  if (!ctx.sortie.EssayerSous(ctx.NomNormalise)) {
    // Prefix mode never asked for the plain name: a file there, maybe one
    // the user keeps, is not replaced.
    const int erreur = errno;
    tape::EtatFichier etat;
    if (tape::EtatNom(ctx.sortie.Cible().c_str(), etat) &&
        etat.genre == tape::GenreFichier::Regulier) {
      ctx.Erreur(tape::Formater(
          "Fonction GererFichier : ANOMALIE, le fichier dai en output %s ne peut pas être renommé %s [%s], et un fichier de ce nom existe déjà : il est gardé, le record n'est pas écrit !\n"_l1
              .data(),
          tape::NomAffiche(ctx.NomFichierSortie).c_str(),
          tape::NomAffiche(ctx.NomNormalise).c_str(), tape::TexteErreur(erreur)));
      ctx.sortie.Abandonner();
      ctx.SortieAbandonnee = true;
      return;
    }
    ctx.Erreur(tape::Formater(
        "Fonction GererFichier : ANOMALIE, le fichier dai en output %s ne peut pas être renommé %s [%s], il garde son nom !\n"_l1
            .data(),
        tape::NomAffiche(ctx.NomFichierSortie).c_str(), tape::NomAffiche(ctx.NomNormalise).c_str(),
        tape::TexteErreur(erreur)));
    PublierSortie(ctx);
  }
}

}  // namespace

Fichier* GererFichier(Contexte& ctx, int code) {
  switch (code) {
    case tape::OuvrirEntree:
      return OuvrirEntree(ctx);
    case tape::Entree:
      return ctx.entree.Ouvert() ? &ctx.entree : nullptr;
    case tape::CreerSortie:
      return CreerSortie(ctx);
    case tape::Sortie:
      return ctx.sortie.Ouvert() ? &ctx.sortie : nullptr;
    case tape::FermerEntree:
      // The robust reader's threads read ahead in it until they stop.
      if (ctx.robuste) ctx.robuste->Arreter();
      ctx.entree.Fermer();
      return nullptr;
    case tape::FermerSortie:
      FermerSortie(ctx);
      return nullptr;
    case tape::RenommerSortie:
      RenommerSortie(ctx);
      return nullptr;
    default:
      return nullptr;
  }
}

int PositionnerFichierWav(Contexte& ctx, std::int64_t decalage) {
  return ctx.entree.Positionner(decalage) ? 1 : 0;
}

std::int64_t PositionCourante(const Contexte& ctx) {
  return ctx.entree.Ouvert() ? ctx.entree.PositionLecture : -1;
}

int LireFichierWav(Contexte& ctx, std::uint8_t* tampon, std::size_t nombre, std::size_t& obtenus,
                   int& etat) {
  if (!ctx.entree.Ouvert()) {
    etat = EtatAucunFichier;
    return 0;
  }
  obtenus = ctx.entree.Lire(tampon, nombre);
  if (obtenus == nombre) {
    etat = EtatLectureComplete;
    return 1;
  }
  etat = obtenus == 0 ? EtatFinFichier : EtatLecturePartielle;
  return 0;
}

int ParcourirChunk(Contexte& ctx, int mode) {
  std::uint8_t entete[12];
  std::size_t obtenus = 0;
  int etat = 0;
  if (mode == 1) {
    // The 12-byte RIFF header must be readable; the walk starts behind it.
    if (!PositionnerFichierWav(ctx, 0) || !LireFichierWav(ctx, entete, 12, obtenus, etat)) return 0;
    ctx.ProchainChunk = 12;
    return PositionnerFichierWav(ctx, 0);
  }
  if (mode == 2) {
    const std::int64_t P = ctx.ProchainChunk;
    if (!PositionnerFichierWav(ctx, P) || !LireFichierWav(ctx, entete, 8, obtenus, etat)) return 0;
    // Identifier and size take 8 bytes, and a chunk of odd size is followed
    // by a pad byte. In 64 bits, a size near 4 GiB cannot wrap the offset round.
    const std::int64_t taille = tape::Lire32(entete + 4);
    ctx.ProchainChunk = P + 8 + taille + (taille & 1);
    PositionnerFichierWav(ctx, P);
    return 1;
  }
  return 0;
}

int EcrireFichierDai(Contexte& ctx, const std::uint8_t* octets, std::size_t nombre,
                     std::size_t& ecrits, int& etat) {
  if (!ctx.sortie.Ouvert()) {
    etat = EtatAucunFichier;
    return 0;
  }
  if (ctx.OctetsRetenus != nullptr) {
    ctx.OctetsRetenus->insert(ctx.OctetsRetenus->end(), octets, octets + nombre);
    ecrits = nombre;
    etat = EtatEcritureComplete;
    return 1;
  }
  if (ctx.sortie.Ecrire(octets, nombre)) {
    ecrits = nombre;
    etat = EtatEcritureComplete;
    return 1;
  }
  ecrits = 0;
  etat = EtatEcriturePartielle;
  return 0;
}

void SignalerEchecEcriture(Contexte& ctx) {
  ctx.Erreur(tape::Formater(
      "Fonction TraiterFichier : erreur d'écriture du fichier dai en output %s [%s], le fichier est incomplet !\n"_l1
          .data(),
      tape::NomAffiche(ctx.NomFichierSortie).c_str(),
      tape::TexteErreur(ctx.sortie.ErreurSysteme())));
}

std::string NomSortieSimple(std::string_view nomEntree) {
  return tape::CouperExtension(nomEntree) + "dai";
}

std::string NomSortieIncomplete(std::string_view nomSortie) {
  return tape::CouperExtension(nomSortie) + "incomplet.dai";
}

std::string RadicalDe(std::string_view nomEntree) {
  std::string radical = tape::CouperExtension(nomEntree);
  radical.pop_back();  // the dot
  return radical;
}

void RemplacerOctetsInterdits(std::string& nom) {
  for (char& c : nom) {
    const auto octet = static_cast<unsigned char>(c);
    // Control characters, line feed and carriage return among them, have no
    // place in a file name.
    if (octet < 0x20 || octet == 0x7F) {
      c = ' ';
      continue;
    }
    switch (octet) {
      case '"':
      case '*':
      case '/':
      case ':':
      case '<':
      case '>':
      case '?':
      case '\\':
        c = ' ';
        break;
      default:
        break;
    }
  }
}

void CompleterNomNormalise(Contexte& ctx, std::string_view nomRecord) {
  // Only the part taken from the record is cleaned; prefix and radical come after.
  std::string nom(nomRecord);
  RemplacerOctetsInterdits(nom);
  // A last component longer than the file system takes loses the end of the
  // record's name, never the prefix, the radical, the type or ".dai".
  // Each byte of the record's name is one unit of the file system's count.
  const std::string debut = ctx.PrefixeSortie + "-" + ctx.RadicalEntree + ctx.NomNormalise + "_";
  const std::size_t longueur =
      tape::LongueurComposant(std::string_view(debut).substr(tape::DebutDernierComposant(debut))) +
      nom.size() + 4;
  if (longueur > tape::LongueurNomMax())
    nom.resize(nom.size() - std::min(nom.size(), longueur - tape::LongueurNomMax()));
  ctx.RadicalEntree += ctx.NomNormalise + "_" + tape::NomDepuisTexte(nom) + ".dai";
  ctx.NomNormalise = ctx.PrefixeSortie + "-" + ctx.RadicalEntree;
}

}  // namespace sonbrele
