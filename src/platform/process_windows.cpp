// Child processes on Windows: the program is found on PATH by us and passed as the
// application name, its output and errors go to one pipe that we read with
// overlapped I/O, and it runs in a job object so a time limit ends everything it
// started as well. A run is four steps: spawn, pump until the deadline, kill and
// drain, classify the error.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/interrupt.h"
#include "platform/process.h"
#include "platform/process_common.h"
#include "platform/win32.h"
#include "platform/winargs.h"

namespace kv {

namespace {

using Clock = std::chrono::steady_clock;
using process_detail::CappedOutput;
using process_detail::CollectedEnd;
using process_detail::WaitEnd;

constexpr DWORD kReadChunk = 65536;

// The attribute list of a child's creation: inheritance limited to the handles we
// name and, when a job is given, the job the child is created in. A child created
// in its job is in it from its first instant, so no moment exists in which our end
// (even by TerminateProcess) would leave it outside the job and alive.
class StartAttributes {
 public:
  StartAttributes(std::vector<HANDLE> handles, HANDLE job) : handles_(std::move(handles)), job_(job) {
    const DWORD count = job_ != nullptr ? 2 : 1;
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, count, 0, &size);
    storage_.resize(size);
    if (size == 0 || !InitializeProcThreadAttributeList(get(), count, 0, &size)) return;
    initialised_ = true;
    ok_ = UpdateProcThreadAttribute(get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                    handles_.size() * sizeof(HANDLE), nullptr, nullptr) != FALSE;
    // Windows before 10 has no job list; the caller then puts the child in its job
    // after the creation.
    inJob_ = ok_ && job_ != nullptr &&
             UpdateProcThreadAttribute(get(), 0, PROC_THREAD_ATTRIBUTE_JOB_LIST, &job_, sizeof job_, nullptr,
                                       nullptr) != FALSE;
  }
  StartAttributes(const StartAttributes&) = delete;
  StartAttributes& operator=(const StartAttributes&) = delete;
  ~StartAttributes() {
    if (initialised_) DeleteProcThreadAttributeList(get());
  }
  bool ok() const { return ok_; }
  // Whether the child will be created in the job.
  bool createsInJob() const { return inJob_; }
  LPPROC_THREAD_ATTRIBUTE_LIST get() { return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data()); }

 private:
  std::vector<HANDLE> handles_;
  HANDLE job_;  // the attribute points here, so it lives as long as the list
  std::vector<unsigned char> storage_;
  bool initialised_ = false;
  bool ok_ = false;
  bool inJob_ = false;
};

// Job lists still to be refused for a test (refuseJobListsForTests).
std::atomic<int> g_jobListRefusals{0};

bool takeJobListRefusal() {
  int left = g_jobListRefusals.load();
  while (left > 0) {
    if (g_jobListRefusals.compare_exchange_weak(left, left - 1)) return true;
  }
  return false;
}

std::string quoted(std::string_view s) {
  std::string out = "\"";
  out += s;
  out += '"';
  return out;
}

std::wstring environmentVariable(const wchar_t* name) {
  std::wstring value(256, L'\0');
  while (true) {
    const DWORD n = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) return {};
    if (n < value.size()) {
      value.resize(n);
      return value;
    }
    value.resize(n);  // n is the size needed, terminator included
  }
}

bool isRegularFile(const std::wstring& path) {
  const DWORD attrs = GetFileAttributesW(path.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool isAbsolute(std::wstring_view p) {
  if (p.size() >= 3 && ((p[0] >= L'A' && p[0] <= L'Z') || (p[0] >= L'a' && p[0] <= L'z')) && p[1] == L':' &&
      (p[2] == L'\\' || p[2] == L'/')) {
    return true;
  }
  return p.size() >= 2 && (p[0] == L'\\' || p[0] == L'/') && (p[1] == L'\\' || p[1] == L'/');
}

struct FileId {
  DWORD volume = 0;
  DWORD indexHigh = 0;
  DWORD indexLow = 0;
  bool operator==(const FileId&) const = default;
};

bool fileIdentity(const std::wstring& path, FileId& id) {
  Handle file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.get(), &info)) return false;
  id = FileId{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  return true;
}

bool equalsAsciiFold(std::wstring_view a, std::wstring_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](wchar_t x, wchar_t y) {
    const auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; };
    return lower(x) == lower(y);
  });
}

