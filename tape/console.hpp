// Where a program's messages go. The programs write to the standard streams;
// tests capture both streams, and their interleaving, in memory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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

// Passes everything on to another console until the first message of the
// error stream; from there on holds what comes, both streams in order, so
// that a decision taken later can still withdraw those messages. Past
// plafond bytes held, it lets go of them and holds nothing more.
class ConsoleRetenue final : public Console {
 public:
  ConsoleRetenue(Console& suite, std::size_t plafond) : suite_(suite), plafond_(plafond) {}
  ConsoleRetenue(const ConsoleRetenue&) = delete;
  ConsoleRetenue& operator=(const ConsoleRetenue&) = delete;
  void Sortie(std::string_view texte) override;
  void Erreur(std::string_view texte) override;
  // Writes out what is held, in order; everything goes through from then on.
  void Relacher();
  // As Relacher, the messages of the error stream held left out.
  void RetirerMessages();
  // Whether the held texts passed the limit and went out.
  bool Deborde() const { return deborde_; }
  // No message of the error stream came yet, held or let through.
  bool SansMessage() const { return !retient_ && !libre_; }

 private:
  void Tenir(bool erreur, std::string_view texte);
  void Vider(bool avecMessages);
  struct Morceau {
    bool erreur;
    std::string texte;
  };
  Console& suite_;
  std::size_t plafond_;
  std::vector<Morceau> tenus_;
  std::size_t taille_ = 0;
  bool retient_ = false;
  bool deborde_ = false;
  bool libre_ = false;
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
