// The file layer of sonbrel: one dispatcher for opening and closing the two
// files of a conversion, and the routines that size, read and write them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "encoder/contexte.hpp"
#include "tape/code_fichier.hpp"

namespace sonbrel {

// Operation codes, one series with those of TailleFichier.
using enum tape::CodeFichier;

std::FILE* GererFichier(Contexte& ctx, int code);

// Size of the open input (8) or output (9); 0 for any other code or a failed status.
std::uint64_t TailleFichier(Contexte& ctx, int code);

// 1 when all n bytes came, -1 when fewer did; -1 without touching lus when no input is open.
int LireFichierDai(Contexte& ctx, std::uint8_t* tampon, std::size_t n, std::size_t& lus);

// 1 when all n bytes were written, -1 otherwise; -1 without touching ecrits when no output
// is open. The first failure is kept in ctx.erreurSortie.
int EcrireFichierWav(Contexte& ctx, const std::uint8_t* tampon, std::size_t n, std::size_t& ecrits);

}  // namespace sonbrel
