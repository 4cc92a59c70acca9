// The console set-up and its restore against a fake console: what the program
// changes in the user's window is remembered and put back, a console that refuses
// virtual-terminal processing is left on its mode and gets no escape sequence, not
// in one write and not in the whole screen of a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/entry.h"
#include "console/console_state.h"
#include "platform/input.h"
#include "platform/paths.h"
#include "test_support.h"

namespace kv {
namespace {

// A console window: its mode and font, whether it takes virtual-terminal
// processing, and every call made on it.
struct FakeConsole {
  bool isConsole = true;
  bool refusesVirtualTerminal = false;
  bool hasFontCalls = true;
  std::uint32_t mode = 0x0003;  // processed output, wrap at end of line
  ConsoleFont font{0, 8, 12, 48, 400, u"Terminal"};
  bool hasTitleCalls = true;
  bool titleReadable = true;
  std::u16string title = u"Командная строка";
  std::vector<std::string> calls;

  ConsoleCalls api() {
    ConsoleCalls c;
    c.getMode = [this](std::uint32_t& m) {
      calls.push_back("getMode");
      if (!isConsole) return false;
      m = mode;
      return true;
    };
    c.setMode = [this](std::uint32_t m) {
      calls.push_back("setMode " + std::to_string(m));
      if (refusesVirtualTerminal && (m & kVirtualTerminalProcessing) != 0) return false;
      mode = m;
      return true;
    };
    if (hasFontCalls) {
      c.getFont = [this](ConsoleFont& f) {
        calls.push_back("getFont");
        f = font;
        return true;
      };
      c.setFont = [this](const ConsoleFont& f) {
        calls.push_back("setFont");
        font = f;
        return true;
      };
    }
    if (hasTitleCalls) {
      c.getTitle = [this](std::u16string& t) {
        calls.push_back("getTitle");
        if (!titleReadable) return false;
        t = title;
        return true;
      };
      c.setTitle = [this](const std::u16string& t) {
        calls.push_back("setTitle");
        title = t;
        return true;
      };
    }
    return c;
  }
};

const ConsoleFont kProgramFont{0, 0, 16, 54, 400, u"Consolas"};

TEST(ConsoleState, WhatTheSetUpChangesIsPutBack) {
  struct Case {
    const char* name;
    bool isConsole, refusesVt, fontCalls;
    std::uint32_t mode;
    bool wantVt, wantModeChanged, wantFontChanged;
  };
  const Case cases[] = {
      {"classic console", true, false, true, 0x0003, true, true, true},
      {"legacy console refuses virtual-terminal processing", true, true, true, 0x0003, false, false, true},
      {"already on: the mode is not touched", true, false, true, 0x0007, true, false, true},
      {"no font calls (under Wine)", true, false, false, 0x0003, true, true, false},
      {"redirected output: nothing changes", false, false, true, 0x0003, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeConsole console;
    console.isConsole = c.isConsole;
    console.refusesVirtualTerminal = c.refusesVt;
    console.hasFontCalls = c.fontCalls;
    console.mode = c.mode;
    const ConsoleFont userFont = console.font;
    const ConsoleChanges changes = changeConsole(console.api(), &kProgramFont);
    EXPECT_EQ(changes.isConsole, c.isConsole);
    EXPECT_EQ(changes.virtualTerminal, c.wantVt);
    EXPECT_EQ(changes.modeChanged, c.wantModeChanged);
    EXPECT_EQ(changes.fontChanged, c.wantFontChanged);
    if (c.wantModeChanged) {
      EXPECT_EQ(console.mode, c.mode | kVirtualTerminalProcessing);
    }
    if (c.wantFontChanged) {
      EXPECT_EQ(console.font, kProgramFont);
    }
    if (!c.isConsole) {
      EXPECT_EQ(console.calls, std::vector<std::string>{"getMode"});
    }

    restoreConsole(console.api(), changes);
    EXPECT_EQ(console.mode, c.mode) << "mode after the restore";
    EXPECT_EQ(console.font, userFont) << "font after the restore";
    // A second restore (atexit after the control handler) changes nothing.
    restoreConsole(console.api(), changes);
    EXPECT_EQ(console.mode, c.mode);
    EXPECT_EQ(console.font, userFont);
  }
}

const std::u16string kProgramTitle = u"KVOR VOZOVOD 1.2.3 FIX";

// The window's title is the process's, so it is set whatever standard output is,
// and the user's own comes back at the end (atexit, or the control handler on
// Ctrl+C); a second restore changes nothing.
TEST(ConsoleState, TheWindowTitleIsSetAndPutBack) {
  const struct {
    const char* name;
    bool isConsole, hasTitleCalls, titleReadable;
    std::u16string userTitle;
    bool wantChanged;
    std::u16string titleDuringRun, titleAfter;
  } cases[] = {
      {"console", true, true, true, u"Командная строка", true, kProgramTitle, u"Командная строка"},
      {"redirected output still has the window", false, true, true, u"cmd - run.bat", true, kProgramTitle,
       u"cmd - run.bat"},
      {"an empty title comes back empty", true, true, true, u"", true, kProgramTitle, u""},
      {"an unreadable title: set, nothing to put back", true, true, false, u"old", false, kProgramTitle, kProgramTitle},
      {"no title calls", true, false, true, u"old", false, u"old", u"old"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeConsole console;
    console.isConsole = c.isConsole;
    console.hasTitleCalls = c.hasTitleCalls;
    console.titleReadable = c.titleReadable;
    console.title = c.userTitle;
    const ConsoleChanges changes = changeConsole(console.api(), &kProgramFont, &kProgramTitle);
    EXPECT_EQ(changes.titleChanged, c.wantChanged);
    EXPECT_EQ(console.title, c.titleDuringRun);
    if (c.hasTitleCalls && c.titleReadable) {
      // Read before it is replaced.
      const auto get = std::find(console.calls.begin(), console.calls.end(), "getTitle");
      const auto set = std::find(console.calls.begin(), console.calls.end(), "setTitle");
      ASSERT_NE(get, console.calls.end());
      EXPECT_LT(get, set);
    }
    restoreConsole(console.api(), changes);
    EXPECT_EQ(console.title, c.titleAfter);
    restoreConsole(console.api(), changes);
    EXPECT_EQ(console.title, c.titleAfter);
  }
}

// Without a title to set, the window's title is not touched at all.
TEST(ConsoleState, NoTitleGivenLeavesTheTitleAlone) {
  FakeConsole console;
  const ConsoleChanges changes = changeConsole(console.api(), &kProgramFont);
  restoreConsole(console.api(), changes);
  EXPECT_EQ(console.title, u"Командная строка");
  for (const std::string& call : console.calls) EXPECT_NE(call, "setTitle");
}

TEST(ConsoleState, TheProgramsOwnFontIsNotSetAgain) {
  FakeConsole console;
  console.font = kProgramFont;
  const ConsoleChanges changes = changeConsole(console.api(), &kProgramFont);
  EXPECT_FALSE(changes.fontChanged);
  restoreConsole(console.api(), changes);
  EXPECT_EQ(console.font, kProgramFont);
  for (const std::string& call : console.calls) EXPECT_NE(call, "setFont");
}

TEST(ConsoleState, EscapeSequencesAreLeftOutForALegacyConsole) {
  const struct {
    const char* name;
    std::string in, out;
    bool clears;
  } cases[] = {
      {"colour around a label", "\x1b[32;1m[ OK ]\x1b[0m", "[ OK ]", false},
      {"clear and home", "\x1b[2J\x1b[H", "", true},
      {"clear inside text", "a\x1b[2Jb", "ab", true},
      {"title sequence ended by BEL", "\x1b]0;title\x07x", "x", false},
      {"title sequence ended by ESC backslash", "\x1b]0;t\x1b\\y", "y", false},
      {"a lone ESC at the end", "text\x1b", "text", false},
      {"ESC followed by another character",
       "\x1b"
       "7ok",
       "7ok", false},
      {"cut-off sequence", "x\x1b[31", "x", false},
      {"Cyrillic kept", "\x1b[36mПроверка\x1b[0m", "Проверка", false},
      {"no sequence", "plain", "plain", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = withoutEscapeSequences(c.in);
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
    EXPECT_EQ(clearsScreen(c.in), c.clears);
  }
}

// What a console received through writeToConsole: the text, and the screen cleared
// through the console calls (shown here as a form feed where it happened).
struct ReceivedOutput {
  std::string text;
  std::size_t clears = 0;
  int writes = 0;
  ConsoleOutput api() {
    ConsoleOutput out;
    out.write = [this](std::string_view part) {
      ++writes;
      text.append(part);
    };
    out.clearScreen = [this] {
      ++clears;
      text.push_back('\f');
    };
    return out;
  }
};

ConsoleChanges consoleWith(bool isConsole, bool virtualTerminal) {
  ConsoleChanges changes;
  changes.isConsole = isConsole;
  changes.virtualTerminal = virtualTerminal;
  return changes;
}

TEST(ConsoleState, EachWriteGoesOutAsTheConsoleCanShowIt) {
  const std::string coloured = "\x1b[32;1m[ OK ]\x1b[0m done\n";
  const std::string clear = "\x1b[2J\x1b[H";
  const struct {
    const char* name;
    ConsoleChanges changes;
    std::string in, out;
    int writes;
  } cases[] = {
      {"virtual-terminal console: as it is", consoleWith(true, true), coloured, coloured, 1},
      {"virtual-terminal console clears by sequence", consoleWith(true, true), clear, clear, 1},
      {"redirected output: the text without its sequences", consoleWith(false, false), coloured, "[ OK ] done\n", 1},
      {"redirected output: no clearing at all", consoleWith(false, false), clear, "", 0},
      {"redirected output: clear, then the text", consoleWith(false, false), clear + "Title\n", "Title\n", 1},
      {"legacy console: without the sequences", consoleWith(true, false), coloured, "[ OK ] done\n", 1},
      {"legacy console: cleared through the console calls, nothing written", consoleWith(true, false), clear, "\f", 0},
      {"legacy console: clear, then the text", consoleWith(true, false), clear + "Title\n", "\fTitle\n", 1},
      {"legacy console: plain text untouched", consoleWith(true, false), "Проверка\n", "Проверка\n", 1},
      {"empty text: no call", consoleWith(true, false), "", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReceivedOutput console;
    writeToConsole(c.changes, c.in, console.api());
    EXPECT_EQ(console.text, c.out);
    EXPECT_EQ(console.writes, c.writes);
  }
}

// The whole screen of a run (banner, scan, results, a problem's details and the menu)
// as a console that refuses virtual-terminal processing receives it: written with
// colours, it reaches that console without a single ESC byte, its screen cleared
// through the console calls as often as the run clears it, and with every character
// of the same run without colours.
TEST(ConsoleState, AWholeColouredRunReachesALegacyConsoleWithoutAnEscapeByte) {
  const std::string bin = test::binDir();
  const test::ScopedPathPrefix path(joinPath(bin, "simpc") + test::kPathListSeparator + joinPath(bin, "fakecmd"));
  const test::ScopedEnv profile("SIMULATED_PC_PROFILE", joinPath(joinPath(bin, "profiles"), "old-laptop.json"));
  const test::ScratchDir scratch("kv-legacy-console");
  const test::ScopedEnv cmdLog("RECORDING_CMD_LOG", (scratch.path() / "cmd.log").string());
  const auto screenOf = [](const std::vector<std::string>& args) {
    test::ConsoleCapture capture;
    EXPECT_EQ(runProgram(args, textInput("1\n1\n1\n2\n0\n")), 0);
    return capture.text();
  };
  const std::string coloured = screenOf({"-lang", "en"});
  const std::string plain = screenOf({"-lang", "en", "-no-color"});
  ASSERT_NE(coloured.find("\x1b[33;1m"), std::string::npos) << "the run wrote no colour";
  ASSERT_NE(coloured.find("Problem number: "), std::string::npos);

  // Handed over line by line, as the program writes: no sequence spans a line.
  ReceivedOutput console;
  const ConsoleChanges legacy = consoleWith(true, false);
  for (std::size_t at = 0; at < coloured.size();) {
    const std::size_t end = std::min(coloured.find('\n', at), coloured.size() - 1) + 1;
    writeToConsole(legacy, std::string_view(coloured).substr(at, end - at), console.api());
    at = end;
  }
  EXPECT_EQ(console.text.find('\x1b'), std::string::npos);
  const std::size_t clearsWritten = test::countOf(coloured, "\x1b[2J");
  EXPECT_GE(clearsWritten, 1u);
  EXPECT_EQ(console.clears, clearsWritten);
  // The colourless run, its clearing sequence done as the console call: the same text.
  std::string expected;
  for (std::size_t at = 0; at < plain.size();) {
    if (plain.compare(at, 7, "\x1b[2J\x1b[H") == 0) {
      expected.push_back('\f');
      at += 7;
    } else {
      expected.push_back(plain[at++]);
    }
  }
  EXPECT_EQ(console.text, expected);
}

}  // namespace
}  // namespace kv
