// Anti-cheat presence and overlay process checks: the scripts built for each row's
// names, and the outcomes for canned answers in both languages.
#include <gtest/gtest.h>

#include <chrono>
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

// ---------------------------------------------------------------- anti-cheats

// The request for two list bodies written as PowerShell must receive them (names
// quoted and their quotes doubled), around the script's parts.
std::string detectScript(std::string_view servicesBody, std::string_view processesBody) {
  return std::string(simpc::kAntiCheatHead) + std::string(servicesBody) + std::string(simpc::kAntiCheatMiddle) +
         std::string(processesBody) + std::string(simpc::kAntiCheatTail);
}

TEST(AntiCheatCheck, RowFunctionsSendTheirNames) {
  struct ScriptRow {
    CheckResult (*run)(const RunContext&);
    std::string script;
  };
  const ScriptRow rows[] = {
      {checkFaceIT, detectScript("'FACEIT','FACEITService'", "'FACEITClient','faceitclient'")},
      {checkVanguard, detectScript("'vgc','vgk'", "'vgtray','RiotClientServices'")},
      {checkEACBattleye, detectScript("'EasyAntiCheat','EasyAntiCheat_EOS','BEService'",
                                      "'EasyAntiCheat','EasyAntiCheat_EOS','BEService'")},
  };
  for (const ScriptRow& row : rows) {
    SCOPED_TRACE(row.script);
    test::FakePowerShell ps;
    ps.on(row.script, 7s, "NOT FOUND");
    EXPECT_EQ(row.run(test::appFor("en", false)).Status, kOK);
    EXPECT_EQ(ps.calls().size(), 1u);
  }
}

TEST(AntiCheatCheck, RowFunctionsNameTheirProduct) {
  struct NameRow {
    CheckResult (*run)(const RunContext&);
    const char* display;
  };
  const NameRow rows[] = {
      {checkFaceIT, "FaceIT Anti-Cheat"}, {checkVanguard, "Riot Vanguard"}, {checkEACBattleye, "EAC / BattlEye"}};
  for (const NameRow& row : rows) {
    SCOPED_TRACE(row.display);
    test::FakePowerShell ps;
    ps.onAny([](std::string_view, std::chrono::seconds) { return PowerShellResult{"", "timeout"}; });
    EXPECT_EQ(row.run(test::appFor("en", false)).Technical, std::string(row.display) + ": ");
  }
}

TEST(AntiCheatCheck, NamesAreQuotedForPowerShell) {
  test::FakePowerShell ps;
  ps.on(detectScript("'O''Brien Service','plain'", "'it''s','two words'"), 7s, "NOT FOUND");
  const CheckResult r = detectServicesProcesses(test::appFor("en", false), {"O'Brien Service", "plain"},
                                                {"it's", "two words"}, "Odd's AC");
  EXPECT_EQ(r.Status, kOK);
  EXPECT_EQ(ps.calls().size(), 1u);
}

Expected couldNotCheck(const std::string& technical) {
  return Expected{"INFO", {"Could not check", "", ""}, {"Не удалось проверить", "", ""}, technical};
}

Expected vanguardDetected(const std::string& technical) {
  return Expected{"WARN",
                  {"Detected", "Riot Vanguard was found among Windows services or processes.",
                   "The component's presence is not an error by itself. If there is a launch conflict, attach the "
                   "report to support. The checker does not remove anything."},
                  {"Обнаружен", "Riot Vanguard найден среди служб или процессов Windows.",
                   "Наличие компонента само по себе не означает ошибку. Если есть конфликт запуска, приложите отчёт в "
                   "поддержку. Checker ничего не удаляет."},
                  technical};
}

