// The action menu, the problem picker and the details screen, driven by scripted
// input; the launch of system pages checked against the recording cmd.exe.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "checks/catalogue.h"
#include "platform/paths.h"
#include "results/results.h"
#include "results_test_support.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::ConsoleCapture;
using test::readFile;
using test::renderMarks;
using test::TwoLanguageResult;
using test::waitForLogLine;

using Clock = std::chrono::steady_clock;

Clock::time_point launchDeadline() { return Clock::now() + std::chrono::seconds(30); }

const std::vector<TwoLanguageResult>& menuScan() {
  static const std::string technical = std::string(498, 't') + "\r\n  Жz";
  static const std::vector<TwoLanguageResult> rows = {
      {"system.admin", "Права администратора", "Administrator rights", "Система", "System", kWarn,
       "Нет прав\nадминистратора", "Not   elevated", "Часть проверок требует прав.", "Some checks need elevation.",
       "Перезапустите программу.", "Restart as administrator.", "IsInRole=False"},
      {"security.tpm", "TPM", "TPM status", "Безопасность", "Security", kError, "", "", "", "", "", "", ""},
      {"virt.vbs", "VBS / Core Isolation", "VBS / Core Isolation", "Виртуализация", "Virtualization", kInfo,
       "Enabled and\n running", "Enabled and\n running", "Строка один\nстрока два", "Line one\nline two", "", "",
       technical, true},
      {"overlay.discord", "Discord", "Discord", "Оверлеи и фоновые приложения", "Overlays and background apps", kInfo,
       "Запущен", "Running", "", "", "", "", ""},
  };
  return rows;
}

const std::vector<TwoLanguageResult>& allFineScan() {
  static const std::vector<TwoLanguageResult> rows = {
      {"system.ram", "Оперативная память", "RAM amount", "Система", "System", kOK, "16 ГБ", "16 GB", "", "", "", "",
       ""},
  };
  return rows;
}

const std::string kDoubleRule = "════════════════════════════════════════════════════════════════════════════════════";
const std::string kSingleRule = "────────────────────────────────────────────────────────────────────────────────────";

// The menu before any report is saved, and once one is: then it is the menu as it
// always was, item for item.
const std::string kMenu = "\nChoose an action:\n  [1] Open a problem solution\n  [2] Save the report\n  [0] Exit\n> ";
const std::string kHint = "Enter 1, 2 or 0.\n";
const std::string kSavedMenu = "\nChoose an action:\n  [1] Open a problem solution\n  [0] Exit\n> ";
const std::string kSavedHint = "Enter 1 or 0.\n";
const std::string kList =
    "\n  [1] Administrator rights\n  [2] TPM status\n  [3] VBS / Core Isolation\nProblem number: ";
const std::string kInvalid = "Invalid problem number.\n";
const std::string kAdminDetails = "\n" + kDoubleRule + "\nISSUE DETAILS\n" + kSingleRule +
                                  "\nItem: Administrator rights\n"
                                  "State: Not elevated\n"
                                  "What it means: Some checks need elevation.\n"
                                  "What to do: Restart as administrator.\n"
                                  "Technical data: IsInRole=False\n";
const std::string kTpmDetails = "\n" + kDoubleRule + "\nISSUE DETAILS\n" + kSingleRule +
                                "\nItem: TPM status\n"
                                "Open the relevant system page? [Y/N]: ";
// The technical data folds to 502 bytes; the budget of 500 ends inside the "Ж", so
// the cut goes before it.
const std::string kVbsDetails = "\n" + kDoubleRule + "\nISSUE DETAILS\n" + kSingleRule +
                                "\nItem: VBS / Core Isolation\n"
                                "State: Enabled and running\n"
                                "What it means: Line one\nline two\n"
                                "Technical data: " +
                                std::string(498, 't') + " ...\n" + "Open the relevant system page? [Y/N]: ";

