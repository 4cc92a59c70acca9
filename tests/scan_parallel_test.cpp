// Checks side by side: the order in which workers take rows, the servicing lane,
// the screen and results against a scan made one row at a time, the repeat of a
// call that timed out beside others, the elevation query during the language
// prompt, and whole runs against a simulated PC that takes real time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <iostream>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/entry.h"
#include "app/scan.h"
#include "app/scan_queue.h"
#include "checks/catalogue.h"
#include "checks/checks.h"
#include "fake_powershell.h"
#include "fault_support.h"
#include "platform/input.h"
#include "powershell/call_gate.h"
#include "powershell/runner.h"
#include "run/app.h"
#include "simulated_pc/scripts.h"
#include "test_support.h"

namespace kv {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::ConsoleCapture;
using test::ScopedEnv;

#ifdef _WIN32
constexpr bool kUnderWine = true;
#else
constexpr bool kUnderWine = false;
#endif

// Generous: a bound for a wait that only a fault would reach.
constexpr auto kPatience = 60s;

std::size_t rowOf(std::string_view id) {
  for (std::size_t i = 0; i < catalogue.size(); ++i) {
    if (catalogue[i].ID == id) return i;
  }
  return catalogue.size();
}

// ---------------------------------------------------------------------------
// The queue

TEST(ScanQueue, LaneIsTheComponentStoreAndTheFiveFeaturesInCatalogueOrder) {
  const ScanQueue q = makeScanQueue(catalogue);
  const std::vector<std::size_t> lane = {rowOf("system.windows-integrity"),
                                         rowOf("virt.hyperv-all"),
                                         rowOf("virt.virtual-machine-platform"),
                                         rowOf("virt.wsl"),
                                         rowOf("virt.sandbox"),
                                         rowOf("virt.hypervisor-platform")};
  EXPECT_EQ(q.lane, lane);
  EXPECT_EQ(q.others.size(), catalogue.size() - lane.size());
  EXPECT_TRUE(std::is_sorted(q.others.begin(), q.others.end()));
  for (std::size_t row : lane) EXPECT_EQ(std::count(q.others.begin(), q.others.end(), row), 0);
}

// Four free workers take the component store first, then rows 1, 2, 3. While a lane
// row runs nobody else gets one; the worker that finishes it takes the next.
TEST(ScanQueue, LaneFirstAndOneAtATime) {
  ScanQueue q = makeScanQueue(catalogue);
  std::vector<std::size_t> taken;
  for (int i = 0; i < 4; ++i) taken.push_back(*takeRow(q));
  EXPECT_EQ(taken, (std::vector<std::size_t>{rowOf("system.windows-integrity"), 0, 1, 2}));

  // The other rows run out while the component store is still running.
  std::vector<std::size_t> rest;
  while (const auto row = takeRow(q)) rest.push_back(*row);
  EXPECT_EQ(rest.size(), q.others.size() - 3);
  for (std::size_t row : rest) EXPECT_FALSE(catalogue[row].ServicingLane) << catalogue[row].ID;

  // Only a finished lane row lets the next one go, in catalogue order.
  for (std::size_t i = 0; i + 1 < q.lane.size(); ++i) {
    finishRow(q, rest.empty() ? 0 : rest.front());  // an ordinary row changes nothing
    EXPECT_FALSE(takeRow(q).has_value());
    finishRow(q, q.lane[i]);
    EXPECT_EQ(takeRow(q), q.lane[i + 1]);
  }
  finishRow(q, q.lane.back());
  EXPECT_FALSE(takeRow(q).has_value());
}

// ---------------------------------------------------------------------------
// Scans with a hook in place of PowerShell

// A hook that answers every script with a text of its own, so each row's result
// depends on what its check was given; a test may hold chosen scripts back.
class ScanWithHook : public ::testing::Test {
 protected:
  void SetUp() override {
    setPowerShellHook([this](std::string_view script, std::chrono::seconds) { return answer(script); });
  }
  void TearDown() override { setPowerShellHook(nullptr); }

