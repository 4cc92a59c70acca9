// The state of one optional Windows feature, asked by its feature name.
#include <chrono>
#include <string>
#include <string_view>
#include <utility>

#include "checks/checks.h"
#include "checks/outcome.h"
#include "checks/scripts.h"
#include "platform/format.h"
#include "platform/unicode.h"
#include "powershell/runner.h"
#include "powershell/text.h"

namespace kv {
namespace {

using scripts::kFeatureTemplate;

using namespace std::chrono_literals;

std::string pendingRecommendation(const RunContext& app) {
  return app.t("Перезагрузите Windows, чтобы состояние компонента применилось.",
               "Restart Windows so the feature state can be applied.");
}

}  // namespace

CheckResult checkWindowsFeature(const RunContext& app, std::string_view featureName, std::string_view displayName) {
  const std::string script = formatText(kFeatureTemplate, escapePSSingleQuoted(featureName));
  const PowerShellResult ps = runPowerShell(script, 8s);
  if (!ps.error.empty()) {
    return outcome(kInfo, app.t("Не удалось проверить компонент", "Feature could not be checked"),
                   std::string(displayName) + ": " + oneLine(ps.output), true);
  }

  // State names are compared exactly: PowerShell prints them in this letter case.
  const std::string_view state = trimSpace(ps.output);
  // An answer over several lines (an error record before the state) is folded, so it
  // cannot break the report's lines.
  std::string technical = std::string(featureName) + "=" + oneLine(ps.output);

  if (state == "Enabled") {
    // StateOn: the catalogue row lists this INFO result among the problems; the other
    // INFO results of this check (a failed query, an unknown state) are not.
    CheckResult r = outcome(kInfo, app.t("Включён", "Enabled"), std::move(technical));
    r.StateOn = true;
    r.Explanation =
        std::string(displayName) + app.t(" включён как дополнительный компонент Windows. Это не ошибка само по себе.",
                                         " is enabled as an optional Windows feature. This is not an error by itself.");
    r.Recommendation = app.t(
        "Если поддержка просит проверить конфликт виртуализации, учитывайте состояние этого компонента. Не меняйте "
        "его без необходимости.",
        "If support asks you to investigate a virtualization conflict, include this feature's state. Do not change "
        "it unless needed.");
    return r;
  }
  if (state == "Disabled") {
    return outcome(kOK, app.t("Выключен", "Disabled"), std::move(technical));
  }
  if (state == "EnablePending" || state == "Enable Pending") {
    CheckResult r = outcome(kWarn, app.t("Ожидает включения после перезагрузки", "Pending enable after restart"),
                            std::move(technical));
    r.Recommendation = pendingRecommendation(app);
    return r;
  }
  if (state == "DisablePending" || state == "Disable Pending") {
    CheckResult r = outcome(kWarn, app.t("Ожидает отключения после перезагрузки", "Pending disable after restart"),
                            std::move(technical));
    r.Recommendation = pendingRecommendation(app);
    return r;
  }
  // Unavailable (the query failed, usually without elevation), empty, or a state
  // this check does not know.
  return outcome(kInfo, app.t("Статус недоступен", "Status unavailable"), std::move(technical), true);
}

}  // namespace kv
