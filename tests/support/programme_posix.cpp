// Running a program on POSIX: fork and execve, both streams read through pipes.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "support/programme.hpp"

extern char** environ;

namespace essai {

Execution Executer(const Lancement& l) {
  if (!l.ligne.empty()) throw std::runtime_error("a command line whole is Windows'");
  int tubeSortie[2];
  int tubeErreur[2];
  if (pipe(tubeSortie) != 0 || pipe(tubeErreur) != 0) throw std::runtime_error("pipe");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    dup2(tubeSortie[1], 1);
    dup2(tubeErreur[1], 2);
    close(tubeSortie[0]);
    close(tubeSortie[1]);
    close(tubeErreur[0]);
    close(tubeErreur[1]);
    const int nul = open("/dev/null", O_RDONLY);
    if (nul >= 0) dup2(nul, 0);
    if (!l.dossier.empty() && chdir(l.dossier.c_str()) != 0) _exit(126);
    if (l.limiteFichier != 0) {
      rlimit limite{l.limiteFichier, l.limiteFichier};
      setrlimit(RLIMIT_FSIZE, &limite);
    }
    // The alarm outlives execve: a program that blocks is killed, not waited for.
    if (l.delaiMax != 0) alarm(l.delaiMax);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      // The tests decide themselves whether POSIXLY_CORRECT is set.
      if (std::strncmp(*e, "POSIXLY_CORRECT=", 16) != 0) env.emplace_back(*e);
    }
    for (const auto& e : l.environnement) env.push_back(e);
    std::vector<char*> envp;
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
  close(tubeSortie[1]);
  close(tubeErreur[1]);
  Execution resultat;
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
  int etat = 0;
  while (waitpid(pid, &etat, 0) < 0 && errno == EINTR) {
  }
  resultat.statut = WIFEXITED(etat) ? WEXITSTATUS(etat) : -1;
  return resultat;
}

LimiteFichier::LimiteFichier(std::uint64_t octets) {
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limite{};
  getrlimit(RLIMIT_FSIZE, &limite);
  avant_ = limite.rlim_cur;
  limite.rlim_cur = octets;
  setrlimit(RLIMIT_FSIZE, &limite);
}

LimiteFichier::~LimiteFichier() {
  rlimit limite{};
  getrlimit(RLIMIT_FSIZE, &limite);
  limite.rlim_cur = avant_;
  setrlimit(RLIMIT_FSIZE, &limite);
}

bool CreerFifo(const std::filesystem::path& chemin) {
  return mkfifo(chemin.c_str(), 0666) == 0;
}

DossierTemporaire::DossierTemporaire() {
  std::string modele = (std::filesystem::temp_directory_path() / "sonbrel-essai-XXXXXX").string();
  if (mkdtemp(modele.data()) == nullptr) throw std::runtime_error("mkdtemp");
  chemin_ = modele;
}

}  // namespace essai