// Every test gets the recording cmd.exe first on PATH and a log of its own, so no
// real system page can open whatever the code under test does.
class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(joinPath(fakeCmdDir_, "cmd.exe"))) << "recording cmd.exe missing in " << fakeCmdDir_;
    useLog("default.log");
  }

  // Children started from now on append to this log.
  fs::path useLog(const std::string& name) {
    const fs::path log = scratch_.path() / name;
    test::setEnv("RECORDING_CMD_LOG", log.string());
    return log;
  }

  std::string runMenu(const std::vector<TwoLanguageResult>& rows, const std::string& input, const char* lang = "en",
                      bool noColor = true) {
    ReportSaving report = savingToScratch();
    return runMenu(rows, input, report, lang, noColor);
  }

  std::string runMenu(const std::vector<TwoLanguageResult>& rows, const std::string& input, ReportSaving& report,
                      const char* lang = "en", bool noColor = true) {
    App app = test::makeApp(lang, noColor, rows, input);
    ConsoleCapture out;
    actionMenu(app, report);
    return out.text();
  }

  // Saving as the program does, into this test's scratch folder instead of beside
  // the test executable; every report saved is kept in saved_.
  ReportSaving savingToScratch() {
    ReportSaving report;
    report.save = [this](const App& app) {
      const SavedReport saved =
          saveReportIn(app, (scratch_.path() / "exe").string(), (scratch_.path() / "tmp").string(),
                       LocalTime{2025, 3, 14, 9, 26, 53, 180});
      saved_.push_back(saved);
      return saved;
    };
    return report;
  }

  std::vector<SavedReport> saved_;

  test::ScratchDir scratch_{"kv-results-menu"};
  std::string fakeCmdDir_ = joinPath(test::binDir(), "fakecmd");
  test::ScopedPathPrefix path_{fakeCmdDir_};
  test::ScopedEnv log_{"RECORDING_CMD_LOG", std::nullopt};
};

struct SessionCase {
  const char* name;
  const char* input;
  std::string expected;
};

// Whole sessions in English without colour, from the first menu to leaving it.
const std::vector<SessionCase>& sessions() {
  static const std::vector<SessionCase> cases = {
      {"EndOfInputAtMenu", "", kMenu},
      {"EmptyLineLeaves", "\n1\n", kMenu},
      {"ZeroLeaves", "0\n1\n", kMenu},
      {"OneWithSpacesAndCarriageReturn", " 1 \r\n1\n0\n", kMenu + kList + kAdminDetails + kMenu},
      {"OtherChoicesGetTheHint", "01\n1 1\n3\nx\n-0\n0\n",
       kMenu + kHint + kMenu + kHint + kMenu + kHint + kMenu + kHint + kMenu + kHint + kMenu},
      {"EndOfInputAtProblemPrompt", "1\n", kMenu + kList + kInvalid + kMenu},
      {"NumberTooLargeThenExit", "1\n4\n0\n", kMenu + kList + kInvalid + kMenu},
      {"NoSecondAttemptAtTheNumber", "1\nabc\n3\n", kMenu + kList + kInvalid + kMenu + kHint + kMenu},
      {"EndOfInputAtQuestion", "1\n2\n", kMenu + kList + kTpmDetails + kMenu},
      {"NoAnswerThenExit", "1\n+2\nn\n0\n", kMenu + kList + kTpmDetails + kMenu},
      {"ProblemWithoutTargetAsksNothing", "1\n1\n1\n0\n\n",
       kMenu + kList + kAdminDetails + kMenu + kList + kInvalid + kMenu},
      {"FoldedStateCutTechnicalData", "1\n3\nno\n", kMenu + kList + kVbsDetails + kMenu},
  };
  return cases;
}

TEST_F(MenuTest, ScriptedSessionsPrintExactly) {
  const fs::path log = useLog("sessions.log");
  for (const SessionCase& c : sessions()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(runMenu(menuScan(), c.input), c.expected);
  }
  EXPECT_TRUE(saved_.empty());  // no session chose [2]
  // Only "no" answers and unanswered questions above: nothing may have been started.
  // A marker launched last must be the log's only line once it has arrived.
  ASSERT_EQ(openURI("marker"), "");
  EXPECT_EQ(waitForLogLine(log, "/C | start | <empty> | marker", launchDeadline()), "/C | start | <empty> | marker\n");
}

