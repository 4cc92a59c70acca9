// Child processes against the real test child (kv-test-child, next to kv-tests):
// exit statuses, output order, time limits that end a whole process tree, argument
// passing and the refusal to run a planted executable.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/paths.h"
#include "platform/process.h"
#include "test_support.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/unicode.h"
#else
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#endif

namespace {

using kv::test::binDir;
using kv::test::CurrentDir;
using kv::test::ownPid;
using kv::test::readFile;
using kv::test::ScopedPathPrefix;
using kv::test::ScratchDir;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kChild = "kv-test-child";
#ifdef _WIN32
constexpr const char* kChildFile = "kv-test-child.exe";
#else
constexpr const char* kChildFile = "kv-test-child";
#endif

// The limit used where a child is meant to outlive it, and how much later than the
// limit the call may come back (kill, the short drain of the pipe, and Wine's slow
// process handling). Under Wine a process start alone can take most of a second on
// a busy machine, and the grandchild test needs two starts inside the limit.
#ifdef _WIN32
constexpr std::chrono::milliseconds kHangLimit = 4000ms;
#else
constexpr std::chrono::milliseconds kHangLimit = 1500ms;
#endif
constexpr std::chrono::milliseconds kReturnSlack = 2000ms;
constexpr std::chrono::milliseconds kGenerous = 20000ms;

#ifdef _WIN32
bool processRunning(long pid) {
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (h == nullptr) return false;
  const DWORD r = WaitForSingleObject(h, 0);
  CloseHandle(h);
  return r == WAIT_TIMEOUT;
}

#else
// Running means present and not a zombie waiting for its (new) parent to reap it.
bool processRunning(long pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (stat && std::getline(stat, line)) {
    const std::size_t paren = line.rfind(')');
    if (paren != std::string::npos && paren + 2 < line.size()) {
      const char state = line[paren + 2];
      return state != 'Z' && state != 'X';
    }
  }
  return ::kill(static_cast<pid_t>(pid), 0) == 0;
}

#endif

// Puts the folder of kv-tests (and of the child) in front of PATH for one test.
class ProcessTest : public ::testing::Test {
 protected:
  kv::ProcessOutcome runChild(const std::vector<std::string>& args, std::chrono::milliseconds limit = kGenerous) {
    return kv::runProcess(kChild, args, limit);
  }

  std::string binDir_ = binDir();
  ScopedPathPrefix path_{binDir_};
};

struct ExitCase {
  int code;
  std::string error;
};

TEST_F(ProcessTest, ReportsTheExitStatusAndKeepsTheOutput) {
  const ExitCase cases[] = {{0, ""}, {255, "exit status 255"}};
  for (const ExitCase& c : cases) {
    const kv::ProcessOutcome r = runChild({"exit", std::to_string(c.code)});
    EXPECT_EQ(r.error, c.error) << "exit " << c.code;
    EXPECT_EQ(r.output, "partial output\n") << "exit " << c.code;
  }
}

TEST_F(ProcessTest, StandardInputIsTheNullDevice) {
  // With our own input handed on, the child would wait for a console or pipe.
  const kv::ProcessOutcome r = runChild({"read-stdin"});
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.output, "read 0 bytes\n");
}

TEST_F(ProcessTest, JoinsStdoutAndStderrInTheOrderWritten) {
  const int rounds = 40;
  std::string expected;
  for (int i = 0; i < rounds; ++i) {
    expected += "out " + std::to_string(i) + "\n";
    expected += "err " + std::to_string(i) + "\n";
  }
  const kv::ProcessOutcome r = runChild({"interleave", std::to_string(rounds)});
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.output, expected);
}

TEST_F(ProcessTest, ArgumentsArriveUnchanged) {
  // One run for all of them: every process start costs most of a second under Wine.
  const std::vector<std::string> cases = {
      "plain", "two words", "tab\there", " lead", "trail ",                              // blanks
      "say \"hi\"", "\"", "\"\"", "a\"b c\"d",                                       // quotes
      "back\\slash", "trail\\", "trail space\\", "a\\\\\"b", "\\\\server\\share\\",  // backslashes
      "", "middle", "",                                                                  // empty
      "Привет, мир", "ёЁ", "путь\\с пробелом\\",                                       // Cyrillic
      "-Command", "$p = Get-ItemProperty \"HKLM:\\SOFTWARE\\x\\\"; if ($p) { 'a b' } else { \"c\" }",
      "",                                                                                // empty, last
  };
  std::vector<std::string> args{"argv"};
  args.insert(args.end(), cases.begin(), cases.end());
  std::string expected;
  for (const std::string& a : cases) expected += a + "\n";
  const kv::ProcessOutcome r = runChild(args);
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.output, expected);
}

