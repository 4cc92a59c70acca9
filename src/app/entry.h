// The run from command line to exit status.
#pragma once

#include <string>
#include <vector>

#include "platform/input.h"
#include "run/app.h"

namespace kv {

// Parses the options and runs every stage in order, reading interactive answers
// from `input`. Returns the exit status: 0 after a run or a request for help, 2 on
// a command-line error; a run with -exit-status, -require or -report-dir ends with
// the status app/exit_status.h gives.
int runProgram(const std::vector<std::string>& args, ByteSource input);

// The last step of a run. A console window made for the program alone (started from
// Explorer) closes the moment the program ends, with the results still to be read:
// there, unless the run is non-interactive, it asks for Enter first. Started from a
// console, or with input that is not a console, it does nothing.
void waitForEnterBeforeClosing(App& app, bool nonInteractive);

}  // namespace kv
