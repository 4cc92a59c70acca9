// What a check reads and what it returns.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/facts.h"
#include "core/status.h"

namespace kv {

struct SharedCalls;  // powershell/shared_calls.h

// One check's outcome. The check fills Status to RequiresAdmin (and StateOn); the
// scan fills ID, Title and Category from the catalogue row.
struct CheckResult {
  std::string ID;
  std::string Title;
  std::string Category;
  kv::Status Status = kv::Status::Info;
  std::string DetectedValue;
  std::string Explanation;
  std::string Recommendation;
  std::string Technical;
  bool RequiresAdmin = false;
  // The outcome says that what the check looks for is there: switched on, active,
  // running or detected. Only the catalogue row's problem rule reads it.
  bool StateOn = false;
  // The typed facts this check read, from the same parse as the row; the others stay
  // Unknown. The readiness block, the paste line and the JSON report read only these.
  kv::Facts facts;
};

// The result of the check `id` among `results`, or nullptr when none has it. A scan
// gives one result per row; when several results share an ID (rows handed in twice,
// a test's own list) the last one counts, as a later reading of the same check
// replaces an earlier one.
inline const CheckResult* findResult(std::span<const CheckResult> results, std::string_view id) {
  const CheckResult* found = nullptr;
  for (const CheckResult& r : results) {
    if (r.ID == id) found = &r;
  }
  return found;
}

// The run as a check sees it: the language, the elevation and PowerShell's language
// mode, all settled before the scan starts and never changed while it runs.
struct RunContext {
  std::string lang;  // "ru" or "en" once start-up is done
  bool admin = false;
  // Windows PowerShell runs in a restricted language mode (Constrained Language Mode
  // under App Control or AppLocker): some scripts' answers cannot be read there.
  bool powershellRestricted = false;
  // The answers the scan's rows share (set by the scan while it runs; without it
  // every row asks for itself).
  SharedCalls* sharedCalls = nullptr;

  // The English text when lang is exactly "en", otherwise the Russian one.
  std::string t(std::string_view ru, std::string_view en) const { return std::string(lang == "en" ? en : ru); }
};

// A check reads the run and returns one result; it prints nothing, changes nothing
// and never fails.
using CheckFunc = CheckResult (*)(const RunContext&);

}  // namespace kv
