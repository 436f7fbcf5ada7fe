// Running a program on POSIX: fork and execve, both streams read through pipes.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/programme.hpp"

// POSIX leaves this declaration to the program; Demarrer filters these entries for the child.
extern char** environ;

namespace essai {

namespace {

// Starts the program with the descriptors given as its standard output and
// error, standard input on /dev/null.
pid_t Demarrer(const Lancement& l, int sortie, int erreur, const std::vector<int>& aFermer,
               int ignore = 0) {
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  // The parent returns at once; its caller must pass the pid to Attendre, or the child stays a
  // zombie.
  if (pid != 0) return pid;
  // An ignored signal stays ignored through execve.
  if (ignore != 0) std::signal(ignore, SIG_IGN);
  // The copies made by dup2 do not carry close-on-exec, so streams 1 and 2 survive execve even
  // when the originals were opened with O_CLOEXEC.
  dup2(sortie, 1);
  dup2(erreur, 2);
  for (const int fd : aFermer) close(fd);
  const int nul = open("/dev/null", O_RDONLY);
  if (nul >= 0) dup2(nul, 0);
  // _exit leaves alone the exit handlers and stdio buffers copied from the tests. The caller sees
  // 126 here, or 127 when execve fails, as an ordinary status.
  if (!l.dossier.empty() && chdir(l.dossier.c_str()) != 0) _exit(126);
  if (l.limiteFichier != 0) {
    // Soft and hard limits both, so that the program cannot raise its own without privilege.
    rlimit limite{l.limiteFichier, l.limiteFichier};
    setrlimit(RLIMIT_FSIZE, &limite);
  }
  // The alarm outlives execve: a program that blocks is killed, not waited for.
  if (l.delaiMax != 0) alarm(l.delaiMax);
  // The name keeps its equals sign: "AB=1" gives "AB=", which does not match "A=". An entry
  // without one gives an empty name, since npos + 1 wraps to 0.
  auto nomDe = [](const std::string& e) { return e.substr(0, e.find('=') + 1); };
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    // The tests decide themselves whether POSIXLY_CORRECT is set, and an
    // extra entry takes the place of the one inherited.
    const std::string nom = nomDe(*e);
    bool remplace = nom == "POSIXLY_CORRECT=";
    for (const auto& a : l.environnement) remplace = remplace || nomDe(a) == nom;
    if (!remplace) env.emplace_back(*e);
  }
  for (const auto& e : l.environnement) env.push_back(e);
  std::vector<char*> envp;
  // Pointers into the strings are taken once env has stopped growing: a reallocation would move
  // short strings and leave the pointers dangling.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args;
  args.push_back(l.argv0.empty() ? l.programme : l.argv0);
  for (const auto& a : l.arguments) args.push_back(a);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  execve(l.programme.c_str(), argv.data(), envp.data());
  _exit(127);
}

void Attendre(pid_t pid, Execution& resultat) {
  int etat = 0;
  // A signal caught by the tests may interrupt the wait, which is then taken up again.
  while (waitpid(pid, &etat, 0) < 0 && errno == EINTR) {
  }
  resultat.statut = WIFEXITED(etat) ? WEXITSTATUS(etat) : -1;
  resultat.signal = WIFSIGNALED(etat) ? WTERMSIG(etat) : 0;
}

// Whether the process holds open a file of dossier that is not among noms.
bool TientUnNouveauFichier(pid_t pid, const std::filesystem::path& dossier,
                           const std::set<std::string>& noms) {
  namespace fs = std::filesystem;
  std::error_code erreur;
  // One link per open descriptor, as Linux lays it out. Where the folder cannot be read the
  // iterator starts at its end and the answer is false.
  const fs::path descripteurs = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& e : fs::directory_iterator(descripteurs, erreur)) {
    const fs::path cible = fs::read_symlink(e.path(), erreur);
    // Paths are compared as written, so dossier must be canonical; a file in a subfolder does not
    // count.
    if (erreur || cible.parent_path() != dossier) continue;
    if (noms.count(cible.filename().string()) == 0) return true;
  }
  return false;
}

}  // namespace

