// The platform layer on Windows. Names are UTF-8 inside, read from the UTF-16
// command line and the UTF-16 folder listings; the system is handed them in
// UTF-16 (Nom), so that every name and paths longer than MAX_PATH work. The
// messages print them in code page 1252, as the console shows them.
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
#include <cwchar>
#include <iterator>
#include <random>
#include <system_error>

#include "tape/plateforme.hpp"
#include "tape/textes_systeme.hpp"

namespace tape {

namespace {

bool ComposantTropLong(const char* nom);

// Code page 1252 from 80h to 9Fh; the five bytes it leaves free stand for
// themselves, as Windows reads them.
constexpr char16_t Page1252[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                   0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char32_t Depuis1252(unsigned char octet) {
  return octet >= 0x80 && octet < 0xA0 ? Page1252[octet - 0x80] : octet;
}

// The byte of code page 1252 for c, or '?' for a character that 1252 lacks.
char Vers1252(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (unsigned i = 0; i < 32; ++i)
    if (Page1252[i] == c) return static_cast<char>(0x80 + i);
  return '?';
}

bool EstSuite(std::string_view s, std::size_t i) {
  return i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80;
}

// The character that starts at byte i of a UTF-8 name, i moved past it. A
// lone surrogate in its three-byte form is taken, as Utf8 writes one. A byte
// that starts no valid sequence is read in code page 1252, as the ANSI code
// page would have read it: no name is ever lost.
char32_t CaractereSuivant(std::string_view s, std::size_t& i) {
  const auto o = static_cast<unsigned char>(s[i]);
  const std::size_t n = o < 0xC2 ? 1 : o < 0xE0 ? 2 : o < 0xF0 ? 3 : o < 0xF5 ? 4 : 1;
  char32_t c = n == 1 ? o : o & (0x7F >> n);
  bool valide = o < 0x80 || n > 1;
  for (std::size_t k = 1; valide && k < n; ++k) {
    valide = EstSuite(s, i + k);
    if (valide) c = c << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  }
  // Overlong forms and values past U+10FFFF are no characters.
  if (valide && ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF))))
    valide = false;
  if (!valide) {
    ++i;
    return Depuis1252(o);
  }
  i += n;
  return c;
}

void AjouterUtf8(std::string& s, char32_t c) {
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | c >> 6);
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | c >> 12);
    s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | c >> 18);
    s += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool EstHaut(wchar_t u) {
  return u >= 0xD800 && u < 0xDC00;
}
bool EstBas(wchar_t u) {
  return u >= 0xDC00 && u < 0xE000;
}

// UTF-16 units as UTF-8. A lone surrogate, which Windows allows in a name,
// keeps its three-byte form, so that the name finds its file again.
std::string Utf8(std::wstring_view large) {
  std::string s;
  s.reserve(large.size());
  for (std::size_t i = 0; i < large.size(); ++i) {
    char32_t c = large[i];
    if (EstHaut(large[i]) && i + 1 < large.size() && EstBas(large[i + 1])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (large[i + 1] - 0xDC00);
      ++i;
    }
    AjouterUtf8(s, c);
  }
  return s;
}

