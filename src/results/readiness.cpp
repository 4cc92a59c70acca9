#include "results/readiness.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "platform/format.h"
#include "platform/unicode.h"

namespace kv {

// The anti-cheats' rules come from their own public pages or their own error texts,
// with the words they rest on. No Activision, EA or Epic page can be read from here:
// the games' rules rest on reports that quote the vendors, and every such line says
// so. Known only second-hand and not a rule: FACEIT's end of Windows 10 support, any
// IOMMU demand of Vanguard, Call of Duty calling its requirements "recommended" (one
// report, 2026-04), Battlefield 6's TPM 2.0 (its PC specifications only).
namespace {

constexpr std::string_view kFaceitPage = "https://support.faceit.com/hc/en-us/articles/27611617036188";
constexpr RuleSource kFaceitEveryone = {SourceKind::Vendor, kFaceitPage,
                                        "AC will have TPM and SecureBoot requirements for all players", "2026-12-16"};
constexpr RuleSource kFaceitHardware = {SourceKind::Vendor, kFaceitPage,
                                        "AC will have IOMMU/VBS requirements for players with compatible hardware",
                                        "2026-12-16"};
constexpr RuleSource kEacGame = {
    SourceKind::Vendor, "https://www.easy.ac/support/articles/additional-security-requirements",
    "Games using EAC may impose additional security requirements on players which are controlled by the developer.",
    "2026-12-16"};
constexpr RuleSource kCallOfDuty = {SourceKind::Reported,
                                    "https://www.windowsnews.ai/article/"
                                    "call-of-duty-black-ops-7-pc-requirements-tpm-20-and-secure-boot-mandatory.388213",
                                    "Security: TPM 2.0 and Secure Boot required", "2026-12-18"};
constexpr RuleSource kBattlefield = {
    SourceKind::Reported,
    "https://cyptea.com/bios-shock-getting-past-battlefield-6s-anti-cheat-error-was-the-faffiest-thing-a-pc-game-has-"
    "ever-required-of-me",
    "Some EA games require Secure Boot", "2026-12-18"};
constexpr RuleSource kFortnite = {
    SourceKind::Reported,
    "https://www.techspot.com/news/111277-fortnite-escalates-anti-cheat-mandating-secure-boot-tpm.html",
    "we're expanding PC requirements for tournaments starting February 19", "2026-12-18"};

// Riot's page for VAN: RESTRICTION: 5, read 2026-12-16
// (https://support-valorant.riotgames.com/hc/en-us/articles/49277554826003): "HVCI, also
// known as Memory Integrity, is required for Vanguard to verify system integrity."
// Vanguard asks it of some PCs only, so it is a note beside the verdict, not a rule.
bool memoryIntegrityOff(const Facts& f) { return f.memoryIntegrity == ProtectionState::Off; }

}  // namespace

const std::vector<ReadinessRule> readinessRules = {
    {"FACEIT",
     LineKind::AntiCheat,
     {
         {ReadinessFact::SecureBootOn, AppliesTo::Everyone, false, kFaceitEveryone},
         {ReadinessFact::Tpm20Present, AppliesTo::Everyone, false, kFaceitEveryone},
         // Where the hardware can protect, FACEIT can ask for the protection itself;
         // hardware that cannot is not what the requirement is for.
         {ReadinessFact::KernelDmaProtectionOn, AppliesTo::CompatibleHardware, false, kFaceitHardware},
         {ReadinessFact::VbsRunning, AppliesTo::CompatibleHardware, false, kFaceitHardware},
     }},
    {"Riot Vanguard",
     LineKind::AntiCheat,
     {
         {ReadinessFact::SecureBootOn,
          AppliesTo::Everyone,
          true,
          {SourceKind::Vendor, "Riot Vanguard error VAN 9003",
           "This build of Vanguard requires Secure Boot to be enabled in order to play.", "2026-12-16"}},
         {ReadinessFact::Tpm20Present,
          AppliesTo::Everyone,
          true,
          {SourceKind::Vendor, "Riot Vanguard error VAN 9001",
           "This build of Vanguard requires TPM version 2.0 and secure boot to be enabled in order to play.",
           "2026-12-16"}},
     },
     {memoryIntegrityOff, "при VAN: RESTRICTION: 5 включите Memory Integrity",
      "on VAN: RESTRICTION: 5, turn on Memory Integrity"}},
    {"BattlEye",
     LineKind::AntiCheat,
     {
         {ReadinessFact::TestSigningOff,
          AppliesTo::Everyone,
          false,
          {SourceKind::Vendor, "BattlEye's own error", "Windows Test-Signing Mode not supported", "2026-12-16"}},
         {ReadinessFact::KernelStackProtectionOff,
          AppliesTo::Everyone,
          false,
          {SourceKind::Vendor, "https://www.battleye.com/support/faq/", "Driver Load Error (1275)", "2026-12-16"}},
     }},
    // Each game's own choice, Secure Boot and a TPM among the options.
    {"EasyAntiCheat",
     LineKind::AntiCheat,
     {
         {ReadinessFact::SecureBootOn, AppliesTo::Game, false, kEacGame},
         {ReadinessFact::Tpm20Present, AppliesTo::Game, false, kEacGame},
     }},
    // Black Ops 7 and Warzone on PC.
    {"Call of Duty",
     LineKind::Game,
     {
         {ReadinessFact::SecureBootOn, AppliesTo::Everyone, false, kCallOfDuty},
         {ReadinessFact::Tpm20Present, AppliesTo::Everyone, false, kCallOfDuty},
     }},
    // Its error: "Secure Boot is not enabled."
    {"Battlefield 6",
     LineKind::Game,
     {
         {ReadinessFact::SecureBootOn, AppliesTo::Everyone, false, kBattlefield},
     }},
    // Casual and ranked play ask none of it.
    {"Fortnite",
     LineKind::Game,
     {
         {ReadinessFact::SecureBootOn, AppliesTo::Tournaments, false, kFortnite},
         {ReadinessFact::Tpm20Present, AppliesTo::Tournaments, false, kFortnite},
         {ReadinessFact::IommuOn, AppliesTo::Tournaments, false, kFortnite},
     }},
};

bool fromReports(const ReadinessRule& rule) {
  for (const Requirement& need : rule.needs) {
    if (need.source.kind == SourceKind::Reported) return true;
  }
  return false;
}

namespace {

FactReading met() { return {Holds::Yes, {}, {}, {}}; }

// A fact that does not hold, with what to do about it, read by the row `check`.
FactReading unmet(std::string text, std::string action, std::string_view check) {
  return {Holds::No, std::move(text), std::move(action), check};
}

FactReading unread(std::string text, std::string_view check) { return {Holds::Unknown, std::move(text), {}, check}; }

constexpr std::string_view kSecureBootRow = "security.secure-boot";
constexpr std::string_view kBootOptionsRow = "boot.options";
constexpr std::string_view kStackRow = "boot.kernel-stack-protection";
constexpr std::string_view kDmaRow = "boot.dma-protection";
constexpr std::string_view kVbsRow = "virt.vbs";
constexpr std::string_view kWindowsRow = "system.windows-version";

std::string iommuAction(const App& app) {
  return app.t("включите IOMMU / VT-d / AMD-Vi в BIOS/UEFI", "turn on IOMMU / VT-d / AMD-Vi in BIOS/UEFI");
}

FactReading readFact(const App& app, const Facts& f, const FactReading& tpm20, ReadinessFact fact) {
  switch (fact) {
    case ReadinessFact::SecureBootOn:
      switch (f.secureBoot) {
        case SecureBootState::On: return met();
        case SecureBootState::Off:
          return unmet(app.t("Secure Boot выключен", "Secure Boot is off"),
                       app.t("включите Secure Boot в UEFI/BIOS", "turn on Secure Boot in UEFI/BIOS"), kSecureBootRow);
        case SecureBootState::NotSupported:
          return unmet(app.t("Secure Boot не поддерживается в режиме загрузки Legacy/CSM",
                             "Secure Boot is not supported in Legacy/CSM boot mode"),
                       app.t("переведите загрузку в режим UEFI с диска GPT и включите Secure Boot",
                             "switch to UEFI boot from a GPT disk and turn on Secure Boot"),
                       kSecureBootRow);
        case SecureBootState::Unknown: break;
      }
      return unread(app.t("не удалось прочитать состояние Secure Boot", "Secure Boot state could not be read"),
                    kSecureBootRow);
    case ReadinessFact::Tpm20Present: return tpm20;
    case ReadinessFact::TestSigningOff:
      if (f.testSigning == OnOff::Off) return met();
      if (f.testSigning == OnOff::On) {
        return unmet(app.t("включён тестовый режим подписи", "test-signing mode is on"),
                     app.t("выключите тестовый режим подписи и перезагрузите компьютер",
                           "turn test-signing mode off and restart the PC"),
                     kBootOptionsRow);
      }
      return unread(app.t("не удалось прочитать параметры загрузки", "boot options could not be read"),
                    kBootOptionsRow);
    case ReadinessFact::KernelStackProtectionOff:
      if (f.kernelStackProtection == Running::NotRunning) return met();
      if (f.kernelStackProtection == Running::Running) {
        return unmet(
            app.t("включена аппаратная защита стека ядра", "kernel-mode hardware-enforced stack protection is on"),
            app.t("выключите «Аппаратная защита стека в режиме ядра» в разделе «Изоляция ядра»",
                  "turn off Kernel-mode Hardware-enforced Stack Protection in Core isolation"),
            kStackRow);
      }
      return unread(
          app.t("не удалось прочитать состояние защиты стека ядра", "kernel stack protection state could not be read"),
          kStackRow);
    case ReadinessFact::KernelDmaProtectionOn:
      // Hardware that cannot protect is not the hardware the requirement is for.
      if (f.kernelDmaProtection == OnOff::On || f.dmaProtection == Availability::NotAvailable) return met();
      if (f.kernelDmaProtection == OnOff::Off) {
        return unmet(app.t("Kernel DMA Protection выключена", "Kernel DMA Protection is off"), iommuAction(app),
                     kDmaRow);
      }
      return unread(app.t("не удалось прочитать состояние Kernel DMA Protection",
                          "Kernel DMA Protection state could not be read"),
                    kDmaRow);
    case ReadinessFact::VbsRunning:
      // Nor is hardware that cannot run VBS (no virtualization support or SLAT).
      if (f.vbs == ProtectionState::Running || f.vbsSupport == Availability::NotAvailable) return met();
      if (f.vbs == ProtectionState::Off || f.vbs == ProtectionState::Configured) {
        return unmet(app.t("VBS не работает", "VBS is not running"),
                     app.t("включите Memory Integrity в разделе «Изоляция ядра» и перезагрузите компьютер",
                           "turn on Memory Integrity in Core isolation and restart the PC"),
                     kVbsRow);
      }
      return unread(app.t("не удалось прочитать состояние VBS", "VBS state could not be read"), kVbsRow);
    case ReadinessFact::IommuOn:
      // The firmware lists DMA protection only with IOMMU on; the kernel's protection
      // runs only on it.
      if (f.dmaProtection == Availability::Available || f.kernelDmaProtection == OnOff::On) return met();
      if (f.dmaProtection == Availability::NotAvailable) {
        return unmet(app.t("IOMMU не включён", "IOMMU is not on"), iommuAction(app), kDmaRow);
      }
      return unread(app.t("не удалось определить, включён ли IOMMU", "IOMMU state could not be read"), kDmaRow);
  }
  return {};
}

// The words for whom a requirement applies to, in the run's language.
std::string scopeText(const App& app, AppliesTo on) {
  switch (on) {
    case AppliesTo::Game: return app.t("зависит от игры", "depends on the game");
    case AppliesTo::Tournaments: return app.t("только турниры", "only tournaments");
    case AppliesTo::CompatibleHardware:
      return app.t("для игроков с совместимым оборудованием", "for players with compatible hardware");
    case AppliesTo::Everyone: break;
  }
  return {};
}

void addOnce(std::vector<FactReading>& list, FactReading fact) {
  for (const FactReading& f : list) {
    if (f.text == fact.text) return;
  }
  list.push_back(std::move(fact));
}

void addDepends(std::vector<ReadinessVerdict::Depends>& list, AppliesTo on, FactReading fact) {
  for (ReadinessVerdict::Depends& d : list) {
    if (d.on != on) continue;
    addOnce(d.facts, std::move(fact));
    return;
  }
  list.push_back({on, {std::move(fact)}});
}

// The warnings of the boot-integrity rows, from the same facts: each stands after a
// verdict of ready that no rule of its own turned into "not ready".
std::vector<std::string> bootWarnings(const App& app, const Facts& f, const FactReading& tpm20) {
  std::vector<std::string> out;
  if (f.testSigning == OnOff::On) out.push_back(app.t("включён тестовый режим подписи", "test-signing mode is on"));
  if (f.kernelDebugging == OnOff::On) out.push_back(app.t("включена отладка ядра", "kernel debugging is on"));
  if (f.driverSignatureChecks == OnOff::Off) {
    out.push_back(app.t("проверка подписи драйверов выключена", "driver signature checks are off"));
  }
  // The TPM 2.0 row's own warning, from the device list alone.
  Facts device = f;
  device.tpm = TpmState::Unknown;
  const FactReading row = tpm20.holds == Holds::No ? tpm20Reading(app, device) : FactReading{};
  if (row.holds == Holds::No) out.push_back(row.text);
  return out;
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

std::string joined(const std::vector<std::string>& parts, std::string_view glue = ", ") {
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += glue;
    out += p;
  }
  return out;
}

// A fact as a line names it: its words, then the number of its row in the problem
// list, where the row's entry says what to do and for which lines; a fact that does
// not hold and is not listed says what to do itself. (Seven lines repeating one
// action would bury the verdicts.)
std::string factText(const FactReading& fact) {
  if (fact.problem > 0) return fact.text + formatText(" [%d]", fact.problem);
  if (fact.holds == Holds::No && !fact.action.empty()) return fact.text + " → " + fact.action;
  return fact.text;
}

std::string joined(const std::vector<FactReading>& facts) {
  std::vector<std::string> parts;
  parts.reserve(facts.size());
  for (const FactReading& f : facts) parts.push_back(factText(f));
  return joined(parts);
}

std::string verdictText(const App& app, Verdict verdict) {
  switch (verdict) {
    case Verdict::Ready: return app.t("готов", "ready");
    case Verdict::NotReady: return app.t("не готов", "not ready");
    case Verdict::CannotTell: break;
  }
  return app.t("нельзя сказать", "cannot tell");
}

bool hasScope(const ReadinessVerdict& v, AppliesTo on) {
  for (AppliesTo s : v.scopes) {
    if (s == on) return true;
  }
  return false;
}

// The text after the verdict word: the facts, the warnings that stand, whom the line
// applies to, whether it is reported, a note.
std::string verdictTail(const App& app, const ReadinessVerdict& v) {
  std::string scoped;
  for (const ReadinessVerdict::Depends& d : v.depends) {
    if (!scoped.empty()) scoped += "; ";
    scoped += scopeText(app, d.on) + " (" + joined(d.facts) + ")";
  }
  // Said beside every verdict: a line whose requirements all concern tournaments, and
  // a line that rests on reports.
  std::vector<std::string> asides;
  if (v.verdict == Verdict::Ready && hasScope(v, AppliesTo::Game)) {
    asides.push_back(app.t("игра может добавить свои требования", "the game may add its own requirements"));
  }
  if (hasScope(v, AppliesTo::Tournaments)) asides.push_back(scopeText(app, AppliesTo::Tournaments));
  if (v.reported) asides.push_back(app.t("требование по данным прессы", "reported requirement"));
  const std::string aside = asides.empty() ? "" : " (" + joined(asides, "; ") + ")";
  const std::string note = v.note.empty() ? "" : "; " + v.note;
  switch (v.verdict) {
    case Verdict::Ready: {
      const std::string tail = v.caveats.empty() ? "" : app.t(", но ", ", but ") + joined(v.caveats);
      return tail + aside + note;
    }
    case Verdict::NotReady: return ": " + joined(v.facts) + aside + note;
    case Verdict::CannotTell: break;
  }
  if (v.facts.empty()) return ": " + scoped + aside + note;
  return ": " + joined(v.facts) + (v.depends.empty() ? "" : "; " + scoped) + aside + note;
}

}  // namespace

std::string_view readinessRulesDate() {
  std::string_view latest;
  for (const ReadinessRule& rule : readinessRules) {
    for (const Requirement& need : rule.needs) {
      if (need.source.checked > latest) latest = need.source.checked;
    }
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

FactReading tpm20Reading(const App& app, const Facts& f) {
  constexpr std::string_view kDeviceRow = "boot.tpm20";
  constexpr std::string_view kGetTpmRow = "security.tpm";
  const std::string turnOn = app.t("включите TPM 2.0 в BIOS/UEFI", "turn on TPM 2.0 in BIOS/UEFI");
  switch (f.tpm20) {
    case Tpm20State::Present:
      // Get-Tpm answers only elevated; when it does, its word stands over the device
      // list. (A device query that failed beside its "no TPM" already left the fact
      // "none": core/facts.h.)
      if (f.tpm == TpmState::Absent)
        return unmet(app.t("Get-Tpm не находит TPM", "Get-Tpm finds no TPM"), turnOn, kGetTpmRow);
      if (f.tpm == TpmState::NotReady) {
        return unread(app.t("Get-Tpm сообщает, что TPM не готов", "Get-Tpm reports the TPM not ready"), kGetTpmRow);
      }
      return met();
    case Tpm20State::NotWorking:
      return unmet(
          app.t("устройство TPM 2.0 не работает", "the TPM 2.0 device is not working"),
          app.t("проверьте TPM в tpm.msc и в диспетчере устройств", "look at the TPM in tpm.msc and Device Manager"),
          kDeviceRow);
    case Tpm20State::Version12Only:
      return unmet(app.t("TPM 1.2 вместо 2.0", "a TPM 1.2 instead of 2.0"),
                   app.t("выберите в BIOS/UEFI встроенный TPM 2.0, если он есть",
                         "choose the built-in TPM 2.0 in BIOS/UEFI where the board has one"),
                   kDeviceRow);
    case Tpm20State::None: return unmet(app.t("нет TPM 2.0", "no TPM 2.0"), turnOn, kDeviceRow);
    case Tpm20State::Unknown: break;
  }
  return unread(app.t("не удалось определить TPM 2.0", "TPM 2.0 could not be determined"), kDeviceRow);
}

std::vector<ReadinessVerdict> readinessVerdicts(const App& app, const Facts& facts, const FactReading& tpm20) {
  const std::vector<std::string> warnings = bootWarnings(app, facts, tpm20);
  std::vector<ReadinessVerdict> verdicts;
  for (const ReadinessRule& rule : readinessRules) {
    ReadinessVerdict v;
    v.name = std::string(rule.name);
    v.kind = rule.kind;
    v.reported = fromReports(rule);
    std::vector<FactReading> blocking, unknown;
    for (const Requirement& need : rule.needs) {
      if (need.appliesTo != AppliesTo::Everyone && !hasScope(v, need.appliesTo)) v.scopes.push_back(need.appliesTo);
      const FactReading fact = readFact(app, facts, tpm20, need.fact);
      if (need.windows11Only && facts.windows != WindowsRelease::Windows11) {
        if (facts.windows == WindowsRelease::Windows10) continue;  // the requirement does not hold here
        // Met either way; otherwise it hangs on a Windows version that could not be read.
        if (fact.holds != Holds::Yes) {
          addOnce(unknown, unread(app.t("не удалось определить версию Windows", "Windows version could not be read"),
                                  kWindowsRow));
        }
        continue;
      }
      if (fact.holds == Holds::Yes) continue;
      if (fact.holds == Holds::No) v.actionable = true;
      // A tournaments-only requirement is the whole subject of its line, so it
      // decides the verdict as a requirement of everyone does; the line says whom
      // it concerns.
      if (need.appliesTo != AppliesTo::Everyone && need.appliesTo != AppliesTo::Tournaments) {
        addDepends(v.depends, need.appliesTo, fact);
      } else if (fact.holds == Holds::No) {
        addOnce(blocking, fact);
      } else {
        addOnce(unknown, fact);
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
    if (rule.note.applies != nullptr && rule.note.applies(facts)) v.note = app.t(rule.note.ru, rule.note.en);
    verdicts.push_back(std::move(v));
  }
  return verdicts;
}

namespace {

// Calls fn(fact, whom it applies to) for each fact a verdict names: its own (those of
// everyone, or of a tournaments-only line) and those of its scoped requirements.
template <class AVerdict, class Fn>
void eachFact(AVerdict& v, Fn fn) {
  for (auto& f : v.facts) fn(f, AppliesTo::Everyone);
  for (auto& d : v.depends) {
    for (auto& f : d.facts) fn(f, d.on);
  }
}

}  // namespace

void linkProblems(const App& app, std::vector<ReadinessVerdict>& verdicts, std::vector<ProblemItem>& problems) {
  const auto numberOf = [&](std::string_view check) {
    for (std::size_t i = 0; i < problems.size(); ++i) {
      if (problems[i].Result.ID == check) return static_cast<int>(i + 1);
    }
    return 0;
  };
  for (ReadinessVerdict& v : verdicts) {
    eachFact(v, [&](FactReading& f, AppliesTo) { f.problem = numberOf(f.check); });
  }
  for (ProblemItem& item : problems) {
    std::vector<std::string> lines, actions;
    const auto take = [&](const ReadinessVerdict& v, const FactReading& f, AppliesTo on) {
      if (f.holds != Holds::No || f.check != item.Result.ID) return;
      std::string line = v.name;
      if (on == AppliesTo::Everyone && hasScope(v, AppliesTo::Tournaments)) on = AppliesTo::Tournaments;
      if (on != AppliesTo::Everyone) line += " (" + scopeText(app, on) + ")";
      if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(std::move(line));
      if (!f.action.empty() && std::find(actions.begin(), actions.end(), f.action) == actions.end()) {
        actions.push_back(f.action);
      }
    };
    for (const ReadinessVerdict& v : verdicts) {
      eachFact(v, [&](const FactReading& f, AppliesTo on) { take(v, f, on); });
    }
    if (lines.empty()) continue;
    item.Readiness = app.t("Требуется для ", "Needed by ") + joined(lines);
    item.Readiness += actions.empty() ? "." : ": " + joined(actions, "; ") + ".";
  }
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

std::string heading(const App& app) { return app.t("Готовность к античитам и играм", "Anti-cheat and game readiness"); }

}  // namespace

std::vector<std::string> readinessLines(const App& app) {
  std::vector<std::string> lines;
  for (const ReadinessVerdict& v : app.findings.readiness) {
    lines.push_back(formatText("  • %-14s %s%s", v.name, verdictText(app, v.verdict), verdictTail(app, v)));
  }
  lines.push_back(rulesDateLine(app));
  return lines;
}

void printReadiness(const App& app) {
  consolePrintln("\n" + app.color("36;1", heading(app)));
  // On a console each line is wrapped at spaces, its further lines indented under the
  // verdict, so that a long line stays readable in a narrow window; one column stays
  // free, as for every wrapped text.
  const std::size_t columns = consoleColumns();
  for (const ReadinessVerdict& v : app.findings.readiness) {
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
  std::string out = heading(app);
  out += "\n";
  for (const std::string& line : readinessLines(app)) out += line + "\n";
  out += "\n";
  return out;
}

}  // namespace kv
