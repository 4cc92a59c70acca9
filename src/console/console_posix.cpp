// POSIX console: only the byte stream on standard output. No title, font or code
// pages exist here, so set-up only makes a closed pipe an ignorable write error.
#include <csignal>
#include <cerrno>
#include <unistd.h>

#include "console/console.h"

namespace kv {

namespace {
std::string* g_sink = nullptr;
}

void setConsoleSink(std::string* sink) { g_sink = sink; }

void setupConsoleUTF8() { std::signal(SIGPIPE, SIG_IGN); }

namespace {

void writeAll(int fd, std::string_view text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // write failures are ignored
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

}  // namespace

void consoleWrite(std::string_view text) {
  if (text.empty()) return;
  if (g_sink != nullptr) {
    g_sink->append(text);
    return;
  }
  writeAll(STDOUT_FILENO, text);
}

void writeStandardError(std::string_view text) { writeAll(STDERR_FILENO, text); }

}  // namespace kv
