// Firmware virtualization, hypervisor, VBS and Memory Integrity checks against canned
// PowerShell answers, in both languages, with every script and limit verified.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check_expect.h"
#include "checks/checks.h"
#include "fake_powershell.h"
#include "simulated_pc/scripts.h"

namespace kv {
namespace {

using namespace std::chrono_literals;
using test::Answer;
using test::Expected;
using test::FallbackRow;

// Shared by the firmware and the hypervisor tests. Their Technical texts differ for the same
// failure: after a timeout with no output the firmware check gives "timeout: " and the hypervisor
// check gives an empty text.
Expected undetermined(const std::string& technical) {
  return Expected{"INFO", {"Could not determine", "", ""}, {"Не удалось определить", "", ""}, technical};
}

// --- firmware virtualization, with the hypervisor fallback ---

Expected firmwareOff(const std::string& technical) {
  // The advice ties the change to a need of the application, so the warning does not read as a
  // general call to alter firmware settings.
  return Expected{
      "WARN",
      {"Disabled in BIOS/UEFI",
       "Intel VT-x / AMD SVM is not currently exposed to Windows as enabled firmware virtualization.",
       "Enable virtualization in BIOS/UEFI only if your application or support instructions require it."},
      {"Выключена в BIOS/UEFI", "Intel VT-x / AMD SVM сейчас не доступна Windows как включённая функция прошивки.",
       "Включайте виртуализацию в BIOS/UEFI только если она требуется вашему приложению или инструкции "
       "поддержки."},
      technical};
}

// A running hypervisor needs the processor's virtualization, so the false flag is overruled and
// the outcome is OK. Technical still shows the flag as false, followed by the hypervisor answer
// that decided the matter.
Expected firmwareInUseByHypervisor(const std::string& technical) {
  return Expected{"OK",
                  {"Enabled (in use by the Windows hypervisor)", "", ""},
                  {"Включена (используется гипервизором Windows)", "", ""},
                  technical};
}

// Both flags read false here, as they can while a hypervisor holds the feature. The rows using
// this text differ only in the fallback answer, so that answer alone decides their outcome.
const char* const kOffSlatOff =
    R"({"Name":"AMD Ryzen 7 5800X 8-Core Processor","VirtualizationFirmwareEnabled":false,"SecondLevelAddressTranslationExtensions":false})";
// The Technical form of the JSON above it: the name is copied, the flags are printed in lower case
// and the long SLAT key is shortened. Change the two constants together.
const char* const kOffTechnical =
    "CPU=AMD Ryzen 7 5800X 8-Core Processor; VirtualizationFirmwareEnabled=false; SLAT=false";

TEST(FirmwareVirtualizationCheck, Outcomes) {
  // The warning does not mention the fallback, so a False, an empty answer, a timeout and a failed
  // query all lead to exactly the same result.
  const Expected warnOff = firmwareOff(kOffTechnical);
  // The fallback's part is written as "True" whatever its letter case was: "  tRUE\r\n" ends in
  // the same Technical text as "True".
  const Expected inUse = firmwareInUseByHypervisor(std::string(kOffTechnical) + "; HypervisorPresent=True");
  // A row holds its name, the primary answer, the optional fallback answer and the expected
  // outcome. A null or missing flag reads as false and so still leads to the fallback, while a
  // failed or empty primary query ends the check at once. A fallback that printed True but exited
  // with an error is not believed.
  const std::vector<FallbackRow> rows = {
      {"timeout", {"", "timeout"}, std::nullopt, undetermined("timeout: ")},
      {"failed child",
       {"Get-CimInstance : error\r\n  here", "exit status 1"},
       std::nullopt,
       undetermined("exit status 1: Get-CimInstance : error here")},
      {"null", {"null", ""}, std::nullopt, undetermined("no data")},
      {"empty", {"", ""}, std::nullopt, undetermined("no data")},
      {"on with SLAT",
       {R"({"Name":"Intel(R) Core(TM) i7-9700K CPU @ 3.60GHz","VirtualizationFirmwareEnabled":true,"SecondLevelAddressTranslationExtensions":true})",
        ""},
       std::nullopt,
       Expected{"OK",
                {"Enabled · SLAT supported", "", ""},
                {"Включена · SLAT поддерживается", "", ""},
                "CPU=Intel(R) Core(TM) i7-9700K CPU @ 3.60GHz; VirtualizationFirmwareEnabled=true; SLAT=true"}},
      {"on without SLAT",
       {R"({"Name":"Old CPU","VirtualizationFirmwareEnabled":true,"SecondLevelAddressTranslationExtensions":false})",
        ""},
       std::nullopt,
       Expected{"OK",
                {"Enabled", "", ""},
                {"Включена", "", ""},
                "CPU=Old CPU; VirtualizationFirmwareEnabled=true; SLAT=false"}},
      {"off, no hypervisor", {kOffSlatOff, ""}, Answer{"False", ""}, warnOff},
      {"off, hypervisor answer empty", {kOffSlatOff, ""}, Answer{"", ""}, warnOff},
      {"off, hypervisor query timed out", {kOffSlatOff, ""}, Answer{"", "timeout"}, warnOff},
      {"off, hypervisor query failed though it printed True",
       {kOffSlatOff, ""},
       Answer{"True", "exit status 1"},
       warnOff},
      {"off, hypervisor answer is something else", {kOffSlatOff, ""}, Answer{"True False", ""}, warnOff},
      {"off, hypervisor running", {kOffSlatOff, ""}, Answer{"True", ""}, inUse},
      {"off, hypervisor running, other case and blanks", {kOffSlatOff, ""}, Answer{"  tRUE\r\n", ""}, inUse},
      {"off but SLAT reported",
       {R"({"Name":"X","VirtualizationFirmwareEnabled":false,"SecondLevelAddressTranslationExtensions":true})", ""},
       Answer{"False", ""},
       firmwareOff("CPU=X; VirtualizationFirmwareEnabled=false; SLAT=true")},
      {"flag null counts as off",
       {R"({"Name":"X","VirtualizationFirmwareEnabled":null,"SecondLevelAddressTranslationExtensions":null})", ""},
       Answer{"False", ""},
       firmwareOff("CPU=X; VirtualizationFirmwareEnabled=false; SLAT=false")},
      {"flag missing counts as off, fallback still applies",
       {R"({"Name":"X"})", ""},
       Answer{"True", ""},
       firmwareInUseByHypervisor("CPU=X; VirtualizationFirmwareEnabled=false; SLAT=false; HypervisorPresent=True")},
  };
  // The primary query always runs first; the fallback only when the flag read false.
  test::runFallbackRows(rows, {simpc::kCpuScript, 6s, true}, {simpc::kHypervisorScript, 4s}, checkBIOSVirtualization);
}

// --- the three plain text checks ---

struct TextRow {
  const char* name;
  // The output and the runner's error travel together, so a row can combine a correct-looking text
  // with a failed run.
  Answer answer;
  Expected want;
};

// Runs one table against any check that sends a single script and reads plain text. The script and
// limit are parameters because the checks differ in both.
void runTextTable(CheckResult (*check)(const RunContext&), std::string_view script, std::chrono::seconds limit,
                  const std::vector<TextRow>& rows) {
  test::runCases(
      rows,
      [&](test::FakePowerShell& ps, const TextRow& row) {
        // Exactly one script is listed for a row, so these checks are expected to settle their
        // outcome with a single query, even after a failure.
        return std::vector<std::string>{test::answerScript(ps, {script, limit}, row.answer.output, row.answer.error)};
      },
      [check](const TextRow&, std::string_view lang) { return check(test::appFor(lang, false)); });
}

TEST(HypervisorCheck, Outcomes) {
  // A running hypervisor is information, not a fault, so there is a reason but no advice. The last
  // value is set here and left at its default for the inactive outcome, as it marks a feature that
  // is on.
  const Expected active{"INFO",
                        {"Hypervisor is active",
                         "Windows reports that a hypervisor is already running. This can be Hyper-V/VBS or another "
                         "virtualization feature.",
                         ""},
                        {"Гипервизор активен",
                         "Windows сообщает, что в системе уже работает гипервизор. Это может быть Hyper-V/VBS или "
                         "другая функция виртуализации.",
                         ""},
                        "HypervisorPresent=True",
                        false,
                        true};
  // Technical is written in a fixed form and not copied from the output, so "false" in lower case
  // also gives "HypervisorPresent=False".
  const Expected inactive{
      "OK", {"Hypervisor is not active", "", ""}, {"Гипервизор не активен", "", ""}, "HypervisorPresent=False"};
  // The whole trimmed answer has to be true or false in some letter case. "Truely" starts with a
  // valid word and is still refused; a looser comparison would turn error texts into a status. For
  // refused answers Technical keeps the folded output.
  const std::vector<TextRow> rows = {
      {"timeout without output", {"", "timeout"}, undetermined("")},
      {"failed child keeps output, not the error", {"True\r\nmore", "exit status 1"}, undetermined("True more")},
      {"True", {"True", ""}, active},
      {"true in lower case with blanks", {" true \r\n", ""}, active},
      {"TRUE", {"TRUE", ""}, active},
      {"False", {"False", ""}, inactive},
      // Nothing printed was shown as OK "not active"; now the runner's "no output" error.
      {"empty", {"", ""}, undetermined("")},
      // HypervisorPresent is a boolean: any other answer tells nothing.
      {"other text", {"Truely", ""}, undetermined("Truely")},
      {"a word", {"hello", ""}, undetermined("hello")},
      {"an error text",
       {"Get-CimInstance : Invalid class\r\n+ HRESULT 0x80041010", ""},
       undetermined("Get-CimInstance : Invalid class + HRESULT 0x80041010")},
      {"false in lower case", {"false", ""}, inactive},
  };
  // The limit is 6 seconds here, while the firmware check gives the same script 4 seconds when it
  // serves as its fallback. The two limits are independent and should not be merged.
  runTextTable(checkHypervisor, simpc::kHypervisorScript, 6s, rows);
}

// The outcomes of the VBS and Memory Integrity checks, which share their shapes and
// some texts. An INFO outcome with a shown value only: a failed query, or configured
// but not running.
// The advice beside every outcome that says the protection is on: never to turn it off.
const char* const kLeaveItOnEn =
    "Riot Vanguard and FACEIT can require this protection: leave it on unless a game names it as the cause of an "
    "error.";
// Both language versions are used together in guardInfo and guardRunning, so a change of meaning
// in one has to be made in the other.
const char* const kLeaveItOnRu =
    "Riot Vanguard и FACEIT могут требовать эту защиту: оставьте её включённой, если игра прямо не называет её "
    "причиной ошибки.";

// The on flag sets two things at once, the advice to leave the protection alone and the last value
// of the result, so they cannot disagree. It defaults to false, which is what an unavailable
// status needs: nothing is claimed and no advice is given.
Expected guardInfo(const char* en, const char* ru, const std::string& technical, bool on = false) {
  return Expected{"INFO", {en, "", on ? kLeaveItOnEn : ""}, {ru, "", on ? kLeaveItOnRu : ""}, technical, false, on};
}

// The advice is fixed and only the reason is passed in, because it names the protection concerned.
// No facts are set here; each test adds the one field that belongs to its check.
Expected guardRunning(const char* whyEn, const char* whyRu, const std::string& technical) {
  return Expected{"INFO",
                  {"Enabled and running", whyEn, kLeaveItOnEn},
                  {"Включена и работает", whyRu, kLeaveItOnRu},
                  technical,
                  false,
                  true};
}

// A protection that is off counts as OK without any advice, so the report does not press the user
// to enable it. As with guardRunning, the caller fills in the matching fact.
Expected guardOff(const std::string& technical) {
  return Expected{"OK", {"Not enabled", "", ""}, {"Не включена", "", ""}, technical};
}

TEST(VirtualizationBasedSecurityCheck, Outcomes) {
  // No fact is set for an unavailable status, which keeps "not known" apart from
  // ProtectionState::Off. Code that reads the facts would otherwise take a failed query for a
  // disabled protection.
  auto unavailable = [](const std::string& technical) {
    return guardInfo("VBS status is unavailable", "Статус VBS недоступен", technical);
  };
  auto running = [](const std::string& technical) {
    Expected e = guardRunning("Virtualization Based Security is currently active.",
                              "Virtualization Based Security сейчас активна.", technical);
    // The fact is assigned after the shared texts are built, since guardRunning serves both
    // protections and cannot know which field to fill.
    e.facts.vbs = ProtectionState::Running;
    return e;
  };
  // Configured passes true for the on flag, so the advice to leave the setting alone appears even
  // though the protection is not running yet.
  auto configured = [](const std::string& technical) {
    Expected e = guardInfo("Configured but not currently running", "Включена в настройках, но сейчас не запущена",
                           technical, true);
    e.facts.vbs = ProtectionState::Configured;
    return e;
  };
  auto off = [](const std::string& technical) {
    Expected e = guardOff(technical);
    e.facts.vbs = ProtectionState::Off;
    return e;
  };
  // The status decides: 2 is running, 1 is configured and 0 with a registry value of 0 is off.
  // Both parts are matched whole, which matters for "Configured=10", since a search for
  // "Configured=1" would find it there. A third part makes the answer unreadable even if one of
  // its statuses is 2. Only a clean run counts: "Configured=1;Status=2" with an exit error is
  // unavailable.
  const std::vector<TextRow> rows = {
      {"timeout", {"", "timeout"}, unavailable("")},
      {"failed child", {"Configured=1;\nStatus=2", "exit status 1"}, unavailable("Configured=1; Status=2")},
      {"configured and running: status wins", {"Configured=1;Status=2", ""}, running("Configured=1;Status=2")},
      {"running without the registry value", {"Configured=;Status=2", ""}, running("Configured=;Status=2")},
      {"any letter case", {"CONFIGURED=0;STATUS=2", ""}, running("CONFIGURED=0;STATUS=2")},
      {"configured, not running", {"Configured=1;Status=1", ""}, configured("Configured=1;Status=1")},
      {"configured 10 is no value of the setting",
       {"Configured=10;Status=0", ""},
       unavailable("Configured=10;Status=0")},
      {"class missing: nothing read", {"Configured=;Status=-1", ""}, unavailable("Configured=;Status=-1")},
      {"configured 0 status 0", {"Configured=0;Status=0", ""}, off("Configured=0;Status=0")},
      // Anything but the script's two parts with documented values tells nothing.
      {"unexpected text", {"garbage", ""}, unavailable("garbage")},
      {"a word", {"hello", ""}, unavailable("hello")},
      {"an undocumented status", {"Configured=0;Status=3", ""}, unavailable("Configured=0;Status=3")},
      {"a word for the registry value", {"Configured=yes;Status=0", ""}, unavailable("Configured=yes;Status=0")},
      {"status left empty", {"Configured=;Status=", ""}, unavailable("Configured=;Status=")},
      {"two statuses", {"Configured=0;Status=0;Status=2", ""}, unavailable("Configured=0;Status=0;Status=2")},
      // Status 1 is Windows' own "enabled but not running", whatever the value says
      // (Group Policy may have turned VBS on; the script reads its value first).
      {"status 1 with the value 0", {"Configured=0;Status=1", ""}, configured("Configured=0;Status=1")},
      {"status 1 without a value", {"Configured=;Status=1", ""}, configured("Configured=;Status=1")},
  };
  runTextTable(checkVBS, simpc::kVbsScript, 7s, rows);
}

TEST(MemoryIntegrityCheck, Outcomes) {
  // As in the VBS test, the facts are left untouched here, so an unreadable answer is not recorded
  // as a disabled protection.
  auto unavailable = [](const std::string& technical) {
    return guardInfo("Memory Integrity status is unavailable", "Статус Memory Integrity недоступен", technical);
  };
  auto running = [](const std::string& technical) {
    Expected e = guardRunning("Core Isolation / Memory Integrity is active.",
                              "Изоляция ядра / Memory Integrity активна.", technical);
    e.facts.memoryIntegrity = ProtectionState::Running;
    return e;
  };
  // The shown text is more careful than the one for VBS: the script reports only that the service
  // is not running, so the text says the running state is not confirmed.
  auto configured = [](const std::string& technical) {
    Expected e = guardInfo("Configured, but running state is not confirmed",
                           "Включена в настройках, но статус запуска не подтверждён", technical, true);
    e.facts.memoryIntegrity = ProtectionState::Configured;
    return e;
  };
  // This outcome needs a readable "Running=False" together with a registry value that is 0 or
  // empty; a missing value alone is therefore no failure.
  auto off = [](const std::string& technical) {
    Expected e = guardOff(technical);
    e.facts.memoryIntegrity = ProtectionState::Off;
    return e;
  };
  // Running=True settles the outcome even beside "Configured=0". With Running=False the registry
  // value decides: 1 is configured, 0 or empty is off, and 10 is refused. An empty Running part is
  // refused as well, although "Configured=1" could be read. Line breaks between the parts are
  // folded to one blank in Technical.
  const std::vector<TextRow> rows = {
      {"timeout", {"", "timeout"}, unavailable("")},
      {"failed child", {"Configured=1;\r\n Running=True", "exit status 1"}, unavailable("Configured=1; Running=True")},
      {"running wins over configured 0", {"Configured=0;Running=True", ""}, running("Configured=0;Running=True")},
      {"configured, not running", {"Configured=1;Running=False", ""}, configured("Configured=1;Running=False")},
      {"nothing", {"Configured=;Running=False", ""}, off("Configured=;Running=False")},
      {"configured 0", {"Configured=0;Running=False", ""}, off("Configured=0;Running=False")},
      {"any letter case", {"configured=;running=false", ""}, off("configured=;running=false")},
      // Anything but the script's two parts with documented values tells nothing.
      {"a word", {"hello", ""}, unavailable("hello")},
      {"running neither true nor false", {"Configured=1;Running=", ""}, unavailable("Configured=1;Running=")},
      {"configured 10 is no value of the setting",
       {"Configured=10;Running=False", ""},
       unavailable("Configured=10;Running=False")},
      {"an error text", {"Get-CimInstance : Access denied", ""}, unavailable("Get-CimInstance : Access denied")},
  };
  // Uses the same 7 second limit as the VBS table but a different script, so an answer prepared
  // for one check cannot stand for the other.
  runTextTable(checkMemoryIntegrity, simpc::kHvciScript, 7s, rows);
}

}  // namespace
}  // namespace kv
