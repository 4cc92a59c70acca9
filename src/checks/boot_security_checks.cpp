// UEFI Secure Boot and the TPM, each read from its cmdlet with a registry fallback.
#include <array>
#include <charconv>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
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

using scripts::kSecureBootRegistryScript;
using scripts::kSecureBootScript;
using scripts::kTpmRegistryScript;
using scripts::kTpmScript;

using namespace std::chrono_literals;

// What Get-Tpm reports. The three states must come as booleans: an answer without
// them is no answer.
struct tpm {
  JsonAny TpmPresent;
  JsonAny TpmReady;
  JsonAny TpmEnabled;
  JsonAny TpmActivated;
  std::string ManufacturerIdTxt;
};

std::array<JsonField, 5> fieldsOf(tpm& rec) {
  return {{
      {"TpmPresent", &rec.TpmPresent},
      {"TpmReady", &rec.TpmReady},
      {"TpmEnabled", &rec.TpmEnabled},
      {"TpmActivated", &rec.TpmActivated},
      {"ManufacturerIdTxt", &rec.ManufacturerIdTxt},
  }};
}

bool isBool(const JsonAny& v) { return v.kind == JsonAny::Kind::Bool; }

// A Get-Tpm flag as the technical text prints it: a flag Get-Tpm left null is false.
const char* flagText(const JsonAny& v) { return isBool(v) && v.boolean ? "true" : "false"; }

// Whether the record is Get-Tpm's form: every flag a boolean or null, TpmPresent a
// boolean, and TpmEnabled and TpmReady booleans when a TPM is present.
bool isTpmRecord(const tpm& rec) {
  for (const JsonAny* flag : {&rec.TpmPresent, &rec.TpmReady, &rec.TpmEnabled, &rec.TpmActivated}) {
    if (!isBool(*flag) && flag->kind != JsonAny::Kind::None) return false;
  }
  return isBool(rec.TpmPresent) && (!rec.TpmPresent.boolean || (isBool(rec.TpmEnabled) && isBool(rec.TpmReady)));
}

constexpr std::string_view kTpmRegistryKeys[] = {"Count", "ReadyForStorage"};

// The TPM service's device count from the registry fallback's
// "Count=<n>;ReadyForStorage=<value>" answer, or nothing when the answer is not one.
std::optional<unsigned long long> registryCount(std::string_view answer) {
  const std::optional<std::vector<std::string_view>> values = keyValues(answer, kTpmRegistryKeys);
  if (!values) return std::nullopt;
  const std::string_view digits = (*values)[0];
  unsigned long long count = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return count;
}

// The Secure Boot state a script's one-word answer names; only the primary script
// prints NotSupported.
SecureBootState secureBootWord(std::string_view word, bool notSupportedToo) {
  if (word == "Enabled") return SecureBootState::On;
  if (word == "Disabled") return SecureBootState::Off;
  if (notSupportedToo && word == "NotSupported") return SecureBootState::NotSupported;
  return SecureBootState::Unknown;
}

// The row of a Secure Boot state, with its fact.
CheckResult secureBootRow(const RunContext& app, SecureBootState state, std::string technical) {
  CheckResult r;
  switch (state) {
    case SecureBootState::On: r = outcome(kOK, app.t("Включён", "Enabled"), std::move(technical)); break;
    case SecureBootState::Off:
      r = outcome(kWarn, app.t("Выключен", "Disabled"), std::move(technical));
      r.Explanation = app.t("Secure Boot отключён в UEFI/BIOS.", "Secure Boot is disabled in UEFI/BIOS.");
      r.Recommendation = app.t(
          "Меняйте Secure Boot только если понимаете требования своей системы или приложения. Перед изменением "
          "параметров UEFI проверьте режим загрузки и BitLocker.",
          "Change Secure Boot only if you understand your system or application's requirements. Check boot mode and "
          "BitLocker before changing UEFI settings.");
      break;
    case SecureBootState::NotSupported:
      r = outcome(kInfo, app.t("Не поддерживается в текущем режиме загрузки", "Not supported in the current boot mode"),
                  std::move(technical));
      r.Explanation = app.t("Обычно это означает Legacy/CSM или систему без поддержки Secure Boot.",
                            "This usually means Legacy/CSM boot mode or hardware without Secure Boot support.");
      break;
    case SecureBootState::Unknown:
      r = outcome(kInfo, app.t("Статус недоступен", "Status unavailable"), std::move(technical));
      break;
  }
  r.facts.secureBoot = state;
  return r;
}

}  // namespace

CheckResult checkSecureBoot(const RunContext& app) {
  const PowerShellResult primary = runPowerShell(kSecureBootScript, 5s);
  // Only a query that succeeded with one of its words says anything; what a failed
  // one printed decides nothing.
  SecureBootState state =
      primary.error.empty() ? secureBootWord(trimSpace(primary.output), true) : SecureBootState::Unknown;
  std::string technical = oneLine(primary.output);

  // Without elevation or on an unusual system the cmdlet gives no usable answer; the
  // registry keeps the same fact.
  if (state == SecureBootState::Unknown) {
    const PowerShellResult fallback = runPowerShell(kSecureBootRegistryScript, 4s);
    const std::string_view second = trimSpace(fallback.output);
    const SecureBootState registry = fallback.error.empty() ? secureBootWord(second, false) : SecureBootState::Unknown;
    if (registry != SecureBootState::Unknown) {
      state = registry;
      technical = "Confirm-SecureBootUEFI=" + oneLine(primary.output) + "; RegistryFallback=" + std::string(second);
    }
  }
  return secureBootRow(app, state, oneLine(technical));
}

