// The scripts KVOR VOZOVOD sends to PowerShell, as the simulated PC recognises them.
//
// The checks' scripts are the program's own (src/checks/scripts.h), one registry for
// the program and the simulated PC: the simulated PC answers only those exact texts,
// and the real-engine proofs (testbed/pwsh_model) parse every one and run it against
// the PowerShell model, so a wrong text fails there. The prefix and the elevation
// query belong to the runner, below the checks; they stay copies here, held equal to
// the runner's by tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checks/scripts.h"

namespace kv::simpc {

// Every fourth argument starts with this: the program's kScriptPrefix
// (src/powershell/runner.h), copied like the scripts; a test holds the two equal.
inline constexpr std::string_view kPrefix =
    R"ps(try{[Console]::OutputEncoding=[System.Text.Encoding]::UTF8; $OutputEncoding=[System.Text.Encoding]::UTF8}catch{}; $ProgressPreference='SilentlyContinue'; $WarningPreference='SilentlyContinue'; )ps";

// Appended to the scripts whose answer is read as JSON.
inline constexpr std::string_view kJsonSuffix = R"ps( | ConvertTo-Json -Compress -Depth 5)ps";

// The runner's language mode query (kLanguageModeScript), a copy held equal by a test.
inline constexpr std::string_view kLanguageModeScript = R"ps($ExecutionContext.SessionState.LanguageMode)ps";

// The runner's elevation query (kElevationScript, src/powershell/runner.cpp), a copy:
// the tests of isAdministrator answer the runner's query by this text, so the two stay equal.
inline constexpr std::string_view kAdminScript =
    R"ps($p=[Security.Principal.WindowsPrincipal][Security.Principal.WindowsIdentity]::GetCurrent(); $p.IsInRole([Security.Principal.WindowsBuiltInRole]::Administrator))ps";

// Every script of the program's registry by its own name (simpc::kRamScript is
// kv::scripts::kRamScript), for the simulated PC and the tests alike; a new script is
// here as soon as the registry has it.
using namespace kv::scripts;

// What a recognised script is: one of the fixed texts (answers.cpp holds them, each
// beside its answer), or one of the scripts the program builds from a list of names.
enum class ScriptKind {
  Fixed,
  // The services check's follow-up without elevation, for the services its answer
  // listed as Missing: kServiceStartHead, quoted name list, kServiceStartTail.
  ServiceStart,
  // kFeatureTemplate, the feature name in place of %s with every single quote doubled.
  Feature,
  // kAntiCheatHead, service list, kAntiCheatMiddle, process list, kAntiCheatTail.
  AntiCheat,
  // kOverlayHead, process list, kOverlayTail.
  Overlay,
};

// One recognised script.
struct Request {
  ScriptKind kind = ScriptKind::Fixed;
  // The short id used in the call log and as the fault key. The firmware check's
  // fallback and the hypervisor check send the same script: both are "hypervisor".
  std::string id;
  // Feature: the feature name. Anti-cheat and service start: the service names.
  // Overlay: the process names.
  std::vector<std::string> names;
  // Anti-cheat: the process names.
  std::vector<std::string> processNames;
};

// The request behind one of the scripts built from names (the text after the
// prefix), or nothing when the script is not one of them.
std::optional<Request> recogniseNamedScript(std::string_view script);

// Whether a script is `text`, or `text` followed by kJsonSuffix when it is read as JSON.
bool sentAs(std::string_view script, std::string_view text, bool json);

// The id of the services check's registry follow-up, whatever names it asks for.
inline constexpr std::string_view kServiceStartId = "services-registry";

// The ids of the other scripts built from names: this, then the first name.
inline constexpr std::string_view kNamedIdPrefixes[] = {"feature:", "anticheat:", "overlay:"};

}  // namespace kv::simpc