std::wstring Large(std::string_view nom) {
  std::wstring large;
  large.reserve(nom.size());
  for (std::size_t i = 0; i < nom.size();) {
    const char32_t c = CaractereSuivant(nom, i);
    if (c < 0x10000) {
      large += static_cast<wchar_t>(c);
    } else {
      large += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
      large += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return large;
}

// The bytes of nom's first whole characters that take at most unites UTF-16 units.
std::size_t OctetsDansUnites(std::string_view nom, std::size_t unites) {
  std::size_t i = 0;
  while (i < nom.size()) {
    std::size_t suivant = i;
    const std::size_t n = CaractereSuivant(nom, suivant) < 0x10000 ? 1 : 2;
    if (n > unites) break;
    unites -= n;
    i = suivant;
  }
  return i;
}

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
  const std::string_view chemin(nom);
  std::size_t debut = 0;
  for (std::size_t i = 0; i <= chemin.size(); ++i) {
    if (i < chemin.size() && !EstSeparateur(chemin[i])) continue;
    if (LongueurComposant(chemin.substr(debut, i - debut)) > LongueurNomMax()) return true;
    debut = i + 1;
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

// A name as the system's wide calls take it. Past MAX_PATH the plain form is
// refused: the full path then goes behind the prefix "\\?\", which lifts the
// limit.
std::wstring Nom(const char* nom) {
  const std::wstring large = Large(nom);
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

// Letters of every script compared without case, as the file systems of Windows do.
std::wstring Majuscules(std::wstring texte) {
  if (!texte.empty()) CharUpperBuffW(texte.data(), static_cast<DWORD>(texte.size()));
  return texte;
}

// * and ? over names in capitals; ? takes one character, a surrogate pair whole.
bool Correspond(std::wstring_view motif, std::wstring_view nom) {
  const auto largeur = [&nom](std::size_t i) -> std::size_t {
    return i + 1 < nom.size() && EstHaut(nom[i]) && EstBas(nom[i + 1]) ? 2 : 1;
  };
  std::size_t m = 0;
  std::size_t n = 0;
  std::size_t etoile = std::wstring_view::npos;  // the last * met, and where its match ends for now
  std::size_t reprise = 0;
  while (n < nom.size()) {
    if (m < motif.size() && motif[m] == L'*') {
      etoile = m++;
      reprise = n;
    } else if (m < motif.size() && motif[m] == L'?') {
      ++m;
      n += largeur(n);
    } else if (m < motif.size() && motif[m] == nom[n]) {
      ++m;
      ++n;
    } else if (etoile != std::wstring_view::npos) {
      m = etoile + 1;
      reprise += largeur(reprise);
      n = reprise;
    } else {
      return false;
    }
  }
  while (m < motif.size() && motif[m] == L'*') ++m;
  return m == motif.size();
}

// The names of the folder of motif that match its last component, sorted; none
// when nothing matches.
std::vector<std::string> Developper(const std::string& motif) {
  const std::size_t debut = DebutDernierComposant(motif);
  const std::string dossier = motif.substr(0, debut);
  const std::wstring dernier = Majuscules(Large(motif.substr(debut)));
  std::vector<std::string> noms;
  WIN32_FIND_DATAW trouve{};
  const HANDLE recherche = FindFirstFileW(Nom((dossier + "*").c_str()).c_str(), &trouve);
  if (recherche == INVALID_HANDLE_VALUE) return noms;
  do {
    const std::wstring nom = trouve.cFileName;
    if (nom == L"." || nom == L"..") continue;
    if (Correspond(dernier, Majuscules(nom))) noms.push_back(dossier + Utf8(nom));
  } while (FindNextFileW(recherche, &trouve));
  FindClose(recherche);
  std::sort(noms.begin(), noms.end());
  return noms;
}

bool EstBlanc(wchar_t c) {
  return c == L' ' || c == L'\t';
}

// The command line split as the C runtime splits it. Blanks outside quotes
// separate the arguments; quotes group and go. Before a quote, 2n backslashes
// give n and the quote groups, 2n + 1 give n and the quote itself; other
// backslashes stay. Within quotes, "" is one quote. The program's name ends
// at the first blank outside quotes; its backslashes all stay.
std::vector<std::wstring> DecouperLigne(std::wstring_view ligne) {
  std::vector<std::wstring> arguments(1);
  std::size_t i = 0;
  for (bool cite = false; i < ligne.size() && (cite || !EstBlanc(ligne[i])); ++i) {
    if (ligne[i] == L'"') {
      cite = !cite;
    } else {
      arguments[0] += ligne[i];
    }
  }
  for (;;) {
    while (i < ligne.size() && EstBlanc(ligne[i])) ++i;
    if (i == ligne.size()) return arguments;
    std::wstring argument;
    bool cite = false;
    while (i < ligne.size() && (cite || !EstBlanc(ligne[i]))) {
      if (ligne[i] == L'\\') {
        std::size_t barres = 0;
        for (; i < ligne.size() && ligne[i] == L'\\'; ++i) ++barres;
        const bool guillemet = i < ligne.size() && ligne[i] == L'"';
        argument.append(guillemet ? barres / 2 : barres, L'\\');
        if (guillemet && barres % 2 == 1) argument += ligne[i++];
      } else if (ligne[i] == L'"') {
        if (cite && i + 1 < ligne.size() && ligne[i + 1] == L'"') {
          argument += L'"';
          ++i;
        } else {
          cite = !cite;
        }
        ++i;
      } else {
        argument += ligne[i++];
      }
    }
    arguments.push_back(std::move(argument));
  }
}

// The one mutable global of the programs: the console's handler runs on a
// thread of its own, and reaches nothing but static storage. It holds the
// hidden file being written, "" for none, and the lock that the handler and
// the program take to change it or act on it.
struct {
  SRWLOCK verrou = SRWLOCK_INIT;
  wchar_t nom[32768];
} aSupprimer;

class Verrou {
 public:
  Verrou() { AcquireSRWLockExclusive(&aSupprimer.verrou); }
  ~Verrou() { ReleaseSRWLockExclusive(&aSupprimer.verrou); }
  Verrou(const Verrou&) = delete;
  Verrou& operator=(const Verrou&) = delete;
};

// Ctrl-C, Ctrl-Break, the console closed, the session ended: the file goes,
// and the lock is kept so that no other one is made. The next handler, the
// system's own at last, then ends the program as it would have.
BOOL WINAPI Interrompu(DWORD) {
  AcquireSRWLockExclusive(&aSupprimer.verrou);
  if (aSupprimer.nom[0] != L'\0') DeleteFileW(aSupprimer.nom);
  return FALSE;
}

// With the lock held. Taken out first, the handler is never listed twice.
void Retenir(const std::string& nom) {
  SetConsoleCtrlHandler(Interrompu, FALSE);
  SetConsoleCtrlHandler(Interrompu, TRUE);
  const std::wstring large = Nom(nom.c_str());
  if (large.size() >= std::size(aSupprimer.nom)) return;
  std::wmemcpy(aSupprimer.nom, large.c_str(), large.size() + 1);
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

int CreerFichierVoisin(const std::string& chemin, bool, FichierVoisin& voisin) {
  voisin = FichierVoisin{};
  const std::size_t debut = DebutDernierComposant(chemin);
  // "." and ".XXXXXX" take 8 units: a long name is cut, between two characters,
  // so that the whole still fits.
  std::string nom = chemin.substr(debut);
  nom.resize(OctetsDansUnites(nom, LongueurNomMax() - 8));
  static constexpr char Lettres[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device alea;
  for (int essai = 0; essai < 100; ++essai) {
    std::string candidat = chemin.substr(0, debut) + "." + nom + ".";
    for (int i = 0; i < 6; ++i) candidat += Lettres[alea() % (sizeof Lettres - 1)];
    const Verrou verrou;
    // Shared for deletion, so that the handler can remove it while it is open.
    const HANDLE h = CreateFileW(Nom(candidat.c_str()).c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD erreur = GetLastError();
      if (erreur == ERROR_FILE_EXISTS || erreur == ERROR_ALREADY_EXISTS) continue;
      PoserErreur(erreur, candidat.c_str());
      return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
    if (fd < 0) {
      CloseHandle(h);
      DeleteFileW(Nom(candidat.c_str()).c_str());
      return -1;
    }
    voisin.nom = candidat;
    Retenir(voisin.nom);
    return fd;
  }
  errno = EEXIST;
  return -1;
}

bool PublierFichierVoisin(FichierVoisin& voisin, const std::string& nom) {
  const Verrou verrou;
  if (!Renommer(voisin.nom.c_str(), nom.c_str())) return false;
  voisin.nom.clear();
  aSupprimer.nom[0] = L'\0';
  return true;
}

void AbandonnerFichierVoisin(FichierVoisin& voisin) {
  const Verrou verrou;
  Supprimer(voisin.nom.c_str());
  voisin.nom.clear();
  aSupprimer.nom[0] = L'\0';
}

const char* FormatDuSysteme(const char* format, std::string& tampon) {
  return ElargirLongs(format, tampon);
}

const char* TexteErreur(int erreur) {
  return TexteErreurGlibc(erreur);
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

std::size_t LongueurComposant(std::string_view composant) {
  std::size_t unites = 0;
  for (std::size_t i = 0; i < composant.size();)
    unites += CaractereSuivant(composant, i) < 0x10000 ? 1 : 2;
  return unites;
}

std::string NomAffiche(std::string_view nom) {
  std::string affiche;
  affiche.reserve(nom.size());
  for (std::size_t i = 0; i < nom.size();) affiche += Vers1252(CaractereSuivant(nom, i));
  return affiche;
}

std::string NomDepuisTexte(std::string_view texte) {
  std::string nom;
  nom.reserve(texte.size());
  for (const char c : texte) AjouterUtf8(nom, Depuis1252(static_cast<unsigned char>(c)));
  return nom;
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

std::vector<std::string> ArgumentsDuProgramme(int, char**) {
  const std::vector<std::wstring> ligne = DecouperLigne(GetCommandLineW());
  std::vector<std::string> arguments;
  for (std::size_t i = 0; i < ligne.size(); ++i) {
    const std::string argument = Utf8(ligne[i]);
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

unsigned CoeursUtilisables() {
  return std::thread::hardware_concurrency();
}

bool Fil::Lancer(std::function<void()> travail) {
  Joindre();
  // The console's control events come in a thread of the system's own:
  // nothing to block here.
  try {
    fil_ = std::thread(std::move(travail));
  } catch (const std::system_error&) {
    // No thread to be had: the caller does the work itself.
  }
  return fil_.joinable();
}

}  // namespace tape
