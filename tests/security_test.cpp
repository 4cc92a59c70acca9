// What a hostile folder or hostile names can do to the program: a powershell.exe or
// cmd.exe planted in the current directory is never started, and names with quotes,
// blanks and backslashes reach PowerShell inside the script exactly as meant, as one
// argument, without changing the rest of the script. Real children throughout: the
// simulated PC (which splits its command line as PowerShell does and accepts only the
// program's own scripts) and the recording cmd.exe.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "checks/checks.h"
#include "fault_support.h"
#include "platform/elevation.h"
#include "powershell/runner.h"
#include "results/results.h"
#include "run/app.h"
#include "simulated_pc/scripts.h"
#include "test_support.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::binDir;
using test::CurrentDir;
using test::readFile;
using test::ScopedEnv;
using test::ScopedPathPrefix;
using test::ScratchDir;
using test::SimulatedPc;

App englishApp() {
  App app;
  app.lang = "en";
  app.noColor = true;
  return app;
}

using simpc::kAdminScript;

// A working simulated PC copied into the current directory under PowerShell's name:
// had the program run it, it would have answered and logged the call.
TEST(PlantedPowerShell, IsNeverRunAndTheChecksFail) {
  SimulatedPc pc(test::healthyProfile());
  ScratchDir folder("kv-planted-ps");
  fs::copy_file(joinPath(joinPath(binDir(), "simpc"), "powershell.exe"), folder.path() / "powershell.exe");
  {
    CurrentDir here(folder.path());
    const PowerShellResult r = runPowerShell(kAdminScript, std::chrono::seconds(10));
    EXPECT_NE(r.error.find("refusing to run a file of that name in the current directory"), std::string::npos)
        << r.error;
    EXPECT_EQ(r.output, "");
    // The refused start is a failed query, so the process token answers instead.
    EXPECT_EQ(isAdministrator(), tokenIsAdministrator());

    const App app = englishApp();
    const CheckResult tamper = checkTamperProtection(app);
    EXPECT_EQ(tamper.Status, kInfo);
    EXPECT_EQ(tamper.DetectedValue, "Tamper Protection status is unavailable");
    const CheckResult feature = checkWindowsFeature(app, "HypervisorPlatform", "Windows Hypervisor Platform");
    EXPECT_EQ(feature.Status, kInfo);
    EXPECT_EQ(feature.DetectedValue, "Feature could not be checked");
  }
  EXPECT_EQ(pc.calls(), std::vector<std::string>{}) << "a PowerShell stand-in answered from the planted folder";

  // Away from the planted file the same query reaches the simulated PC on PATH.
  EXPECT_TRUE(isAdministrator());
  EXPECT_EQ(pc.calls(), std::vector<std::string>{"admin"});
}

TEST(PlantedCmd, IsNeverRun) {
  ScratchDir folder("kv-planted-cmd");
  const fs::path log = folder.path() / "cmd.log";
  fs::create_directories(folder.path() / "here");
  fs::copy_file(joinPath(joinPath(binDir(), "fakecmd"), "cmd.exe"), folder.path() / "here" / "cmd.exe");
  ScopedPathPrefix path(joinPath(binDir(), "fakecmd"));
  ScopedEnv logEnv("RECORDING_CMD_LOG", log.string());
  {
    CurrentDir here(folder.path() / "here");
    const std::string error = openURI("tpm.msc");
    EXPECT_NE(error.find("refusing to run a file of that name in the current directory"), std::string::npos) << error;
  }
  // A start from elsewhere must be the log's only line: the planted copy would have
  // logged the same way.
  ASSERT_EQ(openURI("marker"), "");
  EXPECT_EQ(test::waitForLogLine(log, "/C | start | <empty> | marker"), "/C | start | <empty> | marker\n");
}

// Names that would break out of a single-quoted PowerShell string, or out of the
// command line's quoting, if either were built carelessly.
const std::vector<std::string>& hostileNames() {
  static const std::vector<std::string> names = {
      "it's",
      "a b",
      "C:\\x\\",
      "x\" & calc & \"",
      "'; Remove-Item C:\\ -Recurse; '",
      "back\\\"slash\\\\",
      "Компонент №1",
      "it’s ‘typographic’",
  };
  return names;
}

