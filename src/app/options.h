// The command line: options written with one or two leading hyphens; -h, -help and
// the Windows spelling /? ask for the usage listing, in English and Russian.
#pragma once

#include <string>
#include <vector>

namespace kv {

struct Options {
  std::string lang;  // empty, or the value as given (trimmed and lower-cased later)
  bool saveReport = false;
  bool nonInteractive = false;
  bool noColor = false;
  // For scripts: the exit status tells whether problems are listed (-exit-status),
  // or whether these readiness lines are ready (-require, full names, in order).
  bool exitStatus = false;
  std::vector<std::string> require;
  // -report-dir: save the report pair into this folder, and only there.
  std::string reportDir;
  // -report-pc-name: the PC's name goes into the report's file names.
  bool reportPcName = false;
};

struct ParsedCommandLine {
  Options options;
  bool exit = false;      // stop before touching the console
  int exitStatus = 0;     // 2 on an error, 0 after a request for help
  std::string errorText;  // for standard error: the error line (if any) and the usage
};

ParsedCommandLine parseCommandLine(const std::vector<std::string>& args);

}  // namespace kv
