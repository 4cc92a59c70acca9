// Every diagnostic of the catalogue. Each reads the run (language, elevation) and
// returns one result; none prints, changes anything or fails.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/check.h"

namespace kv {

// System (system_checks.cpp)
CheckResult checkWindowsVersion(const RunContext& app);
CheckResult checkAdmin(const RunContext& app);
CheckResult checkRAM(const RunContext& app);
CheckResult checkCPUAES(const RunContext& app);
CheckResult checkDiskPartition(const RunContext& app);

// Component store, services and policies (integrity_checks.cpp)
CheckResult checkWindowsIntegrity(const RunContext& app);
CheckResult checkWindowsEnvironment(const RunContext& app);

// Secure Boot and TPM (boot_security_checks.cpp)
CheckResult checkSecureBoot(const RunContext& app);
CheckResult checkTPM(const RunContext& app);
// The Secure Boot row once the firmware's boot mode is known: a legacy BIOS boot has
// no Secure Boot, so a row whose own queries could not tell becomes "not supported in
// the current boot mode". Any other row is kept as it is.
void settleSecureBootByFirmware(CheckResult& secureBoot, FirmwareMode firmware, const RunContext& app);

// Defender and antivirus (defender_checks.cpp)
CheckResult checkDefender(const RunContext& app);
CheckResult checkSmartScreen(const RunContext& app);
CheckResult checkTamperProtection(const RunContext& app);
CheckResult checkThirdPartyAV(const RunContext& app);

// Virtualization (virtualization_checks.cpp)
CheckResult checkBIOSVirtualization(const RunContext& app);
CheckResult checkHypervisor(const RunContext& app);
CheckResult checkVBS(const RunContext& app);
CheckResult checkMemoryIntegrity(const RunContext& app);

// Optional Windows features (feature_checks.cpp)
CheckResult checkWindowsFeature(const RunContext& app, std::string_view featureName, std::string_view displayName);

// Anti-cheats (anticheat_checks.cpp)
CheckResult detectServicesProcesses(const RunContext& app, const std::vector<std::string>& serviceNames,
                                    const std::vector<std::string>& processNames, std::string_view displayName);
CheckResult checkFaceIT(const RunContext& app);
CheckResult checkVanguard(const RunContext& app);
CheckResult checkEACBattleye(const RunContext& app);

// Boot and driver integrity (boot_integrity_checks.cpp)
CheckResult checkBootOptions(const RunContext& app);
CheckResult checkTPM20(const RunContext& app);
CheckResult checkDMAProtection(const RunContext& app);
CheckResult checkKernelStackProtection(const RunContext& app);

// The facts support asks for, outside the catalogue: shown in the report and the JSON
// only (support_checks.cpp). The TPM's maker and firmware are read only elevated.
SupportFacts readSupportFacts(const RunContext& app);

// Overlays and background apps (overlay_checks.cpp)
CheckResult checkProcesses(const RunContext& app, const std::vector<std::string>& processNames,
                           std::string_view displayName);

}  // namespace kv
