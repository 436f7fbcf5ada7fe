// Opening a name without ever waiting: a FIFO would block the open itself
// (reading, until a writer comes) or every write once its buffer is full
// (reading and writing, as we would be its only reader).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tape {

// The descriptor, in blocking mode again and with the status of what it opened
// in etat; -1 when the name cannot be opened.
inline int OuvrirSansAttendre(const char* nom, int mode, struct stat& etat) {
  const int fd = ::open(nom, mode | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  const int drapeaux = ::fcntl(fd, F_GETFL);
  if (::fstat(fd, &etat) != 0 || drapeaux < 0 ||
      ::fcntl(fd, F_SETFL, drapeaux & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace tape
