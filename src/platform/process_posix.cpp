// Child processes on Linux: posix_spawn into a process group of its own, one pipe
// for standard output and standard error, and a single poll() loop that watches the
// pipe, the child's exit and the deadline together.
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace kv {

namespace {

using Clock = std::chrono::steady_clock;

// Time the pipe may stay open after the child has been killed: a process that left
// the group can hold it open for ever, so we stop reading after this.
constexpr std::chrono::milliseconds kDrainGrace{250};

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~Fd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

class SpawnActions {
 public:
  SpawnActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
  ~SpawnActions() {
    if (ok_) posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  bool ok() const { return ok_; }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
  bool ok_ = false;
};

class SpawnAttrs {
 public:
  SpawnAttrs() { ok_ = posix_spawnattr_init(&attrs_) == 0; }
  ~SpawnAttrs() {
    if (ok_) posix_spawnattr_destroy(&attrs_);
  }
  SpawnAttrs(const SpawnAttrs&) = delete;
  SpawnAttrs& operator=(const SpawnAttrs&) = delete;
  bool ok() const { return ok_; }
  posix_spawnattr_t* get() { return &attrs_; }

 private:
  posix_spawnattr_t attrs_{};
  bool ok_ = false;
};

std::string quoted(std::string_view s) {
  std::string out = "\"";
  out += s;
  out += '"';
  return out;
}

std::string errnoText(int err) { return std::strerror(err); }

// A child writing to a closed pipe of ours must never take the program down, so
// SIGPIPE is ignored once (unless someone already installed a handler). Children
// get the default action back through POSIX_SPAWN_SETSIGDEF.
void ignoreSigpipe() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      sigemptyset(&ignore.sa_mask);
      sigaction(SIGPIPE, &ignore, nullptr);
    }
  });
}

bool isExecutableFile(const std::string& path, struct stat& st) {
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Moves a descriptor above the standard three, so a dup2 onto 0, 1 or 2 in the child
// always really happens (and clears close-on-exec) even when ours are closed.
Fd aboveStdio(Fd fd) {
  if (!fd.valid() || fd.get() > 2) return fd;
  Fd moved(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3));
  return moved;
}

