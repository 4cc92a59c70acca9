// Which results become problems: WARN and ERROR always, INFO as the result's catalogue
// row says (nine rows: when the check says the state is on; the hypervisor's in a
// Russian run only).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "results/results.h"
#include "results_test_support.h"

namespace kv {
namespace {

struct ProblemCase {
  const char* id;
  Status status;
  bool stateOn;  // what the check set on its outcome
  const char* lang;
  bool selected;
};

std::ostream& operator<<(std::ostream& os, const ProblemCase& c) {
  return os << c.id << " / " << statusText(c.status) << (c.stateOn ? " / on / " : " / off / ") << c.lang;
}

const ProblemCase kProblemCases[] = {
    // The rows whose INFO result is a problem when the check says it is on, in both
    // languages.
    {"security.third-party-av", kInfo, true, "en", true},
    {"security.third-party-av", kInfo, true, "ru", true},
    {"virt.vbs", kInfo, true, "en", true},
    {"virt.memory-integrity", kInfo, true, "ru", true},
    {"virt.hyperv-all", kInfo, true, "en", true},
    {"virt.virtual-machine-platform", kInfo, true, "ru", true},
    {"virt.wsl", kInfo, true, "en", true},
    {"virt.sandbox", kInfo, true, "ru", true},
    {"virt.hypervisor-platform", kInfo, true, "en", true},
    // The same rows' INFO results that are not on (a failed query) are not.
    {"security.third-party-av", kInfo, false, "ru", false},
    {"virt.vbs", kInfo, false, "en", false},
    {"virt.hypervisor-platform", kInfo, false, "ru", false},
    // The hypervisor's row counts it in a Russian run only.
    {"virt.hypervisor-present", kInfo, true, "ru", true},
    {"virt.hypervisor-present", kInfo, true, "en", false},
    {"virt.hypervisor-present", kInfo, false, "ru", false},
    // OK results are never problems, whatever the check set.
    {"security.third-party-av", kOK, true, "en", false},
    {"virt.vbs", kOK, true, "ru", false},
    // INFO results of other rows are never problems.
    {"overlay.discord", kInfo, true, "en", false},
    {"anticheat.vanguard", kInfo, true, "ru", false},
    {"security.tpm", kInfo, true, "en", false},
    // WARN and ERROR always are.
    {"overlay.discord", kWarn, false, "en", true},
    {"security.tpm", kWarn, false, "ru", true},
    {"system.ram", kError, false, "en", true},
    // An ID no row has (IDs compare exactly) has no rule: INFO is no problem.
    {"Virt.VBS", kInfo, true, "en", false},
    {"virt.vbs ", kInfo, true, "ru", false},
    {"", kInfo, true, "en", false},
    {"unknown.id", kWarn, false, "en", true},
};

class ProblemRule : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(ProblemRule, SelectsByStatusAndTheRowsRule) {
  const ProblemCase& c = GetParam();
  App app;
  app.lang = c.lang;
  CheckResult r;
  r.ID = c.id;
  r.Title = "Some title";
  r.Status = c.status;
  r.StateOn = c.stateOn;
  r.DetectedValue = "Some value";
  app.results.push_back(r);
  EXPECT_EQ(problemItems(app).size(), c.selected ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, ProblemRule, ::testing::ValuesIn(kProblemCases));

// The detected text is never read: the same result with any value is selected or not
// alike, in either language.
TEST(ProblemRule, TheDetectedValueDoesNotDecide) {
  for (const char* lang : {"en", "ru"}) {
    for (const char* value : {"", "Not enabled", "Enabled; driver not detected", "НЕ ВКЛЮЧЕНО", "Active", "Off"}) {
      App app;
      app.lang = lang;
      CheckResult on;
      on.ID = "virt.wsl";
      on.Status = kInfo;
      on.StateOn = true;
      on.DetectedValue = value;
      CheckResult off = on;
      off.StateOn = false;
      app.results = {on, off};
      const std::vector<ProblemItem> items = problemItems(app);
      ASSERT_EQ(items.size(), 1u) << lang << " / " << value;
      EXPECT_TRUE(items[0].Result.StateOn);
    }
  }
}

TEST(ProblemItems, KeepScanOrderAndCopyTheWholeResult) {
  const App en = test::makeApp("en", true, test::sampleScan());
  const std::vector<ProblemItem> items = problemItems(en);
  std::vector<std::string> ids;
  for (const ProblemItem& item : items) {
    ids.push_back(item.Result.ID);
    EXPECT_EQ(item.Label, item.Result.Title);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"system.admin", "security.tpm", "virt.vbs"}));
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].Result.Technical, "IsInRole=False");
  EXPECT_EQ(items[0].Result.Explanation, "Some checks need elevation.");
  EXPECT_EQ(items[2].Result.DetectedValue, "Configured but\r\n  not currently\trunning");

  const App ru = test::makeApp("ru", true, test::sampleScan());
  ids.clear();
  for (const ProblemItem& item : problemItems(ru)) ids.push_back(item.Result.ID);
  EXPECT_EQ(ids, (std::vector<std::string>{"system.admin", "virt.hypervisor-present", "security.tpm", "virt.vbs"}));
}

