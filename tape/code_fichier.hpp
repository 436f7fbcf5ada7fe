// The operation codes of GererFichier, the same in both programs; the
// encoder's TailleFichier takes 8 and 9 from the same series, the decoder
// alone renames (12).
#pragma once

namespace tape {

enum CodeFichier : int {
  OuvrirEntree = 3,
  Entree = 4,
  CreerSortie = 5,
  Sortie = 6,
  TailleEntree = 8,
  TailleSortie = 9,
  FermerEntree = 10,
  FermerSortie = 11,
  RenommerSortie = 12,
};

}  // namespace tape
