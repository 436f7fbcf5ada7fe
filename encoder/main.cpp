#include "encoder/principal.hpp"
#include "tape/console.hpp"

int main(int argc, char** argv) {
  tape::ConsoleStandard console;
  return sonbrel::Principal(argc, argv, console);
}