// Some installers cut PATH short, and Windows' own programs are then missing from
// it. The program needs two of them, PowerShell and cmd.exe. For these two, this
// returns their path in the system directory, where Windows keeps them. For any
// other file, or when the file is not there, it returns an empty string.
std::wstring systemFallback(const std::wstring& file) {
  const wchar_t* under = nullptr;
  if (equalsAsciiFold(file, L"powershell.exe")) {
    under = L"\\WindowsPowerShell\\v1.0\\powershell.exe";
  } else if (equalsAsciiFold(file, L"cmd.exe")) {
    under = L"\\cmd.exe";
  } else {
    return {};
  }
  wchar_t dir[MAX_PATH];
  const UINT n = GetSystemDirectoryW(dir, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return {};
  std::wstring candidate(dir, n);
  if (candidate.back() == L'\\') candidate.pop_back();
  candidate += under;
  return isRegularFile(candidate) ? candidate : std::wstring();
}

// Finds the file in PATH (then, for PowerShell and cmd.exe, in the system
// directory) and returns its wide path; findExecutable gives callers the UTF-8 form.
std::wstring lookPath(std::string_view name, std::string& error) {
  error.clear();
  const std::string shown = quoted(name);
  if (name.empty()) {
    error = "exec: \"\": executable file not found in %PATH%";
    return {};
  }
  std::wstring file = wide(name);
  if (file.find_first_of(L"\\/:") != std::wstring::npos) {
    // A path is taken as given when it is absolute; a relative one would depend
    // on the current directory, which is never searched.
    if (!isAbsolute(file)) {
      error = "exec: " + shown + ": relative paths are not run";
      return {};
    }
    if (!isRegularFile(file)) {
      error = "exec: " + shown + ": executable file not found";
      return {};
    }
    return file;
  }
  // A bare name without an extension means the .exe of that name.
  if (file.find(L'.') == std::wstring::npos) file += L".exe";

  std::wstring found;
  const std::wstring pathVar = environmentVariable(L"PATH");
  std::size_t start = 0;
  while (start <= pathVar.size()) {
    std::size_t end = pathVar.find(L';', start);
    if (end == std::wstring::npos) end = pathVar.size();
    std::wstring dir = pathVar.substr(start, end - start);
    start = end + 1;
    if (dir.size() >= 2 && dir.front() == L'"' && dir.back() == L'"') dir = dir.substr(1, dir.size() - 2);
    // Empty and relative entries would mean the current directory: skipped.
    if (dir.empty() || !isAbsolute(dir)) continue;
    if (dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';
    std::wstring candidate = dir + file;
    if (isRegularFile(candidate)) {
      found = std::move(candidate);
      break;
    }
  }

  if (found.empty()) found = systemFallback(file);

  // A file of that name in the current directory is refused unless it is the very
  // file found on PATH: someone may have planted it there.
  if (isRegularFile(file)) {
    FileId here;
    FileId there;
    if (found.empty() || !fileIdentity(file, here) || !fileIdentity(found, there) || !(here == there)) {
      error = "exec: " + quoted(narrow(file)) + ": refusing to run a file of that name in the current directory";
      return {};
    }
  }
  if (found.empty()) error = "exec: " + quoted(narrow(file)) + ": executable file not found in %PATH%";
  return found;
}

Handle openNul(DWORD access) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return Handle(CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
}

// One overlapped read at a time on the pipe's read end. The destructor cancels a
// read still in flight and waits for it, so the buffer outlives the I/O.
class PipeReader {
 public:
  PipeReader(Handle pipe, Handle event) : pipe_(std::move(pipe)), event_(std::move(event)), buffer_(kReadChunk) {
    overlapped_.hEvent = event_.get();
  }
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;
  ~PipeReader() { cancel(); }

  bool ended() const { return ended_; }
  bool pending() const { return pending_; }
  HANDLE event() const { return event_.get(); }
  const std::string& error() const { return error_; }

  // Starts a read; data that is already there is appended at once.
  void start(CappedOutput& out) {
    if (ended_ || pending_) return;
    DWORD got = 0;
    if (ReadFile(pipe_.get(), buffer_.data(), kReadChunk, nullptr, &overlapped_)) {
      if (GetOverlappedResult(pipe_.get(), &overlapped_, &got, FALSE)) {
        out.append(buffer_.data(), got);
      } else {
        fail(GetLastError());
      }
      return;
    }
    const DWORD code = GetLastError();
    if (code == ERROR_IO_PENDING) {
      pending_ = true;
    } else {
      fail(code);
    }
  }

  // Takes the result of the read in flight after its event was signalled.
  void finish(CappedOutput& out) {
    if (!pending_) return;
    pending_ = false;
    DWORD got = 0;
    if (GetOverlappedResult(pipe_.get(), &overlapped_, &got, FALSE)) {
      out.append(buffer_.data(), got);
    } else {
      fail(GetLastError());
    }
  }

  // Gives up on the read in flight; anything it had already received is kept.
  void cancel(CappedOutput* out = nullptr) {
    if (!pending_) return;
    pending_ = false;
    CancelIoEx(pipe_.get(), &overlapped_);
    DWORD got = 0;
    if (GetOverlappedResult(pipe_.get(), &overlapped_, &got, TRUE) && out != nullptr) {
      out->append(buffer_.data(), got);
    }
  }

 private:
  void fail(DWORD code) {
    ended_ = true;
    // The last writer closing its end is the normal end of the stream.
    if (code != ERROR_BROKEN_PIPE && code != ERROR_HANDLE_EOF && code != ERROR_PIPE_NOT_CONNECTED) {
      error_ = "read output: " + systemMessage(code);
    }
  }

  Handle pipe_;
  Handle event_;
  std::vector<char> buffer_;
  OVERLAPPED overlapped_{};
  bool pending_ = false;
  bool ended_ = false;
  std::string error_;
};

// An anonymous pipe cannot do overlapped I/O, so the pipe is a named one with a
// name nobody else uses; only the first instance may be created under it.
bool makeOutputPipe(Handle& readEnd, Handle& writeEnd, std::string& error) {
  static std::atomic<unsigned> serial{0};
  const std::wstring name = L"\\\\.\\pipe\\kvor-vozovod-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(serial.fetch_add(1)) + L"-" + std::to_wstring(GetTickCount64());
  readEnd = Handle(CreateNamedPipeW(
      name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, kReadChunk, 0, nullptr));
  if (!readEnd.valid()) {
    error = "create pipe: " + systemMessage(GetLastError());
    return false;
  }
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  writeEnd =
      Handle(CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!writeEnd.valid()) {
    error = "open pipe: " + systemMessage(GetLastError());
    return false;
  }
  return true;
}

DWORD waitMillis(Clock::duration d) {
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(d).count();
  if (ms <= 0) return 0;
  return ms >= static_cast<long long>(INFINITE) ? INFINITE - 1 : static_cast<DWORD>(ms);
}

// The one spawn set-up of both kinds of start: the child inherits exactly its own
// standard handles (a handle list), so a child started by another thread at the
// same moment never gets our pipe's write end, nor ours its. With a job, the child
// is created in it where the system can (createdInJob says whether it was).
// Returns 0 or the system's error code.
DWORD spawnChild(const std::wstring& path, const std::vector<std::string>& args, HANDLE input, HANDLE output,
                 HANDLE errors, DWORD flags, HANDLE job, bool& createdInJob, PROCESS_INFORMATION& info) {
  std::vector<HANDLE> handles{input};
  if (output != input) handles.push_back(output);
  if (errors != input && errors != output) handles.push_back(errors);
  std::wstring commandLine = wide(buildWindowsCommandLine(narrow(path), args));
  const DWORD allFlags = flags | CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT;
  // A job list the system refuses (our process sits in a launcher's job that cannot
  // hold a nested one) fails the creation itself: then once more without it, and the
  // caller puts the child in its job afterwards where it can, as on systems without
  // the job list.
  for (HANDLE listedJob = job;; listedJob = nullptr) {
    StartAttributes attributes(handles, listedJob);
    if (!attributes.ok()) return GetLastError();

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input;
    startup.StartupInfo.hStdOutput = output;
    startup.StartupInfo.hStdError = errors;
    startup.lpAttributeList = attributes.get();

    std::wstring line = commandLine;  // CreateProcessW may write into it
    const bool refused = attributes.createsInJob() && takeJobListRefusal();
    if (!refused && CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, TRUE, allFlags, nullptr, nullptr,
                                   &startup.StartupInfo, &info)) {
      createdInJob = attributes.createsInJob();
      return 0;
    }
    const DWORD code = refused ? static_cast<DWORD>(ERROR_ACCESS_DENIED) : GetLastError();
    if (!attributes.createsInJob()) return code;
  }
}

// A job registered with the interrupt clean-up for as long as it lives.
class JobRegistration {
 public:
  JobRegistration() = default;
  ~JobRegistration() {
    if (job_ != nullptr) process_detail::unregisterJob(job_);
  }
  JobRegistration(const JobRegistration&) = delete;
  JobRegistration& operator=(const JobRegistration&) = delete;
  void set(HANDLE job) {
    job_ = job;
    process_detail::registerJob(job);
  }

 private:
  HANDLE job_ = nullptr;
};

// A started child of runProcess. The registration is declared after the job so it
// ends first: the clean-up must never see a closed (and perhaps reused) handle.
struct RunningChild {
  Handle process;
  Handle job;
  JobRegistration registration;
  bool inJob = false;
  Handle output;
  Handle outputEvent;
  Handle errors;  // standard error's read end when it is kept apart
  Handle errorsEvent;
};

// Step 1: the pipe and the null input, the child created suspended in a job that
// ends the whole tree on expiry and whatever is left of it when the handle closes
// (our end included), then resumed. Where the system cannot create it in the job,
// it is put there right after; should it not go into the job at all, the child
// alone is ended on expiry.
std::string spawnStep(const std::wstring& path, const std::vector<std::string>& args, ErrorStream errors,
                      RunningChild& child) {
  const std::string startPrefix = "start " + quoted(narrow(path)) + ": ";
  Handle nul = openNul(GENERIC_READ);
  if (!nul.valid()) return "open NUL: " + systemMessage(GetLastError());
  Handle writeEnd;
  Handle errorWrite;
  std::string error;
  if (!makeOutputPipe(child.output, writeEnd, error)) return error;
  child.outputEvent = Handle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!child.outputEvent.valid()) return "create event: " + systemMessage(GetLastError());
  if (errors == ErrorStream::Apart) {
    if (!makeOutputPipe(child.errors, errorWrite, error)) return error;
    child.errorsEvent = Handle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!child.errorsEvent.valid()) return "create event: " + systemMessage(GetLastError());
  }

  child.job = Handle(CreateJobObjectW(nullptr, nullptr));
  bool jobReady = false;
  if (child.job.valid()) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    jobReady = SetInformationJobObject(child.job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits) != 0;
  }

  PROCESS_INFORMATION info{};
  {
    // From the creation until the job is registered, the console control handler
    // waits for us rather than miss this child.
    const process_detail::SpawnGate gate;
    bool createdInJob = false;
    HANDLE errorEnd = errorWrite.valid() ? errorWrite.get() : writeEnd.get();
    const DWORD code = spawnChild(path, args, nul.get(), writeEnd.get(), errorEnd, CREATE_SUSPENDED,
                                  jobReady ? child.job.get() : nullptr, createdInJob, info);
    if (code != 0) return startPrefix + systemMessage(code);
    child.process = Handle(info.hProcess);
    child.inJob = createdInJob || (jobReady && AssignProcessToJobObject(child.job.get(), child.process.get()));
    if (child.inJob) child.registration.set(child.job.get());
  }
  Handle thread(info.hThread);
  // The child holds its own copies now; ours would keep the pipe open for ever.
  writeEnd.reset();
  errorWrite.reset();
  nul.reset();
  if (ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
    const DWORD code = GetLastError();
    TerminateProcess(child.process.get(), 1);
    return startPrefix + systemMessage(code);
  }
  return {};
}

