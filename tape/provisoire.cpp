#include "tape/provisoire.hpp"

#include <cerrno>

namespace tape {

SortieProvisoire::Creation SortieProvisoire::Creer(const std::string& nom,
                                                   const IdentiteFichier* entree, int& fd) {
  Abandonner();
  cible_ = CheminReel(nom);
  EtatFichier etat;
  const bool existe = EtatNom(cible_.c_str(), etat);
  if (!existe && errno != ENOENT) return Creation::Impossible;
  if (existe) {
    if (entree != nullptr && etat.identite == *entree) return Creation::EstLEntree;
    // A FIFO would take the output into its buffer, with no reader but us.
    if (etat.genre == GenreFichier::Tube) return Creation::PasUnFichier;
    if (etat.genre == GenreFichier::Dossier) return Creation::Impossible;
    // Opened as it was when the output was written in place, so that a file
    // we may not write is refused before any work is done; nothing is emptied.
    EtatFichier ouvert;
    const int f = OuvrirSansAttendre(cible_.c_str(), ModeOuverture::LectureEcriture, ouvert);
    if (f < 0) return Creation::Impossible;
    if (etat.genre == GenreFichier::Autre) {
      fd = f;
      return Creation::Creee;
    }
    FermerDescripteur(f);
  }
  fd = CreerFichierVoisin(cible_, sansNom_, voisin_);
  if (fd < 0) return Creation::Impossible;
  if (existe || !SansNom()) DonnerDroits(fd, existe ? cible_.c_str() : nullptr);
  return Creation::Creee;
}

bool SortieProvisoire::EssayerSous(const std::string& nom) {
  return !voisin_.EnAttente() || PublierFichierVoisin(voisin_, nom);
}

bool SortieProvisoire::PublierSous(const std::string& nom) {
  if (EssayerSous(nom)) return true;
  const int erreur = errno;
  Abandonner();
  errno = erreur;
  return false;
}

void SortieProvisoire::Abandonner() {
  if (voisin_.EnAttente()) AbandonnerFichierVoisin(voisin_);
}

}  // namespace tape
