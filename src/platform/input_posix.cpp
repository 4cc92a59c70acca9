#include <termios.h>
#include <unistd.h>
#include <cerrno>

#include "platform/input.h"

namespace kv {

ByteSource standardInput() {
  return [](char* buf, std::size_t cap) -> long long {
    while (true) {
      const ssize_t n = ::read(STDIN_FILENO, buf, cap);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  };
}

void discardTypedInput() {
  if (::isatty(STDIN_FILENO) != 0) ::tcflush(STDIN_FILENO, TCIFLUSH);
}

}  // namespace kv
