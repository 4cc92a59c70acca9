// Firmware virtualization, the running hypervisor, virtualization-based security
// and Memory Integrity. Read-only queries of CIM classes and DeviceGuard values.
#include <array>
#include <chrono>
#include <string>
#include <string_view>
#include <utility>

#include "checks/checks.h"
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

// "<name>=<value>" at the front of `text`, the name in any letter case: the value up
// to `end` (or the rest of the text), and `text` moved past it. False when the
// text does not start with the name and "=".
bool takeField(std::string_view& text, std::string_view name, char end, std::string_view& value) {
  if (text.size() <= name.size() || !equalFold(text.substr(0, name.size()), name) || text[name.size()] != '=') {
    return false;
  }
  text.remove_prefix(name.size() + 1);
  const std::size_t stop = end == '\0' ? std::string_view::npos : text.find(end);
  if (end != '\0' && stop == std::string_view::npos) return false;
  value = text.substr(0, stop);
  text.remove_prefix(stop == std::string_view::npos ? text.size() : stop + 1);
  return true;
}

bool allDigits(std::string_view s) {
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The registry DWORD behind "Configured=": absent (empty) or a number.
bool isRegistryNumber(std::string_view v) { return allDigits(v); }

// What the VBS script prints: "Configured=<number or nothing>;Status=<-1, 0, 1, 2 or
// nothing>" (Win32_DeviceGuard's VirtualizationBasedSecurityStatus, -1 without the
// class).
bool isVbsAnswer(std::string_view text) {
  std::string_view configured, status;
  if (!takeField(text, "Configured", ';', configured) || !takeField(text, "Status", '\0', status)) return false;
  return isRegistryNumber(configured) &&
         (status.empty() || status == "-1" || status == "0" || status == "1" || status == "2");
}

// What the Memory Integrity script prints: "Configured=<number or nothing>;Running=<True
// or False>".
bool isHvciAnswer(std::string_view text) {
  std::string_view configured, running;
  if (!takeField(text, "Configured", ';', configured) || !takeField(text, "Running", '\0', running)) return false;
  return isRegistryNumber(configured) && (equalFold(running, "True") || equalFold(running, "False"));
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
  if (!isVbsAnswer(trimSpace(ps.output))) {
    return outcome(kInfo, app.t("Статус VBS недоступен", "VBS status is unavailable"), std::move(technical));
  }
  // StateOn: the catalogue row lists both INFO results below among the problems;
  // the INFO result of a failed query is not.
  const std::string lower = toLowerUnicode(ps.output);
  if (contains(lower, "status=2")) {
    CheckResult r = outcome(kInfo, app.t("Включена и работает", "Enabled and running"), std::move(technical));
    r.Explanation =
        app.t("Virtualization Based Security сейчас активна.", "Virtualization Based Security is currently active.");
    r.StateOn = true;
    r.Recommendation = leaveItOn(app);
    r.facts.vbs = ProtectionState::Running;
    return r;
  }
  // Status 1 is Windows' own "enabled but not running", whatever the value says.
  if (contains(lower, "configured=1") || contains(lower, "status=1")) {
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
  if (!isHvciAnswer(trimSpace(ps.output))) {
    return outcome(kInfo, app.t("Статус Memory Integrity недоступен", "Memory Integrity status is unavailable"),
                   std::move(technical));
  }
  // StateOn: the catalogue row lists both INFO results below among the problems;
  // the INFO result of a failed query is not.
  const std::string lower = toLowerUnicode(ps.output);
  if (contains(lower, "running=true")) {
    CheckResult r = outcome(kInfo, app.t("Включена и работает", "Enabled and running"), std::move(technical));
    r.Explanation = app.t("Изоляция ядра / Memory Integrity активна.", "Core Isolation / Memory Integrity is active.");
    r.StateOn = true;
    r.Recommendation = leaveItOn(app);
    r.facts.memoryIntegrity = ProtectionState::Running;
    return r;
  }
  // Status 1 is Windows' own "enabled but not running", whatever the value says.
  if (contains(lower, "configured=1") || contains(lower, "status=1")) {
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
