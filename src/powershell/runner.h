// The one gateway to Windows PowerShell.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace kv {

// Put in front of every script: UTF-8 output, no progress records.
inline constexpr std::string_view kScriptPrefix =
    "[Console]::OutputEncoding=[System.Text.Encoding]::UTF8; "
    "$OutputEncoding=[System.Text.Encoding]::UTF8; "
    "$ProgressPreference='SilentlyContinue'; ";

struct PowerShellResult {
  std::string output;  // stdout and stderr together, Unicode white space trimmed
  std::string error;   // empty on success; "timeout"; or the process's start/exit error
};

// Runs powershell.exe -NoProfile -NonInteractive -Command <prefix + script>.
PowerShellResult runPowerShell(std::string_view script, std::chrono::seconds limit);

// true when the process runs elevated; every failure gives false.
bool isAdministrator();

// For tests: while set, runPowerShell hands the script (without the prefix) and the
// limit to the hook instead of starting a process. The hook's output is trimmed like
// a child's. The scan's workers call it from several threads at once.
using PowerShellHook = std::function<PowerShellResult(std::string_view script, std::chrono::seconds limit)>;
void setPowerShellHook(PowerShellHook hook);

}  // namespace kv
