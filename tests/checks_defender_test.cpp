// Defender, SmartScreen, Tamper Protection and third-party antivirus checks against
// canned PowerShell answers. Every case runs in both languages; the fake fails the
// test when a script or its time limit differs from what Windows is asked.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "check_expect.h"
#include "checks/checks.h"
#include "fake_powershell.h"
#include "simulated_pc/scripts.h"

namespace kv {
namespace {

using namespace std::chrono_literals;
using test::Expected;
using test::Row;

// Runs one check over every row in both languages (test::runCases). With
// `followUp`, that script answers NOT FOUND (8 s) and must run exactly for the rows
// that do not end OK (a protection off, or the query failed).
void runTable(CheckResult (*check)(const RunContext&), std::string_view script, std::chrono::seconds limit, bool json,
              const std::vector<Row>& rows, std::string_view followUp = {}) {
  // The first lambda prepares the fake for a row and returns the scripts the check is expected to
  // send, in order. The second runs the check itself with the language it is handed, so the rows
  // need not mention a language.
  test::runCases(
      rows,
      [&](test::FakePowerShell& ps, const Row& row) {
        // The expected list starts with what answerScript returns, not with `script` itself,
        // because the `json` flag also takes part in how the query is registered. Comparing
        // against the bare script would ignore that flag.
        std::vector<std::string> sent{test::answerScript(ps, {script, limit, json}, row.output, row.error)};
        if (!followUp.empty()) {
          // The answer is registered for OK rows too, although they must not ask for it. Whether
          // the call is expected is decided by the list alone, so a needless follow-up is a
          // difference in the calls made.
          ps.on(followUp, 8s, "NOT FOUND");
          // The row's expected Status doubles as the switch: WARN and INFO both add the follow-up,
          // after the main query whose answer leads to it. Changing a row's Status therefore
          // changes the calls it expects as well.
          if (row.want.Status != "OK") sent.emplace_back(followUp);
        }
        return sent;
      },
      [check](const Row&, std::string_view lang) { return check(test::appFor(lang, false)); });
}

// ---------------------------------------------------------------- checkDefender

Expected defenderUnavailable(const std::string& technical) {
  // The two brace groups are the English and the Russian texts, in the order detected value,
  // explanation, advice. The technical text is given once because it is the same in both
  // languages. An unavailable status offers no explanation and no advice.
  return Expected{"INFO",
                  {"Microsoft Defender status is unavailable", "", ""},
                  {"Состояние Microsoft Defender недоступно", "", ""},
                  technical};
}

// The engine version is put into the text unchanged. With an empty version the value still ends in
// "Engine " and its trailing blank, which the empty-version row relies on.
Expected defenderOn(const std::string& engine, const std::string& technical) {
  return Expected{"OK",
                  {"Protection is enabled · Engine " + engine, "", ""},
                  {"Защита включена · Engine " + engine, "", ""},
                  technical};
}

// The same wording covers real-time protection off, antivirus off or both. Which of them it was
// can be read from `technical` alone, for example "RealTime=false, Antivirus=true, Engine=4.18".
Expected defenderWeak(const std::string& technical) {
  return Expected{
      "WARN",
      {"Microsoft Defender protection is disabled or incomplete", "One or more core Defender protections are disabled.",
       "Review Windows Security. KVOR VOZOVOD does not disable Defender or change its settings."},
      {"Защита Microsoft Defender отключена или работает не полностью",
       "Одна или несколько основных функций Defender выключены.",
       "Проверьте раздел «Безопасность Windows». KVOR VOZOVOD не отключает Defender и не меняет его "
       "параметры."},
      technical};
}

// INFO instead of WARN, and no advice, since nothing needs to be done. `technical` is passed in
// full by the caller: it holds the first query's text followed by "; ActiveAV=" and the same
// names.
Expected defenderOffForAnother(const std::string& names, const std::string& technical) {
  return Expected{"INFO",
                  {"Turned off: " + names + " is the active antivirus",
                   "Windows turns Microsoft Defender's real-time protection off while another antivirus is active. "
                   "This is expected.",
                   ""},
                  {"Отключён: активен антивирус " + names,
                   "Windows отключает защиту Microsoft Defender в реальном времени, пока работает другой антивирус. "
                   "Это ожидаемо.",
                   ""},
                  technical};
}

// The follow-up names no product here, so the first answer settles the result. A runner error
// comes first, then an empty or null answer, then the two flags: both true gives OK, anything less
// gives WARN. A missing engine version does not lower an OK.
TEST(DefenderCheck, OutcomesByDecodedStatus) {
  // With a runner error the technical text is the error, ": " and the output folded to one line:
  // "not found\r\n  at line:1" becomes "not found at line:1". A time-out without output keeps the
  // separator, hence "timeout: " with a blank at its end.
  const std::vector<Row> rows = {
      {"timeout without output", "", "timeout", defenderUnavailable("timeout: ")},
      {"failed child keeps its folded output", "Get-MpComputerStatus : not found\r\n  at line:1", "exit status 1",
       defenderUnavailable("exit status 1: Get-MpComputerStatus : not found at line:1")},
      {"null output", "null", "", defenderUnavailable("no data")},
      {"empty output", "", "", defenderUnavailable("no data")},
      {"both protections on",
       R"({"RealTimeProtectionEnabled":true,"AntivirusEnabled":true,"AMEngineVersion":"1.1.24090.11"})", "",
       defenderOn("1.1.24090.11", "RealTime=true, Antivirus=true, Engine=1.1.24090.11")},
      {"keys in another letter case",
       R"({"realtimeprotectionenabled":true,"ANTIVIRUSENABLED":true,"amengineversion":"1.1.1.1"})", "",
       defenderOn("1.1.1.1", "RealTime=true, Antivirus=true, Engine=1.1.1.1")},
      {"both on, empty engine version",
       R"({"RealTimeProtectionEnabled":true,"AntivirusEnabled":true,"AMEngineVersion":""})", "",
       defenderOn("", "RealTime=true, Antivirus=true, Engine=")},
      {"real-time protection off",
       R"({"RealTimeProtectionEnabled":false,"AntivirusEnabled":true,"AMEngineVersion":"1.1.24090.11"})", "",
       defenderWeak("RealTime=false, Antivirus=true, Engine=1.1.24090.11")},
      {"antivirus off", R"({"RealTimeProtectionEnabled":true,"AntivirusEnabled":false,"AMEngineVersion":"4.18"})", "",
       defenderWeak("RealTime=true, Antivirus=false, Engine=4.18")},
      {"missing and null keys count as false", R"({"RealTimeProtectionEnabled":true,"AntivirusEnabled":null})", "",
       defenderWeak("RealTime=true, Antivirus=false, Engine=")},
  };
  // The three OK rows expect one script, the other seven expect the Defender query and then the
  // follow-up.
  runTable(checkDefender, simpc::kDefenderScript, 8s, true, rows, simpc::kActiveAntivirusScript);
}

// With a protection off, another antivirus that is on explains it: Windows turns
// Defender's real-time protection off by design then.
TEST(DefenderCheck, AnotherActiveAntivirusTurnsTheWarningIntoInformation) {
  const std::string bothOff =
      R"({"RealTimeProtectionEnabled":false,"AntivirusEnabled":false,"AMEngineVersion":"1.1.24090.11"})";
  // This is the whole technical text when the follow-up explains nothing. A follow-up that fails,
  // times out or finds no product must leave no trace in it; a named product appends "; ActiveAV="
  // and the names.
  const std::string bothOffTech = "RealTime=false, Antivirus=false, Engine=1.1.24090.11";
  // One flag off is enough to ask the follow-up and to accept its explanation, even while the
  // antivirus flag is still true.
  const std::string realTimeOff =
      R"({"RealTimeProtectionEnabled":false,"AntivirusEnabled":true,"AMEngineVersion":"4.18"})";
  // Row holds a single output and error, but here the second script's answer varies as well, so
  // these cases need their own type. The Defender query itself succeeds in all of them.
  struct ActiveRow {
    const char* name;
    std::string status;     // the Defender answer
    std::string activeOut;  // the follow-up's output and runner error
    std::string activeErr;
    Expected want;
  };
  // The answer is folded and trimmed before use: "Kaspersky Free\r\n  ESET Security" becomes one
  // line with a single blank and no added comma, and "  not found\r\n" still matches the marker in
  // spite of its case. Output that comes with a runner error is not believed, so a product named
  // before "exit status 1" leaves the warning in place.
  const ActiveRow rows[] = {
      {"Kaspersky on, both flags off", bothOff, "Kaspersky Free", "",
       defenderOffForAnother("Kaspersky Free", bothOffTech + "; ActiveAV=Kaspersky Free")},
      {"two products, real-time only off", realTimeOff, "ESET Security, Avast Antivirus\r\n", "",
       defenderOffForAnother("ESET Security, Avast Antivirus",
                             "RealTime=false, Antivirus=true, Engine=4.18; ActiveAV=ESET Security, Avast Antivirus")},
      {"names over two lines are folded", bothOff, "Kaspersky Free\r\n  ESET Security", "",
       defenderOffForAnother("Kaspersky Free ESET Security", bothOffTech + "; ActiveAV=Kaspersky Free ESET Security")},
      {"none on", bothOff, "NOT FOUND", "", defenderWeak(bothOffTech)},
      {"none on, other case and blanks", bothOff, "  not found\r\n", "", defenderWeak(bothOffTech)},
      {"empty answer", bothOff, "", "", defenderWeak(bothOffTech)},
      {"white space only", bothOff, " \r\n\t", "", defenderWeak(bothOffTech)},
      {"follow-up timed out", bothOff, "", "timeout", defenderWeak(bothOffTech)},
      {"follow-up failed after naming a product", bothOff, "Kaspersky Free", "exit status 1",
       defenderWeak(bothOffTech)},
  };
  // runTable does not fit, because it gives the follow-up the fixed answer NOT FOUND.
  test::runCases(
      rows,
      [](test::FakePowerShell& ps, const ActiveRow& row) {
        ps.on(simpc::kActiveAntivirusScript, 8s, row.activeOut, row.activeErr);
        // Both scripts are expected for every row, the status query first, since each row has a
        // protection off. The Defender script is registered as a JSON query, the follow-up above
        // as plain text.
        return std::vector<std::string>{test::answerScript(ps, {simpc::kDefenderScript, 8s, true}, row.status),
                                        std::string(simpc::kActiveAntivirusScript)};
      },
      [](const ActiveRow&, std::string_view lang) { return checkDefender(test::appFor(lang, false)); });
}

// Beside another antivirus, Get-MpComputerStatus often fails outright (HRESULT
// 0x800106ba) instead of answering false: a failed query asks the same follow-up, and
// an active product it names explains the failure; otherwise the status stays
// unavailable.
TEST(DefenderCheck, FailedQueryAsksForAnotherActiveAntivirus) {
  // Raw output as the child prints it, with a CR LF between its two lines. The fold has to turn
  // that break into one blank.
  const std::string hresult =
      "Get-MpComputerStatus : Operation failed with the following error: 0x800106ba.\r\n"
      "+ FullyQualifiedErrorId : HRESULT 0x800106ba,Get-MpComputerStatus";
  // The expected form of `hresult`: the runner error in front, then both lines joined by one
  // blank, with the error code kept so that it can still be found in the report.
  const std::string hresultTech =
      "exit status 1: Get-MpComputerStatus : Operation failed with the following error: 0x800106ba. + "
      "FullyQualifiedErrorId : HRESULT 0x800106ba,Get-MpComputerStatus";
  // Unlike the rows of the previous test, these can also give the Defender query a runner error,
  // so each of the two scripts has its own pair of output and error.
  struct FailedRow {
    const char* name;
    std::string status, statusErr;  // the Defender answer
    std::string activeOut, activeErr;
    Expected want;
  };
  // The first four rows reach the follow-up by different failures: a failed child, a time-out, an
  // answer of the wrong JSON shape and a null answer. All are treated alike, and the failure text
  // stays in front of "; ActiveAV=". The last four get no usable product name, so the status stays
  // unavailable and the technical text is that of the failure alone.
  const FailedRow rows[] = {
      {"HRESULT 0x800106ba beside Kaspersky", hresult, "exit status 1", "Kaspersky Total Security", "",
       defenderOffForAnother("Kaspersky Total Security", hresultTech + "; ActiveAV=Kaspersky Total Security")},
      {"time-out beside two products", "", "timeout", "ESET Security, Avast Antivirus\r\n", "",
       defenderOffForAnother("ESET Security, Avast Antivirus", "timeout: ; ActiveAV=ESET Security, Avast Antivirus")},
      {"undecodable answer beside CrowdStrike", R"([{"AntivirusEnabled":false},{"AntivirusEnabled":false}])", "",
       "CrowdStrike Falcon Sensor", "",
       defenderOffForAnother("CrowdStrike Falcon Sensor",
                             "json: cannot decode array into a record (an object is expected); "
                             "ActiveAV=CrowdStrike Falcon Sensor")},
      {"no data beside Kaspersky", "null", "", "Kaspersky Free", "",
       defenderOffForAnother("Kaspersky Free", "no data; ActiveAV=Kaspersky Free")},
      {"HRESULT, no product on", hresult, "exit status 1", "NOT FOUND", "", defenderUnavailable(hresultTech)},
      {"HRESULT, follow-up empty", hresult, "exit status 1", "", "", defenderUnavailable(hresultTech)},
      {"HRESULT, follow-up timed out", hresult, "exit status 1", "", "timeout", defenderUnavailable(hresultTech)},
      {"HRESULT, follow-up failed after a name", hresult, "exit status 1", "Kaspersky Free", "exit status 1",
       defenderUnavailable(hresultTech)},
  };
  test::runCases(
      rows,
      [](test::FakePowerShell& ps, const FailedRow& row) {
        ps.on(simpc::kActiveAntivirusScript, 8s, row.activeOut, row.activeErr);
        // The order is part of the expectation: the follow-up is asked after the status query has
        // failed.
        return std::vector<std::string>{
            test::answerScript(ps, {simpc::kDefenderScript, 8s, true}, row.status, row.statusErr),
            std::string(simpc::kActiveAntivirusScript)};
      },
      [](const FailedRow&, std::string_view lang) { return checkDefender(test::appFor(lang, false)); });
}

// The decoder's exact wording is left open here. What matters is that bad output ends as
// unavailable with some reason given, and is not mistaken for protections that are off.
TEST(DefenderCheck, UndecodableOutputIsUnavailableWithTheDecoderError) {
  // Three ways to fail: an array where one object is expected, a string where a boolean is
  // expected, and text that is not JSON at all.
  for (const char* output : {R"([{"AntivirusEnabled":true},{"AntivirusEnabled":true}])",
                             R"({"RealTimeProtectionEnabled":"yes"})", "not json"}) {
    SCOPED_TRACE(output);
    // A new fake for each output, so answers registered for one do not carry over to the next.
    test::FakePowerShell ps;
    ps.onJSON(simpc::kDefenderScript, 8s, output);
    // A failed decode asks the follow-up too, so it needs an answer. NOT FOUND keeps the result at
    // unavailable; a product name would change the value checked below.
    ps.on(simpc::kActiveAntivirusScript, 8s, "NOT FOUND");
    const CheckResult r = checkDefender(test::appFor("en", false));
    EXPECT_EQ(r.Status, kInfo);
    EXPECT_EQ(r.DetectedValue, "Microsoft Defender status is unavailable");
    EXPECT_FALSE(r.Technical.empty());
    // rfind from position 0 tests for a prefix. A text starting with "RealTime=" would mean that
    // the output was accepted and its flags reported, for example "yes" read as false.
    EXPECT_EQ(r.Technical.rfind("RealTime=", 0), std::string::npos);
  }
}

// ---------------------------------------------------------------- checkSmartScreen

Expected smartScreenUnavailable(const std::string& technical) {
  // Here `technical` is the folded output without the runner error, unlike the Defender check: a
  // time-out without output gives an empty text, not "timeout: ".
  return Expected{
      "INFO", {"SmartScreen status is unavailable", "", ""}, {"Статус SmartScreen недоступен", "", ""}, technical};
}

// One part being off is enough for this result, whatever the other part says.
Expected smartScreenOff(const std::string& technical) {
  return Expected{"WARN",
                  {"SmartScreen is disabled or partially disabled", "App/web reputation checking is not fully enabled.",
                   "Review App & browser control in Windows Security."},
                  {"SmartScreen отключён или частично отключён",
                   "Проверка репутации приложений/веб-контента работает не полностью.",
                   "Проверьте параметры «Управление приложениями/браузером» в Безопасности Windows."},
                  technical};
}

Expected smartScreenOn(const std::string& technical) {
  return Expected{"OK", {"Enabled", "", ""}, {"Включён", "", ""}, technical};
}

// Both parts must be recognised before either is judged; then an off value in one of them gives
// WARN, and the rest is OK. A part with nothing after "=" counts as not turned off, so
// "Explorer=;AppHost=" is OK while "Explorer=Off;AppHost=" is a warning.
TEST(SmartScreenCheck, OutcomesByRegistryValues) {
  // The runner error is looked at before the text: "Explorer=Off;\r\nAppHost=0" from a failed
  // child is unavailable, although the same values from a successful run would be a warning.
  const std::vector<Row> rows = {
      {"timeout", "", "timeout", smartScreenUnavailable("")},
      {"failed child, output folded", "Explorer=Off;\r\nAppHost=0", "exit status 1",
       smartScreenUnavailable("Explorer=Off; AppHost=0")},
      {"explorer off", "Explorer=Off;AppHost=", "", smartScreenOff("Explorer=Off;AppHost=")},
      {"explorer off in capitals", "Explorer=OFF;AppHost=1", "", smartScreenOff("Explorer=OFF;AppHost=1")},
      {"apphost zero", "Explorer=On;AppHost=0", "", smartScreenOff("Explorer=On;AppHost=0")},
      {"apphost false", "Explorer=On;AppHost=False", "", smartScreenOff("Explorer=On;AppHost=False")},
      {"both on", "Explorer=On;AppHost=1", "", smartScreenOn("Explorer=On;AppHost=1")},
      {"warn mode", "Explorer=Warn;AppHost=1", "", smartScreenOn("Explorer=Warn;AppHost=1")},
      {"both absent", "Explorer=;AppHost=", "", smartScreenOn("Explorer=;AppHost=")},
      {"require admin", "Explorer=RequireAdmin;AppHost=", "", smartScreenOn("Explorer=RequireAdmin;AppHost=")},
      {"prompt, apphost true", "Explorer=Prompt;AppHost=True", "", smartScreenOn("Explorer=Prompt;AppHost=True")},
      // Anything but the script's two parts with documented values tells nothing.
      {"a word", "hello", "", smartScreenUnavailable("hello")},
      {"an error text", "Get-ItemProperty : Access denied", "",
       smartScreenUnavailable("Get-ItemProperty : Access denied")},
      {"an unknown explorer value", "Explorer=Maybe;AppHost=1", "", smartScreenUnavailable("Explorer=Maybe;AppHost=1")},
      {"an unknown apphost value", "Explorer=Warn;AppHost=2", "", smartScreenUnavailable("Explorer=Warn;AppHost=2")},
      {"text before the parts", "WARNING: x Explorer=Warn;AppHost=1", "",
       smartScreenUnavailable("WARNING: x Explorer=Warn;AppHost=1")},
      {"a value given twice, two ways", "Explorer=On;AppHost=1;AppHost=0", "",
       smartScreenUnavailable("Explorer=On;AppHost=1;AppHost=0")},
      {"the parts in the other order", "AppHost=0;Explorer=On", "", smartScreenOff("AppHost=0;Explorer=On")},
  };
  // Without a follow-up each row expects this one script, whatever its status.
  runTable(checkSmartScreen, simpc::kSmartScreenScript, 5s, false, rows);
}

// ---------------------------------------------------------------- checkTamperProtection

Expected tamperUnavailable(const std::string& technical) {
  // Used when the query failed or its answer was not understood. `technical` is then the bare
  // folded output, without the "TamperProtection=" prefix that accepted answers get.
  return Expected{"INFO",
                  {"Tamper Protection status is unavailable", "", ""},
                  {"Статус Tamper Protection недоступен", "", ""},
                  technical};
}

// Differs from unavailable: the script ran properly and reported through its own marker that there
// is no value to judge.
Expected tamperUnknown(const std::string& technical) {
  return Expected{"INFO", {"Could not determine", "", ""}, {"Не удалось определить", "", ""}, technical};
}

// The result for every accepted number in the table other than 5.
Expected tamperOff(const std::string& technical) {
  return Expected{"WARN",
                  {"Disabled or not enforced", "Tamper Protection is not active.",
                   "Review Tamper Protection in Windows Security. The checker does not change this setting."},
                  {"Отключена или не применяется", "Защита от изменения параметров Defender не активна.",
                   "Проверьте Tamper Protection в Безопасности Windows. Checker этот параметр не меняет."},
                  technical};
}

// Feminine form here, unlike SmartScreen's.
Expected tamperOn(const std::string& technical) {
  return Expected{"OK", {"Enabled", "", ""}, {"Включена", "", ""}, technical};
}

// The trimmed answer is compared as a whole, so "  5\r\n" is on while "55" is off; a test of the
// first digit would confuse them. The marker is matched with its letter case, so "unknown" is
// rejected where "Unknown" is accepted.
TEST(TamperProtectionCheck, OutcomesByRegistryValue) {
  const std::vector<Row> rows = {
      {"timeout", "", "timeout", tamperUnavailable("")},
      {"failed child with text", "Access\n denied", "exit status 1", tamperUnavailable("Access denied")},
      {"five", "5", "", tamperOn("TamperProtection=5")},
      {"five with blanks around", "  5\r\n", "", tamperOn("TamperProtection=5")},
      {"four", "4", "", tamperOff("TamperProtection=4")},
      {"zero", "0", "", tamperOff("TamperProtection=0")},
      {"fifty-five", "55", "", tamperOff("TamperProtection=55")},
      {"value absent", "Unknown", "", tamperUnknown("TamperProtection=Unknown")},
      // An answer of nothing is the runner's "no output" error, not a value.
      {"empty answer", "", "", tamperUnavailable("")},
      {"white space only", " \r\n\t", "", tamperUnavailable("")},
      // Only a number or the script's own marker is an answer.
      {"unknown in lower case is not the marker", "unknown", "", tamperUnavailable("unknown")},
      {"a word", "hello", "", tamperUnavailable("hello")},
      {"an error text", "Get-ItemProperty : Access denied\r\n+ CategoryInfo : PermissionDenied", "",
       tamperUnavailable("Get-ItemProperty : Access denied + CategoryInfo : PermissionDenied")},
      {"a negative number", "-1", "", tamperUnavailable("-1")},
  };
  runTable(checkTamperProtection, simpc::kTamperScript, 5s, false, rows);
}

// ---------------------------------------------------------------- checkThirdPartyAV

Expected antivirusUnavailable(const std::string& technical) {
  // A failed query must not look like a computer without third-party products, so it gets INFO and
  // its own text instead of the OK of an empty list.
  return Expected{"INFO",
                  {"Installed antivirus products could not be checked", "", ""},
                  {"Не удалось проверить установленные антивирусы", "", ""},
                  technical};
}

// The names are repeated in the value of both languages while the technical text stays empty. This
// is the one result in these tests that sets the two trailing booleans; the others leave them at
// their defaults.
Expected antivirusDetected(const std::string& names) {
  return Expected{"INFO",
                  {"Detected: " + names,
                   "A third-party antivirus can affect some applications, but its presence is not an error by itself.",
                   "If there is a conflict, review the antivirus log or contact its support. The checker does not "
                   "remove or disable anything."},
                  {"Обнаружен: " + names,
                   "Сторонний антивирус может влиять на запуск некоторых программ, но его наличие само по себе не "
                   "является ошибкой.",
                   "Если есть конфликт, проверьте журнал антивируса или обратитесь к его поддержке. Checker ничего не "
                   "удаляет и не отключает."},
                  "",
                  false,
                  true};
}

// The marker must be the whole answer, in upper or lower case. Other text from a successful run is
// taken as product names, so "NOT FOUND here" counts as a detection.
TEST(ThirdPartyAntivirusCheck, OutcomesByProductList) {
  const Expected none{
      "OK", {"No third-party antivirus detected", "", ""}, {"Сторонние антивирусы не обнаружены", "", ""}, ""};
  // The runner error has to be checked before the names: the text of the failed child,
  // "Get-CimInstance : Invalid namespace", would otherwise be shown as a detected product. Names
  // on separate lines are joined by one blank, while a comma the script wrote is kept.
  const std::vector<Row> rows = {
      {"timeout", "", "timeout", antivirusUnavailable("")},
      {"failed child with text", "Get-CimInstance :\r\nInvalid namespace", "exit status 1",
       antivirusUnavailable("Get-CimInstance : Invalid namespace")},
      {"none", "NOT FOUND", "", none},
      {"none in lower case", "not found", "", none},
      {"two products", "First AV, Second AV", "", antivirusDetected("First AV, Second AV")},
      {"names over several lines", "Kaspersky Free\r\n  ESET Security", "",
       antivirusDetected("Kaspersky Free ESET Security")},
      {"marker with more text is a product", "NOT FOUND here", "", antivirusDetected("NOT FOUND here")},
  };
  runTable(checkThirdPartyAV, simpc::kAntivirusScript, 8s, false, rows);
}

}  // namespace
}  // namespace kv
