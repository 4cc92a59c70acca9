// Firmware virtualization, the running hypervisor, virtualization-based security
// and Memory Integrity. Read-only queries of CIM classes and DeviceGuard values.
#include <array>
#include <chrono>
#include <string>
#include <string_view>
#include <utility>

#include "app/app.h"
#include "checks/checks.h"
#include "checks/outcome.h"
#include "platform/format.h"
#include "platform/unicode.h"
#include "powershell/json_record.h"
#include "powershell/runner.h"
#include "powershell/text.h"

namespace kv {
namespace {

using std::chrono::seconds;

constexpr std::string_view kProcessorScript =
    R"(Get-CimInstance Win32_Processor | Select-Object -First 1 Name,VirtualizationFirmwareEnabled,SecondLevelAddressTranslationExtensions)";

constexpr std::string_view kHypervisorScript = R"((Get-CimInstance Win32_ComputerSystem).HypervisorPresent)";

constexpr std::string_view kVBSScript =
    R"($v=(Get-ItemProperty 'HKLM:\SYSTEM\CurrentControlSet\Control\DeviceGuard' -Name EnableVirtualizationBasedSecurity -ErrorAction SilentlyContinue).EnableVirtualizationBasedSecurity; $dg=Get-CimInstance -Namespace root\Microsoft\Windows\DeviceGuard -ClassName Win32_DeviceGuard -ErrorAction SilentlyContinue; $st=if($dg){$dg.VirtualizationBasedSecurityStatus}else{-1}; 'Configured='+$v+';Status='+$st)";

constexpr std::string_view kMemoryIntegrityScript =
    R"($v=(Get-ItemProperty 'HKLM:\SYSTEM\CurrentControlSet\Control\DeviceGuard\Scenarios\HypervisorEnforcedCodeIntegrity' -Name Enabled -ErrorAction SilentlyContinue).Enabled; $dg=Get-CimInstance -Namespace root\Microsoft\Windows\DeviceGuard -ClassName Win32_DeviceGuard -ErrorAction SilentlyContinue; $run=$false; if($dg -and $dg.SecurityServicesRunning){$run=($dg.SecurityServicesRunning -contains 2)}; 'Configured='+$v+';Running='+$run)";

// The first processor's name and its two virtualization flags.
struct cpu {
  std::string Name;
  bool VirtualizationFirmwareEnabled = false;
  bool SecondLevelAddressTranslationExtensions = false;
};

std::array<JsonField, 3> cpuFields(cpu& c) {
  return {{
      {"Name", &c.Name},
      {"VirtualizationFirmwareEnabled", &c.VirtualizationFirmwareEnabled},
      {"SecondLevelAddressTranslationExtensions", &c.SecondLevelAddressTranslationExtensions},
  }};
}


bool isTrueAnswer(std::string_view output) { return equalFold(trimSpace(output), "True"); }

// While Hyper-V, VBS or Memory Integrity runs, Win32_Processor reports the
// firmware flags as false even though virtualization is on in the firmware;
// Windows then says a hypervisor is present.
bool hypervisorHidesFirmwareFlag() {
  const PowerShellResult ps = runPowerShell(kHypervisorScript, seconds(4));
  return ps.error.empty() && isTrueAnswer(ps.output);
}

}  // namespace

CheckResult checkBIOSVirtualization(const App& app) {
  cpu c;
  const auto fields = cpuFields(c);
  const std::string err = psJSON(kProcessorScript, fields, seconds(6));
  if (!err.empty()) {
    return outcome("INFO", app.t("Не удалось определить", "Could not determine"), err);
  }
  std::string technical = formatText("CPU=%s; VirtualizationFirmwareEnabled=%v; SLAT=%v", c.Name,
                                     c.VirtualizationFirmwareEnabled, c.SecondLevelAddressTranslationExtensions);
  if (!c.VirtualizationFirmwareEnabled) {
    if (hypervisorHidesFirmwareFlag()) {
      return outcome("OK",
                     app.t("Включена (используется гипервизором Windows)",
                           "Enabled (in use by the Windows hypervisor)"),
                     technical + "; HypervisorPresent=True");
    }
    CheckResult r = outcome("WARN", app.t("Выключена в BIOS/UEFI", "Disabled in BIOS/UEFI"), std::move(technical));
    r.Explanation = app.t("Intel VT-x / AMD SVM сейчас не доступна Windows как включённая функция прошивки.",
                          "Intel VT-x / AMD SVM is not currently exposed to Windows as enabled firmware virtualization.");
    r.Recommendation =
        app.t("Включайте виртуализацию в BIOS/UEFI только если она требуется вашему приложению или инструкции "
              "поддержки.",
              "Enable virtualization in BIOS/UEFI only if your application or support instructions require it.");
    return r;
  }
  std::string detected = app.t("Включена", "Enabled");
  if (c.SecondLevelAddressTranslationExtensions) {
    detected += app.t(" · SLAT поддерживается", " · SLAT supported");
  }
  return outcome("OK", std::move(detected), std::move(technical));
}

CheckResult checkHypervisor(const App& app) {
  const PowerShellResult ps = runPowerShell(kHypervisorScript, seconds(6));
  if (!ps.error.empty()) {
    return outcome("INFO", app.t("Не удалось определить", "Could not determine"), oneLine(ps.output));
  }
  if (isTrueAnswer(ps.output)) {
    CheckResult r = outcome("INFO", app.t("Гипервизор активен", "Hypervisor is active"), "HypervisorPresent=True");
    r.Explanation = app.t(
        "Windows сообщает, что в системе уже работает гипервизор. Это может быть Hyper-V/VBS или другая функция "
        "виртуализации.",
        "Windows reports that a hypervisor is already running. This can be Hyper-V/VBS or another virtualization "
        "feature.");
    return r;
  }
  return outcome("OK", app.t("Гипервизор не активен", "Hypervisor is not active"), "HypervisorPresent=False");
}

CheckResult checkVBS(const App& app) {
  const PowerShellResult ps = runPowerShell(kVBSScript, seconds(7));
  std::string technical = oneLine(ps.output);
  if (!ps.error.empty()) {
    return outcome("INFO", app.t("Статус VBS недоступен", "VBS status is unavailable"), std::move(technical));
  }
  const std::string lower = toLowerUnicode(ps.output);
  if (contains(lower, "status=2")) {
    CheckResult r = outcome("INFO", app.t("Включена и работает", "Enabled and running"), std::move(technical));
    r.Explanation = app.t("Virtualization Based Security сейчас активна.",
                          "Virtualization Based Security is currently active.");
    return r;
  }
  if (contains(lower, "configured=1")) {
    return outcome("INFO",
                   app.t("Включена в настройках, но сейчас не запущена", "Configured but not currently running"),
                   std::move(technical));
  }
  return outcome("OK", app.t("Не включена", "Not enabled"), std::move(technical));
}

CheckResult checkMemoryIntegrity(const App& app) {
  const PowerShellResult ps = runPowerShell(kMemoryIntegrityScript, seconds(7));
  std::string technical = oneLine(ps.output);
  if (!ps.error.empty()) {
    return outcome("INFO", app.t("Статус Memory Integrity недоступен", "Memory Integrity status is unavailable"),
                   std::move(technical));
  }
  const std::string lower = toLowerUnicode(ps.output);
  if (contains(lower, "running=true")) {
    CheckResult r = outcome("INFO", app.t("Включена и работает", "Enabled and running"), std::move(technical));
    r.Explanation = app.t("Изоляция ядра / Memory Integrity активна.", "Core Isolation / Memory Integrity is active.");
    return r;
  }
  if (contains(lower, "configured=1")) {
    return outcome("INFO",
                   app.t("Включена в настройках, но статус запуска не подтверждён",
                         "Configured, but running state is not confirmed"),
                   std::move(technical));
  }
  return outcome("OK", app.t("Не включена", "Not enabled"), std::move(technical));
}

}  // namespace kv
