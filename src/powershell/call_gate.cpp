#include "powershell/call_gate.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace kv {
namespace {

struct CallGate {
  std::mutex mutex;
  std::condition_variable changed;
  int running = 0;         // calls inside the gate, side by side
  int repeatsWaiting = 0;  // repeats waiting for the gate to empty; new calls wait behind them
  bool alone = false;      // a repeat holds the gate
  std::uint64_t starts = 0;
};

CallGate& gate() {
  static CallGate g;
  return g;
}

}  // namespace

PowerShellResult callThroughGate(const std::function<PowerShellResult()>& attempt) {
  CallGate& g = gate();
  std::uint64_t serial = 0;
  bool overlapped = false;
  {
    std::unique_lock<std::mutex> lock(g.mutex);
    g.changed.wait(lock, [&] { return !g.alone && g.repeatsWaiting == 0; });
    overlapped = g.running > 0;
    ++g.running;
    serial = ++g.starts;
  }

  PowerShellResult result = attempt();

  std::unique_lock<std::mutex> lock(g.mutex);
  // Another call started while this one ran.
  if (g.starts != serial) overlapped = true;
  --g.running;
  g.changed.notify_all();
  if (!overlapped || result.kind != RunError::Timeout) return result;

  ++g.repeatsWaiting;
  g.changed.wait(lock, [&] { return g.running == 0 && !g.alone; });
  --g.repeatsWaiting;
  g.alone = true;
  lock.unlock();
  result = attempt();
  lock.lock();
  g.alone = false;
  lock.unlock();
  g.changed.notify_all();
  return result;
}

}  // namespace kv
