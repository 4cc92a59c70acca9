// simulated-pc: a stand-in for powershell.exe. Started exactly as KVOR VOZOVOD
// starts Windows PowerShell, it answers the program's scripts as Windows
// PowerShell 5.1 would on the machine described by a profile (README.md).
//
// Exit statuses of its own: 64 bad arguments, 65 unknown script, 66 profile
// missing or invalid, 67 a script the program must not send on this machine.
// `simulated-pc --firmware` prints the firmware readings the program takes from
// KV_SIMULATED_FIRMWARE on this machine; `simulated-pc --script-ids` the ids it
// logs, one a line.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
// after windows.h
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#else
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#endif

#include "answers.h"
#include "profile.h"
#include "scripts.h"
#include "timing.h"

namespace kv::simpc {
namespace {

#ifdef _WIN32

std::wstring widen(std::string_view s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::string narrow(std::wstring_view w) {
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

// The arguments as PowerShell itself would split its command line.
std::vector<std::string> commandArguments(int, char**) {
  std::vector<std::string> args;
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv) return args;
  for (int i = 1; i < argc; ++i) args.push_back(narrow(argv[i]));
  LocalFree(argv);
  return args;
}

std::optional<std::string> environment(const char* name) {
  const wchar_t* v = _wgetenv(widen(name).c_str());
  if (!v) return std::nullopt;
  return narrow(v);
}

std::FILE* openFile(const std::string& path, const char* mode) {
  return _wfopen(widen(path).c_str(), widen(mode).c_str());
}

std::string ownDirectory() {
  std::wstring buf(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
  buf.resize(n);
  const std::size_t slash = buf.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::string() : narrow(buf.substr(0, slash));
}

bool isRelative(std::string_view path) {
  if (path.empty()) return true;
  if (path[0] == '\\' || path[0] == '/') return false;
  return !(path.size() >= 2 && path[1] == ':');
}

constexpr char kSeparator = '\\';

// Text in the code page a console created for a child starts with (the OEM code
// page), as Windows PowerShell writes it when a script cannot set UTF-8.
std::string inConsoleCodePage(std::string_view utf8) {
  const std::wstring w = widen(utf8);
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_OEMCP, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_OEMCP, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

void prepareOutput() {
  // Bytes as written: no "\n" -> "\r\n" translation.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

#else

std::vector<std::string> commandArguments(int argc, char** argv) { return {argv + (argc > 0 ? 1 : 0), argv + argc}; }

std::optional<std::string> environment(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

std::FILE* openFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

std::string ownDirectory() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  if (n <= 0) return {};
  const std::string self(buf, static_cast<std::size_t>(n));
  const std::size_t slash = self.find_last_of('/');
  return slash == std::string::npos ? std::string() : self.substr(0, slash);
}

bool isRelative(std::string_view path) { return path.empty() || path[0] != '/'; }

constexpr char kSeparator = '/';

void prepareOutput() {}

// Consoles here speak UTF-8.
std::string inConsoleCodePage(std::string_view utf8) { return std::string(utf8); }

#endif

void writeTo(std::FILE* f, std::string_view text) {
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), f);
  std::fflush(f);
}

void writeOut(std::string_view text) { writeTo(stdout, text); }
void writeErr(std::string_view text) { writeTo(stderr, text); }

std::optional<std::string> readWholeFile(const std::string& path) {
  std::FILE* f = openFile(path, "rb");
  if (!f) return std::nullopt;
  std::string data;
  char buf[16384];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
  std::fclose(f);
  return data;
}

// The call log named by SIMULATED_PC_LOG: one script id per line.
std::optional<std::string> logPath() {
  auto path = environment("SIMULATED_PC_LOG");
  if (!path || path->empty()) return std::nullopt;
  return path;
}

void appendLog(std::string_view id) {
  const auto path = logPath();
  if (!path) return;
  // Calls run side by side: one append each, so lines never mix or overwrite.
  if (!appendToFile(*path, std::string(id) + "\n")) writeErr("simulated-pc: cannot open the call log " + *path + "\n");
}

// SIMULATED_PC_PROFILE as given, else under the profiles folder beside the
// simulated PC's own folder (<bin>/simpc/powershell.exe -> <bin>/profiles), each
// also with ".json" added. Unset: the healthy machine.
std::string loadProfile(Profile& profile, std::string& foundPath) {
  std::string name = environment("SIMULATED_PC_PROFILE").value_or("");
  if (name.empty()) name = "healthy.json";
  std::vector<std::string> candidates = {name};
  if (isRelative(name)) {
    const std::string own = ownDirectory();
    for (const std::string& dir : {own + kSeparator + ".." + kSeparator + "profiles", own + kSeparator + "profiles"}) {
      candidates.push_back(dir + kSeparator + name);
    }
  }
  for (const std::string& path : std::vector<std::string>(candidates)) candidates.push_back(path + ".json");
  for (const std::string& path : candidates) {
    if (auto data = readWholeFile(path)) {
      foundPath = path;
      const std::string error = parseProfile(*data, profile);
      return error.empty() ? std::string() : "profile " + path + ": " + error;
    }
  }
  std::string tried;
  for (const std::string& path : candidates) tried += "\n  " + path;
  return "profile not found: " + name + "; tried:" + tried;
}

std::string checkArguments(const std::vector<std::string>& args) {
  if (args.size() != 4) return "expected 4 arguments, got " + std::to_string(args.size());
  const char* const expected[] = {"-NoProfile", "-NonInteractive", "-Command"};
  for (int i = 0; i < 3; ++i) {
    if (args[i] != expected[i]) {
      return "argument " + std::to_string(i + 1) + " must be " + expected[i] + ", got \"" + args[i] + "\"";
    }
  }
  if (args[3].compare(0, kPrefix.size(), kPrefix) != 0) {
    return "the fourth argument does not start with the " + std::to_string(kPrefix.size()) + "-byte UTF-8 prefix: \"" +
           args[3] + "\"";
  }
  return {};
}

#ifdef _WIN32

int askEngine(const std::string&, const std::string&, const std::string&) {
  writeErr("simulated-pc: SIMULATED_PC_ENGINE is for the native build only\n");
  return 69;
}

#else

// Hands the call to the real engine (testbed/pwsh_model/engine.ps1) listening on a Unix
// socket: the profile's path, a line feed and the command go out; frames come back
// (a letter, a byte count, a line feed, the bytes): O standard output, E standard error,
// X the exit status. Each frame is written as it is read, in order.
int askEngine(const std::string& socketPath, const std::string& profilePath, const std::string& command) {
  auto fail = [&](const std::string& what) {
    writeErr("simulated-pc: the engine at " + socketPath + ": " + what + "\n");
    return 69;
  };
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (socketPath.size() >= sizeof addr.sun_path) return fail("socket path too long");
  std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return fail(std::strerror(errno));
  if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    const std::string why = std::strerror(errno);
    close(fd);
    return fail("cannot connect: " + why);
  }
  const std::string request = profilePath + "\n" + command;
  for (std::size_t sent = 0; sent < request.size();) {
    const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) {
      close(fd);
      return fail("cannot send the call");
    }
    sent += static_cast<std::size_t>(n);
  }
  shutdown(fd, SHUT_WR);
  std::string reply;
  char buf[16384];
  for (;;) {
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    reply.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  std::size_t pos = 0;
  while (pos < reply.size()) {
    const char kind = reply[pos];
    const std::size_t nl = reply.find('\n', pos);
    if (nl == std::string::npos) break;
    const std::size_t size = std::strtoul(reply.c_str() + pos + 1, nullptr, 10);
    if (nl + 1 + size > reply.size()) break;
    const std::string body = reply.substr(nl + 1, size);
    pos = nl + 1 + size;
    if (kind == 'O')
      writeOut(body);
    else if (kind == 'E')
      writeErr(body);
    else if (kind == 'X')
      return std::atoi(body.c_str());
  }
  return fail("the answer ended early");
}

#endif

void hang(double seconds) {
  if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// `simulated-pc --firmware`: what the program reads from the firmware and the kernel
// itself on this machine, in the form KV_SIMULATED_FIRMWARE takes
// (src/platform/firmware.h), for the tests that run the program on it.
int printFirmware() {
  Profile profile;
  std::string profilePath;
  if (const std::string error = loadProfile(profile, profilePath); !error.empty()) {
    writeErr("simulated-pc: " + error + "\n");
    return 66;
  }
  const std::string dma = !profile.kernelDmaProtection ? "unknown" : (*profile.kernelDmaProtection ? "on" : "off");
  writeOut(std::string("firmware=") + (profile.legacyBios ? "BIOS" : "UEFI") + ";kernelDma=" + dma + "\n");
  return 0;
}

// `simulated-pc --script-ids`: every id the call log may hold for a script the program
// sends, the fixed ones and then one pattern per script built from names
// ("feature:*"), for the proofs that want each sent by some profile.
int printScriptIds() {
  std::string out;
  for (const std::string_view id : fixedScriptIds()) out += std::string(id) + "\n";
  for (const std::string_view prefix : kNamedIdPrefixes) out += std::string(prefix) + "*\n";
  writeOut(out);
  return 0;
}

int run(const std::vector<std::string>& args) {
  if (args.size() == 1 && args[0] == "--firmware") return printFirmware();
  if (args.size() == 1 && args[0] == "--script-ids") return printScriptIds();
  if (const std::string why = checkArguments(args); !why.empty()) {
    appendLog("bad-arguments");
    writeErr("simulated-pc: " + why + "\n");
    return 64;
  }
  const std::string_view script = std::string_view(args[3]).substr(kPrefix.size());
  std::optional<Request> request = recogniseScript(script);
  if (!request) {
    appendLog("unknown");
    // Marked at both ends, so a stray space at either end shows.
    writeErr(
        "simulated-pc: UNKNOWN SCRIPT - not one that KVOR VOZOVOD sends (compare it character by character):\n>>>" +
        std::string(script) + "<<<\n");
    return 65;
  }

  Profile profile;
  std::string profilePath;
  if (const std::string error = loadProfile(profile, profilePath); !error.empty()) {
    appendLog(request->id);
    writeErr("simulated-pc: " + error + "\n");
    return 66;
  }
  appendLog(request->id);
  if (const std::string error = spendSimulatedTime(profile.timing, profile.admin, request->id, logPath());
      !error.empty()) {
    writeErr("simulated-pc: " + error + "\n");
  }

  const Answer answer = answerScript(profile, *request);
  // With a real engine named, the machine's own answer comes from it; a refusal and the
  // profile's faults stay the simulated PC's, as they are not facts about the machine.
  const std::optional<std::string> engine = environment("SIMULATED_PC_ENGINE");
  auto answerNow = [&]() -> int {
    if (answer.refused || !engine || engine->empty()) {
      // In Constrained Language Mode the prefix cannot set UTF-8: both streams stay in
      // the console's code page.
      const auto encoded = [&](void (*write)(std::string_view)) {
        return [&, write](std::string_view text) {
          write(profile.constrainedLanguage ? inConsoleCodePage(text) : std::string(text));
        };
      };
      writeAnswer(answer, encoded(writeOut), encoded(writeErr));
      return answer.exitCode;
    }
    return askEngine(*engine, profilePath, args[3]);
  };
  const auto fault = profile.faults.find(request->id);
  if (answer.refused || fault == profile.faults.end()) return answerNow();

  // A fault with only a hang is a slow machine: the answer comes after the pause.
  // Any other fault replaces the answer with its own text and status.
  const Fault& f = fault->second;
  const bool slowOnly = !f.stdoutText && f.stderrText.empty() && !f.exitCode;
  writeOut(f.stdoutText.value_or(""));
  writeErr(f.stderrText);
  hang(f.hangSeconds);
  if (slowOnly) return answerNow();
  return f.exitCode.value_or(0);
}

}  // namespace
}  // namespace kv::simpc

int main(int argc, char** argv) {
  kv::simpc::prepareOutput();
  return kv::simpc::run(kv::simpc::commandArguments(argc, argv));
}
