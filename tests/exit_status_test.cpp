// The exit status a script asks for (-exit-status, -require), the options that name
// readiness lines and a report folder, and whole runs that end with those statuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/entry.h"
#include "app/exit_status.h"
#include "app/options.h"
#include "platform/host.h"
#include "platform/input.h"
#include "platform/paths.h"
#include "results/results.h"
#include "test_support.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// Ties the exit status to what was asked for at three levels: matching a given name to a readiness
// line, choosing a status from a request and a set of verdicts, and running the entire program on
// a simulated PC. Parsed options hold the lines' full names, the same spelling the verdicts are
// keyed by, so the name tests underpin the status tests. The whole runs take the status and the
// screen text from one call of runProgram, after the search path and environment variables have
// been pointed at the simulated commands and a profile.
TEST(ExitStatus, LineNamesAnswerByFullNameOrLastWords) {
  const std::vector<std::string> lines = readinessLineNames();
  // "Arena" is a full name here and also the last word of two other names, so "arena" finds one
  // line only if full names are tried before last words.
  const std::vector<std::string> overlapping = {"Arena", "Big Arena", "Small Arena", "Riot Vanguard"};
  const struct {
    std::string_view given;
    // Points at one of the two lists above, which outlive the table, so each row can choose the
    // names it is matched against.
    const std::vector<std::string>* names;
    std::optional<std::string> line;
  } cases[] = {
      {"FACEIT", &lines, "FACEIT"},
      {"  faceit ", &lines, "FACEIT"},
      {"Vanguard", &lines, "Riot Vanguard"},
      {"riot VANGUARD", &lines, "Riot Vanguard"},
      {"BattlEye", &lines, "BattlEye"},
      {"easyanticheat", &lines, "EasyAntiCheat"},
      {"Eye", &lines, std::nullopt},       // part of a word is no name
      {"guard", &lines, std::nullopt},     // nor is the end of a word
      {"Riot", &lines, std::nullopt},      // nor its first word
      {"", &lines, std::nullopt},          // nor nothing
      {"Valorant", &lines, std::nullopt},  // a game, not a line
      {"arena", &overlapping, "Arena"},    // a full name wins over other lines' last words
      {"big arena", &overlapping, "Big Arena"},
      {"vanguard", &overlapping, "Riot Vanguard"},
  };
  for (const auto& c : cases) {
    // The brackets make an empty name, or one with spaces around it, visible in a failure message.
    EXPECT_EQ(readinessLineNamed(c.given, *c.names), c.line) << "[" << c.given << "]";
  }
  // Last words shared by two lines name neither.
  EXPECT_EQ(readinessLineNamed("arena", std::vector<std::string>{"Big Arena", "Small Arena"}), std::nullopt);
}

TEST(ExitStatus, EachRequestGivesItsStatus) {
  // Holds each of the three verdicts, with a second ready line so that a request naming two lines
  // can be ready throughout.
  const std::vector<LineVerdict> verdicts = {{"FACEIT", Verdict::Ready},
                                             {"Riot Vanguard", Verdict::NotReady},
                                             {"BattlEye", Verdict::CannotTell},
                                             {"EasyAntiCheat", Verdict::Ready}};
  using Names = std::vector<std::string>;
  const struct {
    const char* name;
    // The values stand in this order: -exit-status given, the lines named by -require, a report
    // folder asked for. {true, {}, false} is therefore -exit-status alone.
    ExitRequest request;
    bool problems;
    // Counts only when the request's third value is true; with it false, an unsaved report still
    // gives kExitDone.
    bool saved;
    int status;
  } cases[] = {
      {"no request, problems listed: as always", {}, true, false, kExitDone},
      {"-exit-status, nothing listed", {true, {}, false}, false, true, kExitDone},
      {"-exit-status, problems listed", {true, {}, false}, true, true, kExitProblemsListed},
      {"-require a ready line", {false, Names{"FACEIT"}, false}, true, true, kExitDone},
      {"-require every ready line", {false, Names{"EasyAntiCheat", "FACEIT"}, false}, true, true, kExitDone},
      {"-require a line not ready", {false, Names{"Riot Vanguard"}, false}, false, true, kExitNotReady},
      {"-require a line that cannot tell", {false, Names{"BattlEye"}, false}, false, true, kExitCannotTell},
      {"not ready wins over cannot tell, in either order",
       {false, Names{"BattlEye", "Riot Vanguard"}, false},
       false,
       true,
       kExitNotReady},
      {"not ready wins over cannot tell, named first",
       {false, Names{"Riot Vanguard", "BattlEye"}, false},
       false,
       true,
       kExitNotReady},
      {"a line with no verdict cannot tell", {false, Names{"Elsewhere"}, false}, false, true, kExitCannotTell},
      {"-require decides over -exit-status", {true, Names{"FACEIT"}, false}, true, true, kExitDone},
      {"a report folder that took the report", {false, {}, true}, false, true, kExitDone},
      {"a report folder that did not", {false, {}, true}, false, false, kExitReportNotSaved},
      {"a lost report comes before readiness", {true, Names{"Riot Vanguard"}, true}, true, false, kExitReportNotSaved},
      {"a report not asked into a folder does not count", {true, {}, false}, false, false, kExitDone},
  };
  for (const auto& c : cases) {
    // The rows fix an order of precedence: a report lost from its folder, then a required line not
    // ready, then one that cannot tell, and the listed problems only when no line is required.
    // With -exit-status, a ready FACEIT required and problems listed, the answer is kExitDone,
    // because the required line has already decided it.
    EXPECT_EQ(finishedRunStatus(c.request, c.problems, verdicts, c.saved), c.status) << c.name;
  }
}

