// The application state that lives for the whole run and reaches every stage: the
// scan (app/) fills it, the screens and the report (results/) read it.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "checks/catalogue.h"
#include "core/catalogue_row.h"
#include "core/check.h"
#include "kv_version.h"  // kProductName, kVersionText (generated)
#include "platform/clock.h"
#include "platform/input.h"
#include "run/findings.h"

namespace kv {

// The run context (language, elevation: core/check.h) is the part the checks see.
struct App : RunContext {
  bool noColor = false;
  // The rows the scan runs and the screens read: the catalogue, or a test's own.
  std::span<const CheckSpec> checks = catalogue;
  std::vector<CheckResult> results;
  // What support asks for beyond the rows, read during the scan (report and JSON only).
  SupportFacts support;
  std::shared_ptr<LineReader> reader;
  // The clock when the run started (the readiness rules' age is told from it); a
  // test's App keeps the epoch.
  LocalTime startedAt;
  // How long the scan took, once it has run (the report and its JSON say so).
  std::optional<double> scanSeconds;
  // The PC's name for the report's file names and records, when the command line
  // asks for it; empty by default, so a report does not name the machine.
  std::string computerName;
  // What the scan found, built once right after it (results/findings.h); every
  // screen, the menu and the report render it.
  Findings findings;

  // Wraps text in an ANSI colour sequence unless colours are off.
  std::string color(std::string_view code, std::string_view text) const;
};

// The one line that says PowerShell runs restricted on this PC, as the banner and the
// text report show it.
std::string restrictedPowerShellLine(const RunContext& run);

// The colour code of a status wherever a screen shows one: OK bright green, WARN
// bright yellow, ERROR bright red, INFO bright cyan.
std::string_view statusColour(Status status);

}  // namespace kv
