// Everything the two programs ask of the operating system: files, names, the
// console and the command line. One interface, a POSIX half
// (plateforme_posix.cpp) and a Windows half (plateforme_windows.cpp); the
// build picks one, and no other source tests which system it runs on.
//
// Files are the C runtime's integer descriptors on both systems; sizes and
// positions are 64-bit everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tape {

enum class GenreFichier : std::uint8_t { Regulier, Dossier, Tube, Autre };

// What tells one file from another whatever name reaches it: device and inode
// on POSIX, volume serial number and file index on Windows.
struct IdentiteFichier {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  friend bool operator==(const IdentiteFichier&, const IdentiteFichier&) = default;
};

struct EtatFichier {
  GenreFichier genre = GenreFichier::Autre;
  std::uint64_t taille = 0;
  IdentiteFichier identite;
};

enum class ModeOuverture : std::uint8_t {
  Lecture,
  LectureEcriture,  // created when absent, never emptied here
};

// Opens without ever waiting: a FIFO would block the open itself (reading,
// until a writer comes) or every write once its buffer is full (reading and
// writing, as we would be its only reader). The descriptor is in blocking mode
// again, not inherited by child processes, with the status of what it opened
// in etat; -1 when the name cannot be opened.
int OuvrirSansAttendre(const char* nom, ModeOuverture mode, EtatFichier& etat);

// The status of an open descriptor, or of a name (links followed); false with
// errno set when the system cannot tell.
bool EtatDescripteur(int fd, EtatFichier& etat);
bool EtatNom(const char* nom, EtatFichier& etat);

// One read or write of the system, retried when a signal interrupts it: the
// bytes moved, 0 at the end of a file, -1 with errno set on failure.
std::int64_t LireDescripteur(int fd, void* destination, std::size_t nombre);
std::int64_t EcrireDescripteur(int fd, const void* source, std::size_t nombre);

// From the start of the file; false on failure.
bool PositionnerDescripteur(int fd, std::int64_t decalage);
// 0, or the errno of a close that failed (a write the system had delayed).
int FermerDescripteur(int fd);

// A buffered stream over a descriptor, binary on every system; nullptr on
// failure, the descriptor then still open.
std::FILE* FluxDescripteur(int fd, const char* mode);
int DescripteurFlux(std::FILE* flux);

// Gives ancien the name nouveau, replacing a file of that name as POSIX rename
// does; false with errno set on failure.
bool Renommer(const char* ancien, const char* nouveau);
bool Supprimer(const char* nom);

// A new file beside the output it will become, until it is whole. Where the
// system and the file system allow it (Linux's O_TMPFILE) it has no name at
// all, so that nothing is left whatever ends the program, a power cut
// included; elsewhere it has a hidden name (".NAME.XXXXXX", NAME the last
// component of the output), which a handler removes when an interruption
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE; on Windows Ctrl-C, Ctrl-Break,
// the console closed) ends the program, which then ends as it would have.
struct FichierVoisin {
  std::string nom;  // the hidden name; empty for a file that has none
  int garde = -1;   // of a file with no name: a descriptor of our own to name it by
  bool EnAttente() const { return !nom.empty() || garde >= 0; }
};

// Creates that file in the folder of chemin (with no name only when sansNom
// and where it can be), exclusively, open for reading and writing and not
// inherited. Returns its descriptor, the caller's to close; -1 with errno set
// when no such file can be made.
int CreerFichierVoisin(const std::string& chemin, bool sansNom, FichierVoisin& voisin);
// Gives the file the name nom, replacing at once any file of that name, which
// stays as it was until then; the caller's descriptor may be closed already.
// false with errno set, the file still waiting to be abandoned.
bool PublierFichierVoisin(FichierVoisin& voisin, const std::string& nom);
// Removes the file.
void AbandonnerFichierVoisin(FichierVoisin& voisin);