// Without problems there is no solution to open: the item is not offered and its
// number gets the hint naming what is there. The problem picker itself still says
// there is nothing to pick.
TEST_F(MenuTest, NoProblemsToChoose) {
  const std::string menu = "\nChoose an action:\n  [2] Save the report\n  [0] Exit\n> ";
  EXPECT_EQ(runMenu(allFineScan(), "1\n0\n"), menu + "Enter 2 or 0.\n" + menu);
  EXPECT_EQ(runMenu(allFineScan(), "1\n", "ru", false),
            renderMarks("\nВыберите действие:\n  [2] Сохранить отчёт\n  [0] Выйти\n⟦32;1|> ⟧"
                        "⟦33;1|Введите 2 или 0.⟧\n"
                        "\nВыберите действие:\n  [2] Сохранить отчёт\n  [0] Выйти\n⟦32;1|> ⟧",
                        true));
  // Saved as well: leaving is all there is.
  ReportSaving saved{.saved = true, .save = {}};
  const std::string exitOnly = "\nChoose an action:\n  [0] Exit\n> ";
  EXPECT_EQ(runMenu(allFineScan(), "1\n2\n\n", saved), exitOnly + "Enter 0.\n" + exitOnly + "Enter 0.\n" + exitOnly);
  ReportSaving savedRu{.saved = true, .save = {}};
  EXPECT_EQ(runMenu(allFineScan(), "1\n", savedRu, "ru"),
            "\nВыберите действие:\n  [0] Выйти\n> Введите 0.\n\nВыберите действие:\n  [0] Выйти\n> ");
  EXPECT_TRUE(saved_.empty());

  App app = test::makeApp("en", true, allFineScan(), "1\n");
  ConsoleCapture out;
  problemMenu(app);
  EXPECT_EQ(out.text(), "No selectable problems were found.\n");
  EXPECT_EQ(app.reader->readLine(), "1");  // nothing was asked
}

