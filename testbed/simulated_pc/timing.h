// Time on the simulated PC. A profile may say how long a PowerShell start takes,
// how much longer the first start of a run takes, and how many seconds some
// scripts spend on top; the simulated PC then really sleeps that long before it
// answers. A profile without timing answers at once.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace kv::simpc {

struct Timing {
  double startSeconds = 0;                  // every start of powershell.exe
  std::optional<double> firstStartSeconds;  // the first start of a run, in place of startSeconds
  // Script id or glob pattern ('*' any run of characters, '?' one character) ->
  // seconds the script itself takes. An exact id wins over patterns; among
  // patterns the longest that matches.
  std::vector<std::pair<std::string, double>> scriptSeconds;
  bool given = false;  // the profile has "timing"
};

// Reads the profile's "timing" object. Returns the error text, or "".
std::string parseTiming(const nlohmann::json& v, Timing& out);

// '*' and '?' as in file names; everything else literally.
bool globMatch(std::string_view pattern, std::string_view text);

// Scripts that need elevation and fail at once without it: their own seconds are
// not spent on a machine that is not elevated.
bool failsAtOnceWithoutElevation(std::string_view id);

// The simulated seconds of one call.
double callSeconds(const Timing& timing, bool admin, std::string_view id, bool firstCall);

// Appends text to a file as one write that concurrent writers cannot split or
// overwrite (O_APPEND; on Windows FILE_APPEND_DATA, each write under a lock that
// writers take in turn). `created` tells whether this
// call made the file. Returns false when the file cannot be opened or written.
bool appendToFile(const std::string& path, std::string_view text, bool* created = nullptr);

// With timing in the profile: notes the call in "<log>.timing" (one line per call:
// the simulated seconds with three decimals, a space, the script id) and sleeps that
// long. The call that creates "<log>.timing" is the first of the run and costs the
// first start; without a call log there is no first call. Returns an error text for
// a timing log that cannot be written, else "".
std::string spendSimulatedTime(const Timing& timing, bool admin, std::string_view id,
                               const std::optional<std::string>& logPath);

}  // namespace kv::simpc
