// Where a program's messages go. The programs write to the standard streams;
// tests capture both streams, and their interleaving, in memory.
#pragma once

#include <string>
#include <string_view>

namespace tape {

class Console {
 public:
  virtual ~Console() = default;
  virtual void Sortie(std::string_view texte) = 0;  // standard output
  virtual void Erreur(std::string_view texte) = 0;  // standard error
};

// Standard output is flushed before every write to standard error, so that a
// log of both streams keeps the order of events.
class ConsoleStandard final : public Console {
 public:
  void Sortie(std::string_view texte) override;
  void Erreur(std::string_view texte) override;
};

class ConsoleMemoire final : public Console {
 public:
  void Sortie(std::string_view texte) override {
    sortie += texte;
    journal += texte;
  }
  void Erreur(std::string_view texte) override {
    erreur += texte;
    journal += texte;
  }
  std::string sortie;
  std::string erreur;
  std::string journal;  // both streams in the order written
};

// Runs a program's whole command line (principal) on the standard streams, set
// up as the platform needs, with its arguments as the program must see them
// (wildcards expanded where the shell does not); returns the exit status.
int LancerProgramme(int argc, char** argv, int (*principal)(int, char**, Console&));

// Discards everything: for fuzzing and benchmarks.
class ConsoleMuette final : public Console {
 public:
  void Sortie(std::string_view) override {}
  void Erreur(std::string_view) override {}
};

}  // namespace tape
