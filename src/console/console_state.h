// What the program changes in the user's console window, and how it puts it back.
// The console belongs to the window the user started the program from: its mode,
// font and title stay as the program leaves them after it ends. The steps here only use
// the calls handed in, so they run the same against the real console and a fake one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kv {

// The console font as the program sets and restores it (CONSOLE_FONT_INFOEX's fields).
struct ConsoleFont {
  std::uint32_t index = 0;
  std::int16_t width = 0, height = 0;
  std::uint32_t family = 0, weight = 0;
  std::u16string face;
  bool operator==(const ConsoleFont&) const = default;
};

// The console calls the set-up makes; an empty one is a call the system lacks.
struct ConsoleCalls {
  std::function<bool(std::uint32_t&)> getMode;
  std::function<bool(std::uint32_t)> setMode;
  std::function<bool(ConsoleFont&)> getFont;
  std::function<bool(const ConsoleFont&)> setFont;
  std::function<bool(std::u16string&)> getTitle;
  std::function<bool(const std::u16string&)> setTitle;
};

// ENABLE_VIRTUAL_TERMINAL_PROCESSING of an output console's mode.
inline constexpr std::uint32_t kVirtualTerminalProcessing = 0x0004;

// What the set-up found and changed.
struct ConsoleChanges {
  bool isConsole = false;        // standard output is a console (its mode could be read)
  bool virtualTerminal = false;  // escape sequences are interpreted: colours and clearing may be written
  bool modeChanged = false;
  std::uint32_t savedMode = 0;
  bool fontChanged = false;
  ConsoleFont savedFont;
  bool titleChanged = false;  // the window's title was read, then replaced
  std::u16string savedTitle;
};

// Turns on virtual-terminal processing (remembering the mode) and, with `font`, sets
// that font (remembering the one in use). A console that refuses virtual-terminal
// processing (Windows 10's legacy console) is left on its mode and must be sent no
// escape sequence. Not a console: the mode and font are not touched. With `title`,
// the window's title is set whether or not standard output is the console (the
// window is the process's), remembering the one it had; a title that cannot be
// read is still set, but cannot be put back.
ConsoleChanges changeConsole(const ConsoleCalls& calls, const ConsoleFont* font, const std::u16string* title = nullptr);

// Puts back what changeConsole changed (mode, font, title); again is harmless.
void restoreConsole(const ConsoleCalls& calls, const ConsoleChanges& changes);

// The text without escape sequences (CSI and OSC sequences, and any other ESC byte),
// for a console that would show them as text.
std::string withoutEscapeSequences(std::string_view text);

// Whether the text asks to clear the screen ("ESC [ 2 J").
bool clearsScreen(std::string_view text);

// The calls one write makes on a console: the text (UTF-8) and clearing the screen
// through the console calls.
struct ConsoleOutput {
  std::function<void(std::string_view)> write;
  std::function<void()> clearScreen;
};

// One write on the console the set-up left: the text as it is where escape sequences
// are interpreted. Anywhere else no ESC byte at all: standard output that is no
// console (a file, a pipe) gets the text without its sequences; on a console that
// refuses virtual-terminal processing, the screen is also cleared through the console
// calls where the text asks for it. A text left empty writes nothing.
void writeToConsole(const ConsoleChanges& changes, std::string_view text, const ConsoleOutput& out);

}  // namespace kv
