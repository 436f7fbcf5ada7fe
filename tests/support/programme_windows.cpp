// Running a program on Windows: CreateProcessW with a command line quoted as
// the C runtime splits it again, both streams captured in files. Arguments,
// folder and environment are UTF-8 here and UTF-16 for the system, so that
// any name reaches the program.
#include <windows.h>

#include <cstring>
#include <cwchar>
#include <random>
#include <stdexcept>
#include <string>

#include "support/programme.hpp"

namespace essai {

namespace {

// The runtime's rules: backslashes are literal unless a quote follows them.
std::string Citer(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
  std::string cite = "\"";
  std::size_t barres = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++barres;
      continue;
    }
    cite.append(c == '"' ? 2 * barres + 1 : barres, '\\');
    barres = 0;
    cite += c;
  }
  cite.append(2 * barres, '\\');
  return cite + "\"";
}

std::wstring Large(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                    static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) throw std::runtime_error("not UTF-8: " + utf8);
  std::wstring large(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), large.data(), n);
  return large;
}

// The environment of the tests, less POSIXLY_CORRECT, with the extra entries.
std::wstring Environnement(const std::vector<std::string>& ajouts) {
  std::wstring bloc;
  wchar_t* courant = GetEnvironmentStringsW();
  for (const wchar_t* e = courant; *e != L'\0'; e += std::wcslen(e) + 1) {
    if (std::wcsncmp(e, L"POSIXLY_CORRECT=", 16) != 0) bloc.append(e, std::wcslen(e) + 1);
  }
  FreeEnvironmentStringsW(courant);
  for (const auto& e : ajouts) bloc += Large(e) + L'\0';
  bloc += L'\0';
  return bloc;
}

// A temporary file that the child inherits as one of its streams; gone when closed.
class Capture {
 public:
  Capture() {
    char dossier[MAX_PATH];
    char nom[MAX_PATH];
    if (GetTempPathA(MAX_PATH, dossier) == 0 || GetTempFileNameA(dossier, "sb", 0, nom) == 0)
      throw std::runtime_error("GetTempFileName");
    SECURITY_ATTRIBUTES heritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    h_ = CreateFileA(nom, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &heritable, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h_ == INVALID_HANDLE_VALUE) throw std::runtime_error("CreateFile");
  }
  ~Capture() { CloseHandle(h_); }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  HANDLE poignee() const { return h_; }

  std::string Contenu() const {
    std::string texte;
    SetFilePointer(h_, 0, nullptr, FILE_BEGIN);
    char tampon[65536];
    DWORD lus = 0;
    while (ReadFile(h_, tampon, sizeof tampon, &lus, nullptr) && lus > 0) texte.append(tampon, lus);
    return texte;
  }

 private:
  HANDLE h_;
};

}  // namespace

Execution Executer(const Lancement& l) {
  // Windows has no file size limit to set: the tests that need one are POSIX-only.
  if (l.limiteFichier != 0) throw std::runtime_error("no file size limit on Windows");
  Capture sortie;
  Capture erreur;
  SECURITY_ATTRIBUTES heritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE nul = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &heritable, OPEN_EXISTING, 0, nullptr);
  std::string cite = Citer(l.argv0.empty() ? l.programme : l.argv0);
  for (const auto& a : l.arguments) cite += " " + Citer(a);
  std::wstring ligne = Large(l.ligne.empty() ? cite : l.ligne);
  std::wstring environnement = Environnement(l.environnement);
  const std::wstring programme = Large(l.programme);
  STARTUPINFOW demarrage{};
  demarrage.cb = sizeof demarrage;
  demarrage.dwFlags = STARTF_USESTDHANDLES;
  demarrage.hStdInput = nul;
  demarrage.hStdOutput = sortie.poignee();
  demarrage.hStdError = erreur.poignee();
  PROCESS_INFORMATION processus{};
  const std::wstring dossier = l.dossier.wstring();
  // Under Wine on a loaded machine a start now and then fails for a moment:
  // a few more tries before the test is failed.
  BOOL lance = FALSE;
  DWORD erreurLancement = 0;
  for (int tentative = 0; tentative < 5 && !lance; ++tentative) {
    if (tentative > 0) Sleep(200 * tentative);
    lance = CreateProcessW(programme.c_str(), ligne.data(), nullptr, nullptr, TRUE,
                           CREATE_UNICODE_ENVIRONMENT, environnement.data(),
                           dossier.empty() ? nullptr : dossier.c_str(), &demarrage, &processus);
    if (!lance) erreurLancement = GetLastError();
  }
  if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
  if (!lance) {
    throw std::runtime_error("CreateProcess " + l.programme + " (error " +
                             std::to_string(erreurLancement) + ")");
  }
  Execution resultat;
  const DWORD delai = l.delaiMax != 0 ? l.delaiMax * 1000 : INFINITE;
  if (WaitForSingleObject(processus.hProcess, delai) == WAIT_OBJECT_0) {
    DWORD code = 0;
    GetExitCodeProcess(processus.hProcess, &code);
    // Windows keeps all 32 bits (-1 is FFFFFFFFh); the tests see the 8 that POSIX keeps.
    resultat.statut = static_cast<int>(code & 0xFF);
  } else {
    TerminateProcess(processus.hProcess, 1);
    WaitForSingleObject(processus.hProcess, INFINITE);
  }
  CloseHandle(processus.hThread);
  CloseHandle(processus.hProcess);
  resultat.sortie = sortie.Contenu();
  resultat.erreur = erreur.Contenu();
  return resultat;
}

ExecutionInterrompue Interrompre(const Lancement&, const Interruption&) {
  throw std::runtime_error("no signals on Windows");
}

bool FichiersSansNom(const std::filesystem::path&) {
  return false;
}

bool CreerFifo(const std::filesystem::path&) {
  return false;
}

std::set<int> SignauxBloques() {
  return {};
}

LimiteFichier::LimiteFichier(std::uint64_t) {
  throw std::runtime_error("no file size limit on Windows");
}
LimiteFichier::~LimiteFichier() = default;

DossierTemporaire::DossierTemporaire() {
  std::random_device alea;
  for (int essai = 0; essai < 100; ++essai) {
    const auto chemin =
        std::filesystem::temp_directory_path() / ("sonbrel-essai-" + std::to_string(alea()));
    if (std::filesystem::create_directory(chemin)) {
      chemin_ = chemin;
      return;
    }
  }
  throw std::runtime_error("create_directory");
}

}  // namespace essai
