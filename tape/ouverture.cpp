#include "tape/ouverture.hpp"

namespace tape {

Ouverture OuvrirEntreeSure(const char* nom, int& fd, EtatFichier& etat) {
  const int f = OuvrirSansAttendre(nom, ModeOuverture::Lecture, etat);
  if (f < 0) return Ouverture::Impossible;
  if (etat.genre != GenreFichier::Regulier) {
    FermerDescripteur(f);
    return Ouverture::PasUnFichier;
  }
  fd = f;
  return Ouverture::Ouverte;
}

Ouverture OuvrirSortieSure(const char* nom, const IdentiteFichier* entree, int& fd) {
  EtatFichier etat;
  const int f = OuvrirSansAttendre(nom, ModeOuverture::LectureEcriture, etat);
  if (f < 0) return Ouverture::Impossible;
  Ouverture resultat = Ouverture::Ouverte;
  if (entree != nullptr && etat.identite == *entree) {
    resultat = Ouverture::EstLEntree;
  } else if (etat.genre == GenreFichier::Tube) {
    resultat = Ouverture::PasUnFichier;
  } else if (etat.genre == GenreFichier::Regulier && etat.taille != 0 && !ViderDescripteur(f)) {
    resultat = Ouverture::Impossible;
  }
  if (resultat != Ouverture::Ouverte) {
    FermerDescripteur(f);
    return resultat;
  }
  fd = f;
  return resultat;
}

bool NommeLeFichier(const char* nom, const IdentiteFichier& identite) {
  EtatFichier etat;
  return EtatNom(nom, etat) && etat.identite == identite;
}

}  // namespace tape
