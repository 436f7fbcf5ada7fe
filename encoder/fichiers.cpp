#include "encoder/fichiers.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tape/format.hpp"
#include "tape/latin1.hpp"
#include "tape/nom_fichier.hpp"
#include "tape/ouverture.hpp"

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
  struct stat etat {};
  const int fd = tape::OuvrirSansAttendre(ctx.NomTravail.c_str(), O_RDONLY, etat);
  if (fd < 0) return nullptr;
  // A directory opens, and a pipe or a device has no size to trust: only a regular file
  // is read, so that every byte encoded comes from it.
  if (!S_ISREG(etat.st_mode)) {
    close(fd);
    ctx.console.Sortie(
        tape::Formater("Fichier DAI input %s illisible : ce n'est pas un fichier.\n"_l1.data(),
                       ctx.NomTravail.c_str()));
    return nullptr;
  }
  std::FILE* f = fdopen(fd, "rb");
  if (f == nullptr) {
    close(fd);
    return nullptr;
  }
  ctx.entree = f;
  return f;
}

// The input named again under its output name (x.wav, or a link to it) would be emptied
// by the creation of the output.
bool SortieEstEntree(const Contexte& ctx) {
  struct stat etatEntree {};
  struct stat etatSortie {};
  return ctx.entree != nullptr && fstat(fileno(ctx.entree), &etatEntree) == 0 &&
         stat(ctx.NomFichierSortie.c_str(), &etatSortie) == 0 &&
         etatEntree.st_dev == etatSortie.st_dev && etatEntree.st_ino == etatSortie.st_ino;
}

std::FILE* CreerFichierSortie(Contexte& ctx) {
  ctx.NomTravail = tape::CouperExtension(ctx.NomTravail);
  ctx.NomFichierSortie = ctx.NomTravail + "wav";
  if (SortieEstEntree(ctx)) {
    ctx.console.Sortie(tape::Formater(
        "Le fichier wav en output %s est le fichier DAI input lui-même, il n'est pas écrasé.\n"_l1
            .data(),
        ctx.NomFichierSortie.c_str()));
    return nullptr;
  }
  // Emptied only once it is known to be a file that takes writes: a FIFO would take the
  // first 64 KiB and then block for ever.
  struct stat etat {};
  const int fd = tape::OuvrirSansAttendre(ctx.NomFichierSortie.c_str(), O_RDWR | O_CREAT, etat);
  if (fd < 0) return nullptr;
  if (S_ISFIFO(etat.st_mode)) {
    close(fd);
    ctx.console.Sortie(tape::Formater(
        "Le fichier wav en output %s n'est pas un fichier, il n'est pas écrit.\n"_l1.data(),
        ctx.NomFichierSortie.c_str()));
    return nullptr;
  }
  // An empty file is left as it is: truncating it anyway makes the file system start
  // writing the whole recording back at close.
  std::FILE* f = nullptr;
  if (!S_ISREG(etat.st_mode) || etat.st_size == 0 || ftruncate(fd, 0) == 0) f = fdopen(fd, "wb+");
  if (f == nullptr) {
    close(fd);
    return nullptr;
  }
  // The writer hands over large blocks of its own: no second buffer, and every failure
  // shows at the write that meets it.
  std::setvbuf(f, nullptr, _IONBF, 0);
  ctx.sortie = f;
  ctx.erreurSortie = 0;
  ctx.console.Sortie(
      tape::Formater("%s ==> %s\n", ctx.NomTravail.c_str(), ctx.NomFichierSortie.c_str()));
  return f;
}

void FermerFichierSortie(Contexte& ctx) {
  if (ctx.sortie == nullptr) return;
  if (std::fclose(ctx.sortie) != 0 && ctx.erreurSortie == 0) ctx.erreurSortie = errno;
  ctx.sortie = nullptr;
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
  struct stat etat {};
  if (fstat(fileno(f), &etat) != 0) {
    ctx.console.Sortie(tape::Formater("\nfstat error: [%s]\n", std::strerror(errno)));
    return 0;
  }
  return static_cast<std::uint64_t>(etat.st_size);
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
