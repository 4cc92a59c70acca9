// Whole runs of the program when things go wrong: PowerShell missing, PowerShell
// hanging or failing, standard input ending at every prompt or carrying
// garbage, and nowhere to save the report. The program runs in this process with
// scripted input (or, where its own folder matters, as a copied executable); every
// PowerShell call is a real child. Each run must end with exit status 0 and a
// complete screen whose results say what really happened. Where the point is the
// runner alone (a hang's timing, a 10 MB flood), one call is made instead of a run.
//
// Runs that are about the program's input or its report use a PATH without
// PowerShell: every check then fails at once, which keeps them cheap under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/entry.h"
#include "checks/catalogue.h"
#include "checks/checks.h"
#include "failed_queries.h"
#include "fault_support.h"
#include "platform/console_window.h"
#include "platform/elevation.h"
#include "platform/format.h"
#include "platform/input.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "powershell/runner.h"
#include "powershell/text.h"
#include "results/results.h"
#include "row_expect.h"
#include "run/app.h"
#include "test_support.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test::binDir;
using test::ConsoleCapture;
using test::countOf;
using test::padRight;
using test::readFile;
using test::ScopedEnv;
using test::ScratchDir;
using test::SimulatedPc;
using test::splitLines;
using test::statusOfLabel;
using test::writeFile;

#ifdef _WIN32
constexpr bool kUnderWine = true;
constexpr const char* kProgramFile = "kvor-vozovod.exe";
#else
constexpr bool kUnderWine = false;
constexpr const char* kProgramFile = "kvor-vozovod";
#endif

struct ProgramRun {
  int status = -1;
  std::string screen;
};

ProgramRun runInProcess(const std::vector<std::string>& args, std::string input) {
  ProgramRun run;
  ConsoleCapture capture;
  run.status = runProgram(args, textInput(std::move(input)));
  run.screen = capture.text();
  return run;
}

// The program copied into a scratch folder of its own and run there as a child, for
// runs whose outcome depends on the program's folder: its report goes to that
// folder's "reports" and nowhere near the test binaries, where other runs write.
class CopiedProgram {
 public:
  CopiedProgram() {
    fs::create_directories(dir());
    fs::copy_file(fs::path(binDir()) / kProgramFile, dir() / kProgramFile);
    fs::permissions(dir() / kProgramFile, fs::perms::owner_exec, fs::perm_options::add);
  }
  const fs::path& scratch() const { return scratch_.path(); }
  fs::path dir() const { return scratch_.path() / "program"; }
  // Standard input is the null device; output and errors come back together.
  ProcessOutcome run(const std::vector<std::string>& args) const {
    return runProcess((dir() / kProgramFile).string(), args, std::chrono::seconds(120));
  }

 private:
  ScratchDir scratch_{"kv-copied-program"};
};

std::string titleOf(std::size_t row, const std::string& lang) {
  return std::string(lang == "en" ? catalogue[row].TitleEn : catalogue[row].TitleRu);
}

// The statuses of the progress lines (one per catalogue row), in order; fewer when lines are missing.
std::vector<std::string> progressStatuses(const std::string& screen, const std::string& lang) {
  std::vector<std::string> statuses;
  for (const std::string& line : splitLines(screen)) {
    const std::string number =
        formatText("[%02d/%02d] ", static_cast<int>(statuses.size() + 1), static_cast<int>(catalogue.size()));
    if (statuses.size() == catalogue.size() || line.rfind(number, 0) != 0) continue;
    const std::string title = padRight(titleOf(statuses.size(), lang), 38);
    if (line.compare(number.size(), title.size(), title) != 0) continue;
    statuses.push_back(statusOfLabel(line.substr(number.size() + title.size() + 1)));
  }
  return statuses;
}

