// Answers that several rows of one scan read from the same script: the first row
// that asks runs it, the others wait for that answer instead of starting a
// PowerShell process of their own.
#pragma once

#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "powershell/runner.h"

namespace kv {

// One scan's shared answers, by script text. Lives as long as the scan.
struct SharedCalls {
  std::mutex mutex;
  std::map<std::string, std::shared_future<PowerShellResult>, std::less<>> answers;
};

// runPowerShell(script, limit), asked once per `shared`: a later call with the same
// script gets the first call's answer (waiting for it while it runs). With no
// `shared` every call runs the script.
PowerShellResult runPowerShellShared(SharedCalls* shared, std::string_view script, std::chrono::seconds limit);

}  // namespace kv
