// What the child-process code of both platforms shares: the bounded collection of a
// child's output, the waits around a child's end, and the order in which the
// outcome's error is chosen.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>

#include "platform/process.h"

namespace kv::process_detail {

// Real answers are a few KB; a child may write far more, and all of it is read so
// the child never blocks on a full pipe, but only this much is kept.
inline constexpr std::size_t kOutputCap = 65536;
inline constexpr const char* kOutputCapError = "output longer than 64 KiB";

// Once the child itself has ended, how long its output may stay open (held by a
// process it started) before the rest of its tree is ended.
inline constexpr std::chrono::milliseconds kExitGrace{500};

// How long the pipe may stay open after the tree has been killed: a process that
// left the group or job could hold it for ever, so reading stops after this.
inline constexpr std::chrono::milliseconds kDrainGrace{250};

// The first kOutputCap bytes of what was written, and whether there was more.
class CappedOutput {
 public:
  void append(const char* data, std::size_t n) {
    const std::size_t room = kOutputCap - text_.size();
    if (n > room) {
      overflow_ = true;
      n = room;
    }
    text_.append(data, n);
  }
  bool overflow() const { return overflow_; }
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
  bool overflow_ = false;
};

// Why the wait for the child stopped.
enum class WaitEnd {
  finished,   // the child has ended and its output is closed
  deadline,   // the limit passed first
  exitGrace,  // the child ended, but its output stayed open past kExitGrace
  failed,     // the wait itself failed (the collect error says how)
};

// Everything the error is chosen from once the child was started.
struct CollectedEnd {
  bool timedOut = false;     // the limit had passed when the wait ended
  bool overflow = false;     // more than kOutputCap bytes were written
  std::string exitError;     // "exit status N" or a signal; empty for status 0
  std::string collectError;  // reading the output or waiting failed
};

// "timeout" first, whatever else happened: the caller's limit is the one promise
// that holds for every call. Then a cut output, which the reader must know about
// before anything else it says (a start error, the next in order, never comes with
// output and returns before this). Then the exit status, then a collection error.
inline void setOutcomeError(const CollectedEnd& end, std::string& error, RunError& kind) {
  if (end.timedOut) {
    error = "timeout";
    kind = RunError::Timeout;
  } else if (end.overflow) {
    error = kOutputCapError;
    kind = RunError::OutputTooLong;
  } else if (!end.exitError.empty()) {
    error = end.exitError;
    kind = RunError::ExitStatus;
  } else {
    error = end.collectError;
    kind = error.empty() ? RunError::None : RunError::ReadFailed;
  }
}

#ifdef _WIN32
// For tests: the next `count` child creations that name a job in their start
// attributes fail as a launcher's job that cannot hold a nested one makes them fail
// (ERROR_ACCESS_DENIED), before the system is asked. Returns how many of the count
// set before were left unused.
int refuseJobListsForTests(int count);
#endif

}  // namespace kv::process_detail
