// The console set-up and its restore against a fake console: what the program
// changes in the user's window is remembered and put back, a console that refuses
// virtual-terminal processing is left on its mode and gets no escape sequence.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/console_state.h"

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

}  // namespace
}  // namespace kv
