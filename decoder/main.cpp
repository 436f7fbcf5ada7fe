/*
 * Hands the arguments and Principal to LancerProgramme, whose result becomes the exit status.
 */
#include "decoder/sonbrele.hpp"
#include "tape/console.hpp"

int main(int argc, char** argv) {
  return tape::LancerProgramme(argc, argv, sonbrele::Principal);
}