  PowerShellResult answer(std::string_view script) {
    const std::string s(script);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      inFlight_.insert(s);
      order_.push_back(s);
      maxLaneInFlight_ = std::max(maxLaneInFlight_, laneInFlight());
      changed_.notify_all();
    }
    if (hold_) hold_(s);
    std::lock_guard<std::mutex> lock(mutex_);
    inFlight_.erase(inFlight_.find(s));
    changed_.notify_all();
    // "True" for the yes/no queries, a fixed word otherwise: statuses vary by check.
    return PowerShellResult{s.find("HypervisorPresent") != std::string::npos ? "True" : "Unavailable", ""};
  }

  // Waits (bounded) until a script containing `part` is in flight or done.
  bool waitForCall(std::string_view part) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] {
      return std::any_of(order_.begin(), order_.end(),
                         [&](const std::string& s) { return s.find(part) != std::string::npos; });
    });
  }

  static bool isLane(const std::string& s) {
    return s.find("dism.exe") != std::string::npos || s.find("Get-WindowsOptionalFeature") != std::string::npos;
  }
  int laneInFlight() const { return static_cast<int>(std::count_if(inFlight_.begin(), inFlight_.end(), isLane)); }

  struct Scan {
    std::string screen;
    std::vector<CheckResult> results;
  };
  static Scan runScan(const std::string& lang, bool admin) {
    App app;
    app.lang = lang;
    app.admin = admin;
    Scan out;
    {
      ConsoleCapture capture;
      scan(app);
      out.screen = capture.text();
    }
    out.results = app.results;
    return out;
  }

  std::function<void(const std::string&)> hold_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::multiset<std::string> inFlight_;
  std::vector<std::string> order_;
  int maxLaneInFlight_ = 0;
};

void expectSameScan(const std::vector<CheckResult>& a, const std::vector<CheckResult>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(a[i].ID);
    EXPECT_EQ(a[i].ID, b[i].ID);
    EXPECT_EQ(a[i].Title, b[i].Title);
    EXPECT_EQ(a[i].Category, b[i].Category);
    EXPECT_EQ(a[i].Status, b[i].Status);
    EXPECT_EQ(a[i].DetectedValue, b[i].DetectedValue);
    EXPECT_EQ(a[i].Technical, b[i].Technical);
  }
}

// Row 1 is held until the last row's script has been asked: only workers running
// side by side can get there. The screen still shows every line in order, byte
// for byte the one-at-a-time scan's, and the results are the same.
TEST_F(ScanWithHook, HeldFirstRowStillPrintsEverythingInOrder) {
  for (const char* lang : {"en", "ru"}) {
    SCOPED_TRACE(lang);
    Scan serial;
    {
      ScopedEnv one("KV_SCAN_ONE_WORKER", "1");
      serial = runScan(lang, true);
    }
    std::atomic<bool> released{false};
    hold_ = [&](const std::string& s) {
      if (s.starts_with(simpc::kWindowsVersionScript)) {
        released = waitForCall("'MSIAfterburner'");
      }
    };
    const Scan parallel = runScan(lang, true);
    hold_ = nullptr;
    EXPECT_TRUE(released) << "the last row was not asked while the first one waited";
    EXPECT_EQ(parallel.screen, serial.screen);
    expectSameScan(parallel.results, serial.results);
    ASSERT_EQ(parallel.results.size(), catalogue.size());
  }
}

// The component store and the feature queries never overlap one another, come in
// catalogue order, and other rows run beside them: the DISM call is held until
// another row's call has been made.
TEST_F(ScanWithHook, ServicingLaneRunsAloneAmongItselfButBesideTheRest) {
  std::atomic<bool> othersRan{false};
  hold_ = [&](const std::string& s) {
    if (s.find("dism.exe") != std::string::npos) othersRan = waitForCall("Get-Service");
    // A lane call lasts a moment, so an overlapping one would be seen in flight.
    if (isLane(s)) std::this_thread::sleep_for(20ms);
  };
  runScan("en", true);
  hold_ = nullptr;
  EXPECT_TRUE(othersRan);
  EXPECT_EQ(maxLaneInFlight_, 1);
  std::vector<std::string> lane;
  for (const std::string& s : order_) {
    if (!isLane(s)) continue;
    if (s.find("dism.exe") != std::string::npos) {
      lane.emplace_back("dism");
    } else {
      const std::size_t at = s.find("-FeatureName '") + 14;
      lane.push_back(s.substr(at, s.find('\'', at) - at));
    }
  }
  EXPECT_EQ(lane, (std::vector<std::string>{"dism", "Microsoft-Hyper-V-All", "VirtualMachinePlatform",
                                            "Microsoft-Windows-Subsystem-Linux", "Containers-DisposableClientVM",
                                            "HypervisorPlatform"}));
}

