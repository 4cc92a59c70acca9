// The optional-feature check: the script built for each row's feature name, and the
// mapping of every state word to a result, in both languages.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/app.h"
#include "checks/checks.h"
#include "fake_powershell.h"

namespace kv {
namespace {

using namespace std::chrono_literals;

// The request as Windows should receive it for a feature name already quote-doubled.
std::string featureScript(std::string_view quotedName) {
  return "$f=Get-WindowsOptionalFeature -Online -FeatureName '" + std::string(quotedName) +
         "' -ErrorAction SilentlyContinue; if($f){$f.State}else{'Unavailable'}";
}

struct Texts {
  std::string_view ru;
  std::string_view en;
};
constexpr Texts kNone{"", ""};

struct StateCase {
  const char* name;
  std::string output;
  std::string error;
  std::string status;
  Texts detected;
  Texts explanation;
  Texts recommendation;
  std::string technical;
  bool requiresAdmin;
};

TEST(WindowsFeatureCheck, OutcomesByState) {
  constexpr Texts failed{"Не удалось проверить компонент", "Feature could not be checked"};
  constexpr Texts enabled{"Включён", "Enabled"};
  constexpr Texts enabledWhy{"Hyper-V включён как дополнительный компонент Windows. Это не ошибка само по себе.",
                             "Hyper-V is enabled as an optional Windows feature. This is not an error by itself."};
  constexpr Texts enabledDo{
      "Если поддержка просит проверить конфликт виртуализации, учитывайте состояние этого компонента. Не меняйте его "
      "без необходимости.",
      "If support asks you to investigate a virtualization conflict, include this feature's state. Do not change it "
      "unless needed."};
  constexpr Texts disabled{"Выключен", "Disabled"};
  constexpr Texts enablePending{"Ожидает включения после перезагрузки", "Pending enable after restart"};
  constexpr Texts disablePending{"Ожидает отключения после перезагрузки", "Pending disable after restart"};
  constexpr Texts restart{"Перезагрузите Windows, чтобы состояние компонента применилось.",
                          "Restart Windows so the feature state can be applied."};
  constexpr Texts unavailable{"Статус недоступен", "Status unavailable"};

  const std::vector<StateCase> cases = {
      {"timeout without output", "", "timeout", "INFO", failed, kNone, kNone, "Hyper-V: ", true},
      {"failed child keeps folded output", "Get-WindowsOptionalFeature :\r\n  denied", "exit status 1", "INFO",
       failed, kNone, kNone, "Hyper-V: Get-WindowsOptionalFeature : denied", true},
      {"enabled", "Enabled", "", "INFO", enabled, enabledWhy, enabledDo, "Microsoft-Hyper-V-All=Enabled", false},
      {"enabled with blank lines around", "\r\n  Enabled  \r\n\r\n", "", "INFO", enabled, enabledWhy, enabledDo,
       "Microsoft-Hyper-V-All=Enabled", false},
      {"disabled", "Disabled", "", "OK", disabled, kNone, kNone, "Microsoft-Hyper-V-All=Disabled", false},
      {"enable pending", "EnablePending", "", "WARN", enablePending, kNone, restart,
       "Microsoft-Hyper-V-All=EnablePending", false},
      {"enable pending with a space", "Enable Pending", "", "WARN", enablePending, kNone, restart,
       "Microsoft-Hyper-V-All=Enable Pending", false},
      {"disable pending", "DisablePending", "", "WARN", disablePending, kNone, restart,
       "Microsoft-Hyper-V-All=DisablePending", false},
      {"disable pending with a space", "Disable Pending", "", "WARN", disablePending, kNone, restart,
       "Microsoft-Hyper-V-All=Disable Pending", false},
      {"query failed inside PowerShell", "Unavailable", "", "INFO", unavailable, kNone, kNone,
       "Microsoft-Hyper-V-All=Unavailable", true},
      {"payload removed", "DisabledWithPayloadRemoved", "", "INFO", unavailable, kNone, kNone,
       "Microsoft-Hyper-V-All=DisabledWithPayloadRemoved", true},
      // An answer of nothing is the runner's "no output" error, not a state.
      {"empty", "", "", "INFO", failed, kNone, kNone, "Hyper-V: ", true},
      {"lower case is not recognised", "enabled", "", "INFO", unavailable, kNone, kNone,
       "Microsoft-Hyper-V-All=enabled", true},
      {"pending in other case is not recognised", "enablepending", "", "INFO", unavailable, kNone, kNone,
       "Microsoft-Hyper-V-All=enablepending", true},
  };
  for (const StateCase& c : cases) {
    for (const char* lang : {"en", "ru"}) {
      SCOPED_TRACE(std::string(c.name) + " [" + lang + "]");
      test::FakePowerShell ps;
      ps.on(featureScript("Microsoft-Hyper-V-All"), 8s, c.output, c.error);
      App app;
      app.lang = lang;
      const CheckResult r = checkWindowsFeature(app, "Microsoft-Hyper-V-All", "Hyper-V");
      const bool en = app.lang == "en";
      EXPECT_EQ(r.Status, c.status);
      EXPECT_EQ(r.DetectedValue, en ? c.detected.en : c.detected.ru);
      EXPECT_EQ(r.Explanation, en ? c.explanation.en : c.explanation.ru);
      EXPECT_EQ(r.Recommendation, en ? c.recommendation.en : c.recommendation.ru);
      EXPECT_EQ(r.Technical, c.technical);
      EXPECT_EQ(r.RequiresAdmin, c.requiresAdmin);
      EXPECT_TRUE(r.ID.empty() && r.Title.empty() && r.Category.empty());
      EXPECT_EQ(ps.calls().size(), 1u);
    }
  }
}

// Each catalogue row asks for its own feature name and shows its own display name.
TEST(WindowsFeatureCheck, RowNamesReachScriptExplanationAndTechnical) {
  struct Row {
    const char* feature;
    const char* display;
    const char* quoted;  // as it must appear between the single quotes
  };
  const Row rows[] = {
      {"Microsoft-Hyper-V-All", "Hyper-V", "Microsoft-Hyper-V-All"},
      {"VirtualMachinePlatform", "Virtual Machine Platform", "VirtualMachinePlatform"},
      {"Microsoft-Windows-Subsystem-Linux", "WSL", "Microsoft-Windows-Subsystem-Linux"},
      {"Containers-DisposableClientVM", "Windows Sandbox", "Containers-DisposableClientVM"},
      {"HypervisorPlatform", "Windows Hypervisor Platform", "HypervisorPlatform"},
      {"Odd'Feature''Name", "Odd's feature", "Odd''Feature''''Name"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.feature);
    test::FakePowerShell ps;
    // Two answers for the same request, given out in order.
    ps.on(featureScript(row.quoted), 8s, "Enabled");
    ps.on(featureScript(row.quoted), 8s, "", "timeout");
    App app;
    app.lang = "en";
    const CheckResult enabled = checkWindowsFeature(app, row.feature, row.display);
    EXPECT_EQ(enabled.Explanation,
              std::string(row.display) +
                  " is enabled as an optional Windows feature. This is not an error by itself.");
    EXPECT_EQ(enabled.Technical, std::string(row.feature) + "=Enabled");

    app.lang = "ru";
    const CheckResult failed = checkWindowsFeature(app, row.feature, row.display);
    EXPECT_EQ(failed.Technical, std::string(row.display) + ": ");
    EXPECT_EQ(ps.callCount(featureScript(row.quoted)), 2u);
  }
}

}  // namespace
}  // namespace kv
