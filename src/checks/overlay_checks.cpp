// Whether any process of an overlay or background application runs. Informational
// only: a running overlay is never a fault, and nothing is stopped.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "checks/checks.h"
#include "checks/outcome.h"
#include "checks/scripts.h"
#include "platform/unicode.h"
#include "powershell/runner.h"
#include "powershell/text.h"

namespace kv {
namespace {

using scripts::kOverlayHead;
using scripts::kOverlayTail;

using namespace std::chrono_literals;

}  // namespace

CheckResult checkProcesses(const RunContext& app, const std::vector<std::string>& processNames,
                           std::string_view displayName) {
  std::string script(kOverlayHead);
  script += quotePSList(processNames);
  script += kOverlayTail;

  const PowerShellResult ps = runPowerShell(script, 6s);
  if (!ps.error.empty()) {
    return outcome(kInfo, app.t("Не удалось проверить", "Could not check"),
                   std::string(displayName) + ": " + oneLine(ps.output));
  }
  if (equalFold(trimSpace(ps.output), "NOT RUNNING")) {
    return outcome(kOK, app.t("Не запущен", "Not running"));
  }
  const std::string running = oneLine(ps.output);
  CheckResult r = outcome(kInfo, app.t("Запущен: ", "Running: ") + running, running);
  r.Explanation = std::string(displayName) +
                  app.t(" может создавать оверлей или фоновые хуки. Это информационный пункт, а не ошибка.",
                        " can provide an overlay or background hooks. This is informational, not an error.");
  return r;
}

}  // namespace kv
