// The runner against a real child: the simulated PC (bin/simpc/powershell.exe)
// answering as Windows PowerShell would on the machines of bin/profiles. Every call
// here starts a process, in both builds (under Wine for the Windows one). Whole scans
// against every profile, with the call log, are the end-to-end tests' part.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/elevation.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "powershell/json_record.h"
#include "powershell/runner.h"
#include "simulated_pc/answers.h"
#include "simulated_pc/scripts.h"
#include "simulated_pc/timing.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using kv::kScriptPrefix;
// The scripts by the simulated PC's names (the program's registry), so that this file
// holds no copy of its own.
using kv::simpc::kActiveAntivirusScript;
using kv::simpc::kAntivirusScript;
using kv::simpc::kBootOptionsScript;
using kv::simpc::kCpuScript;
using kv::simpc::kDefenderScript;
using kv::simpc::kDeviceGuardScript;
using kv::simpc::kHvciScript;
using kv::simpc::kHypervisorScript;
using kv::simpc::kInstalledRamScript;
using kv::simpc::kPrefix;
using kv::simpc::kRamScript;
using kv::simpc::kSecureBootScript;
using kv::simpc::kServicesScript;
using kv::simpc::kTpmDeviceScript;
using kv::simpc::kTpmScript;
using kv::simpc::kVbsScript;
using kv::simpc::kWindowsVersionScript;

// The generic scripts, built from the same copy's pieces the way the checks build them.
std::string featureScript(std::string_view quotedName) {
  std::string script(kv::simpc::kFeatureTemplate);
  return script.replace(script.find("%s"), 2, quotedName);
}
std::string antiCheatScript(std::string_view services, std::string_view processes) {
  return std::string(kv::simpc::kAntiCheatHead) + std::string(services) + std::string(kv::simpc::kAntiCheatMiddle) +
         std::string(processes) + std::string(kv::simpc::kAntiCheatTail);
}
std::string overlayScript(std::string_view processes) {
  return std::string(kv::simpc::kOverlayHead) + std::string(processes) + std::string(kv::simpc::kOverlayTail);
}
std::string serviceStartScript(std::string_view quotedNames) {
  return std::string(kv::simpc::kServiceStartHead) + std::string(quotedNames) +
         std::string(kv::simpc::kServiceStartTail);
}
std::string json(std::string_view script) { return std::string(script) + std::string(kv::kJsonSuffix); }

using kv::test::binDir;
using kv::test::ScopedEnv;
using kv::test::ScopedPathPrefix;
using kv::test::ScratchDir;

std::string shippedProfile(std::string_view name) {
  return kv::joinPath(kv::joinPath(binDir(), "profiles"), std::string(name) + ".json");
}

// PowerShell is bin/simpc/powershell.exe for each test, with a fresh call log and
// the healthy machine unless a test picks another.
class SimulatedPcTest : public ::testing::Test {
 protected:
  void useProfile(const std::string& ref) { kv::test::setEnv("SIMULATED_PC_PROFILE", ref); }

  // The healthy machine with `changes` merged over it (a "faults" member, say),
  // written to the scratch folder; returns its path.
  std::string writeProfile(const nlohmann::json& changes) {
    nlohmann::json profile = nlohmann::json::parse(kv::test::readFile(shippedProfile("healthy")));
    profile.merge_patch(changes);
    const std::string path = (scratch_.path() / ("profile-" + std::to_string(written_++) + ".json")).string();
    kv::test::writeFile(path, profile.dump(2));
    return path;
  }

  std::vector<std::string> logLines() const { return kv::test::splitLines(kv::test::readFile(log_)); }

  ScratchDir scratch_{"kv-simpc-test"};
  std::string log_ = (scratch_.path() / "calls.log").string();
  int written_ = 0;
  ScopedPathPrefix path_{kv::joinPath(binDir(), "simpc")};
  ScopedEnv logEnv_{"SIMULATED_PC_LOG", log_};
  ScopedEnv profileEnv_{"SIMULATED_PC_PROFILE", shippedProfile("healthy")};
};