TEST_F(ProcessTest, HangingChildIsKilledAtTheLimit) {
  const Clock::time_point start = Clock::now();
  const kv::ProcessOutcome r = runChild({"hang"}, kHangLimit);
  const auto elapsed = Clock::now() - start;
  EXPECT_EQ(r.error, "timeout");
  EXPECT_EQ(r.output, "hanging\n");
  EXPECT_GE(elapsed, kHangLimit);
  EXPECT_LT(elapsed, kHangLimit + kReturnSlack);
}

TEST_F(ProcessTest, GrandchildDiesWithTheChildAtTheLimit) {
  ASSERT_TRUE(processRunning(ownPid()));  // the liveness probe itself works
  ScratchDir scratch;
  const std::filesystem::path pidFile = scratch.path() / "grandchild.pid";

  const Clock::time_point start = Clock::now();
  const kv::ProcessOutcome r = runChild({"grandchild", pidFile.string()}, kHangLimit);
  const auto elapsed = Clock::now() - start;
  EXPECT_EQ(r.error, "timeout");
  EXPECT_LT(elapsed, kHangLimit + kReturnSlack);

  const std::string pidText = readFile(pidFile);
  ASSERT_FALSE(pidText.empty()) << "the child never wrote the grandchild's id; output: " << r.output;
  const long grandchild = std::stol(pidText);
  // Both wrote to the one pipe: the grandchild held it open until it was killed.
  EXPECT_NE(r.output.find("started " + pidText + "\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("hanging\n"), std::string::npos) << r.output;
  // SIGKILL and TerminateJobObject are delivered asynchronously: allow the kernel a
  // moment to finish the grandchild off, but no more.
  const Clock::time_point giveUp = Clock::now() + 1s;
  while (processRunning(grandchild) && Clock::now() < giveUp) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(processRunning(grandchild)) << "grandchild " << grandchild << " survived the limit";
}

TEST_F(ProcessTest, ClosedOutputDoesNotEndTheWaitForTheExit) {
  // The stream ends long before the process; its exit status must still be seen.
  const kv::ProcessOutcome r = runChild({"close-early"});
  EXPECT_EQ(r.error, "exit status 3");
  EXPECT_EQ(r.output, "closing\n");
}

TEST_F(ProcessTest, WaitsForTheStreamAfterTheExit) {
  // The child exits at once; a grandchild holding the pipe writes a little later.
  const kv::ProcessOutcome r = runChild({"late-grandchild"});
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.output, "parent done\nlate\n");
}

TEST_F(ProcessTest, CollectsTenMegabytesWhole) {
  const std::size_t size = 10 * 1024 * 1024;
  const kv::ProcessOutcome r = runChild({"flood", std::to_string(size)});
  EXPECT_EQ(r.error, "");
  ASSERT_EQ(r.output.size(), size);
  std::size_t firstWrong = size;
  for (std::size_t k = 0; k < size; ++k) {
    if (r.output[k] != static_cast<char>('a' + k % 26)) {
      firstWrong = k;
      break;
    }
  }
  EXPECT_EQ(firstWrong, size) << "the output differs from the pattern at byte " << firstWrong;
}

TEST_F(ProcessTest, MissingProgramIsAStartError) {
  const kv::ProcessOutcome r = kv::runProcess("kv-no-such-program", {}, kGenerous);
  EXPECT_NE(r.error.find("executable file not found"), std::string::npos) << r.error;
  EXPECT_EQ(r.output, "");
}

TEST_F(ProcessTest, RefusesAPlantedExecutableInTheCurrentDirectory) {
  ScratchDir scratch;
  std::ofstream(scratch.path() / kChildFile, std::ios::binary) << "planted";
  CurrentDir here(scratch.path());

  std::string error;
  EXPECT_EQ(kv::findExecutable(kChild, error), "");
  EXPECT_NE(error.find("refusing to run a file of that name in the current directory"), std::string::npos)
      << error;
  const kv::ProcessOutcome r = runChild({"exit", "0"});
  EXPECT_NE(r.error.find("refusing"), std::string::npos) << r.error;
  EXPECT_EQ(r.output, "");
}

TEST_F(ProcessTest, RunsTheSameFileWhenTheCurrentDirectoryIsOnPath) {
  CurrentDir here(binDir_);
  std::string error;
  const std::string found = kv::findExecutable(kChild, error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(std::filesystem::path(found).filename().string(), kChildFile);
  EXPECT_EQ(runChild({"exit", "0"}).error, "");
}

TEST_F(ProcessTest, DetachedStartReturnsAndTheProgramRuns) {
  ScratchDir scratch;
  const std::filesystem::path marker = scratch.path() / "detached.txt";
  EXPECT_EQ(kv::startDetached(kChild, {"write-file", marker.string(), "ran detached"}), "");
  // Not waited for: the file appears some time later.
  const Clock::time_point giveUp = Clock::now() + 10s;
  while (readFile(marker) != "ran detached" && Clock::now() < giveUp) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(readFile(marker), "ran detached");

  EXPECT_NE(kv::startDetached("kv-no-such-program", {}).find("executable file not found"), std::string::npos);
}

}  // namespace
