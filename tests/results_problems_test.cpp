// Which results become problems: WARN and ERROR always, INFO only for nine checks
// and only when the value reads as switched on, running or detected.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "results/results.h"
#include "results_test_support.h"

namespace kv {
namespace {

struct ProblemCase {
  const char* id;
  const char* status;
  const char* value;
  bool selected;
};

std::ostream& operator<<(std::ostream& os, const ProblemCase& c) {
  return os << c.id << " / " << c.status << " / \"" << c.value << "\"";
}

const ProblemCase kProblemCases[] = {
    // Russian and English forms of one machine differ: only Russian has "актив".
    {"virt.hypervisor-present", "INFO", "Гипервизор активен", true},
    {"virt.hypervisor-present", "INFO", "Hypervisor is active", false},
    // "not currently running" is no negative phrase; "не запущ" is none either.
    {"virt.vbs", "INFO", "Configured but not currently running", true},
    {"virt.vbs", "INFO", "Включена в настройках, но сейчас не запущена", true},
    {"virt.virtual-machine-platform", "INFO", "Не запущена", true},
    {"security.third-party-av", "INFO", "Detected: Kaspersky Free, ESET Security", true},
    {"security.third-party-av", "INFO", "Обнаружен: Kaspersky Free, ESET Security", true},
    // OK results never pass through the keyword test.
    {"security.third-party-av", "OK", "No third-party antivirus detected", false},
    {"virt.vbs", "OK", "Enabled and running", false},
    {"virt.vbs", "INFO", "Enabled and running", true},
    {"virt.memory-integrity", "INFO", "Enabled and running", true},
    {"virt.memory-integrity", "INFO", "Not enabled", false},
    // Any negative phrase vetoes every keyword, wherever they stand.
    {"virt.hyperv-all", "INFO", "Enabled; driver not detected", false},
    {"virt.vbs", "INFO", "Enabled but not running", false},
    {"virt.hypervisor-present", "INFO", "Гипервизор не активен", false},
    {"virt.sandbox", "INFO", "Компонент не включён", false},
    {"virt.wsl", "INFO", "Не обнаружено, но включено", false},
    // Capitals, Latin and Cyrillic, are lowered first.
    {"virt.wsl", "INFO", "ENABLED", true},
    {"virt.sandbox", "INFO", "ВКЛЮЧЕНО", true},
    {"virt.sandbox", "INFO", "НЕ ВКЛЮЧЕНО", false},
    {"virt.hypervisor-platform", "INFO", "RUNNING", true},
    {"virt.hypervisor-platform", "INFO", "ЗАПУЩЕН", true},
    {"security.third-party-av", "INFO", "ОБНАРУЖЕН: Avast Antivirus", true},
    // A one-word negation is no negative phrase, so it counts through "актив".
    {"virt.hypervisor-platform", "INFO", "Неактивен", true},
    // "active" is not an English keyword.
    {"virt.vbs", "INFO", "Active", false},
    {"virt.hyperv-all", "INFO", "Включено (EnablePending)", true},
    {"virt.hyperv-all", "INFO", "Disabled", false},
    {"virt.vbs", "INFO", "", false},
    // INFO results of other checks are never problems.
    {"overlay.discord", "INFO", "Running: Discord.exe", false},
    {"anticheat.vanguard", "INFO", "Detected and running", false},
    {"security.tpm", "INFO", "Enabled", false},
    // WARN and ERROR always are, whatever the value says.
    {"overlay.discord", "WARN", "", true},
    {"security.tpm", "WARN", "TPM not detected", true},
    {"system.ram", "ERROR", "not enabled", true},
    // Status and ID comparisons are exact.
    {"virt.vbs", "Info", "Enabled", false},
    {"virt.vbs", "warn", "Enabled", false},
    {"virt.vbs", "INFO ", "Enabled", false},
    {"Virt.VBS", "INFO", "Enabled", false},
    {"virt.vbs ", "INFO", "Enabled", false},
    {"virt.vbs", "", "Enabled", false},
};

class ProblemRule : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(ProblemRule, SelectsByStatusIDAndValue) {
  const ProblemCase& c = GetParam();
  App app;
  app.lang = "en";
  CheckResult r;
  r.ID = c.id;
  r.Title = "Some title";
  r.Status = c.status;
  r.DetectedValue = c.value;
  app.results.push_back(r);
  EXPECT_EQ(problemItems(app).size(), c.selected ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, ProblemRule, ::testing::ValuesIn(kProblemCases));

TEST(ProblemKeywords, NegativePhrasesVetoAndCaseIsIgnored) {
  EXPECT_TRUE(stateLooksEnabledOrDetected("Detected"));
  EXPECT_FALSE(stateLooksEnabledOrDetected("Enabled, but NOT DETECTED"));
  EXPECT_FALSE(stateLooksEnabledOrDetected("НЕ АКТИВЕН"));
  EXPECT_TRUE(stateLooksEnabledOrDetected("АКТИВЕН"));
  EXPECT_FALSE(stateLooksEnabledOrDetected("not enabled"));
  EXPECT_FALSE(stateLooksEnabledOrDetected("Off"));
  EXPECT_FALSE(stateLooksEnabledOrDetected(""));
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
  for (CheckResult& r : app.results) r.Status = "OK";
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
  both.Status = "WARN";
  both.DetectedValue = "x\n y";
  both.Explanation = "explained";
  both.Recommendation = "do  this\nthen that";
  CheckResult explanationOnly = both;
  explanationOnly.Title = "Explained";
  explanationOnly.Recommendation.clear();
  explanationOnly.Explanation = "only  this";
  CheckResult neither = both;
  neither.Title = "Bare";
  neither.Status = "ERROR";
  neither.Explanation.clear();
  neither.Recommendation.clear();
  app.results = {both, explanationOnly, neither};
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
  russian.Status = "WARN";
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
