// A stand-in for PowerShell in unit tests: answers scripts from a table, checks the
// time limit each script was given and keeps a log of every call. No process starts.
//
//   kv::test::FakePowerShell ps;                      // installs the runner hook
//   ps.on(kScript, 5s, "Enabled");                   // runPowerShell(kScript, 5s)
//   ps.onJSON(kTpmScript, 6s, R"({"TpmPresent":true})"); // psJSON(kTpmScript, ..., 6s)
//   ps.on(kOther, 4s, "", "timeout");                // an answer with a runner error
//   ... run the code under test ...
//   EXPECT_EQ(ps.calls().size(), 1u);
//
// Several answers for one script are given out in order; the last one repeats. A
// script with no answer, or a call whose limit differs from the one registered, is
// reported as a test failure and answered with the error "unexpected script".
// Calls may come from several threads at once (the scan's workers): the table and
// the log are guarded, and a fallback from onAny runs outside the guard.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "powershell/json_record.h"
#include "powershell/runner.h"

namespace kv::test {

// The kind of a runner error the tables write as its text: "timeout", "exit status
// N", "output longer than 64 KiB", "no output", or any other text for a program that
// could not be started; "" for none.
inline RunError runErrorKind(std::string_view error) {
  if (error.empty()) return RunError::None;
  if (error == "timeout") return RunError::Timeout;
  if (error.starts_with("exit status")) return RunError::ExitStatus;
  if (error == "output longer than 64 KiB") return RunError::OutputTooLong;
  if (error == kNoOutput) return RunError::NoOutput;
  return RunError::NotStarted;
}

// An answer with its error's kind filled in from the error text when the test left it
// out, as a child's outcome would carry it.
inline PowerShellResult withKind(PowerShellResult r) {
  if (r.kind == RunError::None) r.kind = runErrorKind(r.error);
  return r;
}

struct FakeCall {
  std::string script;  // as the runner received it: no prefix; psJSON's suffix included
  std::chrono::seconds limit;
};

class FakePowerShell {
 public:
  FakePowerShell() {
    setPowerShellHook([this](std::string_view script, std::chrono::seconds limit) { return answer(script, limit); });
  }
  ~FakePowerShell() { setPowerShellHook(nullptr); }
  FakePowerShell(const FakePowerShell&) = delete;
  FakePowerShell& operator=(const FakePowerShell&) = delete;

  // Answer for runPowerShell(script, limit): the output as the "child" printed it
  // (the runner trims it) and the runner error ("" for none).
  void on(std::string_view script, std::chrono::seconds limit, std::string output, std::string error = "") {
    const std::lock_guard<std::mutex> lock(mutex_);
    Entry& e = table_[std::string(script)];
    e.limit = limit;
    e.answers.push_back(withKind(PowerShellResult{std::move(output), std::move(error)}));
  }

  // The same, with what the "child" wrote on standard error beside its output (error
  // records, which the runner keeps apart from the answer).
  void onStreams(std::string_view script, std::chrono::seconds limit, std::string output, std::string errors,
                 std::string error = "") {
    const std::lock_guard<std::mutex> lock(mutex_);
    Entry& e = table_[std::string(script)];
    e.limit = limit;
    PowerShellResult r = withKind(PowerShellResult{std::move(output), std::move(error)});
    r.notes = std::move(errors);
    e.answers.push_back(std::move(r));
  }

  // Answer for psJSON(script, ..., limit): the same, with the JSON suffix that psJSON
  // appends to the script.
  void onJSON(std::string_view script, std::chrono::seconds limit, std::string output, std::string error = "") {
    on(std::string(script) + std::string(kJsonSuffix), limit, std::move(output), std::move(error));
  }

  // Answers every script that has no table entry (its limit is not checked). Useful
  // when scripts are built at run time and only their shape matters to a test.
  void onAny(std::function<PowerShellResult(std::string_view script, std::chrono::seconds limit)> fallback) {
    const std::lock_guard<std::mutex> lock(mutex_);
    fallback_ = std::move(fallback);
  }

  const std::vector<FakeCall>& calls() const { return calls_; }

  // The scripts of all calls, in the order they came.
  std::vector<std::string> scripts() const {
    std::vector<std::string> out;
    for (const FakeCall& c : calls_) out.push_back(c.script);
    return out;
  }

  // How many calls this exact script (runner form, see FakeCall) received.
  std::size_t callCount(std::string_view script) const {
    std::size_t n = 0;
    for (const FakeCall& c : calls_) {
      if (c.script == script) ++n;
    }
    return n;
  }
  std::size_t jsonCallCount(std::string_view script) const {
    return callCount(std::string(script) + std::string(kJsonSuffix));
  }

 private:
  struct Entry {
    std::chrono::seconds limit{0};
    std::vector<PowerShellResult> answers;
    std::size_t next = 0;
  };

  PowerShellResult answer(std::string_view script, std::chrono::seconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    calls_.push_back(FakeCall{std::string(script), limit});
    auto it = table_.find(std::string(script));
    if (it == table_.end()) {
      if (fallback_) {
        const auto fallback = fallback_;
        lock.unlock();
        return withKind(fallback(script, limit));
      }
      ADD_FAILURE() << "unexpected PowerShell script: " << script;
      return PowerShellResult{"", "unexpected script", RunError::NotStarted};
    }
    Entry& e = it->second;
    if (limit != e.limit) {
      ADD_FAILURE() << "script ran with a limit of " << limit.count() << " s instead of " << e.limit.count()
                    << " s: " << script;
    }
    const PowerShellResult& r = e.answers[e.next];
    if (e.next + 1 < e.answers.size()) ++e.next;
    return r;
  }

  std::map<std::string, Entry, std::less<>> table_;
  std::function<PowerShellResult(std::string_view, std::chrono::seconds)> fallback_;
  std::vector<FakeCall> calls_;
  std::mutex mutex_;
};

}  // namespace kv::test