TEST(ProblemList, PrintsNothingWithoutProblems) {
  App app = test::makeApp("en", false, test::sampleScan());
  for (CheckResult& r : app.results) r.Status = kOK;
  app.findings = buildFindings(app);
  test::ConsoleCapture out;
  printImportantIssues(app);
  EXPECT_EQ(out.text(), "");
}

TEST(ProblemList, SecondLineIsRecommendationElseExplanationUnfolded) {
  App app;
  app.lang = "en";
  app.noColor = true;
  CheckResult both;
  both.ID = "a";
  both.Title = "Both";
  both.Status = kWarn;
  both.DetectedValue = "x\n y";
  both.Explanation = "explained";
  both.Recommendation = "do  this\nthen that";
  CheckResult explanationOnly = both;
  explanationOnly.Title = "Explained";
  explanationOnly.Recommendation.clear();
  explanationOnly.Explanation = "only  this";
  CheckResult neither = both;
  neither.Title = "Bare";
  neither.Status = kError;
  neither.Explanation.clear();
  neither.Recommendation.clear();
  app.results = {both, explanationOnly, neither};
  app.findings = buildFindings(app);
  test::ConsoleCapture out;
  printImportantIssues(app);
  EXPECT_EQ(out.text(),
            "\nWhat should be fixed or checked:\n"
            "  [1] Both: x y\n"
            "      do  this\nthen that\n"
            "  [2] Explained: x y\n"
            "      only  this\n"
            "  [3] Bare: x y\n");
}

// On a console 30 columns wide the advice keeps a left edge under its indent and
// breaks only at spaces, counting code points; the numbered lines are left alone.
TEST(ProblemList, OnAConsoleTheAdviceWrapsAtWords) {
  App app;
  app.lang = "ru";
  app.noColor = false;
  CheckResult russian;
  russian.ID = "a";
  russian.Title = "Защита";
  russian.Status = kWarn;
  russian.DetectedValue = "Отключена";
  russian.Recommendation = "Откройте Параметры и включите защиту в реальном времени";
  CheckResult fits = russian;
  fits.Recommendation.clear();
  fits.Explanation = "only  this";
  CheckResult longWord = russian;
  longWord.Recommendation = "see https://example.invalid/a/very/long/path now";
  CheckResult lineFeed = russian;
  lineFeed.Recommendation = "do  this\nthen that";
  app.results = {russian, fits, longWord, lineFeed};
  app.findings = buildFindings(app);
  const std::string expected =
      "\n⟦33;1|Что важно исправить или проверить:⟧\n"
      "  ⟦33;1|[1]⟧ Защита: Отключена\n"
      "      Откройте Параметры и\n"
      "      включите защиту в\n"
      "      реальном времени\n"
      "  ⟦33;1|[2]⟧ Защита: Отключена\n"
      "      only  this\n"
      "  ⟦33;1|[3]⟧ Защита: Отключена\n"
      "      see https://example.inv\n"
      "      alid/a/very/long/path\n"
      "      now\n"
      "  ⟦33;1|[4]⟧ Защита: Отключена\n"
      "      do  this\n"
      "      then that\n";
  {
    test::ConsoleCapture out(30);
    printImportantIssues(app);
    EXPECT_EQ(out.text(), test::renderMarks(expected, true));
  }
  // Redirected, every advice stays one piece as it is.
  test::ConsoleCapture out;
  printImportantIssues(app);
  EXPECT_NE(out.text().find("      Откройте Параметры и включите защиту в реальном времени\n  "), std::string::npos);
  EXPECT_NE(out.text().find("      see https://example.invalid/a/very/long/path now\n"), std::string::npos);
  EXPECT_NE(out.text().find("      do  this\nthen that\n"), std::string::npos);
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// VBS and Memory Integrity running are what the anti-cheats ask for: their INFO rows
// are not listed; configured but not running, or a state the row shows without a
// fact, they are.
TEST(ProblemList, ARequiredProtectionThatRunsIsNoProblem) {
  struct Case {
    const char* id;
    Facts facts;
    bool listed;
  };
  const Case cases[] = {
      {"virt.vbs", Facts{.vbs = ProtectionState::Running}, false},
      {"virt.vbs", Facts{.vbs = ProtectionState::Configured}, true},
      {"virt.memory-integrity", Facts{.memoryIntegrity = ProtectionState::Running}, false},
      {"virt.memory-integrity", Facts{.memoryIntegrity = ProtectionState::Configured}, true},
      {"virt.hyperv-all", Facts{}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + (c.listed ? " listed" : " not listed"));
    App app;
    app.lang = "en";
    CheckResult r;
    r.ID = c.id;
    r.Title = c.id;
    r.Status = kInfo;
    r.StateOn = true;
    r.facts = c.facts;
    app.results = {r};
    EXPECT_EQ(problemItems(app).size(), c.listed ? 1u : 0u);
  }
}

}  // namespace
}  // namespace kv
