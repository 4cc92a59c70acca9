// Start-up: the command line, the language prompt, the banner, colours and the scan loop.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/banner.h"
#include "app/entry.h"
#include "app/language.h"
#include "app/options.h"
#include "app/scan.h"
#include "platform/console_window.h"
#include "platform/unicode.h"
#include "powershell/runner.h"
#include "results_test_support.h"
#include "run/app.h"

namespace kv {
namespace {

using test::ConsoleCapture;
using test::padRight;

// Feeds the start-up code fixed arguments, scripted key input or a stubbed PowerShell, and
// compares what it returns and prints with exact expected text. Tests that need typed input give
// an App a LineReader over a string, and a ConsoleCapture has to be alive before the call under
// test, since it collects only what is printed during its lifetime. The console-ownership answer
// and the PowerShell hook live outside the tests, so a scoped object and the fixture's TearDown
// reset them for whatever runs next. Rows of this struct pair an argument list with its expected
// parse; the option fields count only when exit is false.
struct CommandLineCase {
  std::vector<std::string> args;
  std::string lang;
  bool saveReport, nonInteractive, noColor;
  bool exit;
  int status;
  std::string errorStart;  // what standard error begins with ("" = nothing)
};

TEST(CommandLine, OptionTable) {
  // Only the first line of the usage text. The rows compare a prefix of the error text, and the
  // option list that follows is searched for separately in the loop.
  const std::string usage = "Usage: kvor-vozovod [options]\n";
  // Values follow the struct's order: args, lang, saveReport, nonInteractive, noColor, exit,
  // status, errorStart. Asking for help exits with status 0, a parse error with 2, and both carry
  // the usage text.
  const CommandLineCase cases[] = {
      {{}, "", false, false, false, false, 0, ""},
      {{"-lang", "EN"}, "EN", false, false, false, false, 0, ""},
      {{"-lang=en"}, "en", false, false, false, false, 0, ""},
      {{"--lang", " en "}, " en ", false, false, false, false, 0, ""},
      {{"-lang="}, "", false, false, false, false, 0, ""},
      {{"-lang", "-no-color"}, "-no-color", false, false, false, false, 0, ""},  // a text option takes the next word
      {{"-save-report", "-non-interactive", "-no-color"}, "", true, true, true, false, 0, ""},
      {{"--no-color=true", "-save-report=0"}, "", false, false, true, false, 0, ""},
      {{"-no-color=T", "-no-color=F"}, "", false, false, false, false, 0, ""},  // the last one wins
      {{"-non-interactive=TRUE", "-save-report=True", "-no-color=t"}, "", true, true, true, false, 0, ""},
      {{"-lang", "ru", "-lang", "en"}, "en", false, false, false, false, 0, ""},
      {{"foo", "-save-report"}, "", false, false, false, false, 0, ""},  // parsing stops at foo
      {{"-no-color", "--", "-x"}, "", false, false, true, false, 0, ""},
      {{"-save-report", "-", "-no-color"}, "", true, false, false, false, 0, ""},  // a lone "-" is no option
      {{"-no-color", "yes"}, "", false, false, true, false, 0, ""},                // a switch never takes the next word
      {{"-x"}, "", false, false, false, true, 2, "flag provided but not defined: -x\n" + usage},
      {{"-lang"}, "", false, false, false, true, 2, "flag needs an argument: -lang\n" + usage},
      {{"-no-color=yes"},
       "",
       false,
       false,
       false,
       true,
       2,
       "invalid boolean value \"yes\" for -no-color: parse error\n" + usage},
      {{"---lang=en"}, "", false, false, false, true, 2, "bad flag syntax: ---lang=en\n" + usage},
      {{"-=x"}, "", false, false, false, true, 2, "bad flag syntax: -=x\n" + usage},
      {{"-h"}, "", false, false, false, true, 0, usage},
      {{"-help"}, "", false, false, false, true, 0, usage},
      {{"--help"}, "", false, false, false, true, 0, usage},
      {{"-lang", "en", "-h"}, "", false, false, false, true, 0, usage},
      {{"/?"}, "", false, false, false, true, 0, usage},  // the Windows way of asking for help
      {{"-no-color", "/?", "-x"}, "", false, false, false, true, 0, usage},
      {{"foo", "/?"}, "", false, false, false, false, 0, ""},           // after the first non-option: ignored
      {{"-lang", "/?"}, "/?", false, false, false, false, 0, ""},       // the value of a text option
      {{"/h", "-save-report"}, "", false, false, false, false, 0, ""},  // no other slash spelling is an option
      {{"/??"}, "", false, false, false, false, 0, ""},
  };
  for (const auto& c : cases) {
    std::string line;
    // Brackets around each argument keep spaces and word boundaries visible in a failure message:
    // the arguments --lang and " en " show as [--lang][ en ].
    for (const auto& a : c.args) line += "[" + a + "]";
    const ParsedCommandLine p = parseCommandLine(c.args);
    EXPECT_EQ(p.exit, c.exit) << line;
    EXPECT_EQ(p.exitStatus, c.status) << line;
    if (c.exit) {
      // Compares only as many bytes as errorStart has. substr shortens itself when the error text
      // is shorter, so a truncated message fails the comparison instead of throwing. An empty
      // errorStart would match anything, so each exiting row needs a real text.
      EXPECT_EQ(p.errorText.substr(0, c.errorStart.size()), c.errorStart) << line;
      // The usage lists all four options with their help texts.
      for (const char* help :
           {"-lang string\n    \tlanguage: ru or en", "-save-report\n    \tsave report after scan",
            "-non-interactive\n    \tdo not show action menu", "-no-color\n    \tdisable ANSI colors"}) {
        EXPECT_NE(p.errorText.find(help), std::string::npos) << line << " misses " << help;
      }
      // The option values are left unchecked after an exit, so the false entries in those rows are
      // only placeholders.
      continue;
    }
    EXPECT_TRUE(p.errorText.empty()) << line;
    EXPECT_EQ(p.options.lang, c.lang) << line;
    EXPECT_EQ(p.options.saveReport, c.saveReport) << line;
    EXPECT_EQ(p.options.nonInteractive, c.nonInteractive) << line;
    EXPECT_EQ(p.options.noColor, c.noColor) << line;
  }
}

// The answer is trimmed and then compared whole: a tab or a no-break space around the 2 is
// accepted, while 22 falls back to Russian, as do an empty line and the end of input. The prompt's
// bytes are the same for every answer.
TEST(LanguagePrompt, OnlyTwoMeansEnglish) {
  const std::string prompt = "\nKVOR VOZOVOD\nLanguage / Язык\n  [1] Русский\n  [2] English\n> ";
  struct Case {
    std::string input;
    std::string lang;
  } cases[] = {
      {"2\n", "en"}, {"  2  \r\n", "en"}, {"2", "en"},    {"\t2\u00A0\n", "en"}, {"1\n", "ru"},
      {"3\n", "ru"}, {"22\n", "ru"},      {"en\n", "ru"}, {"\n", "ru"},          {"", "ru"},
  };
  for (const auto& c : cases) {
    App app;
    app.reader = std::make_shared<LineReader>(LineReader::fromText(c.input));
    ConsoleCapture out;
    EXPECT_EQ(chooseLanguage(app), c.lang) << "input: [" << c.input << "]";
    EXPECT_EQ(out.text(), prompt);
  }
}

TEST(LanguagePrompt, TypedAheadInputStaysForTheNextReader) {
  App app;
  // One reader serves both the prompt and the later reads, so whatever it has buffered beyond the
  // first line must remain available through app.reader.
  app.reader = std::make_shared<LineReader>(LineReader::fromText("2\n1\n\n0\n"));
  ConsoleCapture out;
  EXPECT_EQ(chooseLanguage(app), "en");
  EXPECT_EQ(app.reader->readLine(), "1");
  EXPECT_EQ(app.reader->readLine(), "");
  EXPECT_EQ(app.reader->readLine(), "0");
  // The last line has been handed out, but the end is not known until a further read finds
  // nothing. An empty string alone is ambiguous, as the blank line above shows; ended() tells the
  // two apart.
  EXPECT_FALSE(app.reader->ended());
  EXPECT_EQ(app.reader->readLine(), "");
  EXPECT_TRUE(app.reader->ended());
  EXPECT_EQ(app.reader->readLine(), "");
}

// The answer of the console seam for one test, the machine's again afterwards.
class ConsoleOursAlone {
 public:
  // The answer is stored outside this object, so only one instance should be alive at a time: the
  // destructor clears the override and does not bring back an earlier one.
  explicit ConsoleOursAlone(bool answer) { setConsoleIsOursAloneForTests(answer); }
  ~ConsoleOursAlone() { setConsoleIsOursAloneForTests(std::nullopt); }
  // A copy would clear the override when it is destroyed, while the original still counts on it.
  ConsoleOursAlone(const ConsoleOursAlone&) = delete;
  ConsoleOursAlone& operator=(const ConsoleOursAlone&) = delete;
};

// A window of its own (a double-click in Explorer) is held open until Enter, which is
// the one line read; a console shared with a shell, or a non-interactive run, gets no
// question and keeps its input.
TEST(ClosingTheWindow, AsksForEnterOnlyInAWindowOfItsOwn) {
  struct Case {
    const char* name;
    bool oursAlone;
    bool nonInteractive;
    const char* lang;
    // Serves twice: as the exact expected output, and, when empty, as the sign that no question
    // was asked and no line was consumed.
    std::string shown;
  };
  const Case cases[] = {
      {"OwnWindowEnglish", true, false, "en", "\nPress Enter to close this window."},
      {"OwnWindowRussian", true, false, "ru", "\nНажмите Enter, чтобы закрыть окно."},
      {"SharedConsole", false, false, "en", ""},
      {"OwnWindowNonInteractive", true, true, "en", ""},
      {"SharedConsoleNonInteractive", false, true, "ru", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built inside the loop so that each case sets its own answer and clears it before the next
    // one starts.
    const ConsoleOursAlone seam(c.oursAlone);
    App app;
    app.lang = c.lang;
    app.reader = std::make_shared<LineReader>(LineReader::fromText("\nnext\n"));
    ConsoleCapture out;
    waitForEnterBeforeClosing(app, c.nonInteractive);
    EXPECT_EQ(out.text(), c.shown);
    // Asked: the empty line (Enter) is taken. Not asked: it is still there.
    EXPECT_EQ(app.reader->readLine(), c.shown.empty() ? "" : "next");
  }
}

// Input that ends at the question does not hold the program.
TEST(ClosingTheWindow, EndOfInputAtTheQuestionEndsTheWait) {
  const ConsoleOursAlone seam(true);
  App app;
  app.lang = "en";
  app.reader = std::make_shared<LineReader>(LineReader::fromText(""));
  ConsoleCapture out;
  waitForEnterBeforeClosing(app, false);
  EXPECT_EQ(out.text(), "\nPress Enter to close this window.");
  EXPECT_TRUE(app.reader->ended());
}

// The machine's own answer where the tests run: a POSIX terminal is never the
// program's alone, and under Wine (or with input from ctest, not a console) the
// Windows answer is no as well. The test hook, once cleared, no longer answers.
TEST(ClosingTheWindow, TheMachineSaysNoWhereTheTestsRun) {
  {
    // The inner block ends this object's life, so the check after it sees the answer with the
    // override gone.
    const ConsoleOursAlone seam(true);
    EXPECT_TRUE(consoleIsOursAlone());
  }
  EXPECT_FALSE(consoleIsOursAlone());
  App app;
  app.lang = "en";
  app.reader = std::make_shared<LineReader>(LineReader::fromText("\n"));
  ConsoleCapture out;
  waitForEnterBeforeClosing(app, false);
  EXPECT_EQ(out.text(), "");
}

TEST(LineReader, ReadErrorEndsInputWithoutRetrying) {
  int calls = 0;
  // The callback fills a buffer and returns the number of bytes, with a negative value for an
  // error. After the first -1 the reader must remember that input is over: the second readLine
  // returns an empty string without calling again, so calls stays at 1.
  LineReader reader([&calls](char*, std::size_t) -> long long {
    ++calls;
    return -1;
  });
  EXPECT_EQ(reader.readLine(), "");
  EXPECT_EQ(reader.readLine(), "");
  EXPECT_EQ(calls, 1);
}

TEST(LineReader, LongLinesAndBinaryGarbage) {
  using namespace std::literals;
  // The sv suffix takes the length from the literal, so the zero byte and the tail after it are
  // kept. Converting from a plain char pointer would stop at the zero.
  const std::string_view garbage = "\x01\x02\xff\xfe garbage \x00 tail"sv;
  std::string input(1 << 20, 'x');
  input += "\n"s + std::string(garbage) + "\n2\n";
  // Splits the 1,048,576 x's into a first line of 5,000 and a second of 1,043,575, which is far
  // over the bound. One input thus covers both an ordinary long line and a cut one.
  input[5000] = '\n';
  LineReader reader = LineReader::fromText(input);
  EXPECT_EQ(reader.readLine().size(), 5000u);
  // A line longer than the bound keeps its first 64 KiB; the rest of it is dropped.
  EXPECT_EQ(reader.readLine(), std::string(LineReader::kMaxLineBytes, 'x'));
  EXPECT_EQ(reader.readLine(), garbage);
  EXPECT_EQ(reader.readLine(), "2");
}

// Lines at and around the bound, and a line that never ends: the reader's memory
// stays bounded, the next line is read whole, and endless input ends the reading.
TEST(LineReader, LongLinesAreCutAndEndlessOnesEndTheInput) {
  const std::size_t max = LineReader::kMaxLineBytes;
  {
    // Four lines: exactly max bytes, one byte over with a CRLF ending, a two-byte letter lying
    // across the bound, and a short one. The third drops more than 10 * max bytes, which must
    // still be within the drop limit, or "next" would never be reached.
    std::string input = std::string(max, 'a') + "\n" + std::string(max + 1, 'b') + "\r\n" + std::string(max - 1, 'c') +
                        "Я" + std::string(10 * max, 'd') + "\nnext\n";
    LineReader reader = LineReader::fromText(input);
    EXPECT_EQ(reader.readLine(), std::string(max, 'a'));
    EXPECT_EQ(reader.readLine(), std::string(max, 'b'));
    // The cut counts bytes: the first byte of the Я is the last one kept.
    EXPECT_EQ(reader.readLine(), std::string(max - 1, 'c') + "\xD0");
    EXPECT_EQ(reader.readLine(), "next");
    EXPECT_FALSE(reader.ended());
  }
  {
    // Zeros for ever, as from /dev/zero, counted as they are served.
    auto served = std::make_shared<std::size_t>(0);
    // The counter is captured as a shared pointer by value, so it stays the same counter even if
    // the callable is copied into the reader, and the test can read it from outside.
    LineReader reader([served](char* buf, std::size_t cap) -> long long {
      // The whole buffer is filled and no newline ever comes, so only the reader's own limit can
      // end this line.
      std::memset(buf, 0, cap);
      *served += cap;
      return static_cast<long long>(cap);
    });
    // The kept part of the line is still returned although the reader gives up on the rest, so a
    // caller can receive text and find ended() true after the same call.
    EXPECT_EQ(reader.readLine(), std::string(max, '\0'));
    EXPECT_TRUE(reader.ended());
    EXPECT_GT(*served, LineReader::kMaxDroppedBytes);
    // The total served is the kept line, the dropped bytes and whatever the last read brought
    // beyond the limit. The allowance of 2 * max leaves room for the first and the last of these.
    EXPECT_LT(*served, LineReader::kMaxDroppedBytes + 2 * max);
    const std::size_t before = *served;
    // Once ended, the reader must not touch its source again; an unchanged counter proves that no
    // read took place.
    EXPECT_EQ(reader.readLine(), "");
    EXPECT_EQ(*served, before);
  }
}

TEST(Color, WrapsUnlessColoursAreOff) {
  App app;
  EXPECT_EQ(app.color("33;1", "Важно"), "\x1b[33;1mВажно\x1b[0m");
  // The escapes add 11 bytes: seven for ESC[33;1m and four for the reset ESC[0m. With the shorter
  // code 36 the opening takes five, which gives 9.
  EXPECT_EQ(app.color("33;1", "x").size(), 1u + 11u);
  EXPECT_EQ(app.color("36", "x").size(), 1u + 9u);
  app.noColor = true;
  EXPECT_EQ(app.color("33;1", "Важно"), "Важно");
}

TEST(Translate, EnglishOnlyForExactlyEn) {
  App app;
  // The comparison is exact, with no trimming or case folding in t(). Any tidying of a user's
  // spelling has to happen before lang is set.
  for (const char* lang : {"ru", "", "EN", "en ", "de"}) {
    app.lang = lang;
    EXPECT_EQ(app.t("да", "yes"), "да") << lang;
  }
  app.lang = "en";
  EXPECT_EQ(app.t("да", "yes"), "yes");
}

// Builds the expected banner separately from the code under test, so a change to the banner's
// wording or spacing must be made here too.
std::string expectedBanner(bool en, bool color, bool admin) {
  const auto c = [color](const std::string& code, const std::string& text) {
    return color ? "\x1b[" + code + "m" + text + "\x1b[0m" : text;
  };
  std::string top = "╔", bottom = "╚";
  // The box character takes several bytes in UTF-8 and is therefore appended as a string. 76 of
  // them plus two corners make 78 columns.
  for (int i = 0; i < 76; ++i) top += "═", bottom += "═";
  top += "╗", bottom += "╝";
  // Clears the screen and moves the cursor home. It stays outside the colour helper because it is
  // expected even when colours are off.
  std::string out = "\x1b[2J\x1b[H";
  out += c("31;1", top) + "\n";
  // The inner width must stay 76: 30 + 12 + 34 here and 25 + 19 + 32 on the next line. A longer
  // title needs its padding reduced by the same amount.
  out += c("31;1", "║" + std::string(30, ' ') + "KVOR VOZOVOD" + std::string(34, ' ') + "║") + "\n";
  out += c("31;1", "║" + std::string(25, ' ') + "WINDOWS DIAGNOSTICS" + std::string(32, ' ') + "║") + "\n";
  out += c("31;1", bottom) + "\n";
  if (en) {
    out += "Version: 1.2.3 FIX  |  Mode: full diagnostics\n";
    out += "Checking Windows, security, virtualization, anti-cheats and overlays.\n";
    out += c("36",
             "The program only reads system state — it does not disable, remove or change anything "
             "automatically.") +
           "\n";
    if (!admin) {
      out += c("33;1", "Important: the program is NOT running as administrator. Some checks may be incomplete.") + "\n";
    }
  } else {
    out += "Версия: 1.2.3 FIX  |  Режим: полная диагностика\n";
    out += "Проверяем Windows, безопасность, виртуализацию, античиты и оверлеи.\n";
    out += c("36",
             "Программа только читает состояние системы — ничего не отключает, не удаляет и не меняет "
             "автоматически.") +
           "\n";
    if (!admin) {
      out += c("33;1",
               "Важно: программа запущена БЕЗ прав администратора. Некоторые пункты могут быть "
               "определены не полностью.") +
             "\n";
    }
  }
  // The extra newline leaves a blank line after the banner, whether or not the administrator
  // warning was added.
  return out + "\n";
}

TEST(Banner, ExactBytesInEveryVariant) {
  for (bool en : {true, false}) {
    for (bool color : {true, false}) {
      for (bool admin : {true, false}) {
        App app;
        app.lang = en ? "en" : "ru";
        app.noColor = !color;
        app.admin = admin;
        ConsoleCapture out;
        banner(app);
        EXPECT_EQ(out.text(), expectedBanner(en, color, admin)) << en << color << admin;
      }
    }
  }
}

TEST(Banner, FrameIsSeventyEightColumns) {
  App app;
  // Colour has to be off here, because escape sequences would be counted as characters and push
  // each line over 78.
  app.noColor = true;
  app.admin = true;
  ConsoleCapture out;
  banner(app);
  // Skips the clear-screen sequence that comes before the frame on the same line.
  std::size_t start = out.text().find("╔");
  for (int line = 0; line < 4; ++line) {
    const std::size_t end = out.text().find('\n', start);
    // Counts code points rather than bytes: the top border is 78 characters but 234 bytes.
    EXPECT_EQ(codePointCount(std::string_view(out.text()).substr(start, end - start)), 78u);
    start = end + 1;
  }
}

TEST(StatusLabel, FourLabels) {
  struct Case {
    Status status;
    std::string en, ru, code;
  } cases[] = {
      {kOK, "[ OK ]", "[ OK ]", "32;1"},
      {kWarn, "[ CHECK ]", "[ ПРОВЕРИТЬ ]", "33;1"},
      {kError, "[ ERROR ]", "[ ОШИБКА ]", "31;1"},
      {kInfo, "[ INFO ]", "[ ИНФО ]", "36;1"},
  };
  for (const auto& c : cases) {
    App app;
    app.lang = "en";
    // English is checked with colour and Russian without, so between them the two checks cover
    // both label texts, the colour code and the plain form.
    EXPECT_EQ(statusLabel(app, c.status), "\x1b[" + c.code + "m" + c.en + "\x1b[0m");
    app.lang = "ru";
    app.noColor = true;
    EXPECT_EQ(statusLabel(app, c.status), c.ru);
  }
}

// The status's printed text, the same in both languages; each status has its own.
TEST(Status, EachHasItsOwnText) {
  const struct {
    Status status;
    std::string_view text;
  } constants[] = {{kOK, "OK"}, {kWarn, "WARN"}, {kError, "ERROR"}, {kInfo, "INFO"}};
  for (const auto& c : constants) EXPECT_EQ(statusText(c.status), c.text);
  // Compiles only while statusText can be evaluated at compile time, so this also guards its
  // constexpr use.
  static_assert(statusText(kWarn) == "WARN");
}

// The scan against a PowerShell that is missing everywhere: every row still gives a
// result, in catalogue order, with one progress line each.
class ScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Replaces the launch of PowerShell with an immediate NotStarted result, so the scan's outcome
    // does not depend on the machine. The lambda captures this, so the hook must be removed before
    // the fixture is destroyed.
    setPowerShellHook([this](std::string_view, std::chrono::seconds) {
      ++calls;
      return PowerShellResult{"", "exec: \"powershell.exe\": executable file not found in %PATH%",
                              RunError::NotStarted};
    });
  }
  void TearDown() override { setPowerShellHook(nullptr); }
  std::atomic<int> calls{0};  // the scan's workers call the hook side by side
};

TEST_F(ScanTest, ProgressLinesAndResultsFollowTheCatalogue) {
  for (const char* lang : {"en", "ru"}) {
    App app;
    app.lang = lang;
    app.noColor = true;
    app.admin = false;
    ConsoleCapture out;
    scan(app);
    const int rows = static_cast<int>(catalogue.size());
    // A fatal assertion, because the loop below indexes app.results by catalogue position and
    // would read past the end if rows were missing.
    ASSERT_EQ(app.results.size(), catalogue.size());
    std::string expected =
        app.t("ПОЛНАЯ ПРОВЕРКА\nПроверок: ", "FULL SCAN\nChecks: ") + std::to_string(rows) +
        app.t(". Подождите, это может занять несколько секунд.\n\n", ". Please wait, this may take a few seconds.\n\n");
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
      const CheckResult& r = app.results[i];
      const std::string title(app.lang == "en" ? catalogue[i].TitleEn : catalogue[i].TitleRu);
      EXPECT_EQ(r.ID, catalogue[i].ID);
      EXPECT_EQ(r.Title, title);
      EXPECT_EQ(r.Category, app.lang == "en" ? catalogue[i].CategoryEn : catalogue[i].CategoryRu);
      // Rebuilds one progress line: a two-digit number counted from 1, the title padded to 38
      // characters, a space and the label. Since the lines are joined in catalogue order, workers
      // finishing in another order must not show in the output.
      expected += formatText("[%02d/%02d] ", static_cast<int>(i + 1), rows) + padRight(title, 38) + " " +
                  statusLabel(app, r.Status) + "\n";
    }
    EXPECT_EQ(out.text(), expected);
  }
}

