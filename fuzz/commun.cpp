/*
 * Gives the fuzz targets a working folder, file access and checks on what was produced. A target
 * calls Courant, then Debuter before the code under test and Nettoyer after it; a changed
 * descriptor count between the two aborts the run. File names are relative, so they land in the
 * folder only once Courant has made it the current directory. The format checks just return false
 * and leave it to the caller to call Echec.
 */
#include "commun.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

#include "tape/dai.hpp"

namespace fuzz {

namespace fs = std::filesystem;

namespace {

// The fuzzer opens and closes files of its own between two inputs: only the
// count around one input tells a leak.
long DescripteursOuverts() {
  long n = 0;
  // The descriptor opened for this listing is counted too; it is there in both counts, so it
  // cancels out.
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

}  // namespace

Atelier& Atelier::Courant() {
  // Destroyed at normal exit only: the abort in Echec skips the destructor, and the folder stays
  // on disk.
  static Atelier atelier;
  return atelier;
}

Atelier::Atelier() {
  std::string modele = (fs::temp_directory_path() / "sonbrel-fuzz-XXXXXX").string();
  // mkdtemp replaces the six X in place, so the path is copied to chemin_ only afterwards.
  if (mkdtemp(modele.data()) == nullptr) Echec("mkdtemp");
  chemin_ = modele;
  fs::current_path(chemin_);
}

void Atelier::Debuter() {
  descripteurs_ = DescripteursOuverts();
}

Atelier::~Atelier() {
  std::error_code ignore;
  // Leaves the folder before deleting it; the error_code overloads report failures without
  // throwing from the destructor.
  fs::current_path(fs::temp_directory_path(), ignore);
  fs::remove_all(chemin_, ignore);
}

void Atelier::Nettoyer() {
  // Removes the entries but keeps the folder, which is still the current directory. The iterator
  // is closed before the descriptors are counted.
  for (const auto& e : fs::directory_iterator(chemin_)) fs::remove_all(e.path());
  if (DescripteursOuverts() != descripteurs_) Echec("a descriptor was left open");
}

void EcrireFichier(const std::string& nom, std::span<const std::uint8_t> octets) {
  std::ofstream f(nom, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(octets.data()),
          static_cast<std::streamsize>(octets.size()));
  if (!f) Echec("cannot write an input file");
}

std::vector<std::uint8_t> LireFichier(const std::string& nom) {
  std::ifstream f(nom, std::ios::binary);
  if (!f) Echec("cannot read an output file");
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
}

std::vector<std::string> Fichiers() {
  std::vector<std::string> noms;
  // The directory order is unspecified, so callers cannot rely on the position of a name.
  for (const auto& e : fs::directory_iterator(fs::current_path()))
    if (e.is_regular_file()) noms.push_back(e.path().filename().string());
  return noms;
}

bool RecordBienForme(std::span<const std::uint8_t> r) {
  // Refusing an empty span first keeps a size of 0 from passing as a match.
  return !r.empty() && tape::TailleRecordComplet(r) == r.size();
}

namespace {

// "digits.dddddd" in microseconds; false when it is not that.
bool Secondes(std::string_view t, unsigned long long& micro) {
  const std::size_t point = t.find('.');
  // The 7 is the point and six decimals: "12.345678" has 9 characters and its point at 2. It
  // yields 12345678; a second point fails the digit test.
  if (point == 0 || point == std::string_view::npos || t.size() - point != 7) return false;
  micro = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (i == point) continue;
    if (t[i] < '0' || t[i] > '9') return false;
    micro = micro * 10 + static_cast<unsigned>(t[i] - '0');
  }
  return true;
}

bool TexteBienForme(std::string_view t) {
  if (!t.empty() && (t.front() == ' ' || t.back() == ' ')) return false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const auto c = static_cast<unsigned char>(t[i]);
    if (c < 0x20 || c == 0x7F) return false;
    if (c < 0x80) continue;
    // Two-byte sequences only: the texts come from Latin-1, C1 controls excluded.
    if ((c != 0xC2 && c != 0xC3) || i + 1 >= t.size()) return false;
    const auto suite = static_cast<unsigned char>(t[++i]);
    // C2 must be followed by A0 to BF and C3 by 80 to BF: C3 A9 passes, C2 85 does not.
    if ((suite & 0xC0) != 0x80 || (c == 0xC2 && suite < 0xA0)) return false;
  }
  return true;
}

}  // namespace

bool PisteBienFormee(std::span<const std::uint8_t> piste) {
  const std::string_view texte(reinterpret_cast<const char*>(piste.data()), piste.size());
  std::size_t debut = 0;
  // An empty track has no line to refuse and passes; a last line without its newline fails.
  while (debut < texte.size()) {
    const std::size_t fin = texte.find('\n', debut);
    if (fin == std::string_view::npos) return false;
    const std::string_view ligne = texte.substr(debut, fin - debut);
    const std::size_t tab1 = ligne.find('\t');
    // A missing first tab carries npos into tab2, so one test covers both.
    const std::size_t tab2 = tab1 == std::string_view::npos ? tab1 : ligne.find('\t', tab1 + 1);
    if (tab2 == std::string_view::npos) return false;
    unsigned long long a = 0, b = 0;
    // Times are compared as whole microseconds, free of rounding. A third tab would fall in the
    // text and be refused as a control character.
    if (!Secondes(ligne.substr(0, tab1), a) ||
        !Secondes(ligne.substr(tab1 + 1, tab2 - tab1 - 1), b) || a > b ||
        !TexteBienForme(ligne.substr(tab2 + 1)))
      return false;
    debut = fin + 1;
  }
  return true;
}

void Echec(const char* pourquoi) {
  std::fprintf(stderr, "==== FUZZ FINDING: %s\n", pourquoi);
  std::fflush(stderr);
  std::abort();
}

}  // namespace fuzz