// [2] saves the report as -save-report does, says where in the same words, and is
// gone from the menu from then on; its number then gets the hint. The report on
// disk is the one the program writes.
TEST_F(MenuTest, SaveTheReportOnceFromTheMenu) {
  struct Case {
    const char* lang;
    std::string menu, menuAfter, hint, heading;
  };
  const Case cases[] = {
      {"en", kMenu, kSavedMenu, kSavedHint, "KVOR VOZOVOD — DETAILED REPORT\n"},
      {"ru", "\nВыберите действие:\n  [1] Открыть решение проблемы\n  [2] Сохранить отчёт\n  [0] Выйти\n> ",
       "\nВыберите действие:\n  [1] Открыть решение проблемы\n  [0] Выйти\n> ", "Введите 1 или 0.\n",
       "KVOR VOZOVOD — ПОДРОБНЫЙ ОТЧЁТ\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    saved_.clear();
    ReportSaving report = savingToScratch();
    const std::string text = runMenu(menuScan(), "2\n2\n0\n", report, c.lang);
    ASSERT_EQ(saved_.size(), 1u);
    const SavedReport& saved = saved_.front();
    ASSERT_EQ(saved.error, "");
    EXPECT_TRUE(report.saved);

    App app = test::makeApp(c.lang, true, menuScan());
    ConsoleCapture outcome;
    printSaveOutcome(app, saved);
    EXPECT_EQ(text, c.menu + outcome.text() + c.menuAfter + c.hint + c.menuAfter);
    EXPECT_NE(outcome.text().find(saved.path), std::string::npos) << outcome.text();
    EXPECT_NE(outcome.text().find(saved.jsonPath), std::string::npos) << outcome.text();
    EXPECT_EQ(fs::path(saved.path).parent_path(), scratch_.path() / "exe" / "reports");
    const std::string report_text = readFile(saved.path);
    EXPECT_EQ(report_text.substr(0, c.heading.size()), c.heading);
    EXPECT_FALSE(readFile(saved.jsonPath).empty());
  }
}

// A save that fails says why, as -save-report does, and the item stays for another try.
TEST_F(MenuTest, AFailedSaveKeepsTheItem) {
  int tries = 0;
  ReportSaving report;
  report.save = [&tries](const App&) {
    ++tries;
    return SavedReport{.path = "", .error = "disk full", .jsonPath = "", .jsonError = ""};
  };
  EXPECT_EQ(runMenu(menuScan(), "2\n2\n0\n", report),
            kMenu + "\nCould not save report: disk full\n" + kMenu + "\nCould not save report: disk full\n" + kMenu);
  EXPECT_EQ(tries, 2);
  EXPECT_FALSE(report.saved);
}

// A report saved before the menu (-save-report) leaves the menu as it always was.
TEST_F(MenuTest, AReportSavedBeforeIsNotOfferedAgain) {
  ReportSaving report = savingToScratch();
  App app = test::makeApp("en", true, menuScan());
  {
    ConsoleCapture out;
    EXPECT_TRUE(saveReportAndSay(app, report));
    ASSERT_EQ(saved_.size(), 1u);
    EXPECT_EQ(out.text(), "\nReport saved: " + saved_[0].path + "\nJSON report saved: " + saved_[0].jsonPath + "\n");
  }
  EXPECT_EQ(runMenu(menuScan(), "2\n1\n2\n0\n", report),
            kSavedMenu + kSavedHint + kSavedMenu + kList + kTpmDetails + kSavedMenu);
  EXPECT_EQ(saved_.size(), 1u);
}

TEST_F(MenuTest, RussianSessionWithColours) {
  const std::string menu =
      "\nВыберите действие:\n  [1] Открыть решение проблемы\n  [2] Сохранить отчёт\n  [0] Выйти\n⟦32;1|> ⟧";
  const std::string list =
      "\n  ⟦33;1|[1]⟧ Права администратора\n  ⟦33;1|[2]⟧ TPM\n  ⟦33;1|[3]⟧ VBS / Core Isolation\n"
      "⟦32;1|Номер проблемы: ⟧";
  const std::string expected = menu + list + "\n" + kDoubleRule + "\n⟦33;1|РАЗБОР ПРОБЛЕМЫ⟧\n" + kSingleRule +
                               "\nПункт: ⟦37;1|Права администратора⟧\n"
                               "Состояние: Нет прав администратора\n"
                               "Что это значит: Часть проверок требует прав.\n"
                               "Что сделать: Перезапустите программу.\n"
                               "Технические данные: IsInRole=False\n" +
                               menu + "⟦33;1|Введите 1, 2 или 0.⟧\n" + menu + list + "Неверный номер проблемы.\n" +
                               menu + list + "\n" + kDoubleRule + "\n⟦33;1|РАЗБОР ПРОБЛЕМЫ⟧\n" + kSingleRule +
                               "\nПункт: ⟦37;1|TPM⟧\n" + "Открыть подходящий системный раздел? [Y/N]: " + menu;
  EXPECT_EQ(runMenu(menuScan(), "1\n1\n9\n1\n0\n1\n2\nнет\n", "ru", false), renderMarks(expected, true));
}

struct NumberCase {
  const char* typed;
  int opens;  // the problem shown, or 0 for "Invalid problem number."
};

TEST_F(MenuTest, ProblemNumberParsing) {
  const NumberCase cases[] = {
      {"1", 1},
      {"+2", 2},
      {"02", 2},
      {"0003", 3},
      {"+0001", 1},
      {"0", 0},
      {"-0", 0},
      {"-1", 0},
      {"4", 0},
      {"abc", 0},
      {"", 0},
      {"+", 0},
      {"-", 0},
      {"2a", 0},
      {"1.0", 0},
      {"1 1", 0},
      {"++1", 0},
      {"0x1", 0},
      {"１", 0},  // a full-width digit is not a digit here
      {"9223372036854775807", 0},
      {"-9223372036854775808", 0},
      {"9223372036854775808", 0},
      // Numbers that would wrap around to a valid choice in a careless parser.
      {"18446744073709551617", 0},
      {"-18446744073709551615", 0},
      {"36893488147419103233", 0},
  };
  const char* const items[] = {"", "Item: Administrator rights\n", "Item: TPM status\n",
                               "Item: VBS / Core Isolation\n"};
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(std::string("typed: ") + c.typed);
    App app = test::makeApp("en", true, menuScan(), std::string(c.typed) + "\n\n");
    ConsoleCapture out;
    problemMenu(app);
    for (int i = 1; i <= 3; ++i) {
      EXPECT_EQ(out.text().find(items[i]) != std::string::npos, c.opens == i) << out.text();
    }
    EXPECT_EQ(out.text().find(kInvalid) != std::string::npos, c.opens == 0) << out.text();
  }
}