TEST(AntiCheatCheck, Outcomes) {
  const Expected notDetected{"OK", {"Not detected", "", ""}, {"Не обнаружен", "", ""}, ""};
  const std::vector<Row> rows = {
      {"silent timeout", "", "timeout", couldNotCheck("Riot Vanguard: ")},
      {"failed child keeps folded output", "Get-Service :\r\n  failed", "exit status 1",
       couldNotCheck("Riot Vanguard: Get-Service : failed")},
      {"failed child that printed the marker", "NOT FOUND", "exit status 1", couldNotCheck("Riot Vanguard: NOT FOUND")},
      {"nothing found", "NOT FOUND", "", notDetected},
      {"lower case with blank lines", "\r\n  not found \r\n", "", notDetected},
      {"stopped service only", "Services=vgc[Stopped]; Processes=", "",
       vanguardDetected("Services=vgc[Stopped]; Processes=")},
      {"services and processes", "Services=vgc[Running],vgk[Running]; Processes=vgtray,RiotClientServices", "",
       vanguardDetected("Services=vgc[Running],vgk[Running]; Processes=vgtray,RiotClientServices")},
      {"unparsed text over lines", "something\r\nelse", "", vanguardDetected("something else")},
  };
  const std::string script = detectScript("'vgc','vgk'", "'vgtray','RiotClientServices'");
  test::runRows(rows, {script, 7s}, checkVanguard);
}

// ------------------------------------------------------------------- overlays

// The request for a list body written as PowerShell must receive it, around the
// script's parts.
std::string overlayScript(std::string_view namesBody) {
  return std::string(simpc::kOverlayHead) + std::string(namesBody) + std::string(simpc::kOverlayTail);
}

TEST(OverlayCheck, ScriptKeepsEachNameWholeAndQuoted) {
  struct ScriptRow {
    std::vector<std::string> names;
    std::string script;
  };
  const ScriptRow rows[] = {
      {{"steam", "steamwebhelper"}, overlayScript("'steam','steamwebhelper'")},
      {{"NVIDIA Share", "NVIDIA Web Helper", "nvsphelper64", "AMDRSServ", "RadeonSoftware"},
       overlayScript("'NVIDIA Share','NVIDIA Web Helper','nvsphelper64','AMDRSServ','RadeonSoftware'")},
      {{"Discord", "it's"}, overlayScript("'Discord','it''s'")},
  };
  for (const ScriptRow& row : rows) {
    SCOPED_TRACE(row.script);
    test::FakePowerShell ps;
    ps.on(row.script, 6s, "NOT RUNNING");
    EXPECT_EQ(checkProcesses(test::appFor("en", false), row.names, "Overlay").Status, kOK);
    EXPECT_EQ(ps.calls().size(), 1u);
  }
}

Expected steamRunning(const std::string& names) {
  return Expected{"INFO",
                  {"Running: " + names,
                   "Steam can provide an overlay or background hooks. This is informational, not an error.", ""},
                  {"Запущен: " + names,
                   "Steam может создавать оверлей или фоновые хуки. Это информационный пункт, а не ошибка.", ""},
                  names};
}

TEST(OverlayCheck, Outcomes) {
  const Expected notRunning{"OK", {"Not running", "", ""}, {"Не запущен", "", ""}, ""};
  const std::vector<Row> rows = {
      {"silent timeout", "", "timeout", couldNotCheck("Steam: ")},
      {"failed child keeps folded output", "Get-Process :\n denied", "exit status 1",
       couldNotCheck("Steam: Get-Process : denied")},
      {"not running", "NOT RUNNING", "", notRunning},
      {"lower case with blank lines", "\r\n not running\r\n\r\n", "", notRunning},
      {"both running", "steam, steamwebhelper", "", steamRunning("steam, steamwebhelper")},
      {"output over lines is folded", "steam\r\n  steamwebhelper", "", steamRunning("steam steamwebhelper")},
  };
  const std::string script = overlayScript("'steam','steamwebhelper'");
  test::runRows(rows, {script, 6s}, [](const App& app) {
    return checkProcesses(app, {"steam", "steamwebhelper"}, "Steam");
  });
}

}  // namespace
}  // namespace kv