Execution Executer(const Lancement& l) {
  if (!l.ligne.empty()) throw std::runtime_error("a command line whole is Windows'");
  int tubeSortie[2];
  int tubeErreur[2];
  if (pipe(tubeSortie) != 0 || pipe(tubeErreur) != 0) throw std::runtime_error("pipe");
  const pid_t pid = Demarrer(l, tubeSortie[1], tubeErreur[1],
                             {tubeSortie[0], tubeSortie[1], tubeErreur[0], tubeErreur[1]});
  // While the parent held a write end, read would not report the end of the stream and the loop
  // below would not finish.
  close(tubeSortie[1]);
  close(tubeErreur[1]);
  Execution resultat;
  // Both pipes are watched together: reading one to its end first could leave the child blocked on
  // the other, once full.
  pollfd attente[2] = {{tubeSortie[0], POLLIN, 0}, {tubeErreur[0], POLLIN, 0}};
  std::string* cibles[2] = {&resultat.sortie, &resultat.erreur};
  int ouverts = 2;
  char tampon[65536];
  while (ouverts > 0) {
    if (poll(attente, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, a hang-up included: it yields what is left, then 0. poll skips
      // an entry whose descriptor is negative.
      if (attente[i].fd < 0 || attente[i].revents == 0) continue;
      const ssize_t n = read(attente[i].fd, tampon, sizeof tampon);
      if (n > 0) {
        cibles[i]->append(tampon, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(attente[i].fd);
        attente[i].fd = -1;
        --ouverts;
      }
    }
  }
  // Reaped after both streams have ended, since a child blocked on a full pipe would not exit.
  Attendre(pid, resultat);
  return resultat;
}

ExecutionInterrompue Interrompre(const Lancement& l, const Interruption& interruption) {
  namespace fs = std::filesystem;
  // The links under /proc give resolved paths, hence the canonical form.
  const fs::path dossier = fs::canonical(l.dossier.empty() ? fs::current_path() : l.dossier);
  std::set<std::string> noms;
  for (const auto& e : fs::directory_iterator(dossier)) noms.insert(e.path().filename().string());
  // Filled while it does not block; the child's writes then block.
  int tube[2];
  if (pipe2(tube, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const int drapeaux = fcntl(tube[1], F_GETFL);
  fcntl(tube[1], F_SETFL, drapeaux | O_NONBLOCK);
  const char octets[4096] = {};
  // Blocks first, then single bytes: a block is refused while a little room remains, and that room
  // would let a short write of the child through.
  while (write(tube[1], octets, sizeof octets) > 0) {
  }
  while (write(tube[1], octets, 1) > 0) {
  }
  // These flags belong to the open pipe, which the child shares: left non-blocking, its writes
  // would fail with EAGAIN instead of waiting.
  fcntl(tube[1], F_SETFL, drapeaux);
  const int nul = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const bool parSortie = interruption.flux == 1;
  const pid_t pid =
      Demarrer(l, parSortie ? tube[1] : nul, parSortie ? nul : tube[1], {}, interruption.ignore);
  // The read end stays open until the child is reaped; without a reader its write would raise
  // SIGPIPE instead of blocking.
  close(tube[1]);
  close(nul);
  ExecutionInterrompue resultat;
  // Ten thousand looks a millisecond apart: about ten seconds at least before giving up.
  for (int attente = 0; attente < 10000; ++attente) {
    // Zeroed, because with WNOHANG a si_pid still 0 is what tells that the child is running.
    siginfo_t fin{};
    if (waitid(P_PID, static_cast<id_t>(pid), &fin, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        fin.si_pid != 0)
      break;
    if (TientUnNouveauFichier(pid, dossier, noms)) {
      resultat.interrompu = true;
      if (interruption.pendant) interruption.pendant();
      kill(pid, interruption.signal);
      // Both wait in the same queue, the lower number first: SIGTERM ends
      // the program only when it ignores the signal.
      if (interruption.ignore != 0) kill(pid, SIGTERM);
      break;
    }
    usleep(1000);
  }
  // A child that ended is left to reap (WNOWAIT); one never seen writing is
  // killed.
  if (!resultat.interrompu) kill(pid, SIGKILL);
  Attendre(pid, resultat);
  close(tube[0]);
  return resultat;
}

LimiteFichier::LimiteFichier(std::uint64_t octets) {
  // The signal's default action would end the tests themselves before write could return its
  // error.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limite{};
  getrlimit(RLIMIT_FSIZE, &limite);
  avant_ = limite.rlim_cur;
  // The hard limit is left as it was, so the destructor can raise the soft one again without
  // privilege.
  limite.rlim_cur = octets;
  setrlimit(RLIMIT_FSIZE, &limite);
}

LimiteFichier::~LimiteFichier() {
  rlimit limite{};
  getrlimit(RLIMIT_FSIZE, &limite);
  limite.rlim_cur = avant_;
  setrlimit(RLIMIT_FSIZE, &limite);
}

bool FichiersSansNom(const std::filesystem::path& dossier) {
#ifdef O_TMPFILE
  // Trying is the test: the file has no name, so closing it leaves nothing behind.
  const int fd = open(dossier.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
#else
  static_cast<void>(dossier);
  return false;
#endif
}

bool CreerFifo(const std::filesystem::path& chemin) {
  return mkfifo(chemin.c_str(), 0666) == 0;
}

std::set<int> SignauxBloques() {
  sigset_t masque;
  // With no new set the mask is read and left unchanged, whatever the first argument.
  pthread_sigmask(SIG_BLOCK, nullptr, &masque);
  std::set<int> bloques;
  for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
    if (sigismember(&masque, s) == 1) bloques.insert(s);
  }
  return bloques;
}

DossierTemporaire::DossierTemporaire() {
  // mkdtemp writes the final name over the X's, so it needs a string it can modify.
  std::string modele = (std::filesystem::temp_directory_path() / "sonbrel-essai-XXXXXX").string();
  if (mkdtemp(modele.data()) == nullptr) throw std::runtime_error("mkdtemp");
  chemin_ = modele;
}

}  // namespace essai
