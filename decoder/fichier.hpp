// The decoder's file layer: one dispatcher for opening, closing and naming
// the two files, the input routines with their status codes, the output
// routine, and the naming rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "decoder/contexte.hpp"
#include "tape/code_fichier.hpp"

namespace sonbrele {

// Status codes of the read and write routines. There is no code 1.
enum CodeEtat : int {
  EtatAucunFichier = 0,
  EtatFinFichier = 2,
  EtatLectureComplete = 3,
  EtatLecturePartielle = 4,
  EtatEcritureComplete = 5,
  EtatEcriturePartielle = 6,
};

// A tape::CodeFichier: 3 open the input, 4 the input, 5 create the output,
// 6 the output, 10 close the input, 11 close the output, 12 rename the output.
Fichier* GererFichier(Contexte& ctx, int code);

int PositionnerFichierWav(Contexte& ctx, std::int64_t decalage);
std::int64_t PositionCourante(const Contexte& ctx);
int LireFichierWav(Contexte& ctx, std::uint8_t* tampon, std::size_t nombre, std::size_t& obtenus,
                   int& etat);
int ParcourirChunk(Contexte& ctx, int mode);
int EcrireFichierDai(Contexte& ctx, const std::uint8_t* octets, std::size_t nombre,
                     std::size_t& ecrits, int& etat);
// The output could not be written whole: the message that says so.
void SignalerEchecEcriture(Contexte& ctx);

// The plain output name: the input's last extension replaced by "dai".
std::string NomSortieSimple(std::string_view nomEntree);
// Where a partial output goes when the plain-named file holds a complete
// record: "zunk.dai" gives "zunk.incomplet.dai".
std::string NomSortieIncomplete(std::string_view nomSortie);
// The input name without its extension, as the normalised name uses it.
std::string RadicalDe(std::string_view nomEntree);
// The bytes that cannot stand in a file name become spaces.
void RemplacerOctetsInterdits(std::string& nom);
// Once the record's name is read: "_tt" becomes PREFIXE-radical_tt_name.dai.
void CompleterNomNormalise(Contexte& ctx, std::string_view nomRecord);

}  // namespace sonbrele
