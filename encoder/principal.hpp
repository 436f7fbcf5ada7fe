// The command line of sonbrel.
#pragma once

#include "tape/console.hpp"

namespace sonbrel {

// The whole program: options, then every DAI file named. Returns the exit status: 0, or -1
// for a wrong command line; with -e, 1 when a file was not converted whole.
// It can run more than once in a process: the option parser is reset on entry.
int Principal(int argc, char** argv, tape::Console& console);

}  // namespace sonbrel