// The DMA and stack protection rows read one Device Guard answer: the scan asks for
// it once, whether the rows run side by side or one at a time, and each row reads
// its own list from that one answer. A check called outside a scan asks for itself.
TEST(SharedCalls, DeviceGuardIsAskedOncePerScan) {
  std::mutex mutex;
  int asked = 0;
  setPowerShellHook([&](std::string_view script, std::chrono::seconds) {
    if (script == simpc::kDeviceGuardScript) {
      std::lock_guard<std::mutex> lock(mutex);
      ++asked;
      // Held a moment, so a second row asking meanwhile would be counted too.
      std::this_thread::sleep_for(50ms);
      return PowerShellResult{"Available=1,2,3;Running=5", ""};
    }
    return PowerShellResult{"Unavailable", ""};
  });
  for (const char* oneWorker : {"0", "1"}) {
    SCOPED_TRACE(oneWorker);
    ScopedEnv mode("KV_SCAN_ONE_WORKER", oneWorker);
    asked = 0;
    App app;
    app.lang = "en";
    {
      ConsoleCapture capture;
      scan(app);
    }
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(app.sharedCalls, nullptr);
    const CheckResult* dma = findResult(app.results, "boot.dma-protection");
    const CheckResult* stack = findResult(app.results, "boot.kernel-stack-protection");
    ASSERT_NE(dma, nullptr);
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(dma->facts.dmaProtection, Availability::Available);
    EXPECT_EQ(stack->facts.kernelStackProtection, Running::Running);
  }
  asked = 0;
  App alone;
  alone.lang = "en";
  checkDMAProtection(alone);
  checkKernelStackProtection(alone);
  EXPECT_EQ(asked, 2);
  setPowerShellHook(nullptr);
}

// ---------------------------------------------------------------------------
// The repeat of a call that timed out beside others

// Two calls side by side: `first` waits until `second` is in flight, then gives its
// first answer; `second` answers at once. Counts attempts and what ran beside each.
class CallRepeat : public ::testing::Test {
 protected:
  void SetUp() override {
    forgetHangEvidence();
    setPowerShellHook([this](std::string_view script, std::chrono::seconds) { return answer(std::string(script)); });
  }
  void TearDown() override {
    setPowerShellHook(nullptr);
    forgetHangEvidence();
  }

