// The label track for the audio editor (-l): the map of a recording, one
// label a line, "start<TAB>end<TAB>text", times in seconds, text in UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "decoder/contexte.hpp"

namespace sonbrele {

// Seconds with six decimals and a dot, rounded to the nearest microsecond,
// from integers alone so that no locale changes them. A rate of 0 counts as
// 44100, as the decoder's timings do.
std::string Temps(std::uint64_t echantillon, std::uint32_t frequence);

// A Latin-1 text as one line of UTF-8: every run of control characters and
// spaces becomes one space, and the ends are trimmed.
std::string TexteEtiquette(std::string_view latin1);

// The whole file, the labels in the order of their starts.
std::string PisteEtiquettes(const std::vector<Etiquette>& etiquettes, std::uint32_t frequence);

// Writes the labels of the file in progress beside the recording, under the
// output's plain name with "labels.txt" in place of "dai"; 1, or 0 after a
// message on the error stream.
int EcrireEtiquettes(Contexte& ctx);

}  // namespace sonbrele
