// Whether each major anti-cheat will start on this PC, from the facts the scan read
// and the requirements the anti-cheats publish themselves.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "run/app.h"

namespace kv {

// A fact one or more anti-cheats require.
enum class ReadinessFact {
  SecureBootOn,              // security.secure-boot
  Tpm20Present,              // boot.tpm20
  TestSigningOff,            // boot.options
  KernelStackProtectionOff,  // boot.kernel-stack-protection
  KernelDmaProtectionOn,     // boot.dma-protection: the kernel's protection is on
  VbsRunning,                // virtualization.vbs
};

// On whom a requirement depends, when the vendor says it applies to some players or
// some games only; a requirement of everyone is Everyone.
enum class DependsOn { Everyone, Game, CompatibleHardware };

// One published requirement: the anti-cheat, the fact it needs, where it says so and
// when that page was last read against this table.
struct ReadinessRule {
  std::string_view antiCheat;
  ReadinessFact fact;
  bool windows11Only;        // the requirement holds on Windows 11 only
  DependsOn dependsOn;       // Everyone: a hard requirement; otherwise whom it applies to
  std::string_view source;   // the vendor's page (URL), or its own error as it names it
  std::string_view quote;    // the words the rule rests on, as the vendor wrote them
  std::string_view checked;  // YYYY-MM-DD: when the source was last read against the rule
};

inline constexpr std::array<std::string_view, 4> kReadinessAntiCheats = {"FACEIT", "Riot Vanguard", "BattlEye",
                                                                         "EasyAntiCheat"};

extern const std::array<ReadinessRule, 10> readinessRules;

// The latest date in the rules table.
std::string_view readinessRulesDate();

// How long the rules are trusted after their date before the block says they may be
// out of date.
inline constexpr int kRulesTrustedDays = 180;

// Whether `today` is more than kRulesTrustedDays days past the date `checked`
// (YYYY-MM-DD); false when either is not a valid date.
bool rulesMayBeOutOfDate(std::string_view checked, const LocalTime& today);

// A verdict, and its words, never translated (the JSON report keeps them as they
// are).
enum class Verdict { Ready, NotReady, CannotTell };
inline constexpr std::string_view kReady = "ready";
inline constexpr std::string_view kNotReady = "not ready";
inline constexpr std::string_view kCannotTell = "cannot tell";
constexpr std::string_view verdictWord(Verdict v) {
  switch (v) {
    case Verdict::Ready: return kReady;
    case Verdict::NotReady: return kNotReady;
    case Verdict::CannotTell: break;
  }
  return kCannotTell;
}

// One anti-cheat's verdict as a plain record; texts in the language of the run.
struct ReadinessVerdict {
  std::string name;  // as in kReadinessAntiCheats
  Verdict verdict = Verdict::CannotTell;
  // What blocks it (not ready), or what could not be read (cannot tell).
  std::vector<std::string> facts;
  // Requirements that apply to some games or players only and are not met or could
  // not be read, with the words for on whom they depend.
  struct Depends {
    std::string on;
    std::vector<std::string> facts;
  };
  std::vector<Depends> depends;
  // For a verdict of ready: the boot-integrity warnings that stand all the same.
  std::vector<std::string> caveats;
  bool dependsOnGame = false;  // some of its requirements are each game's choice
  // A word on what the anti-cheat's own errors ask of this PC beyond the rules, or "".
  std::string note;
};

// The verdicts from the scan's typed facts, in the order of kReadinessAntiCheats. A
// fact that could not be read never gives "ready": a rule whose fact is unknown makes
// the verdict "cannot tell" unless another rule already blocks. While a boot-integrity
// row warns (loosened start options, no working TPM 2.0), no verdict is a bare
// "ready": the warning follows it.
std::vector<ReadinessVerdict> antiCheatReadiness(const App& app);

// The block's lines after its heading, without colour, each without a line break:
// one per anti-cheat, then the line with the rules' date (which says the rules may be
// out of date when the run started more than kRulesTrustedDays after it).
std::vector<std::string> readinessLines(const App& app);

// "Anti-cheat readiness" and its lines on the results screen (after the key
// information), verdict words coloured.
void printReadiness(const App& app);

// The same block for the report: heading, lines, an empty line.
std::string readinessReportText(const App& app);

}  // namespace kv
