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

inline constexpr std::string_view kAdminScript =
    R"ps($p=[Security.Principal.WindowsPrincipal][Security.Principal.WindowsIdentity]::GetCurrent(); $p.IsInRole([Security.Principal.WindowsBuiltInRole]::Administrator))ps";

// JSON (sent with kJsonSuffix).
using kv::scripts::kRamScript;
using kv::scripts::kWindowsVersionScript;

// The RAM check's follow-up when the usable amount reads below 8 GB.
using kv::scripts::kDiskScript;
using kv::scripts::kDismScript;
using kv::scripts::kInstalledRamScript;
using kv::scripts::kServicesScript;

// The services check's follow-up without elevation, for the services the answer
// listed as Missing: kServiceStartHead, quoted name list, kServiceStartTail.
using kv::scripts::kSecureBootRegistryScript;
using kv::scripts::kSecureBootScript;
using kv::scripts::kServiceStartHead;
using kv::scripts::kServiceStartTail;

// JSON (sent with kJsonSuffix).
using kv::scripts::kTpmRegistryScript;
using kv::scripts::kTpmScript;

// JSON (sent with kJsonSuffix).
using kv::scripts::kAntivirusScript;
using kv::scripts::kDefenderScript;
using kv::scripts::kSmartScreenScript;
using kv::scripts::kTamperScript;

// The Defender check's follow-up when a protection is off or its query failed:
// third-party products whose productState nibble 0xF000 is 0x1000 (on).
using kv::scripts::kActiveAntivirusScript;

// JSON (sent with kJsonSuffix).
using kv::scripts::kCpuScript;

// Sent by the hypervisor check and, with a shorter limit, as the firmware check's
// fallback. The text is the same and calls overlap, so both are "hypervisor".
using kv::scripts::kHvciScript;
using kv::scripts::kHypervisorScript;
using kv::scripts::kVbsScript;

// Boot and driver integrity. The DMA and stack protection checks send the same
// script: both are "deviceguard". The kernel's own word on DMA protection and the
// firmware type are read by the program itself; `simulated-pc --firmware` prints
// them for the tests (KV_SIMULATED_FIRMWARE, src/platform/firmware.h).
using kv::scripts::kBootOptionsScript;
using kv::scripts::kDeviceGuardScript;
using kv::scripts::kTpmDeviceScript;

// The support facts, read beside the checks (no catalogue row).
using kv::scripts::kSupportScript;

// JSON (sent with kJsonSuffix); sent only elevated.
using kv::scripts::kSupportTpmScript;

// Generic scripts. The feature name takes the place of %s, with every single
// quote doubled.
using kv::scripts::kFeatureTemplate;

// Anti-cheat: kAntiCheatHead, service list, kAntiCheatMiddle, process list, kAntiCheatTail.
using kv::scripts::kAntiCheatHead;
using kv::scripts::kAntiCheatMiddle;
using kv::scripts::kAntiCheatTail;

// Overlays: kOverlayHead, process list, kOverlayTail.
using kv::scripts::kOverlayHead;
using kv::scripts::kOverlayTail;

enum class ScriptKind {
  Admin,
  LanguageMode,
  WindowsVersion,
  Ram,
  InstalledRam,
  Disk,
  Dism,
  Services,
  ServiceStart,
  SecureBoot,
  SecureBootRegistry,
  Tpm,
  TpmRegistry,
  Defender,
  SmartScreen,
  Tamper,
  Antivirus,
  ActiveAntivirus,
  Cpu,
  HypervisorPresent,
  Vbs,
  Hvci,
  BootOptions,
  TpmDevice,
  DeviceGuard,
  Support,
  SupportTpm,
  Feature,
  AntiCheat,
  Overlay,
};

// One recognised script.
struct Request {
  ScriptKind kind = ScriptKind::Admin;
  // The short id used in the call log and as the fault key. The firmware check's
  // fallback and the hypervisor check send the same script: both are "hypervisor".
  std::string id;
  // Feature: the feature name. Anti-cheat and service start: the service names.
  // Overlay: the process names.
  std::vector<std::string> names;
  // Anti-cheat: the process names.
  std::vector<std::string> processNames;
};

// The request behind a script (the text after the prefix), or nothing when the
// script is not one the program sends.
std::optional<Request> recogniseScript(std::string_view script);

// Every fixed id (those without a name part, and "services-registry", whose names
// stay out of its id); fault keys are checked against these and the "feature:",
// "anticheat:" and "overlay:" forms.
const std::vector<std::string_view>& fixedScriptIds();

// The id of the services check's registry follow-up, whatever names it asks for.
inline constexpr std::string_view kServiceStartId = "services-registry";

}  // namespace kv::simpc
