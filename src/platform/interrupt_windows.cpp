// The interrupt clean-up on Windows. Every child already runs in a job object that
// ends its members when the job's last handle closes, and the end of the program
// closes it whatever way the program ends. The console control handler (Ctrl+C,
// Ctrl+Break, closing the window, logoff, shutdown) ends the jobs straight away,
// before the process begins to exit, puts the user's console back as the console
// set-up found it, and then lets the default handler end the program as before.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "platform/interrupt.h"

namespace kv {

namespace {

// Spawns share the gate; the handler takes it alone, so it sees every child that
// has been created, and no new one is created after it.
std::shared_timed_mutex& spawnGate() {
  static std::shared_timed_mutex gate;
  return gate;
}

// How long the handler waits for process starts in flight. A start normally takes
// well under a second; one that hangs (a security product holding the new process,
// or, under Wine, a start whose half-made child caught the terminal's SIGINT and
// deadlocked before it could run) must not keep the user's console.
constexpr std::chrono::seconds kStartsWait{2};

std::mutex& jobsMutex() {
  static std::mutex m;
  return m;
}

std::vector<HANDLE>& jobs() {
  static std::vector<HANDLE> list;
  return list;
}

std::atomic<void (*)()> g_consoleRestore{nullptr};

BOOL WINAPI onConsoleControl(DWORD) {
  // Held until the program has ended: no child may start any more. When a start
  // does not finish in time, the known children are ended all the same; the one
  // being started is ended with the program's job handles, or never resumed.
  (void)spawnGate().try_lock_for(kStartsWait);
  {
    const std::lock_guard<std::mutex> lock(jobsMutex());
    for (HANDLE job : jobs()) TerminateJobObject(job, STATUS_CONTROL_C_EXIT);
  }
  if (void (*restore)() = g_consoleRestore.load()) restore();
  return FALSE;  // the next handler (the default one) ends the program
}

}  // namespace

void installInterruptCleanup() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Created before the handler can run, so it never constructs them itself.
    spawnGate();
    jobsMutex();
    jobs();
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
  });
}

void setInterruptConsoleRestore(void (*restore)()) { g_consoleRestore.store(restore); }

namespace process_detail {

SpawnGate::SpawnGate() { spawnGate().lock_shared(); }
SpawnGate::~SpawnGate() { spawnGate().unlock_shared(); }

void registerJob(void* job) {
  const std::lock_guard<std::mutex> lock(jobsMutex());
  jobs().push_back(job);
}

void unregisterJob(void* job) {
  const std::lock_guard<std::mutex> lock(jobsMutex());
  std::vector<HANDLE>& list = jobs();
  list.erase(std::remove(list.begin(), list.end(), job), list.end());
}

}  // namespace process_detail
}  // namespace kv