void settleSecureBootByFirmware(CheckResult& secureBoot, FirmwareMode firmware, const RunContext& app) {
  if (secureBoot.facts.secureBoot != SecureBootState::Unknown || firmware != FirmwareMode::Legacy) return;
  CheckResult settled =
      secureBootRow(app, SecureBootState::NotSupported,
                    secureBoot.Technical + (secureBoot.Technical.empty() ? "" : "; ") + "FirmwareType=legacy");
  settled.ID = std::move(secureBoot.ID);
  settled.Title = std::move(secureBoot.Title);
  settled.Category = std::move(secureBoot.Category);
  secureBoot = std::move(settled);
}

CheckResult checkTPM(const RunContext& app) {
  tpm rec;
  const auto fields = fieldsOf(rec);
  std::string err = psJSON(kTpmScript, fields, 6s);
  if (err.empty() && !isTpmRecord(rec)) {
    err = "Get-Tpm answered without TpmPresent, TpmEnabled or TpmReady as booleans";
  }

  // Get-Tpm fails without elevation; the TPM service's registry keys still tell
  // whether a device is there.
  if (!err.empty()) {
    const PowerShellResult fallback = runPowerShell(kTpmRegistryScript, 4s);
    std::string evidence = err + "; RegistryFallback: " + oneLine(fallback.output);
    const std::optional<unsigned long long> count =
        fallback.error.empty() ? registryCount(fallback.output) : std::nullopt;
    if (!count || *count == 0) {
      // Only a count of 0 is evidence of no TPM; a failed or unreadable fallback is
      // no answer and no problem.
      CheckResult r = outcome(
          count ? kWarn : kInfo,
          app.t("TPM не обнаружен или его статус недоступен", "TPM was not detected or its status is unavailable"),
          std::move(evidence));
      r.Recommendation = app.t(
          "Если TPM требуется вашей системе или приложению, откройте tpm.msc и проверьте TPM/PTT/fTPM в BIOS/UEFI.",
          "If TPM is required by your system or app, open tpm.msc and check TPM/PTT/fTPM in BIOS/UEFI.");
      if (count) r.facts.tpm = TpmState::NoneInRegistry;
      return r;
    }
    CheckResult r = outcome(kInfo,
                            app.t("TPM обнаружен, но точный статус Get-Tpm недоступен",
                                  "TPM was detected, but the detailed Get-Tpm status is unavailable"),
                            "Get-Tpm: " + evidence);
    r.Explanation = app.t("Checker использовал резервную проверку через реестр Windows.",
                          "The checker used a registry fallback check.");
    r.facts.tpm = TpmState::FoundByRegistry;
    return r;
  }

  std::string technical =
      formatText("Present=%s, Ready=%s, Enabled=%s, Activated=%s, Manufacturer=%s", flagText(rec.TpmPresent),
                 flagText(rec.TpmReady), flagText(rec.TpmEnabled), flagText(rec.TpmActivated), rec.ManufacturerIdTxt);
  if (!rec.TpmPresent.boolean) {
    CheckResult r = outcome(kWarn, app.t("TPM не обнаружен", "TPM was not detected"), std::move(technical));
    r.Explanation = app.t("Windows не видит доступный TPM-модуль.", "Windows does not see an available TPM module.");
    r.Recommendation = app.t(
        "Если TPM требуется вашей системе или приложению, проверьте TPM/PTT/fTPM в BIOS/UEFI. Checker параметры BIOS "
        "не меняет.",
        "If TPM is required by your system or app, check TPM/PTT/fTPM in BIOS/UEFI. The checker does not change BIOS "
        "settings.");
    r.facts.tpm = TpmState::Absent;
    return r;
  }
  if (!rec.TpmEnabled.boolean || !rec.TpmReady.boolean) {
    CheckResult r = outcome(kWarn, app.t("TPM обнаружен, но не готов к работе", "TPM is present but not ready"),
                            std::move(technical));
    r.Explanation = app.t("Модуль есть, но Windows сообщает, что он выключен или не готов.",
                          "The module exists, but Windows reports that it is disabled or not ready.");
    r.Recommendation =
        app.t("Откройте tpm.msc и проверьте состояние. Изменения TPM/BIOS выполняйте вручную только при необходимости.",
              "Open tpm.msc and review its state. Change TPM/BIOS settings manually only when necessary.");
    r.facts.tpm = TpmState::NotReady;
    return r;
  }
  std::string detected = app.t("TPM обнаружен и готов", "TPM is present and ready");
  const std::string_view maker = trimSpace(rec.ManufacturerIdTxt);
  if (!maker.empty()) {
    detected += " · ";
    detected += maker;
  }
  CheckResult r = outcome(kOK, std::move(detected), std::move(technical));
  r.facts.tpm = TpmState::Ready;
  return r;
}

}  // namespace kv
