#include "app/entry.h"

#include <future>
#include <memory>
#include <utility>

#include "app/banner.h"
#include "app/language.h"
#include "app/options.h"
#include "app/scan.h"
#include "console/console.h"
#include "platform/clock.h"
#include "platform/console_window.h"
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

  // The elevation query only starts PowerShell: it runs while the language prompt
  // waits for the player, and the banner waits for its answer.
  std::future<bool> elevated = std::async(std::launch::async | std::launch::deferred, isAdministrator);

  setupConsoleUTF8();

  App app;
  app.startedAt = localNow();
  app.lang = toLowerUnicode(trimSpace(parsed.options.lang));
  app.noColor = parsed.options.noColor;
  app.reader = std::make_shared<LineReader>(std::move(input));

  if (app.lang != "ru" && app.lang != "en") app.lang = chooseLanguage(app);
  app.admin = elevated.get();

  banner(app);
  scan(app);
  app.findings = buildFindings(app);
  printResults(app);

  ReportSaving report;
  if (parsed.options.saveReport) saveReportAndSay(app, report);
  if (!parsed.options.nonInteractive) actionMenu(app, report);
  waitForEnterBeforeClosing(app, parsed.options.nonInteractive);
  return 0;
}

void waitForEnterBeforeClosing(App& app, bool nonInteractive) {
  if (nonInteractive || !consoleIsOursAlone()) return;
  consolePrint("\n" + app.t("Нажмите Enter, чтобы закрыть окно.", "Press Enter to close this window."));
  if (app.reader) app.reader->readLine();
}

}  // namespace kv
