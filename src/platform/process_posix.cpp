// Child processes on Linux: posix_spawn into a process group of its own, one pipe
// for standard output and standard error, and a single poll() loop that watches the
// pipe, the child's exit and the deadline together. A run is five steps: spawn,
// pump until the deadline, end the child's whole tree and drain, reap, classify the
// error.
//
// A process the child starts can leave the group (setsid, setpgid), so the group
// alone does not hold the tree. The program is a child subreaper: whatever the
// child's tree orphans is adopted by the program rather than by init, so it stays
// within reach. At the end of a call the tree (the child's descendants through
// /proc's parent links, and adopted processes still holding the call's output) is
// stopped, then killed and reaped. An adopted process that no running call can be
// told apart by is ended once no call runs any more.
#include "platform/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/interrupt.h"
#include "platform/process_common.h"

namespace kv {

namespace {

using Clock = std::chrono::steady_clock;
using process_detail::CappedOutput;
using process_detail::CollectedEnd;
using process_detail::GroupSlot;
using process_detail::WaitEnd;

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

// Blocks SIGINT, SIGTERM and SIGHUP in this thread while a child is started and
// registered, so the interrupt handler never runs here half-way through (it runs
// on another thread and waits for the registration instead).
class InterruptsBlocked {
 public:
  InterruptsBlocked() {
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigaddset(&block, SIGTERM);
    sigaddset(&block, SIGHUP);
    ::pthread_sigmask(SIG_BLOCK, &block, &saved_);
  }
  ~InterruptsBlocked() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  InterruptsBlocked(const InterruptsBlocked&) = delete;
  InterruptsBlocked& operator=(const InterruptsBlocked&) = delete;

 private:
  sigset_t saved_{};
};

std::string quoted(std::string_view s) {
  std::string out = "\"";
  out += s;
  out += '"';
  return out;
}

// strerror and strsignal may share a buffer between threads; these do not.
std::string errnoText(int err) {
  char buffer[256];
  return ::strerror_r(err, buffer, sizeof buffer);
}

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

Fd openNull(int flags) { return aboveStdio(Fd(::open("/dev/null", flags | O_CLOEXEC))); }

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
    const char* name = ::sigdescr_np(WTERMSIG(status));
    std::string text = name != nullptr ? name : "signal " + std::to_string(WTERMSIG(status));
    for (char& c : text) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return "signal: " + text;
  }
  return "wait status " + std::to_string(status);
}

// Where the child's three standard handles go, and how it is set apart from us.
struct SpawnPlan {
  int input = -1;
  int output = -1;          // standard output (and standard error when `errors` is -1)
  int errors = -1;          // standard error apart
  bool ownSession = false;  // a session of its own, else a process group of its own
};

