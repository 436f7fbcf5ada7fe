// Loaded into a program before the C library (LD_PRELOAD): open refuses
// O_TMPFILE as a file system without it does, so that the program's other
// way, a hidden name removed on an interruption, is the one it takes.
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>

namespace {

using Open = int (*)(const char*, int, ...);

bool WithMode(int flags) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

int Forward(const char* name, const char* path, int flags, mode_t mode) {
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return reinterpret_cast<Open>(dlsym(RTLD_NEXT, name))(path, flags, mode);
}

}  // namespace

// Both names of the same call in the C library.
extern "C" int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = WithMode(flags) ? va_arg(args, mode_t) : 0;
  va_end(args);
  return Forward("open", path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = WithMode(flags) ? va_arg(args, mode_t) : 0;
  va_end(args);
  return Forward("open64", path, flags, mode);
}
