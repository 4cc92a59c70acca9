// Which results count as problems, and the numbered list of them under the results.
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/unicode.h"
#include "powershell/text.h"
#include "results/results.h"

namespace kv {

namespace {

// VBS and Memory Integrity running are what the anti-cheats ask for (FACEIT's VBS,
// Vanguard's Memory Integrity): nothing to fix. Their rows keep their texts and
// their advice to leave them on; configured but not running, they stay listed.
bool requiredProtectionRuns(const Facts& f) {
  return f.vbs == ProtectionState::Running || f.memoryIntegrity == ProtectionState::Running;
}

}  // namespace

std::vector<ProblemItem> problemItems(const App& app) {
  std::vector<ProblemItem> items;
  for (const CheckResult& r : app.results) {
    bool selected = false;
    if (r.Status == kWarn || r.Status == kError) {
      selected = true;
    } else if (r.Status == kInfo && !requiredProtectionRuns(r.facts)) {
      const CheckSpec* row = findRow(app.checks, r.ID);
      selected = row != nullptr && infoIsProblem(*row, r, app.lang);
    }
    if (selected) items.push_back(ProblemItem{r, r.Title, {}});
  }
  return items;
}

void printImportantIssues(const App& app) {
  const std::vector<ProblemItem>& items = app.findings.problems;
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
    if (!item.Readiness.empty()) consolePrintWrapped("      ", item.Readiness);
  }
}

}  // namespace kv
