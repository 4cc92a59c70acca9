// A row states only what its answer says. One table of (check, answers -> status,
// shown value, facts): answers out of their script's form, failed, empty or saying
// two things must give the check's "could not determine" outcome and no fact, in the
// row and the fact alike; a few answers in the form show the same parse still reads
// them. Beside it: the strict "Key=value;..." reader itself, the facts that cannot
// both be true, and what the firmware's boot mode settles.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check_expect.h"
#include "checks/checks.h"
#include "checks/key_values.h"
#include "checks/scripts.h"
#include "fake_firmware.h"
#include "fake_powershell.h"
#include "powershell/json_record.h"

namespace kv {
namespace {

using namespace std::chrono_literals;

// One script's canned answer.
struct Reply {
  // A view, not a copy: the script text must outlive the reply. The helpers below pass only
  // constants from the scripts namespace, so a Reply can be kept in a table.
  std::string_view script;
  std::chrono::seconds limit;
  // True for the two scripts whose answers are JSON records, the Windows version and Get-Tpm; the
  // others answer with a bare word or "Key=value" text.
  bool json;
  std::string output;
  // Empty for a call that succeeded. It may stand beside a non-empty output, as in "Enabled" with
  // "exit status 1": a script can print a good answer and still fail, and then the check must not
  // use the answer.
  std::string error = {};
};

// Each helper ties one script to its time limit and its JSON flag, so a table entry gives just the
// answer and, if the call failed, the error. A changed limit or output form is changed here once.
Reply secureBoot(std::string output, std::string error = {}) {
  return {scripts::kSecureBootScript, 5s, false, std::move(output), std::move(error)};
}
// The second source for Secure Boot. checkSecureBoot asks it when the first answer failed or is no
// word it knows, so it follows secureBoot() in a reply list and is left out where the first answer
// decides.
Reply secureBootRegistry(std::string output, std::string error = {}) {
  return {scripts::kSecureBootRegistryScript, 4s, false, std::move(output), std::move(error)};
}
Reply windowsVersion(std::string output, std::string error = {}) {
  return {scripts::kWindowsVersionScript, 5s, true, std::move(output), std::move(error)};
}
Reply vbs(std::string output, std::string error = {}) {
  return {scripts::kVbsScript, 7s, false, std::move(output), std::move(error)};
}
Reply hvci(std::string output, std::string error = {}) {
  return {scripts::kHvciScript, 7s, false, std::move(output), std::move(error)};
}
// A record that fails, names a flag twice with different values or holds a text where a flag
// belongs counts as no answer, and checkTPM then asks the registry. Such an entry needs a
// tpmRegistry() reply after this one.
Reply getTpm(std::string output, std::string error = {}) {
  return {scripts::kTpmScript, 6s, true, std::move(output), std::move(error)};
}
Reply tpmRegistry(std::string output, std::string error = {}) {
  return {scripts::kTpmRegistryScript, 4s, false, std::move(output), std::move(error)};
}
Reply bootOptions(std::string output, std::string error = {}) {
  return {scripts::kBootOptionsScript, 5s, false, std::move(output), std::move(error)};
}
// One answer serves two checks, DMA protection and kernel stack protection. Each takes its own
// fact from it, but damage to either list leaves both undetermined.
Reply deviceGuard(std::string output, std::string error = {}) {
  return {scripts::kDeviceGuardScript, 6s, false, std::move(output), std::move(error)};
}

// A Windows version record with this CurrentBuild.
std::string versionRecord(std::string_view build) {
  // The build goes in unquoted, so the caller passes a whole JSON value: R"("abc")" gives
  // "CurrentBuild":"abc", and spaces or signs inside the quotes reach the check unchanged.
  // ProductName stays "Windows 10 Pro" on purpose of the table: with build 22631 the row must show
  // "Windows 11 Pro", so the name follows the build. UBR supplies the part after the dot in
  // 22631.4317.
  return R"({"ProductName":"Windows 10 Pro","DisplayVersion":"23H2","CurrentBuild":)" + std::string(build) +
         R"(,"UBR":4317,"EditionID":"Professional"})";
}

// One case of the table. The last two members default to empty, which switches their comparison
// off, so most entries stop at the facts.
struct EvidenceRow {
  const char* name;
  CheckFunc check;
  // A query that is not listed, or a listed one that is not sent, fails the case, so this also
  // states whether a check turned to its second source.
  std::vector<Reply> replies;  // every script the check sends, in order
  // The word statusText gives. An undetermined answer is "INFO" for the checks here except the
  // Windows version, where it is "ERROR".
  std::string_view status;
  std::string_view shown;  // the English DetectedValue
  // Compared as a whole: {} demands that the check records no fact, and a fact the entry does not
  // name fails it just as a wrong one does.
  Facts facts;
  // Left empty it matches whatever Technical holds, because find("") returns 0 and not npos.
  std::string_view technicalHas = {};  // a part Technical must hold
  std::string_view adviceHas = {};     // a part the Recommendation must hold
};

// Entries for one check sit together, broken answers beside a few good ones, since a parser that
// refused everything would pass the broken ones alone. Shown text is not enough to tell outcomes
// apart: a registry count of 0 and a registry time-out both show "TPM was not detected or its
// status is unavailable", but the count gives WARN with NoneInRegistry and the time-out INFO with
// no fact. A new entry must list the fallback's reply too if its first answer is unusable.
const EvidenceRow kRows[] = {
    // Secure Boot: the row follows the fact, and a failed query's words decide nothing.
    {"secure boot: Enabled then a failure, registry fails too",
     checkSecureBoot,
     {secureBoot("Enabled", "exit status 1"), secureBootRegistry("", "timeout")},
     "INFO",
     "Status unavailable",
     {}},
    {"secure boot: Enabled then a timeout, registry unknown",
     checkSecureBoot,
     {secureBoot("Enabled", "timeout"), secureBootRegistry("Unknown")},
     "INFO",
     "Status unavailable",
     {}},
    {"secure boot: the registry never prints NotSupported",
     checkSecureBoot,
     {secureBoot("Unavailable"), secureBootRegistry("NotSupported")},
     "INFO",
     "Status unavailable",
     {}},
    {"secure boot: an unrecognised answer asks the registry",
     checkSecureBoot,
     {secureBoot("hello"), secureBootRegistry("Disabled")},
     "WARN",
     "Disabled",
     {.secureBoot = SecureBootState::Off},
     "RegistryFallback=Disabled"},
    {"secure boot: both answers unrecognised",
     checkSecureBoot,
     {secureBoot("", "timeout"), secureBootRegistry("hello")},
     "INFO",
     "Status unavailable",
     {}},
    {"secure boot: the cmdlet's word",
     checkSecureBoot,
     {secureBoot("Enabled")},
     "OK",
     "Enabled",
     {.secureBoot = SecureBootState::On}},

    // Windows version: OK only with a build Windows 10 or 11 has.
    {"windows: nothing read",
     checkWindowsVersion,
     {windowsVersion("{}")},
     "ERROR",
     "Could not detect Windows version",
     {}},
    {"windows: build not a number",
     checkWindowsVersion,
     {windowsVersion(versionRecord(R"("abc")"))},
     "ERROR",
     "Could not detect Windows version",
     {},
     "CurrentBuild=abc"},
    {"windows: negative build",
     checkWindowsVersion,
     {windowsVersion(versionRecord(R"("-22631")"))},
     "ERROR",
     "Could not detect Windows version",
     {}},
    {"windows: build with a space",
     checkWindowsVersion,
     {windowsVersion(versionRecord(R"(" 22631")"))},
     "ERROR",
     "Could not detect Windows version",
     {}},
    {"windows: build with a plus sign",
     checkWindowsVersion,
     {windowsVersion(versionRecord(R"("+22631")"))},
     "ERROR",
     "Could not detect Windows version",
     {}},
    {"windows: build beyond any Windows",
     checkWindowsVersion,
     {windowsVersion(versionRecord(R"("1000000")"))},
     "ERROR",
     "Could not detect Windows version",
     {}},
    {"windows: the build twice, with two values",
     checkWindowsVersion,
     {windowsVersion(R"({"CurrentBuild":"22631","ProductName":"Windows 10 Pro","currentbuild":"19045"})")},
     "ERROR",
     "Could not detect Windows version",
     {}},
    {"windows: a build before Windows 10 is old, and no Windows 10",
     checkWindowsVersion,
     {windowsVersion(versionRecord(R"("9600")"))},
     "WARN",
     "Windows 10 Pro 23H2 · build 9600.4317",
     {}},
    {"windows: a Windows 11 build",
     checkWindowsVersion,
     {windowsVersion(versionRecord(R"("22631")"))},
     "OK",
     "Windows 11 Pro 23H2 · build 22631.4317",
     {.windows = WindowsRelease::Windows11, .windowsName = "Windows 11 Pro 23H2 · build 22631.4317"}},

    // VBS: only a status Win32_DeviceGuard gave, and a configured value these
    // settings take, say anything.
    {"vbs: nothing read", checkVBS, {vbs("Configured=;Status=")}, "INFO", "VBS status is unavailable", {}},
    {"vbs: no Win32_DeviceGuard instance",
     checkVBS,
     {vbs("Configured=;Status=-1")},
     "INFO",
     "VBS status is unavailable",
     {}},
    {"vbs: configured 10 is no setting",
     checkVBS,
     {vbs("Configured=10;Status=0")},
     "INFO",
     "VBS status is unavailable",
     {}},
    {"vbs: two statuses", checkVBS, {vbs("Configured=1;Status=0;Status=2")}, "INFO", "VBS status is unavailable", {}},
    {"vbs: text before the form",
     checkVBS,
     {vbs("WARNING: slow\r\nConfigured=1;Status=2")},
     "INFO",
     "VBS status is unavailable",
     {}},
    {"vbs: text after the form",
     checkVBS,
     {vbs("Configured=1;Status=2 and more")},
     "INFO",
     "VBS status is unavailable",
     {}},
    {"vbs: empty", checkVBS, {vbs("")}, "INFO", "VBS status is unavailable", {}},
    {"vbs: a failure after a good answer",
     checkVBS,
     {vbs("Configured=0;Status=0", "exit status 1")},
     "INFO",
     "VBS status is unavailable",
     {}},
    {"vbs: off", checkVBS, {vbs("Configured=0;Status=0")}, "OK", "Not enabled", {.vbs = ProtectionState::Off}},

    // Memory Integrity.
    {"hvci: nothing read",
     checkMemoryIntegrity,
     {hvci("Configured=;Running=")},
     "INFO",
     "Memory Integrity status is unavailable",
     {}},
    {"hvci: configured 10 is no setting",
     checkMemoryIntegrity,
     {hvci("Configured=10;Running=False")},
     "INFO",
     "Memory Integrity status is unavailable",
     {}},
    {"hvci: running and not",
     checkMemoryIntegrity,
     {hvci("Configured=1;Running=True;Running=False")},
     "INFO",
     "Memory Integrity status is unavailable",
     {}},
    {"hvci: an unknown key",
     checkMemoryIntegrity,
     {hvci("Configured=1;Running=False;Extra=1")},
     "INFO",
     "Memory Integrity status is unavailable",
     {}},
    {"hvci: the same key twice, same value, says one thing",
     checkMemoryIntegrity,
     {hvci("Configured=1;Running=False;Configured=1")},
     "INFO",
     "Configured, but running state is not confirmed",
     {.memoryIntegrity = ProtectionState::Configured}},

    // TPM: only Get-Tpm's record or a registry count in its form is evidence.
    {"tpm: registry answers hello",
     checkTPM,
     {getTpm("", "exit status 1"), tpmRegistry("hello")},
     "INFO",
     "TPM was not detected or its status is unavailable",
     {}},
    {"tpm: both time out",
     checkTPM,
     {getTpm("", "timeout"), tpmRegistry("", "timeout")},
     "INFO",
     "TPM was not detected or its status is unavailable",
     {}},
    {"tpm: two counts",
     checkTPM,
     {getTpm("", "exit status 1"), tpmRegistry("Count=0;ReadyForStorage=;Count=1")},
     "INFO",
     "TPM was not detected or its status is unavailable",
     {}},
    {"tpm: a signed count",
     checkTPM,
     {getTpm("", "exit status 1"), tpmRegistry("Count=+1;ReadyForStorage=True")},
     "INFO",
     "TPM was not detected or its status is unavailable",
     {}},
    {"tpm: the registry's count of none",
     checkTPM,
     {getTpm("", "exit status 1"), tpmRegistry("Count=0;ReadyForStorage=")},
     "WARN",
     "TPM was not detected or its status is unavailable",
     {.tpm = TpmState::NoneInRegistry}},
    {"tpm: TpmPresent twice with two values, registry finds one",
     checkTPM,
     {getTpm(R"({"TpmPresent":false,"TpmReady":true,"TpmEnabled":true,"TpmPresent":true})"),
      tpmRegistry("Count=1;ReadyForStorage=True")},
     "INFO",
     "TPM was detected, but the detailed Get-Tpm status is unavailable",
     {.tpm = TpmState::FoundByRegistry},
     "given twice"},
    {"tpm: a flag that is a text",
     checkTPM,
     {getTpm(R"({"TpmPresent":true,"TpmReady":true,"TpmEnabled":true,"TpmActivated":"yes"})"),
      tpmRegistry("", "timeout")},
     "INFO",
     "TPM was not detected or its status is unavailable",
     {}},
    {"tpm: a null flag prints false",
     checkTPM,
     {getTpm(
         R"({"TpmPresent":true,"TpmReady":true,"TpmEnabled":true,"TpmActivated":null,"ManufacturerIdTxt":"INTC"})")},
     "OK",
     "TPM is present and ready · INTC",
     {.tpm = TpmState::Ready},
     "Activated=false,"},

    // Boot options.
    {"boot options: an unrecognised answer",
     checkBootOptions,
     {bootOptions("hello")},
     "INFO",
     "Could not determine",
     {}},
    {"boot options: empty", checkBootOptions, {bootOptions("")}, "INFO", "Could not determine", {}},
    {"boot options: a failure after the value",
     checkBootOptions,
     {bootOptions("Options= TESTSIGNING", "timeout")},
     "INFO",
     "Could not determine",
     {}},
    {"boot options: the value is absent",
     checkBootOptions,
     {bootOptions("Missing")},
     "INFO",
     "The start options are not recorded",
     {}},
    {"boot options: each option once, one command a line",
     checkBootOptions,
     {bootOptions("Options= TESTSIGNING  DEBUG  DEBUGPORT=COM1  BAUDRATE=115200")},
     "WARN",
     "On: test-signing mode (TESTSIGNING), kernel debugging (DEBUG, DEBUGPORT=COM1)",
     {.testSigning = OnOff::On, .kernelDebugging = OnOff::On, .driverSignatureChecks = OnOff::On},
     {},
     "administrator:\nbcdedit /set testsigning off\nbcdedit /debug off\nThen restart the PC."},

    // DMA protection: Device Guard's lists in their form, or not counted (the
    // kernel's own word, read by the program itself, is unknown in this table).
    {"dma: the lists in their form",
     checkDMAProtection,
     {deviceGuard("Available=1,2,3;Running=0")},
     "OK",
     "DMA protection is available",
     {.dmaProtection = Availability::Available, .vbsSupport = Availability::Available}},
    {"dma: 0 beside other values is no list",
     checkDMAProtection,
     {deviceGuard("Available=0,3;Running=0")},
     "INFO",
     "Could not determine",
     {}},
    {"dma: text before the form",
     checkDMAProtection,
     {deviceGuard("WARNING: junk Available=1,2,3;Running=0")},
     "INFO",
     "Could not determine",
     {}},
    {"dma: a list given twice",
     checkDMAProtection,
     {deviceGuard("Available=1,2,3;Available=1;Running=0")},
     "INFO",
     "Could not determine",
     {}},

    // Kernel-mode stack protection reads the same Device Guard answer as DMA.
    {"stack: running given twice",
     checkKernelStackProtection,
     {deviceGuard("Available=3;Running=5;Running=0")},
     "INFO",
     "Could not determine",
     {}},
    {"stack: text before the form",
     checkKernelStackProtection,
     {deviceGuard("WARNING: junk Available=1,2,3;Running=0")},
     "INFO",
     "Could not determine",
     {}},
    {"stack: none beside running",
     checkKernelStackProtection,
     {deviceGuard("Available=3;Running=0,5")},
     "INFO",
     "Could not determine",
     {}},
    {"stack: a key missing", checkKernelStackProtection, {deviceGuard("Running=5")}, "INFO", "Could not determine", {}},
    {"stack: not running",
     checkKernelStackProtection,
     {deviceGuard("Available=3;Running=0")},
     "OK",
     "Not running",
     {.kernelStackProtection = Running::NotRunning}},
};

// Runs each entry through the real check function with canned answers. The comparisons are EXPECT,
// not ASSERT, so one failing entry does not hide those after it.
TEST(RowsFromEvidence, EachRowStatesOnlyWhatItsAnswerSays) {
  for (const EvidenceRow& row : kRows) {
    SCOPED_TRACE(row.name);
    // New for each entry, so answers and the record of sent scripts do not carry over from the
    // entry before.
    test::FakePowerShell ps;
    // Must stay a named object that lives past the check: it stands in for the firmware, so the
    // result does not depend on the computer running the tests. The default reading leaves the DMA
    // entries to Device Guard's answer alone.
    const test::FakeFirmware firmware(FirmwareReading{});
    std::vector<std::string> sent;
    for (const Reply& r : row.replies) {
      // answerScript returns the script text to expect in the fake's record. That text is kept
      // instead of r.script, since what is sent need not equal the bare constant.
      sent.push_back(test::answerScript(ps, {r.script, r.limit, r.json}, r.output, r.error));
    }
    // English, because the shown values, technical parts and advice in the table are English text.
    const CheckResult result = row.check(test::appFor("en", true));
    EXPECT_EQ(statusText(result.Status), row.status);
    EXPECT_EQ(result.DetectedValue, row.shown);
    EXPECT_EQ(result.facts, row.facts);
    // An empty part is found at position 0, so entries without one pass here. The full text is
    // printed on failure because the table holds just a fragment of it.
    EXPECT_NE(result.Technical.find(row.technicalHas), std::string::npos) << result.Technical;
    EXPECT_NE(result.Recommendation.find(row.adviceHas), std::string::npos) << result.Recommendation;
    // Equality of the whole list checks number and order. For "the cmdlet's word" one script is
    // expected, so a needless registry query would make two and fail; a skipped fallback would
    // leave one where two are expected.
    EXPECT_EQ(ps.scripts(), sent);
  }
}

// Tests the reader directly, where a refusal is visible as nullopt; through a check it would look
// the same as a failed call.
TEST(RowsFromEvidence, KeyValuesAreReadStrictly) {
  // This order sets the order of the values returned, not the order in the answer:
  // "ReadyForStorage=;count=0" gives {"0", ""}. The same case shows that letter case in a key does
  // not matter.
  constexpr std::string_view keys[] = {"Count", "ReadyForStorage"};
  struct Case {
    std::string_view answer;
    // nullopt means the answer is refused as a whole. An empty value is different:
    // "ReadyForStorage=" is read and gives "".
    std::optional<std::vector<std::string_view>> want;
  };
  // Whitespace around the whole answer is dropped, and a value runs from the first equals sign, so
  // "ReadyForStorage=a=b" gives "a=b". A key may repeat with the same value but not with another,
  // even when spelt "COUNT". One missing key, one unknown key, a part without an equals sign or a
  // closing semicolon refuses everything, including the parts that could be read.
  const Case cases[] = {
      {" Count=2;ReadyForStorage=True\r\n", std::vector<std::string_view>{"2", "True"}},
      {"ReadyForStorage=;count=0", std::vector<std::string_view>{"0", ""}},
      {"Count=1;ReadyForStorage=a=b", std::vector<std::string_view>{"1", "a=b"}},
      {"Count=1;Count=1;ReadyForStorage=", std::vector<std::string_view>{"1", ""}},
      {"Count=1;Count=2;ReadyForStorage=", std::nullopt},
      {"Count=1;COUNT=2;ReadyForStorage=", std::nullopt},
      {"Count=1", std::nullopt},
      {"Count=1;ReadyForStorage=;", std::nullopt},
      {"x Count=1;ReadyForStorage=", std::nullopt},
      {"Count=1;ReadyForStorage=;Other=1", std::nullopt},
      {"Count=1;ReadyForStorage", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.answer));
    EXPECT_EQ(keyValues(c.answer, keys), c.want);
  }
}

// Covers the lists in Device Guard's answer, where 0 stands for none and so cannot share a list
// with another number.
TEST(RowsFromEvidence, NumberListsSayOneThing) {
  struct Case {
    std::string_view list;
    // A refused list must stay distinct from {0}: the first leaves a check undetermined, the
    // second lets it say that nothing is running.
    std::optional<std::vector<unsigned>> want;
  };
  // Spaces around a number are allowed, so "2, 5 ,6" gives 2, 5 and 6, while an empty item, as
  // after the comma in "3,", refuses the list. 4294967296 is one more than a 32-bit unsigned
  // holds; it must be refused and not wrap round to 0, which would read as none.
  const Case cases[] = {
      {"0", std::vector<unsigned>{0}},
      {"2, 5 ,6", std::vector<unsigned>{2, 5, 6}},
      {"0,3", std::nullopt},
      {"3,0", std::nullopt},
      {"", std::nullopt},
      {"3,", std::nullopt},
      {"-3", std::nullopt},
      {"4294967296", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.list));
    EXPECT_EQ(numberList(c.list), c.want);
  }
}

