// Whether any process of an overlay or background application runs. Informational
// only: a running overlay is never a fault, and nothing is stopped.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "checks/checks.h"
#include "checks/outcome.h"
#include "platform/unicode.h"
#include "powershell/runner.h"
#include "powershell/text.h"

namespace kv {
namespace {

// The script is $n=@(<process names>) followed by the search itself.
constexpr std::string_view kNamesOpen = R"($n=@()";
constexpr std::string_view kSearch =
    R"(); $f=@(); foreach($x in $n){$p=Get-Process -Name $x -ErrorAction SilentlyContinue; if($p){$f+=$x}}; if($f.Count){($f|Select-Object -Unique)-join ', '}else{'NOT RUNNING'})";

}  // namespace

CheckResult checkProcesses(const App& app, const std::vector<std::string>& processNames,
                           std::string_view displayName) {
  std::string script(kNamesOpen);
  script += quotePSList(processNames);
  script += kSearch;

  const PowerShellResult ps = runPowerShell(script, std::chrono::seconds(6));
  if (!ps.error.empty()) {
    return outcome("INFO", app.t("Не удалось проверить", "Could not check"),
                   std::string(displayName) + ": " + oneLine(ps.output));
  }
  CheckResult r;
  if (equalFold(trimSpace(ps.output), "NOT RUNNING")) {
    r.Status = "OK";
    r.DetectedValue = app.t("Не запущен", "Not running");
    return r;
  }
  const std::string running = oneLine(ps.output);
  r.Status = "INFO";
  r.DetectedValue = app.t("Запущен: ", "Running: ") + running;
  r.Explanation = std::string(displayName) +
                  app.t(" может создавать оверлей или фоновые хуки. Это информационный пункт, а не ошибка.",
                        " can provide an overlay or background hooks. This is informational, not an error.");
  r.Technical = running;
  return r;
}

}  // namespace kv
