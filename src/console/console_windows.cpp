// Windows console: virtual-terminal processing, a fixed font and the window title at
// start, the mode, font and title put back on every way out; each write goes to the console
// as UTF-16 when standard output is a console, otherwise as UTF-8 bytes. The code
// pages are left alone: WriteConsoleW and ReadConsoleW need none, and bytes to a
// file or pipe are UTF-8 whatever they say. A console that refuses virtual-terminal
// processing gets no escape sequence; its screen is cleared through the console
// calls. The console window's width is read for wrapping long texts at words.
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "console/console_state.h"
#include "kv_version.h"
#include "platform/interrupt.h"
#include "platform/unicode.h"
#include "platform/win32.h"

namespace kv {

namespace {

using GetStdHandleFn = HANDLE(WINAPI*)(DWORD);
using GetConsoleModeFn = BOOL(WINAPI*)(HANDLE, LPDWORD);
using SetConsoleModeFn = BOOL(WINAPI*)(HANDLE, DWORD);
using SetConsoleTitleWFn = BOOL(WINAPI*)(LPCWSTR);
using GetConsoleTitleWFn = DWORD(WINAPI*)(LPWSTR, DWORD);
using SetCurrentConsoleFontExFn = BOOL(WINAPI*)(HANDLE, BOOL, PCONSOLE_FONT_INFOEX);
using GetCurrentConsoleFontExFn = BOOL(WINAPI*)(HANDLE, BOOL, PCONSOLE_FONT_INFOEX);
using FillConsoleOutputCharacterWFn = BOOL(WINAPI*)(HANDLE, WCHAR, DWORD, COORD, LPDWORD);
using FillConsoleOutputAttributeFn = BOOL(WINAPI*)(HANDLE, WORD, DWORD, COORD, LPDWORD);
using SetConsoleCursorPositionFn = BOOL(WINAPI*)(HANDLE, COORD);
using WriteConsoleWFn = BOOL(WINAPI*)(HANDLE, const VOID*, DWORD, LPDWORD, LPVOID);
using GetConsoleScreenBufferInfoFn = BOOL(WINAPI*)(HANDLE, PCONSOLE_SCREEN_BUFFER_INFO);

// kernel32's console functions, looked up by name once.
struct Kernel32 {
  GetStdHandleFn getStdHandle = nullptr;
  GetConsoleModeFn getConsoleMode = nullptr;
  SetConsoleModeFn setConsoleMode = nullptr;
  SetConsoleTitleWFn setConsoleTitleW = nullptr;
  GetConsoleTitleWFn getConsoleTitleW = nullptr;
  SetCurrentConsoleFontExFn setCurrentConsoleFontEx = nullptr;
  GetCurrentConsoleFontExFn getCurrentConsoleFontEx = nullptr;
  FillConsoleOutputCharacterWFn fillConsoleOutputCharacterW = nullptr;
  FillConsoleOutputAttributeFn fillConsoleOutputAttribute = nullptr;
  SetConsoleCursorPositionFn setConsoleCursorPosition = nullptr;
  WriteConsoleWFn writeConsoleW = nullptr;
  GetConsoleScreenBufferInfoFn getConsoleScreenBufferInfo = nullptr;
};

template <class Fn>
Fn lookUp(HMODULE module, const char* name) {
  return module == nullptr ? nullptr : reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

const Kernel32& kernel32() {
  static const Kernel32 k = [] {
    Kernel32 r;
    HMODULE m = GetModuleHandleW(L"kernel32.dll");
    r.getStdHandle = lookUp<GetStdHandleFn>(m, "GetStdHandle");
    r.getConsoleMode = lookUp<GetConsoleModeFn>(m, "GetConsoleMode");
    r.setConsoleMode = lookUp<SetConsoleModeFn>(m, "SetConsoleMode");
    r.setConsoleTitleW = lookUp<SetConsoleTitleWFn>(m, "SetConsoleTitleW");
    r.getConsoleTitleW = lookUp<GetConsoleTitleWFn>(m, "GetConsoleTitleW");
    r.setCurrentConsoleFontEx = lookUp<SetCurrentConsoleFontExFn>(m, "SetCurrentConsoleFontEx");
    r.getCurrentConsoleFontEx = lookUp<GetCurrentConsoleFontExFn>(m, "GetCurrentConsoleFontEx");
    r.fillConsoleOutputCharacterW = lookUp<FillConsoleOutputCharacterWFn>(m, "FillConsoleOutputCharacterW");
    r.fillConsoleOutputAttribute = lookUp<FillConsoleOutputAttributeFn>(m, "FillConsoleOutputAttribute");
    r.setConsoleCursorPosition = lookUp<SetConsoleCursorPositionFn>(m, "SetConsoleCursorPosition");
    r.writeConsoleW = lookUp<WriteConsoleWFn>(m, "WriteConsoleW");
    r.getConsoleScreenBufferInfo = lookUp<GetConsoleScreenBufferInfoFn>(m, "GetConsoleScreenBufferInfo");
    return r;
  }();
  return k;
}

// Wine 8's console host crashes on SetCurrentConsoleFontEx when the console is a
// terminal; Wine is recognised by an export of its ntdll.
bool runningUnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool validHandle(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

HANDLE g_console = nullptr;  // standard output, kept from set-up for every write
bool g_setUp = false;
std::string* g_sink = nullptr;
std::size_t g_sinkColumns = 0;

HANDLE consoleHandle() {
  if (!g_setUp) {
    // Writes before set-up (or in tests that skip it) still need the handle.
    const auto& k = kernel32();
    g_console = k.getStdHandle != nullptr ? k.getStdHandle(STD_OUTPUT_HANDLE) : nullptr;
    g_setUp = true;
  }
  return g_console;
}

// The font the program sets: Consolas at 16 pixels, which shows every character
// it writes.
ConsoleFont programFont() {
  ConsoleFont font;
  font.index = 0;
  font.width = 0;
  font.height = 16;
  font.family = 54;  // modern family, TrueType and vector bits
  font.weight = 400;
  font.face = u"Consolas";
  return font;
}

CONSOLE_FONT_INFOEX toInfoEx(const ConsoleFont& font) {
  CONSOLE_FONT_INFOEX info{};
  static_assert(sizeof(CONSOLE_FONT_INFOEX) == 84, "the console expects an 84-byte font record");
  info.cbSize = sizeof(CONSOLE_FONT_INFOEX);
  info.nFont = font.index;
  info.dwFontSize.X = font.width;
  info.dwFontSize.Y = font.height;
  info.FontFamily = font.family;
  info.FontWeight = font.weight;
  const std::size_t n = font.face.size() < LF_FACESIZE - 1 ? font.face.size() : LF_FACESIZE - 1;
  for (std::size_t i = 0; i < n; ++i) info.FaceName[i] = static_cast<wchar_t>(font.face[i]);
  return info;
}

ConsoleFont fromInfoEx(const CONSOLE_FONT_INFOEX& info) {
  ConsoleFont font;
  font.index = info.nFont;
  font.width = info.dwFontSize.X;
  font.height = info.dwFontSize.Y;
  font.family = info.FontFamily;
  font.weight = info.FontWeight;
  for (std::size_t i = 0; i < LF_FACESIZE && info.FaceName[i] != 0; ++i) {
    font.face.push_back(static_cast<char16_t>(info.FaceName[i]));
  }
  return font;
}

// The window's title: GetConsoleTitleW answers 0 both for an empty title and for a
// failure, which only the last error tells apart. A title is under 64 KB.
bool readConsoleTitle(const Kernel32& k, std::u16string& title) {
  std::wstring buffer(32768, L'\0');
  SetLastError(ERROR_SUCCESS);
  const DWORD n = k.getConsoleTitleW(buffer.data(), static_cast<DWORD>(buffer.size()));
  if (n == 0 && GetLastError() != ERROR_SUCCESS) return false;
  const std::size_t length = std::min<std::size_t>(n, buffer.size() - 1);
  title.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length));
  return true;
}

// The real console's calls for the console set-up, on standard output; the title's
// calls act on the process's console window whatever standard output is.
ConsoleCalls consoleCalls(HANDLE h) {
  const Kernel32& k = kernel32();
  ConsoleCalls calls;
  if (k.getConsoleTitleW != nullptr)
    calls.getTitle = [&k](std::u16string& title) { return readConsoleTitle(k, title); };
  if (k.setConsoleTitleW != nullptr) {
    calls.setTitle = [&k](const std::u16string& title) {
      const std::wstring text(title.begin(), title.end());
      return k.setConsoleTitleW(text.c_str()) != 0;
    };
  }
  if (!validHandle(h)) return calls;
  if (k.getConsoleMode != nullptr) {
    calls.getMode = [h, &k](std::uint32_t& mode) {
      DWORD m = 0;
      if (!k.getConsoleMode(h, &m)) return false;
      mode = m;
      return true;
    };
  }
  if (k.setConsoleMode != nullptr)
    calls.setMode = [h, &k](std::uint32_t mode) { return k.setConsoleMode(h, mode) != 0; };
  // Wine 8's console host crashes on SetCurrentConsoleFontEx: no font change there.
  if (k.getCurrentConsoleFontEx != nullptr && k.setCurrentConsoleFontEx != nullptr && !runningUnderWine()) {
    calls.getFont = [h, &k](ConsoleFont& font) {
      CONSOLE_FONT_INFOEX info{};
      info.cbSize = sizeof info;
      if (!k.getCurrentConsoleFontEx(h, FALSE, &info)) return false;
      font = fromInfoEx(info);
      return true;
    };
    calls.setFont = [h, &k](const ConsoleFont& font) {
      CONSOLE_FONT_INFOEX info = toInfoEx(font);
      return k.setCurrentConsoleFontEx(h, FALSE, &info) != 0;
    };
  }
  return calls;
}

ConsoleChanges g_changes;  // what the set-up changed, for the restore and the writes

void restoreUserConsole() { restoreConsole(consoleCalls(g_console), g_changes); }

// Clears the screen buffer and puts the cursor home through the console calls, for
// a console that would print an escape sequence as text.
void clearThroughConsole(HANDLE h) {
  const Kernel32& k = kernel32();
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (k.getConsoleScreenBufferInfo == nullptr || !k.getConsoleScreenBufferInfo(h, &info)) return;
  const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  const COORD home{0, 0};
  DWORD done = 0;
  if (k.fillConsoleOutputCharacterW != nullptr) k.fillConsoleOutputCharacterW(h, L' ', cells, home, &done);
  if (k.fillConsoleOutputAttribute != nullptr) k.fillConsoleOutputAttribute(h, info.wAttributes, cells, home, &done);
  if (k.setConsoleCursorPosition != nullptr) k.setConsoleCursorPosition(h, home);
}

void writeBytes(HANDLE h, std::string_view text) {
  if (!validHandle(h)) return;
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    DWORD written = 0;
    const DWORD chunk = left > 0x10000000 ? 0x10000000 : static_cast<DWORD>(left);
    if (!WriteFile(h, p, chunk, &written, nullptr) || written == 0) return;
    p += written;
    left -= written;
  }
}

}  // namespace

