// Child processes: one run with a time limit and captured output, and a detached
// start that is not waited for. The program is looked up on PATH only.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

struct ProcessOutcome {
  std::string output;  // standard output and standard error, in the order written
  // Empty, or by precedence: "timeout" (the limit had passed when the wait ended),
  // a start error, "exit status N" (N unsigned decimal; on Linux "signal: killed"
  // and the like for a signal), or an error collecting the output.
  std::string error;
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
// tree is killed and the error is "timeout".
ProcessOutcome runProcess(std::string_view program, const std::vector<std::string>& args,
                          std::chrono::milliseconds limit);

// Starts `program` with `args` and returns at once; standard handles on the null
// device. Returns the start error, or an empty text.
std::string startDetached(std::string_view program, const std::vector<std::string>& args);

}  // namespace kv