// A complete screen: a progress line per row with the expected statuses, then the
// results heading, the counts line over those statuses and the key information, in
// that order.
void expectCompleteScreen(const std::string& screen, const std::string& lang, const test::RowStatuses& statuses) {
  const std::vector<std::string> expected = test::expectedStatuses(catalogue, statuses);
  EXPECT_EQ(progressStatuses(screen, lang), expected) << screen;

  const auto number = [&](const char* status) {
    return static_cast<int>(std::count(expected.begin(), expected.end(), status));
  };
  const std::string countsLine = formatText(
      lang == "en" ? "\nChecked: %d   |   OK: %d   |   Check: %d   |   Check errors: %d   |   Info: %d\n"
                   : "\nПроверено: %d   |   Норма: %d   |   Проверить: %d   |   Ошибки проверки: %d   |   Инфо: %d\n",
      static_cast<int>(expected.size()), number("OK"), number("WARN"), number("ERROR"), number("INFO"));
  const std::size_t heading = screen.find(lang == "en" ? "\nSCAN RESULT\n" : "\nРЕЗУЛЬТАТ ПРОВЕРКИ\n");
  const std::size_t counts = screen.find(countsLine);
  const std::size_t keyInfo = screen.find(lang == "en" ? "\nKEY INFORMATION\n" : "\nКЛЮЧЕВАЯ ИНФОРМАЦИЯ\n");
  EXPECT_NE(heading, std::string::npos) << screen;
  EXPECT_NE(counts, std::string::npos) << countsLine << screen;
  EXPECT_NE(keyInfo, std::string::npos) << screen;
  EXPECT_LT(heading, counts);
  EXPECT_LT(counts, keyInfo);
}

std::string menuHeading(const std::string& lang) { return lang == "en" ? "Choose an action:" : "Выберите действие:"; }
// The hint of a menu offering a problem's solution and the report (no -save-report).
std::string menuHint(const std::string& lang) { return lang == "en" ? "Enter 1, 2 or 0." : "Введите 1, 2 или 0."; }

// A failed elevation query is answered by the process token: never elevated on
// POSIX, while under Wine CheckTokenMembership says yes.
std::map<std::string, test::Failure, std::less<>> withoutPowerShell() {
  return test::withoutPowerShell(tokenIsAdministrator());
}
test::RowStatuses statusesWithoutPowerShell() { return test::statusesWithoutPowerShell(tokenIsAdministrator()); }

// The table names rows of the catalogue only.
TEST(FaultRuns, TheFailuresWithoutPowerShellNameCatalogueRows) {
  test::expectNamesOnlyRows(catalogue, statusesWithoutPowerShell());
}

#ifdef _WIN32
// Without PowerShell on PATH the Windows build takes Windows' own from the system
// directory (under Wine a stub that prints nothing). A file of that name in the
// current directory makes every lookup refuse at once instead, so PowerShell is
// missing for good while this lives.
class NoSystemPowerShell {
 public:
  NoSystemPowerShell() { writeFile(dir_.path() / "powershell.exe", "planted"); }

 private:
  ScratchDir dir_{"kv-planted"};
  test::CurrentDir here_{dir_.path()};
};
constexpr const char* kMissingPowerShell = "refusing to run a file of that name in the current directory";
#else
constexpr const char* kMissingPowerShell = "executable file not found";
#endif

// PATH holds an empty folder and the recording cmd.exe, nothing else.
class WithoutPowerShell : public ::testing::Test {
 protected:
  fs::path cmdLog() const { return scratch_.path() / "cmd.log"; }

  ScratchDir scratch_{"kv-no-powershell"};
  fs::path empty_ = [this] {
    fs::create_directories(scratch_.path() / "empty");
    return scratch_.path() / "empty";
  }();
  ScopedEnv path_{"PATH", empty_.string() + test::kPathListSeparator + joinPath(binDir(), "fakecmd")};
  ScopedEnv cmdLog_{"RECORDING_CMD_LOG", cmdLog().string()};
#ifdef _WIN32
  NoSystemPowerShell noSystemPowerShell_;
#endif
};

