// Whether each major anti-cheat, and each game with requirements of its own, will
// start on this PC, from the facts the scan read and the requirements the vendors
// publish (or, for the games, that reports quoting the vendors give).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "run/app.h"

namespace kv {

// A fact one or more readiness lines require.
enum class ReadinessFact {
  SecureBootOn,              // security.secure-boot
  Tpm20Present,              // boot.tpm20, with Get-Tpm's word when elevated
  TestSigningOff,            // boot.options
  KernelStackProtectionOff,  // boot.kernel-stack-protection
  KernelDmaProtectionOn,     // boot.dma-protection: the kernel's protection is on
  VbsRunning,                // virtualization.vbs; met on hardware that cannot run it
  IommuOn,                   // boot.dma-protection: DMA protection available or on
};

// Where a requirement is written: the vendor's own page or error, or a report that
// quotes the vendor.
enum class SourceKind { Vendor, Reported };

struct RuleSource {
  SourceKind kind = SourceKind::Vendor;
  std::string_view address;  // the page (URL), or the vendor's own error as it names it
  std::string_view quote;    // the words the requirement rests on, as the vendor wrote them
  std::string_view checked;  // YYYY-MM-DD: when the source was last read against the rule
};

// One requirement of a line: the fact, whom it applies to, and where it is written.
struct Requirement {
  ReadinessFact fact = ReadinessFact::SecureBootOn;
  AppliesTo appliesTo = AppliesTo::Everyone;
  bool windows11Only = false;  // the requirement holds on Windows 11 only
  RuleSource source;
};

// A word the line adds when a fact calls for it, beside any verdict.
struct LineNote {
  bool (*applies)(const Facts&) = nullptr;
  std::string_view ru, en;
};

// One readiness line: its name, whether it is an anti-cheat or a game, and every
// requirement it has. The table's order is the block's order.
struct ReadinessRule {
  std::string_view name;
  LineKind kind;
  std::vector<Requirement> needs;
  LineNote note = {};
};

extern const std::vector<ReadinessRule> readinessRules;

// Whether any of the line's requirements comes from a report rather than the vendor.
bool fromReports(const ReadinessRule& rule);

// The latest date in the rules table.
std::string_view readinessRulesDate();

// How long the rules are trusted after their date before the block says they may be
// out of date.
inline constexpr int kRulesTrustedDays = 180;

// Whether `today` is more than kRulesTrustedDays days past the date `checked`
// (YYYY-MM-DD); false when either is not a valid date.
bool rulesMayBeOutOfDate(std::string_view checked, const LocalTime& today);

// TPM 2.0 from the merged facts: the device list, with Get-Tpm's answer (elevated
// only) standing over it. The one verdict every line and warning uses.
FactReading tpm20Reading(const App& app, const Facts& f);

// The verdicts from the merged facts, in the order of the rules table. A fact that
// could not be read never gives "ready": a requirement whose fact is unknown makes
// the verdict "cannot tell" unless another already blocks. While a boot-integrity row
// warns (loosened start options, no working TPM 2.0), no verdict is a bare "ready":
// the warning follows it.
std::vector<ReadinessVerdict> readinessVerdicts(const App& app, const Facts& facts, const FactReading& tpm20);

// Gives each fact the verdicts name the number of its row in the problem list, and
// each listed problem the words naming the lines its unmet fact holds back, with what
// to do for them ("" when it holds none back).
void linkProblems(const App& app, std::vector<ReadinessVerdict>& verdicts, std::vector<ProblemItem>& problems);

// The block's lines after its heading, without colour, each without a line break:
// one per line of the table, then the line with the rules' date (which says the rules
// may be out of date when the run started more than kRulesTrustedDays after it).
// Rendered from the run's findings.
std::vector<std::string> readinessLines(const App& app);

// "Anti-cheat and game readiness" and its lines on the results screen (after the key
// information), verdict words coloured.
void printReadiness(const App& app);

// The same block for the report: heading, lines, an empty line.
std::string readinessReportText(const App& app);

}  // namespace kv
