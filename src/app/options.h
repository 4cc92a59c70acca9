// The command line: four options, written with one or two leading hyphens; -h,
// -help and the Windows spelling /? ask for the usage listing.
#pragma once

#include <string>
#include <vector>

namespace kv {

struct Options {
  std::string lang;  // empty, or the value as given (trimmed and lower-cased later)
  bool saveReport = false;
  bool nonInteractive = false;
  bool noColor = false;
};

struct ParsedCommandLine {
  Options options;
  bool exit = false;      // stop before touching the console
  int exitStatus = 0;     // 2 on an error, 0 after a request for help
  std::string errorText;  // for standard error: the error line (if any) and the usage
};

ParsedCommandLine parseCommandLine(const std::vector<std::string>& args);

}  // namespace kv
