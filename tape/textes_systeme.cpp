#include "tape/textes_systeme.hpp"

#include <cerrno>
#include <cstring>

namespace tape {

const char* ElargirLongs(const char* format, std::string& tampon) {
  tampon.clear();
  for (const char* p = format; *p != '\0';) {
    if (*p != '%') {
      tampon += *p++;
      continue;
    }
    tampon += *p++;
    // Flags, width and precision, then the length: a lone l before an integer
    // conversion becomes ll.
    while (*p != '\0' && std::strchr("-+ #0123456789.*", *p) != nullptr) tampon += *p++;
    if (p[0] == 'l' && p[1] != '\0' && std::strchr("diouxX", p[1]) != nullptr) tampon += 'l';
  }
  return tampon.c_str();
}

// Other runtimes word some of them otherwise ("Filename too long").
const char* TexteErreurGlibc(int erreur) {
  switch (erreur) {
    case ENOENT:
      return "No such file or directory";
    case EACCES:
      return "Permission denied";
    case EEXIST:
      return "File exists";
    case ENOSPC:
      return "No space left on device";
    case ENAMETOOLONG:
      return "File name too long";
    case EFBIG:
      return "File too large";
    case EISDIR:
      return "Is a directory";
    case ENOTDIR:
      return "Not a directory";
    case EIO:
      return "Input/output error";
    case EXDEV:
      return "Invalid cross-device link";
    case EINVAL:
      return "Invalid argument";
    case EBADF:
      return "Bad file descriptor";
    case EROFS:
      return "Read-only file system";
    default:
      return std::strerror(erreur);
  }
}

}  // namespace tape
