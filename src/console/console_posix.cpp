// POSIX console: only the byte stream on standard output. No title, font or code
// pages exist here, so set-up only makes a closed pipe an ignorable write error.
// The width of a terminal comes from the terminal itself.
#include <sys/ioctl.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

#include "console/console.h"
#include "console/console_state.h"

namespace kv {

namespace {
std::string* g_sink = nullptr;
std::size_t g_sinkColumns = 0;
}  // namespace

void setConsoleSink(std::string* sink, std::size_t columns) {
  g_sink = sink;
  g_sinkColumns = sink != nullptr ? columns : 0;
}

std::size_t consoleColumns() {
  if (g_sink != nullptr) return g_sinkColumns;
  if (::isatty(STDOUT_FILENO) == 0) return 0;
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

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
  // A file or a pipe gets the text alone, without colour or clearing sequences.
  static const bool terminal = ::isatty(STDOUT_FILENO) != 0;
  if (terminal || text.find('\x1b') == std::string_view::npos) {
    writeAll(STDOUT_FILENO, text);
    return;
  }
  const std::string plain = withoutEscapeSequences(text);
  if (!plain.empty()) writeAll(STDOUT_FILENO, plain);
}

void writeStandardError(std::string_view text) { writeAll(STDERR_FILENO, text); }

}  // namespace kv
