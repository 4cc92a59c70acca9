// After the scan: the results screen, the problem list, the action menu and the report.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/catalogue_row.h"
#include "platform/clock.h"
#include "run/app.h"

namespace kv {

// Results screen (screen.cpp)
struct Summary {
  int total = 0, ok = 0, warn = 0, error = 0, info = 0;
};
Summary summary(const App& app);
std::string shortStatus(const App& app, Status status);
void printResults(const App& app);
void printKeyInfo(const App& app);

// Problem selection (problems.cpp)
// WARN and ERROR results, and the INFO results their row's InfoIsProblem names, in
// result order: the findings' problem list, built from the results.
std::vector<ProblemItem> problemItems(const App& app);
// The findings' problem list under the results, numbered.
void printImportantIssues(const App& app);

// Action menu (menu.cpp)
// The menu of a run that has saved no report yet, saving it with saveReport.
void actionMenu(App& app);
void problemMenu(App& app);
// One problem's details; `readiness` names the lines it holds back ("" for none).
void showProblemSolution(App& app, const CheckResult& result, std::string_view readiness = {});
// The system page of the row with this ID among `rows`, or an empty view.
std::string_view systemPageTarget(std::span<const CheckSpec> rows, std::string_view checkID);
// cmd.exe /C start "" <target>, not waited for. Returns the start error or "". A
// target cmd.exe or start would act on (quotes, % ! & | < > ^, control characters, a
// leading /) is refused with an error and nothing is started.
std::string openURI(std::string_view target);

// Report (report.cpp)
// 2025-03-14T09:26:53+03:00, or ...Z when the local zone is UTC.
std::string rfc3339(const LocalTime& now);
std::string buildReport(const App& app, const LocalTime& now);
std::string buildReport(const App& app);
struct SavedReport {
  std::string path;
  std::string error;  // empty on success
  // The JSON twin, <same stem>.json beside the text report: its path, or why it
  // could not be written (the text report stands either way). Both empty when the
  // text report itself failed.
  std::string jsonPath;
  std::string jsonError;
};
SavedReport saveReport(const App& app);
// saveReport with the directories and the clock reading passed in: the report goes
// to "reports" under exeDir ("reports" relative to the current directory when
// exeDir is unknown); whenever that folder fails (cannot be made, or the file
// cannot be created or written there), to "KVOR-VOZOVOD-reports" under tempDir,
// which on POSIX must be this user's own folder that no one else can write to.
// The file is always new: when its name is taken, "-2", "-3", ... up to "-100" go
// before ".txt"; nothing already there is opened or replaced. When both folders
// fail the error is the first folder's. The JSON twin goes beside it, created the
// same way under the same stem: a stem whose ".json" name is taken is passed over
// like a taken ".txt" name, and a folder where no stem is free for both counts as a
// folder that failed. With App.computerName set, the name (as fileNameTag makes it)
// follows "kvor-checker-report-".
SavedReport saveReportIn(const App& app, std::optional<std::string> exeDir, const std::string& tempDir,
                         const LocalTime& now);
// saveReportIn's pair, into this folder alone (made when missing, with its parents):
// no other folder is tried, so a folder that cannot take the pair is an error.
SavedReport saveReportInto(const App& app, const std::string& dir, const LocalTime& now);
// A PC's name as a piece of a file name: every character other than an ASCII letter,
// digit, "-" or "_" (or a non-ASCII letter's bytes) becomes "_".
std::string fileNameTag(std::string_view name);
// The scan's length as the report writes it: seconds with one decimal.
std::string secondsText(double seconds);
// "Report saved: <path>" or "Could not save report: <error>", after an empty line;
// after a saved report, one line more: "JSON report saved: <path>" or "Could not
// save JSON report: <error>".
void printSaveOutcome(const App& app, const SavedReport& saved);

// This run's report as the action menu offers it: "Save the report" stays in the
// menu until a report is saved (with -save-report or from the menu itself).
struct ReportSaving {
  bool saved = false;
  // How the report is saved: saveReport when empty.
  std::function<SavedReport(const App&)> save;
};
// Saves the report as -save-report does and prints where it went, or why it could
// not be saved (printSaveOutcome); a saved report is marked so. Returns whether it
// was saved.
bool saveReportAndSay(const App& app, ReportSaving& report);
// The menu: [1] opens a problem's solution while there are problems, [2] saves the
// report until it is saved, [0] (or an empty line, or the end of input) leaves.
void actionMenu(App& app, ReportSaving& report);

// The report's JSON twin (report_json.cpp)
inline constexpr int kReportSchemaVersion = 1;

// One fact of the support block, as the report and the JSON "support" object write
// it: the JSON key, the report's label, and the value (empty while unknown).
struct SupportField {
  std::string_view key;
  std::string_view labelRu, labelEn;
  std::string (*get)(const SupportFacts&);
  bool needsAdmin;  // read only when the run is elevated
};
extern const std::array<SupportField, 9> kSupportFields;

// The support block of the text report: heading, a line per field, an empty line.
std::string supportReportText(const App& app);
// One readiness line, for the JSON's "readiness" list: its name, its kind
// ("anti-cheat" or "game"), a fixed English verdict, the facts that block it or could
// not be read, the requirements of some players or games only that are not met or
// could not be read with whom they apply to, whom its requirements apply to (fixed
// English, as scopeWord), whether it rests on reports, the warnings that stand beside
// a "ready" and its notes (facts, warnings and notes in the run's language). A report
// saved after a scan passes the findings' verdicts; with none the list is left out.
struct ReadinessEntry {
  struct Scoped {
    std::string scope;
    std::vector<std::string> facts;
  };
  std::string name;
  std::string verdict;
  std::vector<std::string> blocking;
  std::vector<std::string> caveats = {};
  std::string kind = "anti-cheat";
  std::vector<Scoped> scoped = {};
  std::vector<std::string> scope = {};
  bool reported = false;
  std::vector<std::string> notes = {};
};
// The findings' readiness verdicts as the JSON lists them.
std::vector<ReadinessEntry> readinessEntries(const App& app);
// The status as the report and its JSON twin write it: "OK", "WARN", "ERROR" or
// "INFO".
std::string statusText(const CheckResult& r);
// The JSON twin of buildReport(app, now): one UTF-8 object, schema version 1
// (docs/support.md lists its fields), every text through cleanText, two-space indentation and
// a final line feed.
std::string buildReportJson(const App& app, const LocalTime& now, const std::vector<ReadinessEntry>& readiness = {});

// The line to paste (paste_line.cpp): at most kPasteLineLimit code points, built
// once into the findings from their facts and problem list.
inline constexpr std::size_t kPasteLineLimit = 300;
std::string buildPasteLine(const App& app, const Facts& facts, const std::vector<ProblemItem>& items);
// The findings' line.
const std::string& pasteLine(const App& app);

// The findings (findings.cpp): everything the consumers render, from the results.
Findings buildFindings(const App& app);

}  // namespace kv
