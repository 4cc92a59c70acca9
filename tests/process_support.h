// Helpers of the process and interrupt tests: whether a process is still running,
// the children of a process, and a program started without waiting for it, so a
// test can interrupt or terminate it while it runs.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <tlhelp32.h>

#include "platform/unicode.h"
#include "platform/winargs.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
extern char** environ;
#endif

namespace kv::test {

#ifdef _WIN32
inline bool processRunning(long pid) {
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (h == nullptr) return false;
  const DWORD r = WaitForSingleObject(h, 0);
  CloseHandle(h);
  return r == WAIT_TIMEOUT;
}

// The processes whose parent is `pid`, as the system lists them now.
inline std::vector<long> childrenOf(long pid) {
  std::vector<long> out;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return out;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snap, &entry); more; more = Process32NextW(snap, &entry)) {
    if (static_cast<long>(entry.th32ParentProcessID) == pid && static_cast<long>(entry.th32ProcessID) != pid) {
      out.push_back(static_cast<long>(entry.th32ProcessID));
    }
  }
  CloseHandle(snap);
  return out;
}
#else
// Running means present and not a zombie waiting for its (new) parent to reap it.
inline bool processRunning(long pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (stat && std::getline(stat, line)) {
    const std::size_t paren = line.rfind(')');
    if (paren != std::string::npos && paren + 2 < line.size()) {
      const char state = line[paren + 2];
      return state != 'Z' && state != 'X';
    }
  }
  return ::kill(static_cast<pid_t>(pid), 0) == 0;
}

inline std::vector<long> childrenOf(long pid) {
  std::vector<long> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const std::size_t paren = line.rfind(')');
    if (paren == std::string::npos) continue;
    std::istringstream rest(line.substr(paren + 2));
    char state = 0;
    long ppid = 0;
    rest >> state >> ppid;
    if (ppid == pid && state != 'Z' && state != 'X') out.push_back(std::stol(name));
  }
  return out;
}
#endif

// Waits up to `limit` for the process to be gone; true when it is.
inline bool waitGone(long pid, std::chrono::milliseconds limit) {
  const auto giveUp = std::chrono::steady_clock::now() + limit;
  while (processRunning(pid)) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A program started with standard handles on the null device and not waited for.
// Whatever is still running at the end of the test is killed.
class StartedProgram {
 public:
  StartedProgram(const std::string& path, const std::vector<std::string>& args) {
#ifdef _WIN32
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul;
    startup.hStdOutput = nul;
    startup.hStdError = nul;
    const std::u16string wpath16 = utf8ToUtf16(path);
    const std::wstring wpath(wpath16.begin(), wpath16.end());
    const std::u16string line16 = utf8ToUtf16(buildWindowsCommandLine(path, args));
    std::wstring line(line16.begin(), line16.end());
    PROCESS_INFORMATION info{};
    if (CreateProcessW(wpath.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                       &info)) {
      CloseHandle(info.hThread);
      process_ = info.hProcess;
      pid_ = static_cast<long>(info.dwProcessId);
    }
    if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
#else
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> all{path};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ) == 0) pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
#endif
  }
  ~StartedProgram() {
#ifdef _WIN32
    if (process_ != nullptr) {
      TerminateProcess(process_, 1);
      CloseHandle(process_);
    }
#else
    if (pid_ > 0 && !reaped_) {
      ::kill(static_cast<pid_t>(pid_), SIGKILL);
      int status = 0;
      ::waitpid(static_cast<pid_t>(pid_), &status, 0);
    }
#endif
  }
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  long pid() const { return pid_; }

#ifdef _WIN32
  void terminate() const { TerminateProcess(process_, 1); }
  // True when the program ended within `limit`.
  bool waitExit(std::chrono::milliseconds limit) const {
    return WaitForSingleObject(process_, static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0;
  }
#else
  void signal(int sig) const { ::kill(static_cast<pid_t>(pid_), sig); }
  // The wait status when the program ended within `limit`, else -1.
  int waitExit(std::chrono::milliseconds limit) {
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    while (true) {
      int status = 0;
      const pid_t r = ::waitpid(static_cast<pid_t>(pid_), &status, WNOHANG);
      if (r == static_cast<pid_t>(pid_)) {
        reaped_ = true;
        return status;
      }
      if ((r < 0 && errno != EINTR) || std::chrono::steady_clock::now() > giveUp) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
#endif

 private:
  long pid_ = -1;
#ifdef _WIN32
  HANDLE process_ = nullptr;
#else
  bool reaped_ = false;
#endif
};

}  // namespace kv::test
