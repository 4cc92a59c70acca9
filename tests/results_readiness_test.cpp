// The anti-cheat readiness verdicts: fact sets from the scan's results to the lines
// of the block in both languages, the record list, and the rules table itself.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "app/app.h"
#include "results/readiness.h"

namespace kv {
namespace {

Status statusOf(std::string_view text) {
  if (text == "OK") return kOK;
  if (text == "WARN") return kWarn;
  if (text == "ERROR") return kError;
  return kInfo;
}

CheckResult result(std::string id, std::string_view status, std::string detected = {}, std::string technical = {}) {
  CheckResult r;
  r.ID = std::move(id);
  r.Status = statusOf(status);
  r.DetectedValue = std::move(detected);
  r.Technical = std::move(technical);
  return r;
}

// The facts of one machine. Each member is one result; an empty status leaves the
// result out of the list altogether.
struct Facts {
  std::string windows = "11";  // "11", "10" or "" (version check failed)
  std::string secureBoot = "OK";
  std::string secureBootTechnical = "Enabled";
  std::string tpm20 = "OK";
  std::string bootOptions = "OK";
  std::string bootTechnical = "SystemStartOptions=NOEXECUTE=OPTIN";
  std::string stack = "OK";
  std::string stackTechnical = "Available=1,2,3;Running=0";
};

std::vector<CheckResult> resultsFor(const Facts& f) {
  std::vector<CheckResult> out;
  if (f.windows == "11")
    out.push_back(result("system.windows-version", "OK", "Windows 11 Pro 23H2 · build 22631.4317"));
  if (f.windows == "10")
    out.push_back(result("system.windows-version", "OK", "Windows 10 Pro 22H2 · build 19045.5011"));
  if (f.windows.empty()) out.push_back(result("system.windows-version", "ERROR", "Could not detect Windows version"));
  if (!f.secureBoot.empty()) out.push_back(result("security.secure-boot", f.secureBoot, "", f.secureBootTechnical));
  if (!f.tpm20.empty()) out.push_back(result("boot.tpm20", f.tpm20));
  if (!f.bootOptions.empty()) out.push_back(result("boot.options", f.bootOptions, "", f.bootTechnical));
  if (!f.stack.empty()) out.push_back(result("boot.kernel-stack-protection", f.stack, "", f.stackTechnical));
  return out;
}

App appWith(std::string_view lang, const Facts& f) {
  App app;
  app.lang = std::string(lang);
  app.results = resultsFor(f);
  return app;
}

struct Case {
  const char* name;
  Facts facts;
  std::vector<std::string> en;  // the four anti-cheat lines
  std::vector<std::string> ru;
};

Facts with(void (*change)(Facts&)) {
  Facts f;
  change(f);
  return f;
}

TEST(AntiCheatReadiness, LinesForFactSets) {
  const std::string eacReadyEn = "  • EasyAntiCheat  ready (the game may add its own requirements)";
  const std::string eacReadyRu = "  • EasyAntiCheat  готов (игра может добавить свои требования)";
  const Case cases[] = {
      {"everything in order",
       Facts{},
       {"  • FACEIT         ready", "  • Riot Vanguard  ready", "  • BattlEye       ready", eacReadyEn},
       {"  • FACEIT         готов", "  • Riot Vanguard  готов", "  • BattlEye       готов", eacReadyRu}},
      {"Secure Boot off and no TPM 2.0",
       with([](Facts& f) {
         f.secureBoot = "WARN";
         f.secureBootTechnical = "Disabled";
         f.tpm20 = "WARN";
       }),
       {"  • FACEIT         not ready: Secure Boot is off, no TPM 2.0",
        "  • Riot Vanguard  not ready: Secure Boot is off, no TPM 2.0", "  • BattlEye       ready",
        "  • EasyAntiCheat  cannot tell: depends on the game (Secure Boot is off, no TPM 2.0)"},
       {"  • FACEIT         не готов: Secure Boot выключен, нет TPM 2.0",
        "  • Riot Vanguard  не готов: Secure Boot выключен, нет TPM 2.0", "  • BattlEye       готов",
        "  • EasyAntiCheat  нельзя сказать: зависит от игры (Secure Boot выключен, нет TPM 2.0)"}},
      {"legacy boot counts as Secure Boot off",
       with([](Facts& f) {
         f.secureBoot = "INFO";
         f.secureBootTechnical = "NotSupported";
       }),
       {"  • FACEIT         not ready: Secure Boot is off", "  • Riot Vanguard  not ready: Secure Boot is off",
        "  • BattlEye       ready", "  • EasyAntiCheat  cannot tell: depends on the game (Secure Boot is off)"},
       {"  • FACEIT         не готов: Secure Boot выключен", "  • Riot Vanguard  не готов: Secure Boot выключен",
        "  • BattlEye       готов", "  • EasyAntiCheat  нельзя сказать: зависит от игры (Secure Boot выключен)"}},
      {"Vanguard asks nothing of Windows 10",
       with([](Facts& f) {
         f.windows = "10";
         f.secureBoot = "WARN";
         f.tpm20 = "WARN";
       }),
       {"  • FACEIT         not ready: Secure Boot is off, no TPM 2.0", "  • Riot Vanguard  ready",
        "  • BattlEye       ready",
        "  • EasyAntiCheat  cannot tell: depends on the game (Secure Boot is off, no TPM 2.0)"},
       {"  • FACEIT         не готов: Secure Boot выключен, нет TPM 2.0", "  • Riot Vanguard  готов",
        "  • BattlEye       готов",
        "  • EasyAntiCheat  нельзя сказать: зависит от игры (Secure Boot выключен, нет TPM 2.0)"}},
      {"Secure Boot unreadable",
       with([](Facts& f) {
         f.secureBoot = "INFO";
         f.secureBootTechnical = "Unavailable";
       }),
       {"  • FACEIT         cannot tell: Secure Boot state could not be read",
        "  • Riot Vanguard  cannot tell: Secure Boot state could not be read", "  • BattlEye       ready",
        "  • EasyAntiCheat  cannot tell: Secure Boot state could not be read"},
       {"  • FACEIT         нельзя сказать: не удалось прочитать состояние Secure Boot",
        "  • Riot Vanguard  нельзя сказать: не удалось прочитать состояние Secure Boot", "  • BattlEye       готов",
        "  • EasyAntiCheat  нельзя сказать: не удалось прочитать состояние Secure Boot"}},
      {"a blocking fact wins over an unreadable one",
       with([](Facts& f) {
         f.secureBoot = "INFO";
         f.secureBootTechnical = "Unavailable";
         f.tpm20 = "WARN";
       }),
       {"  • FACEIT         not ready: no TPM 2.0", "  • Riot Vanguard  not ready: no TPM 2.0",
        "  • BattlEye       ready", "  • EasyAntiCheat  cannot tell: Secure Boot state could not be read"},
       {"  • FACEIT         не готов: нет TPM 2.0", "  • Riot Vanguard  не готов: нет TPM 2.0",
        "  • BattlEye       готов", "  • EasyAntiCheat  нельзя сказать: не удалось прочитать состояние Secure Boot"}},
      {"TPM 2.0 check failed, and its result missing counts the same",
       with([](Facts& f) { f.tpm20 = "INFO"; }),
       {"  • FACEIT         cannot tell: TPM 2.0 could not be determined",
        "  • Riot Vanguard  cannot tell: TPM 2.0 could not be determined", "  • BattlEye       ready",
        "  • EasyAntiCheat  cannot tell: TPM 2.0 could not be determined"},
       {"  • FACEIT         нельзя сказать: не удалось определить TPM 2.0",
        "  • Riot Vanguard  нельзя сказать: не удалось определить TPM 2.0", "  • BattlEye       готов",
        "  • EasyAntiCheat  нельзя сказать: не удалось определить TPM 2.0"}},
      {"no TPM 2.0 result at all",
       with([](Facts& f) { f.tpm20 = ""; }),
       {"  • FACEIT         cannot tell: TPM 2.0 could not be determined",
        "  • Riot Vanguard  cannot tell: TPM 2.0 could not be determined", "  • BattlEye       ready",
        "  • EasyAntiCheat  cannot tell: TPM 2.0 could not be determined"},
       {"  • FACEIT         нельзя сказать: не удалось определить TPM 2.0",
        "  • Riot Vanguard  нельзя сказать: не удалось определить TPM 2.0", "  • BattlEye       готов",
        "  • EasyAntiCheat  нельзя сказать: не удалось определить TPM 2.0"}},
      {"Windows version unknown and no TPM 2.0: Vanguard cannot tell",
       with([](Facts& f) {
         f.windows = "";
         f.tpm20 = "WARN";
       }),
       {"  • FACEIT         not ready: no TPM 2.0", "  • Riot Vanguard  cannot tell: Windows version could not be read",
        "  • BattlEye       ready", "  • EasyAntiCheat  cannot tell: depends on the game (no TPM 2.0)"},
       {"  • FACEIT         не готов: нет TPM 2.0",
        "  • Riot Vanguard  нельзя сказать: не удалось определить версию Windows", "  • BattlEye       готов",
        "  • EasyAntiCheat  нельзя сказать: зависит от игры (нет TPM 2.0)"}},
      {"Windows version unknown but Vanguard's facts met",
       with([](Facts& f) { f.windows = ""; }),
       {"  • FACEIT         ready", "  • Riot Vanguard  ready", "  • BattlEye       ready", eacReadyEn},
       {"  • FACEIT         готов", "  • Riot Vanguard  готов", "  • BattlEye       готов", eacReadyRu}},
      {"test signing on",
       with([](Facts& f) {
         f.bootOptions = "WARN";
         f.bootTechnical = "SystemStartOptions=TESTSIGNING NOEXECUTE=OPTIN";
       }),
       {"  • FACEIT         ready", "  • Riot Vanguard  ready", "  • BattlEye       not ready: test-signing mode is on",
        eacReadyEn},
       {"  • FACEIT         готов", "  • Riot Vanguard  готов",
        "  • BattlEye       не готов: включён тестовый режим подписи", eacReadyRu}},
      {"kernel debugging alone is not in BattlEye's rules",
       with([](Facts& f) {
         f.bootOptions = "WARN";
         f.bootTechnical = "SystemStartOptions=DEBUG DEBUGPORT=COM1 NOTESTSIGNING";
       }),
       {"  • FACEIT         ready", "  • Riot Vanguard  ready", "  • BattlEye       ready", eacReadyEn},
       {"  • FACEIT         готов", "  • Riot Vanguard  готов", "  • BattlEye       готов", eacReadyRu}},
      {"boot options unreadable",
       with([](Facts& f) {
         f.bootOptions = "INFO";
         f.bootTechnical = "Missing";
       }),
       {"  • FACEIT         ready", "  • Riot Vanguard  ready",
        "  • BattlEye       cannot tell: boot options could not be read", eacReadyEn},
       {"  • FACEIT         готов", "  • Riot Vanguard  готов",
        "  • BattlEye       нельзя сказать: не удалось прочитать параметры загрузки", eacReadyRu}},
      {"stack protection running, and test signing",
       with([](Facts& f) {
         f.stack = "INFO";
         f.stackTechnical = "Available=1,2,3;Running=1,2,5";
         f.bootOptions = "WARN";
         f.bootTechnical = "SystemStartOptions=/testsigning";
       }),
       {"  • FACEIT         ready", "  • Riot Vanguard  ready",
        "  • BattlEye       not ready: test-signing mode is on, kernel-mode hardware-enforced stack protection is on",
        eacReadyEn},
       {"  • FACEIT         готов", "  • Riot Vanguard  готов",
        "  • BattlEye       не готов: включён тестовый режим подписи, включена аппаратная защита стека ядра",
        eacReadyRu}},
      {"stack protection unreadable",
       with([](Facts& f) {
         f.stack = "INFO";
         f.stackTechnical = "Get-CimInstance : Invalid class";
       }),
       {"  • FACEIT         ready", "  • Riot Vanguard  ready",
        "  • BattlEye       cannot tell: kernel stack protection state could not be read", eacReadyEn},
       {"  • FACEIT         готов", "  • Riot Vanguard  готов",
        "  • BattlEye       нельзя сказать: не удалось прочитать состояние защиты стека ядра", eacReadyRu}},
      {"nothing read at all",
       with([](Facts& f) {
         f.windows = "";
         f.secureBoot = "";
         f.tpm20 = "";
         f.bootOptions = "";
         f.stack = "";
       }),
       {"  • FACEIT         cannot tell: Secure Boot state could not be read, TPM 2.0 could not be determined",
        "  • Riot Vanguard  cannot tell: Windows version could not be read",
        "  • BattlEye       cannot tell: boot options could not be read, kernel stack protection state could not be "
        "read",
        "  • EasyAntiCheat  cannot tell: Secure Boot state could not be read, TPM 2.0 could not be determined"},
       {"  • FACEIT         нельзя сказать: не удалось прочитать состояние Secure Boot, не удалось определить TPM 2.0",
        "  • Riot Vanguard  нельзя сказать: не удалось определить версию Windows",
        "  • BattlEye       нельзя сказать: не удалось прочитать параметры загрузки, не удалось прочитать состояние "
        "защиты стека ядра",
        "  • EasyAntiCheat  нельзя сказать: не удалось прочитать состояние Secure Boot, не удалось определить TPM "
        "2.0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [lang, want] : {std::pair{"en", c.en}, std::pair{"ru", c.ru}}) {
      std::vector<std::string> lines = readinessLines(appWith(lang, c.facts));
      ASSERT_EQ(lines.size(), 5u) << lang;
      lines.pop_back();  // the date line, tested below
      EXPECT_EQ(lines, want) << lang;
    }
  }
}

TEST(AntiCheatReadiness, NeverReadyOnAMissingFact) {
  // Each required fact in turn missing from an otherwise ready machine.
  void (*drop[])(Facts&) = {
      [](Facts& f) { f.secureBoot = ""; },
      [](Facts& f) { f.tpm20 = ""; },
      [](Facts& f) { f.bootOptions = ""; },
      [](Facts& f) { f.stack = ""; },
  };
  for (auto change : drop) {
    const Facts f = with(change);
    for (const ReadinessVerdict& v : antiCheatReadiness(appWith("en", f))) {
      bool needs = false;
      for (const ReadinessRule& rule : readinessRules) {
        const bool missing = (rule.fact == ReadinessFact::SecureBootOn && f.secureBoot.empty()) ||
                             (rule.fact == ReadinessFact::Tpm20Present && f.tpm20.empty()) ||
                             (rule.fact == ReadinessFact::TestSigningOff && f.bootOptions.empty()) ||
                             (rule.fact == ReadinessFact::KernelStackProtectionOff && f.stack.empty());
        needs = needs || (rule.antiCheat == v.name && missing);
      }
      SCOPED_TRACE(v.name);
      if (needs) {
        EXPECT_EQ(v.verdict, kCannotTell);
        EXPECT_EQ(v.facts.size(), 1u);
      } else {
        EXPECT_EQ(v.verdict, kReady);
      }
    }
  }
}

TEST(AntiCheatReadiness, RecordsKeepVerdictWordsInEveryLanguage) {
  Facts f;
  f.secureBoot = "WARN";
  f.stack = "INFO";
  f.stackTechnical = "Available=;Running=";  // INFO without 5 running: unreadable
  for (std::string_view lang : {"en", "ru"}) {
    const std::vector<ReadinessVerdict> v = antiCheatReadiness(appWith(lang, f));
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].name, "FACEIT");
    EXPECT_EQ(v[0].verdict, kNotReady);
    EXPECT_EQ(v[0].facts, std::vector<std::string>{lang == "en" ? "Secure Boot is off" : "Secure Boot выключен"});
    EXPECT_EQ(v[1].name, "Riot Vanguard");
    EXPECT_EQ(v[1].verdict, kNotReady);
    EXPECT_EQ(v[2].name, "BattlEye");
    EXPECT_EQ(v[2].verdict, kCannotTell);
    EXPECT_EQ(v[3].name, "EasyAntiCheat");
    EXPECT_EQ(v[3].verdict, kCannotTell);
    EXPECT_TRUE(v[3].dependsOnGame);
    EXPECT_FALSE(v[0].dependsOnGame);
  }
}

bool isDate(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  }
  const int month = (s[5] - '0') * 10 + (s[6] - '0');
  const int day = (s[8] - '0') * 10 + (s[9] - '0');
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

TEST(AntiCheatReadiness, EveryRuleNamesItsSourceAndDate) {
  std::set<std::string_view> covered;
  std::string_view latest;
  for (const ReadinessRule& rule : readinessRules) {
    SCOPED_TRACE(std::string(rule.antiCheat));
    EXPECT_GE(rule.source.size(), 10u);
    EXPECT_TRUE(isDate(rule.checked)) << rule.checked;
    bool known = false;
    for (std::string_view name : kReadinessAntiCheats) known = known || name == rule.antiCheat;
    EXPECT_TRUE(known);
    covered.insert(rule.antiCheat);
    if (rule.checked > latest) latest = rule.checked;
  }
  EXPECT_EQ(covered.size(), kReadinessAntiCheats.size());
  EXPECT_EQ(readinessRulesDate(), latest);
  // The rules the anti-cheats publish: FACEIT and Vanguard need both Secure Boot and
  // TPM 2.0, Vanguard on Windows 11 only; EasyAntiCheat leaves them to the game.
  for (const ReadinessRule& rule : readinessRules) {
    EXPECT_EQ(rule.windows11Only, rule.antiCheat == "Riot Vanguard") << rule.antiCheat;
    EXPECT_EQ(rule.dependsOnGame, rule.antiCheat == "EasyAntiCheat") << rule.antiCheat;
  }
}

TEST(AntiCheatReadiness, BlockEndsWithTheRulesDate) {
  const Facts f;
  EXPECT_EQ(readinessLines(appWith("en", f)).back(), "  Rules checked on " + std::string(readinessRulesDate()) +
                                                         " against the anti-cheats' own pages and error texts.");
  EXPECT_EQ(readinessLines(appWith("ru", f)).back(), "  Правила проверены " + std::string(readinessRulesDate()) +
                                                         " по страницам и текстам ошибок самих античитов.");
  const std::string report = readinessReportText(appWith("en", f));
  EXPECT_EQ(report.rfind("Anti-cheat readiness\n  • FACEIT ", 0), 0u) << report;
  EXPECT_TRUE(report.ends_with("error texts.\n\n")) << report;
}

}  // namespace
}  // namespace kv
