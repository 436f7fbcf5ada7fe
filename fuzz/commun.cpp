#include "commun.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tape/dai.hpp"

namespace fuzz {

namespace fs = std::filesystem;

namespace {

// The fuzzer opens and closes files of its own between two inputs: only the
// count around one input tells a leak.
long DescripteursOuverts() {
  long n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

}  // namespace

Atelier& Atelier::Courant() {
  static Atelier atelier;
  return atelier;
}

Atelier::Atelier() {
  std::string modele = (fs::temp_directory_path() / "sonbrel-fuzz-XXXXXX").string();
  if (mkdtemp(modele.data()) == nullptr) Echec("mkdtemp");
  chemin_ = modele;
  fs::current_path(chemin_);
}

void Atelier::Debuter() {
  descripteurs_ = DescripteursOuverts();
}

Atelier::~Atelier() {
  std::error_code ignore;
  fs::current_path(fs::temp_directory_path(), ignore);
  fs::remove_all(chemin_, ignore);
}

void Atelier::Nettoyer() {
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
  for (const auto& e : fs::directory_iterator(fs::current_path()))
    if (e.is_regular_file()) noms.push_back(e.path().filename().string());
  return noms;
}

bool RecordBienForme(std::span<const std::uint8_t> r) {
  return !r.empty() && tape::TailleRecordComplet(r) == r.size();
}

void Echec(const char* pourquoi) {
  std::fprintf(stderr, "==== FUZZ FINDING: %s\n", pourquoi);
  std::fflush(stderr);
  std::abort();
}

}  // namespace fuzz
