// The platform layer on Windows. Names are the bytes of the command line, in
// the ANSI code page, and are printed back exactly as they came; the system
// is handed them in UTF-16 (Nom), so that paths longer than MAX_PATH work.
#define _BSD_SOURCE  // getopt's optreset
#include <fcntl.h>
#include <getopt.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

#include "tape/plateforme.hpp"

namespace tape {

namespace {

bool ComposantTropLong(const char* nom);

// The C runtime's error numbers for what the system reports, so that the
// programs' messages name the reason alike on both systems. Windows calls a
// component longer than its limit an invalid name, or a path not found.
void PoserErreur(DWORD erreur, const char* nom = nullptr) {
  if (nom != nullptr && ComposantTropLong(nom) &&
      (erreur == ERROR_INVALID_NAME || erreur == ERROR_PATH_NOT_FOUND ||
       erreur == ERROR_FILENAME_EXCED_RANGE || erreur == ERROR_FILE_NOT_FOUND)) {
    errno = ENAMETOOLONG;
    return;
  }
  switch (erreur) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
      errno = ENOENT;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      errno = EACCES;
      break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      errno = EEXIST;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      errno = ENOSPC;
      break;
    case ERROR_FILENAME_EXCED_RANGE:
      errno = ENAMETOOLONG;
      break;
    case ERROR_NOT_SAME_DEVICE:
      errno = EXDEV;
      break;
    default:
      errno = EIO;
      break;
  }
}

bool EstSeparateur(char c) {
  return c == '/' || c == '\\' || c == ':';
}

bool ComposantTropLong(const char* nom) {
  std::size_t longueur = 0;
  for (const char* p = nom; *p != '\0'; ++p) {
    longueur = EstSeparateur(*p) ? 0 : longueur + 1;
    if (longueur > 255) return true;
  }
  return false;
}

bool EtatPoignee(HANDLE h, EtatFichier& etat) {
  SetLastError(NO_ERROR);
  const DWORD type = GetFileType(h);
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) {
    PoserErreur(GetLastError());
    return false;
  }
  etat = EtatFichier{};
  if (type == FILE_TYPE_PIPE) {
    etat.genre = GenreFichier::Tube;
    return true;
  }
  if (type != FILE_TYPE_DISK) return true;  // a console, NUL, a printer...
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) {
    PoserErreur(GetLastError());
    return false;
  }
  etat.genre = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? GenreFichier::Dossier
                                                                       : GenreFichier::Regulier;
  etat.taille = std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
  etat.identite = {info.dwVolumeSerialNumber,
                   std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow};
  return true;
}

