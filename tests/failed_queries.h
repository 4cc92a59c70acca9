// Every check as it ends when each of its queries fails (no PowerShell, or every
// call failing), keyed by check ID: its status and the state shown on the results
// screen (English). The elevation query fails too, so the administrator row warns
// and the component store is skipped. A row not named here (one added since) must
// still fail without a finding: INFO. The processor's AES-NI is read without
// PowerShell (test::hostStatuses).
#pragma once

#include <functional>
#include <map>
#include <string>

#include "row_expect.h"

namespace kv::test {

struct Failure {
  std::string status;
  std::string state;
};
inline const std::map<std::string, Failure, std::less<>>& failuresWithoutPowerShell() {
  static const std::map<std::string, Failure, std::less<>> failures = {
      {"system.windows-version", {"ERROR", "Could not detect Windows version"}},
      {"system.admin", {"WARN", "Administrator rights are not available"}},
      {"system.ram", {"ERROR", "Could not detect RAM amount"}},
      {"system.disk-partition", {"INFO", "Could not detect"}},
      {"system.windows-integrity", {"INFO", "Skipped — administrator rights required"}},
      {"system.windows-environment", {"INFO", "Windows services and policies could not be fully checked"}},
      {"security.secure-boot", {"INFO", "Status unavailable"}},
      {"security.tpm", {"INFO", "TPM was not detected or its status is unavailable"}},
      {"security.defender-realtime", {"INFO", "Microsoft Defender status is unavailable"}},
      {"security.smartscreen", {"INFO", "SmartScreen status is unavailable"}},
      {"security.tamper-protection", {"INFO", "Tamper Protection status is unavailable"}},
      {"security.third-party-av", {"INFO", "Installed antivirus products could not be checked"}},
      {"virt.bios-virtualization", {"INFO", "Could not determine"}},
      {"virt.hypervisor-present", {"INFO", "Could not determine"}},
      {"virt.vbs", {"INFO", "VBS status is unavailable"}},
      {"virt.memory-integrity", {"INFO", "Memory Integrity status is unavailable"}},
      {"virt.hyperv-all", {"INFO", "Feature could not be checked"}},
      {"virt.virtual-machine-platform", {"INFO", "Feature could not be checked"}},
      {"virt.wsl", {"INFO", "Feature could not be checked"}},
      {"virt.sandbox", {"INFO", "Feature could not be checked"}},
      {"virt.hypervisor-platform", {"INFO", "Feature could not be checked"}},
      {"anticheat.faceit", {"INFO", "Could not check"}},
      {"anticheat.vanguard", {"INFO", "Could not check"}},
      {"anticheat.eac-battleye", {"INFO", "Could not check"}},
      {"overlay.discord", {"INFO", "Could not check"}},
      {"overlay.steam", {"INFO", "Could not check"}},
      {"overlay.medal", {"INFO", "Could not check"}},
      {"overlay.xbox", {"INFO", "Could not check"}},
      {"overlay.ea", {"INFO", "Could not check"}},
      {"overlay.gpu", {"INFO", "Could not check"}},
      {"overlay.rtss", {"INFO", "Could not check"}},
      {"boot.options", {"INFO", "Could not determine"}},
      {"boot.tpm20", {"INFO", "Could not determine"}},
      {"boot.dma-protection", {"INFO", "Could not determine"}},
      {"boot.kernel-stack-protection", {"INFO", "Could not determine"}},
  };
  return failures;
}

// The same where the process is elevated: the administrator row is OK and the
// component store check runs (and fails) instead of being skipped.
inline std::map<std::string, Failure, std::less<>> withoutPowerShell(bool elevated) {
  std::map<std::string, Failure, std::less<>> failures = failuresWithoutPowerShell();
  if (elevated) {
    failures["system.admin"] = {"OK", "Running as administrator"};
    failures["system.windows-integrity"] = {"INFO", "DISM check is unavailable"};
  }
  return failures;
}

inline RowStatuses statusesWithoutPowerShell(bool elevated) {
  RowStatuses statuses{"INFO"};
  for (const auto& [id, failure] : withoutPowerShell(elevated)) statuses.except[id] = failure.status;
  return statuses;
}

}  // namespace kv::test
