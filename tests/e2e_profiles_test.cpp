// Whole runs against the simulated PC: every profile, with the real PowerShell
// stand-in, the real report file and the recording cmd.exe. The program runs in
// this process (so its console output can be captured and its input scripted);
// every PowerShell call and the start command are real child processes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/catalogue.h"
#include "app/entry.h"
#include "platform/cpuid.h"
#include "platform/input.h"
#include "report_json_support.h"
#include "test_support.h"

namespace kv {
namespace {

using test::binDir;
using test::ConsoleCapture;
using test::padRight;
using test::readFile;
using test::ScopedEnv;
using test::ScopedPathPrefix;
using test::ScratchDir;
using test::splitLines;
using test::waitForLogLine;

struct ProfileCase {
  std::string profile;
  // One letter per catalogue row: O=OK W=WARN E=ERROR I=INFO, A=OK when the CPU has AES-NI.
  std::string statuses;
  // The simulated PC's log: one script id per PowerShell call. The elevation query
  // comes first; the scan's calls overlap, so their order is not compared. The
  // firmware check's fallback sends the hypervisor query's text: "hypervisor" twice.
  std::vector<std::string> calls;
  // Problems listed in English and in Russian (IDs, in order; the AES row is left out).
  std::vector<std::string> problemsEn, problemsRu;
  // A problem opened from the menu and the target the start command must get ("" = none).
  std::string openId, openTarget;
  // Shown values the report must hold, in English and in Russian ("State: ..." lines).
  std::vector<std::string> statesEn = {}, statesRu = {};
};

// These tables keep their hand-made layout: the calls every run ends with, and each
// profile's statuses in catalogue order as one string per category.
// clang-format off
const std::vector<std::string> kTail = {
    "feature:Microsoft-Hyper-V-All", "feature:VirtualMachinePlatform", "feature:Microsoft-Windows-Subsystem-Linux",
    "feature:Containers-DisposableClientVM", "feature:HypervisorPlatform", "anticheat:FACEIT", "anticheat:vgc",
    "anticheat:EasyAntiCheat", "overlay:Discord", "overlay:steam", "overlay:Medal", "overlay:GameBar",
    "overlay:EADesktop", "overlay:NVIDIA Share", "overlay:MSIAfterburner"};

std::vector<std::string> calls(std::vector<std::string> head) {
  head.insert(head.end(), kTail.begin(), kTail.end());
  return head;
}

const std::vector<ProfileCase>& profileCases() {
  static const std::vector<ProfileCase> cases = {
      {"healthy",
       "OOOAOOO" "OOOOOO" "OOOO" "OOOOO" "OOO" "IIOOOOO",
       calls({"admin", "windows-version", "ram", "disk", "dism", "services", "secureboot", "tpm", "defender",
              "smartscreen", "tamper", "antivirus", "cpu", "hypervisor", "vbs", "hvci"}),
       {},
       {},
       "",
       ""},
      {"tweaked-build",
       "WOOAOWW" "WOWWWO" "WOOO" "OOOII" "OOW" "OIOOOOI",
       // Defender is off, so the check asks whether another antivirus is on; none is.
       calls({"admin", "windows-version", "ram", "disk", "dism", "services", "secureboot", "tpm", "defender",
              "antivirus-active", "smartscreen", "tamper", "antivirus", "cpu", "hypervisor",
              "hypervisor", "vbs", "hvci"}),
       {"system.windows-version", "system.windows-integrity", "system.windows-environment", "security.secure-boot",
        "security.defender-realtime", "security.smartscreen", "security.tamper-protection",
        "virt.bios-virtualization", "anticheat.eac-battleye"},
       {"system.windows-version", "system.windows-integrity", "system.windows-environment", "security.secure-boot",
        "security.defender-realtime", "security.smartscreen", "security.tamper-protection",
        "virt.bios-virtualization", "anticheat.eac-battleye"},
       "security.tamper-protection",
       "windowsdefender://devicesecurity"},
      {"hyperv-dev",
       "OOOAOOO" "OOWOOI" "OIII" "IIIWI" "WWW" "IIIIIIO",
       // Defender is off, so the check asks whether another antivirus is on; none is.
       calls({"admin", "windows-version", "ram", "disk", "dism", "services", "secureboot", "tpm", "defender",
              "antivirus-active", "smartscreen", "tamper", "antivirus", "cpu", "hypervisor",
              "hypervisor", "vbs", "hvci"}),
       {"security.defender-realtime", "security.third-party-av", "virt.vbs", "virt.memory-integrity",
        "virt.hyperv-all", "virt.virtual-machine-platform", "virt.wsl", "virt.sandbox", "virt.hypervisor-platform",
        "anticheat.faceit", "anticheat.vanguard", "anticheat.eac-battleye"},
       // "Гипервизор активен" carries a keyword that "Hypervisor is active" does not.
       {"security.defender-realtime", "security.third-party-av", "virt.hypervisor-present", "virt.vbs",
        "virt.memory-integrity", "virt.hyperv-all", "virt.virtual-machine-platform", "virt.wsl", "virt.sandbox",
        "virt.hypervisor-platform", "anticheat.faceit", "anticheat.vanguard", "anticheat.eac-battleye"},
       "virt.wsl",
       "optionalfeatures.exe"},
      {"old-laptop",
       "OWWAIIO" "IWOOOO" "WOOO" "IIIII" "OOO" "OOOOOOO",
       // Not elevated: no DISM; WaaSMedicSvc is hidden from Win32_Service, so the
       // registry is asked; Confirm-SecureBootUEFI and Get-Tpm fail, so their registry
       // fallbacks run. 3,8 GB usable asks what is installed: 4 GB, still a warning.
       calls({"admin", "windows-version", "ram", "ram-installed", "disk", "services", "services-registry",
              "secureboot", "secureboot-registry", "tpm", "tpm-registry", "defender", "smartscreen", "tamper",
              "antivirus", "cpu", "hypervisor", "hypervisor", "vbs", "hvci"}),
       {"system.admin", "system.ram", "security.tpm", "virt.bios-virtualization"},
       {"system.admin", "system.ram", "security.tpm", "virt.bios-virtualization"},
       "security.tpm",
       "tpm.msc"},
      {"broken",
       "EOEAIWI" "OWIOII" "IIOI" "IWOOO" "IOO" "IOOOOOO",
       // The three hangs time out while other calls run, so each is asked once more alone.
       calls({"admin", "windows-version", "ram", "disk", "dism", "services", "secureboot", "secureboot",
              "secureboot-registry", "tpm", "tpm-registry", "tpm-registry", "defender", "smartscreen", "tamper",
              "tamper", "antivirus", "cpu", "hypervisor", "vbs", "hvci"}),
       {"system.windows-version", "system.ram", "system.windows-integrity", "security.tpm", "virt.memory-integrity",
        "virt.virtual-machine-platform"},
       {"system.windows-version", "system.ram", "system.windows-integrity", "security.tpm", "virt.memory-integrity",
        "virt.virtual-machine-platform"},
       "system.windows-integrity",
       "ms-settings:windowsupdate"},
      // 7,8 GB usable of 8 GB installed is OK; Defender turned off by Kaspersky is INFO,
      // not a problem; the services hidden from a standard user are read from the
      // registry; nothing here is a false problem.
      {"budget-laptop",
       "OWOAIIO" "IIIOOI" "OOOO" "IIIII" "OOO" "OIOOOOO",
       calls({"admin", "windows-version", "ram", "ram-installed", "disk", "services", "services-registry",
              "secureboot", "secureboot-registry", "tpm", "tpm-registry", "defender", "antivirus-active",
              "smartscreen", "tamper", "antivirus", "cpu", "hypervisor", "vbs", "hvci"}),
       {"system.admin", "security.third-party-av"},
       {"system.admin", "security.third-party-av"},
       "security.third-party-av",
       "appwiz.cpl",
       {"7,8 GB (installed: 8 GB)", "Turned off: Kaspersky Free is the active antivirus",
        "No significant modifications detected"},
       {"7,8 ГБ (установлено: 8 ГБ)", "Отключён: активен антивирус Kaspersky Free",
        "Критичных изменений не обнаружено"}},
      // DISM's "cannot be repaired" is a warning, not a healthy store.
      {"repair-needed",
       "OOOAOWI" "OOOOOO" "OOOO" "OOOOO" "OOO" "OOOOOOO",
       calls({"admin", "windows-version", "ram", "disk", "dism", "services", "secureboot", "tpm", "defender",
              "smartscreen", "tamper", "antivirus", "cpu", "hypervisor", "vbs", "hvci"}),
       {"system.windows-integrity"},
       {"system.windows-integrity"},
       "system.windows-integrity",
       "ms-settings:windowsupdate",
       {"DISM reported a possible Windows component issue", "One non-default service/policy change was detected"},
       {"DISM сообщил о возможной проблеме компонентов Windows",
        "Найдено одно нестандартное изменение службы/политики"}},
  };
  // clang-format on
  return cases;
}

std::string statusOfLetter(char c) {
  switch (c) {
    case 'O': return "OK";
    case 'W': return "WARN";
    case 'E': return "ERROR";
    case 'I': return "INFO";
    default: return cpuSupportsAES() ? "OK" : "WARN";
  }
}

std::string statusOfLabel(const std::string& label) {
  static const std::map<std::string, std::string> labels = {
      {"[ OK ]", "OK"},        {"[ CHECK ]", "WARN"}, {"[ ПРОВЕРИТЬ ]", "WARN"}, {"[ ERROR ]", "ERROR"},
      {"[ ОШИБКА ]", "ERROR"}, {"[ INFO ]", "INFO"},  {"[ ИНФО ]", "INFO"}};
  const auto it = labels.find(label);
  return it == labels.end() ? "?" + label : it->second;
}

std::string titleOf(const std::string& id, const std::string& lang) {
  for (const auto& row : catalogue) {
    if (row.ID == id) return std::string(lang == "en" ? row.TitleEn : row.TitleRu);
  }
  return "?";
}

struct Run {
  int status = -1;
  std::string screen;
  std::vector<std::string> calls;
  std::string cmdLog;
};

Run runProfile(const std::string& profile, const std::vector<std::string>& args, std::string input,
               const std::string& expectedCommand) {
  ScratchDir scratch("kv-e2e");
  const std::string bin = binDir();
  ScopedPathPrefix path(joinPath(bin, "simpc") + test::kPathListSeparator + joinPath(bin, "fakecmd"));
  ScopedEnv profileEnv("SIMULATED_PC_PROFILE", joinPath(joinPath(bin, "profiles"), profile + ".json"));
  ScopedEnv logEnv("SIMULATED_PC_LOG", (scratch.path() / "calls.log").string());
  ScopedEnv cmdEnv("RECORDING_CMD_LOG", (scratch.path() / "cmd.log").string());
  Run run;
  {
    ConsoleCapture capture;
    run.status = runProgram(args, textInput(std::move(input)));
    run.screen = capture.text();
  }
  run.calls = splitLines(readFile(scratch.path() / "calls.log"));
  run.cmdLog = expectedCommand.empty() ? readFile(scratch.path() / "cmd.log")
                                       : waitForLogLine(scratch.path() / "cmd.log", expectedCommand);
  return run;
}

// The numbers of the problem list under the results screen, by label.
std::map<std::string, int> listedProblems(const std::string& screen, const std::string& lang) {
  std::map<std::string, int> numbers;
  const std::string heading = lang == "en" ? "What should be fixed or checked:" : "Что важно исправить или проверить:";
  const std::size_t start = screen.find(heading);
  if (start == std::string::npos) return numbers;
  for (const std::string& line : splitLines(screen.substr(start))) {
    int n = 0;
    char label[512] = {};
    if (std::sscanf(line.c_str(), "  [%d] %511[^:]:", &n, label) == 2) numbers[label] = n;
    if (line.rfind("Choose an action:", 0) == 0 || line.rfind("Выберите действие:", 0) == 0) break;
  }
  return numbers;
}

void checkRun(const ProfileCase& c, const std::string& lang) {
  SCOPED_TRACE(c.profile + " / " + lang);
  const auto& expectedProblems = lang == "en" ? c.problemsEn : c.problemsRu;

  // One session as support would ask for it: a report, then the menu opens one problem,
  // answers yes to its system page and leaves on 0. The problem's number follows from
  // the expected list (the AES row, first of them all after row 3, adds one when it warns).
  std::string input = "1\n0\n";
  int openNumber = 0;
  if (!c.openId.empty()) {
    const auto pos = std::find(expectedProblems.begin(), expectedProblems.end(), c.openId);
    ASSERT_NE(pos, expectedProblems.end());
    openNumber = static_cast<int>(pos - expectedProblems.begin()) + 1 + (cpuSupportsAES() ? 0 : 1);
    input = "1\n" + std::to_string(openNumber) + "\ny\n0\n";
  }
  const std::string command = c.openId.empty() ? "" : "/C | start | <empty> | " + c.openTarget;
  Run run = runProfile(c.profile, {"-lang", lang, "-no-color", "-save-report"}, input, command);
  EXPECT_EQ(run.status, 0);
  ASSERT_FALSE(run.calls.empty());
  EXPECT_EQ(run.calls.front(), "admin");
  std::vector<std::string> made = run.calls, expectedCalls = c.calls;
  std::sort(made.begin(), made.end());
  std::sort(expectedCalls.begin(), expectedCalls.end());
  EXPECT_EQ(made, expectedCalls);

  // 32 progress lines whose labels carry the expected statuses.
  std::vector<std::string> progress;
  for (const std::string& line : splitLines(run.screen)) {
    if (line.size() > 8 && line[0] == '[' && line[3] == '/' && line.substr(6, 2) == "] ") progress.push_back(line);
  }
  ASSERT_EQ(progress.size(), 32u) << run.screen;
  for (std::size_t i = 0; i < 32; ++i) {
    const std::string& line = progress[i];
    const std::string title = titleOf(std::string(catalogue[i].ID), lang);
    EXPECT_EQ(line.substr(0, 8), formatText("[%02d/32] ", static_cast<int>(i + 1)));
    EXPECT_EQ(line.substr(8, padRight(title, 38).size()), padRight(title, 38));
    const std::string label = line.substr(8 + padRight(title, 38).size() + 1);
    EXPECT_EQ(statusOfLabel(label), statusOfLetter(c.statuses[i])) << catalogue[i].ID;
  }

  // The problem list under the results screen.
  const auto listed = listedProblems(run.screen, lang);
  std::vector<std::string> shown;
  for (const auto& row : catalogue) {
    const auto it = listed.find(titleOf(std::string(row.ID), lang));
    if (it != listed.end() && row.ID != "system.cpu-aes") shown.push_back(std::string(row.ID));
  }
  EXPECT_EQ(shown, expectedProblems);

  // The report: saved, announced with its path, and holding every result.
  const std::string saved = lang == "en" ? "\nReport saved: " : "\nОтчёт сохранён: ";
  const std::size_t at = run.screen.find(saved);
  ASSERT_NE(at, std::string::npos) << run.screen;
  const std::string path = run.screen.substr(at + saved.size(), run.screen.find('\n', at + 1) - at - saved.size());
  const std::string report = readFile(path);
  std::filesystem::remove(path);
  EXPECT_EQ(report.rfind(lang == "en" ? "KVOR VOZOVOD — DETAILED REPORT\n" : "KVOR VOZOVOD — ПОДРОБНЫЙ ОТЧЁТ\n", 0),
            0u);

  // Its JSON twin: announced on the next line, the same stem, the same facts.
  const std::string jsonPath = path.substr(0, path.size() - std::string(".txt").size()) + ".json";
  const std::string jsonSaved = (lang == "en" ? "JSON report saved: " : "JSON-отчёт сохранён: ") + jsonPath + "\n";
  EXPECT_EQ(run.screen.substr(at + saved.size() + path.size() + 1, jsonSaved.size()), jsonSaved);
  const test::OrderedJson json = test::parseJson(readFile(jsonPath));
  std::filesystem::remove(jsonPath);
  test::expectSchemaV1(json);
  test::expectMatchesTextReport(json, report);
  EXPECT_EQ(json["language"], lang);
  EXPECT_EQ(json["administrator"], c.profile != "old-laptop" && c.profile != "budget-laptop");
  ASSERT_EQ(json["checks"].size(), catalogue.size());
  for (std::size_t i = 0; i < catalogue.size(); ++i) {
    EXPECT_EQ(json["checks"][i]["id"], catalogue[i].ID);
    EXPECT_EQ(json["checks"][i]["category"], lang == "en" ? catalogue[i].CategoryEn : catalogue[i].CategoryRu);
  }
  // The problems are those of the screen, under the same numbers.
  for (const auto& problem : json["problems"]) {
    const auto it = listed.find(titleOf(problem["id"].get<std::string>(), lang));
    ASSERT_NE(it, listed.end()) << problem;
    EXPECT_EQ(problem["number"], it->second);
  }
  EXPECT_EQ(json["problems"].size(), listed.size());
  // The line to paste stands first after the title.
  EXPECT_EQ(splitLines(report).at(1), json["line"]);
  for (std::size_t i = 0; i < 32; ++i) {
    const std::string line = "[" + statusOfLetter(c.statuses[i]) + "] " + titleOf(std::string(catalogue[i].ID), lang) +
                             " (" + std::string(catalogue[i].ID) + ")\n";
    EXPECT_NE(report.find(line), std::string::npos) << line;
  }
  for (const std::string& state : lang == "en" ? c.statesEn : c.statesRu) {
    const std::string line = (lang == "en" ? "State: " : "Состояние: ") + state + "\n";
    EXPECT_NE(report.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(report.find("\x1b["), std::string::npos);
  EXPECT_EQ(report.find('\r'), std::string::npos);

  // The menu: the page of the opened problem went to the start command, nothing else did.
  if (c.openId.empty()) {
    EXPECT_NE(run.screen.find(lang == "en" ? "No selectable problems were found." : "Проблем для выбора не найдено."),
              std::string::npos);
    EXPECT_TRUE(run.cmdLog.empty());
  } else {
    const auto listedNumber = listed.find(titleOf(c.openId, lang));
    ASSERT_NE(listedNumber, listed.end());
    EXPECT_EQ(listedNumber->second, openNumber);
    EXPECT_EQ(run.cmdLog, command + "\n");
  }
  // The menu came back once after the first choice and was left on 0.
  const std::string menuLine = lang == "en" ? "Choose an action:" : "Выберите действие:";
  std::size_t count = 0;
  for (std::size_t pos = run.screen.find(menuLine); pos != std::string::npos;
       pos = run.screen.find(menuLine, pos + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 2u);
}

class ProfileRun : public ::testing::TestWithParam<std::tuple<std::string, std::string>> {};

TEST_P(ProfileRun, ScanScreenReportAndMenu) {
  const auto& [profile, lang] = GetParam();
  for (const auto& c : profileCases()) {
    if (c.profile == profile) checkRun(c, lang);
  }
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<std::string, std::string>>& info) {
  std::string name = std::get<0>(info.param) + "_" + std::get<1>(info.param);
  for (char& ch : name) {
    if (ch == '-') ch = '_';
  }
  return name;
}

// Under Wine every child start costs most of a second, so the Windows build runs each
// profile in one language (alternating) and the healthy PC in both.
#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(Profiles, ProfileRun,
                         ::testing::Values(std::make_tuple("healthy", "en"), std::make_tuple("healthy", "ru"),
                                           std::make_tuple("tweaked-build", "ru"), std::make_tuple("hyperv-dev", "en"),
                                           std::make_tuple("old-laptop", "ru"), std::make_tuple("broken", "en"),
                                           std::make_tuple("budget-laptop", "en"),
                                           std::make_tuple("repair-needed", "ru")),
                         caseName);
#else
INSTANTIATE_TEST_SUITE_P(Profiles, ProfileRun,
                         ::testing::Combine(::testing::Values("healthy", "tweaked-build", "hyperv-dev", "old-laptop",
                                                              "broken", "budget-laptop", "repair-needed"),
                                            ::testing::Values("en", "ru")),
                         caseName);
#endif

}  // namespace
}  // namespace kv
