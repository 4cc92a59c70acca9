// Microsoft Defender, SmartScreen, Tamper Protection and other antivirus products.
// Every check only reads registry values or status objects through PowerShell.
#include <algorithm>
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

using scripts::kActiveAntivirusScript;
using scripts::kAntivirusScript;
using scripts::kDefenderScript;
using scripts::kSmartScreenScript;
using scripts::kTamperScript;

using namespace std::chrono_literals;

// What Get-MpComputerStatus tells about the two core protections and the engine.
struct def {
  // Both flags start as false, so a flag that is never written cannot lead to the OK result, which
  // needs both to be true.
  bool RealTimeProtectionEnabled = false;
  bool AntivirusEnabled = false;
  std::string AMEngineVersion;
};

// Binds each JSON property name to the member that receives it. The entries point into rec, so rec
// must stay in place and outlive the array. A new field needs a row here and a larger array size.
std::array<JsonField, 3> fieldsOf(def& rec) {
  return {{
      {"RealTimeProtectionEnabled", &rec.RealTimeProtectionEnabled},
      {"AntivirusEnabled", &rec.AntivirusEnabled},
      {"AMEngineVersion", &rec.AMEngineVersion},
  }};
}

}  // namespace

namespace {

// The names the active-antivirus query found, or "" when it failed or found none.
std::string activeAntivirusNames() {
  // The view below points into this result's output, so the result has to stay alive while the
  // names are examined.
  const PowerShellResult active = runPowerShell(kActiveAntivirusScript, 8s);
  const std::string_view names = trimSpace(active.output);
  // Three cases collapse into one empty string, so a caller cannot tell a failed query from a
  // machine without another active antivirus. Both callers then fall back to what Defender itself
  // reported.
  if (!active.error.empty() || names.empty() || equalFold(names, "NOT FOUND")) return "";
  return oneLine(active.output);
}

// Shared ending of both paths in checkDefender. The technical text is either the status query's
// error or the flags that were read, and the names are appended to it: "RealTime=false, ..."
// becomes "RealTime=false, ...; ActiveAV=<names>".
CheckResult turnedOffForAnother(const RunContext& app, const std::string& names, std::string technical) {
  CheckResult r = outcome(
      kInfo, formatText(app.t("Отключён: активен антивирус %s", "Turned off: %s is the active antivirus"), names),
      std::move(technical) + "; ActiveAV=" + names);
  r.Explanation = app.t(
      "Windows отключает защиту Microsoft Defender в реальном времени, пока работает другой антивирус. Это ожидаемо.",
      "Windows turns Microsoft Defender's real-time protection off while another antivirus is active. This is "
      "expected.");
  return r;
}

// What the SmartScreen script prints: "Explorer=<v>;AppHost=<w>", v a value of
// SmartScreenEnabled (Off, Warn, RequireAdmin, Prompt, On) and w one of
// EnableWebContentEvaluation (0 or 1, True or False), either empty when absent;
// names and words in any letter case.
constexpr std::string_view kSmartScreenKeys[] = {"Explorer", "AppHost"};

// The two values, lower-cased, when the answer is that form with known words.
std::optional<std::array<std::string, 2>> smartScreenAnswer(std::string_view output) {
  // The values come back in the order of the keys array, whatever order the script printed them
  // in, so index 0 is Explorer and index 1 is AppHost. They are views into the output; the
  // lower-casing below turns them into strings of their own, which the caller can keep.
  const std::optional<std::vector<std::string_view>> values = keyValues(output, kSmartScreenKeys);
  if (!values) return std::nullopt;
  std::array<std::string, 2> words = {toLowerUnicode((*values)[0]), toLowerUnicode((*values)[1])};
  // The empty string is listed in both tables because an absent value is a valid answer.
  // "Explorer=Warn;AppHost=" gives {"warn", ""}, while "Explorer=Maybe;AppHost=1" gives nullopt.
  constexpr std::array<std::string_view, 6> kExplorerValues = {"", "off", "warn", "requireadmin", "prompt", "on"};
  constexpr std::array<std::string_view, 5> kAppHostValues = {"", "0", "1", "true", "false"};
  if (std::find(kExplorerValues.begin(), kExplorerValues.end(), words[0]) == kExplorerValues.end() ||
      std::find(kAppHostValues.begin(), kAppHostValues.end(), words[1]) == kAppHostValues.end()) {
    return std::nullopt;
  }
  return words;
}

}  // namespace

