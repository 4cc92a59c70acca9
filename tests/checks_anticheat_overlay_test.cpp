// Anti-cheat presence and overlay process checks: the scripts built for each row's
// names, and the outcomes for canned answers in both languages.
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

struct Texts {
  std::string_view ru;
  std::string_view en;
};
constexpr Texts kNone{"", ""};

struct Case {
  const char* name;
  std::string output;
  std::string error;
  std::string status;
  Texts detected;
  Texts explanation;
  Texts recommendation;
  std::string technical;
};

void expectResult(const CheckResult& r, const Case& c, bool en) {
  EXPECT_EQ(r.Status, c.status);
  EXPECT_EQ(r.DetectedValue, en ? c.detected.en : c.detected.ru);
  EXPECT_EQ(r.Explanation, en ? c.explanation.en : c.explanation.ru);
  EXPECT_EQ(r.Recommendation, en ? c.recommendation.en : c.recommendation.ru);
  EXPECT_EQ(r.Technical, c.technical);
  EXPECT_FALSE(r.RequiresAdmin);
  EXPECT_TRUE(r.ID.empty() && r.Title.empty() && r.Category.empty());
}

// ---------------------------------------------------------------- anti-cheats

constexpr std::string_view kDetectTail =
    "); $fs=@(); foreach($n in $sv){$s=Get-Service -Name $n -ErrorAction SilentlyContinue; "
    "if($s){$fs+=($s.Name+'['+$s.Status+']')}}; $fp=@(); foreach($n in $pr){$p=Get-Process -Name $n -ErrorAction "
    "SilentlyContinue; if($p){$fp+=$n}}; if($fs.Count -eq 0 -and $fp.Count -eq 0){'NOT FOUND'}else{'Services='+"
    "(($fs|Select-Object -Unique)-join ',')+'; Processes='+(($fp|Select-Object -Unique)-join ',')}";

std::string detectScript(std::string_view servicesBody, std::string_view processesBody) {
  return "$sv=@(" + std::string(servicesBody) + "); $pr=@(" + std::string(processesBody) + std::string(kDetectTail);
}

TEST(AntiCheatCheck, RowFunctionsSendTheirNames) {
  // The FaceIT request written out whole, as PowerShell receives it.
  const std::string faceit =
      "$sv=@('FACEIT','FACEITService'); $pr=@('FACEITClient','faceitclient'); $fs=@(); foreach($n in $sv){$s="
      "Get-Service -Name $n -ErrorAction SilentlyContinue; if($s){$fs+=($s.Name+'['+$s.Status+']')}}; $fp=@(); "
      "foreach($n in $pr){$p=Get-Process -Name $n -ErrorAction SilentlyContinue; if($p){$fp+=$n}}; if($fs.Count "
      "-eq 0 -and $fp.Count -eq 0){'NOT FOUND'}else{'Services='+(($fs|Select-Object -Unique)-join ',')+'; "
      "Processes='+(($fp|Select-Object -Unique)-join ',')}";
  struct Row {
    CheckResult (*run)(const App&);
    std::string script;
  };
  const Row rows[] = {
      {checkFaceIT, faceit},
      {checkVanguard, detectScript("'vgc','vgk'", "'vgtray','RiotClientServices'")},
      {checkEACBattleye, detectScript("'EasyAntiCheat','EasyAntiCheat_EOS','BEService'",
                                      "'EasyAntiCheat','EasyAntiCheat_EOS','BEService'")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.script);
    test::FakePowerShell ps;
    ps.on(row.script, 7s, "NOT FOUND");
    App app;
    app.lang = "en";
    EXPECT_EQ(row.run(app).Status, "OK");
    EXPECT_EQ(ps.calls().size(), 1u);
  }
}

TEST(AntiCheatCheck, RowFunctionsNameTheirProduct) {
  struct Row {
    CheckResult (*run)(const App&);
    const char* display;
  };
  const Row rows[] = {{checkFaceIT, "FaceIT Anti-Cheat"}, {checkVanguard, "Riot Vanguard"},
                      {checkEACBattleye, "EAC / BattlEye"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.display);
    test::FakePowerShell ps;
    ps.onAny([](std::string_view, std::chrono::seconds) { return PowerShellResult{"", "timeout"}; });
    App app;
    app.lang = "en";
    EXPECT_EQ(row.run(app).Technical, std::string(row.display) + ": ");
  }
}

TEST(AntiCheatCheck, NamesAreQuotedForPowerShell) {
  test::FakePowerShell ps;
  ps.on(detectScript("'O''Brien Service','plain'", "'it''s','two words'"), 7s, "NOT FOUND");
  App app;
  app.lang = "en";
  const CheckResult r = detectServicesProcesses(app, {"O'Brien Service", "plain"}, {"it's", "two words"}, "Odd's AC");
  EXPECT_EQ(r.Status, "OK");
  EXPECT_EQ(ps.calls().size(), 1u);
}

