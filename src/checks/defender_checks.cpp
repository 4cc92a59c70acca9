// Microsoft Defender, SmartScreen, Tamper Protection and other antivirus products.
// Every check only reads registry values or status objects through PowerShell.
#include <array>
#include <chrono>
#include <string>
#include <string_view>
#include <utility>

#include "checks/checks.h"
#include "checks/outcome.h"
#include "platform/format.h"
#include "platform/unicode.h"
#include "powershell/json_record.h"
#include "powershell/runner.h"
#include "powershell/text.h"

namespace kv {
namespace {

using namespace std::chrono_literals;

// Read by psJSON (which adds the JSON conversion) into a def record.
constexpr std::string_view kDefenderScript =
    R"(Get-MpComputerStatus | Select-Object RealTimeProtectionEnabled,AntivirusEnabled,AMEngineVersion)";

// Prints "Explorer=<SmartScreenEnabled>;AppHost=<EnableWebContentEvaluation>", a
// part empty where its value is absent.
constexpr std::string_view kSmartScreenScript =
    R"($a=(Get-ItemProperty 'HKLM:\SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer' -Name SmartScreenEnabled -ErrorAction SilentlyContinue).SmartScreenEnabled; $b=(Get-ItemProperty 'HKCU:\Software\Microsoft\Windows\CurrentVersion\AppHost' -Name EnableWebContentEvaluation -ErrorAction SilentlyContinue).EnableWebContentEvaluation; 'Explorer='+$a+';AppHost='+$b)";

// Prints the TamperProtection value, or "Unknown" when it is absent.
constexpr std::string_view kTamperScript =
    R"($v=(Get-ItemProperty 'HKLM:\SOFTWARE\Microsoft\Windows Defender\Features' -Name TamperProtection -ErrorAction SilentlyContinue).TamperProtection; if($null -eq $v){'Unknown'}else{$v})";

// Prints the third-party antivirus products joined by ", ", or "NOT FOUND".
constexpr std::string_view kAntivirusScript =
    R"($x=Get-CimInstance -Namespace root/SecurityCenter2 -ClassName AntiVirusProduct -ErrorAction SilentlyContinue | Where-Object {$_.displayName -notmatch 'Windows Defender|Microsoft Defender'} | Select-Object -ExpandProperty displayName; if($x){$x -join ', '}else{'NOT FOUND'})";

// Prints the third-party antivirus products that are on (bit 0x1000 of productState)
// joined by ", ", or "NOT FOUND". Windows turns Defender's real-time protection off
// while one is.
constexpr std::string_view kActiveAntivirusScript =
    R"($x=Get-CimInstance -Namespace root/SecurityCenter2 -ClassName AntiVirusProduct -ErrorAction SilentlyContinue | Where-Object {$_.displayName -notmatch 'Windows Defender|Microsoft Defender' -and ($_.productState -band 0x1000)} | Select-Object -ExpandProperty displayName; if($x){$x -join ', '}else{'NOT FOUND'})";

// What Get-MpComputerStatus tells about the two core protections and the engine.
struct def {
  bool RealTimeProtectionEnabled = false;
  bool AntivirusEnabled = false;
  std::string AMEngineVersion;
};

std::array<JsonField, 3> fieldsOf(def& rec) {
  return {{
      {"RealTimeProtectionEnabled", &rec.RealTimeProtectionEnabled},
      {"AntivirusEnabled", &rec.AntivirusEnabled},
      {"AMEngineVersion", &rec.AMEngineVersion},
  }};
}

}  // namespace

CheckResult checkDefender(const RunContext& app) {
  def rec;
  const auto fields = fieldsOf(rec);
  const std::string err = psJSON(kDefenderScript, fields, 8s);
  if (!err.empty()) {
    return outcome(kInfo, app.t("Состояние Microsoft Defender недоступно", "Microsoft Defender status is unavailable"),
                   err);
  }
  std::string technical = formatText("RealTime=%v, Antivirus=%v, Engine=%s", rec.RealTimeProtectionEnabled,
                                     rec.AntivirusEnabled, rec.AMEngineVersion);
  if (rec.RealTimeProtectionEnabled && rec.AntivirusEnabled) {
    return outcome(kOK, app.t("Защита включена", "Protection is enabled") + " · Engine " + rec.AMEngineVersion,
                   std::move(technical));
  }
  const PowerShellResult active = runPowerShell(kActiveAntivirusScript, 8s);
  const std::string_view activeNames = trimSpace(active.output);
  if (active.error.empty() && !activeNames.empty() && !equalFold(activeNames, "NOT FOUND")) {
    const std::string names = oneLine(active.output);
    CheckResult r = outcome(
        kInfo, formatText(app.t("Отключён: активен антивирус %s", "Turned off: %s is the active antivirus"), names),
        technical + "; ActiveAV=" + names);
    r.Explanation = app.t(
        "Windows отключает защиту Microsoft Defender в реальном времени, пока работает другой антивирус. Это ожидаемо.",
        "Windows turns Microsoft Defender's real-time protection off while another antivirus is active. This is "
        "expected.");
    return r;
  }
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

CheckResult checkSmartScreen(const RunContext& app) {
  const PowerShellResult ps = runPowerShell(kSmartScreenScript, 5s);
  if (!ps.error.empty()) {
    return outcome(kInfo, app.t("Статус SmartScreen недоступен", "SmartScreen status is unavailable"),
                   oneLine(ps.output));
  }
  const std::string lower = toLowerUnicode(ps.output);
  if (contains(lower, "explorer=off") || contains(lower, "apphost=0") || contains(lower, "apphost=false")) {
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
  if (answer == "Unknown" || answer.empty()) {
    return outcome(kInfo, app.t("Не удалось определить", "Could not determine"), std::move(technical));
  }
  CheckResult r =
      outcome(kWarn, app.t("Отключена или не применяется", "Disabled or not enforced"), std::move(technical));
  r.Explanation = app.t("Защита от изменения параметров Defender не активна.", "Tamper Protection is not active.");
  r.Recommendation = app.t("Проверьте Tamper Protection в Безопасности Windows. Checker этот параметр не меняет.",
                           "Review Tamper Protection in Windows Security. The checker does not change this setting.");
  return r;
}

CheckResult checkThirdPartyAV(const RunContext& app) {
  const PowerShellResult ps = runPowerShell(kAntivirusScript, 8s);
  if (!ps.error.empty()) {
    return outcome(
        kInfo,
        app.t("Не удалось проверить установленные антивирусы", "Installed antivirus products could not be checked"),
        oneLine(ps.output));
  }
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
