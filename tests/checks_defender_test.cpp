// Defender, SmartScreen, Tamper Protection and third-party antivirus checks against
// canned PowerShell answers. Every case runs in both languages; the fake fails the
// test when a script or its time limit differs from what Windows is asked.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/app.h"
#include "checks/checks.h"
#include "fake_powershell.h"

namespace kv {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kDefenderScript =
    "Get-MpComputerStatus | Select-Object RealTimeProtectionEnabled,AntivirusEnabled,AMEngineVersion";
constexpr std::string_view kSmartScreenScript =
    "$a=(Get-ItemProperty 'HKLM:\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer' -Name SmartScreenEnabled "
    "-ErrorAction SilentlyContinue).SmartScreenEnabled; $b=(Get-ItemProperty "
    "'HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\AppHost' -Name EnableWebContentEvaluation -ErrorAction "
    "SilentlyContinue).EnableWebContentEvaluation; 'Explorer='+$a+';AppHost='+$b";
constexpr std::string_view kTamperScript =
    "$v=(Get-ItemProperty 'HKLM:\\SOFTWARE\\Microsoft\\Windows Defender\\Features' -Name TamperProtection "
    "-ErrorAction SilentlyContinue).TamperProtection; if($null -eq $v){'Unknown'}else{$v}";
constexpr std::string_view kAntivirusScript =
    "$x=Get-CimInstance -Namespace root/SecurityCenter2 -ClassName AntiVirusProduct -ErrorAction SilentlyContinue | "
    "Where-Object {$_.displayName -notmatch 'Windows Defender|Microsoft Defender'} | Select-Object -ExpandProperty "
    "displayName; if($x){$x -join ', '}else{'NOT FOUND'}";

constexpr std::string_view kActiveAntivirusScript =
    "$x=Get-CimInstance -Namespace root/SecurityCenter2 -ClassName AntiVirusProduct -ErrorAction SilentlyContinue | "
    "Where-Object {$_.displayName -notmatch 'Windows Defender|Microsoft Defender' -and ($_.productState -band "
    "0x1000)} | Select-Object -ExpandProperty displayName; if($x){$x -join ', '}else{'NOT FOUND'}";

struct Texts {
  std::string_view ru;
  std::string_view en;
};

struct Case {
  const char* name;
  std::string output;  // what the "child" printed
  std::string error;   // runner error, "" for none
  std::string status;
  Texts detected;
  Texts explanation;
  Texts recommendation;
  std::string technical;
};

// Runs one check over every case in both languages and compares all fields. With
// `followUp`, that script answers NOT FOUND (8 s) and must run exactly for the WARN
// cases.
void runTable(CheckResult (*check)(const App&), std::string_view script, std::chrono::seconds limit, bool json,
              const std::vector<Case>& cases, std::string_view followUp = {}) {
  for (const Case& c : cases) {
    for (const char* lang : {"en", "ru"}) {
      SCOPED_TRACE(std::string(c.name) + " [" + lang + "]");
      test::FakePowerShell ps;
      if (json) {
        ps.onJSON(script, limit, c.output, c.error);
      } else {
        ps.on(script, limit, c.output, c.error);
      }
      if (!followUp.empty()) ps.on(followUp, 8s, "NOT FOUND");
      App app;
      app.lang = lang;
      const CheckResult r = check(app);
      const bool en = app.lang == "en";
      EXPECT_EQ(r.Status, c.status);
      EXPECT_EQ(r.DetectedValue, en ? c.detected.en : c.detected.ru);
      EXPECT_EQ(r.Explanation, en ? c.explanation.en : c.explanation.ru);
      EXPECT_EQ(r.Recommendation, en ? c.recommendation.en : c.recommendation.ru);
      EXPECT_EQ(r.Technical, c.technical);
      EXPECT_FALSE(r.RequiresAdmin);
      EXPECT_TRUE(r.ID.empty() && r.Title.empty() && r.Category.empty());
      const std::size_t followUps = !followUp.empty() && c.status == "WARN" ? 1 : 0;
      EXPECT_EQ(ps.calls().size(), 1u + followUps);
      if (!followUp.empty()) {
        EXPECT_EQ(ps.callCount(followUp), followUps);
      }
    }
  }
}

constexpr Texts kNone{"", ""};

TEST(DefenderCheck, OutcomesByDecodedStatus) {
  constexpr Texts unavailable{"Состояние Microsoft Defender недоступно", "Microsoft Defender status is unavailable"};
  constexpr Texts weak{"Защита Microsoft Defender отключена или работает не полностью",
                       "Microsoft Defender protection is disabled or incomplete"};
  constexpr Texts weakWhy{"Одна или несколько основных функций Defender выключены.",
                          "One or more core Defender protections are disabled."};
  constexpr Texts weakDo{
      "Проверьте раздел «Безопасность Windows». KVOR VOZOVOD не отключает Defender и не меняет его параметры.",
      "Review Windows Security. KVOR VOZOVOD does not disable Defender or change its settings."};
  const std::vector<Case> cases = {
      {"timeout without output", "", "timeout", "INFO", unavailable, kNone, kNone, "timeout: "},
      {"failed child keeps its folded output", "Get-MpComputerStatus : not found\r\n  at line:1", "exit status 1",
       "INFO", unavailable, kNone, kNone, "exit status 1: Get-MpComputerStatus : not found at line:1"},
      {"null output", "null", "", "INFO", unavailable, kNone, kNone, "no data"},
      {"empty output", "", "", "INFO", unavailable, kNone, kNone, "no data"},
      {"both protections on",
       R"({"RealTimeProtectionEnabled":true,"AntivirusEnabled":true,"AMEngineVersion":"1.1.24090.11"})", "", "OK",
       {"Защита включена · Engine 1.1.24090.11", "Protection is enabled · Engine 1.1.24090.11"}, kNone, kNone,
       "RealTime=true, Antivirus=true, Engine=1.1.24090.11"},
      {"keys in another letter case",
       R"({"realtimeprotectionenabled":true,"ANTIVIRUSENABLED":true,"amengineversion":"1.1.1.1"})", "", "OK",
       {"Защита включена · Engine 1.1.1.1", "Protection is enabled · Engine 1.1.1.1"}, kNone, kNone,
       "RealTime=true, Antivirus=true, Engine=1.1.1.1"},
      {"both on, empty engine version",
       R"({"RealTimeProtectionEnabled":true,"AntivirusEnabled":true,"AMEngineVersion":""})", "", "OK",
       {"Защита включена · Engine ", "Protection is enabled · Engine "}, kNone, kNone,
       "RealTime=true, Antivirus=true, Engine="},
      {"real-time protection off",
       R"({"RealTimeProtectionEnabled":false,"AntivirusEnabled":true,"AMEngineVersion":"1.1.24090.11"})", "",
       "WARN", weak, weakWhy, weakDo, "RealTime=false, Antivirus=true, Engine=1.1.24090.11"},
      {"antivirus off", R"({"RealTimeProtectionEnabled":true,"AntivirusEnabled":false,"AMEngineVersion":"4.18"})",
       "", "WARN", weak, weakWhy, weakDo, "RealTime=true, Antivirus=false, Engine=4.18"},
      {"missing and null keys count as false",
       R"({"RealTimeProtectionEnabled":true,"AntivirusEnabled":null})", "", "WARN", weak, weakWhy, weakDo,
       "RealTime=true, Antivirus=false, Engine="},
  };
  runTable(checkDefender, kDefenderScript, 8s, true, cases, kActiveAntivirusScript);
}

// With a protection off, another antivirus that is on explains it: Windows turns
// Defender's real-time protection off by design then.
TEST(DefenderCheck, AnotherActiveAntivirusTurnsTheWarningIntoInformation) {
  constexpr Texts weak{"Защита Microsoft Defender отключена или работает не полностью",
                       "Microsoft Defender protection is disabled or incomplete"};
  constexpr Texts weakWhy{"Одна или несколько основных функций Defender выключены.",
                          "One or more core Defender protections are disabled."};
  constexpr Texts weakDo{
      "Проверьте раздел «Безопасность Windows». KVOR VOZOVOD не отключает Defender и не меняет его параметры.",
      "Review Windows Security. KVOR VOZOVOD does not disable Defender or change its settings."};
  constexpr Texts expected{
      "Windows отключает защиту Microsoft Defender в реальном времени, пока работает другой антивирус. Это ожидаемо.",
      "Windows turns Microsoft Defender's real-time protection off while another antivirus is active. This is "
      "expected."};
  const std::string bothOff =
      R"({"RealTimeProtectionEnabled":false,"AntivirusEnabled":false,"AMEngineVersion":"1.1.24090.11"})";
  const std::string bothOffTech = "RealTime=false, Antivirus=false, Engine=1.1.24090.11";
  const std::string realTimeOff =
      R"({"RealTimeProtectionEnabled":false,"AntivirusEnabled":true,"AMEngineVersion":"4.18"})";
  struct Row {
    const char* name;
    std::string status;     // the Defender answer
    std::string activeOut;  // the follow-up's output and runner error
    std::string activeErr;
    std::string want;  // "INFO" or "WARN"
    std::string en, ru;  // INFO's shown values
    std::string technical;
  };
  const Row rows[] = {
      {"Kaspersky on, both flags off", bothOff, "Kaspersky Free", "", "INFO",
       "Turned off: Kaspersky Free is the active antivirus", "Отключён: активен антивирус Kaspersky Free",
       bothOffTech + "; ActiveAV=Kaspersky Free"},
      {"two products, real-time only off", realTimeOff, "ESET Security, Avast Antivirus\r\n", "", "INFO",
       "Turned off: ESET Security, Avast Antivirus is the active antivirus",
       "Отключён: активен антивирус ESET Security, Avast Antivirus",
       "RealTime=false, Antivirus=true, Engine=4.18; ActiveAV=ESET Security, Avast Antivirus"},
      {"names over two lines are folded", bothOff, "Kaspersky Free\r\n  ESET Security", "", "INFO",
       "Turned off: Kaspersky Free ESET Security is the active antivirus",
       "Отключён: активен антивирус Kaspersky Free ESET Security",
       bothOffTech + "; ActiveAV=Kaspersky Free ESET Security"},
      {"none on", bothOff, "NOT FOUND", "", "WARN", "", "", bothOffTech},
      {"none on, other case and blanks", bothOff, "  not found\r\n", "", "WARN", "", "", bothOffTech},
      {"empty answer", bothOff, "", "", "WARN", "", "", bothOffTech},
      {"white space only", bothOff, " \r\n\t", "", "WARN", "", "", bothOffTech},
      {"follow-up timed out", bothOff, "", "timeout", "WARN", "", "", bothOffTech},
      {"follow-up failed after naming a product", bothOff, "Kaspersky Free", "exit status 1", "WARN", "", "",
       bothOffTech},
  };
  for (const Row& row : rows) {
    for (const char* lang : {"en", "ru"}) {
      SCOPED_TRACE(std::string(row.name) + " [" + lang + "]");
      test::FakePowerShell ps;
      ps.onJSON(kDefenderScript, 8s, row.status);
      ps.on(kActiveAntivirusScript, 8s, row.activeOut, row.activeErr);
      App app;
      app.lang = lang;
      const bool en = app.lang == "en";
      const CheckResult r = checkDefender(app);
      EXPECT_EQ(r.Status, row.want);
      if (row.want == "INFO") {
        EXPECT_EQ(r.DetectedValue, en ? row.en : row.ru);
        EXPECT_EQ(r.Explanation, en ? expected.en : expected.ru);
        EXPECT_EQ(r.Recommendation, "");
      } else {
        EXPECT_EQ(r.DetectedValue, en ? weak.en : weak.ru);
        EXPECT_EQ(r.Explanation, en ? weakWhy.en : weakWhy.ru);
        EXPECT_EQ(r.Recommendation, en ? weakDo.en : weakDo.ru);
      }
      EXPECT_EQ(r.Technical, row.technical);
      EXPECT_FALSE(r.RequiresAdmin);
      EXPECT_EQ(ps.scripts(), (std::vector<std::string>{std::string(kDefenderScript) + std::string(kJsonSuffix),
                                                        std::string(kActiveAntivirusScript)}));
    }
  }
}

TEST(DefenderCheck, UndecodableOutputIsUnavailableWithTheDecoderError) {
  for (const char* output : {R"([{"AntivirusEnabled":true},{"AntivirusEnabled":true}])",
                             R"({"RealTimeProtectionEnabled":"yes"})", "not json"}) {
    SCOPED_TRACE(output);
    test::FakePowerShell ps;
    ps.onJSON(kDefenderScript, 8s, output);
    App app;
    app.lang = "en";
    const CheckResult r = checkDefender(app);
    EXPECT_EQ(r.Status, "INFO");
    EXPECT_EQ(r.DetectedValue, "Microsoft Defender status is unavailable");
    EXPECT_FALSE(r.Technical.empty());
    EXPECT_EQ(r.Technical.rfind("RealTime=", 0), std::string::npos);
  }
}

TEST(SmartScreenCheck, OutcomesByRegistryValues) {
  constexpr Texts unavailable{"Статус SmartScreen недоступен", "SmartScreen status is unavailable"};
  constexpr Texts off{"SmartScreen отключён или частично отключён", "SmartScreen is disabled or partially disabled"};
  constexpr Texts offWhy{"Проверка репутации приложений/веб-контента работает не полностью.",
                         "App/web reputation checking is not fully enabled."};
  constexpr Texts offDo{"Проверьте параметры «Управление приложениями/браузером» в Безопасности Windows.",
                        "Review App & browser control in Windows Security."};
  constexpr Texts on{"Включён", "Enabled"};
  const std::vector<Case> cases = {
      {"timeout", "", "timeout", "INFO", unavailable, kNone, kNone, ""},
      {"failed child, output folded", "Explorer=Off;\r\nAppHost=0", "exit status 1", "INFO", unavailable, kNone,
       kNone, "Explorer=Off; AppHost=0"},
      {"explorer off", "Explorer=Off;AppHost=", "", "WARN", off, offWhy, offDo, "Explorer=Off;AppHost="},
      {"explorer off in capitals", "Explorer=OFF;AppHost=1", "", "WARN", off, offWhy, offDo,
       "Explorer=OFF;AppHost=1"},
      {"apphost zero", "Explorer=On;AppHost=0", "", "WARN", off, offWhy, offDo, "Explorer=On;AppHost=0"},
      {"apphost false", "Explorer=On;AppHost=False", "", "WARN", off, offWhy, offDo, "Explorer=On;AppHost=False"},
      {"both on", "Explorer=On;AppHost=1", "", "OK", on, kNone, kNone, "Explorer=On;AppHost=1"},
      {"warn mode", "Explorer=Warn;AppHost=1", "", "OK", on, kNone, kNone, "Explorer=Warn;AppHost=1"},
      {"both absent", "Explorer=;AppHost=", "", "OK", on, kNone, kNone, "Explorer=;AppHost="},
  };
  runTable(checkSmartScreen, kSmartScreenScript, 5s, false, cases);
}

TEST(TamperProtectionCheck, OutcomesByRegistryValue) {
  constexpr Texts unavailable{"Статус Tamper Protection недоступен", "Tamper Protection status is unavailable"};
  constexpr Texts unknown{"Не удалось определить", "Could not determine"};
  constexpr Texts off{"Отключена или не применяется", "Disabled or not enforced"};
  constexpr Texts offWhy{"Защита от изменения параметров Defender не активна.", "Tamper Protection is not active."};
  constexpr Texts offDo{"Проверьте Tamper Protection в Безопасности Windows. Checker этот параметр не меняет.",
                        "Review Tamper Protection in Windows Security. The checker does not change this setting."};
  // Feminine form here, unlike SmartScreen's.
  constexpr Texts on{"Включена", "Enabled"};
  const std::vector<Case> cases = {
      {"timeout", "", "timeout", "INFO", unavailable, kNone, kNone, ""},
      {"failed child with text", "Access\n denied", "exit status 1", "INFO", unavailable, kNone, kNone,
       "Access denied"},
      {"five", "5", "", "OK", on, kNone, kNone, "TamperProtection=5"},
      {"five with blanks around", "  5\r\n", "", "OK", on, kNone, kNone, "TamperProtection=5"},
      {"four", "4", "", "WARN", off, offWhy, offDo, "TamperProtection=4"},
      {"zero", "0", "", "WARN", off, offWhy, offDo, "TamperProtection=0"},
      {"fifty-five", "55", "", "WARN", off, offWhy, offDo, "TamperProtection=55"},
      {"value absent", "Unknown", "", "INFO", unknown, kNone, kNone, "TamperProtection=Unknown"},
      // An answer of nothing is the runner's "no output" error, not a value.
      {"empty answer", "", "", "INFO", unavailable, kNone, kNone, ""},
      {"white space only", " \r\n\t", "", "INFO", unavailable, kNone, kNone, ""},
      {"unknown in lower case is not the marker", "unknown", "", "WARN", off, offWhy, offDo,
       "TamperProtection=unknown"},
  };
  runTable(checkTamperProtection, kTamperScript, 5s, false, cases);
}

TEST(ThirdPartyAntivirusCheck, OutcomesByProductList) {
  constexpr Texts unavailable{"Не удалось проверить установленные антивирусы",
                              "Installed antivirus products could not be checked"};
  constexpr Texts none{"Сторонние антивирусы не обнаружены", "No third-party antivirus detected"};
  constexpr Texts why{
      "Сторонний антивирус может влиять на запуск некоторых программ, но его наличие само по себе не является "
      "ошибкой.",
      "A third-party antivirus can affect some applications, but its presence is not an error by itself."};
  constexpr Texts todo{
      "Если есть конфликт, проверьте журнал антивируса или обратитесь к его поддержке. Checker ничего не удаляет и не "
      "отключает.",
      "If there is a conflict, review the antivirus log or contact its support. The checker does not remove or "
      "disable anything."};
  const std::vector<Case> cases = {
      {"timeout", "", "timeout", "INFO", unavailable, kNone, kNone, ""},
      {"failed child with text", "Get-CimInstance :\r\nInvalid namespace", "exit status 1", "INFO", unavailable,
       kNone, kNone, "Get-CimInstance : Invalid namespace"},
      {"none", "NOT FOUND", "", "OK", none, kNone, kNone, ""},
      {"none in lower case", "not found", "", "OK", none, kNone, kNone, ""},
      {"two products", "First AV, Second AV", "", "INFO",
       {"Обнаружен: First AV, Second AV", "Detected: First AV, Second AV"}, why, todo, ""},
      {"names over several lines", "Kaspersky Free\r\n  ESET Security", "", "INFO",
       {"Обнаружен: Kaspersky Free ESET Security", "Detected: Kaspersky Free ESET Security"}, why, todo, ""},
      {"marker with more text is a product", "NOT FOUND here", "", "INFO",
       {"Обнаружен: NOT FOUND here", "Detected: NOT FOUND here"}, why, todo, ""},
  };
  runTable(checkThirdPartyAV, kAntivirusScript, 8s, false, cases);
}

}  // namespace
}  // namespace kv
