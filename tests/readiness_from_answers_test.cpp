// From PowerShell's answers to the rows, the facts and the verdicts, in one pass: the
// checks that read the facts run against canned answers (a healthy Windows 11 PC
// unless a case says otherwise), and the rows, the readiness block, the paste line
// and the JSON facts must tell one story. Every failure mode of a fact's query is
// here: a failed query that printed a state, a time-out, an empty or foreign answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "checks/catalogue.h"
#include "checks/checks.h"
#include "fake_firmware.h"
#include "fake_powershell.h"
#include "fault_support.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "powershell/json_record.h"
#include "results/readiness.h"
#include "results/results.h"
#include "run/app.h"
#include "simulated_pc/scripts.h"

namespace kv {
namespace {

struct Reply {
  std::string output;
  std::string error;  // runner error, "" for none
};

std::string json(std::string_view script) { return std::string(script) + std::string(kJsonSuffix); }

const std::string kFirmwareTpm =
    R"([{"DeviceID":"ACPI\\MSFT0101\\1","HardwareID":["ACPI\\MSFT0101","*MSFT0101"],"CompatibleID":null,"Present":true,"ConfigManagerErrorCode":0}])";

// A healthy Windows 11 PC, run without elevation (Get-Tpm refuses).
std::map<std::string, Reply> healthyAnswers() {
  return {
      {json(simpc::kWindowsVersionScript),
       {R"({"ProductName":"Windows 10 Pro","DisplayVersion":"23H2","CurrentBuild":"22631","UBR":4317,"EditionID":"Professional"})",
        ""}},
      {std::string(simpc::kSecureBootScript), {"Enabled", ""}},
      {std::string(simpc::kSecureBootRegistryScript), {"Enabled", ""}},
      {json(simpc::kTpmScript), {"Get-Tpm : Access denied", "exit status 1"}},
      {std::string(simpc::kTpmRegistryScript), {"Count=1;ReadyForStorage=True", ""}},
      {std::string(simpc::kTpmDeviceScript), {kFirmwareTpm, ""}},
      {std::string(simpc::kBootOptionsScript), {"Options= NOEXECUTE=OPTIN  FVEBOOT=2621440", ""}},
      {std::string(simpc::kDeviceGuardScript), {"Available=1,2,3,5;Running=2", ""}},
      {std::string(simpc::kVbsScript), {"Configured=1;Status=2", ""}},
      {std::string(simpc::kHvciScript), {"Configured=1;Running=True", ""}},
  };
}

struct FactCheck {
  const char* id;
  CheckFunc run;
};
const FactCheck kFactChecks[] = {
    {"system.windows-version", checkWindowsVersion},
    {"security.secure-boot", checkSecureBoot},
    {"security.tpm", checkTPM},
    {"virt.vbs", checkVBS},
    {"virt.memory-integrity", checkMemoryIntegrity},
    {"boot.options", checkBootOptions},
    {"boot.tpm20", checkTPM20},
    {"boot.dma-protection", checkDMAProtection},
    {"boot.kernel-stack-protection", checkKernelStackProtection},
};

struct Case {
  const char* name;
  std::vector<std::pair<std::string, Reply>> changes;  // over the healthy answers
  bool admin = false;
  std::map<std::string, std::string> rows;   // check ID -> status it must show
  std::vector<std::string> lines;            // readiness lines (English) that must be there
  std::string paste;                         // a piece of the paste line
  std::map<std::string, std::string> facts;  // JSON facts that must read so
  KernelDma kernel = KernelDma::On;          // the kernel's own word on DMA protection
  // An error record PowerShell writes beside every answer (standard error), as
  // Constrained Language Mode would for a statement it refuses; "" for none.
  std::string recordBesideEach = "";
};

App scanWith(const Case& c) {
  std::map<std::string, Reply> answers = healthyAnswers();
  for (const auto& [script, reply] : c.changes) answers[script] = reply;
  test::FakePowerShell ps;
  const test::FakeFirmware firmware(FirmwareReading{FirmwareKind::Uefi, c.kernel, "", ""});
  ps.onAny([answers, record = c.recordBesideEach](std::string_view script, std::chrono::seconds) {
    const auto it = answers.find(std::string(script));
    if (it == answers.end()) {
      ADD_FAILURE() << "no answer for " << script;
      return test::withKind(PowerShellResult{"", "unexpected script"});
    }
    PowerShellResult r = test::withKind(PowerShellResult{it->second.output, it->second.error});
    r.notes = record;
    return r;
  });
  App app;
  app.lang = "en";
  app.admin = c.admin;
  for (const FactCheck& check : kFactChecks) {
    CheckResult r = check.run(app);
    r.ID = check.id;
    r.Title = check.id;
    app.results.push_back(std::move(r));
  }
  app.findings = buildFindings(app);
  return app;
}

TEST(ReadinessFromAnswers, RowsFactsAndVerdictsAgree) {
  const std::string secureBoot = std::string(simpc::kSecureBootScript);
  const std::string secureBootRegistry = std::string(simpc::kSecureBootRegistryScript);
  const std::string deviceGuard = std::string(simpc::kDeviceGuardScript);
  const std::string bootOptions = std::string(simpc::kBootOptionsScript);
  const std::string tpmDevices = std::string(simpc::kTpmDeviceScript);
  const std::string battlEyeReady = "  • BattlEye       ready";
  const Case cases[] = {
      {"healthy",
       {},
       false,
       {{"security.secure-boot", "OK"}, {"boot.tpm20", "OK"}, {"boot.kernel-stack-protection", "OK"}},
       {"  • FACEIT         ready", "  • Riot Vanguard  ready", battlEyeReady},
       "| SB on | TPM present | VBS on | HVCI on |",
       {{"secure_boot", "on"},
        {"tpm_2_0", "present"},
        {"windows", "11"},
        {"dma_protection", "available"},
        {"kernel_dma_protection", "on"}}},
      {"Kernel DMA Protection off where the hardware can protect: FACEIT's requirement for such hardware",
       {},
       false,
       {{"boot.dma-protection", "INFO"}},
       {"  • FACEIT         cannot tell: for players with compatible hardware (Kernel DMA Protection is off → turn on "
        "IOMMU / VT-d / AMD-Vi in BIOS/UEFI)",
        "  • Riot Vanguard  ready", battlEyeReady},
       "| SB on |",
       {{"dma_protection", "available"}, {"kernel_dma_protection", "off"}},
       KernelDma::Off},
      {"the kernel's answer unreadable: the hardware's availability stands",
       {},
       false,
       {{"boot.dma-protection", "OK"}},
       {"  • FACEIT         cannot tell: for players with compatible hardware (Kernel DMA Protection state could not "
        "be read)"},
       "| SB on |",
       {{"dma_protection", "available"}, {"kernel_dma_protection", "unknown"}},
       KernelDma::Unknown},
      // Constrained Language Mode: an error record beside every answer changes nothing
      // the answers say.
      {"restricted: a refused statement's record beside every answer",
       {},
       false,
       {{"security.secure-boot", "OK"}, {"boot.tpm20", "OK"}, {"virt.vbs", "INFO"}, {"boot.dma-protection", "OK"}},
       {"  • FACEIT         ready", "  • Riot Vanguard  ready", battlEyeReady},
       "| SB on | TPM present | VBS on | HVCI on |",
       {{"secure_boot", "on"}, {"tpm_2_0", "present"}, {"windows", "11"}, {"kernel_dma_protection", "on"}},
       KernelDma::On,
       "Cannot set property. Property setting is supported only on core types in this language mode."},
      {"restricted: a script that printed only error records has no answer",
       {{std::string(simpc::kVbsScript), {"", "no output"}}, {std::string(simpc::kHvciScript), {"", "exit status 1"}}},
       false,
       {{"virt.vbs", "INFO"}, {"virt.memory-integrity", "INFO"}, {"security.secure-boot", "OK"}},
       {battlEyeReady},
       "| SB on | TPM present |",
       {{"vbs", "unknown"}, {"memory_integrity", "unknown"}, {"secure_boot", "on"}},
       KernelDma::On,
       "Cannot invoke method. Method invocation is supported only on core types in this language mode."},
      // FACEIT's IOMMU and VBS demands are for hardware that can meet them: without
      // hypervisor support (no 1 in the list) VBS is not asked, nor DMA protection
      // without 3; with both, VBS off leaves the verdict open.
      {"VBS off on hardware that cannot run it",
       {{deviceGuard, {"Available=2;Running=0", ""}}, {std::string(simpc::kVbsScript), {"Configured=0;Status=0", ""}}},
       false,
       {{"virt.vbs", "OK"}, {"boot.dma-protection", "INFO"}},
       {"  • FACEIT         ready"},
       "",
       {{"vbs_support", "not available"}, {"vbs", "off"}, {"dma_protection", "not available"}},
       KernelDma::Off},
      {"VBS off on hardware that can run it",
       {{deviceGuard, {"Available=1,2,3;Running=0", ""}},
        {std::string(simpc::kVbsScript), {"Configured=0;Status=0", ""}}},
       false,
       {{"virt.vbs", "OK"}, {"boot.dma-protection", "OK"}},
       {"  • FACEIT         cannot tell: for players with compatible hardware (VBS is not running → turn on Memory "
        "Integrity in Core isolation and restart the PC)"},
       "",
       {{"vbs_support", "available"}, {"vbs", "off"}, {"kernel_dma_protection", "on"}}},
      {"Group Policy's VBS, turned on but not running (status 1)",
       {{std::string(simpc::kVbsScript), {"Configured=;Status=1", ""}}},
       false,
       {{"virt.vbs", "INFO"}},
       {},
       "",
       {{"vbs", "configured"}}},
      {"Secure Boot: a query that timed out after printing Enabled, registry Unknown: the row says unavailable too",
       {{secureBoot, {"Enabled", "timeout"}}, {secureBootRegistry, {"Unknown", ""}}},
       false,
       {{"security.secure-boot", "INFO"}},
       {"  • FACEIT         cannot tell: Secure Boot state could not be read",
        "  • Riot Vanguard  cannot tell: Secure Boot state could not be read",
        "  • EasyAntiCheat  cannot tell: depends on the game (Secure Boot state could not be read)"},
       "| SB ? |",
       {{"secure_boot", "unknown"}}},
      {"Secure Boot: both queries fail",
       {{secureBoot, {"Enabled", "exit status 1"}}, {secureBootRegistry, {"", "timeout"}}},
       false,
       {{"security.secure-boot", "INFO"}},
       {"  • FACEIT         cannot tell: Secure Boot state could not be read"},
       "| SB ? |",
       {{"secure_boot", "unknown"}}},
      {"Secure Boot: the registry decides after an unusable first answer",
       {{secureBoot, {"Unavailable", ""}}, {secureBootRegistry, {"Disabled", ""}}},
       false,
       {{"security.secure-boot", "WARN"}},
       {"  • FACEIT         not ready: Secure Boot is off [1]"},
       "| SB off |",
       {{"secure_boot", "off"}}},
      {"Device Guard: failed after printing its lists",
       {{deviceGuard, {"Available=3;Running=5", "exit status 1"}}},
       false,
       // The kernel's own answer still tells that DMA protection is on.
       {{"boot.dma-protection", "OK"}, {"boot.kernel-stack-protection", "INFO"}},
       {"  • BattlEye       cannot tell: kernel stack protection state could not be read"},
       "",
       {{"dma_protection", "unknown"}, {"kernel_dma_protection", "on"}, {"kernel_stack_protection", "unknown"}}},
      {"Device Guard: empty lists are no evidence",
       {{deviceGuard, {"Available=;Running=", ""}}},
       false,
       {{"boot.dma-protection", "OK"}, {"boot.kernel-stack-protection", "INFO"}},
       {"  • BattlEye       cannot tell: kernel stack protection state could not be read"},
       "",
       {{"dma_protection", "unknown"}, {"kernel_stack_protection", "unknown"}}},
      {"Device Guard: a list that is not numbers",
       {{deviceGuard, {"Available=1;Running=hello", ""}}},
       false,
       {{"boot.kernel-stack-protection", "INFO"}},
       {"  • BattlEye       cannot tell: kernel stack protection state could not be read"},
       "",
       {{"kernel_stack_protection", "unknown"}}},
      {"Device Guard: a space before 5 reads the same in the row and the verdict",
       {{deviceGuard, {"Available=3;Running= 5", ""}}},
       false,
       {{"boot.kernel-stack-protection", "INFO"}},
       {"  • BattlEye       not ready: kernel-mode hardware-enforced stack protection is on [1]"},
       "",
       {{"kernel_stack_protection", "running"}}},
      {"TESTSIGNING=ON warns in the row and blocks BattlEye",
       {{bootOptions, {"Options= TESTSIGNING=ON", ""}}},
       false,
       {{"boot.options", "WARN"}},
       {"  • BattlEye       not ready: test-signing mode is on [1]",
        "  • FACEIT         ready, but test-signing mode is on"},
       "",
       {{"test_signing", "on"}}},
      {"the one-boot start-up choice: no verdict is a bare ready",
       {{bootOptions, {"Options= DISABLE_INTEGRITY_CHECKS", ""}}},
       false,
       {{"boot.options", "WARN"}},
       {"  • FACEIT         ready, but driver signature checks are off",
        "  • BattlEye       ready, but driver signature checks are off"},
       "",
       {{"driver_signature_checks", "off"}, {"test_signing", "off"}}},
      {"a discrete TPM 2.0: MSFT0101 only as its compatible ID",
       {{tpmDevices,
         {R"([{"DeviceID":"ACPI\\NTC0702\\4&2A1B3C4D&0","HardwareID":["ACPI\\NTC0702","*NTC0702"],"CompatibleID":["ACPI\\MSFT0101","*MSFT0101"],"Present":true,"ConfigManagerErrorCode":0}])",
          ""}}},
       false,
       {{"boot.tpm20", "OK"}},
       {"  • FACEIT         ready", "  • Riot Vanguard  ready"},
       "",
       {{"tpm_2_0", "present"}}},
      {"a TPM switched off in the firmware leaves a device that is not present",
       {{tpmDevices,
         {R"([{"DeviceID":"ACPI\\MSFT0101\\1","HardwareID":["ACPI\\MSFT0101","*MSFT0101"],"CompatibleID":null,"Present":false,"ConfigManagerErrorCode":45}])",
          ""}}},
       false,
       {{"boot.tpm20", "WARN"}},
       {"  • FACEIT         not ready: no TPM 2.0 [1]", "  • Riot Vanguard  not ready: no TPM 2.0 [1]",
        "  • BattlEye       ready, but no TPM 2.0"},
       "",
       {{"tpm_2_0", "none"}}},
      {"an ID that only starts like MSFT0101: could not determine, never a warning",
       {{tpmDevices,
         {R"([{"DeviceID":"ACPI\\MSFT01019\\1","HardwareID":["ACPI\\MSFT01019"],"CompatibleID":null,"Present":true,"ConfigManagerErrorCode":0}])",
          ""}}},
       false,
       {{"boot.tpm20", "INFO"}},
       {"  • FACEIT         cannot tell: TPM 2.0 could not be determined"},
       "",
       {{"tpm_2_0", "unknown"}}},
      {"elevated, Get-Tpm finds no TPM beside a listed device",
       {{json(simpc::kTpmScript),
         {R"({"TpmPresent":false,"TpmReady":false,"TpmEnabled":false,"TpmActivated":false,"ManufacturerIdTxt":""})",
          ""}}},
       true,
       {{"security.tpm", "WARN"}, {"boot.tpm20", "OK"}},
       {"  • FACEIT         not ready: Get-Tpm finds no TPM [1]"},
       "| TPM not ready |",
       {{"tpm", "absent"}, {"tpm_2_0", "present"}}},
      {"elevated, Get-Tpm says not ready",
       {{json(simpc::kTpmScript),
         {R"({"TpmPresent":true,"TpmReady":false,"TpmEnabled":true,"TpmActivated":true,"ManufacturerIdTxt":"INTC"})",
          ""}}},
       true,
       {{"security.tpm", "WARN"}},
       {"  • FACEIT         cannot tell: Get-Tpm reports the TPM not ready [1]"},
       "| TPM not ready |",
       {{"tpm", "not ready"}}},
      {"VBS and Memory Integrity refused: no default, no fact",
       {{std::string(simpc::kVbsScript), {"Get-CimInstance : Access denied", "exit status 1"}},
        {std::string(simpc::kHvciScript), {"Get-CimInstance : Access denied", "exit status 1"}}},
       false,
       {{"virt.vbs", "INFO"}, {"virt.memory-integrity", "INFO"}},
       {},
       "| VBS ? | HVCI ? |",
       {{"vbs", "unknown"}, {"memory_integrity", "unknown"}}},
      {"the version query fails: Windows is unknown everywhere",
       {{json(simpc::kWindowsVersionScript), {"", "timeout"}}},
       false,
       {{"system.windows-version", "ERROR"}},
       {"  • Riot Vanguard  ready"},  // its facts are met whatever the version
       "KVOR 1.2.3 FIX | ? |",
       {{"windows", "unknown"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const App app = scanWith(c);
    for (const auto& [id, status] : c.rows) {
      const CheckResult* r = findResult(app.results, id);
      if (r == nullptr) {
        ADD_FAILURE() << "no result for " << id;
        continue;
      }
      EXPECT_EQ(statusText(*r), status) << id;
    }
    const std::vector<std::string> lines = readinessLines(app);
    for (const std::string& line : c.lines) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    }
    EXPECT_NE(pasteLine(app).find(c.paste), std::string::npos) << pasteLine(app);
    const nlohmann::json doc = nlohmann::json::parse(buildReportJson(app, LocalTime{2026, 12, 16, 12, 0, 0, 0}));
    for (const auto& [key, word] : c.facts) EXPECT_EQ(doc["facts"][key], word) << key;
  }
}

// Each fact comes from one check: every row of the catalogue run on simulated PCs
// whose facts are all known, and each fact is set by the row this table names and by
// no other, so no two checks can disagree about it.
TEST(ReadinessFromAnswers, EachFactIsSetByExactlyOneCheck) {
  struct Field {
    const char* name;
    bool (*set)(const Facts&);
    std::string_view row;
  };
  const Field fields[] = {
      {"windows", [](const Facts& f) { return f.windows != WindowsRelease::Unknown; }, "system.windows-version"},
      {"windowsName", [](const Facts& f) { return !f.windowsName.empty(); }, "system.windows-version"},
      {"secureBoot", [](const Facts& f) { return f.secureBoot != SecureBootState::Unknown; }, "security.secure-boot"},
      {"tpm", [](const Facts& f) { return f.tpm != TpmState::Unknown; }, "security.tpm"},
      {"tpm20", [](const Facts& f) { return f.tpm20 != Tpm20State::Unknown; }, "boot.tpm20"},
      {"testSigning", [](const Facts& f) { return f.testSigning != OnOff::Unknown; }, "boot.options"},
      {"kernelDebugging", [](const Facts& f) { return f.kernelDebugging != OnOff::Unknown; }, "boot.options"},
      {"driverSignatureChecks", [](const Facts& f) { return f.driverSignatureChecks != OnOff::Unknown; },
       "boot.options"},
      {"dmaProtection", [](const Facts& f) { return f.dmaProtection != Availability::Unknown; }, "boot.dma-protection"},
      {"vbsSupport", [](const Facts& f) { return f.vbsSupport != Availability::Unknown; }, "boot.dma-protection"},
      {"kernelDmaProtection", [](const Facts& f) { return f.kernelDmaProtection != OnOff::Unknown; },
       "boot.dma-protection"},
      {"kernelStackProtection", [](const Facts& f) { return f.kernelStackProtection != Running::Unknown; },
       "boot.kernel-stack-protection"},
      {"vbs", [](const Facts& f) { return f.vbs != ProtectionState::Unknown; }, "virt.vbs"},
      {"memoryIntegrity", [](const Facts& f) { return f.memoryIntegrity != ProtectionState::Unknown; },
       "virt.memory-integrity"},
  };
  for (const char* profile : {"healthy", "hyperv-dev"}) {
    SCOPED_TRACE(profile);
    const nlohmann::json machine = nlohmann::json::parse(
        test::readFile(joinPath(joinPath(test::binDir(), "profiles"), std::string(profile) + ".json")));
    test::SimulatedPc pc(machine);
    // What the program reads from the firmware and the kernel itself, as that PC has it.
    const ProcessOutcome firmware = runProcess("powershell.exe", {"--firmware"}, std::chrono::seconds(60));
    ASSERT_EQ(firmware.kind, RunError::None) << firmware.error;
    const test::FakeFirmware kernel(parseSimulatedFirmware(firmware.output));
    App app;
    app.lang = "en";
    app.admin = true;
    std::map<std::string, std::vector<std::string_view>> setters;
    for (const CheckSpec& row : catalogue) {
      const CheckResult r = row.Run(app);
      for (const Field& field : fields) {
        if (field.set(r.facts)) setters[field.name].push_back(row.ID);
      }
    }
    for (const Field& field : fields) {
      EXPECT_EQ(setters[field.name], std::vector<std::string_view>{field.row}) << field.name;
    }
  }
}

}  // namespace
}  // namespace kv
