// Presence of anti-cheat components: their Windows services (in any state) and
// their running processes. Nothing is stopped or removed.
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

using scripts::kAntiCheatHead;
using scripts::kAntiCheatMiddle;
using scripts::kAntiCheatTail;

using namespace std::chrono_literals;

}  // namespace

CheckResult detectServicesProcesses(const RunContext& app, const std::vector<std::string>& serviceNames,
                                    const std::vector<std::string>& processNames, std::string_view displayName) {
  std::string script(kAntiCheatHead);
  script += quotePSList(serviceNames);
  script += kAntiCheatMiddle;
  script += quotePSList(processNames);
  script += kAntiCheatTail;

  const PowerShellResult ps = runPowerShell(script, 7s);
  if (!ps.error.empty()) {
    return outcome(kInfo, app.t("Не удалось проверить", "Could not check"),
                   std::string(displayName) + ": " + oneLine(ps.output));
  }
  if (equalFold(trimSpace(ps.output), "NOT FOUND")) {
    return outcome(kOK, app.t("Не обнаружен", "Not detected"));
  }
  // Anything else names what was found; it is shown as it came.
  CheckResult r = outcome(kWarn, app.t("Обнаружен", "Detected"), oneLine(ps.output));
  r.Explanation = std::string(displayName) + app.t(" найден среди служб или процессов Windows.",
                                                   " was found among Windows services or processes.");
  r.Recommendation = app.t(
      "Наличие компонента само по себе не означает ошибку. Если есть конфликт запуска, приложите отчёт в поддержку. "
      "Checker ничего не удаляет.",
      "The component's presence is not an error by itself. If there is a launch conflict, attach the report to "
      "support. The checker does not remove anything.");
  return r;
}

CheckResult checkFaceIT(const RunContext& app) {
  return detectServicesProcesses(app, {"FACEIT", "FACEITService"}, {"FACEITClient", "faceitclient"},
                                 "FaceIT Anti-Cheat");
}

CheckResult checkVanguard(const RunContext& app) {
  return detectServicesProcesses(app, {"vgc", "vgk"}, {"vgtray", "RiotClientServices"}, "Riot Vanguard");
}

CheckResult checkEACBattleye(const RunContext& app) {
  return detectServicesProcesses(app, {"EasyAntiCheat", "EasyAntiCheat_EOS", "BEService"},
                                 {"EasyAntiCheat", "EasyAntiCheat_EOS", "BEService"}, "EAC / BattlEye");
}

}  // namespace kv
