// Which results count as problems, and the numbered list of them under the results.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "platform/unicode.h"
#include "powershell/text.h"
#include "results/results.h"

namespace kv {

namespace {

// INFO results of these checks are problems when their value reads as "on".
constexpr std::array<std::string_view, 10> infoProblemIDs = {
    "security.third-party-av",  "virt.hypervisor-present",       "virt.vbs", "virt.memory-integrity",
    "virt.hyperv-all",          "virt.virtual-machine-platform", "virt.wsl", "virt.sandbox",
    "virt.hypervisor-platform", "boot.kernel-stack-protection",
};

// Word stems that mean "on" in either language. The lists are deliberately not
// mirror images of each other: "актив" has no English twin, and "not running" has
// no Russian one.
constexpr std::array<std::string_view, 7> positiveKeywords = {
    "включ", "актив", "обнаруж", "запущ", "enabled", "running", "detected",
};
constexpr std::array<std::string_view, 6> negativePhrases = {
    "не обнаруж", "not detected", "не актив", "not running", "не включ", "not enabled",
};

bool isInfoProblemID(std::string_view id) {
  for (std::string_view candidate : infoProblemIDs) {
    if (candidate == id) return true;
  }
  return false;
}

}  // namespace

bool stateLooksEnabledOrDetected(std::string_view text) {
  const std::string lowered = toLowerUnicode(text);
  for (std::string_view phrase : negativePhrases) {
    if (lowered.find(phrase) != std::string::npos) return false;
  }
  for (std::string_view keyword : positiveKeywords) {
    if (lowered.find(keyword) != std::string::npos) return true;
  }
  return false;
}

std::vector<ProblemItem> problemItems(const App& app) {
  std::vector<ProblemItem> items;
  for (const CheckResult& r : app.results) {
    bool selected = false;
    if (r.Status == kWarn || r.Status == kError) {
      selected = true;
    } else if (r.Status == kInfo && isInfoProblemID(r.ID)) {
      selected = stateLooksEnabledOrDetected(r.DetectedValue);
    }
    if (selected) items.push_back(ProblemItem{r, r.Title});
  }
  return items;
}

void printImportantIssues(const App& app) {
  const std::vector<ProblemItem> items = problemItems(app);
  if (items.empty()) return;

  consolePrintln("\n" +
                 app.color("33;1", app.t("Что важно исправить или проверить:", "What should be fixed or checked:")));
  int number = 0;
  for (const ProblemItem& item : items) {
    ++number;
    consolePrintf("  %s %s: %s\n", app.color("33;1", formatText("[%d]", number)), item.Label,
                  oneLine(item.Result.DetectedValue));
    if (!item.Result.Recommendation.empty()) {
      consolePrintWrapped("      ", item.Result.Recommendation);
    } else if (!item.Result.Explanation.empty()) {
      consolePrintWrapped("      ", item.Result.Explanation);
    }
  }
}

}  // namespace kv
