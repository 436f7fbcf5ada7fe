// The WAV analysis: walks the chunks, reports what the headers say, measures
// the levels over all samples and leaves the input on the first sample.
#pragma once

#include <string>

#include "decoder/contexte.hpp"

namespace sonbrele {

int DebuterTraitementWav(Contexte& ctx);
int LireEnTeteRiff(Contexte& ctx, std::string& texte);
int LireChunkFmt(Contexte& ctx, std::string& texte);
int LireChunkData(Contexte& ctx, std::string& texte);
// Reads the samples the input gives from its position to their end and
// reports their levels; of several channels, puts the one with the widest
// swing in canal (from 0) and reports that one.
int AnalyserCaracteristiquesFichier(Contexte& ctx, int* canal = nullptr);
void AfficherErreurAnalyse(Contexte& ctx, int code);

}  // namespace sonbrele
