// Runs a program in this console and shows the console's code pages and modes before
// and after it, for the real-console test: whatever way the program ends (Ctrl+C
// included), the user's console must be as the program found it.
//
//   kv-console-probe <code page> <report file> <program> [arguments...]
//
// Sets both code pages to <code page> first (a Russian user's window is on 866),
// then writes to the report file
//   console before: input 866, output 866, input mode 0x..., output mode 0x...
// runs the program in this console, waits for it and adds
//   console after: input ..., output ..., input mode 0x..., output mode 0x...
//   program exit: N
// The last line also goes to the screen, after the program (a file, since the
// program clears the screen). Ctrl+C and Ctrl+Break reach the program; the probe's
// own handler keeps the probe alive to report.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "platform/winargs.h"

namespace {

BOOL WINAPI stayAlive(DWORD) { return TRUE; }

std::string consoleState() {
  DWORD inputMode = 0;
  DWORD outputMode = 0;
  const bool inputRead = GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &inputMode) != 0;
  const bool outputRead = GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &outputMode) != 0;
  char text[160];
  std::snprintf(text, sizeof text, "input %u, output %u, input mode %s0x%04lx, output mode %s0x%04lx", GetConsoleCP(),
                GetConsoleOutputCP(), inputRead ? "" : "unread ", static_cast<unsigned long>(inputMode),
                outputRead ? "" : "unread ", static_cast<unsigned long>(outputMode));
  return text;
}

void say(const std::string& line) {
  const std::string text = line + "\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// Adds a line to the report file.
void report(const std::string& file, const std::string& line) {
  if (FILE* f = _wfopen(kv::wide(file).c_str(), L"ab")) {
    std::fputs((line + "\n").c_str(), f);
    std::fclose(f);
  }
}

}  // namespace

int main() {
  const std::vector<std::string> argv = kv::splitWindowsCommandLine(kv::narrow(GetCommandLineW()));
  if (argv.size() < 4) {
    say("usage: kv-console-probe <code page> <report file> <program> [arguments...]");
    return 2;
  }
  const UINT page = static_cast<UINT>(std::strtoul(argv[1].c_str(), nullptr, 10));
  const std::string file = argv[2];
  const std::string program = argv[3];
  const std::vector<std::string> args(argv.begin() + 4, argv.end());

  if (!SetConsoleCP(page) || !SetConsoleOutputCP(page)) {
    say("the console refused code page " + std::to_string(page));
    return 2;
  }
  SetConsoleCtrlHandler(stayAlive, TRUE);
  report(file, "console before: " + consoleState());

  std::wstring line = kv::wide(kv::buildWindowsCommandLine(program, args));
  const std::wstring path = kv::wide(program);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    say("start " + program + ": " + kv::systemMessage(GetLastError()));
    return 2;
  }
  WaitForSingleObject(info.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(info.hProcess, &status);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);

  report(file, "console after: " + consoleState());
  report(file, "program exit: " + std::to_string(status));
  say("program exit: " + std::to_string(status));
  return 0;
}