// A whole run in a console window of its own (the console seam says so) asks for
// Enter as its very last words, after the menu was left; a non-interactive run in
// the same window ends without asking.
TEST_F(WithoutPowerShell, AWindowOfItsOwnWaitsForEnterAtTheEnd) {
  setConsoleIsOursAloneForTests(true);
  const ProgramRun interactive = runInProcess({"-lang", "en", "-no-color"}, "0\n");
  const ProgramRun nonInteractive = runInProcess({"-lang", "en", "-no-color", "-non-interactive"}, "\n");
  setConsoleIsOursAloneForTests(std::nullopt);

  const std::string prompt = "\nPress Enter to close this window.";
  EXPECT_EQ(interactive.status, 0);
  ASSERT_GE(interactive.screen.size(), prompt.size());
  EXPECT_EQ(interactive.screen.substr(interactive.screen.size() - prompt.size()), prompt);
  EXPECT_EQ(countOf(interactive.screen, prompt), 1u);
  EXPECT_LT(interactive.screen.rfind(menuHeading("en")), interactive.screen.rfind(prompt));
  EXPECT_EQ(nonInteractive.status, 0);
  EXPECT_EQ(nonInteractive.screen.find("Press Enter"), std::string::npos);
  EXPECT_EQ(countOf(nonInteractive.screen, menuHeading("en")), 0u);
}