TEST(ExitStatus, CommandLineNamesLinesAndAFolder) {
  const struct {
    std::vector<std::string> args;
    int status;  // -1: parsed, no exit
    // Full names in the order asked, whatever spelling was given: "faceit" then "Vanguard" becomes
    // FACEIT, Riot Vanguard.
    std::vector<std::string> require;
    bool exitStatus;
    std::string reportDir;
    bool pcName;
  } cases[] = {
      {{"-require", "faceit", "--require=Vanguard"}, -1, {"FACEIT", "Riot Vanguard"}, false, "", false},
      {{"-require", "FACEIT", "-require", " faceit "}, -1, {"FACEIT"}, false, "", false},  // asked once
      {{"-exit-status", "-report-dir", "\\\\server\\kv", "-report-pc-name"}, -1, {}, true, "\\\\server\\kv", true},
      {{"-report-dir=D:\\reports", "-exit-status=false"}, -1, {}, false, "D:\\reports", false},
      {{"-require", "Valorant"}, kExitCommandLine, {}, false, "", false},
      {{"-require="}, kExitCommandLine, {}, false, "", false},
      {{"-require"}, kExitCommandLine, {}, false, "", false},
      {{"-report-dir="}, kExitCommandLine, {}, false, "", false},
      {{"-report-pc-name=maybe"}, kExitCommandLine, {}, false, "", false},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += "[" + a + "]";
    const ParsedCommandLine p = parseCommandLine(c.args);
    // Rows that end in an exit compare the status alone; their remaining columns are only filler.
    if (c.status >= 0) {
      EXPECT_TRUE(p.exit) << line;
      EXPECT_EQ(p.exitStatus, c.status) << line;
      continue;
    }
    // Stops the test at a row that was wrongly refused, since its options would say nothing
    // useful.
    ASSERT_FALSE(p.exit) << line << p.errorText;
    EXPECT_EQ(p.options.require, c.require) << line;
    EXPECT_EQ(p.options.exitStatus, c.exitStatus) << line;
    EXPECT_EQ(p.options.reportDir, c.reportDir) << line;
    EXPECT_EQ(p.options.reportPcName, c.pcName) << line;
  }

  // An unknown name is told with every name the program knows.
  const ParsedCommandLine unknown = parseCommandLine({"-require", "Valorant"});
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(unknown.errorText.rfind("unknown readiness line for -require: \"Valorant\" (the lines: ", 0), 0u)
      << unknown.errorText;
  // Later lines are cut off so that a name appearing there cannot satisfy the check. Without a
  // line break the whole text is kept.
  const std::string firstLine = unknown.errorText.substr(0, unknown.errorText.find('\n'));
  for (const std::string& name : readinessLineNames()) {
    EXPECT_NE(firstLine.find(name), std::string::npos) << name;
  }
}

TEST(ExitStatus, HelpListsEveryOptionAndStatusInBothLanguages) {
  for (const char* asks : {"-h", "/?"}) {
    const ParsedCommandLine p = parseCommandLine({asks});
    ASSERT_TRUE(p.exit);
    EXPECT_EQ(p.exitStatus, 0);
    // The parts include their line breaks and tabs, so the layout of an option and its two
    // descriptions is checked too. Their order in the help is not.
    for (const char* part :
         {"  -exit-status\n    \texit status 1 when problems are listed\n    \tкод завершения 1, если найдены "
          "проблемы\n",
          "  -require string\n", "  -report-dir string\n", "  -report-pc-name\n",
          "  -h\n    \tshow this list (also -help and /?)\n    \tпоказать этот список (также -help и /?)\n",
          "  -lang string\n    \tlanguage: ru or en\n    \tязык: ru или en\n",
          "  3  -require: a named line is not ready", "  4  -require: none not ready, one cannot tell",
          "  5  -report-dir: the report was not saved"}) {
      EXPECT_NE(p.errorText.find(part), std::string::npos) << asks << " misses " << part;
    }
  }
}

// Whole runs on simulated PCs, as a venue's script starts them: the status agrees
// with the readiness block on the screen.
struct ScriptRunCase {
  // The file name of a profile in the profiles folder, without ".json".
  const char* profile;
  std::vector<std::string> options;
  int status;
  // A text ending in a line break must finish its screen line there, while one ending in a colon
  // leaves the reason after it open.
  std::vector<std::string> screenLines;  // the readiness lines the status rests on
};