// The one spawn set-up of both kinds of start. Every descriptor of ours is
// close-on-exec, so the child gets exactly the three it is given here.
std::string spawnChild(const std::string& path, std::string_view program, const std::vector<std::string>& args,
                       const SpawnPlan& plan, pid_t& pid) {
  SpawnActions actions;
  SpawnAttrs attrs;
  if (!actions.ok() || !attrs.ok()) return "start " + quoted(path) + ": cannot prepare the process attributes";
  posix_spawn_file_actions_adddup2(actions.get(), plan.input, 0);
  posix_spawn_file_actions_adddup2(actions.get(), plan.output, 1);
  posix_spawn_file_actions_adddup2(actions.get(), plan.errors >= 0 ? plan.errors : plan.output, 2);

  sigset_t noSignals;
  sigemptyset(&noSignals);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  const short grouping = plan.ownSession ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP;
  posix_spawnattr_setflags(attrs.get(), static_cast<short>(grouping | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
  if (!plan.ownSession) posix_spawnattr_setpgroup(attrs.get(), 0);  // a new group led by the child
  posix_spawnattr_setsigmask(attrs.get(), &noSignals);
  posix_spawnattr_setsigdefault(attrs.get(), &defaults);

  const std::string argv0(program);
  std::vector<char*> argv = argvOf(argv0, args);
  const int rc = ::posix_spawn(&pid, path.c_str(), actions.get(), attrs.get(), argv.data(), environ);
  return rc == 0 ? std::string() : "start " + quoted(path) + ": " + errnoText(rc);
}

// ---- The processes the program started, and the ones it adopted.

// The children this program started itself (runProcess's children until they are
// reaped, startDetached's until they end), the sessions of the detached starts
// (meant to outlive us, with everything they start), and the calls running. A
// spawn registers its child under the same lock that a sweep holds, so a sweep
// never takes a new child for an adopted leftover.
struct Children {
  std::mutex lock;
  std::set<pid_t> started;
  std::set<pid_t> detachedSessions;
  int runningCalls = 0;
};

// Never destroyed: a detached start's reaper thread may still take the lock while the
// program exits, after the statics are gone.
Children& children() {
  static Children* const c = new Children;
  return *c;
}

// Orphans of a child's tree come to the program, not to init.
void becomeSubreaper() {
  static std::once_flag once;
  std::call_once(once, [] { ::prctl(PR_SET_CHILD_SUBREAPER, 1L, 0L, 0L, 0L); });
}

// One line of /proc/<pid>/stat, the fields used here.
struct ProcEntry {
  pid_t pid = 0, ppid = 0, pgid = 0, sid = 0;
};

// The processes /proc shows now. A process that ends while it is read is left out.
std::vector<ProcEntry> processTable() {
  std::vector<ProcEntry> table;
  DIR* dir = ::opendir("/proc");
  if (dir == nullptr) return table;
  while (const dirent* e = ::readdir(dir)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    std::ifstream in(std::string("/proc/") + e->d_name + "/stat");
    std::string line;
    if (!std::getline(in, line)) continue;
    // "pid (comm) state ppid pgrp session ...": comm may hold spaces and ')'.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(line.substr(close + 1));
    char state = 0;
    long ppid = 0, pgid = 0, sid = 0;
    if (!(fields >> state >> ppid >> pgid >> sid)) continue;
    table.push_back(ProcEntry{static_cast<pid_t>(pid), static_cast<pid_t>(ppid), static_cast<pid_t>(pgid),
                              static_cast<pid_t>(sid)});
  }
  ::closedir(dir);
  return table;
}

// Whether process `pid` holds a descriptor on the pipe `pipeName` ("pipe:[inode]").
bool holdsPipe(pid_t pid, const std::string& pipeName) {
  const std::string fdDir = "/proc/" + std::to_string(pid) + "/fd";
  DIR* dir = ::opendir(fdDir.c_str());
  if (dir == nullptr) return false;
  bool found = false;
  char target[64];
  while (const dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const ssize_t n = ::readlinkat(::dirfd(dir), e->d_name, target, sizeof target);
    if (n > 0 && std::string_view(target, static_cast<std::size_t>(n)) == pipeName) {
      found = true;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

// The name /proc gives the pipe behind a descriptor, or "" when it cannot be read.
std::string pipeNameOf(int fd) {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return {};
  return "pipe:[" + std::to_string(st.st_ino) + "]";
}

// Which processes a tree holds: the roots it is given by the caller's rule, and
// every descendant of them through the parent links.
using RootRule = std::function<bool(const ProcEntry&)>;

// Stops the tree (SIGSTOP, so none of it can start more) and looks again until
// nothing new turns up; returns it parents first. `exclude` is never touched.
std::vector<pid_t> stopTree(const RootRule& isRoot, pid_t exclude) {
  std::vector<pid_t> tree;
  std::set<pid_t> seen;
  for (int round = 0; round < 100; ++round) {
    const std::vector<ProcEntry> table = processTable();
    std::unordered_map<pid_t, std::vector<pid_t>> childrenOf;
    std::vector<pid_t> queue;
    for (const ProcEntry& e : table) {
      if (e.pid == exclude) continue;
      childrenOf[e.ppid].push_back(e.pid);
      if (isRoot(e)) queue.push_back(e.pid);
    }
    for (pid_t p : tree) queue.push_back(p);
    bool grew = false;
    for (std::size_t i = 0; i < queue.size(); ++i) {
      const pid_t p = queue[i];
      if (p != exclude && seen.insert(p).second) {
        ::kill(p, SIGSTOP);
        tree.push_back(p);
        grew = true;
      }
      const auto kids = childrenOf.find(p);
      if (kids == childrenOf.end()) continue;
      for (pid_t k : kids->second) {
        if (!seen.contains(k)) queue.push_back(k);
      }
    }
    if (!grew) break;
  }
  return tree;
}

// Kills a stopped tree and reaps each process once it has come to the program
// (a process comes to us when its parent, also killed, has ended). Gives up after
// a second; anything left is reaped by a later sweep.
void killAndReap(const std::vector<pid_t>& tree) {
  for (pid_t p : tree) ::kill(p, SIGKILL);
  std::vector<pid_t> pending = tree;
  const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(1);
  while (!pending.empty()) {
    std::vector<pid_t> left;
    for (pid_t p : pending) {
      int status = 0;
      const pid_t r = ::waitpid(p, &status, WNOHANG);
      if (r == p) continue;
      // Not ours yet (its parent is still ending), or still dying.
      if (r == 0 || (r < 0 && errno == ECHILD && ::kill(p, 0) == 0) || (r < 0 && errno == EINTR)) left.push_back(p);
    }
    pending.swap(left);
    if (pending.empty() || Clock::now() >= giveUp) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Ends the tree of the call whose child is `root` (alive or not yet reaped, so its
// id and its group's stay its own): the root's descendants, the group, and the
// processes the program adopted that still hold the call's output pipe, with
// their descendants. Done under the children lock: a child another thread is
// starting holds every descriptor of ours until its exec, this pipe's included.
std::vector<pid_t> stopCallTree(pid_t root, const std::string& pipeName) {
  const pid_t self = ::getpid();
  const std::lock_guard<std::mutex> guard(children().lock);
  const std::set<pid_t>& started = children().started;
  return stopTree(
      [&](const ProcEntry& e) {
        if (e.pid == root || e.ppid == root || e.pgid == root) return true;
        return !pipeName.empty() && e.ppid == self && !started.contains(e.pid) && holdsPipe(e.pid, pipeName);
      },
      root);
}

// With no call running (the children lock held): every process the program
// adopted that is not in its process group and not of a detached start's session
// is a leftover of some call's tree, ended now with its descendants.
void sweepLeftovers(const Children& c) {
  const pid_t self = ::getpid();
  const pid_t ownGroup = ::getpgrp();
  const std::vector<pid_t> tree = stopTree(
      [&](const ProcEntry& e) {
        return e.ppid == self && e.pgid != ownGroup && !c.started.contains(e.pid) &&
               !c.detachedSessions.contains(e.sid);
      },
      self);
  killAndReap(tree);
}

int pollMillis(Clock::duration d) {
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(d).count();
  if (ms < 0) return 0;
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

// A started child of runProcess: its id (which is also its group's), the read end
// of its output pipe and its slot in the interrupt table.
struct RunningChild {
  pid_t pid = 0;
  Fd output;
  Fd errors;  // standard error's read end when it is kept apart
  GroupSlot slot;
};

// A pipe whose two ends sit above the standard descriptors, close-on-exec.
std::string makePipe(Fd& readEnd, Fd& writeEnd) {
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) return "pipe: " + errnoText(errno);
  readEnd = aboveStdio(Fd(p[0]));
  writeEnd = aboveStdio(Fd(p[1]));
  if (!readEnd.valid() || !writeEnd.valid()) return "pipe: " + errnoText(errno);
  return {};
}

// Step 1: the pipe, the null input and the spawn, registered for the interrupt
// clean-up before any signal can come in between.
std::string spawnStep(const std::string& path, std::string_view program, const std::vector<std::string>& args,
                      ErrorStream errors, RunningChild& child) {
  Fd nullIn = openNull(O_RDONLY);
  if (!nullIn.valid()) return "open /dev/null: " + errnoText(errno);
  Fd readEnd, writeEnd, errorRead, errorWrite;
  if (std::string e = makePipe(readEnd, writeEnd); !e.empty()) return e;
  if (errors == ErrorStream::Apart) {
    if (std::string e = makePipe(errorRead, errorWrite); !e.empty()) return e;
  }

  const InterruptsBlocked blocked;
  if (child.slot.reserve() == GroupSlot::Reserve::ending) return "start " + quoted(path) + ": the program is ending";
  std::string error;
  {
    Children& c = children();
    const std::lock_guard<std::mutex> guard(c.lock);
    const int errorEnd = errorWrite.valid() ? errorWrite.get() : -1;
    error = spawnChild(path, program, args, SpawnPlan{nullIn.get(), writeEnd.get(), errorEnd, false}, child.pid);
    if (error.empty()) {
      c.started.insert(child.pid);
      ++c.runningCalls;
    }
  }
  if (!error.empty()) {
    child.slot.release();
    return error;
  }
  child.slot.publish(child.pid);
  // Only the child may hold the write end now, so its end (and its children's)
  // is the end of the stream.
  child.output = std::move(readEnd);
  child.errors = std::move(errorRead);
  return {};
}

// Tells the poll loop when the child has ended without reaping it: until we reap,
// its id (and its group's) cannot be reused, so killing the group stays safe. A
// pidfd becomes readable at the exit; without one (kernels before 5.3) the loop
// looks every few milliseconds.
class ExitWatch {
 public:
  explicit ExitWatch(pid_t pid) : pid_(pid) {
#ifdef SYS_pidfd_open
    pidfd_.reset(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));  // close-on-exec by default
#endif
  }

  int fd() const { return pidfd_.get(); }

  // Whether the child has ended (without collecting it).
  bool ended() const {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) < 0) {
      if (errno != EINTR) return true;  // nothing left to wait for
    }
    return info.si_pid == pid_;
  }

  // Collects the exit status; blocks until the child has ended.
  int reap() const {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) {
      if (errno != EINTR) return 0;
    }
    return status;
  }

 private:
  pid_t pid_;
  Fd pidfd_;
};

// Step 2: reads the pipes into `out` (and standard error kept apart into `errors`)
// and watches the child's end until both the child and its output have ended, the
// deadline passes, or the child has been gone kExitGrace while something it started
// still holds the output open.
class Pump {
 public:
  Pump(const RunningChild& child, const ExitWatch& watch, CappedOutput& out, CappedOutput& errors)
      : watch_(watch),
        streams_{Stream{child.output.get(), &out, false}, Stream{child.errors.get(), &errors, !child.errors.valid()}} {}

  bool exited() const { return exited_; }
  const std::string& error() const { return error_; }

  WaitEnd run(Clock::time_point deadline) {
    Clock::time_point until = deadline;
    while (!(exited_ && streamsEnded())) {
      const Clock::duration remaining = until - Clock::now();
      if (remaining <= Clock::duration::zero()) return until < deadline ? WaitEnd::exitGrace : WaitEnd::deadline;
      pollfd fds[3];
      Stream* polled[3] = {nullptr, nullptr, nullptr};
      nfds_t count = 0;
      int exitSlot = -1;
      for (Stream& stream : streams_) {
        if (stream.ended) continue;
        polled[count] = &stream;
        fds[count++] = pollfd{stream.fd, POLLIN, 0};
      }
      int wait = pollMillis(remaining);
      if (!exited_) {
        if (watch_.fd() >= 0) {
          exitSlot = static_cast<int>(count);
          fds[count++] = pollfd{watch_.fd(), POLLIN, 0};
        } else {
          wait = std::min(wait, 5);
        }
      }
      const int ready = ::poll(fds, count, wait);
      if (ready < 0) {
        if (errno == EINTR) continue;
        error_ = "poll: " + errnoText(errno);
        return WaitEnd::failed;
      }
      for (nfds_t i = 0; i < count; ++i) {
        if (polled[i] != nullptr && fds[i].revents != 0) polled[i]->ended = !readSome(*polled[i]);
      }
      if (!exited_ && (exitSlot >= 0 ? fds[exitSlot].revents != 0 : watch_.ended())) {
        exited_ = true;
        until = std::min(deadline, Clock::now() + process_detail::kExitGrace);
      }
    }
    return WaitEnd::finished;
  }

  // Step 3's second half: what the pipes still give within the drain grace.
  void drain() {
    const Clock::time_point until = Clock::now() + process_detail::kDrainGrace;
    for (Stream& stream : streams_) {
      while (!stream.ended) {
        const Clock::duration left = until - Clock::now();
        if (left <= Clock::duration::zero()) return;
        pollfd fd{stream.fd, POLLIN, 0};
        const int ready = ::poll(&fd, 1, pollMillis(left));
        if (ready < 0 && errno != EINTR) break;
        if (ready > 0) stream.ended = !readSome(stream);
      }
    }
  }

 private:
  struct Stream {
    int fd = -1;
    CappedOutput* into = nullptr;
    bool ended = false;
  };

  bool streamsEnded() const { return streams_[0].ended && streams_[1].ended; }

  // Reads what is there; false at the end of the stream or on an error.
  bool readSome(Stream& stream) {
    char buf[65536];
    while (true) {
      const ssize_t n = ::read(stream.fd, buf, sizeof buf);
      if (n > 0) {
        stream.into->append(buf, static_cast<std::size_t>(n));
        return true;
      }
      if (n == 0) return false;
      if (errno == EINTR) continue;
      if (errno == EAGAIN) return true;
      if (error_.empty()) error_ = "read output: " + errnoText(errno);
      return false;
    }
  }

  const ExitWatch& watch_;
  Stream streams_[2];
  bool exited_ = false;
  std::string error_;
};

// Step 3's first half: ends the child, everything in its group, and the rest of
// its tree, stopped first. Returns the tree for the reaping.
std::vector<pid_t> endTree(pid_t pid, const std::string& pipeName) {
  ::kill(pid, SIGSTOP);
  std::vector<pid_t> tree = stopCallTree(pid, pipeName);
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);  // in case it left its group
  for (pid_t p : tree) ::kill(p, SIGKILL);
  return tree;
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
                          std::chrono::milliseconds limit, ErrorStream errors) {
  const Clock::time_point deadline = Clock::now() + limit;
  ProcessOutcome outcome;
  ignoreSigpipe();

  std::string lookupError;
  const std::string path = findExecutable(program, lookupError);
  if (!lookupError.empty()) {
    outcome.error = lookupError;
    outcome.kind = RunError::NotStarted;
    return outcome;
  }

  becomeSubreaper();
  RunningChild child;
  outcome.error = spawnStep(path, program, args, errors, child);
  if (!outcome.error.empty()) {
    outcome.kind = RunError::NotStarted;
    return outcome;
  }

  const ExitWatch watch(child.pid);
  CappedOutput output;
  CappedOutput errorOutput;
  Pump pump(child, watch, output, errorOutput);
  const WaitEnd end = pump.run(deadline);
  const bool timedOut = Clock::now() >= deadline;

  // Whatever the end, nothing the child started outlives the call: out of time, the
  // wait failed, or the child is gone and something it started still holds the
  // output, or something it started runs on without the output. End all of them,
  // then take what the pipe still holds.
  const std::vector<pid_t> tree = endTree(child.pid, pipeNameOf(child.output.get()));
  if (end != WaitEnd::finished) pump.drain();
  child.slot.release();
  const int status = watch.reap();
  killAndReap(tree);
  {
    Children& c = children();
    const std::lock_guard<std::mutex> guard(c.lock);
    c.started.erase(child.pid);
    if (--c.runningCalls == 0) sweepLeftovers(c);
  }

  CollectedEnd collected;
  collected.timedOut = timedOut;
  collected.overflow = output.overflow();
  collected.exitError = describeStatus(status);
  collected.collectError = pump.error();
  outcome.output = output.take();
  outcome.errorOutput = errorOutput.take();
  process_detail::setOutcomeError(collected, outcome.error, outcome.kind);
  return outcome;
}

std::string startDetached(std::string_view program, const std::vector<std::string>& args) {
  ignoreSigpipe();
  std::string lookupError;
  const std::string path = findExecutable(program, lookupError);
  if (!lookupError.empty()) return lookupError;

  Fd nullIn = openNull(O_RDONLY);
  Fd nullOut = openNull(O_WRONLY);
  if (!nullIn.valid() || !nullOut.valid()) return "open /dev/null: " + errnoText(errno);

  // A session of its own: our terminal's signals do not reach it, and the
  // interrupt clean-up leaves it alone (it is meant to outlive us).
  pid_t pid = 0;
  std::string error;
  {
    Children& c = children();
    const std::lock_guard<std::mutex> guard(c.lock);
    error = spawnChild(path, program, args, SpawnPlan{nullIn.get(), nullOut.get(), -1, true}, pid);
    if (error.empty()) {
      c.started.insert(pid);
      c.detachedSessions.insert(pid);  // its session: a sweep leaves what it starts alone
    }
  }
  if (!error.empty()) return error;

  // Not waited for, but reaped when it ends, so it never lingers as a zombie.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const std::lock_guard<std::mutex> guard(children().lock);
    children().started.erase(pid);
  }).detach();
  return {};
}

}  // namespace kv
