/*
 * Judges an input by the status of the opened file, and compares files by identity, not by name.
 */
#include "tape/ouverture.hpp"

namespace tape {

Ouverture OuvrirEntreeSure(const char* nom, int& fd, EtatFichier& etat) {
  const int f = OuvrirSansAttendre(nom, ModeOuverture::Lecture, etat);
  if (f < 0) return Ouverture::Impossible;
  if (etat.genre != GenreFichier::Regulier) {
    FermerDescripteur(f);
    return Ouverture::PasUnFichier;
  }
  // Set on success only: after other results nothing is left to close.
  fd = f;
  return Ouverture::Ouverte;
}

bool NommeLeFichier(const char* nom, const IdentiteFichier& identite) {
  EtatFichier etat;
  return EtatNom(nom, etat) && etat.identite == identite;
}

}  // namespace tape