// The printf format to hand to the C runtime: format itself, or, where long
// has 32 bits (Windows), a copy in tampon with every "l" length widened to
// "ll". The programs pass 64-bit values to "%lu" so that the digits are the
// same everywhere.
const char* FormatDuSysteme(const char* format, std::string& tampon);

// The system's text for an errno value, as the programs put it in their
// messages: glibc's wording on every system.
const char* TexteErreur(int erreur);

// The permissions that a new file takes (those of modele when it exists, so
// that a file replacing it keeps them), given to the file open at fd. A file
// with no name is created with those of a new file already.
void DonnerDroits(int fd, const char* modele);

// The file that a symbolic link names, so that replacing it keeps the link;
// any other name as it is.
std::string CheminReel(const std::string& nom);

// The longest last component of a path the file systems take, in the units
// of LongueurComposant.
std::size_t LongueurNomMax();
// A component's length as the file system counts it: bytes on POSIX, UTF-16
// units on Windows (where names are UTF-8 inside).
std::size_t LongueurComposant(std::string_view composant);

// Names are the system's bytes on POSIX. On Windows they are UTF-8 inside and
// UTF-16 for the system; the programs' texts are Latin-1, and the console
// shows code page 1252. NomAffiche gives a name as the messages print it
// (each character in 1252, '?' for one that 1252 lacks); NomDepuisTexte the
// reverse, for a text that becomes part of a name (a record's name read
// from tape).
std::string NomAffiche(std::string_view nom);
std::string NomDepuisTexte(std::string_view texte);

// Work beside the program's own thread, for a reader that pays for one.
// Every signal is blocked in it, so that a signal sent to the process reaches
// the main thread, where the interruption handler and the signals blocked
// around a rename expect it. The browser build has no threads: there Lancer
// always fails and the work runs inline.
class Fil {
 public:
  Fil() = default;
  ~Fil() { Joindre(); }
  Fil(const Fil&) = delete;
  Fil& operator=(const Fil&) = delete;
  // Runs travail in a new thread; false when none can start (travail is then
  // not run).
  bool Lancer(std::function<void()> travail);
  // Waits for the work started, if any, to end.
  void Joindre() {
    if (fil_.joinable()) fil_.join();
  }

 private:
  std::thread fil_;
};

// The cores this process may run on: on Linux those of its affinity mask
// (taskset, a container's cpuset), which hardware_concurrency ignores; 0
// when unknown.
unsigned CoeursUtilisables();

// Past a file size limit a write must fail and be reported, not kill the program.
void IgnorerLimiteTaille();

// The option parser, getopt's calling convention and globals (optind, optarg,
// optopt) on every system, with GNU's behaviour: options among the names are
// taken (the names keep their order) unless POSIXLY_CORRECT is set, "--" ends
// the options, a lone "-" is a name.
int OptionSuivante(int argc, char** argv, const char* options);
// The next OptionSuivante starts over: a full reset, the environment
// (POSIXLY_CORRECT) read again.
void ReinitialiserOptions();

// Standard output and standard error as the programs need them for as long as
// the object lives: binary (a line feed stays one byte), and where a stream is
// a console, the Latin-1 code page so that accents show as accents.
class ReglageConsole {
 public:
  ReglageConsole();
  ~ReglageConsole();
  ReglageConsole(const ReglageConsole&) = delete;
  ReglageConsole& operator=(const ReglageConsole&) = delete;

 private:
  // The console's code page to restore, 0 for none; only Windows has one.
  [[maybe_unused]] unsigned pageAvant_ = 0;
};

// The arguments as the program's own code must see them. Where the shell
// leaves wildcards to the program, each argument holding * or ? in its last
// component becomes the names that match it, sorted; a pattern that matches
// nothing is passed on unchanged. Elsewhere argv as it came. On Windows the
// arguments are read again from the UTF-16 command line, split as the C
// runtime splits it: argv holds only what the ANSI code page can say.
std::vector<std::string> ArgumentsDuProgramme(int argc, char** argv);

}  // namespace tape