// The healthy machine where every hostile name is an optional feature (each with its
// own state), a running service and a running process.
nlohmann::json profileWithHostileNames(const std::vector<std::string>& states) {
  nlohmann::json profile = test::healthyProfile();
  nlohmann::json features = nlohmann::json::object();
  nlohmann::json services = nlohmann::json::object();
  nlohmann::json& processes = profile["processes"];
  for (std::size_t i = 0; i < hostileNames().size(); ++i) {
    features[hostileNames()[i]] = states[i % states.size()];
    services[hostileNames()[i]] = "Running";
    processes.push_back(hostileNames()[i]);
  }
  profile["optionalFeatures"] = features;
  profile["services"] = services;
  return profile;
}

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : separator) + p;
  return out;
}

// The simulated PC takes exactly four arguments and recognises a generic script only
// when the names parse out of their quotes and everything around them is the
// program's text byte for byte; its log and its answer show the names it read.
TEST(HostileNames, ReachPowerShellAsMeant) {
  const std::vector<std::string> states = {"Enabled", "Disabled", "EnablePending", "DisablePending"};
  SimulatedPc pc(profileWithHostileNames(states));
  const App app = englishApp();
  std::vector<std::string> expectedCalls;

  for (std::size_t i = 0; i < hostileNames().size(); ++i) {
    const std::string& name = hostileNames()[i];
    SCOPED_TRACE("feature " + name);
    const CheckResult r = checkWindowsFeature(app, name, "Test feature");
    EXPECT_EQ(r.Technical, name + "=" + states[i % states.size()]);
    expectedCalls.push_back("feature:" + name);
  }

  std::vector<std::string> reversed(hostileNames().rbegin(), hostileNames().rend());
  const CheckResult ac = detectServicesProcesses(app, hostileNames(), reversed, "Test anti-cheat");
  std::vector<std::string> services;
  for (const std::string& name : hostileNames()) services.push_back(name + "[Running]");
  EXPECT_EQ(ac.Status, kWarn);
  EXPECT_EQ(ac.Technical, "Services=" + joined(services, ",") + "; Processes=" + joined(reversed, ","));
  expectedCalls.push_back("anticheat:" + hostileNames().front());

  const CheckResult ov = checkProcesses(app, reversed, "Test overlay");
  EXPECT_EQ(ov.Status, kInfo);
  EXPECT_EQ(ov.Technical, joined(reversed, ", "));
  expectedCalls.push_back("overlay:" + reversed.front());

  // No "bad-arguments" (a name split the command line) and no "unknown" (a name
  // changed the script).
  EXPECT_EQ(pc.calls(), expectedCalls);
}

// cmd.exe reads its command line itself before start sees the target: it expands %
// (and ! with delayed expansion) even between quotes, acts on & | < > ^ outside
// quotes, cannot take a double quote inside a quoted part, and ends the command at a
// line break; start reads a leading / as one of its switches. Targets holding any of
// those are refused; the rest reach the start command as one argument after the
// empty title.
struct TargetCase {
  std::string target;
  bool refused;
};

TEST(OpenURI, TargetsReachStartAsOneArgumentOrAreRefused) {
  const TargetCase cases[] = {
      {"ms-settings:windowsupdate", false},
      {"a b", false},
      {"C:\\Program Files\\Some App\\", false},
      {"C:\\x\\", false},
      {"\\\\server\\share\\a b.msc", false},
      {"Путь с пробелом (x86)", false},
      {"x\" & calc & \"", true},
      {"a\"b", true},
      {"a&b", true},
      {"a b&c", true},
      {"a^b", true},
      {"a|b", true},
      {"a>b", true},
      {"a<b", true},
      {"%PATH%", true},
      {"!x!", true},
      {"a\nb", true},
      {"a\rb", true},
      {"/B", true},
  };
  ScratchDir folder("kv-open-uri");
  ScopedPathPrefix path(joinPath(binDir(), "fakecmd"));
  std::vector<fs::path> logs;
  for (const TargetCase& c : cases) {
    logs.push_back(folder.path() / ("cmd-" + std::to_string(logs.size()) + ".log"));
    ScopedEnv logEnv("RECORDING_CMD_LOG", logs.back().string());
    const std::string error = openURI(c.target);
    EXPECT_EQ(error.empty(), !c.refused) << c.target << ": " << error;
    if (c.refused) {
      ASSERT_EQ(openURI("marker"), "");  // the only line of this log, unless the refused target ran too
    }
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const TargetCase& c = cases[i];
    SCOPED_TRACE(c.target);
    const std::string line = "/C | start | <empty> | " + (c.refused ? std::string("marker") : c.target);
    EXPECT_EQ(test::waitForLogLine(logs[i], line), line + "\n");
  }
}

}  // namespace
}  // namespace kv