TEST_F(MenuTest, TechnicalDataIsCutAfter500Bytes) {
  struct Case {
    std::string technical;
    std::string shown;
  };
  const Case cases[] = {
      {std::string(500, 'a'), std::string(500, 'a')},
      {std::string(501, 'a'), std::string(500, 'a') + "..."},
      {std::string(250, 'b') + "\n\n\t " + std::string(249, 'b'), std::string(250, 'b') + " " + std::string(249, 'b')},
      {std::string(250, 'b') + "\n" + std::string(250, 'b'),
       std::string(250, 'b') + " " + std::string(249, 'b') + "..."},
      // The cut never splits a character: the Я that would straddle byte 500 goes whole.
      {std::string(499, 'c') + "Я", std::string(499, 'c') + "..."},
      {std::string(498, 'c') + "ЯЯ", std::string(498, 'c') + "Я..."},
  };
  for (const Case& c : cases) {
    App app = test::makeApp("en", true, {});
    CheckResult r;
    r.ID = "overlay.steam";  // no system page, so no question follows
    r.Title = "Steam";
    r.Technical = c.technical;
    ConsoleCapture out;
    showProblemSolution(app, r);
    EXPECT_EQ(out.text(), "\n" + kDoubleRule + "\nISSUE DETAILS\n" + kSingleRule +
                              "\nItem: Steam\nTechnical data: " + c.shown + "\n");
  }
}

// A problem that holds readiness lines back says so in its details, after what to
// do: the words the findings gave the picked entry.
TEST_F(MenuTest, DetailsNameTheLinesTheProblemHoldsBack) {
  App app = test::makeApp("en", true, menuScan(), "1\n");
  ASSERT_EQ(app.findings.problems.size(), 3u);
  app.findings.problems[0].Readiness = "Needed by FACEIT: restart as administrator.";
  ConsoleCapture out;
  problemMenu(app);
  const std::string want =
      "What to do: Restart as administrator.\nNeeded by FACEIT: restart as administrator.\nTechnical data: ";
  EXPECT_NE(out.text().find(want), std::string::npos) << out.text();
}

// On a console each text of the details wraps at words under its own first
// character, no line reaching the last column; a label that leaves no room leaves
// its text as it is.
TEST_F(MenuTest, OnAConsoleTheDetailsWrapAtWords) {
  CheckResult r;
  r.ID = "overlay.steam";  // no system page, so no question follows
  r.Title = "Steam";
  r.DetectedValue = "Turned off: Kaspersky Free is\nthe active antivirus";
  r.Explanation = "Short.";
  r.Recommendation = "Nothing to do unless a game asks for it.";
  r.Technical = "RealTime=False, Antivirus=False, Engine=1.1.24030.4";
  const std::string head = "\n" + kDoubleRule + "\nISSUE DETAILS\n" + kSingleRule + "\nItem: Steam\n";
  {
    App app = test::makeApp("en", true, {});
    ConsoleCapture out(40);
    showProblemSolution(app, r);
    EXPECT_EQ(out.text(), head +
                              "State: Turned off: Kaspersky Free is\n"
                              "       the active antivirus\n"
                              "What it means: Short.\n"
                              "What to do: Nothing to do unless a game\n"
                              "            asks for it.\n"
                              "Technical data: RealTime=False,\n"
                              "                Antivirus=False,\n"
                              "                Engine=1.1.24030.4\n");
  }
  {
    App app = test::makeApp("en", true, {});
    ConsoleCapture out;  // redirected: one line each, as always
    showProblemSolution(app, r);
    EXPECT_EQ(out.text(), head +
                              "State: Turned off: Kaspersky Free is the active antivirus\n"
                              "What it means: Short.\n"
                              "What to do: Nothing to do unless a game asks for it.\n"
                              "Technical data: RealTime=False, Antivirus=False, Engine=1.1.24030.4\n");
  }
  App app = test::makeApp("ru", true, {});
  ConsoleCapture out(14);  // 13 columns usable: exactly "Что сделать: "
  showProblemSolution(app, r);
  EXPECT_NE(out.text().find("\nЧто сделать: Nothing to do unless a game asks for it.\n"), std::string::npos)
      << out.text();
  EXPECT_NE(out.text().find("\nТехнические данные: RealTime=False, Antivirus=False, Engine=1.1.24030.4\n"),
            std::string::npos)
      << out.text();
}

