// The gate every PowerShell call passes. Calls from the scan's workers run side by
// side; a call that ran out of time while another call was running is repeated once
// with nothing else running, and that answer stands. A machine starting several
// PowerShell processes at once can be slow enough for a query to miss a limit it
// would have met alone; a script that really hangs costs at most twice its limit.
#pragma once

#include <functional>

#include "powershell/runner.h"

namespace kv {

// Runs `attempt` as one of the calls sharing the gate; when it returns an error of
// kind Timeout and another call started before it ended, waits until every other call
// has ended, holds the gate alone (new calls wait) and runs `attempt` once more.
PowerShellResult callThroughGate(const std::function<PowerShellResult()>& attempt);

}  // namespace kv
