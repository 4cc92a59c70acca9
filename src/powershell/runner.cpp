// Starting Windows PowerShell for one script and collecting what it printed.
#include "powershell/runner.h"

#include <utility>
#include <vector>

#include "platform/elevation.h"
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

// What every answer goes through, from a child or from the test hook.
PowerShellResult settle(std::string_view output, std::string error, RunError kind) {
  PowerShellResult result;
  // A byte order mark at the start (U+FEFF, some hosts write one before UTF-8 output)
  // is no part of the answer.
  std::string text = cleanText(output);
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  result.output = std::string(trimSpace(text));
  result.error = std::move(error);
  result.kind = kind;
  if (result.kind == RunError::None && result.output.empty()) {
    result.error = std::string(kNoOutput);
    result.kind = RunError::NoOutput;
  }
  return result;
}

}  // namespace

void setPowerShellHook(PowerShellHook hook) { hookSlot() = std::move(hook); }

std::vector<std::string> powerShellArguments(std::string_view script) {
  std::string command(kScriptPrefix);
  command += script;
  return {"-NoProfile", "-NonInteractive", "-Command", std::move(command)};
}

// One attempt: the test hook when one is set, otherwise a PowerShell process.
static PowerShellResult runPowerShellOnce(std::string_view script, std::chrono::seconds limit) {
  if (const PowerShellHook& hook = hookSlot()) {
    PowerShellResult answer = hook(script, limit);
    return settle(answer.output, std::move(answer.error), answer.kind);
  }

  // runProcess starts its clock on entry, so the limit covers the start, the run and
  // the collection of output. Its error already follows the order we need (process.h:
  // "timeout", a start error, the 64 KiB cap, the exit status), and the output comes
  // back in every case.
  ProcessOutcome outcome = runProcess("powershell.exe", powerShellArguments(script), limit);
  return settle(outcome.output, std::move(outcome.error), outcome.kind);
}

PowerShellResult runPowerShell(std::string_view script, std::chrono::seconds limit) {
  return callThroughGate([&] { return runPowerShellOnce(script, limit); });
}

bool isAdministrator() {
  const PowerShellResult r = runPowerShell(kElevationScript, std::chrono::seconds(4));
  // The first PowerShell start after boot can outlast the 4 s limit on a slow disk;
  // a query that failed is no answer, so the process token is asked directly.
  if (r.kind != RunError::None) return tokenIsAdministrator();
  return equalFold(trimSpace(r.output), "True");
}

}  // namespace kv
