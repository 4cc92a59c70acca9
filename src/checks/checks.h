// Every diagnostic of the catalogue. Each takes the App (language, elevation) and
// returns one result; none prints, changes the App or fails.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/catalogue.h"

namespace kv {

// System (system_checks.cpp)
CheckResult checkWindowsVersion(const App& app);
CheckResult checkAdmin(const App& app);
CheckResult checkRAM(const App& app);
CheckResult checkCPUAES(const App& app);
CheckResult checkDiskPartition(const App& app);

// Component store, services and policies (integrity_checks.cpp)
CheckResult checkWindowsIntegrity(const App& app);
CheckResult checkWindowsEnvironment(const App& app);

// Secure Boot and TPM (boot_security_checks.cpp)
CheckResult checkSecureBoot(const App& app);
CheckResult checkTPM(const App& app);

// Defender and antivirus (defender_checks.cpp)
CheckResult checkDefender(const App& app);
CheckResult checkSmartScreen(const App& app);
CheckResult checkTamperProtection(const App& app);
CheckResult checkThirdPartyAV(const App& app);

// Virtualization (virtualization_checks.cpp)
CheckResult checkBIOSVirtualization(const App& app);
CheckResult checkHypervisor(const App& app);
CheckResult checkVBS(const App& app);
CheckResult checkMemoryIntegrity(const App& app);

// Optional Windows features (feature_checks.cpp)
CheckResult checkWindowsFeature(const App& app, std::string_view featureName, std::string_view displayName);

// Anti-cheats (anticheat_checks.cpp)
CheckResult detectServicesProcesses(const App& app, const std::vector<std::string>& serviceNames,
                                    const std::vector<std::string>& processNames, std::string_view displayName);
CheckResult checkFaceIT(const App& app);
CheckResult checkVanguard(const App& app);
CheckResult checkEACBattleye(const App& app);

// Boot and driver integrity (boot_integrity_checks.cpp)
CheckResult checkBootOptions(const App& app);
CheckResult checkTPM20(const App& app);
CheckResult checkDMAProtection(const App& app);
CheckResult checkKernelStackProtection(const App& app);

// Overlays and background apps (overlay_checks.cpp)
CheckResult checkProcesses(const App& app, const std::vector<std::string>& processNames, std::string_view displayName);

}  // namespace kv
