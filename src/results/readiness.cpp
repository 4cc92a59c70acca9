#include "results/readiness.h"

#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "platform/format.h"

namespace kv {

// Every rule comes from the anti-cheat's own public page or its own error text.
const std::array<ReadinessRule, 8> readinessRules = {{
    // "AC will have TPM and SecureBoot requirements for all players", mandatory from
    // 25 November 2025.
    {"FACEIT", ReadinessFact::SecureBootOn, false, false, "https://support.faceit.com/hc/en-us/articles/27611617036188",
     "2026-12-15"},
    {"FACEIT", ReadinessFact::Tpm20Present, false, false, "https://support.faceit.com/hc/en-us/articles/27611617036188",
     "2026-12-15"},
    // Vanguard's own refusals on Windows 11.
    {"Riot Vanguard", ReadinessFact::SecureBootOn, true, false,
     "Riot Vanguard error VAN 9003 (Windows 11: Secure Boot required)", "2026-12-15"},
    {"Riot Vanguard", ReadinessFact::Tpm20Present, true, false,
     "Riot Vanguard error VAN 9001 (Windows 11: TPM 2.0 and Secure Boot required)", "2026-12-15"},
    {"BattlEye", ReadinessFact::TestSigningOff, false, false,
     "BattlEye error \"Windows Test-Signing Mode not supported\"", "2026-12-15"},
    {"BattlEye", ReadinessFact::KernelStackProtectionOff, false, false,
     "https://www.battleye.com/support/faq/ (\"Driver Load Error (1275)\")", "2026-12-15"},
    // "Games using EAC may impose additional security requirements": Secure Boot and
    // a TPM among them, each game's own choice.
    {"EasyAntiCheat", ReadinessFact::SecureBootOn, false, true,
     "https://www.easy.ac/support/articles/additional-security-requirements", "2026-12-15"},
    {"EasyAntiCheat", ReadinessFact::Tpm20Present, false, true,
     "https://www.easy.ac/support/articles/additional-security-requirements", "2026-12-15"},
}};

namespace {

enum class State { Met, NotMet, Unknown };

const CheckResult* findResult(const App& app, std::string_view id) {
  for (const CheckResult& r : app.results) {
    if (r.ID == id) return &r;
  }
  return nullptr;
}

std::string upperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Whether a white-space separated token of `text` (a leading '/' aside) is `word`,
// letter case ignored.
bool hasToken(std::string_view text, std::string_view word) {
  const std::string upper = upperAscii(text);
  std::size_t pos = 0;
  while (pos < upper.size()) {
    while (pos < upper.size() && (upper[pos] == ' ' || upper[pos] == '\t' || upper[pos] == '=')) ++pos;
    std::size_t end = pos;
    while (end < upper.size() && upper[end] != ' ' && upper[end] != '\t') ++end;
    std::string_view token = std::string_view(upper).substr(pos, end - pos);
    if (!token.empty() && token.front() == '/') token.remove_prefix(1);
    if (token == word) return true;
    pos = end;
  }
  return false;
}

// Whether the comma-separated list after "key=" in `text` holds `number`.
bool listAfterHolds(std::string_view text, std::string_view key, std::string_view number) {
  const std::size_t at = text.find(key);
  if (at == std::string_view::npos) return false;
  std::string_view list = text.substr(at + key.size());
  list = list.substr(0, list.find(';'));
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    if (list.substr(0, comma) == number) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

State factState(const App& app, ReadinessFact fact) {
  switch (fact) {
    case ReadinessFact::SecureBootOn: {
      const CheckResult* r = findResult(app, "security.secure-boot");
      if (r == nullptr) return State::Unknown;
      if (r->Status == kOK) return State::Met;
      if (r->Status == kWarn) return State::NotMet;
      // Legacy boot: Secure Boot cannot be on.
      if (r->Status == kInfo && r->Technical.find("NotSupported") != std::string::npos) return State::NotMet;
      return State::Unknown;
    }
    case ReadinessFact::Tpm20Present: {
      const CheckResult* r = findResult(app, "boot.tpm20");
      if (r == nullptr) return State::Unknown;
      if (r->Status == kOK) return State::Met;
      if (r->Status == kWarn) return State::NotMet;
      return State::Unknown;
    }
    case ReadinessFact::TestSigningOff: {
      const CheckResult* r = findResult(app, "boot.options");
      if (r == nullptr) return State::Unknown;
      if (r->Status == kOK) return State::Met;
      if (r->Status == kWarn) {
        const std::string_view options = std::string_view(r->Technical).substr(r->Technical.find('=') + 1);
        return hasToken(options, "TESTSIGNING") ? State::NotMet : State::Met;
      }
      return State::Unknown;
    }
    case ReadinessFact::KernelStackProtectionOff: {
      const CheckResult* r = findResult(app, "boot.kernel-stack-protection");
      if (r == nullptr) return State::Unknown;
      if (r->Status == kOK) return State::Met;
      if (r->Status == kInfo && listAfterHolds(r->Technical, "Running=", "5")) return State::NotMet;
      return State::Unknown;
    }
  }
  return State::Unknown;
}

// Windows 11 per the version check's shown name (it says Windows 11 from build 22000
// on, whatever ProductName holds).
State windows11(const App& app) {
  const CheckResult* r = findResult(app, "system.windows-version");
  if (r == nullptr || (r->Status != kOK && r->Status != kWarn)) return State::Unknown;
  if (r->DetectedValue.find("Windows 11") != std::string::npos) return State::Met;
  if (r->DetectedValue.find("Windows 10") != std::string::npos) return State::NotMet;
  return State::Unknown;
}

std::string blockingText(const App& app, ReadinessFact fact) {
  switch (fact) {
    case ReadinessFact::SecureBootOn: return app.t("Secure Boot выключен", "Secure Boot is off");
    case ReadinessFact::Tpm20Present: return app.t("нет TPM 2.0", "no TPM 2.0");
    case ReadinessFact::TestSigningOff: return app.t("включён тестовый режим подписи", "test-signing mode is on");
    case ReadinessFact::KernelStackProtectionOff:
      return app.t("включена аппаратная защита стека ядра", "kernel-mode hardware-enforced stack protection is on");
  }
  return {};
}

std::string unknownText(const App& app, ReadinessFact fact) {
  switch (fact) {
    case ReadinessFact::SecureBootOn:
      return app.t("не удалось прочитать состояние Secure Boot", "Secure Boot state could not be read");
    case ReadinessFact::Tpm20Present: return app.t("не удалось определить TPM 2.0", "TPM 2.0 could not be determined");
    case ReadinessFact::TestSigningOff:
      return app.t("не удалось прочитать параметры загрузки", "boot options could not be read");
    case ReadinessFact::KernelStackProtectionOff:
      return app.t("не удалось прочитать состояние защиты стека ядра",
                   "kernel stack protection state could not be read");
  }
  return {};
}

void addOnce(std::vector<std::string>& list, std::string text) {
  for (const std::string& t : list) {
    if (t == text) return;
  }
  list.push_back(std::move(text));
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += ", ";
    out += p;
  }
  return out;
}

std::string verdictWord(const App& app, std::string_view verdict) {
  if (verdict == kReady) return app.t("готов", "ready");
  if (verdict == kNotReady) return app.t("не готов", "not ready");
  return app.t("нельзя сказать", "cannot tell");
}

// The text after the verdict word: ": facts", a game note, or nothing.
std::string verdictTail(const App& app, const ReadinessVerdict& v) {
  if (v.verdict == kReady) {
    return v.dependsOnGame ? app.t(" (игра может добавить свои требования)", " (the game may add its own requirements)")
                           : "";
  }
  if (v.verdict == kCannotTell && v.dependsOnGame) {
    return app.t(": зависит от игры (", ": depends on the game (") + joined(v.facts) + ")";
  }
  return ": " + joined(v.facts);
}

}  // namespace

std::string_view readinessRulesDate() {
  std::string_view latest;
  for (const ReadinessRule& rule : readinessRules) {
    if (rule.checked > latest) latest = rule.checked;
  }
  return latest;
}

std::vector<ReadinessVerdict> antiCheatReadiness(const App& app) {
  const State win11 = windows11(app);
  std::vector<ReadinessVerdict> verdicts;
  for (std::string_view name : kReadinessAntiCheats) {
    std::vector<std::string> blocking, unknown, gameBlocking;
    bool dependsOnGame = false;
    for (const ReadinessRule& rule : readinessRules) {
      if (rule.antiCheat != name) continue;
      dependsOnGame = dependsOnGame || rule.dependsOnGame;
      const State fact = factState(app, rule.fact);
      if (fact == State::Met) continue;
      if (rule.windows11Only && win11 != State::Met) {
        if (win11 == State::NotMet) continue;  // the requirement does not hold here
        // Not met or unknown, on a Windows whose version could not be read.
        addOnce(unknown, app.t("не удалось определить версию Windows", "Windows version could not be read"));
        continue;
      }
      if (fact == State::Unknown) {
        addOnce(unknown, unknownText(app, rule.fact));
      } else if (rule.dependsOnGame) {
        addOnce(gameBlocking, blockingText(app, rule.fact));
      } else {
        addOnce(blocking, blockingText(app, rule.fact));
      }
    }
    ReadinessVerdict v;
    v.name = std::string(name);
    v.dependsOnGame = dependsOnGame;
    if (!blocking.empty()) {
      v.verdict = std::string(kNotReady);
      v.facts = std::move(blocking);
    } else if (!unknown.empty()) {
      v.verdict = std::string(kCannotTell);
      v.facts = std::move(unknown);
      v.dependsOnGame = false;
    } else if (!gameBlocking.empty()) {
      v.verdict = std::string(kCannotTell);
      v.facts = std::move(gameBlocking);
    } else {
      v.verdict = std::string(kReady);
    }
    verdicts.push_back(std::move(v));
  }
  return verdicts;
}

std::vector<std::string> readinessLines(const App& app) {
  std::vector<std::string> lines;
  for (const ReadinessVerdict& v : antiCheatReadiness(app)) {
    lines.push_back(formatText("  • %-14s %s%s", v.name, verdictWord(app, v.verdict), verdictTail(app, v)));
  }
  lines.push_back(formatText(app.t("  Правила проверены %s по страницам и текстам ошибок самих античитов.",
                                   "  Rules checked on %s against the anti-cheats' own pages and error texts."),
                             readinessRulesDate()));
  return lines;
}

void printReadiness(const App& app) {
  consolePrintln("\n" + app.color("36;1", app.t("Готовность к античитам", "Anti-cheat readiness")));
  for (const ReadinessVerdict& v : antiCheatReadiness(app)) {
    // A verdict takes the colour of the status it is like.
    const std::string_view code = statusColour(v.verdict == kReady ? kOK : v.verdict == kNotReady ? kWarn : kInfo);
    consolePrintf("  • %-14s %s%s\n", v.name, app.color(code, verdictWord(app, v.verdict)), verdictTail(app, v));
  }
  consolePrintln(readinessLines(app).back());
}

std::string readinessReportText(const App& app) {
  std::string out = app.t("Готовность к античитам", "Anti-cheat readiness");
  out += "\n";
  for (const std::string& line : readinessLines(app)) out += line + "\n";
  out += "\n";
  return out;
}

}  // namespace kv