// Step 2: reads the pipes into `out` (and standard error kept apart into `errors`)
// and waits on the process, until both the child and its output have ended, the
// deadline passes, or the child has been gone kExitGrace while something it started
// still holds the output open.
class Pump {
 public:
  Pump(RunningChild& child, CappedOutput& out, CappedOutput& errors) : process_(child.process.get()) {
    readers_.push_back(
        Reader{std::make_unique<PipeReader>(std::move(child.output), std::move(child.outputEvent)), &out});
    if (child.errors.valid()) {
      readers_.push_back(
          Reader{std::make_unique<PipeReader>(std::move(child.errors), std::move(child.errorsEvent)), &errors});
    }
  }

  bool exited() const { return exited_; }
  const std::string& error() const {
    if (!waitError_.empty()) return waitError_;
    for (const Reader& r : readers_) {
      if (!r.pipe->error().empty()) return r.pipe->error();
    }
    return waitError_;
  }

  WaitEnd run(Clock::time_point deadline) {
    Clock::time_point until = deadline;
    const auto stopped = [&] { return until < deadline ? WaitEnd::exitGrace : WaitEnd::deadline; };
    while (!(exited_ && readersEnded())) {
      bool readAtOnce = false;
      for (Reader& r : readers_) {
        r.pipe->start(*r.into);
        if (!r.pipe->pending() && !r.pipe->ended()) readAtOnce = true;
      }
      if (readAtOnce) {
        // Data was there at once; read on, but keep an eye on the clock.
        if (Clock::now() >= until) return stopped();
        continue;
      }
      const Clock::duration remaining = until - Clock::now();
      if (remaining <= Clock::duration::zero()) return stopped();
      HANDLE waits[3];
      Reader* waited[3] = {nullptr, nullptr, nullptr};
      DWORD count = 0;
      if (!exited_) waits[count++] = process_;
      for (Reader& r : readers_) {
        if (!r.pipe->pending()) continue;
        waited[count] = &r;
        waits[count++] = r.pipe->event();
      }
      if (count == 0) continue;
      const DWORD r = WaitForMultipleObjects(count, waits, FALSE, waitMillis(remaining));
      if (r == WAIT_TIMEOUT) continue;
      if (r >= WAIT_OBJECT_0 && r < WAIT_OBJECT_0 + count) {
        const DWORD slot = r - WAIT_OBJECT_0;
        if (waited[slot] == nullptr) {
          exited_ = true;
          until = std::min(deadline, Clock::now() + process_detail::kExitGrace);
        } else {
          waited[slot]->pipe->finish(*waited[slot]->into);
        }
        continue;
      }
      waitError_ = "wait: " + systemMessage(GetLastError());
      return WaitEnd::failed;
    }
    return WaitEnd::finished;
  }