// Reads Defender's own status first and looks for another active antivirus only when that status
// is missing or incomplete. A named antivirus turns either case into the same INFO result; without
// one, a failed query stays INFO and a protection that is off becomes WARN.
CheckResult checkDefender(const RunContext& app) {
  def rec;
  // The bindings lead psJSON to the members of rec, so rec is read only after the error has been
  // found empty.
  const auto fields = fieldsOf(rec);
  const std::string err = psJSON(kDefenderScript, fields, 8s);
  if (!err.empty()) {
    // With another antivirus installed, Get-MpComputerStatus often fails outright
    // (HRESULT 0x800106ba) instead of answering false.
    const std::string names = activeAntivirusNames();
    if (!names.empty()) return turnedOffForAnother(app, names, err);
    return outcome(kInfo, app.t("Состояние Microsoft Defender недоступно", "Microsoft Defender status is unavailable"),
                   err);
  }
  // Built ahead of the branches because the OK, INFO and WARN results below all carry the same
  // three values.
  std::string technical = formatText("RealTime=%v, Antivirus=%v, Engine=%s", rec.RealTimeProtectionEnabled,
                                     rec.AntivirusEnabled, rec.AMEngineVersion);
  // Both protections must be on. With the antivirus enabled but real-time protection off, control
  // goes on to the search for another antivirus.
  if (rec.RealTimeProtectionEnabled && rec.AntivirusEnabled) {
    return outcome(kOK, app.t("Защита включена", "Protection is enabled") + " · Engine " + rec.AMEngineVersion,
                   std::move(technical));
  }
  // Asked only at this point, so a fully protected machine is settled with a single PowerShell
  // query.
  const std::string names = activeAntivirusNames();
  if (!names.empty()) return turnedOffForAnother(app, names, std::move(technical));
  CheckResult r = outcome(kWarn,
                          app.t("Защита Microsoft Defender отключена или работает не полностью",
                                "Microsoft Defender protection is disabled or incomplete"),
                          std::move(technical));
  r.Explanation = app.t("Одна или несколько основных функций Defender выключены.",
                        "One or more core Defender protections are disabled.");
  r.Recommendation =
      app.t("Проверьте раздел «Безопасность Windows». KVOR VOZOVOD не отключает Defender и не меняет его параметры.",
            "Review Windows Security. KVOR VOZOVOD does not disable Defender or change its settings.");
  return r;
}

// Rules out unusable answers before judging the values: a failed query or an unrecognised form
// gives INFO, one value that means off gives WARN, and whatever remains is OK.
CheckResult checkSmartScreen(const RunContext& app) {
  const PowerShellResult ps = runPowerShell(kSmartScreenScript, 5s);
  if (!ps.error.empty()) {
    return outcome(kInfo, app.t("Статус SmartScreen недоступен", "SmartScreen status is unavailable"),
                   oneLine(ps.output));
  }
  const std::optional<std::array<std::string, 2>> words = smartScreenAnswer(ps.output);
  // Without this test an error text printed by the script would match none of the off values below
  // and would end as "Enabled".
  if (!words) {
    return outcome(kInfo, app.t("Статус SmartScreen недоступен", "SmartScreen status is unavailable"),
                   oneLine(ps.output));
  }
  const auto& [explorer, appHost] = *words;
  // One value that is off is enough: "Explorer=On;AppHost=0" warns although the first part is on.
  // Plain comparisons suffice because smartScreenAnswer has already lower-cased both words.
  if (explorer == "off" || appHost == "0" || appHost == "false") {
    CheckResult r = outcome(
        kWarn, app.t("SmartScreen отключён или частично отключён", "SmartScreen is disabled or partially disabled"),
        oneLine(ps.output));
    r.Explanation = app.t("Проверка репутации приложений/веб-контента работает не полностью.",
                          "App/web reputation checking is not fully enabled.");
    r.Recommendation = app.t("Проверьте параметры «Управление приложениями/браузером» в Безопасности Windows.",
                             "Review App & browser control in Windows Security.");
    return r;
  }
  // Absent values leave their parts empty; Windows then keeps SmartScreen on.
  return outcome(kOK, app.t("Включён", "Enabled"), oneLine(ps.output));
}

