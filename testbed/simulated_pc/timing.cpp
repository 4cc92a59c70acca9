#include "timing.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace kv::simpc {
namespace {

using nlohmann::json;

bool readSeconds(const json& v, double& out) {
  if (!v.is_number()) return false;
  const double s = v.get<double>();
  if (!std::isfinite(s) || s < 0) return false;
  out = s;
  return true;
}

// A file opened for appending only: every write lands at the end as a whole, and
// writes of processes side by side never land on one another.
//
// POSIX O_APPEND does that by itself. Windows' FILE_APPEND_DATA does on Windows, but
// Wine emulates it by finding the end, then writing there: two processes can find
// the same end, and one line overwrites the other (3 processes appending 2,000 lines
// each to one file lost 42 of them). So on Windows each write holds an exclusive lock
// on one byte far beyond any end the file reaches: appends of all processes take
// turns, and readers, who never read there, are not held up.
class AppendFile {
 public:
  AppendFile(const std::string& path, bool& created) {
#ifdef _WIN32
    const int n = MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), wide.data(), n);
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    handle_ = CreateFileW(wide.c_str(), FILE_APPEND_DATA, share, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    created = handle_ != INVALID_HANDLE_VALUE;
    if (!created && GetLastError() == ERROR_FILE_EXISTS) {
      handle_ =
          CreateFileW(wide.c_str(), FILE_APPEND_DATA, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
#else
    fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    created = fd_ >= 0;
    if (!created && errno == EEXIST) fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
#endif
  }
  ~AppendFile() {
#ifdef _WIN32
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
#else
    if (fd_ >= 0) ::close(fd_);
#endif
  }
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  bool write(std::string_view text) const {
#ifdef _WIN32
    if (handle_ == INVALID_HANDLE_VALUE) return false;
    OVERLAPPED turn{};
    turn.OffsetHigh = kTurnOffsetHigh;
    if (!LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &turn)) return false;
    DWORD written = 0;
    const bool ok = WriteFile(handle_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0 &&
                    written == text.size();
    UnlockFileEx(handle_, 0, 1, 0, &turn);
    return ok;
#else
    if (fd_ < 0) return false;
    return ::write(fd_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
#endif
  }

 private:
#ifdef _WIN32
  // The locked byte's offset: 2^62, high part of the 64-bit offset.
  static constexpr DWORD kTurnOffsetHigh = 0x40000000;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
  int fd_ = -1;
#endif
};

}  // namespace

std::string parseTiming(const json& v, Timing& out) {
  if (!v.is_object()) return "expected an object";
  Timing t;
  t.given = true;
  for (auto it = v.begin(); it != v.end(); ++it) {
    const std::string& key = it.key();
    double seconds = 0;
    if (key == "start" || key == "firstStart") {
      if (!readSeconds(it.value(), seconds)) return key + ": expected a number of seconds, 0 or more";
      if (key == "start") {
        t.startSeconds = seconds;
      } else {
        t.firstStartSeconds = seconds;
      }
    } else if (key == "scripts") {
      if (!it.value().is_object()) return "scripts: expected an object of script id -> seconds";
      for (auto s = it.value().begin(); s != it.value().end(); ++s) {
        if (s.key().empty()) return "scripts: an empty script id";
        if (!readSeconds(s.value(), seconds)) return "scripts." + s.key() + ": expected a number of seconds, 0 or more";
        t.scriptSeconds.emplace_back(s.key(), seconds);
      }
    } else {
      return "unknown key \"" + key + "\"";
    }
  }
  out = std::move(t);
  return "";
}

bool globMatch(std::string_view pattern, std::string_view text) {
  // Iterative matching with one backtrack point: the last '*' seen.
  std::size_t p = 0, t = 0, starP = std::string_view::npos, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starT = t;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool failsAtOnceWithoutElevation(std::string_view id) {
  return id == "dism" || id == "tpm" || id.substr(0, 8) == "feature:";
}

double callSeconds(const Timing& timing, bool admin, std::string_view id, bool firstCall) {
  double seconds = firstCall ? timing.firstStartSeconds.value_or(timing.startSeconds) : timing.startSeconds;
  if (!admin && failsAtOnceWithoutElevation(id)) return seconds;
  const std::pair<std::string, double>* best = nullptr;
  for (const auto& entry : timing.scriptSeconds) {
    if (entry.first == id) return seconds + entry.second;
    if (globMatch(entry.first, id) && (best == nullptr || entry.first.size() > best->first.size())) best = &entry;
  }
  return best == nullptr ? seconds : seconds + best->second;
}

bool appendToFile(const std::string& path, std::string_view text, bool* created) {
  bool made = false;
  AppendFile file(path, made);
  if (created != nullptr) *created = made;
  return file.write(text);
}

std::string spendSimulatedTime(const Timing& timing, bool admin, std::string_view id,
                               const std::optional<std::string>& logPath) {
  if (!timing.given) return "";
  std::string error;
  double seconds = callSeconds(timing, admin, id, false);
  if (logPath) {
    const std::string path = *logPath + ".timing";
    bool first = false;
    AppendFile file(path, first);
    seconds = callSeconds(timing, admin, id, first);
    char number[32];
    std::snprintf(number, sizeof number, "%.3f ", seconds);
    if (!file.write(std::string(number) + std::string(id) + "\n")) error = "cannot write the timing log " + path;
  }
  if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  return error;
}

}  // namespace kv::simpc