  // Step 3's second half: what the pipes still give within the drain grace; a read
  // still in flight after that is given up.
  void drain() {
    const std::string saved = waitError_;
    run(Clock::now() + process_detail::kDrainGrace);
    waitError_ = saved;
    for (Reader& r : readers_) r.pipe->cancel(r.into);
  }

 private:
  struct Reader {
    std::unique_ptr<PipeReader> pipe;
    CappedOutput* into = nullptr;
  };

  bool readersEnded() const {
    for (const Reader& r : readers_) {
      if (!r.pipe->ended()) return false;
    }
    return true;
  }

  HANDLE process_;
  std::vector<Reader> readers_;
  bool exited_ = false;
  std::string waitError_;
};

}  // namespace

int process_detail::refuseJobListsForTests(int count) { return g_jobListRefusals.exchange(count); }

std::string findExecutable(std::string_view name, std::string& error) {
  const std::wstring path = lookPath(name, error);
  return error.empty() ? narrow(path) : std::string();
}

ProcessOutcome runProcess(std::string_view program, const std::vector<std::string>& args,
                          std::chrono::milliseconds limit, ErrorStream errors) {
  const Clock::time_point deadline = Clock::now() + limit;
  ProcessOutcome outcome;

  const std::wstring path = lookPath(program, outcome.error);
  if (!outcome.error.empty()) {
    outcome.kind = RunError::NotStarted;
    return outcome;
  }

  RunningChild child;
  outcome.error = spawnStep(path, args, errors, child);
  if (!outcome.error.empty()) {
    outcome.kind = RunError::NotStarted;
    return outcome;
  }

  CappedOutput output;
  CappedOutput errorOutput;
  Pump pump(child, output, errorOutput);
  const WaitEnd end = pump.run(deadline);
  const bool timedOut = Clock::now() >= deadline;

  if (end != WaitEnd::finished) {
    // Out of time, the wait failed, or the child is gone and something it started
    // still holds the output: end the tree, then take what the pipe still holds.
    if (child.inJob) {
      TerminateJobObject(child.job.get(), 1);
    } else {
      TerminateProcess(child.process.get(), 1);
    }
    pump.drain();
  }

  CollectedEnd collected;
  collected.timedOut = timedOut;
  collected.overflow = output.overflow();
  DWORD exitCode = 0;
  if (pump.exited() && GetExitCodeProcess(child.process.get(), &exitCode) && exitCode != 0) {
    collected.exitError = "exit status " + std::to_string(exitCode);
  }
  collected.collectError = pump.error();
  outcome.output = output.take();
  outcome.errorOutput = errorOutput.take();
  process_detail::setOutcomeError(collected, outcome.error, outcome.kind);
  return outcome;
}

std::string startDetached(std::string_view program, const std::vector<std::string>& args) {
  std::string error;
  const std::wstring path = lookPath(program, error);
  if (!error.empty()) return error;
  const std::string startPrefix = "start " + quoted(narrow(path)) + ": ";

  Handle nul = openNul(GENERIC_READ | GENERIC_WRITE);
  if (!nul.valid()) return "open NUL: " + systemMessage(GetLastError());

  // When we run inside a job that would end its members with it, the started
  // program leaves the job if the job allows that. It is meant to outlive us, so
  // the interrupt clean-up does not know it.
  for (DWORD extra : {static_cast<DWORD>(CREATE_BREAKAWAY_FROM_JOB), static_cast<DWORD>(0)}) {
    PROCESS_INFORMATION info{};
    bool createdInJob = false;
    const DWORD code = spawnChild(path, args, nul.get(), nul.get(), nul.get(), extra, nullptr, createdInJob, info);
    if (code == 0) {
      CloseHandle(info.hThread);
      CloseHandle(info.hProcess);
      return {};
    }
    if (extra == 0 || code != ERROR_ACCESS_DENIED) return startPrefix + systemMessage(code);
  }
  return startPrefix + "cannot start";
}

}  // namespace kv
