// The action menu, the problem picker, one problem's details and the launch of the
// matching system page through cmd.exe's start command.
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "console/console.h"
#include "platform/format.h"
#include "platform/process.h"
#include "platform/unicode.h"
#include "powershell/text.h"
#include "results/results.h"

namespace kv {

namespace {

constexpr std::array<std::string_view, 4> yesAnswers = {"y", "yes", "д", "да"};

// One trimmed line of input; without a reader, input has simply ended.
std::string readAnswer(App& app) {
  if (!app.reader) return {};
  return app.reader->readLine();
}

// An optional sign and one or more ASCII digits, nothing else, within int64.
std::optional<std::int64_t> parseInt64(std::string_view text) {
  const bool plus = !text.empty() && text.front() == '+';
  if (plus) text.remove_prefix(1);
  if (text.empty() || (plus && text.front() == '-')) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool isYes(std::string_view answer) {
  const std::string lowered = toLowerUnicode(trimSpace(answer));
  for (std::string_view yes : yesAnswers) {
    if (lowered == yes) return true;
  }
  return false;
}

// "Enter 1 or 0." with the numbers the menu shows: "Enter 1, 2 or 0.", "Enter 2 or
// 0.", or "Enter 0." when leaving is all there is.
std::string menuHint(const App& app, bool canOpen, bool canSave) {
  std::string numbers;
  if (canOpen) numbers = "1";
  if (canSave) numbers += numbers.empty() ? "2" : ", 2";
  if (numbers.empty()) return app.t("Введите 0.", "Enter 0.");
  return formatText(app.t("Введите %s или 0.", "Enter %s or 0."), numbers);
}

}  // namespace

std::string_view systemPageTarget(std::span<const CheckSpec> rows, std::string_view checkID) {
  const CheckSpec* row = findRow(rows, checkID);
  return row == nullptr ? std::string_view() : row->SystemPage;
}

std::string openURI(std::string_view target) {
  // cmd.exe reads the line before start does: it expands % (and ! with delayed
  // expansion) even between quotes, acts on & | < > ^ outside them, has no escape for
  // a double quote inside a quoted part, and ends the command at a line break; start
  // takes a leading / for one of its switches. A target holding any of these could
  // run something else, so it is refused. The system pages hold none of them.
  constexpr std::string_view cmdActsOn = "\"%!&|<>^";
  for (const char c : target) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || cmdActsOn.find(c) != std::string_view::npos) {
      return "refusing to pass a target with characters cmd.exe would act on";
    }
  }
  if (target.starts_with('/')) return "refusing to pass a target that start would take for a switch";
  // The empty argument becomes "" on the command line, which start takes as the
  // window title, so a quoted target is never mistaken for one.
  return startDetached("cmd.exe", {"/C", "start", "", std::string(target)});
}

void actionMenu(App& app) {
  ReportSaving report;
  actionMenu(app, report);
}

bool saveReportAndSay(const App& app, ReportSaving& report) {
  const SavedReport saved = report.save ? report.save(app) : saveReport(app);
  printSaveOutcome(app, saved);
  if (saved.error.empty()) report.saved = true;
  return saved.error.empty();
}

void actionMenu(App& app, ReportSaving& report) {
  for (;;) {
    // An item is there only when it can do something: a number always means the
    // same action, and one not shown is answered with the hint.
    const bool canOpen = !app.findings.problems.empty();
    const bool canSave = !report.saved;
    consolePrintln("\n" + app.t("Выберите действие:", "Choose an action:"));
    if (canOpen) consolePrintln(app.t("  [1] Открыть решение проблемы", "  [1] Open a problem solution"));
    if (canSave) consolePrintln(app.t("  [2] Сохранить отчёт", "  [2] Save the report"));
    consolePrintln(app.t("  [0] Выйти", "  [0] Exit"));
    consolePrint(app.color("32;1", "> "));

    const std::string choice = readAnswer(app);
    if (choice.empty() || choice == "0") return;
    if (choice == "1" && canOpen) {
      problemMenu(app);
    } else if (choice == "2" && canSave) {
      saveReportAndSay(app, report);
    } else {
      consolePrintln(app.color("33;1", menuHint(app, canOpen, canSave)));
    }
  }
}

void problemMenu(App& app) {
  const std::vector<ProblemItem>& items = app.findings.problems;
  if (items.empty()) {
    consolePrintln(app.color("32;1", app.t("Проблем для выбора не найдено.", "No selectable problems were found.")));
    return;
  }

  consolePrintln();
  int number = 0;
  for (const ProblemItem& item : items) {
    ++number;
    consolePrintf("  %s %s\n", app.color("33;1", formatText("[%d]", number)), item.Label);
  }
  consolePrint(app.color("32;1", app.t("Номер проблемы: ", "Problem number: ")));

  const std::optional<std::int64_t> n = parseInt64(readAnswer(app));
  if (n && *n >= 1 && static_cast<std::uint64_t>(*n) <= items.size()) {
    const ProblemItem& item = items[static_cast<std::size_t>(*n - 1)];
    showProblemSolution(app, item.Result, item.Readiness);
    return;
  }
  consolePrintln(app.t("Неверный номер проблемы.", "Invalid problem number."));
}

void showProblemSolution(App& app, const CheckResult& result, std::string_view readiness) {
  consolePrintln("\n" + repeat("═", kScreenWidth));
  consolePrintln(app.color("33;1", app.t("РАЗБОР ПРОБЛЕМЫ", "ISSUE DETAILS")));
  consolePrintln(repeat("─", kScreenWidth));
  consolePrintf("%s %s\n", app.t("Пункт:", "Item:"), app.color("37;1", result.Title));
  // Each text after its label, wrapped at words on a console.
  const auto labelled = [&app](std::string_view ru, std::string_view en, std::string_view text) {
    consolePrintWrapped(formatText("%s ", app.t(ru, en)), text);
  };
  if (!result.DetectedValue.empty()) labelled("Состояние:", "State:", oneLine(result.DetectedValue));
  if (!result.Explanation.empty()) labelled("Что это значит:", "What it means:", result.Explanation);
  if (!result.Recommendation.empty()) labelled("Что сделать:", "What to do:", result.Recommendation);
  if (!readiness.empty()) consolePrintWrapped("", readiness);
  if (!result.Technical.empty()) {
    labelled("Технические данные:", "Technical data:", truncate(oneLine(result.Technical), 500));
  }

  const std::string_view target = systemPageTarget(app.checks, result.ID);
  if (target.empty()) return;

  consolePrint(app.t("Открыть подходящий системный раздел? [Y/N]: ", "Open the relevant system page? [Y/N]: "));
  if (isYes(readAnswer(app))) {
    // Whether Windows could open the page is not known here (start is not waited
    // for); only a command interpreter that could not be started is reported.
    const std::string error = openURI(target);
    if (!error.empty()) {
      consolePrintf(app.t("Не удалось открыть %s: %s\n", "Could not open %s: %s\n"), target, error);
    }
  }
}

}  // namespace kv
