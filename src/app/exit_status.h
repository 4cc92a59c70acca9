// The exit status a script can ask for: whether anything is listed to fix, or
// whether the named readiness lines are ready. Without such a request a finished
// run ends with 0, as it always did.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "results/readiness.h"
#include "run/app.h"

namespace kv {

inline constexpr int kExitDone = 0;            // a finished run; nothing listed, or every named line ready
inline constexpr int kExitProblemsListed = 1;  // -exit-status: the results list problems to fix
inline constexpr int kExitCommandLine = 2;     // the command line had an error
inline constexpr int kExitNotReady = 3;        // -require: a named line says "not ready"
inline constexpr int kExitCannotTell = 4;      // -require: none "not ready", but one "cannot tell"
inline constexpr int kExitReportNotSaved = 5;  // -report-dir: the report could not be written there

// The names of the readiness lines, as the block shows them.
std::vector<std::string> readinessLineNames();

// The line a name given on the command line means: its full name or its last
// words ("Vanguard" for "Riot Vanguard"), letters of either case, spaces at the
// ends ignored. Nothing when no line, or more than one, answers to it.
std::optional<std::string> readinessLineNamed(std::string_view given, const std::vector<std::string>& names);

// One readiness line's verdict.
struct LineVerdict {
  std::string name;
  Verdict verdict = Verdict::CannotTell;
};
// This run's verdicts, one per readiness line.
std::vector<LineVerdict> lineVerdicts(const App& app);

// What the command line asked the exit status to tell.
struct ExitRequest {
  bool problems = false;              // -exit-status
  std::vector<std::string> required;  // -require, full line names
  bool reportDemanded = false;        // -report-dir: a report that was not saved is a failure
};

// The exit status of a finished run. A report demanded but not saved comes first;
// then the named lines (not ready before cannot tell; a name no verdict carries
// counts as cannot tell); then, with -exit-status alone, whether problems are
// listed.
int finishedRunStatus(const ExitRequest& request, bool problemsListed, const std::vector<LineVerdict>& verdicts,
                      bool reportSaved);

}  // namespace kv
