// Shared test helpers: environment variables set for one test, scratch folders,
// files and texts, console capture, the statuses a whole run prints, and the folder
// that holds the test binaries and stand-ins.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <process.h>
#else
#include <unistd.h>
#include <cstdlib>
#endif

#include "console/console.h"
#include "platform/paths.h"
#include "platform/unicode.h"

namespace kv::test {

#ifdef _WIN32
inline constexpr char kPathListSeparator = ';';
#else
inline constexpr char kPathListSeparator = ':';
#endif

inline std::optional<std::string> getEnv(const std::string& name) {
#ifdef _WIN32
  const std::u16string wname = utf8ToUtf16(name);
  const auto* n = reinterpret_cast<const wchar_t*>(wname.c_str());
  const DWORD size = GetEnvironmentVariableW(n, nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  const DWORD got = GetEnvironmentVariableW(n, value.data(), size);
  value.resize(got);
  return utf16ToUtf8(std::u16string(value.begin(), value.end()));
#else
  const char* v = std::getenv(name.c_str());
  return v == nullptr ? std::nullopt : std::optional<std::string>(v);
#endif
}

inline void setEnv(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
  const std::u16string wname = utf8ToUtf16(name);
  const std::u16string wvalue = utf8ToUtf16(value.value_or(""));
  SetEnvironmentVariableW(reinterpret_cast<const wchar_t*>(wname.c_str()),
                          value ? reinterpret_cast<const wchar_t*>(wvalue.c_str()) : nullptr);
#else
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
#endif
}

// Sets (or removes) an environment variable and restores it on destruction. Child
// processes started meanwhile inherit the change.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)), saved_(getEnv(name_)) {
    setEnv(name_, value);
  }
  ~ScopedEnv() { setEnv(name_, saved_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

// Puts folders in front of PATH for the lifetime of the object.
class ScopedPathPrefix {
 public:
  explicit ScopedPathPrefix(const std::string& dirs)
      : env_("PATH", dirs + (getEnv("PATH") ? kPathListSeparator + *getEnv("PATH") : std::string())) {}

 private:
  ScopedEnv env_;
};

// The folder of the test executable: every program, stand-in and profile is there.
inline std::string binDir() { return executableDir().value_or("."); }

inline int ownPid() {
#ifdef _WIN32
  return _getpid();
#else
  return static_cast<int>(::getpid());
#endif
}

// A fresh folder under the temporary directory, removed afterwards.
class ScratchDir {
 public:
  explicit ScratchDir(std::string_view tag = "kv-test") {
    static int serial = 0;
    path_ = std::filesystem::path(tempDir()) /
            (std::string(tag) + "-" + std::to_string(ownPid()) + "-" + std::to_string(serial++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// Changes the current directory for the lifetime of the object.
class CurrentDir {
 public:
  explicit CurrentDir(const std::filesystem::path& dir) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~CurrentDir() {
    std::error_code ignored;
    std::filesystem::current_path(saved_, ignored);
  }
  CurrentDir(const CurrentDir&) = delete;
  CurrentDir& operator=(const CurrentDir&) = delete;

 private:
  std::filesystem::path saved_;
};

// A path from the program's UTF-8 text. A std::string alone would be read in the
// ANSI code page by the MinGW build, which turns any non-Latin name into another file.
inline std::filesystem::path utf8Path(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Writes `text` as the whole file (created or replaced).
inline void writeFile(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

// How many times `part` occurs in `text`, counting occurrences that do not overlap.
inline std::size_t countOf(std::string_view text, std::string_view part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

inline std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// A detached child is not waited for by the program: poll its log until it holds
// `line` or the deadline passes, and return the log's text at that point.
inline std::string waitForLogLine(const std::filesystem::path& log, const std::string& line,
                                  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() +
                                                                                   std::chrono::seconds(30)) {
  for (;;) {
    const std::string text = readFile(log);
    if (text.find(line + "\n") != std::string::npos || std::chrono::steady_clock::now() > deadline) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Collects everything written to the console while it lives.
// Pads `text` with spaces to `width` code points (left-aligned); longer texts stay
// whole. The tests build expected "%-38s" columns with it.
inline std::string padRight(std::string_view text, std::size_t width) {
  std::string out(text);
  const std::size_t len = codePointCount(text);
  if (len < width) out.append(width - len, ' ');
  return out;
}

// Collects what the program prints. `columns` makes it stand for a console that
// wide; 0, the default, for redirected output.
class ConsoleCapture {
 public:
  explicit ConsoleCapture(std::size_t columns = 0) { setConsoleSink(&text_, columns); }
  ~ConsoleCapture() { setConsoleSink(nullptr); }
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// The status a progress line's label shows, in either language; "?" and the label
// for any other text.
inline std::string statusOfLabel(const std::string& label) {
  static const std::map<std::string, std::string> labels = {
      {"[ OK ]", "OK"},        {"[ CHECK ]", "WARN"}, {"[ ПРОВЕРИТЬ ]", "WARN"}, {"[ ERROR ]", "ERROR"},
      {"[ ОШИБКА ]", "ERROR"}, {"[ INFO ]", "INFO"},  {"[ ИНФО ]", "INFO"}};
  const auto it = labels.find(label);
  return it == labels.end() ? "?" + label : it->second;
}

}  // namespace kv::test
