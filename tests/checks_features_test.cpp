// The optional-feature check: the script built for each row's feature name, and the
// mapping of every state word to a result, in both languages.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "check_expect.h"
#include "checks/checks.h"
#include "fake_powershell.h"
#include "simulated_pc/scripts.h"

namespace kv {
namespace {

using namespace std::chrono_literals;
using test::Expected;
using test::Row;

// The request as Windows should receive it for a feature name already quote-doubled:
// the script with the name in place of its %s.
std::string featureScript(std::string_view quotedName) {
  std::string script(simpc::kFeatureTemplate);
  const std::size_t hole = script.find("%s");
  EXPECT_NE(hole, std::string::npos);
  if (hole != std::string::npos) script.replace(hole, 2, quotedName);
  return script;
}

Expected featureFailed(const std::string& technical) {
  return Expected{
      "INFO", {"Feature could not be checked", "", ""}, {"Не удалось проверить компонент", "", ""}, technical, true};
}

Expected featureUnavailable(const std::string& technical) {
  return Expected{"INFO", {"Status unavailable", "", ""}, {"Статус недоступен", "", ""}, technical, true};
}

Expected featureEnabled(const std::string& technical) {
  return Expected{"INFO",
                  {"Enabled", "Hyper-V is enabled as an optional Windows feature. This is not an error by itself.",
                   "If support asks you to investigate a virtualization conflict, include this feature's state. Do "
                   "not change it unless needed."},
                  {"Включён", "Hyper-V включён как дополнительный компонент Windows. Это не ошибка само по себе.",
                   "Если поддержка просит проверить конфликт виртуализации, учитывайте состояние этого компонента. Не "
                   "меняйте его без необходимости."},
                  technical,
                  false,
                  true};
}

Expected featurePending(const char* en, const char* ru, const std::string& technical) {
  return Expected{"WARN",
                  {en, "", "Restart Windows so the feature state can be applied."},
                  {ru, "", "Перезагрузите Windows, чтобы состояние компонента применилось."},
                  technical};
}

Expected enablePending(const std::string& technical) {
  return featurePending("Pending enable after restart", "Ожидает включения после перезагрузки", technical);
}

Expected disablePending(const std::string& technical) {
  return featurePending("Pending disable after restart", "Ожидает отключения после перезагрузки", technical);
}

TEST(WindowsFeatureCheck, OutcomesByState) {
  const Expected disabled{"OK", {"Disabled", "", ""}, {"Выключен", "", ""}, "Microsoft-Hyper-V-All=Disabled"};
  const std::vector<Row> rows = {
      {"timeout without output", "", "timeout", featureFailed("Hyper-V: ")},
      {"failed child keeps folded output", "Get-WindowsOptionalFeature :\r\n  denied", "exit status 1",
       featureFailed("Hyper-V: Get-WindowsOptionalFeature : denied")},
      {"enabled", "Enabled", "", featureEnabled("Microsoft-Hyper-V-All=Enabled")},
      {"enabled with blank lines around", "\r\n  Enabled  \r\n\r\n", "",
       featureEnabled("Microsoft-Hyper-V-All=Enabled")},
      {"disabled", "Disabled", "", disabled},
      {"enable pending", "EnablePending", "", enablePending("Microsoft-Hyper-V-All=EnablePending")},
      {"enable pending with a space", "Enable Pending", "", enablePending("Microsoft-Hyper-V-All=Enable Pending")},
      {"disable pending", "DisablePending", "", disablePending("Microsoft-Hyper-V-All=DisablePending")},
      {"disable pending with a space", "Disable Pending", "", disablePending("Microsoft-Hyper-V-All=Disable Pending")},
      {"query failed inside PowerShell", "Unavailable", "", featureUnavailable("Microsoft-Hyper-V-All=Unavailable")},
      {"payload removed", "DisabledWithPayloadRemoved", "",
       featureUnavailable("Microsoft-Hyper-V-All=DisabledWithPayloadRemoved")},
      // An answer of nothing is the runner's "no output" error, not a state.
      {"empty", "", "", featureFailed("Hyper-V: ")},
      {"lower case is not recognised", "enabled", "", featureUnavailable("Microsoft-Hyper-V-All=enabled")},
      {"pending in other case is not recognised", "enablepending", "",
       featureUnavailable("Microsoft-Hyper-V-All=enablepending")},
  };
  test::runRows(rows, {featureScript("Microsoft-Hyper-V-All"), 8s},
                [](const App& app) { return checkWindowsFeature(app, "Microsoft-Hyper-V-All", "Hyper-V"); });
}

// Each catalogue row asks for its own feature name and shows its own display name.
TEST(WindowsFeatureCheck, RowNamesReachScriptExplanationAndTechnical) {
  struct NameRow {
    const char* feature;
    const char* display;
    const char* quoted;  // as it must appear between the single quotes
  };
  const NameRow rows[] = {
      {"Microsoft-Hyper-V-All", "Hyper-V", "Microsoft-Hyper-V-All"},
      {"VirtualMachinePlatform", "Virtual Machine Platform", "VirtualMachinePlatform"},
      {"Microsoft-Windows-Subsystem-Linux", "WSL", "Microsoft-Windows-Subsystem-Linux"},
      {"Containers-DisposableClientVM", "Windows Sandbox", "Containers-DisposableClientVM"},
      {"HypervisorPlatform", "Windows Hypervisor Platform", "HypervisorPlatform"},
      {"Odd'Feature''Name", "Odd's feature", "Odd''Feature''''Name"},
  };
  for (const NameRow& row : rows) {
    SCOPED_TRACE(row.feature);
    test::FakePowerShell ps;
    // Two answers for the same request, given out in order.
    ps.on(featureScript(row.quoted), 8s, "Enabled");
    ps.on(featureScript(row.quoted), 8s, "", "timeout");
    const CheckResult enabled = checkWindowsFeature(test::appFor("en", false), row.feature, row.display);
    EXPECT_EQ(enabled.Explanation,
              std::string(row.display) + " is enabled as an optional Windows feature. This is not an error by itself.");
    EXPECT_EQ(enabled.Technical, std::string(row.feature) + "=Enabled");

    const CheckResult failed = checkWindowsFeature(test::appFor("ru", false), row.feature, row.display);
    EXPECT_EQ(failed.Technical, std::string(row.display) + ": ");
    EXPECT_EQ(ps.callCount(featureScript(row.quoted)), 2u);
  }
}

}  // namespace
}  // namespace kv
