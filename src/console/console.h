// Console output. Every character the program shows goes through consoleWrite:
// on a Windows console as UTF-16 through WriteConsoleW, otherwise as UTF-8 bytes
// on standard output.
#pragma once

#include <string>
#include <string_view>

#include "console/format.h"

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

// Writes UTF-8 bytes to standard error (command-line errors and usage), with "\n"
// line ends on every platform.
void writeStandardError(std::string_view text);

// For tests: while a sink is set, consoleWrite appends to it instead of writing.
void setConsoleSink(std::string* sink);

}  // namespace kv
