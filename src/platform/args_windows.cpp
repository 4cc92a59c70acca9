#include <windows.h>

#include <shellapi.h>

#include "platform/args.h"
#include "platform/win32.h"

namespace kv {

// The C runtime's argv is in the ANSI code page; the wide command line keeps
// every character.
std::vector<std::string> commandLineArguments(int argc, char** argv) {
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* wideArgs = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wideArgs == nullptr) {
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
  }
  for (int i = 1; i < count; ++i) args.push_back(narrow(wideArgs[i]));
  LocalFree(wideArgs);
  return args;
}

}  // namespace kv
