#include "support/programme.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace essai {

Execution Executer(const Lancement& l) {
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

DossierTemporaire::DossierTemporaire() {
  std::string modele = (std::filesystem::temp_directory_path() / "sonbrel-essai-XXXXXX").string();
  if (mkdtemp(modele.data()) == nullptr) throw std::runtime_error("mkdtemp");
  chemin_ = modele;
}

DossierTemporaire::~DossierTemporaire() {
  std::error_code ignore;
  std::filesystem::remove_all(chemin_, ignore);
}

std::string LireFichier(const std::filesystem::path& chemin) {
  std::ifstream f(chemin, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + chemin.string());
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void EcrireFichier(const std::filesystem::path& chemin, const std::string& contenu) {
  std::ofstream f(chemin, std::ios::binary | std::ios::trunc);
  f.write(contenu.data(), static_cast<std::streamsize>(contenu.size()));
  if (!f) throw std::runtime_error("cannot write " + chemin.string());
}

std::string EnTexte(const std::vector<std::uint8_t>& octets) {
  return std::string(octets.begin(), octets.end());
}

std::string PremiereDifference(const std::string& attendu, const std::string& obtenu) {
  std::size_t i = 0;
  while (i < attendu.size() && i < obtenu.size() && attendu[i] == obtenu[i]) ++i;
  if (i == attendu.size() && i == obtenu.size()) return "identical";
  auto extrait = [i](const std::string& s) {
    const std::size_t debut = i < 24 ? 0 : i - 24;
    std::ostringstream o;
    for (std::size_t j = debut; j < s.size() && j < i + 24; ++j) {
      const auto c = static_cast<unsigned char>(s[j]);
      if (j == i) o << "[*]";
      if (c >= 0x20 && c < 0x7F && c != '\\') {
        o << static_cast<char>(c);
      } else {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        o << hex;
      }
    }
    return o.str();
  };
  std::ostringstream o;
  o << "first difference at byte " << i << " (expected size " << attendu.size() << ", got "
    << obtenu.size() << ")\n  expected: " << extrait(attendu)
    << "\n  got:      " << extrait(obtenu);
  return o.str();
}

}  // namespace essai
