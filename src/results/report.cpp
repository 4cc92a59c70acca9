// The detailed plain-text report and where it is saved.
#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
#include "platform/paths.h"
#include "powershell/text.h"
#include "results/readiness.h"
#include "results/results.h"

namespace kv {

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

namespace {

// kvor-checker-report-20250314-092653.txt
std::string reportFileName(const LocalTime& now) {
  return formatText("kvor-checker-report-%04d%02d%02d-%02d%02d%02d.txt", now.year, now.month, now.day, now.hour,
                    now.minute, now.second);
}

}  // namespace

const std::array<SupportField, 7> kSupportFields = {{
    {"bios_mode", "Режим BIOS", "BIOS mode",
     [](const SupportFacts& s) { return s.firmware == FirmwareMode::Unknown ? "" : std::string(factWord(s.firmware)); },
     false},
    {"board_maker", "Производитель материнской платы", "Motherboard maker",
     [](const SupportFacts& s) { return s.boardMaker; }, false},
    {"board_model", "Модель материнской платы", "Motherboard model", [](const SupportFacts& s) { return s.boardModel; },
     false},
    {"bios_version", "Версия BIOS", "BIOS version", [](const SupportFacts& s) { return s.biosVersion; }, false},
    {"bios_date", "Дата BIOS", "BIOS date", [](const SupportFacts& s) { return s.biosDate; }, false},
    {"tpm_manufacturer", "Производитель TPM", "TPM manufacturer", [](const SupportFacts& s) { return s.tpmMaker; },
     true},
    {"tpm_firmware_version", "Версия прошивки TPM", "TPM firmware version",
     [](const SupportFacts& s) { return s.tpmFirmware; }, true},
}};

std::string supportReportText(const App& app) {
  std::string out = app.t("СВЕДЕНИЯ ДЛЯ ПОДДЕРЖКИ", "SUPPORT INFORMATION");
  out += "\n";
  for (const SupportField& field : kSupportFields) {
    std::string value = field.get(app.support);
    if (value.empty()) {
      value = field.needsAdmin && !app.admin
                  ? app.t("неизвестно (нужны права администратора)", "unknown (needs administrator rights)")
                  : app.t("неизвестно", "unknown");
    }
    out += formatText("%s: %s\n", app.t(field.labelRu, field.labelEn), value);
  }
  out += "\n";
  return out;
}

std::string buildReport(const App& app, const LocalTime& now) {
  std::string out;
  out += app.t("KVOR VOZOVOD — ПОДРОБНЫЙ ОТЧЁТ", "KVOR VOZOVOD — DETAILED REPORT");
  out += "\n";
  out += pasteLine(app) + "\n";
  out += formatText(
      app.t("Версия: %s\nВремя: %s\nПрава администратора: %v\n\n", "Version: %s\nTime: %s\nAdministrator: %v\n\n"),
      kVersionText, rfc3339(now), app.admin);

  const Summary s = summary(app);
  out += formatText(app.t("Сводка: проверено %d, норма %d, проверить %d, ошибки проверки %d, инфо %d\n\n",
                          "Summary: checked %d, OK %d, check %d, check errors %d, info %d\n\n"),
                    s.total, s.ok, s.warn, s.error, s.info);

  out += readinessReportText(app);
  out += supportReportText(app);

  out += app.t("ПУНКТЫ, ТРЕБУЮЩИЕ ВНИМАНИЯ", "ITEMS REQUIRING ATTENTION");
  out += "\n";
  const std::vector<ProblemItem>& items = app.findings.problems;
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

// A report that was not saved, and why.
SavedReport notSaved(std::string error) { return SavedReport{"", std::move(error), "", ""}; }

// The bytes of the pair.
struct ReportPair {
  std::string text, json;
};

// Writes the report into a new file in the folder, under the first stem whose
// ".txt" and ".json" names are both free, and then its JSON twin under the same
// stem. When every free ".txt" stem has its ".json" name taken, the text report goes
// alone under the first of them, and the JSON's refusal is told. Returns the paths,
// or the error of the first failure other than a taken name (or, when every name is
// taken, of the last one).
SavedReport writeNewReport(const std::string& dir, const LocalTime& now, const ReportPair& bytes) {
  const std::string base = reportFileName(now);
  const std::string stem = base.substr(0, base.size() - std::string_view(".txt").size());
  const auto nameOf = [&](int number, std::string_view ext) {
    return joinPath(dir, number == 1 ? stem + std::string(ext) : formatText("%s-%d%s", stem, number, ext));
  };
  const auto writePair = [&](int number, NewFile& text) {
    const std::string path = nameOf(number, ".txt");
    text = createNewFile(path, bytes.text);
    if (!text.error.empty()) return SavedReport{};
    const std::string jsonPath = nameOf(number, ".json");
    const NewFile json = createNewFile(jsonPath, bytes.json);
    if (!json.error.empty()) return SavedReport{path, "", "", json.error};
    return SavedReport{path, "", jsonPath, ""};
  };

  std::string error;
  int textAlone = 0;  // the first stem whose ".txt" name is free but ".json" is not
  for (int number = 1; number <= kLastReportNumber; ++number) {
    if (nameTaken(nameOf(number, ".json"))) {
      if (textAlone == 0 && !nameTaken(nameOf(number, ".txt"))) textAlone = number;
      continue;
    }
    NewFile text;
    SavedReport saved = writePair(number, text);
    if (text.error.empty()) return saved;
    error = text.error;
    if (!text.taken) return notSaved(error);
  }
  // Every stem passed over without an attempt: the last one is tried for its error.
  if (textAlone == 0 && error.empty()) textAlone = kLastReportNumber;
  if (textAlone != 0) {
    NewFile text;
    SavedReport saved = writePair(textAlone, text);
    if (text.error.empty()) return saved;
    error = text.error;
  }
  return notSaved(error);
}

}  // namespace

std::vector<ReadinessEntry> readinessEntries(const App& app) {
  std::vector<ReadinessEntry> entries;
  for (const ReadinessVerdict& v : app.findings.readiness) {
    ReadinessEntry e{v.name, std::string(verdictWord(v.verdict)), v.facts, v.caveats};
    e.kind = v.kind == LineKind::Game ? "game" : "anti-cheat";
    for (const ReadinessVerdict::Depends& d : v.depends) e.scoped.push_back({std::string(scopeWord(d.on)), d.facts});
    for (AppliesTo s : v.scopes) e.scope.emplace_back(scopeWord(s));
    e.reported = v.reported;
    if (!v.note.empty()) e.notes.push_back(v.note);
    entries.push_back(std::move(e));
  }
  return entries;
}

SavedReport saveReportIn(const App& app, std::optional<std::string> exeDir, const std::string& tempDir,
                         const LocalTime& now) {
  // The report reads the clock again for its own Time line, once for both files.
  const LocalTime stamp = localNow();
  const ReportPair bytes{buildReport(app, stamp), buildReportJson(app, stamp, readinessEntries(app))};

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
    return notSaved(formatText(app.t("%s; временная папка %s не использована: она должна принадлежать "
                                     "текущему пользователю, и никто другой не должен иметь права записи в неё",
                                     "%s; the temporary folder %s was not used: it must belong to the current "
                                     "user, and no one else may write to it"),
                               firstError, fallback));
  }
  if (!own.error.empty()) return notSaved(firstError);
  SavedReport saved = writeNewReport(fallback, now, bytes);
  if (saved.error.empty()) return saved;
  return notSaved(firstError);
}

SavedReport saveReport(const App& app) { return saveReportIn(app, executableDir(), tempDir(), localNow()); }

void printSaveOutcome(const App& app, const SavedReport& saved) {
  if (saved.error.empty()) {
    consolePrintf("\n%s %s\n", app.t("Отчёт сохранён:", "Report saved:"), saved.path);
    if (!saved.jsonPath.empty()) {
      consolePrintf("%s %s\n", app.t("JSON-отчёт сохранён:", "JSON report saved:"), saved.jsonPath);
    } else if (!saved.jsonError.empty()) {
      consolePrintf("%s %v\n", app.t("Не удалось сохранить JSON-отчёт:", "Could not save JSON report:"),
                    oneLine(saved.jsonError));
    }
  } else {
    consolePrintf("\n%s %v\n", app.t("Не удалось сохранить отчёт:", "Could not save report:"), saved.error);
  }
}

}  // namespace kv
