// Runs one of the real programs and captures everything it does, for the
// whole-program tests.
#pragma once

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace essai {

struct Execution {
  int statut = -1;     // exit status, 0 to 255; -1 when killed by a signal
  int signal = 0;      // the signal that ended it, 0 if none
  std::string sortie;  // standard output
  std::string erreur;  // standard error
};

struct Lancement {
  std::string programme;                        // path of the executable
  std::string argv0;                            // argv[0] as the program sees it
  std::vector<std::string> arguments;           // argv[1..]
  std::vector<std::string> environnement = {};  // extra NAME=value entries
  std::filesystem::path dossier = {};           // working directory, or the current one
  std::uint64_t limiteFichier = 0;              // RLIMIT_FSIZE in bytes, 0 for none
  unsigned delaiMax = 0;  // seconds before the program is killed (status -1), 0 for none
  // Windows: the command line whole, in place of the one made from argv0 and
  // the arguments (which are UTF-8 there, as the programs' names are).
  std::string ligne = {};
};

Execution Executer(const Lancement& lancement);

// A run interrupted while it writes its output (POSIX): one of its streams
// (flux, 1 or 2) is a pipe already full and the other is discarded, so that
// it stops at its first write there that leaves its buffer. Once it holds open
// a file of its folder that was not there at the start, pendant is called and
// the signal sent. A signal ignore (lower than SIGTERM) is ignored from the
// start, as under nohup; SIGTERM then follows the signal.
struct Interruption {
  int flux = 1;
  int signal = 0;
  std::function<void()> pendant = {};
  int ignore = 0;
};
struct ExecutionInterrompue : Execution {
  bool interrompu = false;  // whether the program was seen writing and sent the signal
};
ExecutionInterrompue Interrompre(const Lancement& lancement, const Interruption& interruption);

// FIFOs, symbolic links and file size limits are POSIX's: the cases that need
// them run there only.
#ifdef _WIN32
inline constexpr bool SystemePosix = false;
// Never sent on Windows, which lacks them; named for the tests that are skipped there.
inline constexpr int SigHup = 1, SigInt = 2, SigQuit = 3, SigKill = 9, SigPipe = 13, SigTerm = 15;
#else
inline constexpr bool SystemePosix = true;
inline constexpr int SigHup = SIGHUP, SigInt = SIGINT, SigQuit = SIGQUIT, SigKill = SIGKILL,
                     SigPipe = SIGPIPE, SigTerm = SIGTERM;
#endif

// Whether the file system of dossier makes files with no name (Linux's
// O_TMPFILE), asked of the system itself.
bool FichiersSansNom(const std::filesystem::path& dossier);

// A FIFO at chemin; false where the system has none.
bool CreerFifo(const std::filesystem::path& chemin);

// The interruption signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE) that
// the calling thread has blocked, as a set of their numbers; empty on
// Windows, which has no such mask.
std::set<int> SignauxBloques();

// A file size limit for this process alone (POSIX), lifted at the end of the
// scope; a write past it fails with EFBIG.
class LimiteFichier {
 public:
  explicit LimiteFichier(std::uint64_t octets);
  ~LimiteFichier();
  LimiteFichier(const LimiteFichier&) = delete;
  LimiteFichier& operator=(const LimiteFichier&) = delete;

 private:
  std::uint64_t avant_ = 0;
};

// A fresh directory, removed with everything in it at the end of the test.
class DossierTemporaire {
 public:
  DossierTemporaire();
  ~DossierTemporaire();
  DossierTemporaire(const DossierTemporaire&) = delete;
  DossierTemporaire& operator=(const DossierTemporaire&) = delete;
  const std::filesystem::path& chemin() const { return chemin_; }
  std::filesystem::path operator/(const std::string& nom) const { return chemin_ / nom; }

 private:
  std::filesystem::path chemin_;
};

std::string LireFichier(const std::filesystem::path& chemin);
void EcrireFichier(const std::filesystem::path& chemin, const std::string& contenu);
std::string EnTexte(const std::vector<std::uint8_t>& octets);

// A Latin-1 literal ("..."_l1) as a std::string, to assemble expected outputs.
inline std::string T(std::string_view texte) {
  return std::string(texte);
}

// Describes the first difference of two byte strings, for readable failures.
std::string PremiereDifference(const std::string& attendu, const std::string& obtenu);

}  // namespace essai

// Compares two byte strings whole and reports the first difference.
#define EXPECT_OCTETS_EQ(attendu, obtenu) \
  EXPECT_TRUE((attendu) == (obtenu)) << ::essai::PremiereDifference((attendu), (obtenu))
#define ASSERT_OCTETS_EQ(attendu, obtenu) \
  ASSERT_TRUE((attendu) == (obtenu)) << ::essai::PremiereDifference((attendu), (obtenu))