  PowerShellResult answer(const std::string& script) {
    std::unique_lock<std::mutex> lock(mutex_);
    ++inFlight_;
    changed_.notify_all();
    PowerShellResult r;
    if (script == "first") {
      const int attempt = ++firstAttempts_;
      if (attempt == 1) {
        if (overlap_) secondSeen_ = changed_.wait_for(lock, kPatience, [&] { return secondStarted_; });
        r = test::withKind(PowerShellResult{"partial", firstError_});
      } else {
        aloneOnRepeat_ = inFlight_ == 1;
        r = PowerShellResult{"answer", ""};
      }
    } else {
      secondStarted_ = true;
      changed_.notify_all();
      r = PowerShellResult{"second", ""};
    }
    --inFlight_;
    changed_.notify_all();
    return r;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  int inFlight_ = 0;
  int firstAttempts_ = 0;
  bool secondStarted_ = false;
  bool secondSeen_ = false;
  bool aloneOnRepeat_ = false;
  bool overlap_ = true;
  std::string firstError_;
};

TEST_F(CallRepeat, OnlyATimeoutBesideOtherCallsIsAskedAgainAlone) {
  const struct {
    const char* name;
    bool overlap;
    std::string error;
    int attempts;
    PowerShellResult result;
  } cases[] = {
      {"timed out beside another call: the repeat's answer stands", true, "timeout", 2, {"answer", ""}},
      {"timed out alone: no repeat", false, "timeout", 1, {"partial", "timeout"}},
      {"failed otherwise beside another call: no repeat", true, "exit status 1", 1, {"partial", "exit status 1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    firstAttempts_ = 0;
    secondStarted_ = secondSeen_ = aloneOnRepeat_ = false;
    overlap_ = c.overlap;
    firstError_ = c.error;
    PowerShellResult first, second;
    std::thread a([&] { first = runPowerShell("first", 5s); });
    if (c.overlap) {
      std::thread b([&] {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, kPatience, [&] { return firstAttempts_ > 0; });
        lock.unlock();
        second = runPowerShell("second", 5s);
      });
      b.join();
      EXPECT_EQ(second.output, "second");
    }
    a.join();
    EXPECT_EQ(secondSeen_, c.overlap);
    EXPECT_EQ(firstAttempts_, c.attempts);
    EXPECT_EQ(first.output, c.result.output);
    EXPECT_EQ(first.error, c.result.error);
    EXPECT_EQ(aloneOnRepeat_, c.attempts == 2) << "a repeat with another call beside it";
  }
}

// Every call hangs: three time out side by side, the first repeat alone times out
// too, and that is evidence enough: the two repeats still waiting are not made, and a
// later time-out beside another call is not repeated either. A new scan forgets it.
TEST(CallRepeatEvidence, ARepeatThatTimesOutAgainEndsTheRepeats) {
  forgetHangEvidence();
  std::mutex mutex;
  std::condition_variable changed;
  int arrived = 0, attempts = 0;
  bool holdFourth = false, otherDone = false;
  setPowerShellHook([&](std::string_view script, std::chrono::seconds) {
    std::unique_lock<std::mutex> lock(mutex);
    ++attempts;
    if (script == "other") {
      otherDone = true;
      changed.notify_all();
      return PowerShellResult{"answer", ""};
    }
    ++arrived;
    changed.notify_all();
    changed.wait_for(lock, kPatience, [&] { return arrived >= 3; });
    if (holdFourth) changed.wait_for(lock, kPatience, [&] { return otherDone; });
    return PowerShellResult{"", "timeout", RunError::Timeout};
  });
  std::vector<PowerShellResult> results(3);
  std::vector<std::thread> calls;
  for (std::size_t i = 0; i < 3; ++i) calls.emplace_back([&, i] { results[i] = runPowerShell("hang", 5s); });
  for (std::thread& t : calls) t.join();
  EXPECT_EQ(attempts, 4) << "three attempts and one repeat";
  for (const PowerShellResult& r : results) EXPECT_EQ(r.error, "timeout");

  // Later: a time-out while another call runs is not asked again.
  attempts = 0;
  holdFourth = true;
  otherDone = false;
  PowerShellResult fourth;
  std::thread late([&] { fourth = runPowerShell("hang", 5s); });
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait_for(lock, kPatience, [&] { return attempts == 1; });
  }
  EXPECT_EQ(runPowerShell("other", 5s).output, "answer");
  late.join();
  EXPECT_EQ(fourth.error, "timeout");
  EXPECT_EQ(attempts, 2) << "the late time-out was repeated";

  // Forgotten: the same time-out beside another call is asked once more alone.
  forgetHangEvidence();
  attempts = 0;
  otherDone = false;
  std::thread again([&] { fourth = runPowerShell("hang", 5s); });
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait_for(lock, kPatience, [&] { return attempts == 1; });
  }
  runPowerShell("other", 5s);
  again.join();
  EXPECT_EQ(attempts, 3) << "no repeat after the evidence was forgotten";
  setPowerShellHook(nullptr);
  forgetHangEvidence();
}

TEST(ScanWorkers, FollowTheProcessorBetweenTwoAndFour) {
  const struct {
    unsigned threads;
    std::size_t workers;
  } cases[] = {{0, 2}, {1, 2}, {2, 2}, {3, 3}, {4, 4}, {8, 4}, {64, 4}};
  for (const auto& c : cases) EXPECT_EQ(scanWorkersFor(c.threads), c.workers) << c.threads << " threads";
}

