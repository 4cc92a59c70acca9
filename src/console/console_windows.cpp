// Windows console: UTF-8 code pages, virtual-terminal processing, a fixed font and
// the window title at start; each write goes to the console as UTF-16 when standard
// output is a console, otherwise as UTF-8 bytes. The console window's width is read
// for wrapping long texts at words.
#include <windows.h>

#include "console/console.h"
#include "kv_version.h"
#include "platform/win32.h"

namespace kv {

namespace {

using SetConsoleOutputCPFn = BOOL(WINAPI*)(UINT);
using SetConsoleCPFn = BOOL(WINAPI*)(UINT);
using GetStdHandleFn = HANDLE(WINAPI*)(DWORD);
using GetConsoleModeFn = BOOL(WINAPI*)(HANDLE, LPDWORD);
using SetConsoleModeFn = BOOL(WINAPI*)(HANDLE, DWORD);
using SetConsoleTitleWFn = BOOL(WINAPI*)(LPCWSTR);
using SetCurrentConsoleFontExFn = BOOL(WINAPI*)(HANDLE, BOOL, PCONSOLE_FONT_INFOEX);
using WriteConsoleWFn = BOOL(WINAPI*)(HANDLE, const VOID*, DWORD, LPDWORD, LPVOID);
using GetConsoleScreenBufferInfoFn = BOOL(WINAPI*)(HANDLE, PCONSOLE_SCREEN_BUFFER_INFO);

// kernel32's console functions, looked up by name once.
struct Kernel32 {
  SetConsoleOutputCPFn setConsoleOutputCP = nullptr;
  SetConsoleCPFn setConsoleCP = nullptr;
  GetStdHandleFn getStdHandle = nullptr;
  GetConsoleModeFn getConsoleMode = nullptr;
  SetConsoleModeFn setConsoleMode = nullptr;
  SetConsoleTitleWFn setConsoleTitleW = nullptr;
  SetCurrentConsoleFontExFn setCurrentConsoleFontEx = nullptr;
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
    r.setConsoleOutputCP = lookUp<SetConsoleOutputCPFn>(m, "SetConsoleOutputCP");
    r.setConsoleCP = lookUp<SetConsoleCPFn>(m, "SetConsoleCP");
    r.getStdHandle = lookUp<GetStdHandleFn>(m, "GetStdHandle");
    r.getConsoleMode = lookUp<GetConsoleModeFn>(m, "GetConsoleMode");
    r.setConsoleMode = lookUp<SetConsoleModeFn>(m, "SetConsoleMode");
    r.setConsoleTitleW = lookUp<SetConsoleTitleWFn>(m, "SetConsoleTitleW");
    r.setCurrentConsoleFontEx = lookUp<SetCurrentConsoleFontExFn>(m, "SetCurrentConsoleFontEx");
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

CONSOLE_FONT_INFOEX consoleFontInfoEx() {
  CONSOLE_FONT_INFOEX font{};
  static_assert(sizeof(CONSOLE_FONT_INFOEX) == 84, "the console expects an 84-byte font record");
  font.cbSize = sizeof(CONSOLE_FONT_INFOEX);
  font.nFont = 0;
  font.dwFontSize.X = 0;
  font.dwFontSize.Y = 16;
  font.FontFamily = 54;  // modern family, TrueType and vector bits
  font.FontWeight = 400;
  const wchar_t face[] = L"Consolas";
  for (std::size_t i = 0; i < sizeof face / sizeof face[0]; ++i) font.FaceName[i] = face[i];
  return font;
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

void writeStandardError(std::string_view text) { writeBytes(GetStdHandle(STD_ERROR_HANDLE), text); }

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
  if (k.setConsoleOutputCP != nullptr) k.setConsoleOutputCP(CP_UTF8);
  if (k.setConsoleCP != nullptr) k.setConsoleCP(CP_UTF8);
  g_console = k.getStdHandle != nullptr ? k.getStdHandle(STD_OUTPUT_HANDLE) : nullptr;
  g_setUp = true;
  DWORD mode = 0;
  if (validHandle(g_console) && k.getConsoleMode != nullptr && k.getConsoleMode(g_console, &mode)) {
    if (k.setConsoleMode != nullptr) k.setConsoleMode(g_console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    if (k.setCurrentConsoleFontEx != nullptr && !runningUnderWine()) {
      CONSOLE_FONT_INFOEX font = consoleFontInfoEx();
      k.setCurrentConsoleFontEx(g_console, FALSE, &font);
    }
  }
  if (k.setConsoleTitleW != nullptr) {
    const std::wstring title = wide(std::string(kProductName) + " " + std::string(kVersionText));
    k.setConsoleTitleW(title.c_str());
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
    const std::wstring units = wide(text);
    DWORD written = 0;
    if (k.writeConsoleW(h, units.data(), static_cast<DWORD>(units.size()), &written, nullptr)) return;
  }
  writeBytes(h, text);
}

}  // namespace kv