std::vector<char*> argvOf(const std::string& argv0, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(argv0.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

std::string describeStatus(int status) {
  if (WIFEXITED(status)) {
    int code = WEXITSTATUS(status);
    return code == 0 ? std::string() : "exit status " + std::to_string(code);
  }
  if (WIFSIGNALED(status)) {
    const char* name = strsignal(WTERMSIG(status));
    std::string text = name != nullptr ? name : "signal " + std::to_string(WTERMSIG(status));
    for (char& c : text) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return "signal: " + text;
  }
  return "wait status " + std::to_string(status);
}

int waitChild(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 0;
  }
  return status;
}

// Tells the poll loop when the child has ended. A pidfd becomes readable at the
// exit; without one (kernels before 5.3) a thread blocks in waitpid and writes a
// byte to a pipe of ours.
class ExitWatch {
 public:
  explicit ExitWatch(pid_t pid) : pid_(pid) {
#ifdef SYS_pidfd_open
    pidfd_.reset(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (pidfd_.valid()) {
      ::fcntl(pidfd_.get(), F_SETFD, FD_CLOEXEC);
      return;
    }
#endif
    int p[2];
    if (::pipe2(p, O_CLOEXEC) == 0) {
      signalRead_.reset(p[0]);
      int writeEnd = p[1];
      waiter_ = std::thread([this, writeEnd] {
        status_ = waitChild(pid_);
        char byte = 1;
        while (::write(writeEnd, &byte, 1) < 0 && errno == EINTR) {
        }
        ::close(writeEnd);
      });
    }
  }
  ExitWatch(const ExitWatch&) = delete;
  ExitWatch& operator=(const ExitWatch&) = delete;
  ~ExitWatch() { reap(); }

  // The descriptor to poll for the exit; -1 when neither way could be set up, in
  // which case the caller can only reap by blocking.
  int fd() const { return pidfd_.valid() ? pidfd_.get() : signalRead_.get(); }

  // Collects the exit status; blocks until the child has ended.
  int reap() {
    if (reaped_) return status_;
    reaped_ = true;
    if (waiter_.joinable()) {
      waiter_.join();
    } else {
      status_ = waitChild(pid_);
    }
    return status_;
  }

 private:
  pid_t pid_;
  Fd pidfd_;
  Fd signalRead_;
  std::thread waiter_;
  int status_ = 0;
  bool reaped_ = false;
};

int pollMillis(Clock::duration d) {
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(d).count();
  if (ms < 0) return 0;
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

// Reads what is there; returns false at the end of the stream or on an error.
bool readSome(int fd, std::string& out, std::string& error) {
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
      return true;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    if (errno == EAGAIN) return true;
    error = "read output: " + errnoText(errno);
    return false;
  }
}

}  // namespace

std::string findExecutable(std::string_view name, std::string& error) {
  error.clear();
  std::string file(name);
  if (file.empty()) {
    error = "exec: \"\": executable file not found in $PATH";
    return {};
  }
  struct stat found {};
  if (file.find('/') != std::string::npos) {
    // A path is taken as given when it is absolute; relative paths would depend on
    // the current directory, which is never searched.
    if (file[0] != '/') {
      error = "exec: " + quoted(file) + ": relative paths are not run";
      return {};
    }
    if (!isExecutableFile(file, found)) {
      error = "exec: " + quoted(file) + ": not an executable file";
      return {};
    }
    return file;
  }

  std::string result;
  const char* pathVar = std::getenv("PATH");
  const std::string_view dirs = pathVar != nullptr ? pathVar : "";
  std::size_t start = 0;
  while (true) {
    const std::size_t colon = dirs.find(':', start);
    const std::size_t end = colon == std::string_view::npos ? dirs.size() : colon;
    const std::string_view dir = dirs.substr(start, end - start);
    // Empty and relative entries would mean the current directory: skipped.
    if (!dir.empty() && dir[0] == '/') {
      std::string candidate(dir);
      if (candidate.back() != '/') candidate += '/';
      candidate += file;
      if (isExecutableFile(candidate, found)) {
        result = std::move(candidate);
        break;
      }
    }
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }

  // A file of the same name in the current directory is refused unless it is the
  // very file found on PATH: someone may have planted it there.
  struct stat here {};
  if (::stat(file.c_str(), &here) == 0 && !S_ISDIR(here.st_mode)) {
    if (result.empty() || here.st_dev != found.st_dev || here.st_ino != found.st_ino) {
      error = "exec: " + quoted(file) + ": refusing to run a file of that name in the current directory";
      return {};
    }
  }
  if (result.empty()) {
    error = "exec: " + quoted(file) + ": executable file not found in $PATH";
  }
  return result;
}

ProcessOutcome runProcess(std::string_view program, const std::vector<std::string>& args,
                          std::chrono::milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  ProcessOutcome outcome;
  ignoreSigpipe();

  std::string lookupError;
  const std::string path = findExecutable(program, lookupError);
  if (!lookupError.empty()) {
    outcome.error = lookupError;
    return outcome;
  }

  Fd nullIn = aboveStdio(Fd(::open("/dev/null", O_RDONLY | O_CLOEXEC)));
  if (!nullIn.valid()) {
    outcome.error = "open /dev/null: " + errnoText(errno);
    return outcome;
  }
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) {
    outcome.error = "pipe: " + errnoText(errno);
    return outcome;
  }
  Fd readEnd = aboveStdio(Fd(p[0]));
  Fd writeEnd = aboveStdio(Fd(p[1]));
  if (!readEnd.valid() || !writeEnd.valid()) {
    outcome.error = "pipe: " + errnoText(errno);
    return outcome;
  }

  SpawnActions actions;
  SpawnAttrs attrs;
  if (!actions.ok() || !attrs.ok()) {
    outcome.error = "start " + quoted(path) + ": cannot prepare the process attributes";
    return outcome;
  }
  posix_spawn_file_actions_adddup2(actions.get(), nullIn.get(), 0);
  posix_spawn_file_actions_adddup2(actions.get(), writeEnd.get(), 1);
  posix_spawn_file_actions_adddup2(actions.get(), writeEnd.get(), 2);

  sigset_t noSignals;
  sigemptyset(&noSignals);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setflags(attrs.get(), POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(attrs.get(), 0);  // a new group led by the child
  posix_spawnattr_setsigmask(attrs.get(), &noSignals);
  posix_spawnattr_setsigdefault(attrs.get(), &defaults);

  const std::string argv0(program);
  std::vector<char*> argv = argvOf(argv0, args);
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, path.c_str(), actions.get(), attrs.get(), argv.data(), environ);
  if (rc != 0) {
    outcome.error = "start " + quoted(path) + ": " + errnoText(rc);
    return outcome;
  }
  // Only the child may hold the write end now, so its end (and its children's)
  // is the end of the stream.
  writeEnd.reset();
  nullIn.reset();

  ExitWatch watch(pid);
  bool exited = false;
  bool streamEnded = false;
  bool expired = false;
  std::string collectError;
  int status = 0;

  while (!(exited && streamEnded)) {
    const Clock::duration remaining = deadline - Clock::now();
    if (remaining <= Clock::duration::zero()) {
      expired = true;
      break;
    }
    pollfd fds[2];
    nfds_t count = 0;
    int pipeSlot = -1;
    int exitSlot = -1;
    if (!streamEnded) {
      pipeSlot = static_cast<int>(count);
      fds[count++] = pollfd{readEnd.get(), POLLIN, 0};
    }
    if (!exited) {
      if (watch.fd() < 0) {
        // No way to be told of the exit: once the stream is over, block for it.
        if (streamEnded) {
          status = watch.reap();
          exited = true;
          continue;
        }
      } else {
        exitSlot = static_cast<int>(count);
        fds[count++] = pollfd{watch.fd(), POLLIN, 0};
      }
    }
    int ready = ::poll(fds, count, pollMillis(remaining));
    if (ready < 0) {
      if (errno == EINTR) continue;
      collectError = "poll: " + errnoText(errno);
      break;
    }
    if (pipeSlot >= 0 && fds[pipeSlot].revents != 0) {
      if (!readSome(readEnd.get(), outcome.output, collectError)) streamEnded = true;
    }
    if (exitSlot >= 0 && fds[exitSlot].revents != 0) {
      status = watch.reap();
      exited = true;
    }
  }

  if (!(exited && streamEnded)) {
    // Out of time (or the wait itself failed): end the child and everything it
    // started in its group, then take what is still in the pipe.
    ::kill(-pid, SIGKILL);
    if (!exited) {
      ::kill(pid, SIGKILL);
      status = watch.reap();
    }
    const Clock::time_point drainUntil = Clock::now() + kDrainGrace;
    while (!streamEnded) {
      const Clock::duration left = drainUntil - Clock::now();
      if (left <= Clock::duration::zero()) break;
      pollfd fd{readEnd.get(), POLLIN, 0};
      int ready = ::poll(&fd, 1, pollMillis(left));
      if (ready < 0 && errno != EINTR) break;
      if (ready > 0 && !readSome(readEnd.get(), outcome.output, collectError)) streamEnded = true;
    }
  }

  if (expired || Clock::now() >= deadline) {
    outcome.error = "timeout";
  } else if (std::string exitError = describeStatus(status); !exitError.empty()) {
    outcome.error = exitError;
  } else {
    outcome.error = collectError;
  }
  return outcome;
}

