// The detailed plain-text report and where it is saved.
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
#include "platform/paths.h"
#include "results/results.h"

namespace kv {

namespace {

// 2025-03-14T09:26:53+03:00, or ...Z when the local zone is UTC.
std::string rfc3339(const LocalTime& now) {
  std::string text =
      formatText("%04d-%02d-%02dT%02d:%02d:%02d", now.year, now.month, now.day, now.hour, now.minute, now.second);
  if (now.utcOffsetMinutes == 0) return text + "Z";
  const int offset = std::abs(now.utcOffsetMinutes);
  text += now.utcOffsetMinutes < 0 ? "-" : "+";
  text += formatText("%02d:%02d", offset / 60, offset % 60);
  return text;
}

// kvor-checker-report-20250314-092653.txt
std::string reportFileName(const LocalTime& now) {
  return formatText("kvor-checker-report-%04d%02d%02d-%02d%02d%02d.txt", now.year, now.month, now.day, now.hour,
                    now.minute, now.second);
}

}  // namespace

std::string buildReport(const App& app, const LocalTime& now) {
  std::string out;
  out += app.t("KVOR VOZOVOD — ПОДРОБНЫЙ ОТЧЁТ", "KVOR VOZOVOD — DETAILED REPORT");
  out += "\n";
  out += formatText(
      app.t("Версия: %s\nВремя: %s\nПрава администратора: %v\n\n", "Version: %s\nTime: %s\nAdministrator: %v\n\n"),
      kVersionText, rfc3339(now), app.admin);

  const Summary s = summary(app);
  out += formatText(app.t("Сводка: проверено %d, норма %d, проверить %d, ошибки проверки %d, инфо %d\n\n",
                          "Summary: checked %d, OK %d, check %d, check errors %d, info %d\n\n"),
                    s.total, s.ok, s.warn, s.error, s.info);

  out += app.t("ПУНКТЫ, ТРЕБУЮЩИЕ ВНИМАНИЯ", "ITEMS REQUIRING ATTENTION");
  out += "\n";
  const std::vector<ProblemItem> items = problemItems(app);
  if (items.empty()) {
    out += app.t("Нет.\n", "None.\n");
    out += "\n";
  }
  int number = 0;
  for (const ProblemItem& item : items) {
    ++number;
    const CheckResult& r = item.Result;
    out += formatText("[%d] %s\n", number, item.Label);
    out += formatText(app.t("Состояние: %s\n", "State: %s\n"), r.DetectedValue);
    if (!r.Explanation.empty()) out += formatText(app.t("Что это значит: %s\n", "What it means: %s\n"), r.Explanation);
    if (!r.Recommendation.empty()) out += formatText(app.t("Что сделать: %s\n", "What to do: %s\n"), r.Recommendation);
    out += "\n";
  }

  out += app.t("ВСЕ РЕЗУЛЬТАТЫ", "ALL RESULTS");
  out += "\n";
  for (const CheckResult& r : app.results) {
    out += formatText("[%s] %s (%s)\n", statusText(r.Status), r.Title, r.ID);
    if (!r.DetectedValue.empty()) out += formatText(app.t("Состояние: %s\n", "State: %s\n"), r.DetectedValue);
    if (!r.Explanation.empty()) out += formatText(app.t("Пояснение: %s\n", "Explanation: %s\n"), r.Explanation);
    if (!r.Recommendation.empty()) {
      out += formatText(app.t("Рекомендация: %s\n", "Recommendation: %s\n"), r.Recommendation);
    }
    if (!r.Technical.empty()) {
      out += formatText(app.t("Технические данные: %s\n", "Technical data: %s\n"), r.Technical);
    }
    out += "\n";
  }

  out += app.t(
      "Важно: KVOR VOZOVOD выполняет только диагностику и сам не отключает защиту, службы, античиты или "
      "параметры Windows.",
      "Important: KVOR VOZOVOD performs diagnostics only and does not disable protection, services, "
      "anti-cheats or Windows settings automatically.");
  out += "\n";
  return out;
}

std::string buildReport(const App& app) { return buildReport(app, localNow()); }

namespace {

// The report's name and then "-2", "-3", ... up to this number, before ".txt".
constexpr int kLastReportNumber = 100;

// Writes the report into a new file in the folder, under the first free name.
// Returns the path, or the error of the first failure other than a taken name (or,
// when every name is taken, of the last one).
SavedReport writeNewReport(const std::string& dir, const LocalTime& now, std::string_view bytes) {
  const std::string base = reportFileName(now);
  const std::string stem = base.substr(0, base.size() - std::string_view(".txt").size());
  std::string error;
  for (int number = 1; number <= kLastReportNumber; ++number) {
    const std::string name = number == 1 ? base : formatText("%s-%d.txt", stem, number);
    const std::string path = joinPath(dir, name);
    const NewFile created = createNewFile(path, bytes);
    if (created.error.empty()) return SavedReport{path, ""};
    error = created.error;
    if (!created.taken) break;
  }
  return SavedReport{"", error};
}

}  // namespace

SavedReport saveReportIn(const App& app, std::optional<std::string> exeDir, const std::string& tempDir,
                         const LocalTime& now) {
  // The report reads the clock again for its own Time line.
  const std::string bytes = buildReport(app);

  const std::string first = exeDir ? joinPath(*exeDir, "reports") : std::string("reports");
  std::string firstError = makeDirs(first);
  if (firstError.empty()) {
    SavedReport saved = writeNewReport(first, now, bytes);
    if (saved.error.empty()) return saved;
    firstError = std::move(saved.error);
  }

  // The user is told about the folder next to the program, not about this one,
  // unless this one belongs to someone else and was left alone on purpose.
  const std::string fallback = joinPath(tempDir, "KVOR-VOZOVOD-reports");
  const OwnDir own = makeOwnDir(fallback);
  if (own.foreign) {
    return SavedReport{"", formatText(app.t("%s; временная папка %s не использована: она должна принадлежать "
                                            "текущему пользователю, и никто другой не должен иметь права записи в неё",
                                            "%s; the temporary folder %s was not used: it must belong to the current "
                                            "user, and no one else may write to it"),
                                      firstError, fallback)};
  }
  if (!own.error.empty()) return SavedReport{"", firstError};
  SavedReport saved = writeNewReport(fallback, now, bytes);
  if (saved.error.empty()) return saved;
  return SavedReport{"", firstError};
}

SavedReport saveReport(const App& app) { return saveReportIn(app, executableDir(), tempDir(), localNow()); }

void printSaveOutcome(const App& app, const SavedReport& saved) {
  if (saved.error.empty()) {
    consolePrintf("\n%s %s\n", app.t("Отчёт сохранён:", "Report saved:"), saved.path);
  } else {
    consolePrintf("\n%s %v\n", app.t("Не удалось сохранить отчёт:", "Could not save report:"), saved.error);
  }
}

}  // namespace kv
