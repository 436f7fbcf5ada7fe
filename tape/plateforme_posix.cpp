// The platform layer on POSIX systems.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "tape/plateforme.hpp"
#include "tape/textes_systeme.hpp"

namespace tape {

namespace {

void Convertir(const struct stat& s, EtatFichier& etat) {
  etat.genre = S_ISREG(s.st_mode)    ? GenreFichier::Regulier
               : S_ISDIR(s.st_mode)  ? GenreFichier::Dossier
               : S_ISFIFO(s.st_mode) ? GenreFichier::Tube
                                     : GenreFichier::Autre;
  etat.taille = s.st_size > 0 ? static_cast<std::uint64_t>(s.st_size) : 0;
  etat.identite = {static_cast<std::uint64_t>(s.st_dev), static_cast<std::uint64_t>(s.st_ino)};
}

}  // namespace

int OuvrirSansAttendre(const char* nom, ModeOuverture mode, EtatFichier& etat) {
  const int acces = mode == ModeOuverture::Lecture ? O_RDONLY : O_RDWR | O_CREAT;
  const int fd = ::open(nom, acces | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  const int drapeaux = ::fcntl(fd, F_GETFL);
  if (!EtatDescripteur(fd, etat) || drapeaux < 0 ||
      ::fcntl(fd, F_SETFL, drapeaux & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool EtatDescripteur(int fd, EtatFichier& etat) {
  struct stat s {};
  if (::fstat(fd, &s) != 0) return false;
  Convertir(s, etat);
  return true;
}

bool EtatNom(const char* nom, EtatFichier& etat) {
  struct stat s {};
  if (::stat(nom, &s) != 0) return false;
  Convertir(s, etat);
  return true;
}

std::int64_t LireDescripteur(int fd, void* destination, std::size_t nombre) {
  for (;;) {
    const ssize_t n = ::read(fd, destination, nombre);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

std::int64_t EcrireDescripteur(int fd, const void* source, std::size_t nombre) {
  for (;;) {
    const ssize_t n = ::write(fd, source, nombre);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

bool PositionnerDescripteur(int fd, std::int64_t decalage) {
  return ::lseek(fd, static_cast<off_t>(decalage), SEEK_SET) >= 0;
}

int FermerDescripteur(int fd) {
  return ::close(fd) == 0 ? 0 : errno;
}

std::FILE* FluxDescripteur(int fd, const char* mode) {
  return ::fdopen(fd, mode);
}

int DescripteurFlux(std::FILE* flux) {
  return ::fileno(flux);
}

bool Renommer(const char* ancien, const char* nouveau) {
  return std::rename(ancien, nouveau) == 0;
}

bool Supprimer(const char* nom) {
  return ::unlink(nom) == 0;
}

int CreerFichierVoisin(const std::string& chemin, std::string& nomCree) {
  const std::size_t barre = chemin.rfind('/');
  const std::size_t debutNom = barre == std::string::npos ? 0 : barre + 1;
  // "." and ".XXXXXX" take 8 bytes: a long name is cut so that the whole still fits.
  std::string nom = chemin.substr(debutNom);
  if (nom.size() > NAME_MAX - 8) nom.resize(NAME_MAX - 8);
  std::string modele = chemin.substr(0, debutNom) + "." + nom + ".XXXXXX";
  const int fd = ::mkostemp(modele.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  nomCree = modele;
  return fd;
}

// Where long has 32 bits (WebAssembly), "%lu" is widened to take the 64-bit values.
const char* FormatDuSysteme(const char* format, std::string& tampon) {
  if constexpr (sizeof(long) >= 8) return format;
  return ElargirLongs(format, tampon);
}

// glibc's words where the C library is another one (musl, Emscripten's).
const char* TexteErreur(int erreur) {
  return TexteErreurGlibc(erreur);
}

void DonnerDroits(int fd, const char* modele) {
  struct stat s {};
  if (modele != nullptr && ::stat(modele, &s) == 0) {
    ::fchmod(fd, s.st_mode & 07777);
    return;
  }
  // mkostemp gives 0600; a file created in place would have had 0666 less the umask.
  const mode_t masque = ::umask(0);
  ::umask(masque);
  ::fchmod(fd, 0666 & ~masque);
}

std::string CheminReel(const std::string& nom) {
  struct stat s {};
  if (::lstat(nom.c_str(), &s) != 0 || !S_ISLNK(s.st_mode)) return nom;
  char* reel = ::realpath(nom.c_str(), nullptr);
  if (reel == nullptr) return nom;
  std::string chemin(reel);
  std::free(reel);
  return chemin;
}

std::size_t LongueurNomMax() {
  return NAME_MAX;
}

// Names are bytes, printed as they are.
std::size_t LongueurComposant(std::string_view composant) {
  return composant.size();
}

std::string NomAffiche(std::string_view nom) {
  return std::string(nom);
}

std::string NomDepuisTexte(std::string_view texte) {
  return std::string(texte);
}

void IgnorerLimiteTaille() {
  std::signal(SIGXFSZ, SIG_IGN);
}

int OptionSuivante(int argc, char** argv, const char* options) {
  return ::getopt(argc, argv, options);
}

// glibc: an index of 0 is a full reset, POSIXLY_CORRECT read again.
void ReinitialiserOptions() {
  optind = 0;
}

// The standard streams of POSIX are already byte streams.
ReglageConsole::ReglageConsole() = default;
ReglageConsole::~ReglageConsole() = default;

std::vector<std::string> ArgumentsDuProgramme(int argc, char** argv) {
  // The shell has expanded the wildcards.
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace tape
