// The detailed plain-text report and where it is saved.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
#include "platform/paths.h"
#include "platform/unicode.h"
#include "powershell/text.h"
#include "results/readiness.h"
#include "results/results.h"

namespace kv {

// 2025-03-14T09:26:53+03:00, or ...Z when the local zone is UTC.
std::string rfc3339(const LocalTime& now) {
  // Every field is zero-padded to a fixed width, so 9:05:03 comes out as 09:05:03.
  std::string text =
      formatText("%04d-%02d-%02dT%02d:%02d:%02d", now.year, now.month, now.day, now.hour, now.minute, now.second);
  if (now.utcOffsetMinutes == 0) return text + "Z";
  // The sign is written separately because division and remainder of a negative number are both
  // negative or zero in C++. An offset of -210 minutes becomes 210, which gives 3 and 30, so the
  // text ends in "-03:30".
  const int offset = std::abs(now.utcOffsetMinutes);
  text += now.utcOffsetMinutes < 0 ? "-" : "+";
  text += formatText("%02d:%02d", offset / 60, offset % 60);
  return text;
}

// Turns a name into a piece that can stand inside a file name: ASCII letters, digits, "-", "_" and
// all bytes from 0x80 up are kept, and each other byte becomes "_". For example, "GAME PC.07"
// gives "GAME_PC_07". An empty name gives an empty tag, which reportStem relies on to leave the
// part out. The length is not limited here.
std::string fileNameTag(std::string_view name) {
  std::string tag;
  for (const char c : trimSpace(name)) {
    // Plain char may be signed, and then a byte of a UTF-8 letter would be negative and fail the
    // 0x80 test. Keeping all such bytes leaves multi-byte letters, such as Cyrillic ones, whole.
    const auto byte = static_cast<unsigned char>(c);
    const bool keep = byte >= 0x80 || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                      c == '-' || c == '_';
    tag += keep ? c : '_';
  }
  return tag;
}

namespace {

// kvor-checker-report-20250314-092653, or with the PC's name asked for,
// kvor-checker-report-GAME-PC-07-20250314-092653.
std::string reportStem(const App& app, const LocalTime& now) {
  const std::string tag = fileNameTag(app.computerName);
  // The dash after the tag is added only when there is a tag, so a run without a name has no
  // doubled dash before the date.
  return formatText("kvor-checker-report-%s%04d%02d%02d-%02d%02d%02d", tag.empty() ? tag : tag + "-", now.year,
                    now.month, now.day, now.hour, now.minute, now.second);
}

}  // namespace

// The rows of the support section, in the order they are printed. Each getter returns "" for a
// value that is not known, and supportReportText chooses the wording for that. The closing flag
// marks values whose absence is put down to missing administrator rights when the run was not
// elevated. The array size must match the number of rows: a larger one would leave an entry with
// no getter to call.
const std::array<SupportField, 9> kSupportFields = {{
    {"bios_mode", "Режим BIOS", "BIOS mode",
     [](const SupportFacts& s) { return s.firmware == FirmwareMode::Unknown ? "" : std::string(factWord(s.firmware)); },
     false},
    {"system_maker", "Производитель компьютера", "System maker", [](const SupportFacts& s) { return s.systemMaker; },
     false},
    {"system_model", "Модель компьютера", "System model", [](const SupportFacts& s) { return s.systemModel; }, false},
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

// Builds the support section by running every row of kSupportFields over app.support. A row is
// printed even when its value is missing, so the section has the same lines on every PC.
std::string supportReportText(const App& app) {
  std::string out = app.t("СВЕДЕНИЯ ДЛЯ ПОДДЕРЖКИ", "SUPPORT INFORMATION");
  out += "\n";
  for (const SupportField& field : kSupportFields) {
    std::string value = field.get(app.support);
    // The marker is swapped for its wording before the empty test, so a value the maker left unset
    // is told apart from one that could not be read.
    if (value == kNotSetByMaker) value = app.t("не задано производителем", "not set by the maker");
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

std::string secondsText(double seconds) {
  const long long tenths = std::llround(std::max(seconds, 0.0) * 10);
  return formatText("%d.%d", tenths / 10, tenths % 10);
}

// Assembles the whole text in reading order: header, summary, readiness, support facts, problems,
// then every result. The readiness and problem sections come from app.findings, so those must be
// filled before this is called. Sections end with an empty line of their own, which is why nothing
// is added between them here.
std::string buildReport(const App& app, const LocalTime& now) {
  std::string out;
  out += app.t("KVOR VOZOVOD — ПОДРОБНЫЙ ОТЧЁТ", "KVOR VOZOVOD — DETAILED REPORT");
  out += "\n";
  out += pasteLine(app) + "\n";
  out += formatText(
      app.t("Версия: %s\nВремя: %s\nПрава администратора: %v\n\n", "Version: %s\nTime: %s\nAdministrator: %v\n\n"),
      kVersionText, rfc3339(now), app.admin);
  // The PC's name (when asked for) and the scan's length go inside that block, before
  // its empty line.
  if (!app.computerName.empty() || app.scanSeconds) {
    // Both language versions of the header end in two line breaks. Dropping the last one leaves
    // the header's final line ended but its empty line open, and the empty line is put back after
    // the extra lines.
    out.pop_back();
    if (!app.computerName.empty()) out += formatText(app.t("Компьютер: %s\n", "Computer: %s\n"), app.computerName);
    // This tests whether a length was recorded, not its value, so a recorded 0.0 is still printed.
    if (app.scanSeconds) {
      out += formatText(app.t("Длительность проверки: %s с\n", "Scan duration: %s s\n"), secondsText(*app.scanSeconds));
    }
    out += "\n";
  }

  const Summary s = summary(app);
  out += formatText(app.t("Сводка: проверено %d, норма %d, проверить %d, ошибки проверки %d, инфо %d\n\n",
                          "Summary: checked %d, OK %d, check %d, check errors %d, info %d\n\n"),
                    s.total, s.ok, s.warn, s.error, s.info);
  if (app.powershellRestricted) out += restrictedPowerShellLine(app) + "\n\n";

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
    // Numbers start at 1 and follow the order of findings.problems. The readiness lines refer to
    // problems by their row in that list, so skipping or sorting items here would make those
    // references point at the wrong entry.
    ++number;
    const CheckResult& r = item.Result;
    out += formatText("[%d] %s\n", number, item.Label);
    out += formatText(app.t("Состояние: %s\n", "State: %s\n"), r.DetectedValue);
    if (!r.Explanation.empty()) out += formatText(app.t("Что это значит: %s\n", "What it means: %s\n"), r.Explanation);
    if (!r.Recommendation.empty()) out += formatText(app.t("Что сделать: %s\n", "What to do: %s\n"), r.Recommendation);
    // This text already comes as a complete line and is empty when the problem holds no readiness
    // line back.
    if (!item.Readiness.empty()) out += item.Readiness + "\n";
    out += "\n";
  }

  out += app.t("ВСЕ РЕЗУЛЬТАТЫ", "ALL RESULTS");
  out += "\n";
  // Problems listed above appear here again, now with their ID and technical data, which the
  // shorter list leaves out.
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
  // Both texts are built before any folder is tried, so a retry in another folder writes the same
  // content.
  std::string text, json;
};

// Writes the report and its JSON twin as new files in the folder, under the first
// stem whose ".txt" and ".json" names are both free: the pair goes together or not
// at all, so a report never stands beside a JSON file that is not its own. A ".json"
// name taken between the look and the write sends the text report's own new file
// away again and moves on to the next stem. Returns the paths, the error of the first
// failure other than a taken name, or, when no stem is free for both, that.
SavedReport writeNewReport(const App& app, const std::string& dir, const LocalTime& now, const ReportPair& bytes) {
  const std::string stem = reportStem(app, now);
  // Number 1 is the bare stem and later numbers add a suffix, so the second try ends in "-2.txt"
  // and "-2.json".
  const auto nameOf = [&](int number, std::string_view ext) {
    return joinPath(dir, number == 1 ? stem + std::string(ext) : formatText("%s-%d%s", stem, number, ext));
  };

  for (int number = 1; number <= kLastReportNumber; ++number) {
    const std::string path = nameOf(number, ".txt");
    const std::string jsonPath = nameOf(number, ".json");
    // Looking at both names first avoids creating a text file only to remove it. It is not a
    // guarantee, since another process can take a name right after the look, so the result of each
    // creation is checked as well.
    if (nameTaken(path) || nameTaken(jsonPath)) continue;
    const NewFile text = createNewFile(path, bytes.text);
    if (text.taken) continue;
    // Any failure other than a taken name ends the search at once instead of going through the
    // remaining numbers.
    if (!text.error.empty()) return notSaved(text.error);
    const NewFile json = createNewFile(jsonPath, bytes.json);
    if (json.taken) {
      // The text file is already on disk here, so it has to go before the next stem is tried. If
      // it cannot be removed, it is kept and returned as the saved report, with the JSON error
      // beside it.
      if (removeOwnFile(path)) continue;
      return SavedReport{path, "", "", json.error};
    }
    // A JSON that could not be written (a full disk) leaves the text report, told.
    if (!json.error.empty()) return SavedReport{path, "", "", json.error};
    return SavedReport{path, "", jsonPath, ""};
  }
  return notSaved(formatText(app.t("в папке %s нет свободного имени ни для пары %s.txt и %s.json, ни для "
                                   "нумерованных до -%d",
                                   "no name is free for both the report and its JSON twin in %s: %s.txt and "
                                   "%s.json are taken, and so are the numbered ones up to -%d"),
                             dir, stem, stem, kLastReportNumber));
}

}  // namespace

// Turns the verdicts into the plain words the JSON report takes, keeping their order. Enum values
// are translated here.
std::vector<ReadinessEntry> readinessEntries(const App& app) {
  std::vector<ReadinessEntry> entries;
  for (const ReadinessVerdict& v : app.findings.readiness) {
    ReadinessEntry e{v.name, std::string(verdictWord(v.verdict)), factTexts(v.facts), v.caveats};
    e.kind = v.kind == LineKind::Game ? "game" : "anti-cheat";
    for (const ReadinessVerdict::Depends& d : v.depends)
      e.scoped.push_back({std::string(scopeWord(d.on)), factTexts(d.facts)});
    for (AppliesTo s : v.scopes) e.scope.emplace_back(scopeWord(s));
    e.reported = v.reported;
    // An empty note is left out, so the list stays empty instead of holding an empty string.
    if (!v.note.empty()) e.notes.push_back(v.note);
    entries.push_back(std::move(e));
  }
  return entries;
}

// Tries the "reports" folder beside the program first, then a folder under tempDir. `now` names
// the files, while the time inside them comes from a fresh clock reading, so the two can differ
// slightly. A report whose JSON twin failed still counts as saved, because only `error` is tested,
// and it does not lead to the second folder.
SavedReport saveReportIn(const App& app, std::optional<std::string> exeDir, const std::string& tempDir,
                         const LocalTime& now) {
  // The report reads the clock again for its own Time line, once for both files.
  const LocalTime stamp = localNow();
  const ReportPair bytes{buildReport(app, stamp), buildReportJson(app, stamp, readinessEntries(app))};

  // Without a known program folder the path is relative, so it resolves against the current
  // working directory.
  const std::string first = exeDir ? joinPath(*exeDir, "reports") : std::string("reports");
  std::string firstError = makeDirs(first);
  if (firstError.empty()) {
    SavedReport saved = writeNewReport(app, first, now, bytes);
    if (saved.error.empty()) return saved;
    firstError = std::move(saved.error);
  }

  // The user is told about the folder next to the program, not about this one,
  // unless this one belongs to someone else and was left alone on purpose.
  const std::string fallback = joinPath(tempDir, "KVOR-VOZOVOD-reports");
  // The ownership check comes before any write, and a foreign folder ends the attempt with nothing
  // written to it.
  const OwnDir own = makeOwnDir(fallback);
  if (own.foreign) {
    return notSaved(formatText(app.t("%s; временная папка %s не использована: она должна принадлежать "
                                     "текущему пользователю, и никто другой не должен иметь права записи в неё",
                                     "%s; the temporary folder %s was not used: it must belong to the current "
                                     "user, and no one else may write to it"),
                               firstError, fallback));
  }
  if (!own.error.empty()) return notSaved(firstError);
  SavedReport saved = writeNewReport(app, fallback, now, bytes);
  if (saved.error.empty()) return saved;
  return notSaved(firstError);
}

SavedReport saveReport(const App& app) { return saveReportIn(app, executableDir(), tempDir(), localNow()); }

// Saves into exactly the folder given: unlike saveReportIn, a failure is returned as it is, with
// no second place tried.
SavedReport saveReportInto(const App& app, const std::string& dir, const LocalTime& now) {
  const LocalTime stamp = localNow();
  const ReportPair bytes{buildReport(app, stamp), buildReportJson(app, stamp, readinessEntries(app))};
  if (std::string error = makeDirs(dir); !error.empty()) return notSaved(std::move(error));
  return writeNewReport(app, dir, now, bytes);
}

// Tells the user how the save ended. A saved report may come with a JSON path, or with a JSON
// error, which is shown as a separate line after the success message.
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
