#include "app/exit_status.h"

#include <algorithm>

#include "platform/unicode.h"

namespace kv {

namespace {

// Lower-cased with outer spaces gone, so "  vanguard " and "Vanguard" are one name.
std::string folded(std::string_view text) { return toLowerUnicode(trimSpace(text)); }

// Whether `tail` is the whole of `name` or its words from some word on.
bool namesByTail(std::string_view name, std::string_view tail) {
  if (tail.empty() || tail.size() > name.size()) return false;
  if (!name.ends_with(tail)) return false;
  const std::size_t start = name.size() - tail.size();
  return start == 0 || name[start - 1] == ' ';
}

}  // namespace

std::vector<std::string> readinessLineNames() {
  std::vector<std::string> names;
  names.reserve(readinessRules.size());
  for (const ReadinessRule& rule : readinessRules) names.emplace_back(rule.name);
  return names;
}

std::optional<std::string> readinessLineNamed(std::string_view given, const std::vector<std::string>& names) {
  const std::string wanted = folded(given);
  std::optional<std::string> found;
  for (const std::string& name : names) {
    const std::string own = folded(name);
    if (own == wanted) return name;  // a full name never loses to another line's tail
    if (namesByTail(own, wanted)) {
      if (found) return std::nullopt;
      found = name;
    }
  }
  return found;
}

std::vector<LineVerdict> lineVerdicts(const App& app) {
  std::vector<LineVerdict> verdicts;
  for (const ReadinessVerdict& v : app.findings.readiness) verdicts.push_back({v.name, v.verdict});
  return verdicts;
}

int finishedRunStatus(const ExitRequest& request, bool problemsListed, const std::vector<LineVerdict>& verdicts,
                      bool reportSaved) {
  if (request.reportDemanded && !reportSaved) return kExitReportNotSaved;
  if (!request.required.empty()) {
    bool unsure = false;
    for (const std::string& name : request.required) {
      const auto it =
          std::find_if(verdicts.begin(), verdicts.end(), [&](const LineVerdict& v) { return v.name == name; });
      const Verdict verdict = it == verdicts.end() ? Verdict::CannotTell : it->verdict;
      if (verdict == Verdict::NotReady) return kExitNotReady;
      if (verdict == Verdict::CannotTell) unsure = true;
    }
    return unsure ? kExitCannotTell : kExitDone;
  }
  if (request.problems && problemsListed) return kExitProblemsListed;
  return kExitDone;
}

}  // namespace kv