// On a console as UTF-16 (the console's code page is not ours to change), elsewhere
// as UTF-8 bytes.
void writeStandardError(std::string_view text) {
  const auto& k = kernel32();
  HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (validHandle(h) && k.getConsoleMode != nullptr && k.writeConsoleW != nullptr && k.getConsoleMode(h, &mode)) {
    const std::wstring units = wide(text);
    DWORD written = 0;
    if (k.writeConsoleW(h, units.data(), static_cast<DWORD>(units.size()), &written, nullptr)) return;
  }
  writeBytes(h, text);
}

void setConsoleSink(std::string* sink, std::size_t columns) {
  g_sink = sink;
  g_sinkColumns = sink != nullptr ? columns : 0;
}

std::size_t consoleColumns() {
  if (g_sink != nullptr) return g_sinkColumns;
  const auto& k = kernel32();
  HANDLE h = consoleHandle();
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!validHandle(h) || k.getConsoleScreenBufferInfo == nullptr || !k.getConsoleScreenBufferInfo(h, &info)) return 0;
  // The visible window, not the buffer, which may be wider and scroll sideways.
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  return columns > 0 ? static_cast<std::size_t>(columns) : 0;
}

void setupConsoleUTF8() {
  const auto& k = kernel32();
  g_console = k.getStdHandle != nullptr ? k.getStdHandle(STD_OUTPUT_HANDLE) : nullptr;
  g_setUp = true;
  const ConsoleFont font = programFont();
  const std::u16string title = utf8ToUtf16(std::string(kProductName) + " " + std::string(kVersionText));
  g_changes = changeConsole(consoleCalls(g_console), &font, &title);
  if (g_changes.modeChanged || g_changes.fontChanged || g_changes.titleChanged) {
    // Every way out puts them back: returning from main or exit() (atexit), Ctrl+C,
    // Ctrl+Break and closing the window (the console control handler).
    std::atexit(restoreUserConsole);
    setInterruptConsoleRestore(restoreUserConsole);
  }
}

void consoleWrite(std::string_view text) {
  if (text.empty()) return;
  if (g_sink != nullptr) {
    g_sink->append(text);
    return;
  }
  const auto& k = kernel32();
  HANDLE h = consoleHandle();
  DWORD mode = 0;
  if (validHandle(h) && k.getConsoleMode != nullptr && k.writeConsoleW != nullptr && k.getConsoleMode(h, &mode)) {
    // A console that would print escape sequences as text gets none: its screen is
    // cleared through the console calls.
    ConsoleOutput out;
    out.write = [&](std::string_view part) {
      const std::wstring units = wide(part);
      DWORD done = 0;
      if (!k.writeConsoleW(h, units.data(), static_cast<DWORD>(units.size()), &done, nullptr)) {
        writeBytes(h, part);
      }
    };
    out.clearScreen = [h] { clearThroughConsole(h); };
    writeToConsole(g_changes, text, out);
    return;
  }
  // A file or a pipe gets the text alone, without colour or clearing sequences.
  if (text.find('\x1b') == std::string_view::npos) {
    writeBytes(h, text);
    return;
  }
  const std::string plain = withoutEscapeSequences(text);
  if (!plain.empty()) writeBytes(h, plain);
}

}  // namespace kv
