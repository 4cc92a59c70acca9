// Fuzzes the Windows argument quoting as a round trip.
//
// The first byte picks the program path; the rest, cut at NUL bytes, is the list of
// arguments (a Windows argument cannot hold a NUL). Properties:
// - splitting the built command line by the CommandLineToArgvW rules gives back
//   the program and every argument unchanged, empty ones included;
// - each argument quoted alone also comes back alone;
// - an argument without blanks, quotes or backslashes is passed as it is;
// - any text split as a command line and built again splits the same way
//   (when its program name holds no quote, which no Windows path does).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "platform/winargs.h"

namespace kv::fuzz {
namespace {

constexpr std::string_view kPrograms[] = {
    "powershell.exe",
    R"(C:\Windows\System32\WindowsPowerShell\v1.0\powershell.exe)",
    R"(C:\Program Files\KVOR VOZOVOD\simpc\powershell.exe)",
    R"(Z:\tmp\build\bin\simpc\)",
    "",
};

void checkRoundTrip(std::string_view program, const std::vector<std::string>& args) {
  const std::string line = buildWindowsCommandLine(program, args);
  const std::vector<std::string> words = splitWindowsCommandLine(line);
  KV_FUZZ_CHECK(words.size() == args.size() + 1);
  KV_FUZZ_CHECK(words[0] == program);
  for (std::size_t i = 0; i < args.size(); ++i) KV_FUZZ_CHECK(words[i + 1] == args[i]);
}

void checkSingle(const std::string& arg) {
  const std::string quoted = quoteWindowsArg(arg);
  const std::vector<std::string> words = splitWindowsCommandLine("x " + quoted);
  KV_FUZZ_CHECK(words.size() == 2 && words[1] == arg);
  if (!arg.empty() && arg.find_first_of(" \t\"\\") == std::string::npos) KV_FUZZ_CHECK(quoted == arg);
}

void checkResplit(std::string_view line) {
  const std::vector<std::string> words = splitWindowsCommandLine(line);
  if (line.empty()) {
    KV_FUZZ_CHECK(words.empty());
    return;
  }
  KV_FUZZ_CHECK(!words.empty());
  if (words[0].find('"') != std::string::npos) return;
  const std::vector<std::string> args(words.begin() + 1, words.end());
  KV_FUZZ_CHECK(splitWindowsCommandLine(buildWindowsCommandLine(words[0], args)) == words);
}

}  // namespace
}  // namespace kv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kv;
  using namespace kv::fuzz;
  std::string_view rest = bytes(data, size);
  const std::string_view program = kPrograms[takeByte(rest) % std::size(kPrograms)];
  std::vector<std::string> args;
  if (!rest.empty()) args = splitAt(rest, '\0');

  checkRoundTrip(program, args);
  for (const std::string& arg : args) checkSingle(arg);
  checkResplit(rest);
  return 0;
}
