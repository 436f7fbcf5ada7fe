// An output written beside its target, with no name or a hidden one
// (FichierVoisin), and given its name only once it is whole: a conversion
// that fails or is interrupted never costs the file that was there, and
// leaves nothing behind.
#pragma once

#include <string>

#include "tape/plateforme.hpp"

namespace tape {

class SortieProvisoire {
 public:
  enum class Creation { Creee, Impossible, EstLEntree, PasUnFichier };

  // sansNom false always gives the file a hidden name, as where the file
  // system cannot do without one.
  explicit SortieProvisoire(bool sansNom = true) : sansNom_(sansNom) {}
  SortieProvisoire(const SortieProvisoire&) = delete;
  SortieProvisoire& operator=(const SortieProvisoire&) = delete;
  ~SortieProvisoire() { Abandonner(); }

  // Looks at what stands at nom without changing it: the input itself (entree,
  // when not null), a FIFO, a folder and a file we may not write are refused.
  // Then creates the file beside it and hands out its descriptor in
  // fd; the caller writes and closes it. A device is written straight: there
  // is no file to keep.
  Creation Creer(const std::string& nom, const IdentiteFichier* entree, int& fd);

  // Once the descriptor is closed: the file written takes its name (Cible),
  // or another one, replacing any file of that name. false with errno set,
  // the file written then removed.
  bool Publier() { return PublierSous(cible_); }
  bool PublierSous(const std::string& nom);
  // The same, but a failure keeps the file written for another name.
  bool EssayerSous(const std::string& nom);
  // Removes the file written, if one is left.
  void Abandonner();

  // Where the output goes: the name given, or the file that a link of that
  // name points to.
  const std::string& Cible() const { return cible_; }
  // False when no file waits for its name (a device written straight).
  bool EnFichierProvisoire() const { return voisin_.EnAttente(); }
  // Whether the file waiting has no name at all.
  bool SansNom() const { return voisin_.garde >= 0; }

 private:
  bool sansNom_;
  std::string cible_;
  FichierVoisin voisin_;
};

}  // namespace tape