// Every yes answer starts cmd.exe /C start "" <target> once; every other answer
// starts nothing. All sessions run first and the detached children are then awaited
// together: each yes answer has a log of its own, the other answers share one log
// that must hold nothing but a marker started after the last of them.
TEST_F(MenuTest, YesAnswersOpenTheSystemPage) {
  const char* const yes[] = {"y", "Y", "yes", "YES", "Yes", "д", "Д", "да", "ДА", "Да"};
  const char* const no[] = {"n", "no", "нет", "ok", "y.", "", "yes please", "дa" /* Latin a */, "1", "yes!"};
  const std::string opened = "/C | start | <empty> | windowsdefender://coreisolation";
  const std::string marker = "/C | start | <empty> | marker";

  std::vector<fs::path> yesLogs;
  for (const char* answer : yes) {
    yesLogs.push_back(useLog(std::string("yes-") + std::to_string(yesLogs.size()) + ".log"));
    runMenu(menuScan(), std::string("1\n3\n") + answer + "\n0\n");
  }
  const fs::path noLog = useLog("no.log");
  for (const char* answer : no) runMenu(menuScan(), std::string("1\n3\n") + answer + "\n0\n");
  ASSERT_EQ(openURI("marker"), "");

  const Clock::time_point deadline = launchDeadline();
  for (std::size_t i = 0; i < std::size(yes); ++i) {
    SCOPED_TRACE(std::string("answer: ") + yes[i]);
    EXPECT_EQ(waitForLogLine(yesLogs[i], opened, deadline), opened + "\n");
  }
  EXPECT_EQ(waitForLogLine(noLog, marker, deadline), marker + "\n");
}

TEST_F(MenuTest, OpenURIPassesTheTargetAsOneArgumentAfterAnEmptyTitle) {
  const std::string targets[] = {"ms-settings:windowsupdate", "windowsdefender://devicesecurity",
                                 "C:\\Program Files\\Some App\\tool.msc", "appwiz.cpl"};
  std::vector<fs::path> logs;
  for (const std::string& target : targets) {
    logs.push_back(useLog("target-" + std::to_string(logs.size()) + ".log"));
    ASSERT_EQ(openURI(target), "") << target;
  }
  const Clock::time_point deadline = launchDeadline();
  for (std::size_t i = 0; i < std::size(targets); ++i) {
    const std::string line = "/C | start | <empty> | " + targets[i];
    EXPECT_EQ(waitForLogLine(logs[i], line, deadline), line + "\n");
  }
}

// While it lives, no cmd.exe can be started: PATH holds only an empty folder, and
// on Windows, where the system directory's own cmd.exe would stand in, a file of
// that name in the current directory makes the lookup refuse.
class NoCommandInterpreter {
 public:
  explicit NoCommandInterpreter(const fs::path& scratch) : scratch_(scratch) {}

 private:
  static fs::path made(const fs::path& dir) {
    fs::create_directories(dir);
    return dir;
  }
  fs::path scratch_;
  test::ScopedEnv onlyEmpty_{"PATH", made(scratch_ / "empty-bin").string()};
#ifdef _WIN32
  fs::path planted_ = [this] {
    const fs::path here = made(scratch_ / "planted");
    test::writeFile(here / "cmd.exe", "planted");
    return here;
  }();
  test::CurrentDir inPlanted_{planted_};
#endif
};

TEST_F(MenuTest, OpenURIReportsAMissingCommandInterpreter) {
  const NoCommandInterpreter noCmd(scratch_.path());
  EXPECT_NE(openURI("tpm.msc"), "");
}

