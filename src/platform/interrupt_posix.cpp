// The signal clean-up on POSIX: a fixed table of live process groups, read by an
// async-signal-safe handler that kills each group and then lets the signal take
// its default action.
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>

#include "platform/interrupt.h"

namespace kv {

namespace {

// Far more than ever run at once (a scan runs a handful).
constexpr int kSlots = 64;
constexpr int kFree = 0;
constexpr int kReserved = -1;  // a spawn is in flight; its group follows shortly
constexpr int kClaimed = -2;   // the handler has killed this group

static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch lock-free atomics");

std::atomic<int> groups[kSlots];
std::atomic<bool> ending{false};

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// A spawn in flight takes a millisecond or so; the handler waits for it this long
// at most before it gives up on that slot.
constexpr int kReservedWaitMillis = 3000;

extern "C" void onInterrupt(int sig) {
  const int savedErrno = errno;
  // Seen by every reserve() that comes after: no new child starts from here on.
  ending.store(true);
  for (std::atomic<int>& slot : groups) {
    int pgid = slot.load();
    for (int waited = 0; pgid == kReserved && waited < kReservedWaitMillis; ++waited) {
      ::poll(nullptr, 0, 1);
      pgid = slot.load();
    }
    if (pgid > 0 && slot.compare_exchange_strong(pgid, kClaimed)) {
      ::kill(-pgid, SIGKILL);
      ::kill(pgid, SIGKILL);  // in case the child left its group
    }
  }
  // The default action, as if no handler had been there. The signal is blocked
  // while this handler runs, so it arrives as soon as the handler returns.
  struct sigaction original {};
  original.sa_handler = SIG_DFL;
  sigemptyset(&original.sa_mask);
  ::sigaction(sig, &original, nullptr);
  ::raise(sig);
  errno = savedErrno;
}

}  // namespace

void installInterruptCleanup() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int sig : kSignals) {
      struct sigaction current {};
      // An ignored signal (SIGHUP under nohup) stays ignored; someone else's
      // handler stays theirs.
      if (::sigaction(sig, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
      struct sigaction handler {};
      handler.sa_handler = onInterrupt;
      sigemptyset(&handler.sa_mask);
      for (int other : kSignals) sigaddset(&handler.sa_mask, other);
      handler.sa_flags = SA_RESTART;
      ::sigaction(sig, &handler, nullptr);
    }
  });
}

namespace process_detail {

GroupSlot::Reserve GroupSlot::reserve() {
  release();
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (groups[i].compare_exchange_strong(expected, kReserved)) {
      index_ = i;
      // After the reservation is visible: a handler that set the flag earlier has
      // passed this slot or is waiting on it; either way no child may start.
      if (ending.load()) {
        release();
        return Reserve::ending;
      }
      return Reserve::ok;
    }
  }
  return ending.load() ? Reserve::ending : Reserve::full;
}

void GroupSlot::publish(int pgid) const {
  if (index_ >= 0) groups[index_].store(pgid);
}

void GroupSlot::release() {
  if (index_ < 0) return;
  std::atomic<int>& slot = groups[index_];
  index_ = -1;
  int current = slot.load();
  while (current != kClaimed) {
    if (slot.compare_exchange_weak(current, kFree)) return;
  }
  // The handler is killing this group and the program is about to end on the
  // signal: never reap (the id must not be reused under the handler), just wait.
  while (true) ::pause();
}

}  // namespace process_detail
}  // namespace kv
