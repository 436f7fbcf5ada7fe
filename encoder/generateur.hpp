// The WAV cassette writer: one DAI file in, one recording out.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "encoder/contexte.hpp"
#include "encoder/profils.hpp"

namespace sonbrel {

// Converts ctx.NomFichierEntree; 1 once the recording is complete, 0 otherwise (the
// driver does not look at it).
int GenererFichierWav(Contexte& ctx, const ParametresProfil& p);

std::array<std::uint8_t, OctetsEnTeteWav> EnTeteWav(const ParametresProfil& p,
                                                    std::uint32_t tailleDonnees);

// The samples of one waveform, in the sample format of the profile.
std::vector<std::uint8_t> ConstruireMotif(const ParametresProfil& p, const tape::Motif& motif);

}  // namespace sonbrel
