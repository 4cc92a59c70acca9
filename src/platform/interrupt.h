// Ending the program while children run. Every child that runProcess starts is
// registered here for as long as it may be running, so whatever ends the program
// ends the child's whole tree with it:
//   POSIX: SIGINT, SIGTERM and SIGHUP (each only where its action is still the
//   default) kill the process group of every registered child, then take their
//   default action, so the program ends as it would have.
//   Windows: each child runs in a job object that ends its members when its last
//   handle closes, which the end of the program always does (Ctrl+C, closing the
//   window, TerminateProcess); the console control handler installed here ends
//   the jobs at once, before the program starts to exit.
#pragma once

namespace kv {

// Installs the handlers. Safe to call more than once and from any thread.
void installInterruptCleanup();

#ifdef _WIN32
// A function the console control handler calls after ending the jobs, before the
// program ends (Ctrl+C, Ctrl+Break, closing the window): the console set-up puts
// the user's console back with it. Null: none.
void setInterruptConsoleRestore(void (*restore)());
#endif

namespace process_detail {

#ifdef _WIN32
// A job handle registered while its child may run; the handler ends every job
// registered. A spawn holds a SpawnGate from before the child is created until its
// job is registered, so the handler never misses a child being started.
class SpawnGate {
 public:
  SpawnGate();
  ~SpawnGate();
  SpawnGate(const SpawnGate&) = delete;
  SpawnGate& operator=(const SpawnGate&) = delete;
};
void registerJob(void* job);
void unregisterJob(void* job);
#else
// A slot in the fixed table of live process groups, read by the signal handler.
// reserve() claims a slot before the spawn (with the three signals blocked in this
// thread), publish() fills in the new group, release() frees it before the child
// is reaped so a reused id is never killed. reserve() fails when the program is
// already ending on a signal, or (with no effect but the lack of clean-up) when
// the table is full.
class GroupSlot {
 public:
  GroupSlot() = default;
  ~GroupSlot() { release(); }
  GroupSlot(const GroupSlot&) = delete;
  GroupSlot& operator=(const GroupSlot&) = delete;

  enum class Reserve { ok, full, ending };
  Reserve reserve();
  void publish(int pgid) const;
  void release();

 private:
  int index_ = -1;
};
#endif

}  // namespace process_detail
}  // namespace kv
