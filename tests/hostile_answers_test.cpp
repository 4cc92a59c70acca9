// Every check of the catalogue against answers no real PowerShell gives: nothing,
// white space, garbage, numbers that are no amount, terminal sequences, NULs,
// broken UTF-8, a flood and JSON nested without end. Whatever comes back, a check
// keeps its outcome table: an answer that says nothing takes the runner-error
// outcome, no finding stands without the evidence that led to it, and no control
// character or broken byte reaches a result.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "checks/catalogue.h"
#include "fake_powershell.h"
#include "platform/elevation.h"
#include "platform/unicode.h"
#include "powershell/json_record.h"
#include "powershell/runner.h"
#include "run/app.h"

namespace kv {
namespace {

using namespace std::string_literals;

struct HostileAnswer {
  const char* name;
  std::string output;
};

// The columns of the table below, in this order.
const std::vector<HostileAnswer>& hostileAnswers() {
  static const std::vector<HostileAnswer> answers = {
      {"empty", ""},
      {"white space", " \r\n\t\u00A0\u3000 \r\n"},
      {"garbage", "}{ ]] @@ zz9 'x' \"y\" ;;"},
      {"minus sixteen", "-16"},
      {"nan", "nan"},
      // A terminal sequence around a word that would otherwise count.
      {"ESC", "\x1b[2J\x1b[HTrue\x1b]0;title\x07"},
      {"NUL", "True\0\0NOT FOUND"s},
      {"invalid UTF-8",
       "\xff\xfe\xc0\xaf"
       "Enabled\xe2\x82"},
      {"2 MB", std::string(2u << 20, 'A')},
      {"nested JSON", "{\"UBR\":" + std::string(100000, '[') + std::string(100000, ']') + "}"},
      // A plain word, and the error text PowerShell prints instead of a value.
      {"hello", "hello"},
      {"error text",
       "Get-CimInstance : Access denied \r\n+ CategoryInfo          : PermissionDenied: "
       "(root\\cimv2:Win32_Service:String) "
       "[Get-CimInstance], CimException\r\n+ FullyQualifiedErrorId : HRESULT 0x80041003"},
  };
  return answers;
}

// The expected status of every check for each answer, one letter per column (O OK,
// W WARN, E ERROR, I INFO): INFO for every answer, but for the checks named below. A
// dash marks a check that asks PowerShell nothing, so the answer cannot matter.
//
// Empty and white-space answers take each check's runner-error outcome (checked
// against a timeout below). A check whose answer has a fixed vocabulary (the values
// Windows documents for what it reads) takes that outcome for any answer outside
// it; no hostile answer ends as OK. Other answers are read as the check reads any text:
// a JSON check fails to decode them, a one-word check finds no known word (a word
// behind ESC or before a NUL is not the word), and a check that shows what it
// found shows them, cleaned, as its evidence. A device list, or the two DeviceGuard
// lists, must be in the answer before it counts for or against anything.
constexpr std::string_view kNorm = "IIIIIIIIIIII";
struct Row {
  std::string_view id;
  std::string_view statuses;
};

constexpr Row kRows[] = {
    {"system.windows-version", "EEEEEEEEEEEE"},
    {"system.admin", "------------"},
    // An amount that is no finite number above 0 says nothing: ERROR "Could not
    // detect RAM amount".
    {"system.ram", "EEEEEEEEEEEE"},
    {"system.cpu-aes", "------------"},
    {"anticheat.faceit", "IIWWWWWWWWWW"},
    {"anticheat.vanguard", "IIWWWWWWWWWW"},
    {"anticheat.eac-battleye", "IIWWWWWWWWWW"},
};

// The statuses of a check: its row above, or the norm.
std::string_view statusesOf(std::string_view id) {
  for (const Row& row : kRows) {
    if (row.id == id) return row.statuses;
  }
  return kNorm;
}

// The checks that decode a JSON record: the nested answer must be refused by the
// depth limit, not by a crash or by the parser further on.
constexpr std::string_view kJsonChecks[] = {"system.windows-version", "security.tpm", "security.defender-realtime",
                                            "virt.bios-virtualization"};

char letterOf(std::string_view status) {
  if (status == "OK") return 'O';
  if (status == "WARN") return 'W';
  if (status == "ERROR") return 'E';
  if (status == "INFO") return 'I';
  return '?';
}

// A text a child influenced: no control character but tab, no broken byte, one line.
bool isCleanOneLine(std::string_view text) {
  if (cleanText(text) != text) return false;
  return text.find('\n') == std::string_view::npos && text.find('\r') == std::string_view::npos;
}

CheckResult runWith(const CheckSpec& spec, const std::string& output, const std::string& error, std::size_t& calls) {
  test::FakePowerShell ps;
  ps.onAny([&](std::string_view, std::chrono::seconds) { return PowerShellResult{output, error}; });
  App app;
  app.lang = "en";
  app.admin = true;  // so the component store is really asked
  CheckResult r = spec.Run(app);
  calls = ps.calls().size();
  return r;
}

TEST(HostileAnswers, EveryCheckKeepsItsOutcomeTable) {
  const std::vector<HostileAnswer>& answers = hostileAnswers();
  // The table names catalogue rows only, each with a status per answer.
  for (const Row& row : kRows) {
    EXPECT_NE(findRow(catalogue, row.id), nullptr) << row.id;
    EXPECT_EQ(row.statuses.size(), answers.size()) << row.id;
  }
  ASSERT_EQ(kNorm.size(), answers.size());
  for (const CheckSpec& spec : catalogue) {
    const std::string_view statuses = statusesOf(spec.ID);
    ASSERT_EQ(statuses.size(), answers.size()) << spec.ID;
    const bool decodesJson =
        std::find(std::begin(kJsonChecks), std::end(kJsonChecks), spec.ID) != std::end(kJsonChecks);

    std::size_t timeoutCalls = 0;
    const CheckResult timedOut = runWith(spec, "", "timeout", timeoutCalls);

    for (std::size_t col = 0; col < answers.size(); ++col) {
      const HostileAnswer& a = answers[col];
      SCOPED_TRACE(std::string(spec.ID) + " / " + a.name);
      std::size_t calls = 0;
      const CheckResult r = runWith(spec, a.output, "", calls);
      const char want = statuses[col];
      if (want == '-') {
        EXPECT_EQ(calls, 0u);
        continue;
      }
      EXPECT_GT(calls, 0u);
      EXPECT_EQ(letterOf(statusText(r.Status)), want) << statusText(r.Status) << ": " << r.DetectedValue.substr(0, 200);
      // An answer outside what Windows prints for the query is never a clean bill.
      EXPECT_NE(r.Status, kOK) << r.DetectedValue.substr(0, 200);

      // What a child sent is shown cleaned and on one line, however it came.
      EXPECT_TRUE(isCleanOneLine(r.DetectedValue)) << r.DetectedValue;
      EXPECT_TRUE(isCleanOneLine(r.Technical)) << r.Technical.substr(0, 200);
      // Only a row that needs elevation says its finding does.
      if (r.RequiresAdmin) {
        EXPECT_TRUE(spec.NeedsElevation);
      }
      // No finding without the evidence that led to it.
      if (r.Status == kWarn) {
        EXPECT_NE(r.Technical, "");
      }

      if (col <= 1) {
        // Nothing said: the same outcome as a call that never answered.
        EXPECT_EQ(r.Status, timedOut.Status);
        EXPECT_EQ(r.DetectedValue, timedOut.DetectedValue);
        EXPECT_EQ(r.Explanation, timedOut.Explanation);
        EXPECT_EQ(r.Recommendation, timedOut.Recommendation);
      }
      if (decodesJson && std::string_view(a.name) == "nested JSON") {
        EXPECT_NE(r.Technical.find(kJsonTooDeep), std::string::npos) << r.Technical.substr(0, 200);
      }
    }
  }
}

// The runner itself, for every answer: what a check receives.
TEST(HostileAnswers, TheRunnerHandsOnCleanTextOrAnError) {
  for (const HostileAnswer& a : hostileAnswers()) {
    SCOPED_TRACE(a.name);
    test::FakePowerShell ps;
    ps.onAny([&](std::string_view, std::chrono::seconds) { return PowerShellResult{a.output, ""}; });
    const PowerShellResult r = runPowerShell("anything", std::chrono::seconds(4));
    EXPECT_EQ(cleanText(r.output), r.output);
    EXPECT_EQ(trimSpace(r.output), r.output);
    if (r.output.empty()) {
      EXPECT_EQ(r.error, kNoOutput);
    } else {
      EXPECT_EQ(r.error, "");
    }
    // None of these is one of the elevation query's two words, so each leaves the
    // answer to the process token (false natively, true under Wine).
    EXPECT_EQ(isAdministrator(), tokenIsAdministrator());
  }
}

}  // namespace
}  // namespace kv
