// Ending the program while children run leaves none behind. A host program (the
// test child in its host mode) runs four children at once from four threads, each
// with a grandchild; the real program runs a scan whose memory query hangs. They
// are interrupted (POSIX: SIGINT, SIGTERM, SIGHUP) or terminated outright (Windows,
// where no code of the program runs at all), and every child and grandchild must be
// gone shortly after.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fault_support.h"
#include "platform/paths.h"
#include "process_support.h"
#include "test_support.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#endif

namespace kv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::binDir;
using test::childrenOf;
using test::processRunning;
using test::readFile;
using test::ScratchDir;
using test::StartedProgram;
using test::waitGone;

#ifdef _WIN32
constexpr const char* kChildFile = "kv-test-child.exe";
constexpr const char* kProgramFile = "kvor-vozovod.exe";
// Process starts and ends under Wine are slow on a busy machine.
constexpr std::chrono::milliseconds kGoneWithin = 15s;
#else
constexpr const char* kChildFile = "kv-test-child";
constexpr const char* kProgramFile = "kvor-vozovod";
constexpr std::chrono::milliseconds kGoneWithin = 5s;
#endif
constexpr std::chrono::milliseconds kStartWithin = 60s;
constexpr int kTrees = 4;

// The ids of child i and its grandchild, once child i has written both.
std::vector<long> waitForTrees(const fs::path& dir, int count) {
  std::vector<long> ids;
  const Clock::time_point giveUp = Clock::now() + kStartWithin;
  for (int i = 0; i < count; ++i) {
    const fs::path file = dir / (std::to_string(i) + ".pid");
    long child = 0;
    long grandchild = 0;
    while (Clock::now() < giveUp) {
      std::istringstream in(readFile(file));
      if (in >> child >> grandchild) break;
      std::this_thread::sleep_for(10ms);
    }
    if (child == 0 || grandchild == 0) return {};
    ids.push_back(child);
    ids.push_back(grandchild);
  }
  return ids;
}

class HostRun : public ::testing::Test {
 protected:
  // Starts the host with kTrees children and returns every child's and grandchild's
  // id once all are running (empty when they did not all start).
  std::vector<long> startHost(bool cleanup) {
    std::vector<std::string> args{"interrupt-host", std::to_string(kTrees), scratch_.str()};
    if (!cleanup) args.emplace_back("no-cleanup");
    host_ = std::make_unique<StartedProgram>(joinPath(binDir(), kChildFile), args);
    if (host_->pid() <= 0) return {};
    return waitForTrees(scratch_.path(), kTrees);
  }

  ScratchDir scratch_{"kv-interrupt"};
  test::ScopedPathPrefix path_{binDir()};
  std::unique_ptr<StartedProgram> host_;
};

#ifdef _WIN32

TEST_F(HostRun, TerminatingTheProgramEndsEveryChildTree) {
  const std::vector<long> ids = startHost(true);
  ASSERT_EQ(ids.size(), static_cast<std::size_t>(2 * kTrees));
  for (long id : ids) ASSERT_TRUE(processRunning(id)) << id;
  host_->terminate();
  ASSERT_TRUE(host_->waitExit(kGoneWithin));
  for (long id : ids) EXPECT_TRUE(waitGone(id, kGoneWithin)) << "process " << id << " outlived the program";
}

#else

struct SignalCase {
  const char* name;
  int signal;
};

TEST_F(HostRun, EachSignalEndsEveryChildTreeThenTheProgram) {
  const SignalCase cases[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};
  for (const SignalCase& c : cases) {
    const std::vector<long> ids = startHost(true);
    ASSERT_EQ(ids.size(), static_cast<std::size_t>(2 * kTrees)) << c.name;
    for (long id : ids) ASSERT_TRUE(processRunning(id)) << c.name << " " << id;
    host_->signal(c.signal);
    // The signal's own default action ended the program, as without the clean-up.
    const int status = host_->waitExit(kGoneWithin);
    EXPECT_TRUE(status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << c.name << ": " << status;
    for (long id : ids) EXPECT_TRUE(waitGone(id, kGoneWithin)) << c.name << ": process " << id << " survived";
    host_.reset();
    fs::remove_all(scratch_.path());
    fs::create_directories(scratch_.path());
  }
}

// The same run without the clean-up: the children live on in their own groups.
// This is what the test above would see if the handler did nothing.
TEST_F(HostRun, WithoutTheCleanUpTheChildrenSurvive) {
  const std::vector<long> ids = startHost(false);
  ASSERT_EQ(ids.size(), static_cast<std::size_t>(2 * kTrees));
  host_->signal(SIGTERM);
  EXPECT_NE(host_->waitExit(kGoneWithin), -1);
  std::this_thread::sleep_for(200ms);
  int survivors = 0;
  for (long id : ids) {
    if (processRunning(id)) ++survivors;
    ::kill(static_cast<pid_t>(id), SIGKILL);
  }
  EXPECT_EQ(survivors, 2 * kTrees);
}

#endif

// The real program on a machine whose memory query hangs for 30 s: once that call
// is running, the program is interrupted and its PowerShell child must be gone long
// before the hang would have ended.
class ProgramRun : public ::testing::Test {
 protected:
  ProgramRun() {
    nlohmann::json profile = test::healthyProfile();
    profile["faults"] = {{"ram", {{"hangSeconds", 30}}}};
    pc_ = std::make_unique<test::SimulatedPc>(profile);
  }

  // Starts the program and returns its children once the memory query runs.
  std::vector<long> startUntilTheHang() {
    program_ = std::make_unique<StartedProgram>(
        joinPath(binDir(), kProgramFile), std::vector<std::string>{"-lang", "en", "-no-color", "-non-interactive"});
    if (program_->pid() <= 0) return {};
    const std::string log = test::waitForLogLine(pc_->scratch() / "calls.log", "ram", Clock::now() + kStartWithin);
    if (log.find("ram\n") == std::string::npos) return {};
    // The logged line comes first, before the hang: the child is running.
    return childrenOf(program_->pid());
  }

  std::unique_ptr<test::SimulatedPc> pc_;
  std::unique_ptr<StartedProgram> program_;
};

#ifdef _WIN32

TEST_F(ProgramRun, TerminatedDuringACheckLeavesNoChild) {
  const std::vector<long> children = startUntilTheHang();
  ASSERT_FALSE(children.empty()) << "no running PowerShell child was found";
  program_->terminate();
  ASSERT_TRUE(program_->waitExit(kGoneWithin));
  for (long id : children) EXPECT_TRUE(waitGone(id, kGoneWithin)) << "child " << id << " outlived the program";
}

#else

TEST_F(ProgramRun, InterruptedDuringACheckLeavesNoChild) {
  const SignalCase cases[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};
  for (const SignalCase& c : cases) {
    const std::vector<long> children = startUntilTheHang();
    ASSERT_FALSE(children.empty()) << c.name << ": no running PowerShell child was found";
    program_->signal(c.signal);
    const int status = program_->waitExit(kGoneWithin);
    EXPECT_TRUE(status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << c.name << ": " << status;
    for (long id : children) EXPECT_TRUE(waitGone(id, kGoneWithin)) << c.name << ": child " << id << " survived";
    program_.reset();
    fs::remove(pc_->scratch() / "calls.log");
  }
}

#endif

}  // namespace
}  // namespace kv
