// The run from command line to exit status.
#pragma once

#include <string>
#include <vector>

#include "platform/input.h"

namespace kv {

// Parses the options and runs every stage in order, reading interactive answers
// from `input`. Returns the exit status: 0 after a run or a request for help, 2 on
// a command-line error.
int runProgram(const std::vector<std::string>& args, ByteSource input);

}  // namespace kv