// A real child that always hangs, started while another call is running: it is
// killed at its limit, asked once more alone, killed again, and costs twice its limit.
TEST(CallRepeatWithProcesses, AlwaysHangingScriptCostsTwiceItsLimit) {
  const std::chrono::seconds limit(kUnderWine ? 3 : 1);
  nlohmann::json profile = test::healthyProfile();
  // The disk query is only slow: it answers after one limit's worth of time.
  profile["faults"] = {{"ram", {{"hangSeconds", 120}}}, {"disk", {{"hangSeconds", limit.count()}}}};
  test::SimulatedPc pc(profile);
  constexpr std::string_view kRam = simpc::kRamScript;
  constexpr std::string_view kDisk = simpc::kDiskScript;

  // The disk query is already running when the RAM query starts.
  PowerShellResult disk;
  std::thread other([&] { disk = runPowerShell(kDisk, 4 * limit); });
  const Clock::time_point waitUntil = Clock::now() + kPatience;
  while (pc.calls().empty() && Clock::now() < waitUntil) std::this_thread::sleep_for(10ms);
  const Clock::time_point start = Clock::now();
  const PowerShellResult ram = runPowerShell(kRam, limit);
  const auto spent = Clock::now() - start;
  other.join();
  std::cout << "[ measured ] hanging call beside another: "
            << std::chrono::duration_cast<std::chrono::milliseconds>(spent).count() << " ms, limit " << limit.count()
            << " s\n";

  EXPECT_EQ(ram.error, "timeout");
  EXPECT_EQ(disk.error, "");
  EXPECT_EQ(disk.output, "GPT");
  EXPECT_GE(spent, 2 * limit);
  EXPECT_LT(spent, 2 * limit + 30s);  // generous: a loaded machine starts processes slowly
  const std::vector<std::string> calls = pc.calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "ram"), 2);
  forgetHangEvidence();
}

// ---------------------------------------------------------------------------
// The elevation query during the language prompt

