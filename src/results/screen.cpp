// The results screen: the results grouped by category, the counts, the verdict and
// the key facts. The problem list that ends the screen lives in problems.cpp.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "platform/format.h"
#include "platform/unicode.h"
#include "powershell/text.h"
#include "results/readiness.h"
#include "results/results.h"

namespace kv {

namespace {

// One category and its results, in scan order.
struct CategoryBlock {
  std::string_view name;
  std::vector<const CheckResult*> results;
};

// Categories in the order of their first appearance; grouping is by exact text.
std::vector<CategoryBlock> groupByCategory(const std::vector<CheckResult>& results) {
  std::vector<CategoryBlock> blocks;
  for (const CheckResult& r : results) {
    CategoryBlock* block = nullptr;
    for (CategoryBlock& b : blocks) {
      if (b.name == r.Category) {
        block = &b;
        break;
      }
    }
    if (block == nullptr) {
      blocks.push_back(CategoryBlock{r.Category, {}});
      block = &blocks.back();
    }
    block->results.push_back(&r);
  }
  return blocks;
}

// Writes `lead` (which may hold colour sequences; `plainLead` is the same text
// without them) and `value` as one line; on a console the value is wrapped at words,
// its further lines indented under its own column, as the problem list's texts are.
// One column stays free, as for every wrapped text.
void printColumnLine(const std::string& lead, const std::string& plainLead, const std::string& value) {
  const std::size_t columns = consoleColumns();
  const std::vector<std::string> lines = wrapWords(value, cellCount(plainLead), columns > 0 ? columns - 1 : 0);
  std::string out = lead;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += "\n";
    out += lines[i];
  }
  consolePrintln(out);
}

}  // namespace

Summary summary(const App& app) {
  Summary s;
  for (const CheckResult& r : app.results) {
    ++s.total;
    if (r.Status == kOK) {
      ++s.ok;
    } else if (r.Status == kWarn) {
      ++s.warn;
    } else if (r.Status == kError) {
      ++s.error;
    } else if (r.Status == kInfo) {
      ++s.info;
    }
  }
  return s;
}

std::string shortStatus(const App& app, Status status) {
  if (status == kOK) return app.color(statusColour(status), "[ OK ]");
  if (status == kWarn) return app.color(statusColour(status), "[ !! ]");
  if (status == kError) return app.color(statusColour(status), "[ERR ]");
  return app.color(statusColour(status), "[INFO]");
}

void printResults(const App& app) {
  const std::string doubleRule = repeat("═", kScreenWidth);
  // Indented by two and ending two short of the full rule.
  const std::string categoryRule = "  " + repeat("─", kScreenWidth - 4);

  consolePrintln("\n" + app.color("31;1", app.t("РЕЗУЛЬТАТ ПРОВЕРКИ", "SCAN RESULT")));
  consolePrintln(doubleRule);

  for (const CategoryBlock& block : groupByCategory(app.results)) {
    consolePrintln("\n" + app.color("37;1", "  " + std::string(block.name)));
    consolePrintln(categoryRule);
    for (const CheckResult* r : block.results) {
      // The tag is six cells with or without its colour.
      const std::string title = formatText("%-34s ", r->Title);
      printColumnLine("  " + shortStatus(app, r->Status) + "  " + title, "  [INFO]  " + title,
                      oneLine(r->DetectedValue));
    }
  }

  consolePrintln("\n" + doubleRule);

  const Summary s = summary(app);
  consolePrintf(app.t("Проверено: %d   |   Норма: %d   |   Проверить: %d   |   Ошибки проверки: %d   |   Инфо: %d\n",
                      "Checked: %d   |   OK: %d   |   Check: %d   |   Check errors: %d   |   Info: %d\n"),
                s.total, s.ok, s.warn, s.error, s.info);

  // A readiness line held back by something the player can change is something to
  // fix, even when every row that reads it is OK or INFO (VBS off, say).
  const bool readinessOpen = std::any_of(app.findings.readiness.begin(), app.findings.readiness.end(),
                                         [](const ReadinessVerdict& v) { return v.actionable; });
  if (s.warn > 0 || s.error > 0 || readinessOpen) {
    consolePrintln(app.color("33;1", app.t("Ниже перечислены пункты, на которые стоит обратить внимание.",
                                           "The items that deserve attention are listed below.")));
  } else {
    consolePrintln(app.color("32;1", app.t("Серьёзных проблем не найдено.", "No significant problems found.")));
  }

  printKeyInfo(app);
  printReadiness(app);
  printImportantIssues(app);
}

void printKeyInfo(const App& app) {
  consolePrintln("\n" + app.color("36;1", app.t("КЛЮЧЕВАЯ ИНФОРМАЦИЯ", "KEY INFORMATION")));
  // The rows with a key information place, by place.
  std::vector<const CheckSpec*> keyRows;
  for (const CheckSpec& row : app.checks) {
    if (row.KeyInfoPlace > 0) keyRows.push_back(&row);
  }
  std::stable_sort(keyRows.begin(), keyRows.end(),
                   [](const CheckSpec* a, const CheckSpec* b) { return a->KeyInfoPlace < b->KeyInfoPlace; });
  for (const CheckSpec* row : keyRows) {
    const CheckResult* r = findResult(app.results, row->ID);
    if (r == nullptr) continue;
    const std::string lead = formatText("  • %-30s ", r->Title + ":");
    printColumnLine(lead, lead, oneLine(r->DetectedValue));
  }
}

}  // namespace kv
