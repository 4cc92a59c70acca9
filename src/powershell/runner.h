// The one gateway to Windows PowerShell.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

namespace kv {

// Put in front of every script: UTF-8 output, no progress records. The one
// definition for the program, its tests and its benchmarks; the simulated PC keeps
// its own copy as the text it expects (testbed/simulated_pc/scripts.h), and a test
// holds the two equal.
inline constexpr std::string_view kScriptPrefix =
    "[Console]::OutputEncoding=[System.Text.Encoding]::UTF8; "
    "$OutputEncoding=[System.Text.Encoding]::UTF8; "
    "$ProgressPreference='SilentlyContinue'; ";

struct PowerShellResult {
  std::string output;              // stdout and stderr together, cleaned (cleanText), Unicode white space trimmed
  std::string error;               // empty on success; "timeout"; the process's start/exit error; or kNoOutput
  RunError kind = RunError::None;  // the kind of the error; None exactly when error is empty
};

// The error of a call that ended normally without printing anything but white
// space (kind NoOutput): such an answer is no evidence of anything.
inline constexpr std::string_view kNoOutput = "no output";

// The arguments powershell.exe is started with for `script`: -NoProfile,
// -NonInteractive, -Command, then kScriptPrefix and the script as one argument.
std::vector<std::string> powerShellArguments(std::string_view script);

// Runs powershell.exe with powerShellArguments(script). The
// output is cleaned where it enters the program: invalid UTF-8 and control
// characters other than tab, CR and LF become U+FFFD.
PowerShellResult runPowerShell(std::string_view script, std::chrono::seconds limit);

// true when the process runs elevated. A query that fails (time limit, start or exit
// error) falls back to the process token itself (tokenIsAdministrator: always false
// outside Windows); an answer other than True gives false.
bool isAdministrator();

// For tests: while set, runPowerShell hands the script (without the prefix) and the
// limit to the hook instead of starting a process. The hook's answer is cleaned,
// trimmed and checked for emptiness like a child's; it names its error's kind. The scan's workers call it from
// several threads at once.
using PowerShellHook = std::function<PowerShellResult(std::string_view script, std::chrono::seconds limit)>;
void setPowerShellHook(PowerShellHook hook);

}  // namespace kv
