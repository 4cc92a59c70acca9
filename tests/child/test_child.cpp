// A small program for the process tests. The first argument picks what it does:
//   argv ARG...            prints each argument on a line of its own (UTF-8)
//   interleave N           writes "out i" to stdout and "err i" to stderr, N times
//   exit N                 prints a line, then exits with status N
//   hang                   prints a line, then blocks until killed
//   grandchild PIDFILE     starts a copy of itself that hangs, writes that copy's
//                          process id to PIDFILE, then hangs too
//   flood N                writes N bytes to stdout: byte k is 'a' + k % 26
//   close-early            prints a line, closes stdout and stderr, keeps running a
//                          little, then exits with status 3
//   late-grandchild        starts a copy of itself in "late" mode and exits at once
//   late                   waits a little, then prints a line and exits
//   write-file PATH TEXT   writes TEXT to the file PATH and exits
//   read-stdin             reads standard input to its end, prints "read N bytes"
// Output goes straight to the system handles, unbuffered and untranslated.
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/paths.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include "platform/unicode.h"
#include "platform/winargs.h"
#else
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <climits>
extern char** environ;
#endif

namespace {

enum class Stream { out, err };

#ifdef _WIN32

bool writeAll(Stream s, const std::string& text) {
  HANDLE h = GetStdHandle(s == Stream::out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  std::size_t done = 0;
  while (done < text.size()) {
    DWORD wrote = 0;
    if (!WriteFile(h, text.data() + done, static_cast<DWORD>(text.size() - done), &wrote, nullptr)) return false;
    done += wrote;
  }
  return true;
}

[[noreturn]] void blockForever() {
  while (true) Sleep(INFINITE);
}

long long readAllInput() {
  HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
  char buf[4096];
  long long total = 0;
  while (true) {
    DWORD got = 0;
    if (!ReadFile(h, buf, sizeof buf, &got, nullptr)) {
      const DWORD err = GetLastError();
      return (err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF) ? total : -1;
    }
    if (got == 0) return total;
    total += got;
  }
}

void pauseBriefly() { Sleep(300); }

void closeStandardOutputs() {
  CloseHandle(GetStdHandle(STD_OUTPUT_HANDLE));
  CloseHandle(GetStdHandle(STD_ERROR_HANDLE));
}

// The C runtime's argv is in the ANSI code page; the wide command line keeps
// every character.
std::vector<std::string> arguments(int, char**) {
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return args;
  for (int i = 1; i < count; ++i) args.push_back(kv::utf16ToUtf8(reinterpret_cast<const char16_t*>(wide[i])));
  LocalFree(wide);
  return args;
}

// Starts this program again in the given mode, sharing our output handles.
long startCopy(const std::string& mode) {
  wchar_t self[32768];
  const DWORD n = GetModuleFileNameW(nullptr, self, 32768);
  if (n == 0 || n >= 32768) return -1;
  const std::u16string selfPath(reinterpret_cast<const char16_t*>(self), n);
  const std::string line = kv::buildWindowsCommandLine(kv::utf16ToUtf8(selfPath), {mode});
  const std::u16string wideLine16 = kv::utf8ToUtf16(line);
  std::wstring wideLine(wideLine16.begin(), wideLine16.end());

  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  SetHandleInformation(out, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  SetHandleInformation(err, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(self, wideLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                      &info)) {
    return -1;
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return static_cast<long>(info.dwProcessId);
}

#else

bool writeAll(Stream s, const std::string& text) {
  const int fd = s == Stream::out ? 1 : 2;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

[[noreturn]] void blockForever() {
  while (true) ::pause();
}

long long readAllInput() {
  char buf[4096];
  long long total = 0;
  while (true) {
    const ssize_t n = ::read(0, buf, sizeof buf);
    if (n == 0) return total;
    if (n < 0) return -1;
    total += n;
  }
}

void pauseBriefly() { ::usleep(300 * 1000); }

void closeStandardOutputs() {
  ::close(1);
  ::close(2);
}

std::vector<std::string> arguments(int argc, char** argv) { return std::vector<std::string>(argv + 1, argv + argc); }

long startCopy(const std::string& mode) {
  char self[PATH_MAX + 1];
  const ssize_t n = ::readlink("/proc/self/exe", self, PATH_MAX);
  if (n <= 0) return -1;
  self[n] = '\0';
  std::string modeArg = mode;
  char* argv[] = {self, modeArg.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, self, nullptr, nullptr, argv, environ) != 0) return -1;
  return static_cast<long>(pid);
}

#endif

long long number(const std::vector<std::string>& args, std::size_t i, long long fallback) {
  if (i >= args.size()) return fallback;
  return std::strtoll(args[i].c_str(), nullptr, 10);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = arguments(argc, argv);
  if (args.empty()) {
    writeAll(Stream::err, "usage: kv-test-child MODE [ARG...]\n");
    return 2;
  }
  const std::string& mode = args[0];

  if (mode == "argv") {
    std::string text;
    for (std::size_t i = 1; i < args.size(); ++i) text += args[i] + "\n";
    return writeAll(Stream::out, text) ? 0 : 1;
  }
  if (mode == "interleave") {
    const long long count = number(args, 1, 5);
    for (long long i = 0; i < count; ++i) {
      writeAll(Stream::out, "out " + std::to_string(i) + "\n");
      writeAll(Stream::err, "err " + std::to_string(i) + "\n");
    }
    return 0;
  }
  if (mode == "exit") {
    writeAll(Stream::out, "partial output\n");
    return static_cast<int>(number(args, 1, 0));
  }
  if (mode == "hang") {
    writeAll(Stream::out, "hanging\n");
    blockForever();
  }
  if (mode == "grandchild" && args.size() >= 2) {
    const long pid = startCopy("hang");
    if (pid < 0) {
      writeAll(Stream::err, "cannot start the grandchild\n");
      return 1;
    }
    const std::string err = kv::writeWholeFile(args[1], std::to_string(pid));
    if (!err.empty()) {
      writeAll(Stream::err, err + "\n");
      return 1;
    }
    writeAll(Stream::out, "started " + std::to_string(pid) + "\n");
    blockForever();
  }
  if (mode == "flood") {
    const long long total = number(args, 1, 0);
    // A whole number of alphabets per chunk keeps the pattern running on across
    // chunks: byte k is 'a' + k % 26.
    std::string chunk(26 * 2048, '\0');
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>('a' + i % 26);
    long long left = total;
    while (left > 0) {
      const std::size_t n = left < static_cast<long long>(chunk.size()) ? static_cast<std::size_t>(left) : chunk.size();
      if (!writeAll(Stream::out, chunk.substr(0, n))) return 1;
      left -= static_cast<long long>(n);
    }
    return 0;
  }
  if (mode == "close-early") {
    writeAll(Stream::out, "closing\n");
    closeStandardOutputs();
    pauseBriefly();
    return 3;
  }
  if (mode == "late-grandchild") {
    writeAll(Stream::out, "parent done\n");
    if (startCopy("late") < 0) {
      writeAll(Stream::err, "cannot start the grandchild\n");
      return 1;
    }
    return 0;
  }
  if (mode == "late") {
    pauseBriefly();
    writeAll(Stream::out, "late\n");
    return 0;
  }
  if (mode == "read-stdin") {
    const long long n = readAllInput();
    if (n < 0) return 1;
    return writeAll(Stream::out, "read " + std::to_string(n) + " bytes\n") ? 0 : 1;
  }
  if (mode == "write-file" && args.size() >= 3) {
    return kv::writeWholeFile(args[1], args[2]).empty() ? 0 : 1;
  }
  writeAll(Stream::err, "unknown mode: " + mode + "\n");
  return 2;
}
