// Adding a check is one row, one function and one table of test cases. This file
// adds one in the test build, a check of a made-up "widget", and shows that the scan
// runs it and that the screens, the problem list and the menu treat it as its row
// says. It also shows how a set of rows that could not run is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/scan.h"
#include "check_expect.h"
#include "checks/catalogue.h"
#include "checks/outcome.h"
#include "core/check.h"
#include "failed_queries.h"
#include "fake_powershell.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "platform/input.h"
#include "platform/unicode.h"
#include "powershell/runner.h"
#include "powershell/text.h"
#include "report_json_support.h"
#include "results/results.h"
#include "row_expect.h"
#include "run/app.h"
#include "test_support.h"

namespace kv {
namespace {

using namespace std::chrono_literals;
using test::ConsoleCapture;
using test::Expected;

// ---------------------------------------------------------------------------
// The function: one script, its outcomes in order.

// Prints On, Off or an error.
constexpr std::string_view kWidgetScript = "(Get-Widget).State";

CheckResult checkWidget(const RunContext& app) {
  const PowerShellResult ps = runPowerShell(kWidgetScript, 5s);
  if (!ps.error.empty()) {
    return outcome(kInfo, app.t("Не удалось проверить", "Could not check"), oneLine(ps.output));
  }
  if (trimSpace(ps.output) == "On") {
    CheckResult r = outcome(kInfo, app.t("Включён", "Switched on"), "Widget=On");
    r.Recommendation = app.t("Выключите виджет.", "Switch the widget off.");
    r.StateOn = true;  // the row's InfoIsProblem lists this outcome among the problems
    return r;
  }
  return outcome(kOK, app.t("Выключен", "Switched off"), "Widget=" + ps.output);
}

// ---------------------------------------------------------------------------
// The row.

constexpr CheckSpec kWidgetRow{.ID = "test.widget",
                               .TitleRu = "Виджет",
                               .TitleEn = "Widget",
                               .CategoryRu = "Проверочные",
                               .CategoryEn = "Test checks",
                               .Run = checkWidget,
                               .NeedsElevation = false,
                               .ServicingLane = false,
                               .InfoIsProblem = InfoProblem::WhenOn,
                               .KeyInfoPlace = 8,
                               .SystemPage = "ms-settings:about"};

// The catalogue with the widget's row after the last one.
std::vector<CheckSpec> rowsWithWidget(const CheckSpec& widget = kWidgetRow) {
  std::vector<CheckSpec> rows(catalogue.begin(), catalogue.end());
  rows.push_back(widget);
  return rows;
}

// ---------------------------------------------------------------------------
// The table of test cases.

const Expected kOn{
    "INFO", {"Switched on", "", "Switch the widget off."}, {"Включён", "", "Выключите виджет."}, "Widget=On", false,
    true};
const Expected kOff{"OK", {"Switched off", "", ""}, {"Выключен", "", ""}, "Widget=Off"};

TEST(AddedCheck, OutcomeTable) {
  const test::Row rows[] = {
      {"on", "On", "", kOn},
      {"on with blanks", " On \r\n", "", kOn},
      {"off", "Off", "", kOff},
      {"failed child keeps its folded output", "Get-Widget :\r\n denied", "exit status 1",
       Expected{"INFO", {"Could not check", "", ""}, {"Не удалось проверить", "", ""}, "Get-Widget : denied"}},
      {"nothing printed", "", "", Expected{"INFO", {"Could not check", "", ""}, {"Не удалось проверить", "", ""}, ""}},
  };
  test::runRows(rows, {kWidgetScript, 5s}, checkWidget);
}

// ---------------------------------------------------------------------------
// The scan and the screens, with the widget's row added.

// A whole non-interactive pass over the rows: the scan, then the results screen.
struct Pass {
  App app;
  std::string scanText;
  std::string resultsText;
};

std::unique_ptr<Pass> runPass(const std::vector<CheckSpec>& rows, std::string_view lang, const char* widgetAnswer) {
  test::FakePowerShell ps;
  ps.onAny([](std::string_view, std::chrono::seconds) { return PowerShellResult{"", "exit status 1"}; });
  ps.on(kWidgetScript, 5s, widgetAnswer);
  auto pass = std::make_unique<Pass>();
  pass->app.lang = std::string(lang);
  pass->app.noColor = true;
  pass->app.checks = rows;
  {
    ConsoleCapture out;
    scan(pass->app);
    pass->scanText = out.text();
  }
  pass->app.findings = buildFindings(pass->app);
  ConsoleCapture out;
  printResults(pass->app);
  pass->resultsText = out.text();
  EXPECT_EQ(ps.callCount(kWidgetScript), findRow(rows, "test.widget") != nullptr ? 1u : 0u);
  return pass;
}

TEST(AddedCheck, RunsAndShowsAsItsRowSays) {
  const std::vector<CheckSpec> rows = rowsWithWidget();
  const std::unique_ptr<Pass> pass = runPass(rows, "en", "On");
  const App& app = pass->app;
  const std::string count = std::to_string(rows.size());

  // The scan counts and announces it like any row, after the catalogue's last.
  EXPECT_NE(pass->scanText.find("Checks: " + count + "."), std::string::npos) << pass->scanText;
  EXPECT_NE(pass->scanText.find("[" + count + "/" + count + "] Widget" + std::string(33, ' ') + "[ INFO ]\n"),
            std::string::npos)
      << pass->scanText;
  ASSERT_EQ(app.results.size(), rows.size());
  const CheckResult& r = app.results.back();
  EXPECT_EQ(r.ID, "test.widget");
  EXPECT_EQ(r.Title, "Widget");
  EXPECT_EQ(r.Category, "Test checks");
  test::expectResult(
      [&] {
        CheckResult bare = r;
        bare.ID.clear();
        bare.Title.clear();
        bare.Category.clear();
        return bare;
      }(),
      kOn, "en");

  // The results screen: its own category, its key fact last (place 8), and a problem.
  const std::string& screen = pass->resultsText;
  EXPECT_NE(screen.find("\n  Test checks\n  " + repeat("─", 80) + "\n  [INFO]  Widget" + std::string(29, ' ') +
                        "Switched on\n"),
            std::string::npos)
      << screen;
  const std::size_t antivirusFact = screen.find("  • Third-party antivirus:");
  const std::size_t widgetFact = screen.find("  • Widget:" + std::string(24, ' ') + "Switched on\n");
  ASSERT_NE(antivirusFact, std::string::npos) << screen;
  ASSERT_NE(widgetFact, std::string::npos) << screen;
  EXPECT_LT(antivirusFact, widgetFact);
  EXPECT_NE(screen.find("] Widget: Switched on\n      Switch the widget off.\n"), std::string::npos) << screen;

  const std::vector<ProblemItem> problems = problemItems(app);
  ASSERT_FALSE(problems.empty());
  EXPECT_EQ(problems.back().Result.ID, "test.widget");

  // The menu offers its system page.
  EXPECT_EQ(systemPageTarget(app.checks, "test.widget"), "ms-settings:about");
  App menuApp = app;
  menuApp.reader = std::make_shared<LineReader>(LineReader::fromText("n\n"));
  ConsoleCapture out;
  showProblemSolution(menuApp, r);
  EXPECT_NE(out.text().find("Item: Widget\nState: Switched on\nWhat to do: Switch the widget off.\n"),
            std::string::npos)
      << out.text();
  EXPECT_TRUE(out.text().ends_with("Open the relevant system page? [Y/N]: ")) << out.text();
}

// The same outcome is no problem and has no page when the row says so, and an OK
// outcome is never one.
TEST(AddedCheck, TheRowDecidesProblemAndPage) {
  CheckSpec quiet = kWidgetRow;
  quiet.InfoIsProblem = InfoProblem::Never;
  quiet.SystemPage = {};
  quiet.KeyInfoPlace = 0;
  const std::vector<CheckSpec> quietRows = rowsWithWidget(quiet);
  for (std::string_view lang : test::kLanguages) {
    SCOPED_TRACE(lang);
    const std::unique_ptr<Pass> quietPass = runPass(quietRows, lang, "On");
    ASSERT_EQ(quietPass->app.results.back().ID, "test.widget");
    EXPECT_TRUE(quietPass->app.results.back().StateOn);
    for (const ProblemItem& item : problemItems(quietPass->app)) EXPECT_NE(item.Result.ID, "test.widget");
    EXPECT_EQ(quietPass->resultsText.find(lang == "en" ? "• Widget" : "• Виджет"), std::string::npos);
    EXPECT_EQ(systemPageTarget(quietPass->app.checks, "test.widget"), "");

    const std::vector<CheckSpec> rows = rowsWithWidget();
    const std::unique_ptr<Pass> offPass = runPass(rows, lang, "Off");
    ASSERT_EQ(offPass->app.results.back().Status, kOK);
    for (const ProblemItem& item : problemItems(offPass->app)) EXPECT_NE(item.Result.ID, "test.widget");

    const std::unique_ptr<Pass> onPass = runPass(rows, lang, "On");
    ASSERT_FALSE(problemItems(onPass->app).empty());
    EXPECT_EQ(problemItems(onPass->app).back().Result.ID, "test.widget");
  }
}

// The widget's row leaves every other row's result as the catalogue alone gives it.
TEST(AddedCheck, OtherRowsAreUnchanged) {
  const std::unique_ptr<Pass> with = runPass(rowsWithWidget(), "ru", "On");
  const std::unique_ptr<Pass> without = runPass({catalogue.begin(), catalogue.end()}, "ru", "On");
  ASSERT_EQ(with->app.results.size(), without->app.results.size() + 1);
  for (std::size_t i = 0; i < without->app.results.size(); ++i) {
    const CheckResult& a = with->app.results[i];
    const CheckResult& b = without->app.results[i];
    EXPECT_EQ(a.ID, b.ID);
    EXPECT_EQ(a.Status, b.Status) << a.ID;
    EXPECT_EQ(a.DetectedValue, b.DetectedValue) << a.ID;
  }
}

// Every query but the widget's fails, so every other row must end as the tests of
// whole runs without PowerShell expect it (tests/failed_queries.h, keyed by check
// ID), and the widget's row with its own INFO: on its progress line, in the
// results, in the text report and in its JSON twin. No expectation but the one line
// below names the widget's row; the rest hold for it as they hold for the
// catalogue alone.
TEST(AddedCheck, TheReportsCarryItAndTheOtherRowsKeepTheirExpectations) {
  const std::vector<CheckSpec> rows = rowsWithWidget();
  const test::RowStatuses expected =
      test::withChanges(test::statusesWithoutPowerShell(false), {{"test.widget", "INFO"}});
  for (std::string_view lang : test::kLanguages) {
    SCOPED_TRACE(lang);
    const std::unique_ptr<Pass> pass = runPass(rows, lang, "On");
    const App& app = pass->app;
    const std::vector<std::string> statuses = test::expectedStatuses(rows, expected);
    const auto title = [&](std::size_t i) { return std::string(lang == "en" ? rows[i].TitleEn : rows[i].TitleRu); };

    // The results and the progress lines, row by row.
    ASSERT_EQ(app.results.size(), rows.size());
    std::vector<std::string> progress;
    for (const std::string& line : test::splitLines(pass->scanText)) {
      if (line.starts_with('[') && line.find("] ") == 6) progress.push_back(line);
    }
    ASSERT_EQ(progress.size(), rows.size()) << pass->scanText;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE(rows[i].ID);
      EXPECT_EQ(app.results[i].ID, rows[i].ID);
      EXPECT_EQ(statusText(app.results[i]), statuses[i]);
      EXPECT_EQ(test::statusOfLabel(progress[i].substr(8 + test::padRight(title(i), 38).size() + 1)), statuses[i]);
    }
    if (lang == "en") {
      for (const auto& [id, failure] : test::withoutPowerShell(false)) {
        const auto it =
            std::find_if(app.results.begin(), app.results.end(), [&](const CheckResult& r) { return r.ID == id; });
        ASSERT_NE(it, app.results.end()) << id;
        EXPECT_EQ(it->DetectedValue, failure.state) << id;
      }
    }

    // The text report and its JSON twin: every row under its status, the widget's too.
    const LocalTime time{2026, 3, 14, 9, 26, 53, 180};
    const std::string report = buildReport(app, time);
    const test::OrderedJson json = test::parseJson(buildReportJson(app, time, readinessEntries(app)));
    test::expectSchemaV1(json);
    test::expectMatchesTextReport(json, report);
    ASSERT_EQ(json["checks"].size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE(rows[i].ID);
      const std::string line = "[" + statuses[i] + "] " + title(i) + " (" + std::string(rows[i].ID) + ")\n";
      EXPECT_NE(report.find(line), std::string::npos) << line;
      EXPECT_EQ(json["checks"][i]["id"], rows[i].ID);
      EXPECT_EQ(json["checks"][i]["status"], statuses[i]);
    }
    EXPECT_EQ(json["checks"].back()["state"], lang == "en" ? "Switched on" : "Включён");
    EXPECT_EQ(json["checks"].back()["category"], lang == "en" ? "Test checks" : "Проверочные");
  }
}

// ---------------------------------------------------------------------------
// Rows that could not run are refused: the catalogue when it is compiled (a
// static_assert in catalogue.cpp), rows handed to the scan before the first runs.

TEST(CatalogueRows, TheCatalogueIsConsistent) {
  EXPECT_TRUE(rowsProblem(catalogue).empty()) << rowsProblem(catalogue).what;
  EXPECT_TRUE(rowsProblem(rowsWithWidget()).empty());
}

TEST(CatalogueRows, InconsistentRowsAreNamed) {
  struct Case {
    const char* name;
    void (*spoil)(std::vector<CheckSpec>&);
    std::size_t row;  // 0-based; the widget's row is catalogue.size()
    std::string_view what;
  };
  const std::size_t widget = catalogue.size();
  const Case cases[] = {
      {"no function", [](std::vector<CheckSpec>& rows) { rows.back().Run = nullptr; }, widget,
       "a row has no check function"},
      {"no ID", [](std::vector<CheckSpec>& rows) { rows.back().ID = {}; }, widget,
       "a row lacks its ID, a title or a category"},
      {"no English title", [](std::vector<CheckSpec>& rows) { rows.back().TitleEn = {}; }, widget,
       "a row lacks its ID, a title or a category"},
      {"an ID twice", [](std::vector<CheckSpec>& rows) { rows.back().ID = "system.ram"; }, widget,
       "an ID is used by two rows"},
      {"two rows in one key place", [](std::vector<CheckSpec>& rows) { rows.back().KeyInfoPlace = 3; }, 0,
       "key information places are not 1, 2, ... each held by one row"},
      {"a gap in the key places", [](std::vector<CheckSpec>& rows) { rows.back().KeyInfoPlace = 9; }, 0,
       "key information places are not 1, 2, ... each held by one row"},
      {"a negative key place", [](std::vector<CheckSpec>& rows) { rows.back().KeyInfoPlace = -1; }, widget,
       "a key information place is below 1"},
      {"a page cmd.exe would act on", [](std::vector<CheckSpec>& rows) { rows.back().SystemPage = "a&b"; }, widget,
       "a system page holds a character cmd.exe would act on"},
      {"a page start takes for a switch", [](std::vector<CheckSpec>& rows) { rows.back().SystemPage = "/max"; }, widget,
       "a system page starts with /"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CheckSpec> rows = rowsWithWidget();
    c.spoil(rows);
    const RowsProblem problem = rowsProblem(rows);
    EXPECT_EQ(problem.what, c.what);
    EXPECT_EQ(problem.row, c.row);
  }
}

#ifndef _WIN32
// A row without a function ends the run before anything is scanned, saying which.
TEST(CatalogueRowsDeathTest, TheScanRefusesARowWithoutAFunction) {
  std::vector<CheckSpec> rows = rowsWithWidget();
  rows.back().Run = nullptr;
  App app;
  app.lang = "en";
  app.noColor = true;
  app.checks = rows;
  EXPECT_DEATH(scan(app),
               "check rows are inconsistent at row " + std::to_string(rows.size()) + ": a row has no check function");
}
#endif

}  // namespace
}  // namespace kv
