#include "decoder/sonbrele.hpp"
#include "tape/console.hpp"

int main(int argc, char** argv) {
  tape::ConsoleStandard console;
  return sonbrele::Principal(argc, argv, console);
}