// The JSON record reader: two keys for one field say two things.
TEST(RowsFromEvidence, JsonRecordKeysSayOneThing) {
  struct Case {
    std::string_view json;
    bool decodes;
  };
  // Just the requested field at the top level counts. The same value twice is accepted, a
  // different value is not, even under a key that differs in letter case. "Other" given twice with
  // 1 and 2 is ignored because nobody asked for it, and so is the contradiction inside "Nested".
  const Case cases[] = {
      {R"({"TpmPresent":true,"TpmPresent":true})", true},
      {R"({"TpmPresent":true,"TpmPresent":false})", false},
      {R"({"TpmPresent":true,"tpmpresent":false})", false},
      {R"({"TpmPresent":true,"Other":1,"Other":2})", true},
      {R"({"Nested":{"TpmPresent":true,"TpmPresent":false},"TpmPresent":true})", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.json));
    // The reader writes through the pointer held in the field below, so this must outlive the
    // call. Its value is not compared; the test looks at acceptance alone.
    bool present = false;
    const JsonField fields[] = {{"TpmPresent", &present}};
    // An empty return means the record decoded; otherwise it holds the reason.
    EXPECT_EQ(decodeJsonRecord(c.json, fields).empty(), c.decodes);
  }
}

// Facts of different checks that cannot both be true.
TEST(RowsFromEvidence, FactsThatCannotBothBeTrue) {
  struct Case {
    const char* name;
    // One element for each check, including {} for a check that learned nothing, so a case can
    // tell a failed device query from one that found no device.
    std::vector<Facts> read;  // one check's facts each
    // A fact left out here must come back at its default, which is how a case says that the losing
    // side of a conflict was dropped.
    Facts want;               // conflicts included
  };
  // Which side gives way depends on the pair. Get-Tpm's Ready beats a device query that found
  // none, and a present device beats the registry's none; the loser is cleared and the conflict
  // text names the winner first. Get-Tpm's Absent beside a present TPM 2.0 clears neither. Absent
  // with no device answer is no conflict and even fills a gap: tpm20 becomes None. A TPM 1.2
  // device beside Absent leaves both as they are.
  const Case cases[] = {
      {"the kernel's word over Device Guard's",
       {{.dmaProtection = Availability::NotAvailable, .kernelDmaProtection = OnOff::On}},
       {.kernelDmaProtection = OnOff::On, .conflicts = {"kernel_dma_protection: on; dma_protection: not available"}}},
      {"Get-Tpm's no TPM beside a present TPM 2.0 device: listed, the row's fact kept",
       {{.tpm = TpmState::Absent}, {.tpm20 = Tpm20State::Present}},
       {.tpm = TpmState::Absent, .tpm20 = Tpm20State::Present, .conflicts = {"tpm: absent; tpm_2_0: present"}}},
      {"Get-Tpm's no TPM when the device query failed",
       {{.tpm = TpmState::Absent}, {}},
       {.tpm = TpmState::Absent, .tpm20 = Tpm20State::None}},
      {"Get-Tpm's no TPM beside a TPM 1.2 device: no conflict",
       {{.tpm = TpmState::Absent}, {.tpm20 = Tpm20State::Version12Only}},
       {.tpm = TpmState::Absent, .tpm20 = Tpm20State::Version12Only}},
      {"a TPM Get-Tpm sees beside no device",
       {{.tpm = TpmState::Ready}, {.tpm20 = Tpm20State::None}},
       {.tpm = TpmState::Ready, .conflicts = {"tpm: ready; tpm_2_0: none"}}},
      {"a working device over the registry's none",
       {{.tpm = TpmState::NoneInRegistry}, {.tpm20 = Tpm20State::Present}},
       {.tpm20 = Tpm20State::Present, .conflicts = {"tpm_2_0: present; tpm: not found"}}},
      {"facts that agree stay",
       {{.tpm = TpmState::Ready}, {.tpm20 = Tpm20State::Present, .dmaProtection = Availability::Available}},
       {.tpm = TpmState::Ready, .tpm20 = Tpm20State::Present, .dmaProtection = Availability::Available}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CheckResult> results;
    for (const Facts& f : c.read) {
      // Facts are all that is set; ID, status and texts keep their defaults, so the merge is
      // tested on the facts alone.
      CheckResult r;
      r.facts = f;
      results.push_back(r);
    }
    // Compares the merged facts and the conflict list together, so an unexpected conflict fails a
    // case as well, for example in "facts that agree stay".
    EXPECT_EQ(factsOf(results), c.want);
  }
}

// A legacy BIOS boot has no Secure Boot: it settles a row that could not tell, and
// only that row.
TEST(RowsFromEvidence, LegacyBootSettlesSecureBoot) {
  struct Case {
    const char* name;
    std::vector<Reply> replies;
    // Handed straight to settleSecureBootByFirmware, so this test picks the boot mode without a
    // fake firmware.
    FirmwareMode firmware;
    std::string_view shown;
    SecureBootState fact;
  };
  // The first three cases begin with a row that could not tell, and Legacy alone changes it; an
  // unknown mode must not count as legacy. In the last, "Disabled" has already decided the row, so
  // Legacy leaves both the text and the Off fact, and no registry reply is needed.
  const Case cases[] = {
      {"unknown, legacy",
       {secureBoot("Unavailable"), secureBootRegistry("Unknown")},
       FirmwareMode::Legacy,
       "Not supported in the current boot mode",
       SecureBootState::NotSupported},
      {"unknown, UEFI",
       {secureBoot("Unavailable"), secureBootRegistry("Unknown")},
       FirmwareMode::Uefi,
       "Status unavailable",
       SecureBootState::Unknown},
      {"unknown, mode unknown",
       {secureBoot("", "timeout"), secureBootRegistry("", "timeout")},
       FirmwareMode::Unknown,
       "Status unavailable",
       SecureBootState::Unknown},
      {"off stays off", {secureBoot("Disabled")}, FirmwareMode::Legacy, "Disabled", SecureBootState::Off},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakePowerShell ps;
    // The returned script texts are dropped: which queries are sent is checked in the table test
    // above.
    for (const Reply& r : c.replies) test::answerScript(ps, {r.script, r.limit, r.json}, r.output, r.error);
    const App app = test::appFor("en", true);
    // Not const, because the settling step edits the row in place. It has to come after the check,
    // since it acts on what the check could not determine.
    CheckResult row = checkSecureBoot(app);
    // Set by hand because the check is called directly. The last comparison then catches a
    // settling step that replaces the whole row and loses its ID.
    row.ID = "security.secure-boot";
    // Takes the same app as the check, so the replaced text is in the row's language.
    settleSecureBootByFirmware(row, c.firmware, app);
    EXPECT_EQ(row.DetectedValue, c.shown);
    EXPECT_EQ(row.facts.secureBoot, c.fact);
    EXPECT_EQ(row.ID, "security.secure-boot");
  }
}

}  // namespace
}  // namespace kv
