// How the running system was started and which kernel protections run: boot
// options that loosen driver signing, the TPM 2.0 device, DMA protection and
// kernel-mode hardware-enforced stack protection. Every script only reads, and a
// standard user may read everything it asks for.
#include <charconv>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "checks/checks.h"
#include "checks/key_values.h"
#include "checks/outcome.h"
#include "checks/scripts.h"
#include "platform/firmware.h"
#include "platform/format.h"
#include "platform/unicode.h"
#include "powershell/runner.h"
#include "powershell/shared_calls.h"
#include "powershell/text.h"

namespace kv {
namespace {

using scripts::kBootOptionsScript;
using scripts::kDeviceGuardScript;
using scripts::kTpmDeviceScript;

using namespace std::chrono_literals;

constexpr std::string_view kDeviceGuardKeys[] = {"Available", "Running"};

// The Device Guard answer's list under `key` ("Available" or "Running"), when the
// query succeeded and the answer is the script's form with a list of numbers there.
std::optional<std::vector<unsigned>> deviceGuardList(const PowerShellResult& ps, std::size_t key) {
  if (!ps.error.empty()) return std::nullopt;
  const std::optional<std::vector<std::string_view>> values = keyValues(ps.output, kDeviceGuardKeys);
  if (!values) return std::nullopt;
  return numberList((*values)[key]);
}

// The kernel's answer on DMA protection, read by the program itself.
OnOff kernelDmaProtection(const FirmwareReading& reading) {
  switch (reading.kernelDma) {
    case KernelDma::On: return OnOff::On;
    case KernelDma::Off: return OnOff::Off;
    case KernelDma::Unknown: break;
  }
  return OnOff::Unknown;
}

std::string upperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// How much of a start option and of the whole value a row shows.
constexpr std::size_t kTokenLimit = 40;
constexpr std::size_t kOptionsLimit = 400;

// One start option that matters here, as found in the value.
struct FoundOption {
  enum Kind { TestSigning, Debug, NoIntegrityChecks, DisableIntegrityChecks } kind;
  std::string token;  // as written, without a leading slash
};

// The options of SystemStartOptions that loosen driver signing or allow kernel
// debugging, in the order they first appear, each once however often it repeats.
// Tokens are separated by white space and may start with '/'. DEBUG and every
// DEBUG...= option (DEBUGPORT=COM1) count; NODEBUG does not.
std::vector<FoundOption> looseningOptions(std::string_view options) {
  std::vector<FoundOption> found;
  std::vector<std::string> seen;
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
    bool repeated = false;
    for (const std::string& s : seen) repeated = repeated || s == upper;
    if (repeated) continue;
    const std::string_view name = std::string_view(upper).substr(0, upper.find('='));
    std::optional<FoundOption::Kind> kind;
    if (name == "TESTSIGNING") {
      kind = FoundOption::TestSigning;
    } else if (name == "DEBUG" || (name.starts_with("DEBUG") && upper.find('=') != std::string::npos)) {
      kind = FoundOption::Debug;
    } else if (name == "NOINTEGRITYCHECKS") {
      kind = FoundOption::NoIntegrityChecks;
    } else if (name == "DISABLE_INTEGRITY_CHECKS") {
      kind = FoundOption::DisableIntegrityChecks;
    }
    if (!kind) continue;
    seen.push_back(upper);
    found.push_back({*kind, shorten(token, kTokenLimit)});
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

void addOnce(std::vector<std::string>& list, std::string text) {
  for (const std::string& t : list) {
    if (t == text) return;
  }
  list.push_back(std::move(text));
}

// One Plug and Play device of the TPM driver, as the TPM device script prints it.
struct TpmDevice {
  std::string id;
  std::vector<std::string> ids;  // hardware and compatible IDs, upper case
  std::optional<bool> present;
  long long errorCode = 0;
};

// A JSON value that Windows writes as a string array: an array of strings, one
// string, or null. False for anything else.
bool readIdList(const nlohmann::json& value, std::vector<std::string>& into) {
  if (value.is_null()) return true;
  if (value.is_string()) {
    into.push_back(upperAscii(value.get<std::string>()));
    return true;
  }
  if (!value.is_array()) return false;
  for (const nlohmann::json& item : value) {
    if (!item.is_string()) return false;
    into.push_back(upperAscii(item.get<std::string>()));
  }
  return true;
}

// The devices of the answer, or nothing when it is not the script's JSON.
std::optional<std::vector<TpmDevice>> tpmDevices(std::string_view answer) {
  const nlohmann::json doc = nlohmann::json::parse(answer.begin(), answer.end(), nullptr, false);
  if (doc.is_discarded() || (!doc.is_array() && !doc.is_object())) return std::nullopt;
  std::vector<TpmDevice> devices;
  const auto readOne = [&devices](const nlohmann::json& item) {
    if (!item.is_object()) return false;
    TpmDevice d;
    const auto member = [&item](std::string_view key) -> const nlohmann::json* {
      const auto it = item.find(std::string(key));
      return it == item.end() ? nullptr : &*it;
    };
    const nlohmann::json* id = member("DeviceID");
    if (id == nullptr || !id->is_string()) return false;
    d.id = cleanText(id->get<std::string>());
    for (const std::string_view key : {"HardwareID", "CompatibleID"}) {
      const nlohmann::json* list = member(key);
      if (list != nullptr && !readIdList(*list, d.ids)) return false;
    }
    if (const nlohmann::json* present = member("Present"); present != nullptr && !present->is_null()) {
      if (!present->is_boolean()) return false;
      d.present = present->get<bool>();
    }
    if (const nlohmann::json* code = member("ConfigManagerErrorCode"); code != nullptr && !code->is_null()) {
      if (!code->is_number_integer()) return false;
      d.errorCode = code->get<long long>();
    }
    devices.push_back(std::move(d));
    return true;
  };
  if (doc.is_object()) {
    if (!readOne(doc)) return std::nullopt;
  } else {
    for (const nlohmann::json& item : doc) {
      if (!readOne(item)) return std::nullopt;
    }
  }
  return devices;
}

// Whether one of the device's IDs is exactly the ACPI ID (as "ACPI\ID" or "*ID").
bool hasAcpiId(const TpmDevice& d, std::string_view acpiId) {
  for (const std::string& id : d.ids) {
    if (id.size() == acpiId.size() + 5 && id.starts_with("ACPI\\") && std::string_view(id).substr(5) == acpiId) {
      return true;
    }
    if (id.size() == acpiId.size() + 1 && id.front() == '*' && std::string_view(id).substr(1) == acpiId) return true;
  }
  return false;
}

std::string deviceText(const std::vector<TpmDevice>& devices) {
  if (devices.empty()) return "none";
  std::vector<std::string> parts;
  for (const TpmDevice& d : devices) {
    std::string part = shorten(d.id, 80) + " (IDs: " + shorten(joined(d.ids, ","), 160) + "; Present=";
    part += d.present ? (*d.present ? "True" : "False") : "?";
    part += "; ConfigManagerErrorCode=" + std::to_string(d.errorCode) + ")";
    parts.push_back(std::move(part));
  }
  return joined(parts, "; ");
}

CheckResult couldNotDetermine(const RunContext& app, std::string technical) {
  return outcome(kInfo, app.t("Не удалось определить", "Could not determine"), std::move(technical));
}

}  // namespace

CheckResult checkBootOptions(const RunContext& app) {
  const PowerShellResult ps = runPowerShell(kBootOptionsScript, 5s);
  const std::string answer = shorten(oneLine(ps.output), kOptionsLimit);
  if (!ps.error.empty()) return couldNotDetermine(app, answer);
  const std::string whole = oneLine(ps.output);
  const std::string_view text = trimSpace(whole);
  if (text == "Missing") {
    return outcome(kInfo, app.t("Параметры запуска не записаны", "The start options are not recorded"), answer);
  }
  if (!text.starts_with("Options=")) return couldNotDetermine(app, answer);
  const std::string_view options = text.substr(8);
  std::string technical = "SystemStartOptions=" + shorten(trimSpace(options), kOptionsLimit);
  const std::vector<FoundOption> found = looseningOptions(options);

  Facts facts;
  facts.testSigning = OnOff::Off;
  facts.kernelDebugging = OnOff::Off;
  facts.driverSignatureChecks = OnOff::On;
  if (found.empty()) {
    CheckResult r = outcome(kOK, app.t("Обычные параметры запуска", "Normal start options"), std::move(technical));
    r.facts = facts;
    return r;
  }

  // Each kind is named once, with every token of it that was set: DEBUG and
  // DEBUGPORT=COM1 are one kernel debugging.
  struct Named {
    std::string name;
    std::vector<std::string> tokens;
  };
  std::vector<Named> names;
  const auto name = [&names](std::string text, const std::string& token) {
    for (Named& n : names) {
      if (n.name == text) {
        n.tokens.push_back(token);
        return;
      }
    }
    names.push_back({std::move(text), {token}});
  };
  std::vector<std::string> commands;
  bool startupSettings = false;
  for (const FoundOption& f : found) {
    switch (f.kind) {
      case FoundOption::TestSigning:
        facts.testSigning = OnOff::On;
        name(app.t("тестовый режим подписи", "test-signing mode"), f.token);
        addOnce(commands, "bcdedit /set testsigning off");
        break;
      case FoundOption::Debug:
        facts.kernelDebugging = OnOff::On;
        name(app.t("отладка ядра", "kernel debugging"), f.token);
        addOnce(commands, "bcdedit /debug off");
        break;
      case FoundOption::NoIntegrityChecks:
        facts.driverSignatureChecks = OnOff::Off;
        name(app.t("проверка подписи драйверов выключена", "driver signature checks off"), f.token);
        addOnce(commands, "bcdedit /set nointegritychecks off");
        break;
      case FoundOption::DisableIntegrityChecks:
        // Set only by the one-boot "Disable driver signature enforcement" choice of
        // Startup Settings: a normal restart clears it, and no bcdedit value holds it.
        facts.driverSignatureChecks = OnOff::Off;
        name(app.t("проверка подписи драйверов выключена", "driver signature checks off"), f.token);
        startupSettings = true;
        break;
    }
  }
  std::vector<std::string> shown;
  shown.reserve(names.size());
  for (const Named& n : names) shown.push_back(n.name + " (" + joined(n.tokens, ", ") + ")");
  CheckResult r = outcome(kWarn, app.t("Включено: ", "On: ") + joined(shown, ", "), std::move(technical));
  r.facts = facts;
  r.Explanation = app.t(
      "Windows запущена с параметрами, которые ослабляют проверку подписи драйверов или разрешают отладку ядра. Пока "
      "они включены, античиты отказываются запускаться.",
      "Windows was started with options that loosen driver signature checks or allow kernel debugging. Anti-cheats "
      "refuse to start while they are on.");
  std::string advice;
  if (!commands.empty()) {
    // One command a line: Command Prompt runs no "; "-joined list.
    advice = app.t("Выключите их в командной строке от имени администратора:\n",
                   "Turn them off in a Command Prompt run as administrator:\n") +
             joined(commands, "\n") + app.t("\nЗатем перезагрузите компьютер. ", "\nThen restart the PC. ");
  }
  if (startupSettings) {
    advice += app.t(
        "Проверка подписи драйверов выключена только на этот запуск: перезагрузите компьютер обычным образом и не "
        "выбирайте «Отключить обязательную проверку подписи драйверов» в параметрах загрузки. ",
        "Driver signature checks are off for this start only: restart the PC normally and do not choose \"Disable "
        "driver signature enforcement\" in Startup Settings. ");
  }
  r.Recommendation = advice + app.t("Checker сам ничего не меняет.", "The checker changes nothing itself.");
  return r;
}

CheckResult checkTPM20(const RunContext& app) {
  const PowerShellResult ps = runPowerShell(kTpmDeviceScript, 6s);
  if (!ps.error.empty()) return couldNotDetermine(app, shorten(oneLine(ps.output), kOptionsLimit));
  const std::optional<std::vector<TpmDevice>> devices = tpmDevices(trimSpace(ps.output));
  if (!devices) return couldNotDetermine(app, "TPM devices: " + shorten(oneLine(ps.output), kOptionsLimit));
  std::string technical = "TPM devices: " + deviceText(*devices);

  const TpmDevice* tpm20 = nullptr;
  const TpmDevice* tpm12 = nullptr;
  bool otherPresent = false;     // a present device that is neither
  bool presenceUnknown = false;  // a device whose Present is not given
  for (const TpmDevice& d : *devices) {
    if (!d.present) {
      presenceUnknown = true;
      continue;
    }
    if (!*d.present) continue;  // remembered, no longer there
    if (hasAcpiId(d, "MSFT0101")) {
      if (tpm20 == nullptr || tpm20->errorCode != 0) tpm20 = &d;
    } else if (hasAcpiId(d, "PNP0C31")) {
      tpm12 = &d;
    } else {
      otherPresent = true;
    }
  }

  if (tpm20 != nullptr && tpm20->errorCode == 0) {
    CheckResult r =
        outcome(kOK, app.t("Устройство TPM 2.0 обнаружено", "TPM 2.0 device present"), std::move(technical));
    r.facts.tpm20 = Tpm20State::Present;
    return r;
  }
  const std::string needs = app.t("FACEIT и Riot Vanguard (в Windows 11) требуют TPM 2.0 и без него не запускаются.",
                                  "FACEIT and Riot Vanguard (on Windows 11) require TPM 2.0 and do not start "
                                  "without it.");
  if (tpm20 != nullptr) {
    CheckResult r = outcome(kWarn,
                            formatText(app.t("Устройство TPM 2.0 есть, но не работает (код %v)",
                                             "A TPM 2.0 device is present but not working (code %v)"),
                                       tpm20->errorCode),
                            std::move(technical));
    r.facts.tpm20 = Tpm20State::NotWorking;
    r.Explanation = needs;
    r.Recommendation = app.t(
        "Откройте Диспетчер устройств → Устройства безопасности и посмотрите состояние TPM; обновите BIOS/UEFI "
        "материнской платы. Checker параметры BIOS не меняет.",
        "Open Device Manager → Security devices and look at the TPM's status; update the motherboard's BIOS/UEFI. The "
        "checker does not change BIOS settings.");
    return r;
  }
  if (otherPresent || (presenceUnknown && tpm12 == nullptr)) {
    return couldNotDetermine(app, std::move(technical));
  }
  CheckResult r =
      tpm12 != nullptr
          ? outcome(kWarn, app.t("TPM обнаружен, но не версии 2.0", "A TPM is present, but not version 2.0"),
                    std::move(technical))
          : outcome(kWarn, app.t("Устройство TPM 2.0 не найдено", "No TPM 2.0 device found"), std::move(technical));
  r.facts.tpm20 = tpm12 != nullptr ? Tpm20State::Version12Only : Tpm20State::None;
  r.Explanation = needs;
  r.Recommendation =
      tpm12 != nullptr
          ? app.t(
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
  const PowerShellResult ps = runPowerShellShared(app.sharedCalls, kDeviceGuardScript, 6s);
  const FirmwareReading kernel = readFirmware();
  std::string technical = shorten(oneLine(ps.output), kOptionsLimit) +
                          " | KernelDma: " + shorten(oneLine(kernel.kernelDmaDetail), kOptionsLimit);
  const std::optional<std::vector<unsigned>> available = deviceGuardList(ps, 0);
  const OnOff kernelDma = kernelDmaProtection(kernel);
  if (!available && kernelDma == OnOff::Unknown) return couldNotDetermine(app, std::move(technical));
  const Availability hardware = !available             ? Availability::Unknown
                                : holds(*available, 3) ? Availability::Available
                                                       : Availability::NotAvailable;
  CheckResult r;
  if (kernelDma == OnOff::On) {
    r = outcome(kOK, app.t("Защита DMA ядра (Kernel DMA Protection): включена", "Kernel DMA Protection: On"),
                std::move(technical));
  } else if (hardware == Availability::Available && kernelDma == OnOff::Unknown) {
    r = outcome(kOK, app.t("Защита DMA доступна", "DMA protection is available"), std::move(technical));
  } else {
    r = outcome(kInfo,
                hardware == Availability::Available
                    ? app.t("Защита DMA доступна, но Kernel DMA Protection выключена",
                            "DMA protection is available, but Kernel DMA Protection is off")
                : hardware == Availability::NotAvailable
                    ? app.t("Защита DMA недоступна", "DMA protection is not available")
                    : app.t("Защита DMA ядра (Kernel DMA Protection): выключена", "Kernel DMA Protection: Off"),
                std::move(technical));
    r.Explanation = app.t(
        "Windows не включает защиту DMA ядра (Kernel DMA Protection): для неё нужен IOMMU (Intel VT-d / AMD-Vi), "
        "включённый в прошивке, и его поддержка прошивкой. Большинству игроков она не нужна; FACEIT объявляет "
        "требование IOMMU для игроков с совместимым оборудованием.",
        "Windows does not turn on Kernel DMA Protection: it needs IOMMU (Intel VT-d / AMD-Vi) turned on in the "
        "firmware, and firmware that supports it. Most players do not need it; FACEIT announces an IOMMU requirement "
        "for players with compatible hardware.");
    r.Recommendation = app.t(
        "Если античит требует IOMMU или защиту DMA, включите IOMMU / VT-d / AMD-Vi в BIOS/UEFI. Checker параметры "
        "BIOS не меняет.",
        "If an anti-cheat asks for IOMMU or DMA protection, turn on IOMMU / VT-d / AMD-Vi in BIOS/UEFI. The checker "
        "does not change BIOS settings.");
  }
  r.facts.dmaProtection = hardware;
  // 1 in the same list: the hardware can run virtualization-based security (hypervisor
  // support, SLAT among it).
  r.facts.vbsSupport = !available             ? Availability::Unknown
                       : holds(*available, 1) ? Availability::Available
                                              : Availability::NotAvailable;
  r.facts.kernelDmaProtection = kernelDma;
  return r;
}

CheckResult checkKernelStackProtection(const RunContext& app) {
  const PowerShellResult ps = runPowerShellShared(app.sharedCalls, kDeviceGuardScript, 6s);
  std::string technical = shorten(oneLine(ps.output), kOptionsLimit);
  const std::optional<std::vector<unsigned>> running = deviceGuardList(ps, 1);
  if (!running) return couldNotDetermine(app, std::move(technical));
  if (holds(*running, 5)) {
    // StateOn: the catalogue row lists this INFO result among the problems; the INFO
    // result of a failed query is never listed.
    CheckResult r = outcome(kInfo, app.t("Включена и работает", "Enabled and running"), std::move(technical));
    r.StateOn = true;
    r.facts.kernelStackProtection = Running::Running;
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
  CheckResult r = holds(*running, 6)
                      ? outcome(kOK, app.t("Только режим аудита", "Audit mode only"), std::move(technical))
                      : outcome(kOK, app.t("Не работает", "Not running"), std::move(technical));
  r.facts.kernelStackProtection = Running::NotRunning;
  return r;
}

}  // namespace kv