TEST_F(ScanTest, RussianTitlesArePaddedByCharacters) {
  App app;
  app.lang = "ru";
  app.noColor = true;
  ConsoleCapture out;
  scan(app);
  const CheckSpec* ram = findRow(catalogue, "system.ram");
  // Stops the test before the pointer arithmetic below, which needs a row inside the catalogue.
  ASSERT_NE(ram, nullptr);
  // The distance from the start of the catalogue is the row's index from zero; adding one gives
  // the printed number.
  const std::string number =
      formatText("[%02d/%02d] ", static_cast<int>(ram - catalogue.data()) + 1, static_cast<int>(catalogue.size()));
  // The title has 18 characters, so 20 spaces fill the 38 columns. Counted in bytes it would be 35
  // long and get only 3. The space before the bracket is the separator.
  EXPECT_NE(out.text().find(number + "Оперативная память" + std::string(20, ' ') + " [ "), std::string::npos);
}

TEST(Catalogue, IdsAreUniqueLowerCaseDottedAndCategoriesInOrder) {
  std::vector<std::string> categories;
  for (std::size_t i = 0; i < catalogue.size(); ++i) {
    const auto& row = catalogue[i];
    EXPECT_EQ(toLowerUnicode(row.ID), row.ID);
    EXPECT_NE(row.ID.find('.'), std::string_view::npos);
    // Compares each row with all earlier ones, which covers every pair once.
    for (std::size_t j = 0; j < i; ++j) EXPECT_NE(catalogue[j].ID, row.ID);
    // A category is recorded whenever it differs from the previous row's. One whose rows are not
    // adjacent therefore appears twice in the list and fails the comparison below.
    if (categories.empty() || categories.back() != row.CategoryEn) categories.emplace_back(row.CategoryEn);
    // 38 is the width of the title column in the progress lines; padding never shortens, so a
    // longer title would push its label out of line.
    EXPECT_LE(codePointCount(row.TitleRu), 38u);
  }
  const std::vector<std::string> expected = {"System",
                                             "Security",
                                             "Virtualization",
                                             "Windows features",
                                             "Anti-cheats",
                                             "Overlays and background apps",
                                             "Boot and driver integrity"};
  EXPECT_EQ(categories, expected);
}

}  // namespace
}  // namespace kv