// isAdministrator through the whole chain; the profile given as an absolute path
// or as a bare name found in the profiles folder beside the stand-in's own folder.
TEST_F(SimulatedPcTest, ElevationQueryAnswersFromTheProfile) {
  const struct {
    std::string profile;
    bool admin;
  } cases[] = {
      {shippedProfile("healthy"), true},
      {"old-laptop", false},
      {"hyperv-dev.json", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    useProfile(c.profile);
    EXPECT_EQ(kv::isAdministrator(), c.admin);
  }
}

// What PowerShell 5.1 prints on each machine, including the quirks of real ones.
TEST_F(SimulatedPcTest, AnswersAsWindowsPowerShellWouldOnEachMachine) {
  const struct {
    const char* profile;
    std::string script;
    std::string output;
    std::string error;
  } cases[] = {
      // Windows 11 still calls itself Windows 10 in the registry; UBR is a number.
      {"healthy", json(kWindowsVersionScript),
       R"({"ProductName":"Windows 10 Pro","DisplayVersion":"23H2","CurrentBuild":"22631","UBR":4317,"EditionID":"Professional"})",
       ""},
      // While the hypervisor runs, Win32_Processor reports both firmware flags False.
      {"hyperv-dev", json(kCpuScript),
       R"({"Name":"13th Gen Intel(R) Core(TM) i9-13900K","VirtualizationFirmwareEnabled":false,"SecondLevelAddressTranslationExtensions":false})",
       ""},
      // The RAM script writes with the invariant culture: a point in a Russian culture
      // and with a decimal symbol the user set.
      {"old-laptop", std::string(kRamScript), "3.8", ""},
      {"tweaked-build", std::string(kRamScript), "15.9", ""},
      // Win32_DeviceGuard without an instance: the script's own -1 and False.
      {"broken", std::string(kVbsScript), "Configured=;Status=-1", ""},
      {"old-laptop", std::string(kVbsScript), "Configured=;Status=0", ""},
      // Without elevation the feature query's terminating error goes to standard error,
      // then the script goes on and says Unavailable: the answer is that word alone.
      {"old-laptop", featureScript("VirtualMachinePlatform"), "Unavailable", ""},
      {"healthy", featureScript("VirtualMachinePlatform"), "Disabled", ""},
      // Usable memory is below what is installed; Measure-Object's sum prints whole.
      {"budget-laptop", std::string(kRamScript), "7.8", ""},
      {"budget-laptop", std::string(kInstalledRamScript), "8589934592", ""},
      // Every registered product, on or off; only those with the on bit are active.
      {"budget-laptop", std::string(kAntivirusScript), "Kaspersky Free", ""},
      {"budget-laptop", std::string(kActiveAntivirusScript), "Kaspersky Free", ""},
      {"hyperv-dev", std::string(kAntivirusScript), "ESET Security", ""},
      {"hyperv-dev", std::string(kActiveAntivirusScript), "NOT FOUND", ""},
      // A standard user's Win32_Service leaves WaaSMedicSvc out; the registry has it.
      {"budget-laptop", std::string(kServicesScript),
       "Services=wuauserv=Manual,BITS=Manual,TrustedInstaller=Manual,WaaSMedicSvc=Missing,SecurityHealthService=Manual,"
       "mpssvc=Auto,WinDefend=Auto,WdNisSvc=Manual; Policies=",
       ""},
      {"healthy", std::string(kServicesScript),
       "Services=wuauserv=Manual,BITS=Manual,TrustedInstaller=Manual,WaaSMedicSvc=Manual,SecurityHealthService=Manual,"
       "mpssvc=Auto,WinDefend=Auto,WdNisSvc=Manual; Policies=",
       ""},
      {"budget-laptop", serviceStartScript("'WaaSMedicSvc','mpssvc','NoSuchSvc'"),
       "WaaSMedicSvc=3,mpssvc=2,NoSuchSvc=Missing", ""},
      {"repair-needed", serviceStartScript("'wuauserv'"), "wuauserv=4", ""},
      // Confirm-SecureBootUEFI: Unavailable without elevation whatever the firmware.
      {"budget-laptop", std::string(kSecureBootScript), "Unavailable", ""},
      {"healthy", std::string(kSecureBootScript), "Enabled", ""},
      // Get-Process matches either letter case, while Select-Object -Unique keeps both names.
      {"hyperv-dev", antiCheatScript("'FACEIT','FACEITService'", "'FACEITClient','faceitclient'"),
       "Services=FACEIT[Stopped],FACEITService[Stopped]; Processes=FACEITClient,faceitclient", ""},
      {"hyperv-dev", overlayScript("'NVIDIA Share','NVIDIA Web Helper','nvsphelper64','AMDRSServ','RadeonSoftware'"),
       "NVIDIA Share, NVIDIA Web Helper, nvsphelper64", ""},
      // Get-Tpm fails without elevation: its error record and exit status 1.
      {"old-laptop", json(kTpmScript),
       "Get-Tpm : Access denied.\nAt line:1 char:143\n"
       "+ ... tinue'; Get-Tpm | Select-Object TpmPresent,TpmReady,TpmEnabled,TpmAc ...\n"
       "+             ~~~~~~~\n"
       "    + CategoryInfo          : NotSpecified: (:) [Get-Tpm], UnauthorizedAccessException\n"
       "    + FullyQualifiedErrorId : System.UnauthorizedAccessException,Microsoft.Tpm.Commands.GetTpmCommand",
       "exit status 1"},
      // Beside Kaspersky, Get-MpComputerStatus fails with Windows' own text for
      // HRESULT 0x800106ba.
      {"third-party-av", json(kDefenderScript),
       "Get-MpComputerStatus : A general error occurred that is not covered by a more specific error code.\n"
       "At line:1 char:194\n"
       "+ ... yContinue'; Get-MpComputerStatus | Select-Object RealTimeProtectionEnabled ...\n"
       "+                 ~~~~~~~~~~~~~~~~~~~~\n"
       "    + CategoryInfo          : NotSpecified: (MSFT_MpComputerStatus:ROOT\\Microsoft\\...pComputerStatus) "
       "[Get-MpComputerStatus], CimException\n"
       "    + FullyQualifiedErrorId : HRESULT 0x800106ba,Get-MpComputerStatus",
       "exit status 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.profile) + ": " + c.script.substr(0, 70));
    useProfile(shippedProfile(c.profile));
    const kv::PowerShellResult r = kv::runPowerShell(c.script, 20s);
    EXPECT_EQ(r.output, c.output);
    EXPECT_EQ(r.error, c.error);
  }
}

// The boot options, the TPM driver's devices and Win32_DeviceGuard, as the shipped
// machines give them and as a profile written before these keys gets them.
TEST_F(SimulatedPcTest, BootIntegrityFactsAndTheirDefaults) {
  const std::string firmwareTpm =
      R"([{"DeviceID":"ACPI\\MSFT0101\\1","HardwareID":["ACPI\\MSFT0101","*MSFT0101"],"CompatibleID":null,)"
      R"("Present":true,"ConfigManagerErrorCode":0}])";
  const struct {
    std::string profile;
    std::string_view script;
    std::string output;
    std::string error;
  } cases[] = {
      {shippedProfile("healthy"), kBootOptionsScript, "Options= NOEXECUTE=OPTIN  FVEBOOT=2621440", ""},
      {shippedProfile("test-signing"), kBootOptionsScript,
       "Options= TESTSIGNING  NOEXECUTE=OPTIN  DEBUG  DEBUGPORT=COM1  BAUDRATE=115200", ""},
      // ConvertTo-Json -InputObject: an array even of one device; '[]' for none.
      {shippedProfile("healthy"), kTpmDeviceScript, firmwareTpm, ""},
      {shippedProfile("no-tpm"), kTpmDeviceScript, "[]", ""},
      // A discrete chip: the maker's _HID, MSFT0101 as its compatible ID.
      {shippedProfile("discrete-tpm"), kTpmDeviceScript,
       R"([{"DeviceID":"ACPI\\NTC0702\\1","HardwareID":["ACPI\\NTC0702","*NTC0702"],)"
       R"("CompatibleID":["ACPI\\MSFT0101","*MSFT0101"],"Present":true,"ConfigManagerErrorCode":0}])",
       ""},
      {shippedProfile("tpm-12"), kTpmDeviceScript,
       R"([{"DeviceID":"ACPI\\IFX0102\\1","HardwareID":["ACPI\\IFX0102","*IFX0102"],)"
       R"("CompatibleID":["ACPI\\PNP0C31","*PNP0C31"],"Present":true,"ConfigManagerErrorCode":0}])",
       ""},
      // Switched off in the firmware: the remembered entry, not present, code 45.
      {shippedProfile("tpm-off"), kTpmDeviceScript,
       R"([{"DeviceID":"ACPI\\MSFT0101\\1","HardwareID":["ACPI\\MSFT0101","*MSFT0101"],"CompatibleID":null,)"
       R"("Present":false,"ConfigManagerErrorCode":45}])",
       ""},
      {shippedProfile("healthy"), kDeviceGuardScript, "Available=1,2,3,4,5,6,7;Running=0", ""},
      {shippedProfile("hyperv-dev"), kDeviceGuardScript, "Available=1,2;Running=1,2,5", ""},
      // Empty lists, as WMI's null joins: the script prints nothing after either "=".
      {shippedProfile("deviceguard-empty"), kDeviceGuardScript, "Available=;Running=", ""},
      {shippedProfile("deviceguard-empty"), kVbsScript, "Configured=0;Status=0", ""},
      {shippedProfile("deviceguard-empty"), kHvciScript, "Configured=0;Running=False", ""},
      // No instance: the Device Guard script throws; VBS prints status -1 and HVCI
      // leaves Running empty, neither a state the checks take.
      {shippedProfile("broken"), kVbsScript, "Configured=;Status=-1", ""},
      {writeProfile({{"deviceGuard", "no-instance"}}), kHvciScript, "Configured=0;Running=", ""},
      // Not given: the usual start options, no DMA protection. The TPM devices are
      // only ever the profile's own: a TPM 1.2 PC whose Get-Tpm sees a TPM gets no
      // TPM 2.0 made up for it.
      {writeProfile({{"bootOptions", nullptr}}), kBootOptionsScript, "Options= NOEXECUTE=OPTIN", ""},
      {writeProfile({{"tpmDevices", nlohmann::json::array()}}), kTpmDeviceScript, "[]", ""},
      {shippedProfile("budget-laptop"), kTpmDeviceScript,
       R"([{"DeviceID":"ACPI\\IFX0102\\1","HardwareID":["ACPI\\IFX0102","*IFX0102"],)"
       R"("CompatibleID":["ACPI\\PNP0C31","*PNP0C31"],"Present":true,"ConfigManagerErrorCode":0}])",
       ""},
      {writeProfile({{"deviceGuard", {{"AvailableSecurityProperties", nullptr}}}}), kDeviceGuardScript,
       "Available=1,2;Running=0", ""},
      // Two devices, members not given taking their defaults (present, working), an
      // empty ID list printed as WMI's null, and a quote escaped as 5.1 escapes it.
      {writeProfile({{"tpmDevices",
                      {{{"DeviceID", "ACPI\\PNP0C31\\1"}, {"CompatibleID", {"*PNP0C31"}}, {"HardwareID", nullptr}},
                       {{"DeviceID", "ROOT\\TPM'2\\0000"},
                        {"HardwareID", nlohmann::json::array()},
                        {"ConfigManagerErrorCode", 10}}}}}),
       kTpmDeviceScript,
       R"([{"DeviceID":"ACPI\\PNP0C31\\1","HardwareID":null,"CompatibleID":["*PNP0C31"],"Present":true,)"
       R"("ConfigManagerErrorCode":0},{"DeviceID":"ROOT\\TPM\u00272\\0000","HardwareID":null,"CompatibleID":null,)"
       R"("Present":true,"ConfigManagerErrorCode":10}])",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile + ": " + std::string(c.script.substr(0, 50)));
    useProfile(c.profile);
    const kv::PowerShellResult r = kv::runPowerShell(c.script, 20s);
    EXPECT_EQ(r.output, c.output);
    EXPECT_EQ(r.error, c.error);
  }

  // An absent SystemStartOptions value (null in the profile).
  nlohmann::json profile = nlohmann::json::parse(kv::test::readFile(shippedProfile("healthy")));
  profile["bootOptions"] = nullptr;
  const std::string path = (scratch_.path() / "no-start-options.json").string();
  kv::test::writeFile(path, profile.dump(2));
  useProfile(path);
  EXPECT_EQ(kv::runPowerShell(kBootOptionsScript, 20s).output, "Missing");

  // No instance: the Device Guard script's own throw ends it.
  useProfile(shippedProfile("broken"));
  const kv::PowerShellResult r = kv::runPowerShell(kDeviceGuardScript, 20s);
  EXPECT_EQ(r.error, "exit status 1");
  EXPECT_EQ(r.output.rfind("Win32_DeviceGuard instances: 0\nAt line:1 char:", 0), 0u) << r.output;
  EXPECT_NE(r.output.find("    + FullyQualifiedErrorId : Win32_DeviceGuard instances: 0"), std::string::npos)
      << r.output;
}

// A standard user whose Device Guard queries WMI refuses: every script that asks
// Win32_DeviceGuard with -ErrorAction Stop ends with Get-CimInstance's error record and
// prints nothing else, the scripts that do not ask it answer as before.
TEST_F(SimulatedPcTest, RefusedDeviceGuardQueriesFailEveryScriptThatAsks) {
  useProfile(shippedProfile("deviceguard-denied"));
  for (const std::string_view script : {kDeviceGuardScript, kVbsScript, kHvciScript}) {
    SCOPED_TRACE(std::string(script.substr(0, 60)));
    const kv::PowerShellResult r = kv::runPowerShell(script, 20s);
    EXPECT_EQ(r.error, "exit status 1");
    EXPECT_EQ(r.output.rfind("Get-CimInstance : Access denied \nAt line:1 char:", 0), 0u) << r.output;
    EXPECT_NE(
        r.output.find("    + CategoryInfo          : PermissionDenied: (root\\Microsoft\\...n32_DeviceGuard:String) "
                      "[Get-CimInstance], CimException\n"),
        std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("    + FullyQualifiedErrorId : HRESULT "
                            "0x80041003,Microsoft.Management.Infrastructure.CimCmdlets.GetCimInstanceCommand"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("Configured="), std::string::npos) << r.output;
  }
  // The column is where Get-CimInstance stands in the whole command line.
  const kv::PowerShellResult dg = kv::runPowerShell(kDeviceGuardScript, 20s);
  const std::size_t column = kv::simpc::kPrefix.size() + kDeviceGuardScript.find("Get-CimInstance") + 1;
  EXPECT_NE(dg.output.find("At line:1 char:" + std::to_string(column) + "\n"), std::string::npos) << dg.output;
  EXPECT_EQ(kv::runPowerShell(kTpmDeviceScript, 20s).error, "");
}

// Device Guard and TPM device entries that no Windows gives are refused loudly: the
// class without an answer (it exists on every Windows 10 and 11), an unknown word, a
// device given by its ID alone or without one, a negative error code.
TEST_F(SimulatedPcTest, DeviceGuardAndTpmDeviceEntriesAreValidated) {
  const nlohmann::json bad[] = {
      {{"deviceGuard", "denied"}},
      {{"deviceGuard", {{"SecurityServicesRunning", "2"}}}},
      {{"tpmDevices", {"ACPI\\MSFT0101\\1"}}},
      {{"tpmDevices", {{{"HardwareID", {"ACPI\\MSFT0101"}}}}}},
      {{"tpmDevices", {{{"DeviceID", "ACPI\\MSFT0101\\1"}, {"ConfigManagerErrorCode", -1}}}}},
      {{"tpmDevices", {{{"DeviceID", "ACPI\\MSFT0101\\1"}, {"Present", "yes"}}}}},
      {{"tpmDevices", {{{"DeviceID", "ACPI\\MSFT0101\\1"}, {"HardwareIDs", {"ACPI\\MSFT0101"}}}}}},
  };
  for (const nlohmann::json& changes : bad) {
    SCOPED_TRACE(changes.dump());
    useProfile(writeProfile(changes));
    EXPECT_EQ(kv::runPowerShell(kHypervisorScript, 20s).error, "exit status 66");
  }
  // null, which once stood for a missing class, is no longer an answer.
  nlohmann::json profile = nlohmann::json::parse(kv::test::readFile(shippedProfile("healthy")));
  profile["deviceGuard"] = nullptr;
  const std::string path = (scratch_.path() / "device-guard-null.json").string();
  kv::test::writeFile(path, profile.dump(2));
  useProfile(path);
  const kv::PowerShellResult r = kv::runPowerShell(kHypervisorScript, 20s);
  EXPECT_EQ(r.error, "exit status 66");
  EXPECT_NE(r.output.find("\"no-instance\" or \"access-denied\""), std::string::npos) << r.output;
}

// Confirm-SecureBootUEFI by elevation and firmware: without elevation it cannot ask
// at all; elevated on a legacy-BIOS boot it is not supported, whatever the profile's
// own word.
TEST_F(SimulatedPcTest, SecureBootDependsOnElevationAndFirmware) {
  const struct {
    bool admin;
    const char* firmware;
    const char* word;
    std::string answer;
  } cases[] = {
      {true, "UEFI", "Disabled", "Disabled"},
      {true, "BIOS", "Enabled", "NotSupported"},
      {false, "UEFI", "Enabled", "Unavailable"},
      {false, "BIOS", "NotSupported", "Unavailable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.firmware) + (c.admin ? " elevated" : " not elevated"));
    useProfile(writeProfile({{"admin", c.admin}, {"firmware", c.firmware}, {"secureBoot", c.word}}));
    const kv::PowerShellResult r = kv::runPowerShell(kSecureBootScript, 20s);
    EXPECT_EQ(r.output, c.answer);
    EXPECT_EQ(r.error, "");
  }
}

// The elevation query that fails (a slow first start, say) or answers neither of its
// two words (a restricted language mode) is answered by the process token: the
// Windows build asks CheckTokenMembership, which says yes under Wine; the POSIX
// build has no token and says no. A query that answers True or False is believed.
TEST_F(SimulatedPcTest, FailedElevationQueryAsksTheTokenDirectly) {
#ifdef _WIN32
  EXPECT_TRUE(kv::tokenIsAdministrator()) << "Wine's CheckTokenMembership answers TRUE";
#else
  EXPECT_FALSE(kv::tokenIsAdministrator());
#endif
  const struct {
    const char* name;
    nlohmann::json changes;
    bool expected;
  } cases[] = {
      {"the query fails",
       {{"admin", false}, {"faults", {{"admin", {{"stderr", "boom\n"}, {"exit", 1}}}}}},
       kv::tokenIsAdministrator()},
      {"the query times out",
       {{"admin", false}, {"faults", {{"admin", {{"hangSeconds", 30}}}}}},
       kv::tokenIsAdministrator()},
      {"the query answers False", {{"admin", false}}, false},
      {"the query answers something else",
       {{"faults", {{"admin", {{"stdout", "Yes\n"}}}}}},
       kv::tokenIsAdministrator()},
      {"the query answers True", {{"admin", true}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    useProfile(writeProfile(c.changes));
    EXPECT_EQ(kv::isAdministrator(), c.expected);
  }
}

// The new profile members are checked like the others.
TEST_F(SimulatedPcTest, FirmwareAndAntivirusEntriesAreValidated) {
  const nlohmann::json bad[] = {
      {{"firmware", "EFI"}},
      {{"installedMemoryBytes", -1}},
      {{"antivirusProducts", {{{"displayName", "Kaspersky Free"}}}}},
      {{"antivirusProducts", {{{"displayName", "Kaspersky Free"}, {"productState", "on"}}}}},
      {{"antivirusProducts", {{{"displayName", "Kaspersky Free"}, {"productState", 266240}, {"state", 1}}}}},
      {{"antivirusProducts", {{{"displayName", "Kaspersky Free"}, {"productState", 266240}, {"fileExists", "no"}}}}},
      {{"antivirusProducts", {{{"displayName", "Kaspersky Free"}, {"productState", 266240}, {"path", 5}}}}},
  };
  for (const nlohmann::json& changes : bad) {
    SCOPED_TRACE(changes.dump());
    useProfile(writeProfile(changes));
    EXPECT_EQ(kv::runPowerShell(kHypervisorScript, 20s).error, "exit status 66");
  }
  // Without installedMemoryBytes, what is installed is the usable amount rounded up
  // to whole GiB.
  useProfile(writeProfile({{"memoryBytes", 8374960128ULL}, {"installedMemoryBytes", nullptr}}));
  EXPECT_EQ(kv::runPowerShell(kInstalledRamScript, 20s).output, "8589934592");
}

// SecurityCenter2 entries one at a time, through both antivirus scripts: the state
// nibble 0xF000 decides "active" (0x1000 only), Defender's entry is known by its
// path in any language, a duplicate is listed once, and a drive path naming no file
// is an uninstaller's leftover while any other path keeps its entry.
TEST_F(SimulatedPcTest, AntivirusEntriesByStateAndPath) {
  using nlohmann::json;
  const json kaspersky = {{"displayName", "Kaspersky Free"}, {"productState", 0x41000}};
  const struct {
    const char* name;
    json products;
    const char* installed;  // the antivirus script
    const char* active;     // the Defender check's follow-up
  } cases[] = {
      {"on", json::array({kaspersky}), "Kaspersky Free", "Kaspersky Free"},
      {"off", {{{"displayName", "ESET Security"}, {"productState", 0x40000}}}, "ESET Security", "NOT FOUND"},
      {"snoozed", {{{"displayName", "ESET Security"}, {"productState", 0x42000}}}, "ESET Security", "NOT FOUND"},
      {"expired, the on bit set", {{{"displayName", "Avast"}, {"productState", 0x43000}}}, "Avast", "NOT FOUND"},
      {"Defender's entry in Russian, on",
       {{{"displayName", "Защитник Windows"}, {"productState", 0x61100}, {"path", "windowsdefender://"}}},
       "NOT FOUND",
       "NOT FOUND"},
      {"Defender's entry by name",
       {{{"displayName", "Microsoft Defender Antivirus"}, {"productState", 0x61100}}},
       "NOT FOUND",
       "NOT FOUND"},
      {"a duplicate", json::array({kaspersky, kaspersky}), "Kaspersky Free", "Kaspersky Free"},
      {"a stale entry",
       json::array({kaspersky,
                    {{"displayName", "Norton Security"},
                     {"productState", 0x41000},
                     {"path", "%ProgramFiles%\\Norton Security\\NortonSecurity.exe"},
                     {"fileExists", false}}}),
       "Kaspersky Free", "Kaspersky Free"},
      {"an existing drive path",
       {{{"displayName", "Norton Security"}, {"productState", 0x41000}, {"path", "C:\\Norton\\ns.exe"}}},
       "Norton Security",
       "Norton Security"},
      {"a quoted path with arguments is kept",
       {{{"displayName", "Odd AV"},
         {"productState", 0x41000},
         {"path", "\"C:\\Odd AV\\odd.exe\" /svc"},
         {"fileExists", false}}},
       "Odd AV",
       "Odd AV"},
      {"a URI is kept",
       {{{"displayName", "Odd AV"}, {"productState", 0x41000}, {"path", "oddav://"}, {"fileExists", false}}},
       "Odd AV",
       "Odd AV"},
      {"an empty path is kept",
       {{{"displayName", "Odd AV"}, {"productState", 0x41000}, {"path", ""}, {"fileExists", false}}},
       "Odd AV",
       "Odd AV"},
      {"an unknown variable leaves the path relative",
       {{{"displayName", "Odd AV"},
         {"productState", 0x41000},
         {"path", "%NoSuchDir%\\odd.exe"},
         {"fileExists", false}}},
       "Odd AV",
       "Odd AV"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    useProfile(writeProfile({{"antivirusProducts", c.products}}));
    EXPECT_EQ(kv::runPowerShell(kAntivirusScript, 20s).output, c.installed);
    EXPECT_EQ(kv::runPowerShell(kActiveAntivirusScript, 20s).output, c.active);
  }
}

// Faults as the runner sees them from a real child: the runner's own trimming,
// error texts and time limit, and psJSON's reading of broken answers.
TEST_F(SimulatedPcTest, FaultsReachTheRunnerAsFromARealChild) {
  const struct {
    const char* name;
    nlohmann::json fault;
    bool viaJson;  // psJSON on the processor query (fault key "cpu"), else runPowerShell on the hypervisor one
    std::chrono::seconds limit;
    std::string output;        // runPowerShell only
    std::string error;         // exact, unless `decodeError`
    bool decodeError = false;  // psJSON reports the decoder's own text
  } cases[] = {
      {"non-zero exit keeps both streams in order",
       {{"stdout", "half an answer\n"}, {"stderr", "Get-CimInstance : Access denied \n"}, {"exit", 3}},
       false,
       20s,
       "half an answer\nGet-CimInstance : Access denied",
       "exit status 3"},
      {"hang past the limit after partial output",
       {{"stdout", "  partial  "}, {"hangSeconds", 120}},
       false,
       4s,
       "partial",
       "timeout"},
      {"a short hang alone only delays the real answer", {{"hangSeconds", 0.5}}, false, 20s, "False", ""},
      {"null is no data", {{"stdout", "null\n"}}, true, 20s, "", "no data"},
      {"a failed JSON query wraps the folded output",
       {{"stderr", "Get-CimInstance : Invalid class \n+ FullyQualifiedErrorId : HRESULT 0x80041010\n"}, {"exit", 1}},
       true,
       20s,
       "",
       "exit status 1: Get-CimInstance : Invalid class + FullyQualifiedErrorId : HRESULT 0x80041010"},
      {"broken JSON reaches the decoder",
       {{"stdout", "{\"Name\":\"Intel\",\"VirtualizationFirmwareEnabled\":"}},
       true,
       20s,
       "",
       "",
       true},
  };
  std::vector<std::string> expectedLog;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const char* key = c.viaJson ? "cpu" : "hypervisor";
    expectedLog.push_back(key);
    useProfile(writeProfile({{"faults", {{key, c.fault}}}}));
    const Clock::time_point start = Clock::now();
    if (c.viaJson) {
      std::string name;
      bool firmware = false;
      const kv::JsonField fields[] = {{"Name", &name}, {"VirtualizationFirmwareEnabled", &firmware}};
      const std::string error = kv::psJSON(kCpuScript, fields, c.limit);
      if (c.decodeError) {
        EXPECT_FALSE(error.empty());
        EXPECT_NE(error, "no data");
        EXPECT_EQ(error.find("exit status"), std::string::npos) << error;
      } else {
        EXPECT_EQ(error, c.error);
      }
    } else {
      const kv::PowerShellResult r = kv::runPowerShell(kHypervisorScript, c.limit);
      EXPECT_EQ(r.output, c.output);
      EXPECT_EQ(r.error, c.error);
    }
    // A hanging child is ended at the limit, not waited for.
    EXPECT_LT(Clock::now() - start, c.limit + 10s);
  }
  // Each call was logged before it answered, the one that never did included.
  EXPECT_EQ(logLines(), expectedLog);
}

// One log line per call, written before the answer, with the generic scripts'
// names read back from their quoted lists (doubled quotes undone).
TEST_F(SimulatedPcTest, LogsEveryCallByScriptId) {
  useProfile(writeProfile({{"optionalFeatures", {{"Bob's-Feature", "Enabled"}}}}));
  EXPECT_TRUE(kv::isAdministrator());
  EXPECT_EQ(kv::runPowerShell(featureScript("Bob''s-Feature"), 20s).output, "Enabled");
  EXPECT_EQ(kv::runPowerShell(antiCheatScript("", "'steam'"), 20s).output, "Services=; Processes=steam");
  EXPECT_EQ(kv::runPowerShell(overlayScript("'NVIDIA Share','steamwebhelper'"), 20s).output, "steamwebhelper");
  EXPECT_EQ(kv::runPowerShell("Get-Date", 20s).error, "exit status 65");
  EXPECT_EQ(kv::runPowerShell(serviceStartScript("'Bob''s-Svc','BITS'"), 20s).output, "Bob's-Svc=Missing,BITS=3");
  EXPECT_EQ(logLines(), (std::vector<std::string>{"admin", "feature:Bob's-Feature", "anticheat:",
                                                  "overlay:NVIDIA Share", "unknown", "services-registry"}));
}

// `--script-ids` lists the ids the call log and the faults use, as the real-engine
// proofs read them: each fixed one is a fault key a profile may name, and a fault on
// any of them reaches the call of that script.
TEST_F(SimulatedPcTest, ListsTheScriptIdsItLogs) {
  const kv::ProcessOutcome listed = kv::runProcess("powershell.exe", {"--script-ids"}, 20s);
  ASSERT_EQ(listed.error, "");
  std::vector<std::string> want(kv::simpc::fixedScriptIds().begin(), kv::simpc::fixedScriptIds().end());
  for (const char* pattern : {"feature:*", "anticheat:*", "overlay:*"}) want.emplace_back(pattern);
  EXPECT_EQ(kv::test::splitLines(listed.output), want);
  EXPECT_EQ(logLines(), std::vector<std::string>{});  // listing is not a call

  nlohmann::json faults = nlohmann::json::object();
  for (const std::string_view id : kv::simpc::fixedScriptIds()) {
    faults[std::string(id)] = {{"stdout", "fault on " + std::string(id)}};
  }
  useProfile(writeProfile({{"faults", faults}}));
  EXPECT_EQ(kv::runPowerShell(kHypervisorScript, 20s).output, "fault on hypervisor");
  EXPECT_EQ(kv::runPowerShell(json(kCpuScript), 20s).output, "fault on cpu");
  EXPECT_EQ(kv::runPowerShell(serviceStartScript("'BITS'"), 20s).output, "fault on services-registry");
}

// Calls run side by side, each appending its line to the one call log: no line may be
// lost or cut, however the appends meet. Writers on threads with a handle each meet
// in the file as writers in processes do.
TEST(SimulatedPcCallLog, AppendsSideBySideKeepEveryLineWhole) {
  ScratchDir scratch("kv-simpc-log");
  const std::string log = (scratch.path() / "calls.log").string();
  constexpr int kWriters = 4, kLines = 300;
  std::vector<std::thread> writers;
  std::vector<int> failed(kWriters, 0);
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < kLines; ++i) {
        if (!kv::simpc::appendToFile(log, "writer-" + std::to_string(w) + " line-" + std::to_string(i) + "\n")) {
          ++failed[static_cast<std::size_t>(w)];
        }
      }
    });
  }
  for (auto& t : writers) t.join();
  EXPECT_EQ(failed, std::vector<int>(kWriters, 0));

  std::vector<std::string> expected;
  for (int w = 0; w < kWriters; ++w) {
    for (int i = 0; i < kLines; ++i) expected.push_back("writer-" + std::to_string(w) + " line-" + std::to_string(i));
  }
  std::vector<std::string> lines = kv::test::splitLines(kv::test::readFile(log));
  std::sort(expected.begin(), expected.end());
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines.size(), expected.size());
  EXPECT_TRUE(lines == expected) << "lines lost or cut";
}

// The firmware check's fallback sends the hypervisor query's very text, and calls
// overlap, so nothing tells the two apart: both are "hypervisor", a fault on that id
// answers both, and the fallback has no fault key of its own.
TEST_F(SimulatedPcTest, TheFirmwareFallbackIsTheHypervisorQuery) {
  useProfile(writeProfile({{"processor", {{"VirtualizationFirmwareEnabled", false}}},
                           {"faults", {{"hypervisor", {{"stdout", "True\n"}}}}}}));
  kv::runPowerShell(json(kCpuScript), 20s);
  EXPECT_EQ(kv::runPowerShell(kHypervisorScript, 4s).output, "True");
  EXPECT_EQ(kv::runPowerShell(kHypervisorScript, 20s).output, "True");
  EXPECT_EQ(logLines(), (std::vector<std::string>{"cpu", "hypervisor", "hypervisor"}));

  useProfile(writeProfile({{"faults", {{"cpu-hypervisor-fallback", {{"stdout", "True\n"}}}}}}));
  const kv::PowerShellResult r = kv::runPowerShell(kHypervisorScript, 20s);
  EXPECT_EQ(r.error, "exit status 66");
  EXPECT_NE(r.output.find("unknown script id \"cpu-hypervisor-fallback\""), std::string::npos) << r.output;
}

// The simulated PC keeps its own copy of the runner's prefix (the runner is below the
// checks' script registry it shares): a prefix changed on one side only (an encoding lost, a character
// slipped) fails here by name before every run fails with status 64.
TEST(SimulatedPcPrefix, IsTheRunnersPrefix) {
  EXPECT_EQ(kv::simpc::kPrefix, kScriptPrefix);
  EXPECT_EQ(kv::powerShellArguments("$x").back(), std::string(kv::simpc::kPrefix) + "$x");
}

// Started any other way than the runner starts PowerShell: a message and status 64.
TEST_F(SimulatedPcTest, RejectsAnyOtherCommandLine) {
  const std::vector<std::string> runners = kv::powerShellArguments(kHypervisorScript);
  const std::string full = std::string(kScriptPrefix) + std::string(kHypervisorScript);
  const std::string noSpace =
      std::string(kScriptPrefix.substr(0, kScriptPrefix.size() - 1)) + std::string(kHypervisorScript);
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {"the runner's form", runners, ""},
      {"the runner's form spelt out", {"-NoProfile", "-NonInteractive", "-Command", full}, ""},
      {"three arguments", {"-NoProfile", "-Command", full}, "exit status 64"},
      {"swapped switches", {"-NonInteractive", "-NoProfile", "-Command", full}, "exit status 64"},
      {"prefix without its last space", {"-NoProfile", "-NonInteractive", "-Command", noSpace}, "exit status 64"},
      {"script split in two",
       {"-NoProfile", "-NonInteractive", "-Command", std::string(kScriptPrefix), "x"},
       "exit status 64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const kv::ProcessOutcome r = kv::runProcess("powershell.exe", c.args, 20s);
    EXPECT_EQ(r.error, c.error);
    if (c.error.empty()) {
      EXPECT_EQ(r.output, "False\n");
    } else {
      EXPECT_NE(r.output.find("simulated-pc: "), std::string::npos) << r.output;
    }
  }
}

// The language mode a profile names, through the runner as the program asks: the
// query's answer; the elevation query refused by Constrained Language Mode with only
// error records, so the process token decides; the answers of the other scripts
// unchanged. And the firmware readings the tests hand the program.
TEST_F(SimulatedPcTest, LanguageModeAndFirmware) {
  const struct {
    const char* name;
    nlohmann::json changes;
    kv::LanguageMode mode;
    bool admin;
    std::string firmware;
  } cases[] = {
      {"full language, elevated", {{"admin", true}}, kv::LanguageMode::Full, true, "firmware=UEFI;kernelDma=on"},
      {"constrained, elevated: the token decides",
       {{"admin", true}, {"languageMode", "ConstrainedLanguage"}},
       kv::LanguageMode::Restricted,
       kv::tokenIsAdministrator(),
       "firmware=UEFI;kernelDma=on"},
      {"constrained, legacy BIOS, a build without the kernel's class",
       {{"admin", false},
        {"languageMode", "ConstrainedLanguage"},
        {"firmware", "BIOS"},
        {"kernelDmaProtection", "invalid-class"}},
       kv::LanguageMode::Restricted,
       kv::tokenIsAdministrator(),
       "firmware=BIOS;kernelDma=unknown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    useProfile(writeProfile(c.changes));
    EXPECT_EQ(kv::queryLanguageMode(), c.mode);
    EXPECT_EQ(kv::isAdministrator(), c.admin);
    const kv::PowerShellResult elevation = kv::runPowerShell(kv::simpc::kAdminScript, 20s);
    if (c.mode == kv::LanguageMode::Restricted) {
      EXPECT_EQ(elevation.error, "exit status 1");
      EXPECT_EQ(elevation.notes.rfind("Cannot invoke method. Method invocation is supported only on core types", 0), 0u)
          << elevation.notes;
    }
    EXPECT_EQ(kv::runPowerShell(kHypervisorScript, 20s).output, "False");
    const kv::ProcessOutcome firmware = kv::runProcess("powershell.exe", {"--firmware"}, 20s);
    EXPECT_EQ(firmware.error, "");
    EXPECT_EQ(firmware.output, c.firmware + "\n");
  }
  useProfile(writeProfile({{"languageMode", "Constrained"}}));
  EXPECT_NE(kv::runPowerShell(kHypervisorScript, 20s).output.find("expected FullLanguage or ConstrainedLanguage"),
            std::string::npos);
}

// A profile's keys: the required ones must be there, the optional ones may be left
// out, any other is refused, and each value is read by its key's own rules.
TEST_F(SimulatedPcTest, ProfileKeysAreCheckedOneByOne) {
  const struct {
    const char* name;
    nlohmann::json changes;  // merged over the healthy machine; null removes a key
    std::string error;       // in the output of a refused profile; "": accepted
  } cases[] = {
      {"the healthy machine", nlohmann::json::object(), ""},
      {"optional keys left out",
       {{"description", nullptr},
        {"timing", nullptr},
        {"faults", nullptr},
        {"firmware", nullptr},
        {"installedMemoryBytes", nullptr},
        {"bootOptions", nullptr},
        {"decimalComma", nullptr},
        {"decimalSymbol", nullptr}},
       ""},
      {"a misspelt key", {{"hypervisorPresentt", true}}, "profile: unknown key \"hypervisorPresentt\""},
      {"admin left out", {{"admin", nullptr}}, "profile: missing key \"admin\""},
      {"processes left out", {{"processes", nullptr}}, "profile: missing key \"processes\""},
      {"TPM devices left out", {{"tpmDevices", nullptr}}, "profile: missing key \"tpmDevices\""},
      {"a wrong kind of value", {{"admin", "yes"}}, "admin: expected true or false"},
      {"a value its key refuses", {{"firmware", "EFI"}}, "firmware: expected UEFI or BIOS"},
      {"a nested key left out",
       {{"antivirusProducts", {{{"displayName", "X"}}}}},
       "antivirusProducts[]: missing key \"productState\""},
      {"a nested key misspelt", {{"dism", {{"exitcode", 0}}}}, "dism: unknown key \"exitcode\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    useProfile(writeProfile(c.changes));
    const kv::PowerShellResult r = kv::runPowerShell(kHypervisorScript, 20s);
    if (c.error.empty()) {
      EXPECT_EQ(r.error, "");
      EXPECT_EQ(r.output, "False");
    } else {
      EXPECT_EQ(r.error, "exit status 66");
      EXPECT_NE(r.output.find(c.error), std::string::npos) << r.output;
    }
  }
}

// A script that differs from the program's by one character, or a profile with a
// misspelt key, fails loudly instead of being answered.
TEST_F(SimulatedPcTest, UnknownScriptsAndBadProfilesFailLoudly) {
  const std::string scripts[] = {
      std::string(kHypervisorScript) + " ",
      "(Get-CimInstance Win32_ComputerSystem).HypervisorPresents",
      std::string(kCpuScript),  // a JSON query without its suffix
      json(kHypervisorScript),  // a text query with one
      featureScript("it's"),    // the inner quote not doubled
  };
  for (const std::string& script : scripts) {
    SCOPED_TRACE(script);
    const kv::PowerShellResult r = kv::runPowerShell(script, 20s);
    EXPECT_EQ(r.error, "exit status 65");
    EXPECT_NE(r.output.find("UNKNOWN SCRIPT"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(">>>" + script + "<<<"), std::string::npos) << r.output;
  }

  useProfile(writeProfile({{"hypervisorPresentt", true}}));
  kv::PowerShellResult r = kv::runPowerShell(kHypervisorScript, 20s);
  EXPECT_EQ(r.error, "exit status 66");
  EXPECT_NE(r.output.find("unknown key \"hypervisorPresentt\""), std::string::npos) << r.output;

  useProfile(writeProfile({{"faults", {{"hypervisr", {{"exit", 1}}}}}}));
  r = kv::runPowerShell(kHypervisorScript, 20s);
  EXPECT_EQ(r.error, "exit status 66");
  EXPECT_NE(r.output.find("unknown script id \"hypervisr\""), std::string::npos) << r.output;

  useProfile("no-such-machine");
  EXPECT_EQ(kv::runPowerShell(kHypervisorScript, 20s).error, "exit status 66");
}

}  // namespace