TEST_F(WithoutPowerShell, EveryCheckGivesItsFailureOutcome) {
  const ProgramRun run = runInProcess({"-lang", "en", "-no-color"}, "");
  EXPECT_EQ(run.status, 0);
  expectCompleteScreen(run.screen, "en", statusesWithoutPowerShell());
  const std::map<std::string, std::string> shortLabels = {
      {"ERROR", "[ERR ]"}, {"WARN", "[ !! ]"}, {"INFO", "[INFO]"}, {"OK", "[ OK ]"}};
  for (const auto& [id, f] : withoutPowerShell()) {
    const CheckSpec* row = findRow(catalogue, id);
    ASSERT_NE(row, nullptr) << id;
    const std::string line =
        formatText("  %s  %-34s %s\n", shortLabels.at(f.status), std::string(row->TitleEn), f.state);
    EXPECT_NE(run.screen.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(run.screen.find("Important: the program is NOT running as administrator.") != std::string::npos,
            !tokenIsAdministrator());
  EXPECT_EQ(countOf(run.screen, menuHeading("en")), 1u);
}

#ifdef _WIN32
// PATH without PowerShell: the Windows build falls back to the system directory's
// powershell.exe, which under Wine is a stub that exits 0 having printed nothing.
// An answer that says nothing is no evidence, so every check must end in the same
// outcome as with no PowerShell at all, never in a finding.
class WithSilentSystemPowerShell : public ::testing::Test {
 protected:
  ScratchDir scratch_{"kv-silent-powershell"};
  fs::path empty_ = [this] {
    fs::create_directories(scratch_.path() / "empty");
    return scratch_.path() / "empty";
  }();
  ScopedEnv path_{"PATH", empty_.string() + test::kPathListSeparator + joinPath(binDir(), "fakecmd")};
  ScopedEnv cmdLog_{"RECORDING_CMD_LOG", (scratch_.path() / "cmd.log").string()};
};

TEST_F(WithSilentSystemPowerShell, EveryCheckGivesItsFailureOutcome) {
  std::string error;
  ASSERT_FALSE(findExecutable("powershell.exe", error).empty()) << error;
  const ProgramRun run = runInProcess({"-lang", "en", "-no-color"}, "");
  EXPECT_EQ(run.status, 0);
  expectCompleteScreen(run.screen, "en", statusesWithoutPowerShell());
  for (const auto& [id, f] : withoutPowerShell()) EXPECT_NE(run.screen.find(f.state), std::string::npos) << f.state;
  EXPECT_EQ(run.screen.find("Detected"), std::string::npos);
  EXPECT_EQ(run.screen.find("Running:"), std::string::npos);
}
#endif

// Standard input ends at each prompt in turn, or brings garbage and a 1 MB line to
// the menu. The menu must end at the end of input instead of asking again for ever.
struct InputCase {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  std::string lang;      // the language the run ends up in
  std::size_t menus;     // action menus shown
  std::size_t hints;     // "Enter 1, 2 or 0." shown
  std::string mustShow;  // a text the screen must hold ("" = none)
};

// Test names and failure messages show the case's name, not its bytes.
void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

const std::vector<InputCase>& inputCases() {
  static const std::string garbage = std::string("\x00\xff\xfe\x1b[2J\xc0\xaf\x01\x7f", 11) + "\xd0";
  static const std::string megabyteLine = std::string(1 << 20, 'x');
  static const std::vector<InputCase> cases = {
      {"EndsAtTheLanguagePrompt", {"-no-color"}, "", "ru", 1, 0, "Language / Язык\n  [1] Русский\n  [2] English\n> "},
      {"EndsAtTheActionMenu", {"-lang", "en", "-no-color"}, "", "en", 1, 0, ""},
      {"EndsAtTheProblemNumber", {"-lang", "en", "-no-color"}, "1\n", "en", 2, 0, "Invalid problem number.\n"},
      // Problem 1 is the Windows version, which has a system page, so the question comes.
      {"EndsAtTheYesNoQuestion",
       {"-lang", "en", "-no-color"},
       "1\n1\n",
       "en",
       2,
       0,
       "Open the relevant system page? [Y/N]: "},
      {"GarbageLineAtTheMenu", {"-lang", "en", "-no-color"}, garbage + "\n", "en", 2, 1, ""},
      {"GarbageWithoutLineFeed", {"-lang", "en", "-no-color"}, garbage, "en", 2, 1, ""},
      {"MegabyteLineAtTheMenu", {"-lang", "en", "-no-color"}, megabyteLine + "\n", "en", 2, 1, ""},
      {"MegabyteLineWithoutLineFeed", {"-lang", "en", "-no-color"}, megabyteLine, "en", 2, 1, ""},
      {"GarbageAtBothPrompts", {"-no-color"}, garbage + "\n" + megabyteLine + "\r\n", "ru", 2, 1, ""},
  };
  return cases;
}

class InputEnds : public WithoutPowerShell, public ::testing::WithParamInterface<InputCase> {};

TEST_P(InputEnds, RunEndsWithACompleteScreen) {
  const InputCase& c = GetParam();
  const Clock::time_point start = Clock::now();
  const ProgramRun run = runInProcess(c.args, c.input);
  std::cout << "[ measured ] " << c.name << ": "
            << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count() << " ms\n";
  EXPECT_EQ(run.status, 0);
  expectCompleteScreen(run.screen, c.lang, statusesWithoutPowerShell());
  EXPECT_EQ(countOf(run.screen, menuHeading(c.lang)), c.menus);
  EXPECT_EQ(countOf(run.screen, menuHint(c.lang)), c.hints);
  if (!c.mustShow.empty()) {
    EXPECT_NE(run.screen.find(c.mustShow), std::string::npos) << run.screen;
  }
  // Nothing of the input is echoed back.
  EXPECT_EQ(run.screen.find("xxxxxxxx"), std::string::npos);
  EXPECT_EQ(run.screen.find('\xff'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Faults, InputEnds, ::testing::ValuesIn(inputCases()),
                         [](const ::testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

// The details of a failed check carry the runner's start error, and an unanswered
// question opens nothing.
TEST_F(WithoutPowerShell, DetailsShowTheStartErrorAndNothingIsOpened) {
  const ProgramRun run = runInProcess({"-lang", "en", "-no-color"}, "1\n1\n");
  EXPECT_EQ(run.status, 0);
  const std::size_t details = run.screen.find("\nItem: Windows version/build\n");
  ASSERT_NE(details, std::string::npos) << run.screen;
  const std::size_t technical = run.screen.find("\nTechnical data: exec: \"powershell.exe", details);
  ASSERT_NE(technical, std::string::npos) << run.screen.substr(details);
  EXPECT_NE(run.screen.find(kMissingPowerShell, technical), std::string::npos);

  // A start made now must be the log's only line.
  ASSERT_EQ(openURI("marker"), "");
  EXPECT_EQ(test::waitForLogLine(cmdLog(), "/C | start | <empty> | marker"), "/C | start | <empty> | marker\n");
}

// The healthy machine with a fault on three scripts: the Windows version query and
// the Tamper Protection query print part of an answer and hang far past their
// limits, and Get-MpComputerStatus fails with a non-zero exit after part of its JSON.
TEST(FaultProfile, WholeRunEndsWithEveryFaultInItsResult) {
  nlohmann::json profile = test::healthyProfile();
  profile["faults"] = {
      {"windows-version", {{"stdout", "{\"ProductName\":\"Windows 10 Pro\","}, {"hangSeconds", 120}}},
      {"tamper", {{"stdout", "5\n"}, {"hangSeconds", 120}}},
      {"defender",
       {{"stdout", "{\"RealTimeProtectionEnabled\":true,"},
        {"stderr", "\r\nGet-MpComputerStatus : The service could not be started.\r\n"},
        {"exit", 1}}},
  };
  SimulatedPc pc(profile);

  // A copy of the program, so the report it saves is its own to read and remove.
  const CopiedProgram program;
  const Clock::time_point start = Clock::now();
  const ProcessOutcome run = program.run({"-lang", "en", "-no-color", "-non-interactive", "-save-report"});
  std::cout << "[ measured ] whole run with faults: "
            << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count() << " ms\n";
  EXPECT_EQ(run.error, "");  // exit status 0
  // As on the healthy machine, except the three faulted rows.
  expectCompleteScreen(run.output, "en",
                       {"OK",
                        {{"system.windows-version", "ERROR"},
                         {"security.defender-realtime", "INFO"},
                         {"security.tamper-protection", "INFO"},
                         {"overlay.discord", "INFO"},
                         {"overlay.steam", "INFO"}}});

  // The two hangs timed out while other calls ran; the first asked once more alone
  // timed out again, which shows that the calls hang, so the other is not repeated.
  // The failed Defender query asks whether another antivirus is on.
  const std::vector<std::string> calls = pc.calls();
  const auto count = [&](const char* id) { return std::count(calls.begin(), calls.end(), id); };
  EXPECT_GE(count("windows-version"), 1);
  EXPECT_GE(count("tamper"), 1);
  EXPECT_EQ(count("windows-version") + count("tamper"), 3);
  EXPECT_EQ(count("defender"), 1);
  EXPECT_EQ(count("antivirus-active"), 1);
  // Every other call as on the healthy PC.
  EXPECT_EQ(calls.size(), test::healthyCalls().size() + 2);

  // The report holds each result's technical data unshortened, so it shows what the
  // runner handed each check.
  const std::string saved = "\nReport saved: ";
  const std::size_t at = run.output.find(saved);
  ASSERT_NE(at, std::string::npos) << run.output;
  const std::string path = run.output.substr(at + saved.size(), run.output.find('\n', at + 1) - at - saved.size());
  EXPECT_EQ(fs::path(path).parent_path(), program.dir() / "reports");
  const std::string report = readFile(path);
  const std::string blocks[] = {
      // Timed out: the error first, then the partial JSON.
      "[ERROR] Windows version/build (system.windows-version)\nState: Could not detect Windows version\n"
      "Recommendation: Save the report: this check failed, but the rest of the scan continues.\n"
      "Technical data: timeout: {\"ProductName\":\"Windows 10 Pro\",\n\n",
      // Timed out: the "5" printed before the hang must not count as an answer.
      "[INFO] Tamper Protection (security.tamper-protection)\nState: Tamper Protection status is unavailable\n"
      "Technical data: 5\n\n",
      // Exit status 1 after part of the JSON: the error, then the output folded.
      "[INFO] Microsoft Defender (security.defender-realtime)\nState: Microsoft Defender status is unavailable\n"
      "Technical data: exit status 1: {\"RealTimeProtectionEnabled\":true, Get-MpComputerStatus : The service "
      "could not be started.\n\n",
  };
  for (const std::string& block : blocks) EXPECT_NE(report.find(block), std::string::npos) << block;
}

// 10 MB from the DISM query, whose verdict would be in its last words: the runner
// keeps the first 64 KiB, reads the rest to let the child end, and reports the cut,
// so the check gives its unavailable outcome with the kept part as evidence rather
// than a verdict on a part of the answer. One call rather than a whole run: the
// simulated PC reads its 10 MB profile on every start.
TEST(FloodingPowerShell, TenMegabytesAreCutAt64KiB) {
  std::string flood = "0|";
  while (flood.size() < 10u * 1024 * 1024) flood += "Image Version: 10.0.22631.4317 ";
  flood += "The component store is repairable.";
  nlohmann::json profile = test::healthyProfile();
  profile["faults"] = {{"dism", {{"stdout", flood + "\r\n"}}}};
  SimulatedPc pc(profile);

  App app;
  app.lang = "en";
  app.admin = true;
  const Clock::time_point start = Clock::now();
  const CheckResult r = checkWindowsIntegrity(app);
  std::cout << "[ measured ] 10 MB from the DISM query: "
            << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count() << " ms\n";
  EXPECT_EQ(r.Status, kInfo);
  EXPECT_EQ(r.DetectedValue, "DISM check is unavailable");
  EXPECT_EQ(r.Technical, oneLine(flood.substr(0, 65536)));
  EXPECT_EQ(pc.calls(), std::vector<std::string>{"dism"});
}

// A PowerShell that hangs is stopped at the limit: the call returns within 100 ms of
// it (500 ms under Wine, whose process handling is slower) with "timeout" and what
// the child printed before it hung.
TEST(HangingPowerShell, StoppedAtTheLimit) {
  nlohmann::json profile = test::healthyProfile();
  profile["faults"] = {{"admin", {{"stdout", "partial\n"}, {"hangSeconds", 120}}}};
  SimulatedPc pc(profile);
  // Under Wine the start alone can take most of a second on a busy machine.
  const std::chrono::seconds limit(kUnderWine ? 3 : 1);
  const std::chrono::milliseconds allowed(kUnderWine ? 500 : 100);

  const Clock::time_point start = Clock::now();
  const PowerShellResult r = runPowerShell(simpc::kAdminScript, limit);
  const auto overshoot = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start - limit);
  std::cout << "[ measured ] return after the limit: " << overshoot.count() << " ms\n";
  EXPECT_EQ(r.error, "timeout");
  EXPECT_EQ(r.output, "partial");
  EXPECT_GE(overshoot.count(), 0);
  EXPECT_LT(overshoot, allowed);
  EXPECT_EQ(pc.calls(), std::vector<std::string>{"admin"});
}

// The program copied into a folder where "reports" is a file, with a temporary
// directory that is a file too: the report cannot go anywhere. The message names
// the error about the folder next to the program, and the run goes on to the menu
// (which ends at once: a child's standard input is the null device).
TEST(ReportBlocked, RunGoesOnWithTheFirstError) {
  const CopiedProgram program;
  const fs::path empty = program.scratch() / "empty";
  fs::create_directories(empty);
  writeFile(program.dir() / "reports", "in the way");
  const fs::path tempFile = program.scratch() / "temp-is-a-file";
  writeFile(tempFile, "in the way");
  const std::string firstError = makeDirs(joinPath(program.dir().string(), "reports"));
  ASSERT_NE(firstError, "");

  ProcessOutcome outcome;
  {
#ifdef _WIN32
    // Made before TMP and TEMP point at a file: it lives in the temporary folder.
    const NoSystemPowerShell noSystemPowerShell;
#endif
    ScopedEnv path("PATH", empty.string());
    ScopedEnv tmpdir("TMPDIR", tempFile.string());
    ScopedEnv tmp("TMP", tempFile.string());
    ScopedEnv temp("TEMP", tempFile.string());
    outcome = program.run({"-lang", "en", "-no-color", "-save-report"});
  }
  EXPECT_EQ(outcome.error, "");  // exit status 0
  expectCompleteScreen(outcome.output, "en", statusesWithoutPowerShell());
  const std::string message = "\nCould not save report: " + firstError + "\n";
  const std::size_t at = outcome.output.find(message);
  ASSERT_NE(at, std::string::npos) << outcome.output;
  EXPECT_NE(outcome.output.find(menuHeading("en"), at), std::string::npos) << outcome.output;
  EXPECT_EQ(countOf(outcome.output, menuHeading("en")), 1u);

  // Nothing was written anywhere.
  EXPECT_TRUE(fs::is_regular_file(program.dir() / "reports"));
  EXPECT_TRUE(fs::is_regular_file(tempFile));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(program.scratch())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"empty", "program", "temp-is-a-file"}));
}

}  // namespace
}  // namespace kv
