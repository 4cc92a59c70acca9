// Helpers of the whole-run tests: a simulated PC whose profile is the healthy
// machine with a few changes written at test time, and the calls a run makes on it.
#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/paths.h"
#include "simulated_pc/answers.h"
#include "test_support.h"

namespace kv::test {

// The healthy machine's profile, as shipped next to the test binaries.
inline nlohmann::json healthyProfile() {
  const std::string text = readFile(joinPath(joinPath(binDir(), "profiles"), "healthy.json"));
  return nlohmann::json::parse(text, nullptr, false);
}

// The calls every run makes on the healthy PC: each script the simulated PC knows
// once (the one the DMA and stack protection checks share too: the scan asks for it
// once), but the follow-ups an answer has to call for; and the generic scripts, one
// per feature, anti-cheat and overlay row. A check with a script of its own (known to
// the simulated PC) is in it without a word here.
inline const std::vector<std::string>& healthyCalls() {
  static const std::vector<std::string> calls = [] {
    const std::vector<std::string_view> followUps = {"ram-installed", "services-registry", "secureboot-registry",
                                                     "tpm-registry", "antivirus-active"};
    std::vector<std::string> out;
    for (const std::string_view id : simpc::fixedScriptIds()) {
      if (std::find(followUps.begin(), followUps.end(), id) == followUps.end()) out.emplace_back(id);
    }
    for (const char* generic :
         {"feature:Microsoft-Hyper-V-All", "feature:VirtualMachinePlatform",
          "feature:Microsoft-Windows-Subsystem-Linux", "feature:Containers-DisposableClientVM",
          "feature:HypervisorPlatform", "anticheat:FACEIT", "anticheat:vgc", "anticheat:EasyAntiCheat",
          "overlay:Discord", "overlay:steam", "overlay:Medal", "overlay:GameBar", "overlay:EADesktop",
          "overlay:NVIDIA Share", "overlay:MSIAfterburner"}) {
      out.emplace_back(generic);
    }
    return out;
  }();
  return calls;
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
