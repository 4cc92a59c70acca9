// Starting Windows PowerShell for one script and collecting what it printed.
#include "powershell/runner.h"

#include <utility>
#include <vector>

#include "platform/process.h"
#include "platform/unicode.h"
#include "powershell/call_gate.h"

namespace kv {
namespace {

PowerShellHook& hookSlot() {
  static PowerShellHook hook;
  return hook;
}

constexpr std::string_view kElevationScript =
    R"($p=[Security.Principal.WindowsPrincipal][Security.Principal.WindowsIdentity]::GetCurrent(); $p.IsInRole([Security.Principal.WindowsBuiltInRole]::Administrator))";

}  // namespace

void setPowerShellHook(PowerShellHook hook) { hookSlot() = std::move(hook); }

// One attempt: the test hook when one is set, otherwise a PowerShell process.
static PowerShellResult runPowerShellOnce(std::string_view script, std::chrono::seconds limit) {
  if (const PowerShellHook& hook = hookSlot()) {
    PowerShellResult answer = hook(script, limit);
    answer.output = std::string(trimSpace(answer.output));
    return answer;
  }

  std::string command(kScriptPrefix);
  command += script;
  const std::vector<std::string> args = {"-NoProfile", "-NonInteractive", "-Command", command};

  // runProcess starts its clock on entry, so the limit covers the start, the run and
  // the collection of output. Its error already follows the order we need: "timeout"
  // whenever the limit ran out before the wait ended, otherwise the start or exit
  // error, otherwise nothing. The output comes back in every case.
  ProcessOutcome outcome = runProcess("powershell.exe", args, limit);

  PowerShellResult result;
  result.output = std::string(trimSpace(outcome.output));
  result.error = std::move(outcome.error);
  return result;
}

PowerShellResult runPowerShell(std::string_view script, std::chrono::seconds limit) {
  return callThroughGate([&] { return runPowerShellOnce(script, limit); });
}

bool isAdministrator() {
  const PowerShellResult r = runPowerShell(kElevationScript, std::chrono::seconds(4));
  if (!r.error.empty()) return false;
  return equalFold(trimSpace(r.output), "True");
}

}  // namespace kv