// A yes answer whose command interpreter cannot be started says so in one line,
// with the target and the start error, and the session goes on to the menu.
TEST_F(MenuTest, APageThatCannotBeOpenedSaysSo) {
  const NoCommandInterpreter noCmd(scratch_.path());
  const std::string startError = openURI("tpm.msc");
  ASSERT_NE(startError, "");
  ASSERT_EQ(startError.find('\n'), std::string::npos);

  struct Case {
    const char* lang;
    std::string line;
  };
  const Case cases[] = {
      {"en", "Could not open tpm.msc: " + startError + "\n"},
      {"ru", "Не удалось открыть tpm.msc: " + startError + "\n"},
  };
  for (const Case& c : cases) {
    App app = test::makeApp(c.lang, true, menuScan(), "1\n2\ny\n0\n");
    ConsoleCapture out;
    actionMenu(app);
    const std::string& text = out.text();
    const std::string question = c.lang == std::string("en") ? "Open the relevant system page? [Y/N]: "
                                                             : "Открыть подходящий системный раздел? [Y/N]: ";
    const std::size_t asked = text.find(question);
    ASSERT_NE(asked, std::string::npos) << text;
    // The line comes right after the answer, then the action menu once more.
    const std::string after = text.substr(asked + question.size());
    EXPECT_EQ(after.substr(0, c.line.size()), c.line) << text;
    const std::string menu = c.lang == std::string("en") ? "\nChoose an action:\n" : "\nВыберите действие:\n";
    EXPECT_EQ(after.substr(c.line.size(), menu.size()), menu) << text;
  }
}

// A page that is opened prints nothing about it.
TEST_F(MenuTest, APageThatOpensPrintsNothingMore) {
  const fs::path log = useLog("opened.log");
  App app = test::makeApp("en", true, menuScan(), "1\n2\ny\n0\n");
  ConsoleCapture out;
  actionMenu(app);
  EXPECT_EQ(out.text(), kMenu + kList + kTpmDetails + kMenu);
  EXPECT_EQ(waitForLogLine(log, "/C | start | <empty> | tpm.msc", launchDeadline()),
            "/C | start | <empty> | tpm.msc\n");
}

// Every row's page, written out by ID: the rows with none (the norm) are absent here.
TEST(SystemPages, EveryCatalogueRowHasItsTargetOrNone) {
  const std::map<std::string, std::string> targets = {
      {"system.windows-version", "ms-settings:windowsupdate"},
      {"system.disk-partition", "diskmgmt.msc"},
      {"system.windows-integrity", "ms-settings:windowsupdate"},
      {"security.secure-boot", "msinfo32.exe"},
      {"security.tpm", "tpm.msc"},
      {"security.defender-realtime", "windowsdefender://devicesecurity"},
      {"security.smartscreen", "windowsdefender://devicesecurity"},
      {"security.tamper-protection", "windowsdefender://devicesecurity"},
      {"security.third-party-av", "appwiz.cpl"},
      {"virt.bios-virtualization", "ms-settings:recovery"},
      {"virt.hypervisor-present", "optionalfeatures.exe"},
      {"virt.vbs", "windowsdefender://coreisolation"},
      {"virt.memory-integrity", "windowsdefender://coreisolation"},
      {"virt.hyperv-all", "optionalfeatures.exe"},
      {"virt.virtual-machine-platform", "optionalfeatures.exe"},
      {"virt.wsl", "optionalfeatures.exe"},
      {"virt.sandbox", "optionalfeatures.exe"},
      {"virt.hypervisor-platform", "optionalfeatures.exe"},
      {"anticheat.faceit", "appwiz.cpl"},
      {"anticheat.vanguard", "appwiz.cpl"},
      {"anticheat.eac-battleye", "appwiz.cpl"},
      {"boot.tpm20", "windowsdefender://devicesecurity"},
      {"boot.kernel-stack-protection", "windowsdefender://coreisolation"},
  };
  for (const CheckSpec& row : catalogue) {
    const auto it = targets.find(std::string(row.ID));
    EXPECT_EQ(systemPageTarget(catalogue, row.ID), it == targets.end() ? "" : it->second) << row.ID;
  }
  // Each page written out belongs to a row of the catalogue.
  for (const auto& [id, target] : targets) EXPECT_NE(findRow(catalogue, id), nullptr) << id;
  EXPECT_EQ(systemPageTarget(catalogue, "Security.TPM"), "");
  EXPECT_EQ(systemPageTarget(catalogue, "security.tpm "), "");
  EXPECT_EQ(systemPageTarget(catalogue, ""), "");
}

}  // namespace
}  // namespace kv
