// Helpers of the fault and security tests: a simulated PC whose profile is the
// healthy machine with a few changes written at test time, and a bounded wait for a
// detached child's log line.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/paths.h"
#include "test_support.h"

namespace kv::test {

// The healthy machine's profile, as shipped next to the test binaries.
inline nlohmann::json healthyProfile() {
  const std::string text = readFile(joinPath(joinPath(binDir(), "profiles"), "healthy.json"));
  return nlohmann::json::parse(text, nullptr, false);
}

// The simulated PC first on PATH, answering from `profile` (written into a scratch
// folder) and logging one script id per call. Children started while it lives use it.
class SimulatedPc {
 public:
  explicit SimulatedPc(const nlohmann::json& profile)
      : profileFile_((scratch_.path() / "profile.json").string()), logFile_((scratch_.path() / "calls.log").string()) {
    std::ofstream(profileFile_, std::ios::binary) << profile.dump(2);
  }
  SimulatedPc(const SimulatedPc&) = delete;
  SimulatedPc& operator=(const SimulatedPc&) = delete;

  // The script ids the simulated PC has logged so far, in call order.
  std::vector<std::string> calls() const { return splitLines(readFile(logFile_)); }
  const std::filesystem::path& scratch() const { return scratch_.path(); }

 private:
  ScratchDir scratch_{"kv-simpc"};
  std::string profileFile_;
  std::string logFile_;
  ScopedPathPrefix path_{joinPath(binDir(), "simpc")};
  ScopedEnv profileEnv_{"SIMULATED_PC_PROFILE", profileFile_};
  ScopedEnv logEnv_{"SIMULATED_PC_LOG", logFile_};
};

}  // namespace kv::test
