// Starting Windows PowerShell for one script and collecting what it printed.
#include "powershell/runner.h"

#include <atomic>
#include <utility>
#include <vector>

#include "platform/codepage.h"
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

std::atomic<LanguageMode>& modeSlot() {
  static std::atomic<LanguageMode> mode{LanguageMode::Unknown};
  return mode;
}

// One stream of a child as text: decoded, cleaned, a byte order mark at the start
// (U+FEFF, some hosts write one before UTF-8 output) dropped, white space trimmed.
std::string streamText(std::string_view bytes, bool consolePage) {
  std::string text = cleanText(consolePage ? fromCodePage(bytes, consoleCodePage()) : std::string(bytes));
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  return std::string(trimSpace(text));
}

// What every answer goes through, from a child or from the test hook. Only standard
// output can be the answer; the error records on standard error join it for the
// technical data once the call has failed.
PowerShellResult settle(std::string_view output, std::string_view errors, std::string error, RunError kind) {
  const bool consolePage = modeSlot().load() == LanguageMode::Restricted;
  PowerShellResult result;
  result.output = streamText(output, consolePage);
  result.notes = streamText(errors, consolePage);
  result.error = std::move(error);
  result.kind = kind;
  if (result.kind == RunError::None && result.output.empty()) {
    result.error = std::string(kNoOutput);
    result.kind = RunError::NoOutput;
  }
  if (result.kind != RunError::None && !result.notes.empty()) {
    if (!result.output.empty()) result.output += '\n';
    result.output += result.notes;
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
    return settle(answer.output, answer.notes, std::move(answer.error), answer.kind);
  }

  // runProcess starts its clock on entry, so the limit covers the start, the run and
  // the collection of output. Its error already follows the order we need (process.h:
  // "timeout", a start error, the 64 KiB cap, the exit status), and the output comes
  // back in every case.
  ProcessOutcome outcome = runProcess("powershell.exe", powerShellArguments(script), limit, ErrorStream::Apart);
  return settle(outcome.output, outcome.errorOutput, std::move(outcome.error), outcome.kind);
}

PowerShellResult runPowerShell(std::string_view script, std::chrono::seconds limit) {
  return callThroughGate([&] { return runPowerShellOnce(script, limit); });
}

bool isAdministrator() {
  const PowerShellResult r = runPowerShell(kElevationScript, std::chrono::seconds(4));
  // The first PowerShell start after boot can outlast the 4 s limit on a slow disk,
  // and a restricted language mode refuses the query's method calls: an answer that
  // failed or is not one of the two words is none, so the process token is asked.
  if (r.kind == RunError::None) {
    if (equalFold(r.output, "True")) return true;
    if (equalFold(r.output, "False")) return false;
  }
  return tokenIsAdministrator();
}

LanguageMode languageModeOf(const PowerShellResult& answer) {
  if (answer.kind != RunError::None) return LanguageMode::Unknown;
  if (equalFold(answer.output, "FullLanguage")) return LanguageMode::Full;
  for (std::string_view restricted : {"ConstrainedLanguage", "RestrictedLanguage", "NoLanguage"}) {
    if (equalFold(answer.output, restricted)) return LanguageMode::Restricted;
  }
  return LanguageMode::Unknown;
}

LanguageMode queryLanguageMode() { return languageModeOf(runPowerShell(kLanguageModeScript, std::chrono::seconds(4))); }

void setLanguageMode(LanguageMode mode) { modeSlot().store(mode); }

}  // namespace kv
