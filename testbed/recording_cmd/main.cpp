// A stand-in for cmd.exe that only records how it was called.
//
// Each start appends one line to the file named by the environment variable
// RECORDING_CMD_LOG: the arguments after the program name as received, joined by
// " | ", with an empty argument written as <empty>. On Windows the arguments are
// taken from the raw command line split by CommandLineToArgvW, which is exactly how
// the real cmd.exe's caller expects them to be split. The exit status is always 0.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>
#endif

namespace {

#ifdef _WIN32
std::string toUtf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(size - 1));
  return out;
}

std::vector<std::string> receivedArguments(int, char**) {
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv == nullptr) return args;
  for (int i = 1; i < count; ++i) args.push_back(toUtf8(argv[i]));
  LocalFree(argv);
  return args;
}

std::FILE* openLog() {
  const DWORD needed = GetEnvironmentVariableW(L"RECORDING_CMD_LOG", nullptr, 0);
  if (needed == 0) return nullptr;
  std::wstring path(needed, L'\0');
  const DWORD got = GetEnvironmentVariableW(L"RECORDING_CMD_LOG", path.data(), needed);
  if (got == 0 || got >= needed) return nullptr;
  path.resize(got);
  return _wfopen(path.c_str(), L"ab");
}
#else
std::vector<std::string> receivedArguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

std::FILE* openLog() {
  const char* path = std::getenv("RECORDING_CMD_LOG");
  if (path == nullptr || *path == '\0') return nullptr;
  return std::fopen(path, "ab");
}
#endif

}  // namespace

int main(int argc, char** argv) {
  std::string line;
  bool first = true;
  for (const std::string& arg : receivedArguments(argc, argv)) {
    if (!first) line += " | ";
    first = false;
    line += arg.empty() ? std::string("<empty>") : arg;
  }
  line += '\n';

  if (std::FILE* log = openLog()) {
    // One write per call, so lines from calls running side by side stay whole.
    std::fwrite(line.data(), 1, line.size(), log);
    std::fclose(log);
  }
  return 0;
}
