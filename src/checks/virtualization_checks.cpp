// Firmware virtualization, the running hypervisor, virtualization-based security
// and Memory Integrity. Read-only queries of CIM classes and DeviceGuard values.
#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "checks/checks.h"
#include "checks/key_values.h"
#include "checks/outcome.h"
#include "checks/scripts.h"
#include "platform/format.h"
#include "platform/unicode.h"
#include "powershell/json_record.h"
#include "powershell/runner.h"
#include "powershell/text.h"

namespace kv {
namespace {

using scripts::kCpuScript;
using scripts::kHvciScript;
using scripts::kHypervisorScript;
using scripts::kVbsScript;

using namespace std::chrono_literals;

// The first processor's name and its two virtualization flags.
struct cpu {
  std::string Name;
  bool VirtualizationFirmwareEnabled = false;
  bool SecondLevelAddressTranslationExtensions = false;
};

std::array<JsonField, 3> fieldsOf(cpu& rec) {
  return {{
      {"Name", &rec.Name},
      {"VirtualizationFirmwareEnabled", &rec.VirtualizationFirmwareEnabled},
      {"SecondLevelAddressTranslationExtensions", &rec.SecondLevelAddressTranslationExtensions},
  }};
}

// The advice of every VBS and Memory Integrity outcome that says it is on: these
// protections are what some anti-cheats ask for, never something to switch off.
std::string leaveItOn(const RunContext& app) {
  return app.t(
      "Riot Vanguard и FACEIT могут требовать эту защиту: оставьте её включённой, если игра прямо не называет её "
      "причиной ошибки.",
      "Riot Vanguard and FACEIT can require this protection: leave it on unless a game names it as the cause of an "
      "error.");
}

bool isTrueAnswer(std::string_view output) { return equalFold(trimSpace(output), "True"); }

constexpr std::string_view kVbsKeys[] = {"Configured", "Status"};
constexpr std::string_view kHvciKeys[] = {"Configured", "Running"};

// The registry DWORD behind "Configured=": absent (empty), 0 or 1; any other number is
// no value these settings take.
std::optional<bool> configuredValue(std::string_view v) {
  if (v.empty() || v == "0") return false;
  if (v == "1") return true;
  return std::nullopt;
}

// What the VBS script's answer says, or Unknown when it is not "Configured=<nothing,
// 0 or 1>;Status=<0, 1 or 2>" (the policy value, when set, stands in Configured) (Win32_DeviceGuard's
// VirtualizationBasedSecurityStatus; -1, no instance of the class, and an empty status read nothing).
ProtectionState vbsAnswer(std::string_view output) {
  const std::optional<std::vector<std::string_view>> values = keyValues(output, kVbsKeys);
  if (!values) return ProtectionState::Unknown;
  const std::optional<bool> configured = configuredValue((*values)[0]);
  const std::string_view status = (*values)[1];
  if (!configured || (status != "0" && status != "1" && status != "2")) return ProtectionState::Unknown;
  if (status == "2") return ProtectionState::Running;
  // Status 1 is Windows' own "enabled but not running", whatever the value says.
  return *configured || status == "1" ? ProtectionState::Configured : ProtectionState::Off;
}

// What the Memory Integrity script's answer says, or Unknown when it is not
// "Configured=<nothing, 0 or 1>;Running=<True or False>".
ProtectionState hvciAnswer(std::string_view output) {
  const std::optional<std::vector<std::string_view>> values = keyValues(output, kHvciKeys);
  if (!values) return ProtectionState::Unknown;
  const std::optional<bool> configured = configuredValue((*values)[0]);
  const std::string_view running = (*values)[1];
  const bool on = equalFold(running, "True");
  if (!configured || (!on && !equalFold(running, "False"))) return ProtectionState::Unknown;
  if (on) return ProtectionState::Running;
  return *configured ? ProtectionState::Configured : ProtectionState::Off;
}

// While Hyper-V, VBS or Memory Integrity runs, Win32_Processor reports the
// firmware flags as false even though virtualization is on in the firmware;
// Windows then says a hypervisor is present.
bool hypervisorHidesFirmwareFlag() {
  const PowerShellResult ps = runPowerShell(kHypervisorScript, 4s);
  return ps.error.empty() && isTrueAnswer(ps.output);
}

}  // namespace

CheckResult checkBIOSVirtualization(const RunContext& app) {
  cpu rec;
  const auto fields = fieldsOf(rec);
  const std::string err = psJSON(kCpuScript, fields, 6s);
  if (!err.empty()) {
    return outcome(kInfo, app.t("Не удалось определить", "Could not determine"), err);
  }
  std::string technical = formatText("CPU=%s; VirtualizationFirmwareEnabled=%v; SLAT=%v", rec.Name,
                                     rec.VirtualizationFirmwareEnabled, rec.SecondLevelAddressTranslationExtensions);
  if (!rec.VirtualizationFirmwareEnabled) {
    if (hypervisorHidesFirmwareFlag()) {
      return outcome(
          kOK, app.t("Включена (используется гипервизором Windows)", "Enabled (in use by the Windows hypervisor)"),
          technical + "; HypervisorPresent=True");
    }
    CheckResult r = outcome(kWarn, app.t("Выключена в BIOS/UEFI", "Disabled in BIOS/UEFI"), std::move(technical));
    r.Explanation =
        app.t("Intel VT-x / AMD SVM сейчас не доступна Windows как включённая функция прошивки.",
              "Intel VT-x / AMD SVM is not currently exposed to Windows as enabled firmware virtualization.");
    r.Recommendation = app.t(
        "Включайте виртуализацию в BIOS/UEFI только если она требуется вашему приложению или инструкции "
        "поддержки.",
        "Enable virtualization in BIOS/UEFI only if your application or support instructions require it.");
    return r;
  }
  std::string detected = app.t("Включена", "Enabled");
  if (rec.SecondLevelAddressTranslationExtensions) {
    detected += app.t(" · SLAT поддерживается", " · SLAT supported");
  }
  return outcome(kOK, std::move(detected), std::move(technical));
}

CheckResult checkHypervisor(const RunContext& app) {
  const PowerShellResult ps = runPowerShell(kHypervisorScript, 6s);
  if (!ps.error.empty()) {
    return outcome(kInfo, app.t("Не удалось определить", "Could not determine"), oneLine(ps.output));
  }
  // HypervisorPresent is a boolean: any other answer (an error text, say) tells nothing.
  if (!isTrueAnswer(ps.output) && !equalFold(trimSpace(ps.output), "False")) {
    return outcome(kInfo, app.t("Не удалось определить", "Could not determine"), oneLine(ps.output));
  }
  if (isTrueAnswer(ps.output)) {
    // StateOn: the catalogue row lists this INFO result among the problems in a
    // Russian run; the INFO result of a failed query is never listed.
    CheckResult r = outcome(kInfo, app.t("Гипервизор активен", "Hypervisor is active"), "HypervisorPresent=True");
    r.StateOn = true;
    r.Explanation = app.t(
        "Windows сообщает, что в системе уже работает гипервизор. Это может быть Hyper-V/VBS или другая функция "
        "виртуализации.",
        "Windows reports that a hypervisor is already running. This can be Hyper-V/VBS or another virtualization "
        "feature.");
    return r;
  }
  return outcome(kOK, app.t("Гипервизор не активен", "Hypervisor is not active"), "HypervisorPresent=False");
}

CheckResult checkVBS(const RunContext& app) {
  const PowerShellResult ps = runPowerShell(kVbsScript, 7s);
  std::string technical = oneLine(ps.output);
  if (!ps.error.empty()) {
    return outcome(kInfo, app.t("Статус VBS недоступен", "VBS status is unavailable"), std::move(technical));
  }
  const ProtectionState state = vbsAnswer(ps.output);
  if (state == ProtectionState::Unknown) {
    return outcome(kInfo, app.t("Статус VBS недоступен", "VBS status is unavailable"), std::move(technical));
  }
  // StateOn: the catalogue row lists both INFO results below among the problems;
  // the INFO result of a failed query is not.
  if (state == ProtectionState::Running) {
    CheckResult r = outcome(kInfo, app.t("Включена и работает", "Enabled and running"), std::move(technical));
    r.Explanation =
        app.t("Virtualization Based Security сейчас активна.", "Virtualization Based Security is currently active.");
    r.StateOn = true;
    r.Recommendation = leaveItOn(app);
    r.facts.vbs = ProtectionState::Running;
    return r;
  }
  if (state == ProtectionState::Configured) {
    CheckResult r =
        outcome(kInfo, app.t("Включена в настройках, но сейчас не запущена", "Configured but not currently running"),
                std::move(technical));
    r.StateOn = true;
    r.Recommendation = leaveItOn(app);
    r.facts.vbs = ProtectionState::Configured;
    return r;
  }
  CheckResult r = outcome(kOK, app.t("Не включена", "Not enabled"), std::move(technical));
  r.facts.vbs = ProtectionState::Off;
  return r;
}

CheckResult checkMemoryIntegrity(const RunContext& app) {
  const PowerShellResult ps = runPowerShell(kHvciScript, 7s);
  std::string technical = oneLine(ps.output);
  if (!ps.error.empty()) {
    return outcome(kInfo, app.t("Статус Memory Integrity недоступен", "Memory Integrity status is unavailable"),
                   std::move(technical));
  }
  const ProtectionState state = hvciAnswer(ps.output);
  if (state == ProtectionState::Unknown) {
    return outcome(kInfo, app.t("Статус Memory Integrity недоступен", "Memory Integrity status is unavailable"),
                   std::move(technical));
  }
  // StateOn: the catalogue row lists both INFO results below among the problems;
  // the INFO result of a failed query is not.
  if (state == ProtectionState::Running) {
    CheckResult r = outcome(kInfo, app.t("Включена и работает", "Enabled and running"), std::move(technical));
    r.Explanation = app.t("Изоляция ядра / Memory Integrity активна.", "Core Isolation / Memory Integrity is active.");
    r.StateOn = true;
    r.Recommendation = leaveItOn(app);
    r.facts.memoryIntegrity = ProtectionState::Running;
    return r;
  }
  if (state == ProtectionState::Configured) {
    CheckResult r = outcome(kInfo,
                            app.t("Включена в настройках, но статус запуска не подтверждён",
                                  "Configured, but running state is not confirmed"),
                            std::move(technical));
    r.StateOn = true;
    r.Recommendation = leaveItOn(app);
    r.facts.memoryIntegrity = ProtectionState::Configured;
    return r;
  }
  CheckResult r = outcome(kOK, app.t("Не включена", "Not enabled"), std::move(technical));
  r.facts.memoryIntegrity = ProtectionState::Off;
  return r;
}

}  // namespace kv
