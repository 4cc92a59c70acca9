// Child processes: one run with a time limit and captured output, and a detached
// start that is not waited for. The program is looked up on PATH only (and, on
// Windows, PowerShell and cmd.exe in the system directory when PATH lacks them).
// Every function here may be called from several threads at once: each child
// inherits only its own standard handles, and nothing is shared between calls.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// What kind of failure a child's run had. The error text beside it says it in full
// for people and the report; code decides on the kind alone.
enum class RunError {
  None,
  Timeout,        // the time limit passed
  NotStarted,     // the program was not found, was refused, or could not be started
  OutputTooLong,  // more than 64 KiB of output: what was kept is cut
  ExitStatus,     // the program ended with a status other than 0, or by a signal
  ReadFailed,     // collecting the output or waiting for the program failed
  NoOutput,       // (PowerShell calls) it ended normally with nothing but white space
};

// Where a child's standard error goes: into `output` with standard output, in the
// order written, or apart into `errorOutput`.
enum class ErrorStream { Merged, Apart };

struct ProcessOutcome {
  // Standard output and (Merged) standard error, in the order written: the first
  // 64 KiB (65536 bytes) of it. The rest is read and dropped, so the child never blocks.
  std::string output;
  // Apart: standard error alone, its own first 64 KiB; a longer one is cut without
  // an error (it never holds the answer). Empty with Merged.
  std::string errorOutput;
  // Empty, or by precedence:
  //   1. "timeout": the limit had passed when the wait ended, whatever else happened;
  //   2. a start error (no output then);
  //   3. "output longer than 64 KiB": the output above is cut, whatever the exit
  //      status says, and the reader must know that before anything else;
  //   4. "exit status N" (N unsigned decimal; on Linux "signal: killed" and the like
  //      for a signal);
  //   5. an error collecting the output.
  std::string error;
  RunError kind = RunError::None;  // Timeout, NotStarted, OutputTooLong, ExitStatus or ReadFailed with an error
};

// Finds `name` in the directories of PATH (absolute entries only; never the current
// directory or the program's own directory). Returns the full path, or an empty text
// and the reason in `error`. When the current directory holds a different file of
// that name, the lookup fails rather than risk running it. On Windows a name without
// an extension means the .exe of that name. An absolute path is taken as it is; a
// relative path with a directory part is refused.
std::string findExecutable(std::string_view name, std::string& error);

// Runs `program` (looked up with findExecutable) with `args`, standard input on the
// null device, no console window. The limit counts from the call and covers the
// start, the run and the collection of output; when it expires the whole process
// tree is killed and the error is "timeout". Once the child itself has exited, its
// output gets 500 ms more to end; a process it started that still holds the output
// then is ended with the rest of its tree, and the call returns what was collected
// with the child's own outcome (a finished answer is not a timeout). The child
// belongs to the interrupt clean-up (platform/interrupt.h) while it runs.
ProcessOutcome runProcess(std::string_view program, const std::vector<std::string>& args,
                          std::chrono::milliseconds limit, ErrorStream errors = ErrorStream::Merged);

// Starts `program` with `args` and returns at once; standard handles on the null
// device. Returns the start error, or an empty text. The program is meant to
// outlive us: the interrupt clean-up leaves it alone.
std::string startDetached(std::string_view program, const std::vector<std::string>& args);

}  // namespace kv
