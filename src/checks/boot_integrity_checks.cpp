// How the running system was started and which kernel protections run: boot
// options that loosen driver signing, the TPM 2.0 device, DMA protection and
// kernel-mode hardware-enforced stack protection. Every script only reads, and a
// standard user may read everything it asks for.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "checks/checks.h"
#include "checks/outcome.h"
#include "platform/unicode.h"
#include "powershell/runner.h"
#include "powershell/text.h"

namespace kv {
namespace {

using namespace std::chrono_literals;

// Prints "Options=<SystemStartOptions>" or "Missing" when the value is absent. The
// value holds the options the running system was started with (bcdedit shows the
// next start, and only elevated).
// Value: HKLM\SYSTEM\CurrentControlSet\Control, SystemStartOptions (REG_SZ, the
// options without their leading slashes, separated by spaces).
// TESTSIGNING: http://msdn.microsoft.com/en-us/library/aa906238.aspx
// DEBUG: https://learn.microsoft.com/en-us/windows-hardware/drivers/devtest/bcdedit--debug
// NOINTEGRITYCHECKS, loadoptions:
// https://learn.microsoft.com/en-us/windows-hardware/drivers/devtest/bcdedit--set
constexpr std::string_view kBootOptionsScript =
    R"($v=(Get-ItemProperty 'HKLM:\SYSTEM\CurrentControlSet\Control' -Name SystemStartOptions -ErrorAction SilentlyContinue).SystemStartOptions; if($null -eq $v){'Missing'}else{'Options='+$v})";

// Prints the Plug and Play device IDs of the devices the TPM driver serves, joined by
// commas, or NONE. A TPM 2.0 device has the ACPI ID MSFT0101.
// https://learn.microsoft.com/en-us/windows-hardware/test/hlk/testref/trusted-execution-environment-acpi-profile
// https://learn.microsoft.com/en-us/windows/win32/cimwin32prov/win32-pnpentity
constexpr std::string_view kTpmDeviceScript =
    R"($d=@(Get-CimInstance Win32_PnPEntity -Filter "Service='TPM'" -ErrorAction Stop | ForEach-Object {$_.DeviceID}); if($d.Count){$d -join ','}else{'NONE'})";

// Prints "Available=<AvailableSecurityProperties>;Running=<SecurityServicesRunning>",
// each list joined by commas. AvailableSecurityProperties 3: DMA protection;
// SecurityServicesRunning 5: kernel-mode hardware-enforced stack protection (6: the
// same in audit mode).
// https://learn.microsoft.com/en-us/windows/security/hardware-security/enable-virtualization-based-protection-of-code-integrity
constexpr std::string_view kDeviceGuardScript =
    R"($dg=Get-CimInstance -Namespace root\Microsoft\Windows\DeviceGuard -ClassName Win32_DeviceGuard -ErrorAction Stop; 'Available='+(@($dg.AvailableSecurityProperties) -join ',')+';Running='+(@($dg.SecurityServicesRunning) -join ','))";

// The text after `key=` up to the next ';' (or the end), or nothing when the key is
// not there.
std::optional<std::string_view> field(std::string_view text, std::string_view key) {
  std::size_t at = 0;
  while ((at = text.find(key, at)) != std::string_view::npos) {
    const bool start = at == 0 || text[at - 1] == ';';
    const std::size_t after = at + key.size();
    if (start && after < text.size() && text[after] == '=') {
      std::string_view rest = text.substr(after + 1);
      return rest.substr(0, rest.find(';'));
    }
    at = after;
  }
  return std::nullopt;
}

// Whether the comma-separated list of numbers holds `number`.
bool listHolds(std::string_view list, std::string_view number) {
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    if (trimSpace(list.substr(0, comma)) == number) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

std::string upperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// One start option that matters here, as found in the value.
struct FoundOption {
  enum Kind { TestSigning, Debug, NoIntegrityChecks, DisableIntegrityChecks } kind;
  std::string token;  // as written, without a leading slash
};

// The options of SystemStartOptions that loosen driver signing or allow kernel
// debugging, in the order they appear. Tokens are separated by white space and may
// start with '/'. DEBUG and every DEBUG...= option (DEBUGPORT=COM1) count; NODEBUG
// does not.
std::vector<FoundOption> looseningOptions(std::string_view options) {
  std::vector<FoundOption> found;
  std::size_t pos = 0;
  while (pos < options.size()) {
    while (pos < options.size() && (options[pos] == ' ' || options[pos] == '\t')) ++pos;
    std::size_t end = pos;
    while (end < options.size() && options[end] != ' ' && options[end] != '\t') ++end;
    std::string_view token = options.substr(pos, end - pos);
    pos = end;
    if (!token.empty() && token.front() == '/') token.remove_prefix(1);
    if (token.empty()) continue;
    const std::string upper = upperAscii(token);
    const std::string_view name = std::string_view(upper).substr(0, upper.find('='));
    if (name == "TESTSIGNING") {
      found.push_back({FoundOption::TestSigning, std::string(token)});
    } else if (name == "DEBUG" || (name.starts_with("DEBUG") && upper.find('=') != std::string::npos)) {
      found.push_back({FoundOption::Debug, std::string(token)});
    } else if (name == "NOINTEGRITYCHECKS") {
      found.push_back({FoundOption::NoIntegrityChecks, std::string(token)});
    } else if (name == "DISABLE_INTEGRITY_CHECKS") {
      found.push_back({FoundOption::DisableIntegrityChecks, std::string(token)});
    }
  }
  return found;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += separator;
    out += p;
  }
  return out;
}

}  // namespace

CheckResult checkBootOptions(const RunContext& app) {
  const PowerShellResult ps = runPowerShell(kBootOptionsScript, 5s);
  const std::string answer = oneLine(ps.output);
  if (!ps.error.empty()) {
    return outcome(kInfo, app.t("Не удалось определить", "Could not determine"), answer);
  }
  const std::string_view text = trimSpace(answer);
  if (!text.starts_with("Options=")) {
    return outcome(kInfo, app.t("Параметры запуска не записаны", "The start options are not recorded"), answer);
  }
  std::string technical = "SystemStartOptions=" + std::string(trimSpace(text.substr(8)));
  const std::vector<FoundOption> found = looseningOptions(text.substr(8));
  if (found.empty()) {
    return outcome(kOK, app.t("Обычные параметры запуска", "Normal start options"), std::move(technical));
  }

  std::vector<std::string> names;
  std::vector<std::string> commands;
  auto addCommand = [&commands](std::string command) {
    for (const std::string& c : commands) {
      if (c == command) return;
    }
    commands.push_back(std::move(command));
  };
  for (const FoundOption& f : found) {
    switch (f.kind) {
      case FoundOption::TestSigning:
        names.push_back(app.t("тестовый режим подписи", "test-signing mode") + " (" + f.token + ")");
        addCommand("bcdedit /set testsigning off");
        break;
      case FoundOption::Debug:
        names.push_back(app.t("отладка ядра", "kernel debugging") + " (" + f.token + ")");
        addCommand("bcdedit /debug off");
        break;
      case FoundOption::NoIntegrityChecks:
        names.push_back(app.t("проверка подписи драйверов выключена", "driver signature checks off") + " (" + f.token +
                        ")");
        addCommand("bcdedit /set nointegritychecks off");
        break;
      case FoundOption::DisableIntegrityChecks:
        names.push_back(app.t("проверка подписи драйверов выключена", "driver signature checks off") + " (" + f.token +
                        ")");
        addCommand("bcdedit /deletevalue loadoptions");
        break;
    }
  }
  CheckResult r = outcome(kWarn, app.t("Включено: ", "On: ") + joined(names, ", "), std::move(technical));
  r.Explanation = app.t(
      "Windows запущена с параметрами, которые ослабляют проверку подписи драйверов или разрешают отладку ядра. Пока "
      "они включены, античиты отказываются запускаться.",
      "Windows was started with options that loosen driver signature checks or allow kernel debugging. Anti-cheats "
      "refuse to start while they are on.");
  r.Recommendation = app.t("Выключите их в командной строке от имени администратора: ",
                           "Turn them off in a Command Prompt run as administrator: ") +
                     joined(commands, "; ") +
                     app.t(". Затем перезагрузите компьютер. Checker сам ничего не меняет.",
                           ". Then restart the PC. The checker changes nothing itself.");
  return r;
}

CheckResult checkTPM20(const RunContext& app) {
  const PowerShellResult ps = runPowerShell(kTpmDeviceScript, 6s);
  std::string technical = oneLine(ps.output);
  if (!ps.error.empty()) {
    return outcome(kInfo, app.t("Не удалось определить", "Could not determine"), std::move(technical));
  }
  const std::string upper = upperAscii(trimSpace(ps.output));
  bool anyDevice = false;
  bool tpm20 = false;
  bool deviceList = true;  // NONE, or device instance paths (ENUMERATOR\ID\INSTANCE)
  std::string_view list = upper;
  if (list != "NONE") {
    while (true) {
      const std::size_t comma = list.find(',');
      const std::string_view id = trimSpace(list.substr(0, comma));
      if (id.find('\\') == std::string_view::npos || id.front() == '\\') deviceList = false;
      anyDevice = true;
      if (id.starts_with("ACPI\\MSFT0101")) tpm20 = true;
      if (comma == std::string_view::npos) break;
      list.remove_prefix(comma + 1);
    }
  }
  technical = "TPM devices: " + technical;
  if (!deviceList) {
    return outcome(kInfo, app.t("Не удалось определить", "Could not determine"), std::move(technical));
  }
  if (tpm20) {
    return outcome(kOK, app.t("Устройство TPM 2.0 обнаружено", "TPM 2.0 device present"), std::move(technical));
  }
  CheckResult r =
      anyDevice
          ? outcome(kWarn, app.t("TPM обнаружен, но не версии 2.0", "A TPM is present, but not version 2.0"),
                    std::move(technical))
          : outcome(kWarn, app.t("Устройство TPM 2.0 не найдено", "No TPM 2.0 device found"), std::move(technical));
  r.Explanation = app.t("FACEIT и Riot Vanguard (в Windows 11) требуют TPM 2.0 и без него не запускаются.",
                        "FACEIT and Riot Vanguard (on Windows 11) require TPM 2.0 and do not start without it.");
  r.Recommendation =
      anyDevice ? app.t(
                      "Этот TPM старой версии. Проверьте в BIOS/UEFI, можно ли выбрать встроенный TPM 2.0 "
                      "(Intel PTT / AMD fTPM) вместо модуля TPM 1.2. Checker параметры BIOS не меняет.",
                      "This TPM is an older version. Check in BIOS/UEFI whether the built-in TPM 2.0 (Intel PTT / "
                      "AMD fTPM) can be chosen instead of the TPM 1.2 module. The checker does not change BIOS "
                      "settings.")
                : app.t(
                      "Включите TPM 2.0 в BIOS/UEFI (он может называться TPM, PTT, fTPM или Security Device "
                      "Support), затем проверьте раздел «Безопасность устройства» в Безопасности Windows. Checker "
                      "параметры BIOS не меняет.",
                      "Turn on TPM 2.0 in BIOS/UEFI (it may be called TPM, PTT, fTPM or Security Device Support), "
                      "then look at Device security in Windows Security. The checker does not change BIOS "
                      "settings.");
  return r;
}

CheckResult checkDMAProtection(const RunContext& app) {
  const PowerShellResult ps = runPowerShell(kDeviceGuardScript, 6s);
  std::string technical = oneLine(ps.output);
  if (!ps.error.empty()) {
    return outcome(kInfo, app.t("Не удалось определить", "Could not determine"), std::move(technical));
  }
  const std::optional<std::string_view> available = field(technical, "Available");
  if (!available) {
    return outcome(kInfo, app.t("Не удалось определить", "Could not determine"), std::move(technical));
  }
  if (listHolds(*available, "3")) {
    return outcome(kOK, app.t("Защита DMA доступна", "DMA protection is available"), std::move(technical));
  }
  CheckResult r =
      outcome(kInfo, app.t("Защита DMA недоступна", "DMA protection is not available"), std::move(technical));
  r.Explanation = app.t(
      "Windows не сообщает о защите DMA: для неё нужен IOMMU (Intel VT-d / AMD-Vi) в прошивке. Большинству игроков она "
      "не нужна: FACEIT требует её от игроков с высоким рейтингом, а Riot Vanguard в самом строгом режиме — от всех.",
      "Windows does not report DMA protection, which needs IOMMU (Intel VT-d / AMD-Vi) in the firmware. Most players "
      "do not need it: FACEIT asks it of high-ranked players, and Riot Vanguard's strictest mode of everyone.");
  r.Recommendation = app.t(
      "Если античит требует IOMMU или защиту DMA, включите IOMMU / VT-d / AMD-Vi в BIOS/UEFI. Checker параметры BIOS "
      "не меняет.",
      "If an anti-cheat asks for IOMMU or DMA protection, turn on IOMMU / VT-d / AMD-Vi in BIOS/UEFI. The checker does "
      "not change BIOS settings.");
  return r;
}

CheckResult checkKernelStackProtection(const RunContext& app) {
  const PowerShellResult ps = runPowerShell(kDeviceGuardScript, 6s);
  std::string technical = oneLine(ps.output);
  if (!ps.error.empty()) {
    return outcome(kInfo, app.t("Не удалось определить", "Could not determine"), std::move(technical));
  }
  const std::optional<std::string_view> running = field(technical, "Running");
  if (!running) {
    return outcome(kInfo, app.t("Не удалось определить", "Could not determine"), std::move(technical));
  }
  if (listHolds(*running, "5")) {
    // StateOn: the catalogue row lists this INFO result among the problems; the INFO
    // result of a failed query is never listed.
    CheckResult r = outcome(kInfo, app.t("Включена и работает", "Enabled and running"), std::move(technical));
    r.StateOn = true;
    r.Explanation = app.t(
        "Аппаратная защита стека в режиме ядра работает. С ней не загружаются некоторые драйверы античитов: BattlEye "
        "сообщает «Driver Load Error (1275)».",
        "Kernel-mode hardware-enforced stack protection is running. Some anti-cheat drivers cannot load while it is "
        "on: BattlEye reports \"Driver Load Error (1275)\".");
    r.Recommendation = app.t(
        "Если игра с BattlEye не запускается с ошибкой «Driver Load Error (1275)», сначала обновите игру; если не "
        "помогло, выключите «Аппаратная защита стека в режиме ядра» в Безопасности Windows → Безопасность "
        "устройства → Изоляция ядра и перезагрузите компьютер.",
        "If a game with BattlEye fails with \"Driver Load Error (1275)\", update the game first; if that does not "
        "help, turn off Kernel-mode Hardware-enforced Stack Protection in Windows Security → Device security → Core "
        "isolation and restart the PC.");
    return r;
  }
  if (listHolds(*running, "6")) {
    return outcome(kOK, app.t("Только режим аудита", "Audit mode only"), std::move(technical));
  }
  return outcome(kOK, app.t("Не работает", "Not running"), std::move(technical));
}

}  // namespace kv