std::string startDetached(std::string_view program, const std::vector<std::string>& args) {
  ignoreSigpipe();
  std::string lookupError;
  const std::string path = findExecutable(program, lookupError);
  if (!lookupError.empty()) return lookupError;

  Fd nullIn = aboveStdio(Fd(::open("/dev/null", O_RDONLY | O_CLOEXEC)));
  Fd nullOut = aboveStdio(Fd(::open("/dev/null", O_WRONLY | O_CLOEXEC)));
  if (!nullIn.valid() || !nullOut.valid()) return "open /dev/null: " + errnoText(errno);

  SpawnActions actions;
  SpawnAttrs attrs;
  if (!actions.ok() || !attrs.ok()) return "start " + quoted(path) + ": cannot prepare the process attributes";
  posix_spawn_file_actions_adddup2(actions.get(), nullIn.get(), 0);
  posix_spawn_file_actions_adddup2(actions.get(), nullOut.get(), 1);
  posix_spawn_file_actions_adddup2(actions.get(), nullOut.get(), 2);

  sigset_t noSignals;
  sigemptyset(&noSignals);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  // A session of its own: our terminal's signals do not reach it.
  posix_spawnattr_setflags(attrs.get(), POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setsigmask(attrs.get(), &noSignals);
  posix_spawnattr_setsigdefault(attrs.get(), &defaults);

  const std::string argv0(program);
  std::vector<char*> argv = argvOf(argv0, args);
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, path.c_str(), actions.get(), attrs.get(), argv.data(), environ);
  if (rc != 0) return "start " + quoted(path) + ": " + errnoText(rc);

  // Not waited for, but reaped when it ends, so it never lingers as a zombie.
  std::thread([pid] { waitChild(pid); }).detach();
  return {};
}

}  // namespace kv
