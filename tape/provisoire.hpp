// An output written under a temporary name in its own folder and given its
// name only once it is whole: a conversion that fails never costs the file
// that was there.
#pragma once

#include <string>

#include "tape/plateforme.hpp"

namespace tape {

class SortieProvisoire {
 public:
  enum class Creation { Creee, Impossible, EstLEntree, PasUnFichier };

  SortieProvisoire() = default;
  SortieProvisoire(const SortieProvisoire&) = delete;
  SortieProvisoire& operator=(const SortieProvisoire&) = delete;
  ~SortieProvisoire() { Abandonner(); }

  // Looks at what stands at nom without changing it: the input itself (entree,
  // when not null), a FIFO, a folder and a file we may not write are refused.
  // Then creates the temporary file beside it and hands out its descriptor in
  // fd; the caller writes and closes it. A device is written straight: there
  // is no file to keep.
  Creation Creer(const std::string& nom, const IdentiteFichier* entree, int& fd);

  // Once the descriptor is closed: the file written takes its name (Cible),
  // or another one, replacing any file of that name. false with errno set,
  // the temporary file then removed.
  bool Publier() { return PublierSous(cible_); }
  bool PublierSous(const std::string& nom);
  // The same, but a failure keeps the temporary file for another name.
  bool EssayerSous(const std::string& nom);
  // Removes the temporary file, if one is left.
  void Abandonner();

  // Where the output goes: the name given, or the file that a link of that
  // name points to.
  const std::string& Cible() const { return cible_; }
  // False when nothing waits under a temporary name (a device written straight).
  bool EnFichierProvisoire() const { return !provisoire_.empty(); }

 private:
  std::string cible_;
  std::string provisoire_;
};

}  // namespace tape
