#include "encoder/fichiers.hpp"

#include <cerrno>
#include <cstring>

#include "tape/format.hpp"
#include "tape/latin1.hpp"
#include "tape/nom_fichier.hpp"
#include "tape/ouverture.hpp"
#include "tape/plateforme.hpp"
#include "tape/provisoire.hpp"

namespace sonbrel {

using namespace tape::litteraux;

Contexte::~Contexte() {
  if (entree != nullptr) std::fclose(entree);
  if (sortie != nullptr) std::fclose(sortie);
}

namespace {

std::FILE* OuvrirFichierEntree(Contexte& ctx) {
  if (ctx.entree != nullptr) std::fclose(ctx.entree);
  ctx.entree = nullptr;
  ctx.NomTravail = ctx.NomFichierEntree;
  tape::EtatFichier etat;
  int fd = -1;
  switch (tape::OuvrirEntreeSure(ctx.NomTravail.c_str(), fd, etat)) {
    case tape::Ouverture::Ouverte:
      break;
    case tape::Ouverture::PasUnFichier:
      ctx.Signaler(
          tape::Formater("Fichier DAI input %s illisible : ce n'est pas un fichier.\n"_l1.data(),
                         tape::NomAffiche(ctx.NomTravail).c_str()));
      return nullptr;
    default:
      return nullptr;
  }
  std::FILE* f = tape::FluxDescripteur(fd, "rb");
  if (f == nullptr) {
    tape::FermerDescripteur(fd);
    return nullptr;
  }
  ctx.entree = f;
  return f;
}

// The input named again under its output name (x.wav, or a link to it) would be emptied
// by the creation of the output. Asked before the output is opened, so that it is told
// even where the input cannot be opened for writing.
bool IdentiteEntree(const Contexte& ctx, tape::IdentiteFichier& identite) {
  tape::EtatFichier etat;
  if (ctx.entree == nullptr || !tape::EtatDescripteur(tape::DescripteurFlux(ctx.entree), etat))
    return false;
  identite = etat.identite;
  return true;
}

std::FILE* CreerFichierSortie(Contexte& ctx) {
  ctx.NomTravail = tape::CouperExtension(ctx.NomTravail);
  ctx.NomFichierSortie = ctx.NomTravail + "wav";
  tape::IdentiteFichier entree;
  const bool entreeConnue = IdentiteEntree(ctx, entree);
  if (entreeConnue && tape::NommeLeFichier(ctx.NomFichierSortie.c_str(), entree)) {
    ctx.Signaler(tape::Formater(
        "Le fichier wav en output %s est le fichier DAI input lui-même, il n'est pas écrasé.\n"_l1
            .data(),
        tape::NomAffiche(ctx.NomFichierSortie).c_str()));
    return nullptr;
  }
  // The recording goes to a file of its own, which takes the name only once it is whole.
  int fd = -1;
  switch (ctx.provisoire.Creer(ctx.NomFichierSortie, entreeConnue ? &entree : nullptr, fd)) {
    case tape::SortieProvisoire::Creation::Creee:
      break;
    case tape::SortieProvisoire::Creation::PasUnFichier:
      ctx.Signaler(tape::Formater(
          "Le fichier wav en output %s n'est pas un fichier, il n'est pas écrit.\n"_l1.data(),
          tape::NomAffiche(ctx.NomFichierSortie).c_str()));
      return nullptr;
    default:
      return nullptr;
  }
  std::FILE* f = tape::FluxDescripteur(fd, "wb+");
  if (f == nullptr) {
    tape::FermerDescripteur(fd);
    ctx.provisoire.Abandonner();
    return nullptr;
  }
  // The writer hands over large blocks of its own: no second buffer, and every failure
  // shows at the write that meets it.
  std::setvbuf(f, nullptr, _IONBF, 0);
  ctx.sortie = f;
  ctx.erreurSortie = 0;
  ctx.console.Sortie(tape::Formater("%s ==> %s\n", tape::NomAffiche(ctx.NomTravail).c_str(),
                                    tape::NomAffiche(ctx.NomFichierSortie).c_str()));
  return f;
}

// A recording written whole replaces the file of its name; one that failed is removed,
// and what was there stays.
void FermerFichierSortie(Contexte& ctx) {
  if (ctx.sortie == nullptr) return;
  if (std::fclose(ctx.sortie) != 0 && ctx.erreurSortie == 0) ctx.erreurSortie = errno;
  ctx.sortie = nullptr;
  if (ctx.erreurSortie != 0) {
    ctx.provisoire.Abandonner();
  } else if (!ctx.provisoire.Publier()) {
    ctx.erreurSortie = errno;
  }
}

}  // namespace

std::FILE* GererFichier(Contexte& ctx, int code) {
  switch (code) {
    case OuvrirEntree:
      ctx.dernierResultat = OuvrirFichierEntree(ctx);
      break;
    case Entree:
      ctx.dernierResultat = ctx.entree;
      break;
    case CreerSortie:
      ctx.dernierResultat = CreerFichierSortie(ctx);
      break;
    case Sortie:
      ctx.dernierResultat = ctx.sortie;
      break;
    case FermerEntree:
      if (ctx.entree != nullptr) std::fclose(ctx.entree);
      ctx.entree = nullptr;
      ctx.dernierResultat = nullptr;
      break;
    case FermerSortie:
      FermerFichierSortie(ctx);
      ctx.dernierResultat = nullptr;
      break;
    default:
      break;
  }
  return ctx.dernierResultat;
}

std::uint64_t TailleFichier(Contexte& ctx, int code) {
  std::FILE* f = code == TailleEntree ? ctx.entree : code == TailleSortie ? ctx.sortie : nullptr;
  if (f == nullptr) return 0;
  tape::EtatFichier etat;
  if (!tape::EtatDescripteur(tape::DescripteurFlux(f), etat)) {
    ctx.Signaler(tape::Formater("\nfstat error: [%s]\n", tape::TexteErreur(errno)));
    return 0;
  }
  return etat.taille;
}

int LireFichierDai(Contexte& ctx, std::uint8_t* tampon, std::size_t n, std::size_t& lus) {
  if (ctx.entree == nullptr) return -1;
  std::size_t total = 0;
  while (total < n) {
    const std::size_t recus = std::fread(tampon + total, 1, n - total, ctx.entree);
    if (recus == 0) break;
    total += recus;
  }
  lus = total;
  return total == n ? 1 : -1;
}

int EcrireFichierWav(Contexte& ctx, const std::uint8_t* tampon, std::size_t n,
                     std::size_t& ecrits) {
  if (ctx.sortie == nullptr) return -1;
  ecrits = std::fwrite(tampon, 1, n, ctx.sortie);
  if (ecrits == n) return 1;
  if (ctx.erreurSortie == 0) ctx.erreurSortie = errno != 0 ? errno : EIO;
  return -1;
}

}  // namespace sonbrel
