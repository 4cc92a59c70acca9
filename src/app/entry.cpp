#include "app/entry.h"

#include <chrono>
#include <future>
#include <memory>
#include <utility>

#include "app/banner.h"
#include "app/exit_status.h"
#include "app/language.h"
#include "app/options.h"
#include "app/scan.h"
#include "console/console.h"
#include "platform/clock.h"
#include "platform/console_window.h"
#include "platform/host.h"
#include "platform/interrupt.h"
#include "platform/unicode.h"
#include "powershell/runner.h"
#include "results/results.h"
#include "run/app.h"

namespace kv {

int runProgram(const std::vector<std::string>& args, ByteSource input) {
  const ParsedCommandLine parsed = parseCommandLine(args);
  if (parsed.exit) {
    // Nothing on standard output and the console untouched.
    writeStandardError(parsed.errorText);
    return parsed.exitStatus;
  }
  installInterruptCleanup();

  // The elevation and language mode queries only start PowerShell: they run, one
  // after the other, while the language prompt waits for the player, and the banner
  // waits for their answers.
  struct StartQueries {
    bool admin = false;
    LanguageMode mode = LanguageMode::Unknown;
  };
  std::future<StartQueries> started = std::async(std::launch::async | std::launch::deferred, [] {
    StartQueries q;
    q.admin = isAdministrator();
    q.mode = queryLanguageMode();
    return q;
  });

  setupConsoleUTF8();

  App app;
  app.startedAt = localNow();
  app.lang = toLowerUnicode(trimSpace(parsed.options.lang));
  app.noColor = parsed.options.noColor;
  app.reader = std::make_shared<LineReader>(std::move(input));

  if (app.lang != "ru" && app.lang != "en") app.lang = chooseLanguage(app);
  const StartQueries answers = started.get();
  app.admin = answers.admin;
  setLanguageMode(answers.mode);
  app.powershellRestricted = answers.mode == LanguageMode::Restricted;

  const Options& options = parsed.options;
  if (options.reportPcName) app.computerName = computerName();

  banner(app);
  const auto scanStart = std::chrono::steady_clock::now();
  scan(app);
  app.scanSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - scanStart).count();
  app.findings = buildFindings(app);
  printResults(app);

  ReportSaving report;
  // A folder named on the command line takes the report, and no other folder does.
  if (!options.reportDir.empty()) {
    report.save = [dir = options.reportDir](const App& a) { return saveReportInto(a, dir, localNow()); };
  }
  if (options.saveReport || !options.reportDir.empty()) saveReportAndSay(app, report);
  if (!options.nonInteractive) {
    // Keys pressed while the scan ran are not answers to the menu: a stray Enter
    // would otherwise end the program before the player could save the report.
    discardTypedInput();
    actionMenu(app, report);
  }
  waitForEnterBeforeClosing(app, options.nonInteractive);

  const ExitRequest request{options.exitStatus, options.require, !options.reportDir.empty()};
  return finishedRunStatus(request, !app.findings.problems.empty(), lineVerdicts(app), report.saved);
}

void waitForEnterBeforeClosing(App& app, bool nonInteractive) {
  if (nonInteractive || !consoleIsOursAlone()) return;
  consolePrint("\n" + app.t("Нажмите Enter, чтобы закрыть окно.", "Press Enter to close this window."));
  if (app.reader) app.reader->readLine();
}

}  // namespace kv
