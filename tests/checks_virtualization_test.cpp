// Firmware virtualization, hypervisor, VBS and Memory Integrity checks against canned
// PowerShell answers, in both languages, with every script and limit verified.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "checks/checks.h"
#include "fake_powershell.h"

namespace kv {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kProcessorScript =
    "Get-CimInstance Win32_Processor | Select-Object -First 1 "
    "Name,VirtualizationFirmwareEnabled,SecondLevelAddressTranslationExtensions";
constexpr std::string_view kHypervisorScript = "(Get-CimInstance Win32_ComputerSystem).HypervisorPresent";
constexpr std::string_view kVBSScript =
    "$v=(Get-ItemProperty 'HKLM:\\SYSTEM\\CurrentControlSet\\Control\\DeviceGuard' -Name "
    "EnableVirtualizationBasedSecurity -ErrorAction SilentlyContinue).EnableVirtualizationBasedSecurity; "
    "$dg=Get-CimInstance -Namespace root\\Microsoft\\Windows\\DeviceGuard -ClassName Win32_DeviceGuard -ErrorAction "
    "SilentlyContinue; $st=if($dg){$dg.VirtualizationBasedSecurityStatus}else{-1}; 'Configured='+$v+';Status='+$st";
constexpr std::string_view kMemoryIntegrityScript =
    "$v=(Get-ItemProperty "
    "'HKLM:\\SYSTEM\\CurrentControlSet\\Control\\DeviceGuard\\Scenarios\\HypervisorEnforcedCodeIntegrity' -Name "
    "Enabled -ErrorAction SilentlyContinue).Enabled; $dg=Get-CimInstance -Namespace "
    "root\\Microsoft\\Windows\\DeviceGuard -ClassName Win32_DeviceGuard -ErrorAction SilentlyContinue; $run=$false; "
    "if($dg -and $dg.SecurityServicesRunning){$run=($dg.SecurityServicesRunning -contains 2)}; "
    "'Configured='+$v+';Running='+$run";

struct Texts {
  std::string_view ru;
  std::string_view en;
};
constexpr Texts kNone{"", ""};

struct Answer {
  std::string output;
  std::string error;
};

struct Expected {
  std::string status;
  Texts detected;
  Texts explanation;
  Texts recommendation;
  std::string technical;
};

void expectResult(const CheckResult& r, const Expected& e, bool en) {
  EXPECT_EQ(r.Status, e.status);
  EXPECT_EQ(r.DetectedValue, en ? e.detected.en : e.detected.ru);
  EXPECT_EQ(r.Explanation, en ? e.explanation.en : e.explanation.ru);
  EXPECT_EQ(r.Recommendation, en ? e.recommendation.en : e.recommendation.ru);
  EXPECT_EQ(r.Technical, e.technical);
  EXPECT_FALSE(r.RequiresAdmin);
  EXPECT_TRUE(r.ID.empty() && r.Title.empty() && r.Category.empty());
}

// --- firmware virtualization, with the hypervisor fallback ---

struct BiosCase {
  const char* name;
  Answer processor;               // psJSON answer for Win32_Processor
  std::optional<Answer> fallback;  // HypervisorPresent answer; none: it must not be asked
  Expected expected;
};

constexpr Texts kUndetermined{"Не удалось определить", "Could not determine"};
constexpr Texts kFirmwareOff{"Выключена в BIOS/UEFI", "Disabled in BIOS/UEFI"};
constexpr Texts kFirmwareOffWhy{
    "Intel VT-x / AMD SVM сейчас не доступна Windows как включённая функция прошивки.",
    "Intel VT-x / AMD SVM is not currently exposed to Windows as enabled firmware virtualization."};
constexpr Texts kFirmwareOffDo{
    "Включайте виртуализацию в BIOS/UEFI только если она требуется вашему приложению или инструкции поддержки.",
    "Enable virtualization in BIOS/UEFI only if your application or support instructions require it."};
constexpr Texts kInUseByHypervisor{"Включена (используется гипервизором Windows)",
                                   "Enabled (in use by the Windows hypervisor)"};

const char* const kOffSlatOff =
    R"({"Name":"AMD Ryzen 7 5800X 8-Core Processor","VirtualizationFirmwareEnabled":false,"SecondLevelAddressTranslationExtensions":false})";
const char* const kOffTechnical =
    "CPU=AMD Ryzen 7 5800X 8-Core Processor; VirtualizationFirmwareEnabled=false; SLAT=false";

TEST(FirmwareVirtualizationCheck, Outcomes) {
  const Expected warnOff{"WARN", kFirmwareOff, kFirmwareOffWhy, kFirmwareOffDo, kOffTechnical};
  const Expected inUse{"OK", kInUseByHypervisor, kNone, kNone,
                       std::string(kOffTechnical) + "; HypervisorPresent=True"};
  const std::vector<BiosCase> cases = {
      {"timeout", {"", "timeout"}, std::nullopt, {"INFO", kUndetermined, kNone, kNone, "timeout: "}},
      {"failed child", {"Get-CimInstance : error\r\n  here", "exit status 1"}, std::nullopt,
       {"INFO", kUndetermined, kNone, kNone, "exit status 1: Get-CimInstance : error here"}},
      {"null", {"null", ""}, std::nullopt, {"INFO", kUndetermined, kNone, kNone, "no data"}},
      {"empty", {"", ""}, std::nullopt, {"INFO", kUndetermined, kNone, kNone, "no data"}},
      {"on with SLAT",
       {R"({"Name":"Intel(R) Core(TM) i7-9700K CPU @ 3.60GHz","VirtualizationFirmwareEnabled":true,"SecondLevelAddressTranslationExtensions":true})",
        ""},
       std::nullopt,
       {"OK",
        {"Включена · SLAT поддерживается", "Enabled · SLAT supported"},
        kNone,
        kNone,
        "CPU=Intel(R) Core(TM) i7-9700K CPU @ 3.60GHz; VirtualizationFirmwareEnabled=true; SLAT=true"}},
      {"on without SLAT",
       {R"({"Name":"Old CPU","VirtualizationFirmwareEnabled":true,"SecondLevelAddressTranslationExtensions":false})",
        ""},
       std::nullopt,
       {"OK", {"Включена", "Enabled"}, kNone, kNone,
        "CPU=Old CPU; VirtualizationFirmwareEnabled=true; SLAT=false"}},
      {"off, no hypervisor", {kOffSlatOff, ""}, Answer{"False", ""}, warnOff},
      {"off, hypervisor answer empty", {kOffSlatOff, ""}, Answer{"", ""}, warnOff},
      {"off, hypervisor query timed out", {kOffSlatOff, ""}, Answer{"", "timeout"}, warnOff},
      {"off, hypervisor query failed though it printed True", {kOffSlatOff, ""}, Answer{"True", "exit status 1"},
       warnOff},
      {"off, hypervisor answer is something else", {kOffSlatOff, ""}, Answer{"True False", ""}, warnOff},
      {"off, hypervisor running", {kOffSlatOff, ""}, Answer{"True", ""}, inUse},
      {"off, hypervisor running, other case and blanks", {kOffSlatOff, ""}, Answer{"  tRUE\r\n", ""}, inUse},
      {"off but SLAT reported",
       {R"({"Name":"X","VirtualizationFirmwareEnabled":false,"SecondLevelAddressTranslationExtensions":true})", ""},
       Answer{"False", ""},
       {"WARN", kFirmwareOff, kFirmwareOffWhy, kFirmwareOffDo,
        "CPU=X; VirtualizationFirmwareEnabled=false; SLAT=true"}},
      {"flag null counts as off",
       {R"({"Name":"X","VirtualizationFirmwareEnabled":null,"SecondLevelAddressTranslationExtensions":null})", ""},
       Answer{"False", ""},
       {"WARN", kFirmwareOff, kFirmwareOffWhy, kFirmwareOffDo,
        "CPU=X; VirtualizationFirmwareEnabled=false; SLAT=false"}},
      {"flag missing counts as off, fallback still applies", {R"({"Name":"X"})", ""}, Answer{"True", ""},
       {"OK", kInUseByHypervisor, kNone, kNone,
        "CPU=X; VirtualizationFirmwareEnabled=false; SLAT=false; HypervisorPresent=True"}},
  };
  for (const BiosCase& c : cases) {
    for (const char* lang : {"en", "ru"}) {
      SCOPED_TRACE(std::string(c.name) + " [" + lang + "]");
      test::FakePowerShell ps;
      ps.onJSON(kProcessorScript, 6s, c.processor.output, c.processor.error);
      if (c.fallback) ps.on(kHypervisorScript, 4s, c.fallback->output, c.fallback->error);
      App app;
      app.lang = lang;
      expectResult(checkBIOSVirtualization(app), c.expected, app.lang == "en");
      // The primary query always runs first; the fallback only when the flag read false.
      ASSERT_FALSE(ps.calls().empty());
      EXPECT_EQ(ps.calls()[0].script, std::string(kProcessorScript) + std::string(kJsonSuffix));
      EXPECT_EQ(ps.calls().size(), c.fallback ? 2u : 1u);
      EXPECT_EQ(ps.callCount(kHypervisorScript), c.fallback ? 1u : 0u);
    }
  }
}

// --- the three plain text checks ---

struct TextCase {
  const char* name;
  Answer answer;
  Expected expected;
};

void runTextTable(CheckResult (*check)(const App&), std::string_view script, std::chrono::seconds limit,
                  const std::vector<TextCase>& cases) {
  for (const TextCase& c : cases) {
    for (const char* lang : {"en", "ru"}) {
      SCOPED_TRACE(std::string(c.name) + " [" + lang + "]");
      test::FakePowerShell ps;
      ps.on(script, limit, c.answer.output, c.answer.error);
      App app;
      app.lang = lang;
      expectResult(check(app), c.expected, app.lang == "en");
      EXPECT_EQ(ps.calls().size(), 1u);
    }
  }
}

TEST(HypervisorCheck, Outcomes) {
  const Expected active{"INFO",
                        {"Гипервизор активен", "Hypervisor is active"},
                        {"Windows сообщает, что в системе уже работает гипервизор. Это может быть Hyper-V/VBS или "
                         "другая функция виртуализации.",
                         "Windows reports that a hypervisor is already running. This can be Hyper-V/VBS or another "
                         "virtualization feature."},
                        kNone,
                        "HypervisorPresent=True"};
  const Expected inactive{
      "OK", {"Гипервизор не активен", "Hypervisor is not active"}, kNone, kNone, "HypervisorPresent=False"};
  const std::vector<TextCase> cases = {
      {"timeout without output", {"", "timeout"}, {"INFO", kUndetermined, kNone, kNone, ""}},
      {"failed child keeps output, not the error", {"True\r\nmore", "exit status 1"},
       {"INFO", kUndetermined, kNone, kNone, "True more"}},
      {"True", {"True", ""}, active},
      {"true in lower case with blanks", {" true \r\n", ""}, active},
      {"TRUE", {"TRUE", ""}, active},
      {"False", {"False", ""}, inactive},
      // Nothing printed was shown as OK "not active"; now the runner's "no output" error.
      {"empty", {"", ""}, {"INFO", kUndetermined, kNone, kNone, ""}},
      {"other text", {"Truely", ""}, inactive},
  };
  runTextTable(checkHypervisor, kHypervisorScript, 6s, cases);
}

TEST(VirtualizationBasedSecurityCheck, Outcomes) {
  constexpr Texts unavailable{"Статус VBS недоступен", "VBS status is unavailable"};
  constexpr Texts running{"Включена и работает", "Enabled and running"};
  constexpr Texts runningWhy{"Virtualization Based Security сейчас активна.",
                             "Virtualization Based Security is currently active."};
  constexpr Texts configured{"Включена в настройках, но сейчас не запущена", "Configured but not currently running"};
  constexpr Texts off{"Не включена", "Not enabled"};
  const std::vector<TextCase> cases = {
      {"timeout", {"", "timeout"}, {"INFO", unavailable, kNone, kNone, ""}},
      {"failed child", {"Configured=1;\nStatus=2", "exit status 1"},
       {"INFO", unavailable, kNone, kNone, "Configured=1; Status=2"}},
      {"configured and running: status wins", {"Configured=1;Status=2", ""},
       {"INFO", running, runningWhy, kNone, "Configured=1;Status=2"}},
      {"running without the registry value", {"Configured=;Status=2", ""},
       {"INFO", running, runningWhy, kNone, "Configured=;Status=2"}},
      {"any letter case", {"CONFIGURED=0;STATUS=2", ""},
       {"INFO", running, runningWhy, kNone, "CONFIGURED=0;STATUS=2"}},
      {"configured, not running", {"Configured=1;Status=1", ""},
       {"INFO", configured, kNone, kNone, "Configured=1;Status=1"}},
      {"configured 10 matches as a substring", {"Configured=10;Status=0", ""},
       {"INFO", configured, kNone, kNone, "Configured=10;Status=0"}},
      {"nothing configured, class missing", {"Configured=;Status=-1", ""},
       {"OK", off, kNone, kNone, "Configured=;Status=-1"}},
      {"configured 0 status 0", {"Configured=0;Status=0", ""}, {"OK", off, kNone, kNone, "Configured=0;Status=0"}},
      {"unexpected text", {"garbage", ""}, {"OK", off, kNone, kNone, "garbage"}},
  };
  runTextTable(checkVBS, kVBSScript, 7s, cases);
}

TEST(MemoryIntegrityCheck, Outcomes) {
  constexpr Texts unavailable{"Статус Memory Integrity недоступен", "Memory Integrity status is unavailable"};
  constexpr Texts running{"Включена и работает", "Enabled and running"};
  constexpr Texts runningWhy{"Изоляция ядра / Memory Integrity активна.",
                             "Core Isolation / Memory Integrity is active."};
  constexpr Texts configured{"Включена в настройках, но статус запуска не подтверждён",
                             "Configured, but running state is not confirmed"};
  constexpr Texts off{"Не включена", "Not enabled"};
  const std::vector<TextCase> cases = {
      {"timeout", {"", "timeout"}, {"INFO", unavailable, kNone, kNone, ""}},
      {"failed child", {"Configured=1;\r\n Running=True", "exit status 1"},
       {"INFO", unavailable, kNone, kNone, "Configured=1; Running=True"}},
      {"running wins over configured 0", {"Configured=0;Running=True", ""},
       {"INFO", running, runningWhy, kNone, "Configured=0;Running=True"}},
      {"configured, not running", {"Configured=1;Running=False", ""},
       {"INFO", configured, kNone, kNone, "Configured=1;Running=False"}},
      {"nothing", {"Configured=;Running=False", ""}, {"OK", off, kNone, kNone, "Configured=;Running=False"}},
      {"configured 0", {"Configured=0;Running=False", ""}, {"OK", off, kNone, kNone, "Configured=0;Running=False"}},
  };
  runTextTable(checkMemoryIntegrity, kMemoryIntegrityScript, 7s, cases);
}

}  // namespace
}  // namespace kv
