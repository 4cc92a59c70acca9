// The one gateway to Windows PowerShell.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

namespace kv {

// Put in front of every script: UTF-8 output, no progress or warning records. The
// encoding is set inside try/catch: in Constrained Language Mode the setter is
// refused ("Property setting is supported only on core types"), and the refusal
// must add no error record to any answer; there the output stays in the console's
// code page, which the runner decodes (setLanguageMode). A warning goes to standard
// output beside the answer, so none is printed. The one definition for the program,
// its tests and its benchmarks; the simulated PC keeps its own copy as the text it
// expects (testbed/simulated_pc/scripts.h), and a test holds the two equal.
inline constexpr std::string_view kScriptPrefix =
    "try{[Console]::OutputEncoding=[System.Text.Encoding]::UTF8; "
    "$OutputEncoding=[System.Text.Encoding]::UTF8}catch{}; "
    "$ProgressPreference='SilentlyContinue'; $WarningPreference='SilentlyContinue'; ";

// Reads PowerShell's language mode; its text works in every mode.
inline constexpr std::string_view kLanguageModeScript = "$ExecutionContext.SessionState.LanguageMode";

// How Windows PowerShell runs the program's scripts: FullLanguage, or restricted
// (ConstrainedLanguage under App Control or AppLocker, or a stricter mode); Unknown
// when the query gave no answer.
enum class LanguageMode { Unknown, Full, Restricted };

struct PowerShellResult {
  // On success, the script's answer: what it printed on standard output, cleaned
  // (cleanText), Unicode white space trimmed. On failure, what it printed on both
  // streams, for the technical data only: never an answer.
  std::string output;
  std::string error;               // empty on success; "timeout"; the process's start/exit error; or kNoOutput
  RunError kind = RunError::None;  // the kind of the error; None exactly when error is empty
  // What PowerShell wrote on standard error (its error records), cleaned and
  // trimmed: kept for the technical data, never read as the answer.
  std::string notes;
};

// The error of a call that ended normally without printing anything but white
// space on standard output (kind NoOutput), error records aside: such an answer is
// no evidence of anything.
inline constexpr std::string_view kNoOutput = "no output";

// The arguments powershell.exe is started with for `script`: -NoProfile,
// -NonInteractive, -Command, then kScriptPrefix and the script as one argument.
std::vector<std::string> powerShellArguments(std::string_view script);

// Runs powershell.exe with powerShellArguments(script), its standard error kept
// apart from the answer. The output is decoded (UTF-8, or the console's code page
// once the language mode is known to be restricted) and cleaned where it enters the
// program: invalid UTF-8 and control characters other than tab, CR and LF become
// U+FFFD.
PowerShellResult runPowerShell(std::string_view script, std::chrono::seconds limit);

// The language mode a runPowerShell answer reads as: FullLanguage, or restricted
// for any of ConstrainedLanguage, RestrictedLanguage and NoLanguage; Unknown for any
// other answer.
LanguageMode languageModeOf(const PowerShellResult& answer);

// Asks PowerShell for its language mode (kLanguageModeScript).
LanguageMode queryLanguageMode();

// Tells the runner the mode the later calls run in: while Restricted, their output is
// read in the console's code page (platform/codepage.h), as the prefix cannot set
// UTF-8 there. Set once at start, before the scan.
void setLanguageMode(LanguageMode mode);

// true when the process runs elevated. When the query fails (time limit, start or
// exit error, or only error records, as in a restricted language mode, which refuses
// the methods it calls) or answers anything but True or False, the process token
// itself is asked (tokenIsAdministrator: always false outside Windows).
bool isAdministrator();

// For tests: while set, runPowerShell hands the script (without the prefix) and the
// limit to the hook instead of starting a process. The hook's answer (output as
// standard output, notes as standard error) is cleaned, trimmed and checked for
// emptiness like a child's; it names its error's kind. The scan's workers call it from
// several threads at once.
using PowerShellHook = std::function<PowerShellResult(std::string_view script, std::chrono::seconds limit)>;
void setPowerShellHook(PowerShellHook hook);

}  // namespace kv
