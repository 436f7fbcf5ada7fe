/*
 * Runs Principal through LancerProgramme, whose result becomes the exit status.
 */
#include "encoder/principal.hpp"
#include "tape/console.hpp"

int main(int argc, char** argv) {
  return tape::LancerProgramme(argc, argv, sonbrel::Principal);
}