TEST(AntiCheatCheck, Outcomes) {
  constexpr Texts couldNot{"Не удалось проверить", "Could not check"};
  constexpr Texts notDetected{"Не обнаружен", "Not detected"};
  constexpr Texts detected{"Обнаружен", "Detected"};
  constexpr Texts why{"Riot Vanguard найден среди служб или процессов Windows.",
                      "Riot Vanguard was found among Windows services or processes."};
  constexpr Texts todo{
      "Наличие компонента само по себе не означает ошибку. Если есть конфликт запуска, приложите отчёт в поддержку. "
      "Checker ничего не удаляет.",
      "The component's presence is not an error by itself. If there is a launch conflict, attach the report to "
      "support. The checker does not remove anything."};
  const std::vector<Case> cases = {
      {"silent timeout", "", "timeout", "INFO", couldNot, kNone, kNone, "Riot Vanguard: "},
      {"failed child keeps folded output", "Get-Service :\r\n  failed", "exit status 1", "INFO", couldNot, kNone,
       kNone, "Riot Vanguard: Get-Service : failed"},
      {"failed child that printed the marker", "NOT FOUND", "exit status 1", "INFO", couldNot, kNone, kNone,
       "Riot Vanguard: NOT FOUND"},
      {"nothing found", "NOT FOUND", "", "OK", notDetected, kNone, kNone, ""},
      {"lower case with blank lines", "\r\n  not found \r\n", "", "OK", notDetected, kNone, kNone, ""},
      {"stopped service only", "Services=vgc[Stopped]; Processes=", "", "WARN", detected, why, todo,
       "Services=vgc[Stopped]; Processes="},
      {"services and processes", "Services=vgc[Running],vgk[Running]; Processes=vgtray,RiotClientServices", "",
       "WARN", detected, why, todo, "Services=vgc[Running],vgk[Running]; Processes=vgtray,RiotClientServices"},
      {"unparsed text over lines", "something\r\nelse", "", "WARN", detected, why, todo, "something else"},
  };
  const std::string script = detectScript("'vgc','vgk'", "'vgtray','RiotClientServices'");
  for (const Case& c : cases) {
    for (const char* lang : {"en", "ru"}) {
      SCOPED_TRACE(std::string(c.name) + " [" + lang + "]");
      test::FakePowerShell ps;
      ps.on(script, 7s, c.output, c.error);
      App app;
      app.lang = lang;
      expectResult(checkVanguard(app), c, app.lang == "en");
      EXPECT_EQ(ps.calls().size(), 1u);
    }
  }
}

// ------------------------------------------------------------------- overlays

constexpr std::string_view kOverlayTail =
    "); $f=@(); foreach($x in $n){$p=Get-Process -Name $x -ErrorAction SilentlyContinue; if($p){$f+=$x}}; "
    "if($f.Count){($f|Select-Object -Unique)-join ', '}else{'NOT RUNNING'}";

std::string overlayScript(std::string_view namesBody) {
  return "$n=@(" + std::string(namesBody) + std::string(kOverlayTail);
}

TEST(OverlayCheck, ScriptKeepsEachNameWholeAndQuoted) {
  struct Row {
    std::vector<std::string> names;
    std::string script;
  };
  const Row rows[] = {
      {{"steam", "steamwebhelper"},
       "$n=@('steam','steamwebhelper'); $f=@(); foreach($x in $n){$p=Get-Process -Name $x -ErrorAction "
       "SilentlyContinue; if($p){$f+=$x}}; if($f.Count){($f|Select-Object -Unique)-join ', '}else{'NOT RUNNING'}"},
      {{"NVIDIA Share", "NVIDIA Web Helper", "nvsphelper64", "AMDRSServ", "RadeonSoftware"},
       overlayScript("'NVIDIA Share','NVIDIA Web Helper','nvsphelper64','AMDRSServ','RadeonSoftware'")},
      {{"Discord", "it's"}, overlayScript("'Discord','it''s'")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.script);
    test::FakePowerShell ps;
    ps.on(row.script, 6s, "NOT RUNNING");
    App app;
    app.lang = "en";
    EXPECT_EQ(checkProcesses(app, row.names, "Overlay").Status, "OK");
    EXPECT_EQ(ps.calls().size(), 1u);
  }
}

TEST(OverlayCheck, Outcomes) {
  constexpr Texts couldNot{"Не удалось проверить", "Could not check"};
  constexpr Texts notRunning{"Не запущен", "Not running"};
  constexpr Texts why{"Steam может создавать оверлей или фоновые хуки. Это информационный пункт, а не ошибка.",
                      "Steam can provide an overlay or background hooks. This is informational, not an error."};
  const std::vector<Case> cases = {
      {"silent timeout", "", "timeout", "INFO", couldNot, kNone, kNone, "Steam: "},
      {"failed child keeps folded output", "Get-Process :\n denied", "exit status 1", "INFO", couldNot, kNone,
       kNone, "Steam: Get-Process : denied"},
      {"not running", "NOT RUNNING", "", "OK", notRunning, kNone, kNone, ""},
      {"lower case with blank lines", "\r\n not running\r\n\r\n", "", "OK", notRunning, kNone, kNone, ""},
      {"both running", "steam, steamwebhelper", "", "INFO",
       {"Запущен: steam, steamwebhelper", "Running: steam, steamwebhelper"}, why, kNone, "steam, steamwebhelper"},
      {"output over lines is folded", "steam\r\n  steamwebhelper", "", "INFO",
       {"Запущен: steam steamwebhelper", "Running: steam steamwebhelper"}, why, kNone, "steam steamwebhelper"},
  };
  const std::string script = overlayScript("'steam','steamwebhelper'");
  for (const Case& c : cases) {
    for (const char* lang : {"en", "ru"}) {
      SCOPED_TRACE(std::string(c.name) + " [" + lang + "]");
      test::FakePowerShell ps;
      ps.on(script, 6s, c.output, c.error);
      App app;
      app.lang = lang;
      expectResult(checkProcesses(app, {"steam", "steamwebhelper"}, "Steam"), c, app.lang == "en");
      EXPECT_EQ(ps.calls().size(), 1u);
    }
  }
}

}  // namespace
}  // namespace kv
