// Console output. Every character the program shows goes through consoleWrite:
// on a Windows console as UTF-16 through WriteConsoleW, otherwise as UTF-8 bytes
// on standard output.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/format.h"

namespace kv {

// Once at start: UTF-8 code pages, virtual-terminal mode, font and window title on
// Windows; nothing on POSIX. Silent; failures leave the console as it was.
void setupConsoleUTF8();

// Writes one UTF-8 text. An empty text writes nothing and makes no system call.
void consoleWrite(std::string_view text);

inline void consolePrint(std::string_view text) { consoleWrite(text); }
void consolePrintln(std::string_view text);
void consolePrintln();

template <class... Args>
void consolePrintf(std::string_view format, const Args&... args) {
  consoleWrite(formatText(format, args...));
}

// The width, in columns, that the fixed layouts are drawn for: the full rules of the
// results screen and the issue details span it, and the banner's frame and the
// category rules stand inside it.
inline constexpr std::size_t kScreenWidth = 84;

// The width in columns of the console that standard output shows on; 0 when standard
// output is no console (a file, a pipe) or the width cannot be learnt.
std::size_t consoleColumns();

// Prints `lead` and `text` as one line with one write. On a console, `text` is
// wrapped at spaces (wrapWords) so that no word is cut at the console's edge, its
// further lines indented to where `text` began; `lead` is plain text without colour
// sequences. Anywhere else the bytes are exactly lead + text + "\n".
void consolePrintWrapped(std::string_view lead, std::string_view text);

// Writes UTF-8 bytes to standard error (command-line errors and usage), with "\n"
// line ends on every platform.
void writeStandardError(std::string_view text);

// For tests: while a sink is set, consoleWrite appends to it instead of writing, and
// consoleColumns answers `columns`: the width of the console the sink stands for,
// 0 for redirected output.
void setConsoleSink(std::string* sink, std::size_t columns = 0);

}  // namespace kv
