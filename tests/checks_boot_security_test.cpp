// Secure Boot and TPM checks: primary answers, registry fallbacks and which scripts
// ran, driven by canned PowerShell answers.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "check_expect.h"
#include "checks/checks.h"
#include "fake_powershell.h"
#include "powershell/json_record.h"
#include "simulated_pc/scripts.h"

namespace kv {
namespace {

using namespace std::chrono_literals;
using test::Answer;
using test::Expected;
using test::FallbackRow;

// ---------------------------------------------------------------- checkSecureBoot

Expected sbEnabled(const std::string& technical, SecureBootState fact = SecureBootState::On) {
  // `technical` shows which source decided: the bare cmdlet word when the primary answer was
  // enough, or both answers joined as "Confirm-SecureBootUEFI=...; RegistryFallback=..." when the
  // registry settled it. The headline and the fact are the same in both cases.
  Expected e{"OK", {"Enabled", "", ""}, {"Включён", "", ""}, technical};
  e.facts.secureBoot = fact;
  return e;
}

// The registry's "Disabled" carries the same warning and advice as the cmdlet's own, so only the
// technical text reveals the source.
Expected sbDisabled(const std::string& technical, SecureBootState fact = SecureBootState::Off) {
  Expected e{"WARN",
             {"Disabled", "Secure Boot is disabled in UEFI/BIOS.",
              "Change Secure Boot only if you understand your system or application's requirements. Check boot mode "
              "and BitLocker before changing UEFI settings."},
             {"Выключен", "Secure Boot отключён в UEFI/BIOS.",
              "Меняйте Secure Boot только если понимаете требования своей системы или приложения. Перед изменением "
              "параметров UEFI проверьте режим загрузки и BitLocker."},
             technical};
  e.facts.secureBoot = fact;
  return e;
}

// Reached only through the cmdlet's word. The same word from the registry is not accepted and ends
// in sbUnavailable.
Expected sbNotSupported(const std::string& technical, SecureBootState fact = SecureBootState::NotSupported) {
  Expected e{"INFO",
             {"Not supported in the current boot mode",
              "This usually means Legacy/CSM boot mode or hardware without Secure Boot support.", ""},
             {"Не поддерживается в текущем режиме загрузки",
              "Обычно это означает Legacy/CSM или систему без поддержки Secure Boot.", ""},
             technical};
  e.facts.secureBoot = fact;
  return e;
}

// The technical text holds the primary answer alone, folded to one line. A registry answer that
// decided nothing is not mentioned: "Unavailable" followed by "Unknown" gives just "Unavailable".
Expected sbUnavailable(const std::string& technical, SecureBootState fact = SecureBootState::Unknown) {
  Expected e{"INFO", {"Status unavailable", "", ""}, {"Статус недоступен", "", ""}, technical};
  // Unknown is set explicitly here, so the row expects a stated lack of knowledge.
  e.facts.secureBoot = fact;
  return e;
}

// The cmdlet's word is compared exactly, apart from line ends around it: "Disabled\r\n" is
// accepted, but "enabled" and "Enabled\r\nEnabled" are not. Anything not recognised sends the
// check on to the registry.
TEST(CheckSecureBoot, Outcomes) {
  // Has a line break in the middle to show that the technical text folds it: the rows expect
  // "privileges. Access was denied." with one space.
  const std::string denied = "Confirm-SecureBootUEFI : Unable to set proper privileges.\r\nAccess was denied.";
  // A row holds its name, the primary answer, the registry answer and the outcome. std::nullopt
  // stands where the primary answer is enough and no fallback belongs to the row. An error cancels
  // the words printed with it on either side: "Enabled" with a timeout gives way to a registry
  // "Disabled", and a registry "Enabled" with a timeout leaves the status unavailable.
  const FallbackRow rows[] = {
      {"enabled, no fallback", {"Enabled", ""}, std::nullopt, sbEnabled("Enabled")},
      {"disabled, no fallback", {"Disabled\r\n", ""}, std::nullopt, sbDisabled("Disabled")},
      {"legacy boot, no fallback", {"NotSupported", ""}, std::nullopt, sbNotSupported("NotSupported")},
      // An answer that is none of the cmdlet's words asks the registry too.
      {"other letter case is not a known word", {"enabled", ""}, Answer{"Unknown", ""}, sbUnavailable("enabled")},
      {"two lines are not one word",
       {"Enabled\r\nEnabled", ""},
       Answer{"Unknown", ""},
       sbUnavailable("Enabled Enabled")},
      {"an unknown word, registry decides",
       {"hello", ""},
       Answer{"Enabled", ""},
       sbEnabled("Confirm-SecureBootUEFI=hello; RegistryFallback=Enabled")},
      {"unavailable, registry says disabled",
       {"Unavailable", ""},
       Answer{"Disabled", ""},
       sbDisabled("Confirm-SecureBootUEFI=Unavailable; RegistryFallback=Disabled")},
      {"unavailable, registry says enabled",
       {"Unavailable", ""},
       Answer{" Enabled\r\n", ""},
       sbEnabled("Confirm-SecureBootUEFI=Unavailable; RegistryFallback=Enabled")},
      {"unavailable, registry unknown", {"Unavailable", ""}, Answer{"Unknown", ""}, sbUnavailable("Unavailable")},
      {"unavailable, registry times out",
       {"Unavailable", ""},
       Answer{"Enabled", "timeout"},
       sbUnavailable("Unavailable")},
      {"both fail with no output", {"", "timeout"}, Answer{"", "exit status 1"}, sbUnavailable("")},
      {"empty answer, registry enabled",
       {"", ""},
       Answer{"Enabled", ""},
       sbEnabled("Confirm-SecureBootUEFI=; RegistryFallback=Enabled")},
      {"runner error, registry enabled; primary output folded",
       {denied, "exit status 1"},
       Answer{"Enabled", ""},
       sbEnabled("Confirm-SecureBootUEFI=Confirm-SecureBootUEFI : Unable to set proper privileges. Access was denied.; "
                 "RegistryFallback=Enabled")},
      {"runner error and registry unknown keep the primary text",
       {denied, "exit status 1"},
       Answer{"Unknown", ""},
       sbUnavailable("Confirm-SecureBootUEFI : Unable to set proper privileges. Access was denied.")},
      // A failed query's words decide nothing: the row follows the fact.
      {"runner error after a good primary word, registry unknown",
       {"Disabled", "exit status 1"},
       Answer{"Unknown", ""},
       sbUnavailable("Disabled")},
      {"a timeout after printing Enabled, registry unknown",
       {"Enabled", "timeout"},
       Answer{"Unknown", ""},
       sbUnavailable("Enabled")},
      {"a failure after printing Enabled, registry fails too",
       {"Enabled", "exit status 1"},
       Answer{"", "timeout"},
       sbUnavailable("Enabled")},
      {"runner error, then registry decides",
       {"Enabled", "timeout"},
       Answer{"Disabled", ""},
       sbDisabled("Confirm-SecureBootUEFI=Enabled; RegistryFallback=Disabled")},
      {"registry gives an unexpected word", {"Unavailable", ""}, Answer{"Maybe", ""}, sbUnavailable("Unavailable")},
      {"registry answer unknown in other case",
       {"Unavailable", ""},
       Answer{"unknown", ""},
       sbUnavailable("Unavailable")},
      {"the registry never prints NotSupported",
       {"Unavailable", ""},
       Answer{"NotSupported", ""},
       sbUnavailable("Unavailable")},
  };
  // The primary script goes with 5 seconds and the registry script with 4, in the order in which
  // the check asks them.
  test::runFallbackRows(rows, {simpc::kSecureBootScript, 5s}, {simpc::kSecureBootRegistryScript, 4s}, checkSecureBoot,
                        true);
}

// ---------------------------------------------------------------- checkTPM

// A count of 0 in the registry is a WARN; a fallback that failed or was not read, the
// same text as INFO.
Expected tpmAbsentOrUnknown(const std::string& technical, TpmState fact = TpmState::Unknown) {
  // The status is derived from the fact, so a row cannot ask for one without the other. With the
  // default Unknown the result is INFO; rows where the registry counted zero pass NoneInRegistry
  // and get WARN.
  Expected e{fact == TpmState::NoneInRegistry ? "WARN" : "INFO",
             {"TPM was not detected or its status is unavailable", "",
              "If TPM is required by your system or app, open tpm.msc and check TPM/PTT/fTPM in BIOS/UEFI."},
             {"TPM не обнаружен или его статус недоступен", "",
              "Если TPM требуется вашей системе или приложению, откройте tpm.msc и проверьте TPM/PTT/fTPM в "
              "BIOS/UEFI."},
             technical};
  e.facts.tpm = fact;
  return e;
}

// Expected when Get-Tpm gave nothing usable but the registry count is above zero. Its rows start
// the technical text with "Get-Tpm: ", as in "Get-Tpm: timeout: ; RegistryFallback: ...", while
// rows for tpmAbsentOrUnknown have the same text without that prefix.
Expected tpmRegistryOnly(const std::string& technical, TpmState fact = TpmState::FoundByRegistry) {
  Expected e{"INFO",
             {"TPM was detected, but the detailed Get-Tpm status is unavailable",
              "The checker used a registry fallback check.", ""},
             {"TPM обнаружен, но точный статус Get-Tpm недоступен",
              "Checker использовал резервную проверку через реестр Windows.", ""},
             technical};
  e.facts.tpm = fact;
  return e;
}

// Get-Tpm itself answered that there is no TPM. The fact is Absent and not NoneInRegistry, which
// keeps a direct answer apart from one inferred from the registry.
Expected tpmNotPresent(const std::string& technical, TpmState fact = TpmState::Absent) {
  Expected e{"WARN",
             {"TPM was not detected", "Windows does not see an available TPM module.",
              "If TPM is required by your system or app, check TPM/PTT/fTPM in BIOS/UEFI. The checker does not "
              "change BIOS settings."},
             {"TPM не обнаружен", "Windows не видит доступный TPM-модуль.",
              "Если TPM требуется вашей системе или приложению, проверьте TPM/PTT/fTPM в BIOS/UEFI. Checker "
              "параметры BIOS не меняет."},
             technical};
  e.facts.tpm = fact;
  return e;
}

// One outcome for two causes: Ready=false with Enabled=true, and Ready=true with Enabled=false.
// The technical text shows which flag it was.
Expected tpmNotReady(const std::string& technical, TpmState fact = TpmState::NotReady) {
  Expected e{
      "WARN",
      {"TPM is present but not ready", "The module exists, but Windows reports that it is disabled or not ready.",
       "Open tpm.msc and review its state. Change TPM/BIOS settings manually only when necessary."},
      {"TPM обнаружен, но не готов к работе", "Модуль есть, но Windows сообщает, что он выключен или не готов.",
       "Откройте tpm.msc и проверьте состояние. Изменения TPM/BIOS выполняйте вручную только при "
       "необходимости."},
      technical};
  e.facts.tpm = fact;
  return e;
}

// `suffix` includes its own separator, as in " · INTC", and is added to both languages. It is
// empty when the manufacturer is empty or only blanks, so no lone dot appears.
Expected tpmReady(const std::string& suffix, const std::string& technical, TpmState fact = TpmState::Ready) {
  Expected e{
      "OK", {"TPM is present and ready" + suffix, "", ""}, {"TPM обнаружен и готов" + suffix, "", ""}, technical};
  e.facts.tpm = fact;
  return e;
}

// Writes the flags as real JSON booleans, which the check insists on. `maker` is inserted without
// escaping, so it must not contain quotes or backslashes; blanks are fine and some rows rely on
// them.
std::string tpmJson(bool present, bool ready, bool enabled, bool activated, const std::string& maker) {
  // Returns std::string and not a literal, because the line below joins it to raw string literals
  // with +, which needs a std::string on one side.
  auto b = [](bool v) { return v ? std::string("true") : std::string("false"); };
  return R"({"TpmPresent":)" + b(present) + R"(,"TpmReady":)" + b(ready) + R"(,"TpmEnabled":)" + b(enabled) +
         R"(,"TpmActivated":)" + b(activated) + R"(,"ManufacturerIdTxt":")" + maker + R"("})";
}

// The decoder's own text for an input that is not an object, as checkTPM will see it.
std::string decodeError(const std::string& json) {
  // Only a target for the decoder to point at; its value is not read afterwards.
  bool unused = false;
  // One field is enough, since the input used with this function is an array and is refused as a
  // whole before a single flag matters.
  const std::array<JsonField, 1> fields = {{{"TpmPresent", &unused}}};
  // The return value is the decoder's error text. Taking it from the decoder lets the row follow a
  // change of that wording without an edit here.
  return decodeJsonRecord(json, fields);
}

// The rows follow the order of the decisions: a Get-Tpm answer that cannot be used leads to the
// registry count, and a usable one is tested for presence first, then for ready and enabled.
TEST(CheckTPM, Outcomes) {
  // A line break followed by two blanks, which must shrink to one space in the technical text.
  const std::string noAccess = "Get-Tpm : Access denied\r\n  At line:1";
  // The form the check gives a failed query: the runner's error, a colon, then the folded output.
  // With no output the colon and blank remain, which is why the timeout rows expect "timeout: ;".
  const std::string noAccessError = "exit status 1: Get-Tpm : Access denied At line:1";
  // Two objects where one is expected. Neither may be picked; the registry has to decide.
  const std::string array = R"([{"TpmPresent":true},{"TpmPresent":true}])";
  // The flag is the text "True", not a boolean. Accepting it would make a malformed answer count
  // as a TPM that is present.
  const std::string textFlag = R"({"TpmPresent":"True"})";
  // The registry count is read as a number and without regard to case: "COUNT=0" is zero,
  // "Count=10" is not, and "Count=x" gives no fact. A missing TpmPresent, TpmEnabled or TpmReady
  // sends the check to the registry, but a missing TpmActivated does not; it is shown as false.
  // The manufacturer is trimmed in the headline only, so " INTC " keeps its blanks in the
  // technical text.
  const FallbackRow rows[] = {
      {"Get-Tpm fails, no TPM in the registry",
       {noAccess, "exit status 1"},
       Answer{"Count=0;ReadyForStorage=", ""},
       tpmAbsentOrUnknown(noAccessError + "; RegistryFallback: Count=0;ReadyForStorage=", TpmState::NoneInRegistry)},
      {"Get-Tpm fails, registry has one",
       {noAccess, "exit status 1"},
       Answer{"Count=1;ReadyForStorage=True", ""},
       tpmRegistryOnly("Get-Tpm: " + noAccessError + "; RegistryFallback: Count=1;ReadyForStorage=True")},
      {"Get-Tpm and the fallback both fail",
       {"", "timeout"},
       Answer{"partial\r\nout", "timeout"},
       tpmAbsentOrUnknown("timeout: ; RegistryFallback: partial out")},
      {"fallback error wins over a count",
       {"", "timeout"},
       Answer{"Count=1;ReadyForStorage=True", "exit status 1"},
       tpmAbsentOrUnknown("timeout: ; RegistryFallback: Count=1;ReadyForStorage=True")},
      {"count=0 in capitals",
       {"", "timeout"},
       Answer{"COUNT=0;READYFORSTORAGE=", ""},
       tpmAbsentOrUnknown("timeout: ; RegistryFallback: COUNT=0;READYFORSTORAGE=", TpmState::NoneInRegistry)},
      {"Count=10 is not count=0",
       {"", "timeout"},
       Answer{"Count=10;ReadyForStorage=", ""},
       tpmRegistryOnly("Get-Tpm: timeout: ; RegistryFallback: Count=10;ReadyForStorage=")},
      {"no data leads to the fallback",
       {"null", ""},
       Answer{"Count=2;ReadyForStorage=", ""},
       tpmRegistryOnly("Get-Tpm: no data; RegistryFallback: Count=2;ReadyForStorage=")},
      {"empty output leads to the fallback",
       {"", ""},
       Answer{"Count=0;ReadyForStorage=", ""},
       tpmAbsentOrUnknown("no data; RegistryFallback: Count=0;ReadyForStorage=", TpmState::NoneInRegistry)},
      {"several objects lead to the fallback",
       {array, ""},
       Answer{"Count=1;ReadyForStorage=True", ""},
       tpmRegistryOnly("Get-Tpm: " + decodeError(array) + "; RegistryFallback: Count=1;ReadyForStorage=True")},
      {"a text where a flag belongs leads to the fallback",
       {textFlag, ""},
       Answer{"Count=1;ReadyForStorage=", ""},
       tpmRegistryOnly(
           "Get-Tpm: Get-Tpm answered without TpmPresent, TpmEnabled or TpmReady as booleans; RegistryFallback: "
           "Count=1;ReadyForStorage=")},
      {"present without its ready flag is no answer either",
       {R"({"TpmPresent":true,"TpmEnabled":true})", ""},
       Answer{"Count=1;ReadyForStorage=", ""},
       tpmRegistryOnly(
           "Get-Tpm: Get-Tpm answered without TpmPresent, TpmEnabled or TpmReady as booleans; RegistryFallback: "
           "Count=1;ReadyForStorage=")},
      {"a registry answer of another shape is no fact",
       {"", "timeout"},
       Answer{"Count=x;ReadyForStorage=", ""},
       tpmAbsentOrUnknown("timeout: ; RegistryFallback: Count=x;ReadyForStorage=")},
      {"not present is tested first",
       {tpmJson(false, true, true, true, "INTC"), ""},
       std::nullopt,
       tpmNotPresent("Present=false, Ready=true, Enabled=true, Activated=true, Manufacturer=INTC")},
      {"an empty object is no answer: the registry decides",
       {"{}", ""},
       Answer{"Count=0;ReadyForStorage=", ""},
       tpmAbsentOrUnknown("Get-Tpm answered without TpmPresent, TpmEnabled or TpmReady as booleans; RegistryFallback: "
                          "Count=0;ReadyForStorage=",
                          TpmState::NoneInRegistry)},
      {"present and enabled but not ready",
       {tpmJson(true, false, true, true, "AMD"), ""},
       std::nullopt,
       tpmNotReady("Present=true, Ready=false, Enabled=true, Activated=true, Manufacturer=AMD")},
      {"present and ready but not enabled",
       {tpmJson(true, true, false, true, "AMD"), ""},
       std::nullopt,
       tpmNotReady("Present=true, Ready=true, Enabled=false, Activated=true, Manufacturer=AMD")},
      {"ready, no manufacturer",
       {tpmJson(true, true, true, true, ""), ""},
       std::nullopt,
       tpmReady("", "Present=true, Ready=true, Enabled=true, Activated=true, Manufacturer=")},
      {"ready, manufacturer trimmed only when shown",
       {tpmJson(true, true, true, true, " INTC "), ""},
       std::nullopt,
       tpmReady(" · INTC", "Present=true, Ready=true, Enabled=true, Activated=true, Manufacturer= INTC ")},
      {"manufacturer of spaces shows nothing",
       {tpmJson(true, true, true, true, "   "), ""},
       std::nullopt,
       tpmReady("", "Present=true, Ready=true, Enabled=true, Activated=true, Manufacturer=   ")},
      {"activation takes no part",
       {tpmJson(true, true, true, false, "MSFT"), ""},
       std::nullopt,
       tpmReady(" · MSFT", "Present=true, Ready=true, Enabled=true, Activated=false, Manufacturer=MSFT")},
      {"keys in other case",
       {R"({"tpmpresent":true,"TPMREADY":true,"tpmEnabled":true,"manufactureridtxt":"NTC","Extra":5})", ""},
       std::nullopt,
       tpmReady(" · NTC", "Present=true, Ready=true, Enabled=true, Activated=false, Manufacturer=NTC")},
  };
  // Get-Tpm goes with 6 seconds and the registry script with 4. Rows with std::nullopt are those
  // where Get-Tpm's own answer was complete.
  test::runFallbackRows(rows, {simpc::kTpmScript, 6s, true}, {simpc::kTpmRegistryScript, 4s}, checkTPM);
}

}  // namespace
}  // namespace kv