TEST(ScriptRuns, StatusFollowsTheReadinessBlock) {
  const std::string bin = test::binDir();
  const test::ScopedPathPrefix path(joinPath(bin, "simpc") + test::kPathListSeparator + joinPath(bin, "fakecmd"));
  const ScriptRunCase cases[] = {
      {"tweaked-build", {"-require", "Vanguard"}, kExitDone, {"  • Riot Vanguard  ready;"}},
      {"tweaked-build",
       {"-require", "battleye", "-require", "FACEIT"},
       kExitNotReady,
       {"  • BattlEye       ready\n", "  • FACEIT         not ready: "}},
      {"tweaked-build",
       {"-require", "EasyAntiCheat", "-require", "BattlEye"},
       kExitCannotTell,
       {"  • EasyAntiCheat  cannot tell: ", "  • BattlEye       ready\n"}},
      {"old-laptop", {"-exit-status"}, kExitProblemsListed, {"What should be fixed or checked:"}},
      {"old-laptop", {}, kExitDone, {"What should be fixed or checked:"}},  // no request: 0 as always
  };

  for (const ScriptRunCase& c : cases) {
    // A new folder for each case keeps one run's command log apart from the next.
    const test::ScratchDir scratch("kv-script-run");
    const test::ScopedEnv profile("SIMULATED_PC_PROFILE",
                                  joinPath(joinPath(bin, "profiles"), std::string(c.profile) + ".json"));
    const test::ScopedEnv cmdLog("RECORDING_CMD_LOG", (scratch.path() / "cmd.log").string());
    // The expected texts are English and span several columns, so the language is fixed and colour
    // is turned off.
    std::vector<std::string> args = {"-lang", "en", "-non-interactive", "-no-color"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    // Has to exist before the program runs, or its output would be missed.
    test::ConsoleCapture capture;
    const int status = runProgram(args, textInput(""));
    const std::string screen = capture.text();
    SCOPED_TRACE(std::string(c.profile) + " " + (c.options.empty() ? "" : c.options.back()));
    EXPECT_EQ(status, c.status);
    for (const std::string& line : c.screenLines) EXPECT_NE(screen.find(line), std::string::npos) << screen;
  }
}

// -report-dir: the pair goes into the folder named, with the PC's name when asked
// for, and nowhere else; a folder that cannot take it is told and ends the run with
// its own status.
TEST(ScriptRuns, ReportFolderTakesThePairOrTheRunFails) {
  const std::string bin = test::binDir();
  const test::ScopedPathPrefix path(joinPath(bin, "simpc") + test::kPathListSeparator + joinPath(bin, "fakecmd"));
  const test::ScopedEnv profile("SIMULATED_PC_PROFILE", joinPath(joinPath(bin, "profiles"), "healthy.json"));
  const test::ScratchDir scratch("kv-report-dir");
  const test::ScopedEnv cmdLog("RECORDING_CMD_LOG", (scratch.path() / "cmd.log").string());
  // Neither level is created here, so the run itself must make both folders.
  const fs::path share = scratch.path() / "share" / "reports";

  const auto run = [](const std::vector<std::string>& options) {
    std::vector<std::string> args = {"-lang", "en", "-non-interactive"};
    args.insert(args.end(), options.begin(), options.end());
    test::ConsoleCapture capture;
    const int status = runProgram(args, textInput(""));
    // The text is copied into the pair while this run's capture still exists, so two runs never
    // share a screen.
    return std::make_pair(status, capture.text());
  };

  const auto [status, screen] = run({"-report-dir", share.string(), "-report-pc-name"});
  EXPECT_EQ(status, kExitDone) << screen;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(share)) names.push_back(entry.path().filename().string());
  // The test must stop here on any other count, because both names are used by index below.
  ASSERT_EQ(names.size(), 2u);
  const std::string tag = fileNameTag(computerName());
  // An empty tag would leave the prefix below with no PC name to prove.
  ASSERT_FALSE(tag.empty());
  for (const std::string& name : names) {
    EXPECT_EQ(name.rfind("kvor-checker-report-" + tag + "-", 0), 0u) << name;
    EXPECT_NE(screen.find(joinPath(share.string(), name)), std::string::npos) << screen;
  }
  // A directory is listed in no fixed order, so the JSON file is picked by its extension.
  const std::string json = test::readFile(share / (names[0].ends_with(".json") ? names[0] : names[1]));
  // Only the key and the opening quote are matched, as the value depends on the PC running the
  // test.
  EXPECT_NE(json.find("\"computer\": \""), std::string::npos);
  EXPECT_NE(json.find("\"scan_seconds\": "), std::string::npos);

  // A file where the folder should be: nothing is written anywhere, the run says so.
  const fs::path blocked = scratch.path() / "not-a-folder";
  test::writeFile(blocked, "in the way");
  // FACEIT is required as well, yet the status must still be the one for the unsaved report,
  // whatever the line's verdict.
  const auto [failed, failedScreen] = run({"-report-dir", blocked.string(), "-require", "FACEIT"});
  EXPECT_EQ(failed, kExitReportNotSaved);
  // The leading line break requires the message to start a line of its own.
  EXPECT_NE(failedScreen.find("\nCould not save report: "), std::string::npos) << failedScreen;
  EXPECT_EQ(test::readFile(blocked), "in the way");
}

}  // namespace
}  // namespace kv
