// The platform layer on POSIX systems.
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <system_error>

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

std::size_t DebutNom(const std::string& chemin) {
  const std::size_t barre = chemin.rfind('/');
  return barre == std::string::npos ? 0 : barre + 1;
}

// ".NAME.XXXXXX" in the folder of chemin, as mkostemp takes it. "." and
// ".XXXXXX" take 8 bytes: a long name is cut so that the whole still fits.
std::string NomCache(const std::string& chemin, std::size_t debutNom) {
  std::string nom = chemin.substr(debutNom);
  if (nom.size() > NAME_MAX - 8) nom.resize(NAME_MAX - 8);
  return chemin.substr(0, debutNom) + "." + nom + ".XXXXXX";
}

// The signals that end a program by default and that a user or a pipe sends:
// the hidden file being written is removed before the program ends of them.
constexpr int Interruptions[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// The one mutable global of the programs: a signal handler reaches nothing
// but static storage. It holds the hidden file being written, "" for none,
// and changes only while the interruptions are blocked, so that the handler
// never meets half a name.
char aSupprimer[PATH_MAX];

extern "C" void Interrompu(int signal) {
  // unlink is async-signal-safe. SA_RESETHAND has put the default action
  // back: the signal raised again ends the program once the handler returns.
  if (aSupprimer[0] != '\0') ::unlink(aSupprimer);
  ::raise(signal);
}

sigset_t EnsembleInterruptions() {
  sigset_t ensemble;
  sigemptyset(&ensemble);
  for (const int s : Interruptions) sigaddset(&ensemble, s);
  return ensemble;
}

// The interruptions wait while a hidden file is made, named or removed, and
// while a file with no name gets a name of its own.
class SignauxBloques {
 public:
  SignauxBloques() {
    const sigset_t ensemble = EnsembleInterruptions();
    pthread_sigmask(SIG_BLOCK, &ensemble, &avant_);
  }
  ~SignauxBloques() { pthread_sigmask(SIG_SETMASK, &avant_, nullptr); }
  SignauxBloques(const SignauxBloques&) = delete;
  SignauxBloques& operator=(const SignauxBloques&) = delete;

 private:
  sigset_t avant_{};
};

// With the interruptions blocked. A signal the program was started with
// ignored (nohup, a background job) stays ignored; the handler, once set,
// is found in place.
void Retenir(const std::string& nom) {
  struct sigaction action {};
  action.sa_handler = Interrompu;
  action.sa_mask = EnsembleInterruptions();
  action.sa_flags = SA_RESETHAND;
  for (const int s : Interruptions) {
    struct sigaction avant {};
    if (::sigaction(s, nullptr, &avant) == 0 && avant.sa_handler == SIG_DFL)
      ::sigaction(s, &action, nullptr);
  }
  // mkostemp has taken the name, so it is shorter than PATH_MAX.
  if (nom.size() >= sizeof aSupprimer) return;
  std::memcpy(aSupprimer, nom.c_str(), nom.size() + 1);
}

void Oublier() {
  aSupprimer[0] = '\0';
}

#ifdef O_TMPFILE
std::string CheminProc(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

// A file with no name in dossier, as a file created there would be (the
// umask and the folder's default ACL applied to 0666); -1 where the file
// system has none, or where /proc, through which it is named, is missing.
int CreerSansNom(const std::string& dossier) {
  const int fd = ::open(dossier.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  struct stat s {};
  if (::stat(CheminProc(fd).c_str(), &s) == 0) return fd;
  ::close(fd);
  return -1;
}

// A link to the file open at fd: through /proc, which anyone may follow, or
// by the descriptor itself, which needs CAP_DAC_READ_SEARCH. errno is that of
// the first way, which says why the name cannot be made.
bool Lier(int fd, const char* nom) {
  if (::linkat(AT_FDCWD, CheminProc(fd).c_str(), AT_FDCWD, nom, AT_SYMLINK_FOLLOW) == 0)
    return true;
  const int erreur = errno;
  if (erreur != EEXIST && ::linkat(fd, "", AT_FDCWD, nom, AT_EMPTY_PATH) == 0) return true;
  errno = erreur;
  return false;
}
#else
// Files with no name are Linux's.
int CreerSansNom(const std::string&) {
  return -1;
}

bool Lier(int, const char*) {
  errno = ENOSYS;
  return false;
}
#endif

// Gives the file with no name open at fd the name nom. A link cannot replace
// a file: where nom exists, the file takes a hidden name first, and the
// rename over nom replaces it at once. The caller has blocked the
// interruptions, so that the hidden name never outlives one.
bool Nommer(int fd, const std::string& nom) {
  if (Lier(fd, nom.c_str())) return true;
  if (errno != EEXIST) return false;
  const std::size_t debutNom = DebutNom(nom);
  static constexpr char Lettres[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device alea;
  for (int essai = 0; essai < 100; ++essai) {
    std::string cache = NomCache(nom, debutNom);
    for (std::size_t i = cache.size() - 6; i < cache.size(); ++i)
      cache[i] = Lettres[alea() % (sizeof Lettres - 1)];
    if (!Lier(fd, cache.c_str())) {
      if (errno == EEXIST) continue;
      return false;
    }
    if (std::rename(cache.c_str(), nom.c_str()) == 0) return true;
    const int erreur = errno;
    ::unlink(cache.c_str());
    errno = erreur;
    return false;
  }
  errno = EEXIST;
  return false;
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

int CreerFichierVoisin(const std::string& chemin, bool sansNom, FichierVoisin& voisin) {
  voisin = FichierVoisin{};
  const std::size_t debutNom = DebutNom(chemin);
  if (sansNom) {
    const int fd = CreerSansNom(debutNom == 0 ? "." : chemin.substr(0, debutNom));
    if (fd >= 0) {
      voisin.garde = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
      if (voisin.garde >= 0) return fd;
      ::close(fd);
      return -1;
    }
  }
  std::string modele = NomCache(chemin, debutNom);
  const SignauxBloques bloques;
  const int fd = ::mkostemp(modele.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  voisin.nom = modele;
  Retenir(voisin.nom);
  return fd;
}

bool PublierFichierVoisin(FichierVoisin& voisin, const std::string& nom) {
  const SignauxBloques bloques;
  if (!voisin.nom.empty()) {
    if (std::rename(voisin.nom.c_str(), nom.c_str()) != 0) return false;
    voisin.nom.clear();
    Oublier();
    return true;
  }
  if (!Nommer(voisin.garde, nom)) return false;
  ::close(voisin.garde);
  voisin.garde = -1;
  return true;
}

void AbandonnerFichierVoisin(FichierVoisin& voisin) {
  const SignauxBloques bloques;
  if (!voisin.nom.empty()) {
    ::unlink(voisin.nom.c_str());
    voisin.nom.clear();
    Oublier();
  }
  if (voisin.garde >= 0) ::close(voisin.garde);
  voisin.garde = -1;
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

unsigned CoeursUtilisables() {
  const unsigned materiel = std::thread::hardware_concurrency();
#if defined(__linux__)
  cpu_set_t masque;
  CPU_ZERO(&masque);
  if (sched_getaffinity(0, sizeof masque, &masque) == 0) {
    const int n = CPU_COUNT(&masque);
    if (n > 0 && (materiel == 0 || static_cast<unsigned>(n) < materiel)) {
      return static_cast<unsigned>(n);
    }
  }
#endif
  return materiel;
}

bool Fil::Lancer(std::function<void()> travail) {
  Joindre();
#if defined(__EMSCRIPTEN__)
  static_cast<void>(travail);
  return false;
#else
  // The new thread inherits the mask of the one that makes it.
  sigset_t tous;
  sigset_t avant;
  sigfillset(&tous);
  pthread_sigmask(SIG_SETMASK, &tous, &avant);
  try {
    fil_ = std::thread(std::move(travail));
  } catch (const std::system_error&) {
    // No thread to be had: the caller does the work itself.
  }
  pthread_sigmask(SIG_SETMASK, &avant, nullptr);
  return fil_.joinable();
#endif
}

}  // namespace tape
