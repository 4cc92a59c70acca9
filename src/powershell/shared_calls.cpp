/*
 * A map under a mutex decides which caller runs a script; the others get its result through a
 * shared future.
 */
#include "powershell/shared_calls.h"

#include <utility>

namespace kv {

PowerShellResult runPowerShellShared(SharedCalls* shared, std::string_view script, std::chrono::seconds limit) {
  if (shared == nullptr) return runPowerShell(script, limit);
  std::shared_future<PowerShellResult> earlier;
  std::promise<PowerShellResult> promise;
  {
    std::lock_guard<std::mutex> lock(shared->mutex);
    if (const auto found = shared->answers.find(script); found != shared->answers.end()) {
      earlier = found->second;
    } else {
      // Entered before the run, so callers arriving meanwhile find it; the key leaves out the
      // limit, so the first caller's applies.
      shared->answers.emplace(std::string(script), promise.get_future().share());
    }
  }
  // Waited for without the lock, so other scripts can be asked meanwhile.
  if (earlier.valid()) return earlier.get();
  PowerShellResult result = runPowerShell(script, limit);
  // Failures are shared too: after a timeout, later callers get that timeout, not a new run.
  promise.set_value(result);
  return result;
}

}  // namespace kv
