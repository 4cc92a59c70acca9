#include "results/readiness.h"

#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "platform/format.h"
#include "platform/unicode.h"

namespace kv {

// Every rule comes from the anti-cheat's own public page or its own error text, with
// the words it rests on. Known only second-hand, and so not a rule here (the README
// lists them as reported, not confirmed): Call of Duty's TPM 2.0 and Secure Boot from
// Black Ops 7, Battlefield 6's Secure Boot, Fortnite tournaments' TPM 2.0, Secure Boot
// and IOMMU, FACEIT's end of Windows 10 support, any IOMMU demand of Vanguard.
constexpr std::string_view kFaceitPage = "https://support.faceit.com/hc/en-us/articles/27611617036188";
const std::array<ReadinessRule, 10> readinessRules = {{
    {"FACEIT", ReadinessFact::SecureBootOn, false, DependsOn::Everyone, kFaceitPage,
     "AC will have TPM and SecureBoot requirements for all players", "2026-12-16"},
    {"FACEIT", ReadinessFact::Tpm20Present, false, DependsOn::Everyone, kFaceitPage,
     "AC will have TPM and SecureBoot requirements for all players", "2026-12-16"},
    // Where the hardware can protect (DMA protection available), FACEIT can ask for
    // the protection itself, on; VBS likewise.
    {"FACEIT", ReadinessFact::KernelDmaProtectionOn, false, DependsOn::CompatibleHardware, kFaceitPage,
     "AC will have IOMMU/VBS requirements for players with compatible hardware", "2026-12-16"},
    {"FACEIT", ReadinessFact::VbsRunning, false, DependsOn::CompatibleHardware, kFaceitPage,
     "AC will have IOMMU/VBS requirements for players with compatible hardware", "2026-12-16"},
    // Vanguard's own refusals, shown on Windows 11.
    {"Riot Vanguard", ReadinessFact::SecureBootOn, true, DependsOn::Everyone, "Riot Vanguard error VAN 9003",
     "This build of Vanguard requires Secure Boot to be enabled in order to play.", "2026-12-16"},
    {"Riot Vanguard", ReadinessFact::Tpm20Present, true, DependsOn::Everyone, "Riot Vanguard error VAN 9001",
     "This build of Vanguard requires TPM version 2.0 and secure boot to be enabled in order to play.", "2026-12-16"},
    {"BattlEye", ReadinessFact::TestSigningOff, false, DependsOn::Everyone, "BattlEye's own error",
     "Windows Test-Signing Mode not supported", "2026-12-16"},
    {"BattlEye", ReadinessFact::KernelStackProtectionOff, false, DependsOn::Everyone,
     "https://www.battleye.com/support/faq/", "Driver Load Error (1275)", "2026-12-16"},
    // Each game's own choice, Secure Boot and a TPM among the options.
    {"EasyAntiCheat", ReadinessFact::SecureBootOn, false, DependsOn::Game,
     "https://www.easy.ac/support/articles/additional-security-requirements",
     "Games using EAC may impose additional security requirements on players which are controlled by the developer.",
     "2026-12-16"},
    {"EasyAntiCheat", ReadinessFact::Tpm20Present, false, DependsOn::Game,
     "https://www.easy.ac/support/articles/additional-security-requirements",
     "Games using EAC may impose additional security requirements on players which are controlled by the developer.",
     "2026-12-16"},
}};

// Riot's page for VAN: RESTRICTION: 5, read 2026-12-16
// (https://support-valorant.riotgames.com/hc/en-us/articles/49277554826003): "HVCI, also
// known as Memory Integrity, is required for Vanguard to verify system integrity."
// Vanguard asks it of some PCs only, so it is a note beside the verdict, not a rule.

namespace {

enum class State { Met, NotMet, Unknown };

// A rule's fact on this PC, and the words for it when it is not met or not known.
struct FactReading {
  State state = State::Unknown;
  std::string text;
};

FactReading met() { return {State::Met, {}}; }

FactReading readFact(const App& app, const Facts& f, ReadinessFact fact) {
  switch (fact) {
    case ReadinessFact::SecureBootOn:
      switch (f.secureBoot) {
        case SecureBootState::On: return met();
        case SecureBootState::Off: return {State::NotMet, app.t("Secure Boot выключен", "Secure Boot is off")};
        case SecureBootState::NotSupported:
          return {State::NotMet, app.t("Secure Boot не поддерживается в режиме загрузки Legacy/CSM",
                                       "Secure Boot is not supported in Legacy/CSM boot mode")};
        case SecureBootState::Unknown: break;
      }
      return {State::Unknown,
              app.t("не удалось прочитать состояние Secure Boot", "Secure Boot state could not be read")};
    case ReadinessFact::Tpm20Present:
      switch (f.tpm20) {
        case Tpm20State::Present:
          // Get-Tpm answers only elevated; when it does, its word stands over the
          // device list.
          if (f.tpm == TpmState::Absent) {
            return {State::NotMet, app.t("Get-Tpm не находит TPM", "Get-Tpm finds no TPM")};
          }
          if (f.tpm == TpmState::NotReady) {
            return {State::Unknown, app.t("Get-Tpm сообщает, что TPM не готов", "Get-Tpm reports the TPM not ready")};
          }
          return met();
        case Tpm20State::NotWorking:
          return {State::NotMet, app.t("устройство TPM 2.0 не работает", "the TPM 2.0 device is not working")};
        case Tpm20State::Version12Only: return {State::NotMet, app.t("TPM 1.2 вместо 2.0", "a TPM 1.2 instead of 2.0")};
        case Tpm20State::None: return {State::NotMet, app.t("нет TPM 2.0", "no TPM 2.0")};
        case Tpm20State::Unknown: break;
      }
      return {State::Unknown, app.t("не удалось определить TPM 2.0", "TPM 2.0 could not be determined")};
    case ReadinessFact::TestSigningOff:
      if (f.testSigning == OnOff::Off) return met();
      if (f.testSigning == OnOff::On) {
        return {State::NotMet, app.t("включён тестовый режим подписи", "test-signing mode is on")};
      }
      return {State::Unknown, app.t("не удалось прочитать параметры загрузки", "boot options could not be read")};
    case ReadinessFact::KernelStackProtectionOff:
      if (f.kernelStackProtection == Running::NotRunning) return met();
      if (f.kernelStackProtection == Running::Running) {
        return {State::NotMet,
                app.t("включена аппаратная защита стека ядра", "kernel-mode hardware-enforced stack protection is on")};
      }
      return {State::Unknown, app.t("не удалось прочитать состояние защиты стека ядра",
                                    "kernel stack protection state could not be read")};
    case ReadinessFact::KernelDmaProtectionOn:
      // Hardware that cannot protect is not the hardware the requirement is for.
      if (f.kernelDmaProtection == OnOff::On || f.dmaProtection == Availability::NotAvailable) return met();
      if (f.kernelDmaProtection == OnOff::Off) {
        return {State::NotMet, app.t("Kernel DMA Protection выключена", "Kernel DMA Protection is off")};
      }
      return {State::Unknown, app.t("не удалось прочитать состояние Kernel DMA Protection",
                                    "Kernel DMA Protection state could not be read")};
    case ReadinessFact::VbsRunning:
      // Nor is hardware that cannot run VBS (no virtualization support or SLAT).
      if (f.vbs == ProtectionState::Running || f.vbsSupport == Availability::NotAvailable) return met();
      if (f.vbs == ProtectionState::Off || f.vbs == ProtectionState::Configured) {
        return {State::NotMet, app.t("VBS не работает", "VBS is not running")};
      }
      return {State::Unknown, app.t("не удалось прочитать состояние VBS", "VBS state could not be read")};
  }
  return {};
}

// The words for on whom a requirement depends.
std::string dependsOnText(const App& app, DependsOn on) {
  switch (on) {
    case DependsOn::Game: return app.t("зависит от игры", "depends on the game");
    case DependsOn::CompatibleHardware:
      return app.t("для игроков с совместимым оборудованием", "for players with compatible hardware");
    case DependsOn::Everyone: break;
  }
  return {};
}

void addDepends(std::vector<ReadinessVerdict::Depends>& list, std::string on, std::string fact) {
  for (ReadinessVerdict::Depends& d : list) {
    if (d.on != on) continue;
    for (const std::string& f : d.facts) {
      if (f == fact) return;
    }
    d.facts.push_back(std::move(fact));
    return;
  }
  list.push_back({std::move(on), {std::move(fact)}});
}

// The warnings of the boot-integrity rows, from the same facts: each stands after a
// verdict of ready that no rule of its own turned into "not ready".
std::vector<std::string> bootWarnings(const App& app, const Facts& f) {
  std::vector<std::string> out;
  if (f.testSigning == OnOff::On) out.push_back(app.t("включён тестовый режим подписи", "test-signing mode is on"));
  if (f.kernelDebugging == OnOff::On) out.push_back(app.t("включена отладка ядра", "kernel debugging is on"));
  if (f.driverSignatureChecks == OnOff::Off) {
    out.push_back(app.t("проверка подписи драйверов выключена", "driver signature checks are off"));
  }
  switch (f.tpm20) {
    case Tpm20State::NotWorking:
      out.push_back(app.t("устройство TPM 2.0 не работает", "the TPM 2.0 device is not working"));
      break;
    case Tpm20State::Version12Only: out.push_back(app.t("TPM 1.2 вместо 2.0", "a TPM 1.2 instead of 2.0")); break;
    case Tpm20State::None: out.push_back(app.t("нет TPM 2.0", "no TPM 2.0")); break;
    case Tpm20State::Present:
    case Tpm20State::Unknown: break;
  }
  return out;
}

void addOnce(std::vector<std::string>& list, std::string text) {
  for (const std::string& t : list) {
    if (t == text) return;
  }
  list.push_back(std::move(text));
}

// What Vanguard's VAN: RESTRICTION: 5 asks when Memory Integrity is off.
std::string vanguardNote(const App& app, const Facts& f) {
  if (f.memoryIntegrity != ProtectionState::Off) return {};
  return app.t("при VAN: RESTRICTION: 5 включите Memory Integrity", "on VAN: RESTRICTION: 5, turn on Memory Integrity");
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long long daysFromCivil(int y, int m, int d) {
  y -= m <= 2 ? 1 : 0;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

bool validDate(int y, int m, int d) {
  if (y < 1 || m < 1 || m > 12 || d < 1) return false;
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (d > kDays[m - 1]) return false;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m != 2 || d <= 28 || leap;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += ", ";
    out += p;
  }
  return out;
}

std::string verdictText(const App& app, Verdict verdict) {
  switch (verdict) {
    case Verdict::Ready: return app.t("готов", "ready");
    case Verdict::NotReady: return app.t("не готов", "not ready");
    case Verdict::CannotTell: break;
  }
  return app.t("нельзя сказать", "cannot tell");
}

// The text after the verdict word: the facts, the warnings that stand, a game note.
std::string verdictTail(const App& app, const ReadinessVerdict& v) {
  std::string gameNote;
  for (const ReadinessVerdict::Depends& d : v.depends) {
    if (!gameNote.empty()) gameNote += "; ";
    gameNote += d.on + " (" + joined(d.facts) + ")";
  }
  const std::string note = v.note.empty() ? "" : "; " + v.note;
  switch (v.verdict) {
    case Verdict::Ready: {
      std::string tail = v.caveats.empty() ? "" : app.t(", но ", ", but ") + joined(v.caveats);
      if (v.dependsOnGame) {
        tail += app.t(" (игра может добавить свои требования)", " (the game may add its own requirements)");
      }
      return tail + note;
    }
    case Verdict::NotReady: return ": " + joined(v.facts) + note;
    case Verdict::CannotTell: break;
  }
  if (v.facts.empty()) return ": " + gameNote + note;
  return ": " + joined(v.facts) + (v.depends.empty() ? "" : "; " + gameNote) + note;
}

}  // namespace

std::string_view readinessRulesDate() {
  std::string_view latest;
  for (const ReadinessRule& rule : readinessRules) {
    if (rule.checked > latest) latest = rule.checked;
  }
  return latest;
}

bool rulesMayBeOutOfDate(std::string_view checked, const LocalTime& today) {
  if (checked.size() != 10 || checked[4] != '-' || checked[7] != '-') return false;
  int parts[3] = {0, 0, 0};
  const std::string_view pieces[3] = {checked.substr(0, 4), checked.substr(5, 2), checked.substr(8, 2)};
  for (int i = 0; i < 3; ++i) {
    for (const char c : pieces[i]) {
      if (c < '0' || c > '9') return false;
      parts[i] = parts[i] * 10 + (c - '0');
    }
  }
  if (!validDate(parts[0], parts[1], parts[2]) || !validDate(today.year, today.month, today.day)) return false;
  return daysFromCivil(today.year, today.month, today.day) - daysFromCivil(parts[0], parts[1], parts[2]) >
         kRulesTrustedDays;
}

std::vector<ReadinessVerdict> antiCheatReadiness(const App& app) {
  const Facts facts = factsOf(app.results);
  const std::vector<std::string> warnings = bootWarnings(app, facts);
  std::vector<ReadinessVerdict> verdicts;
  for (std::string_view name : kReadinessAntiCheats) {
    ReadinessVerdict v;
    v.name = std::string(name);
    std::vector<std::string> blocking, unknown;
    for (const ReadinessRule& rule : readinessRules) {
      if (rule.antiCheat != name) continue;
      v.dependsOnGame = v.dependsOnGame || rule.dependsOn == DependsOn::Game;
      if (rule.windows11Only && facts.windows != WindowsRelease::Windows11) {
        if (facts.windows == WindowsRelease::Windows10) continue;  // the requirement does not hold here
        const FactReading fact = readFact(app, facts, rule.fact);
        // Met either way; otherwise it hangs on a Windows version that could not be read.
        if (fact.state != State::Met) {
          addOnce(unknown, app.t("не удалось определить версию Windows", "Windows version could not be read"));
        }
        continue;
      }
      const FactReading fact = readFact(app, facts, rule.fact);
      if (fact.state == State::Met) continue;
      if (rule.dependsOn != DependsOn::Everyone) {
        addDepends(v.depends, dependsOnText(app, rule.dependsOn), fact.text);
      } else if (fact.state == State::NotMet) {
        addOnce(blocking, fact.text);
      } else {
        addOnce(unknown, fact.text);
      }
    }
    if (!blocking.empty()) {
      v.verdict = Verdict::NotReady;
      v.facts = std::move(blocking);
      v.depends.clear();
    } else if (!unknown.empty() || !v.depends.empty()) {
      v.verdict = Verdict::CannotTell;
      v.facts = std::move(unknown);
    } else {
      v.verdict = Verdict::Ready;
      v.caveats = warnings;
    }
    if (name == "Riot Vanguard") v.note = vanguardNote(app, facts);
    verdicts.push_back(std::move(v));
  }
  return verdicts;
}

namespace {

// The block's last line: the rules' date, and when the run started more than
// kRulesTrustedDays after it, that they may be out of date.
std::string rulesDateLine(const App& app) {
  if (rulesMayBeOutOfDate(readinessRulesDate(), app.startedAt)) {
    return formatText(
        app.t("  Правила проверены %s по страницам и текстам ошибок самих античитов; они могли устареть: сверьтесь со "
              "страницами поддержки самих античитов.",
              "  Rules checked on %s against the anti-cheats' own pages and error texts; they may be out of date: "
              "check the anti-cheats' own support pages."),
        readinessRulesDate());
  }
  return formatText(app.t("  Правила проверены %s по страницам и текстам ошибок самих античитов.",
                          "  Rules checked on %s against the anti-cheats' own pages and error texts."),
                    readinessRulesDate());
}

}  // namespace

std::vector<std::string> readinessLines(const App& app) {
  std::vector<std::string> lines;
  for (const ReadinessVerdict& v : antiCheatReadiness(app)) {
    lines.push_back(formatText("  • %-14s %s%s", v.name, verdictText(app, v.verdict), verdictTail(app, v)));
  }
  lines.push_back(rulesDateLine(app));
  return lines;
}

void printReadiness(const App& app) {
  consolePrintln("\n" + app.color("36;1", app.t("Готовность к античитам", "Anti-cheat readiness")));
  // On a console each line is wrapped at spaces, its further lines indented under the
  // verdict, so that a long line stays readable in a narrow window; one column stays
  // free, as for every wrapped text.
  const std::size_t columns = consoleColumns();
  for (const ReadinessVerdict& v : antiCheatReadiness(app)) {
    // A verdict takes the colour of the status it is like.
    const std::string_view code = statusColour(v.verdict == Verdict::Ready      ? kOK
                                               : v.verdict == Verdict::NotReady ? kWarn
                                                                                : kInfo);
    const std::string lead = formatText("  • %-14s ", v.name);
    const std::string word = verdictText(app, v.verdict);
    std::vector<std::string> lines =
        wrapWords(word + verdictTail(app, v), cellCount(lead), columns > 0 ? columns - 1 : 0);
    if (!lines.empty() && lines.front().starts_with(word)) {
      lines.front() = app.color(code, word) + lines.front().substr(word.size());
    }
    std::string out = lead;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) out += "\n";
      out += lines[i];
    }
    consolePrintln(out);
  }
  consolePrintln(rulesDateLine(app));
}

std::string readinessReportText(const App& app) {
  std::string out = app.t("Готовность к античитам", "Anti-cheat readiness");
  out += "\n";
  for (const std::string& line : readinessLines(app)) out += line + "\n";
  out += "\n";
  return out;
}

}  // namespace kv
