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
int AnalyserCaracteristiquesFichier(Contexte& ctx);
void AfficherErreurAnalyse(Contexte& ctx, int code);

}  // namespace sonbrele