// A name in the ANSI code page as the system's wide calls take it. Past
// MAX_PATH the plain form is refused: the full path then goes behind the
// prefix "\\?\", which lifts the limit.
std::wstring Nom(const char* nom) {
  const int n = MultiByteToWideChar(CP_ACP, 0, nom, -1, nullptr, 0);
  if (n <= 0) return {};
  std::wstring large(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, nom, -1, large.data(), n);
  large.pop_back();
  if (large.size() < MAX_PATH - 12 || large.rfind(L"\\\\?\\", 0) == 0) return large;
  const DWORD taille = GetFullPathNameW(large.c_str(), 0, nullptr, nullptr);
  if (taille == 0) return large;
  std::wstring complet(taille, L'\0');
  const DWORD ecrit = GetFullPathNameW(large.c_str(), taille, complet.data(), nullptr);
  if (ecrit == 0 || ecrit >= taille) return large;
  complet.resize(ecrit);
  if (complet.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + complet.substr(2);
  return L"\\\\?\\" + complet;
}

std::string NomAnsi(const wchar_t* nom) {
  const int n = WideCharToMultiByte(CP_ACP, 0, nom, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string etroit(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, nom, -1, etroit.data(), n, nullptr, nullptr);
  etroit.pop_back();
  return etroit;
}

// Folders open too (as a directory opens on POSIX), so that they are told
// apart from names that do not exist.
HANDLE OuvrirPoignee(const char* nom, DWORD acces, DWORD creation) {
  return CreateFileW(Nom(nom).c_str(), acces,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, creation,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// One read or write of the runtime takes at most an int's worth of bytes.
unsigned Borner(std::size_t nombre) {
  return static_cast<unsigned>(std::min<std::size_t>(nombre, INT_MAX));
}

std::size_t DebutDernierComposant(const std::string& chemin) {
  std::size_t i = chemin.size();
  while (i > 0 && !EstSeparateur(chemin[i - 1])) --i;
  return i;
}

char Minuscule(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// * and ?, letters compared without case as the file systems of Windows do.
bool Correspond(const char* motif, const char* nom) {
  const char* etoile = nullptr;  // the last * met, and where its match ends for now
  const char* reprise = nullptr;
  while (*nom != '\0') {
    if (*motif == '*') {
      etoile = motif++;
      reprise = nom;
    } else if (*motif == '?' || (*motif != '\0' && Minuscule(*motif) == Minuscule(*nom))) {
      ++motif;
      ++nom;
    } else if (etoile != nullptr) {
      motif = etoile + 1;
      nom = ++reprise;
    } else {
      return false;
    }
  }
  while (*motif == '*') ++motif;
  return *motif == '\0';
}

// The names of the folder of motif that match its last component, sorted; none
// when nothing matches.
std::vector<std::string> Developper(const std::string& motif) {
  const std::size_t debut = DebutDernierComposant(motif);
  const std::string dossier = motif.substr(0, debut);
  const std::string dernier = motif.substr(debut);
  std::vector<std::string> noms;
  WIN32_FIND_DATAW trouve{};
  const HANDLE recherche = FindFirstFileW(Nom((dossier + "*").c_str()).c_str(), &trouve);
  if (recherche == INVALID_HANDLE_VALUE) return noms;
  do {
    const std::string nom = NomAnsi(trouve.cFileName);
    if (nom == "." || nom == "..") continue;
    if (Correspond(dernier.c_str(), nom.c_str())) noms.push_back(dossier + nom);
  } while (FindNextFileW(recherche, &trouve));
  FindClose(recherche);
  std::sort(noms.begin(), noms.end());
  return noms;
}

}  // namespace

int OuvrirSansAttendre(const char* nom, ModeOuverture mode, EtatFichier& etat) {
  const bool lecture = mode == ModeOuverture::Lecture;
  const HANDLE h = OuvrirPoignee(nom, lecture ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE,
                                 lecture ? OPEN_EXISTING : OPEN_ALWAYS);
  if (h == INVALID_HANDLE_VALUE) {
    PoserErreur(GetLastError(), nom);
    return -1;
  }
  if (!EtatPoignee(h, etat)) {
    CloseHandle(h);
    return -1;
  }
  // A folder is never opened for writing, as on POSIX.
  if (!lecture && etat.genre == GenreFichier::Dossier) {
    CloseHandle(h);
    errno = EISDIR;
    return -1;
  }
  const int fd =
      _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY | (lecture ? _O_RDONLY : _O_RDWR));
  if (fd < 0) CloseHandle(h);
  return fd;
}

bool EtatDescripteur(int fd, EtatFichier& etat) {
  const intptr_t h = _get_osfhandle(fd);
  if (h == -1) {
    errno = EBADF;
    return false;
  }
  return EtatPoignee(reinterpret_cast<HANDLE>(h), etat);
}

bool EtatNom(const char* nom, EtatFichier& etat) {
  const HANDLE h = OuvrirPoignee(nom, FILE_READ_ATTRIBUTES, OPEN_EXISTING);
  if (h == INVALID_HANDLE_VALUE) {
    PoserErreur(GetLastError(), nom);
    return false;
  }
  const bool ok = EtatPoignee(h, etat);
  CloseHandle(h);
  return ok;
}

std::int64_t LireDescripteur(int fd, void* destination, std::size_t nombre) {
  return _read(fd, destination, Borner(nombre));
}

std::int64_t EcrireDescripteur(int fd, const void* source, std::size_t nombre) {
  return _write(fd, source, Borner(nombre));
}

bool PositionnerDescripteur(int fd, std::int64_t decalage) {
  return _lseeki64(fd, decalage, SEEK_SET) >= 0;
}

int FermerDescripteur(int fd) {
  return _close(fd) == 0 ? 0 : errno;
}

std::FILE* FluxDescripteur(int fd, const char* mode) {
  return _fdopen(fd, mode);
}

int DescripteurFlux(std::FILE* flux) {
  return _fileno(flux);
}

bool Renommer(const char* ancien, const char* nouveau) {
  if (MoveFileExW(Nom(ancien).c_str(), Nom(nouveau).c_str(), MOVEFILE_REPLACE_EXISTING))
    return true;
  PoserErreur(GetLastError(), nouveau);
  return false;
}

bool Supprimer(const char* nom) {
  if (DeleteFileW(Nom(nom).c_str())) return true;
  PoserErreur(GetLastError(), nom);
  return false;
}

int CreerFichierVoisin(const std::string& chemin, std::string& nomCree) {
  const std::size_t debut = DebutDernierComposant(chemin);
  // "." and ".XXXXXX" take 8 bytes: a long name is cut so that the whole still fits.
  std::string nom = chemin.substr(debut);
  if (nom.size() > LongueurNomMax() - 8) nom.resize(LongueurNomMax() - 8);
  static constexpr char Lettres[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device alea;
  for (int essai = 0; essai < 100; ++essai) {
    std::string candidat = chemin.substr(0, debut) + "." + nom + ".";
    for (int i = 0; i < 6; ++i) candidat += Lettres[alea() % (sizeof Lettres - 1)];
    const int fd =
        _wopen(Nom(candidat.c_str()).c_str(),
               _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd >= 0) {
      nomCree = candidat;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

const char* FormatDuSysteme(const char* format, std::string& tampon) {
  tampon.clear();
  for (const char* p = format; *p != '\0';) {
    if (*p != '%') {
      tampon += *p++;
      continue;
    }
    tampon += *p++;
    // Flags, width and precision, then the length: a lone l before an integer
    // conversion becomes ll.
    while (*p != '\0' && std::strchr("-+ #0123456789.*", *p) != nullptr) tampon += *p++;
    if (p[0] == 'l' && p[1] != '\0' && std::strchr("diouxX", p[1]) != nullptr) tampon += 'l';
  }
  return tampon.c_str();
}

// The C runtime words some of them otherwise ("Filename too long").
const char* TexteErreur(int erreur) {
  switch (erreur) {
    case ENOENT:
      return "No such file or directory";
    case EACCES:
      return "Permission denied";
    case EEXIST:
      return "File exists";
    case ENOSPC:
      return "No space left on device";
    case ENAMETOOLONG:
      return "File name too long";
    case EFBIG:
      return "File too large";
    case EISDIR:
      return "Is a directory";
    case ENOTDIR:
      return "Not a directory";
    case EIO:
      return "Input/output error";
    case EXDEV:
      return "Invalid cross-device link";
    case EINVAL:
      return "Invalid argument";
    case EBADF:
      return "Bad file descriptor";
    case EROFS:
      return "Read-only file system";
    default:
      return std::strerror(erreur);
  }
}

// A new file takes the default permissions of its folder.
void DonnerDroits(int, const char*) {}

// Links are rare on Windows: the name is replaced as it stands.
std::string CheminReel(const std::string& nom) {
  return nom;
}

std::size_t LongueurNomMax() {
  return 255;
}

// Windows has no file size limit signal.
void IgnorerLimiteTaille() {}

// The runtime's getopt never permutes; its getopt_long does, as GNU's getopt.
int OptionSuivante(int argc, char** argv, const char* options) {
  static constexpr option Aucune[] = {{nullptr, 0, nullptr, 0}};
  return getopt_long(argc, argv, options, Aucune, nullptr);
}

void ReinitialiserOptions() {
  optreset = 1;
  optind = 1;
}

ReglageConsole::ReglageConsole() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  DWORD mode = 0;
  const bool console = GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) ||
                       GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode);
  if (console) {
    pageAvant_ = GetConsoleOutputCP();
    SetConsoleOutputCP(1252);
  }
}

ReglageConsole::~ReglageConsole() {
  if (pageAvant_ != 0) SetConsoleOutputCP(pageAvant_);
}

std::vector<std::string> ArgumentsDuProgramme(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) {
    const std::string argument = argv[i];
    const std::string dernier = argument.substr(DebutDernierComposant(argument));
    std::vector<std::string> noms;
    if (i > 0 && dernier.find_first_of("*?") != std::string::npos) noms = Developper(argument);
    if (noms.empty()) {
      arguments.push_back(argument);
    } else {
      arguments.insert(arguments.end(), noms.begin(), noms.end());
    }
  }
  return arguments;
}

}  // namespace tape
