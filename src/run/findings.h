// What the scan found, worked out once right after the scan from its results: the
// merged facts, the TPM 2.0 verdict, the problem list, the readiness verdicts and the
// line to paste. The screen, the menu, the report, its JSON twin and the paste line
// only render it (results/findings.h builds it).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/check.h"
#include "core/facts.h"

namespace kv {

// One entry of the problem list: the result and the name it is listed under.
struct ProblemItem {
  CheckResult Result;
  std::string Label;
  // The readiness lines its fact holds back and what to do for them, or "" (in the
  // run's language).
  std::string Readiness;
};

// Whether a requirement holds on this PC.
enum class Holds { Yes, No, Unknown };

// One fact as a requirement reads it, with the words for it when it does not hold or
// could not be read and, when it does not hold, what the player can do about it (in
// the run's language).
struct FactReading {
  Holds holds = Holds::Unknown;
  std::string text;
  std::string action;
  // The row whose answer decided it, and that row's number in the problem list (0
  // when it is not listed).
  std::string_view check;
  int problem = 0;
};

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

// Whether a readiness line is an anti-cheat's or a game's.
enum class LineKind { AntiCheat, Game };

// Whom a requirement applies to, when not every player.
enum class AppliesTo { Everyone, Game, Tournaments, CompatibleHardware };

// The fixed English words of a scope, as the screen shows them in an English run and
// the JSON report always writes them; empty for Everyone.
constexpr std::string_view scopeWord(AppliesTo a) {
  switch (a) {
    case AppliesTo::Game: return "depends on the game";
    case AppliesTo::Tournaments: return "only tournaments";
    case AppliesTo::CompatibleHardware: return "for players with compatible hardware";
    case AppliesTo::Everyone: break;
  }
  return {};
}

// One readiness line's verdict as a plain record; texts in the language of the run.
struct ReadinessVerdict {
  std::string name;
  LineKind kind = LineKind::AntiCheat;
  Verdict verdict = Verdict::CannotTell;
  // What blocks it (not ready), or what could not be read (cannot tell).
  std::vector<FactReading> facts;
  // Requirements that apply to some games or players only and are not met or could
  // not be read, with whom they apply to.
  struct Depends {
    AppliesTo on = AppliesTo::Game;
    std::vector<FactReading> facts;
  };
  std::vector<Depends> depends;
  // For a verdict of ready: the boot-integrity warnings that stand all the same.
  std::vector<std::string> caveats;
  // The scopes of its requirements other than Everyone, in table order, each once.
  std::vector<AppliesTo> scopes;
  // Its requirements come, in part or whole, from reports quoting the vendor.
  bool reported = false;
  // A word on what the anti-cheat's own errors ask of this PC beyond the rules, or "".
  std::string note;
  // A requirement that applies here, or to some games or players, is known not to
  // be met: something the player can change (the summary line never says there is
  // nothing to fix beside it).
  bool actionable = false;
};

// The words of each fact, in order.
inline std::vector<std::string> factTexts(const std::vector<FactReading>& facts) {
  std::vector<std::string> out;
  out.reserve(facts.size());
  for (const FactReading& f : facts) out.push_back(f.text);
  return out;
}

struct Findings {
  Facts facts;
  // TPM 2.0 as the device list and Get-Tpm (elevated) tell together.
  FactReading tpm20;
  std::vector<ProblemItem> problems;
  std::vector<ReadinessVerdict> readiness;
  std::string pasteLine;
};

}  // namespace kv