// The prompt's answer arrives only once the elevation query has been asked: had the
// query waited for the prompt, the run would stall (bounded) and fail.
TEST(ElevationQuery, RunsWhileTheLanguagePromptWaits) {
  std::mutex m;
  std::condition_variable asked;
  bool elevationAsked = false;
  setPowerShellHook([&](std::string_view script, std::chrono::seconds) {
    if (script.find("WindowsBuiltInRole]::Administrator") != std::string_view::npos) {
      std::lock_guard<std::mutex> lock(m);
      elevationAsked = true;
      asked.notify_all();
      return PowerShellResult{"True", ""};
    }
    return PowerShellResult{"", "exit status 1", RunError::ExitStatus};
  });
  bool askedBeforeAnswer = false;
  bool answered = false;
  ByteSource input = [&](char* buf, std::size_t cap) -> long long {
    if (answered || cap < 2) return 0;
    answered = true;
    std::unique_lock<std::mutex> lock(m);
    askedBeforeAnswer = asked.wait_for(lock, kPatience, [&] { return elevationAsked; });
    buf[0] = '2';
    buf[1] = '\n';
    return 2;
  };
  std::string screen;
  int status = -1;
  {
    ConsoleCapture capture;
    status = runProgram({"-no-color", "-non-interactive"}, input);
    screen = capture.text();
  }
  setPowerShellHook(nullptr);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(askedBeforeAnswer);
  // English, elevated: no warning on the banner, and the scan follows it.
  EXPECT_NE(screen.find("Language / Язык"), std::string::npos);
  EXPECT_NE(screen.find("FULL SCAN"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("NOT running as administrator"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Whole runs against a simulated PC that takes real time

struct TimedRun {
  std::string screen;
  std::chrono::milliseconds wall{0};
  std::vector<std::string> calls;
  std::vector<std::pair<double, std::string>> timing;  // the simulated PC's <log>.timing
};

TimedRun runAgainst(const nlohmann::json& profile) {
  // The schedule of four workers, whatever this machine's processor would choose.
  ScopedEnv workers("KV_SCAN_WORKERS", "4");
  test::SimulatedPc pc(profile);
  const std::filesystem::path log = pc.scratch() / "calls.log";
  TimedRun run;
  const Clock::time_point start = Clock::now();
  {
    ConsoleCapture capture;
    EXPECT_EQ(runProgram({"-lang", "en", "-no-color", "-non-interactive"}, textInput("")), 0);
    run.screen = capture.text();
  }
  run.wall = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  run.calls = pc.calls();
  for (const std::string& line : test::splitLines(test::readFile(log.string() + ".timing"))) {
    const std::size_t space = line.find(' ');
    run.timing.emplace_back(std::stod(line.substr(0, space)), line.substr(space + 1));
  }
  return run;
}

// An early check (the services query, row 7, limit 10 s) takes 6 s, every other
// call half a second: one at a time that is 23 s. Side by side the later rows finish while the first one runs, every
// label still comes in order (the screen is the instant machine's, byte for byte), and the whole run takes far less
// than the sum.
TEST(TimedProfile, SlowEarlyCheckFastRestShowsEveryLabelInOrderFarBelowTheSum) {
  const TimedRun instant = runAgainst(test::healthyProfile());
  nlohmann::json slow = test::healthyProfile();
  slow["timing"] = {{"start", 0.5}, {"scripts", {{"services", 5.5}}}};
  const TimedRun timed = runAgainst(slow);

  EXPECT_EQ(timed.screen, instant.screen);
  ASSERT_EQ(timed.timing.size(), timed.calls.size());
  double sum = 0;
  for (const auto& [seconds, id] : timed.timing) sum += seconds;
  EXPECT_DOUBLE_EQ(sum, 0.5 * static_cast<double>(timed.calls.size()) + 5.5);
  std::cout << "[ measured ] slow early check: " << timed.wall.count() << " ms side by side, " << sum
            << " s one at a time\n";
  // Under Wine a child still inherits the pipe ends of children started before it,
  // so a long call holds back the output of every call that overlaps it: the time
  // is printed there, and bounded natively.
  if (!kUnderWine) {
    EXPECT_LT(timed.wall.count(), sum * 1000 * 0.5);
  }
}

// The timing log: the first call of the run pays the cold start, the scripts that
// need elevation fail at once without it, an exact id wins over a pattern and the
// longest pattern over a shorter one.
TEST(TimedProfile, CallCostsFollowTheProfile) {
  for (const bool admin : {true, false}) {
    SCOPED_TRACE(admin ? "elevated" : "not elevated");
    nlohmann::json profile = test::healthyProfile();
    profile["admin"] = admin;
    profile["timing"] = {{"start", 0.01},
                         {"firstStart", 0.02},
                         {"scripts",
                          {{"feature:*", 0.1},
                           {"feature:Hyper*", 0.2},
                           {"feature:HypervisorPlatform", 0.05},
                           {"tpm", 0.03},
                           {"overlay:?team", 0.04}}}};
    test::SimulatedPc pc(profile);
    const std::string log = (pc.scratch() / "calls.log").string();
    isAdministrator();
    for (const char* name : {"Microsoft-Hyper-V-All", "HyperHyper", "HypervisorPlatform"}) {
      std::string feature(simpc::kFeatureTemplate);
      runPowerShell(feature.replace(feature.find("%s"), 2, name), 20s);
    }
    runPowerShell(std::string(simpc::kTpmScript) + std::string(simpc::kJsonSuffix), 20s);
    runPowerShell(std::string(simpc::kOverlayHead) + "'steam'" + std::string(simpc::kOverlayTail), 20s);
    const std::vector<std::string> expected = admin ? std::vector<std::string>{"0.020 admin",
                                                                               "0.110 feature:Microsoft-Hyper-V-All",
                                                                               "0.210 feature:HyperHyper",
                                                                               "0.060 feature:HypervisorPlatform",
                                                                               "0.040 tpm",
                                                                               "0.050 overlay:steam"}
                                                    : std::vector<std::string>{"0.020 admin",
                                                                               "0.010 feature:Microsoft-Hyper-V-All",
                                                                               "0.010 feature:HyperHyper",
                                                                               "0.010 feature:HypervisorPlatform",
                                                                               "0.010 tpm",
                                                                               "0.050 overlay:steam"};
    EXPECT_EQ(test::splitLines(test::readFile(log + ".timing")), expected);
  }
}

// A timing the simulated PC cannot honour is refused like any other profile error.
TEST(TimedProfile, InvalidTimingIsAProfileError) {
  for (const nlohmann::json& timing : {nlohmann::json{{"start", -1}}, nlohmann::json{{"startup", 1}},
                                       nlohmann::json{{"scripts", {{"dism", "4"}}}}, nlohmann::json(3)}) {
    SCOPED_TRACE(timing.dump());
    nlohmann::json profile = test::healthyProfile();
    profile["timing"] = timing;
    test::SimulatedPc pc(profile);
    const PowerShellResult r = runPowerShell(simpc::kHypervisorScript, 20s);
    EXPECT_EQ(r.error, "exit status 66");
    EXPECT_NE(r.output.find("timing"), std::string::npos) << r.output;
  }
}

}  // namespace
}  // namespace kv