// Sorts the printed value by exact text: "5" is OK, "Unknown" or a blank answer is INFO, other
// text that is not purely digits is INFO too, and any remaining number is WARN.
CheckResult checkTamperProtection(const RunContext& app) {
  const PowerShellResult ps = runPowerShell(kTamperScript, 5s);
  if (!ps.error.empty()) {
    return outcome(kInfo, app.t("Статус Tamper Protection недоступен", "Tamper Protection status is unavailable"),
                   oneLine(ps.output));
  }
  const std::string answer(trimSpace(ps.output));
  std::string technical = "TamperProtection=" + answer;
  if (answer == "5") {
    return outcome(kOK, app.t("Включена", "Enabled"), std::move(technical));
  }
  // Has to come before the digit test: an empty answer contains no non-digit character, so it
  // would pass that test and be reported as disabled.
  if (answer == "Unknown" || answer.empty()) {
    return outcome(kInfo, app.t("Не удалось определить", "Could not determine"), std::move(technical));
  }
  // TamperProtection is a DWORD, printed in decimal: any other answer (an error text,
  // say) tells nothing.
  if (answer.find_first_not_of("0123456789") != std::string::npos) {
    return outcome(kInfo, app.t("Статус Tamper Protection недоступен", "Tamper Protection status is unavailable"),
                   oneLine(ps.output));
  }
  // Only digits other than a lone "5" get this far; an answer of "0", for example, ends here with
  // "TamperProtection=0" as its technical text.
  CheckResult r =
      outcome(kWarn, app.t("Отключена или не применяется", "Disabled or not enforced"), std::move(technical));
  r.Explanation = app.t("Защита от изменения параметров Defender не активна.", "Tamper Protection is not active.");
  r.Recommendation = app.t("Проверьте Tamper Protection в Безопасности Windows. Checker этот параметр не меняет.",
                           "Review Tamper Protection in Windows Security. The checker does not change this setting.");
  return r;
}

// Uses a different script from activeAntivirusNames, so the two answers are not interchangeable.
// Here the script's text itself becomes the summary, folded to one line, unless the query failed
// or answered "NOT FOUND".
CheckResult checkThirdPartyAV(const RunContext& app) {
  const PowerShellResult ps = runPowerShell(kAntivirusScript, 8s);
  if (!ps.error.empty()) {
    return outcome(
        kInfo,
        app.t("Не удалось проверить установленные антивирусы", "Installed antivirus products could not be checked"),
        oneLine(ps.output));
  }
  // Tested only after the error, so that a failed query is never reported as the absence of other
  // antivirus products.
  if (equalFold(trimSpace(ps.output), "NOT FOUND")) {
    return outcome(kOK, app.t("Сторонние антивирусы не обнаружены", "No third-party antivirus detected"));
  }
  // StateOn: the catalogue row lists this INFO result among the problems; the INFO
  // result of a failed query is not.
  CheckResult r = outcome(kInfo, app.t("Обнаружен: ", "Detected: ") + oneLine(ps.output));
  r.StateOn = true;
  r.Explanation = app.t(
      "Сторонний антивирус может влиять на запуск некоторых программ, но его наличие само по себе не является "
      "ошибкой.",
      "A third-party antivirus can affect some applications, but its presence is not an error by itself.");
  r.Recommendation = app.t(
      "Если есть конфликт, проверьте журнал антивируса или обратитесь к его поддержке. Checker ничего не удаляет и "
      "не отключает.",
      "If there is a conflict, review the antivirus log or contact its support. The checker does not remove or "
      "disable anything.");
  return r;
}

}  // namespace kv
