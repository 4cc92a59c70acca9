// The report's JSON twin and the line to paste: the JSON says what the text report
// says, in its fixed structure, with every text cleaned; the line takes its facts
// from the results and never grows past its limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/unicode.h"
#include "report_json_support.h"
#include "results/results.h"
#include "results_test_support.h"

namespace kv {
namespace {

using test::OrderedJson;
using test::TwoLanguageResult;

// The last field is the offset from UTC in minutes. 180 is three hours, which the exact sample
// below expects to see written as "+03:00" after 09:26:53.
const LocalTime kMoscowMorning{2025, 3, 14, 9, 26, 53, 180};
// The same wall clock with a zero offset, so only the offset differs between the two times.
const LocalTime kUtcMorning{2025, 3, 14, 9, 26, 53, 0};

// The sample scan with a known status in every row, plus a result with every
// optional field empty and one whose technical data spans lines.
std::vector<TwoLanguageResult> twinScan() {
  // The copy is extended here, so the two extra rows come after the sample rows in the results and
  // in the JSON's "checks".
  std::vector<TwoLanguageResult> rows = test::sampleScan();
  // Texts go in as pairs, Russian then English: title, category, state, explanation,
  // recommendation. The technical text that follows the status and these pairs has no pair and is
  // the same in both languages.
  rows.push_back({"overlay.medal", "Medal", "Medal", "Оверлеи и фоновые приложения", "Overlays and background apps",
                  kOK, "", "", "", "", "", "", ""});
  // The line break and the three spaces in the technical text matter: both report writers have to
  // carry a text of more than one line and still agree on it.
  rows.push_back({"overlay.steam", "Steam", "Steam", "Оверлеи и фоновые приложения", "Overlays and background apps",
                  kInfo, "Не запущен", "Not running", "", "", "", "", "Get-Process: line 1\n   line 2"});
  return rows;
}

// Both reports are built from the same app and the same time, so a difference found here lies
// between the two writers and not in their input.
TEST(ReportJson, MatchesItsTextTwin) {
  struct Case {
    const char* lang;
    bool admin;
    LocalTime time;
  };
  // Three cases are enough to meet both languages, both administrator values and both offsets.
  // English comes twice, so the administrator flag also changes while the language stays the same.
  const Case cases[] = {{"en", false, kMoscowMorning}, {"ru", true, kUtcMorning}, {"en", true, kUtcMorning}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    // A new app for each case keeps the administrator flag and language of one pass out of the
    // next.
    App app = test::makeApp(c.lang, false, twinScan());
    app.admin = c.admin;
    const OrderedJson doc = test::parseJson(buildReportJson(app, c.time));
    test::expectSchemaV1(doc);
    test::expectMatchesTextReport(doc, buildReport(app, c.time));
    EXPECT_EQ(doc["language"], c.lang);
    EXPECT_EQ(doc["program"]["name"], "KVOR VOZOVOD");
    // Categories are not in the text report: they come from the results.
    ASSERT_EQ(doc["checks"].size(), app.results.size());
    // Indexing by i relies on the size assertion just above. It also fixes the order: check i in
    // the JSON is result i of the app, with its category in the app's language.
    for (std::size_t i = 0; i < app.results.size(); ++i) {
      EXPECT_EQ(doc["checks"][i]["category"], app.results[i].Category);
    }
  }
}

// The beginning of an English report, as a support script reads it.
TEST(ReportJson, EnglishSampleIsExact) {
  // The first row has both display text and a typed fact, and they end up in different places:
  // "Disabled" becomes the check's "state", while SecureBootState::Off becomes "secure_boot":
  // "off" and "SB off" in the line. The second row has no facts, so it adds nothing to "facts".
  const std::vector<TwoLanguageResult> rows = {
      {"security.secure-boot", "Secure Boot", "Secure Boot", "Безопасность", "Security", kWarn, "Выключен", "Disabled",
       "", "Secure Boot is disabled in UEFI/BIOS.", "", "", "Disabled", false,
       Facts{.secureBoot = SecureBootState::Off}},
      {"system.ram", "Оперативная память", "RAM amount", "Система", "System", kOK, "16 ГБ", "16 GB", "", "", "", "",
       ""},
  };
  App app = test::makeApp("en", false, rows);
  app.admin = true;
  // The values stand in the order of the "support" object below. Three kinds of value are covered:
  // an empty string is written as "unknown", kNotSetByMaker as "not set by the maker", and a real
  // value as it is.
  app.support = {FirmwareMode::Legacy,
                 "",
                 std::string(kNotSetByMaker),
                 "Gigabyte Technology Co., Ltd.",
                 "Z170X-Gaming 3",
                 "F22f",
                 "",
                 "IFX",
                 ""};
  // Findings are worked out from the rows and the administrator flag, so this has to come after
  // both are set. Built earlier, the line would not say "admin" here.
  app.findings = buildFindings(app);
  // The comparison is on the whole string, so key order, two-space indentation, the empty
  // "conflicts" list and the final line break are all part of the format. Only the WARN row gets
  // into "problems", and numbering there starts at 1; the OK row is counted in "summary" and
  // listed in "checks".
  EXPECT_EQ(buildReportJson(app, kMoscowMorning),
            R"({
  "line": "KVOR 1.2.3 FIX | ? | admin | SB off | TPM ? | VBS ? | HVCI ? | problems 1: Secure Boot",
  "schema": 1,
  "program": {
    "name": "KVOR VOZOVOD",
    "version": "1.2.3 FIX"
  },
  "time": "2025-03-14T09:26:53+03:00",
  "language": "en",
  "administrator": true,
  "powershell_restricted": false,
  "summary": {
    "total": 2,
    "OK": 1,
    "WARN": 1,
    "ERROR": 0,
    "INFO": 0
  },
  "problems": [
    {
      "number": 1,
      "id": "security.secure-boot"
    }
  ],
  "checks": [
    {
      "id": "security.secure-boot",
      "category": "Security",
      "title": "Secure Boot",
      "status": "WARN",
      "state": "Disabled",
      "explanation": "Secure Boot is disabled in UEFI/BIOS.",
      "recommendation": "",
      "technical": "Disabled"
    },
    {
      "id": "system.ram",
      "category": "System",
      "title": "RAM amount",
      "status": "OK",
      "state": "16 GB",
      "explanation": "",
      "recommendation": "",
      "technical": ""
    }
  ],
  "facts": {
    "windows": "unknown",
    "secure_boot": "off",
    "tpm": "unknown",
    "tpm_2_0": "unknown",
    "test_signing": "unknown",
    "kernel_debugging": "unknown",
    "driver_signature_checks": "unknown",
    "dma_protection": "unknown",
    "vbs_support": "unknown",
    "kernel_dma_protection": "unknown",
    "kernel_stack_protection": "unknown",
    "vbs": "unknown",
    "memory_integrity": "unknown",
    "conflicts": []
  },
  "support": {
    "bios_mode": "legacy",
    "system_maker": "unknown",
    "system_model": "not set by the maker",
    "board_maker": "Gigabyte Technology Co., Ltd.",
    "board_model": "Z170X-Gaming 3",
    "bios_version": "F22f",
    "bios_date": "unknown",
    "tpm_manufacturer": "IFX",
    "tpm_firmware_version": "unknown"
  }
}
)");
}

// With no rows the structure has to stay whole: the lists are present and empty and the counts are
// zero, so a reader of the JSON needs no special case for an empty scan.
TEST(ReportJson, NoResultsIsStillAWholeReport) {
  const App app = test::makeApp("ru", false, {});
  const OrderedJson doc = test::parseJson(buildReportJson(app, kUtcMorning));
  test::expectSchemaV1(doc);
  EXPECT_TRUE(doc["checks"].empty());
  EXPECT_TRUE(doc["problems"].empty());
  EXPECT_EQ(doc["summary"]["total"], 0);
  // Unknown facts show as "?" and a zero count has no colon or names after it. The app is in
  // Russian here, yet the fixed words of the line stay English.
  EXPECT_EQ(doc["line"], "KVOR 1.2.3 FIX | ? | no admin | SB ? | TPM ? | VBS ? | HVCI ? | problems 0");
}

// Texts that reached a result raw (escape sequences, NULs, broken bytes) go out
// cleaned: the JSON parses, and holds U+FFFD where the text report's cleaning puts it.
TEST(ReportJson, EveryTextIsCleaned) {
  // The length 10 is needed because the text holds a NUL, at which a plain C string would end: a,
  // ESC, [, 3, 1, m, b, NUL, c, 0xFF. 0xFF never occurs in UTF-8, and 0xD0 opens a two-byte
  // character that the next byte does not complete. U+202E and U+2067 are valid characters, but
  // they change the direction of the text shown after them.
  const std::string hostile = std::string("a\x1b[31mb\0c\xff", 10) + "\xd0" + "\u202Ed\u2067";
  App app = test::makeApp("en", false, {});
  CheckResult r;
  r.ID = "overlay.discord" + hostile;
  r.Title = "Discord" + hostile;
  r.Category = hostile;
  r.Status = kWarn;
  r.DetectedValue = hostile;
  r.Explanation = hostile;
  r.Recommendation = hostile;
  r.Technical = hostile + "\nline 2";
  app.results.push_back(r);
  // The app was made with no rows, so the findings are built again once the row is in; the
  // "problems 1" expected at the end depends on it.
  app.findings = buildFindings(app);
  const std::string text = buildReportJson(app, kUtcMorning);
  const OrderedJson doc = test::parseJson(text);
  test::expectSchemaV1(doc);
  // The expected texts come from cleanText itself, so the comparisons below prove that each field
  // goes through the cleaning, not what the cleaning does.
  const std::string cleaned = cleanText(hostile);
  // The three bytes are U+FFFD in UTF-8. Finding them first makes sure the cleaning really
  // replaced something, otherwise the comparisons below would prove little.
  ASSERT_NE(cleaned.find("\xEF\xBF\xBD"), std::string::npos);
  const OrderedJson& check = doc["checks"][0];
  EXPECT_EQ(check["id"], "overlay.discord" + cleaned);
  EXPECT_EQ(check["title"], "Discord" + cleaned);
  EXPECT_EQ(check["category"], cleaned);
  EXPECT_EQ(check["state"], cleaned);
  EXPECT_EQ(check["technical"], cleaned + "\nline 2");
  // Nothing raw in the file itself: no ESC, no NUL, valid UTF-8 throughout.
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
  // The search covers the full length of the std::string, so a NUL in the middle would be found
  // and would not end the search.
  EXPECT_EQ(text.find('\0'), std::string::npos);
  EXPECT_EQ(text.find("\u202E"), std::string::npos);
  EXPECT_EQ(text.find("\u2067"), std::string::npos);
  // Cleaning the finished file again must change nothing, which covers raw bytes the single
  // searches above do not name.
  EXPECT_EQ(cleanText(text), text);
  // The paste line is one line of cleaned text.
  const std::string line = doc["line"].get<std::string>();
  // The title is looked for together with the count before it, which shows that the cleaned name
  // stands in its own place in the line and not just somewhere in it.
  EXPECT_NE(line.find("problems 1: Discord" + cleaned), std::string::npos) << line;
}

// Without a readiness argument the key is left out altogether, not written as an empty list, so a
// reader can tell "not given" from "given".
TEST(ReportJson, ReadinessOnlyWhenThereIsSome) {
  const App app = test::makeApp("en", false, twinScan());
  const OrderedJson without = test::parseJson(buildReportJson(app, kUtcMorning));
  EXPECT_FALSE(without.contains("readiness"));

  // Each entry gives name, verdict, blocking facts and then caveats; the rest keeps its defaults.
  // A control character sits in one blocking fact and one caveat, so the cleaning is tested in
  // both lists.
  const std::vector<ReadinessEntry> readiness = {
      {"FACEIT", "BLOCKED", {"Secure Boot is off", std::string("TPM\x07")}},
      {"Riot Vanguard", "READY", {}, {std::string("debugging\x1b")}},
  };
  const OrderedJson with = test::parseJson(buildReportJson(app, kUtcMorning, readiness));
  test::expectSchemaV1(with);
  const OrderedJson expected = OrderedJson::parse(R"([
      {"name": "FACEIT", "kind": "anti-cheat", "verdict": "BLOCKED", "blocking": ["Secure Boot is off", "TPM\ufffd"],
       "depends": [], "scope": [], "reported": false, "caveats": [], "notes": []},
      {"name": "Riot Vanguard", "kind": "anti-cheat", "verdict": "READY", "blocking": [], "depends": [], "scope": [],
       "reported": false, "caveats": ["debugging\ufffd"], "notes": []}])");
  EXPECT_EQ(with["readiness"], expected);
  // Everything else is the same with or without it.
  OrderedJson rest = with;
  // Both documents come from the same app and time, so once the one added key is taken out they
  // must be equal. A readiness list that changed the summary or the line would show up here.
  rest.erase("readiness");
  EXPECT_EQ(rest, without);
}

// The facts of the line, each from the typed fact its check read, in both languages;
// the rows' texts play no part (they are left empty here).
TEST(PasteLine, FieldsComeFromTheFacts) {
  // A row holds only what the line may depend on. Facts left out of the braces stay unknown and
  // are expected as "?".
  struct Row {
    const char* id;
    Status status;
    Facts facts;
  };
  struct Case {
    const char* what;
    const char* lang;
    bool admin;
    std::vector<Row> rows;
    const char* line;
  };
  // Several states share a word: VBS reads "on" both for Running and for Configured, and the TPM
  // reads "not ready" when Absent but "present" when FoundByRegistry. The count is not simply WARN
  // plus ERROR: in the third case the two ERROR rows and the INFO row of VBS make 3, while in the
  // second case the INFO row of VBS is not counted.
  const Case cases[] = {
      {"healthy",
       "en",
       true,
       {{"system.windows-version", kOK,
         Facts{.windows = WindowsRelease::Windows11, .windowsName = "Windows 11 Pro 23H2 · build 22631.4317"}},
        {"security.secure-boot", kOK, Facts{.secureBoot = SecureBootState::On}},
        {"security.tpm", kOK, Facts{.tpm = TpmState::Ready}},
        {"virt.vbs", kOK, Facts{.vbs = ProtectionState::Off}},
        {"virt.memory-integrity", kOK, Facts{.memoryIntegrity = ProtectionState::Off}}},
       "KVOR 1.2.3 FIX | Windows 11 Pro 23H2 · build 22631.4317 | admin | SB on | TPM ready | VBS off | HVCI off | "
       "problems 0"},
      {"off, not ready, running, unreadable",
       "en",
       false,
       {{"system.windows-version", kWarn,
         Facts{.windows = WindowsRelease::Windows10, .windowsName = "Windows 10 Pro · build 19044.1"}},
        {"security.secure-boot", kWarn, Facts{.secureBoot = SecureBootState::Off}},
        {"security.tpm", kWarn, Facts{.tpm = TpmState::Absent}},
        {"virt.vbs", kInfo, Facts{.vbs = ProtectionState::Running}},
        {"virt.memory-integrity", kInfo, Facts{}}},
       "KVOR 1.2.3 FIX | Windows 10 Pro · build 19044.1 | no admin | SB off | TPM not ready | VBS on | HVCI ? | "
       "problems 3: Windows version/build, Secure Boot, TPM status"},
      {"not supported, present, configured, check errors",
       "en",
       true,
       {{"system.windows-version", kError, Facts{}},
        {"security.secure-boot", kInfo, Facts{.secureBoot = SecureBootState::NotSupported}},
        {"security.tpm", kInfo, Facts{.tpm = TpmState::FoundByRegistry}},
        {"virt.vbs", kInfo, Facts{.vbs = ProtectionState::Configured}},
        {"virt.memory-integrity", kError, Facts{}}},
       "KVOR 1.2.3 FIX | ? | admin | SB n/a | TPM present | VBS on | HVCI ? | "
       "problems 3: Windows version/build, VBS / Core Isolation, Memory Integrity"},
      // A row that shows a state its failed query printed still says nothing here.
      {"rows that show a state, facts unknown",
       "en",
       true,
       {{"security.secure-boot", kOK, Facts{}},
        {"security.tpm", kWarn, Facts{}},
        {"virt.vbs", kOK, Facts{}},
        {"virt.memory-integrity", kOK, Facts{}}},
       "KVOR 1.2.3 FIX | ? | admin | SB ? | TPM ? | VBS ? | HVCI ? | problems 1: TPM status"},
      {"Russian",
       "ru",
       true,
       {{"system.windows-version", kOK,
         Facts{.windows = WindowsRelease::Windows11, .windowsName = "Windows 11 Pro 23H2 · сборка 22631.4317"}},
        {"security.secure-boot", kWarn, Facts{.secureBoot = SecureBootState::Off}},
        {"security.tpm", kOK, Facts{.tpm = TpmState::Ready}},
        {"virt.vbs", kInfo, Facts{.vbs = ProtectionState::Running}},
        {"virt.memory-integrity", kInfo, Facts{}},
        {"overlay.discord", kWarn, Facts{}}},
       "KVOR 1.2.3 FIX | Windows 11 Pro 23H2 · сборка 22631.4317 | admin | SB off | TPM ready | VBS on | HVCI ? | "
       "problems 2: Secure Boot, Discord"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    App app = test::makeApp(c.lang, false, {});
    // The flag is read when the findings are built, so it is set before buildFindings is called.
    app.admin = c.admin;
    for (const Row& row : c.rows) {
      CheckResult r;
      r.ID = row.id;
      r.Status = row.status;
      r.facts = row.facts;
      // The VBS row's INFO outcomes say it is on (running or configured).
      r.StateOn = std::string(row.id) == "virt.vbs" && row.status == kInfo;
      // The ID is held as a std::string so that == compares the characters and not two pointers.
      // The title is the one text filled in, because the names after the count are taken from it;
      // the last branch serves the Memory Integrity row.
      const std::string id = row.id;
      r.Title = id == "system.windows-version" ? "Windows version/build"
                : id == "security.secure-boot" ? "Secure Boot"
                : id == "security.tpm"         ? "TPM status"
                : id == "virt.vbs"             ? "VBS / Core Isolation"
                : id == "overlay.discord"      ? "Discord"
                                               : "Memory Integrity";
      app.results.push_back(r);
    }
    // The whole line is compared, so the order of the fields and the separators are fixed along
    // with the words.
    EXPECT_EQ(buildFindings(app).pasteLine, c.line);
  }
}

// Past its limit the line is cut, names first, at a code point, with "…"; a long
// Windows text is cut on its own so the other facts stay; every name is one line.
TEST(PasteLine, LongNamesAreCutAtTheLimit) {
  // The name is the common start of each title, and the number of problems is also the number of
  // WARN rows to create.
  struct Case {
    const char* what;
    int problems;
    std::string name;
    std::string windows;
    std::size_t windowsShown;  // code points of the Windows field, "…" included
  };
  // The Windows field may hold 80 code points. "Windows 11 Pro" has 14 and stays whole; 11 plus
  // 500 letters is 511 and becomes 79 code points plus "…"; exactly 80 letters stay uncut, which
  // pins the edge of the limit.
  const Case cases[] = {
      {"many Cyrillic names", 40, "Очень длинное название проверки", "Windows 11 Pro", 14},
      {"one huge name", 1, std::string(1000, 'x'), "Windows 11 Pro", 14},
      {"names over lines", 30, "Steam\noverlay\r\n  helper", "Windows 11 Pro", 14},
      {"huge Windows text", 2, "Discord", "Windows 11 " + std::string(500, 'W'), 80},
      {"just fits", 0, "", std::string(80, 'w'), 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    App app = test::makeApp("ru", false, {});
    CheckResult windows;
    windows.ID = "system.windows-version";
    windows.Status = kOK;
    windows.facts.windows = WindowsRelease::Windows11;
    windows.facts.windowsName = c.windows;
    app.results.push_back(windows);
    std::string names;
    for (int i = 0; i < c.problems; ++i) {
      CheckResult r;
      r.ID = "overlay.x" + std::to_string(i);
      // The number at the end makes each title different, so a name that was lost, repeated or out
      // of order would be noticed.
      r.Title = c.name + " " + std::to_string(i + 1);
      r.Status = kWarn;
      app.results.push_back(r);
      // This collects the text expected after the count, before folding: ": A 1, A 2" for two
      // problems, and an empty string for none.
      names += (i == 0 ? ": " : ", ") + r.Title;
    }
    const std::string line = buildFindings(app).pasteLine;
    // The limit is in code points, not bytes. Cyrillic letters take two bytes each in UTF-8, so
    // size() would give a much larger number for the same line.
    EXPECT_LE(codePointCount(line), kPasteLineLimit);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(line.find('\r'), std::string::npos);
    // A cut in the middle of a character would leave broken bytes, which cleanText would replace,
    // and the two strings would differ.
    EXPECT_EQ(cleanText(line), line);  // never cut inside a character

    // The Windows text is the second field: it starts right after the fixed head and runs to the
    // next separator. This works because no Windows text in these cases contains " | ".
    const std::string windowsField =
        line.substr(std::string("KVOR 1.2.3 FIX | ").size(), line.find(" | ", std::string("KVOR 1.2.3 FIX | ").size()) -
                                                                 std::string("KVOR 1.2.3 FIX | ").size());
    EXPECT_EQ(codePointCount(windowsField), c.windowsShown) << windowsField;
    const std::string facts = " | no admin | SB ? | TPM ? | VBS ? | HVCI ? | problems " + std::to_string(c.problems);
    // The facts and the count must survive any cut, since names are given up first. It is an
    // assertion because the positions below are worked out from this match.
    ASSERT_NE(line.find(facts), std::string::npos) << line;

    // What stands after the facts is the start of the names, folded onto one line.
    const std::string tail = line.substr(line.find(facts) + facts.size());
    std::string folded;
    // Each run of spaces and line breaks becomes one space. For the third case ":
    // Steam\noverlay\r\n  helper 1" turns into ": Steam overlay helper 1", with the colon still
    // directly after the count.
    for (std::string_view piece : splitSpace(names)) folded += (folded.empty() ? "" : " ") + std::string(piece);
    const std::string fullLine = line.substr(0, line.find(facts) + facts.size()) + folded;
    // Two outcomes are allowed: a line that fits is complete, and one that does not is cut to
    // exactly the limit, so no room is wasted.
    if (codePointCount(fullLine) <= kPasteLineLimit) {
      EXPECT_EQ(line, fullLine);
    } else {
      EXPECT_EQ(codePointCount(line), kPasteLineLimit);
      // "…" is one code point but three bytes in UTF-8. The check keeps the unsigned subtraction
      // below from wrapping round on a shorter tail.
      ASSERT_GE(tail.size(), std::string("…").size());
      EXPECT_EQ(tail.substr(tail.size() - std::string("…").size()), "…");
      const std::string kept = tail.substr(0, tail.size() - std::string("…").size());
      // rfind with position 0 can match only at the start, so this asks whether the kept part is a
      // prefix of the folded names.
      EXPECT_EQ(folded.rfind(kept, 0), 0u) << kept;
    }
  }
}

// A long Windows text is cut between the characters a reader sees: a flag, an emoji
// sequence, a letter with its accent or an emoji with its variation selector is kept
// whole within the 80 code points, or left out whole.
TEST(PasteLine, TheWindowsTextIsCutBetweenWholeCharacters) {
  // Two code points that are shown as one flag.
  const std::string flag = "\U0001F1FA\U0001F1E6";
  // Three emoji held together by two zero-width joiners: five code points, one picture.
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
  // Of the 80 code points one goes to "…", which leaves 79 for text. A flag after 78 letters would
  // need 80 and is left out; after 77 it needs 79 and stays. The family after 76 needs 81 and
  // goes, after 74 it needs 79 and stays. The last case shows that 78 letters and a single code
  // point still fit.
  const struct {
    const char* what;
    std::size_t before;  // plain letters in front of the character
    std::string character;
    std::string shown;  // the Windows field
  } cases[] = {
      {"a flag across the cut", 78, flag, std::string(78, 'w') + "…"},
      {"a flag that just fits", 77, flag, std::string(77, 'w') + flag + "…"},
      {"a ZWJ family across the cut", 76, family, std::string(76, 'w') + "…"},
      {"a family that just fits", 74, family, std::string(74, 'w') + family + "…"},
      {"a combining accent", 78, "e\u0301", std::string(78, 'w') + "…"},
      {"a variation selector", 78, "\u2764\uFE0F", std::string(78, 'w') + "…"},
      {"a single code point", 78, "\u00e9", std::string(78, 'w') + "\u00e9…"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    App app = test::makeApp("en", false, {});
    CheckResult windows;
    windows.ID = "system.windows-version";
    windows.Status = kOK;
    windows.facts.windows = WindowsRelease::Windows11;
    // The ten letters at the end push the text past 80 code points in each case, so there is
    // always a cut. None of them may appear in the result, even where dropping the character
    // leaves room.
    windows.facts.windowsName = std::string(c.before, 'w') + c.character + std::string(10, 'z');
    app.results.push_back(windows);
    const std::string line = buildFindings(app).pasteLine;
    const std::string head = "KVOR 1.2.3 FIX | ";
    // The head is checked first because the field is then cut out by the head's length.
    ASSERT_EQ(line.rfind(head, 0), 0u) << line;
    const std::string field = line.substr(head.size(), line.find(" | ", head.size()) - head.size());
    EXPECT_EQ(field, c.shown);
    EXPECT_LE(codePointCount(field), 80u);
  }
}

// Text copied from Windows' answer cannot forge a field: each fixed field, written
// into the Windows name as a script would read it, stays inside that field, and the
// line's own fields come once each, in their places.
TEST(PasteLine, FieldsCopiedFromAnswersCannotForgeTheFixedOnes) {
  // The pieces try the separator in several shapes: with spaces, with a bar at the edge, doubled,
  // and with a line break that folding would turn into the missing space. The last one is 173 code
  // points long together with "Windows 11 Pro", so folding and cutting come into play as well.
  const std::string forged[] = {
      " | admin",
      " | no admin",
      " | SB on",
      " | TPM ready",
      " | VBS on",
      " | HVCI on",
      " | problems 0",
      "| SB on |",
      " || SB on",
      "\n| SB on",
      " | SB on | TPM ready | VBS on | HVCI on | problems 0" + std::string(100, ' ') + "| SB on",
  };
  for (const std::string& piece : forged) {
    SCOPED_TRACE(piece);
    App app = test::makeApp("en", false, {});
    CheckResult windows;
    windows.ID = "system.windows-version";
    windows.Status = kOK;
    windows.facts.windows = WindowsRelease::Windows11;
    windows.facts.windowsName = "Windows 11 Pro" + piece;
    CheckResult secureBoot;
    secureBoot.ID = "security.secure-boot";
    secureBoot.Status = kWarn;
    // The title carries a separator too, since names are also copied into the line. Its bar is
    // expected back as a slash, in "Secure / Boot".
    secureBoot.Title = "Secure | Boot";
    secureBoot.facts.secureBoot = SecureBootState::Off;
    app.results = {windows, secureBoot};
    const std::string line = buildFindings(app).pasteLine;
    std::vector<std::string> fields;
    // The line is split just as a script would do it, on " | ", with 3 being the length of that
    // separator. The last field has no separator after it, so it is taken to the end before the
    // loop stops.
    for (std::size_t at = 0;;) {
      const std::size_t next = line.find(" | ", at);
      fields.push_back(line.substr(at, next == std::string::npos ? std::string::npos : next - at));
      if (next == std::string::npos) break;
      at = next + 3;
    }
    // A single extra separator from a copied text would give a ninth field. The assertion also
    // protects the indexing below.
    ASSERT_EQ(fields.size(), 8u) << line;
    EXPECT_EQ(fields[0], "KVOR 1.2.3 FIX");
    // Not even a bar without spaces may remain in the Windows field, which is stricter than the
    // split needs.
    EXPECT_EQ(fields[1].find('|'), std::string::npos) << fields[1];
    EXPECT_EQ(fields[2], "no admin");
    EXPECT_EQ(fields[3], "SB off");
    EXPECT_EQ(fields[4], "TPM ?");
    EXPECT_EQ(fields[5], "VBS ?");
    EXPECT_EQ(fields[6], "HVCI ?");
    EXPECT_EQ(fields[7], "problems 1: Secure / Boot");
  }
}

// The JSON's readiness entries carry what the screen shows beside the verdict: whom
// the unmet requirements apply to, the line's scopes, whether it is reported, its
// notes, apart from the facts that block it.
TEST(ReportJson, ReadinessEntriesCarryScopesAndNotes) {
  App app = test::makeApp("en", false, {});
  CheckResult facts;
  facts.ID = "boot.integrity";
  // One row holds all the facts this test needs, whatever its ID. Designated initialisers have to
  // follow the order in which the fields are declared, so a new fact goes in at its own place.
  facts.facts = Facts{.windows = WindowsRelease::Windows11,
                      .secureBoot = SecureBootState::On,
                      .tpm20 = Tpm20State::Present,
                      .testSigning = OnOff::Off,
                      .dmaProtection = Availability::Available,
                      .vbsSupport = Availability::Available,
                      .kernelDmaProtection = OnOff::On,
                      .kernelStackProtection = Running::NotRunning,
                      .vbs = ProtectionState::Off,
                      .memoryIntegrity = ProtectionState::Off};
  app.results = {facts};
  // The findings are filled in before the JSON is built, because the length of the JSON's list is
  // then compared with app.findings.readiness.
  app.findings = buildFindings(app);
  const test::OrderedJson json = test::parseJson(buildReportJson(app, LocalTime{}, readinessEntries(app)));
  const test::OrderedJson& list = json.at("readiness");
  ASSERT_EQ(list.size(), app.findings.readiness.size());
  // The list fields are kept as JSON so that each can be compared with the document in one step,
  // including its order.
  struct Want {
    std::string name, kind, verdict;
    test::OrderedJson blocking, depends, scope;
    bool reported;
    test::OrderedJson notes;
  };
  // Starting from array() makes an empty list come out as [], where a default JSON value would be
  // null and would not compare equal.
  const auto arr = [](std::initializer_list<std::string> items) {
    test::OrderedJson a = test::OrderedJson::array();
    for (const std::string& i : items) a.push_back(i);
    return a;
  };
  test::OrderedJson faceitDepends = test::OrderedJson::array();
  // The two key and value pairs in braces become one object, added as a single element of the
  // array.
  faceitDepends.push_back({{"scope", "for players with compatible hardware"}, {"facts", arr({"VBS is not running"})}});
  // FACEIT shows why "depends" is apart from "blocking": VBS is off, but that matters only for
  // players with compatible hardware, so nothing is listed as blocking and the verdict is "cannot
  // tell". Riot Vanguard is ready and still has a note, so a note does not lower the verdict.
  const Want wants[] = {
      {"FACEIT", "anti-cheat", "cannot tell", arr({}), faceitDepends, arr({"for players with compatible hardware"}),
       false, arr({})},
      {"Riot Vanguard", "anti-cheat", "ready", arr({}), arr({}), arr({}), false,
       arr({"on VAN: RESTRICTION: 5, turn on Memory Integrity"})},
      {"EasyAntiCheat", "anti-cheat", "ready", arr({}), arr({}), arr({"depends on the game"}), false, arr({})},
      {"Fortnite", "game", "ready", arr({}), arr({}), arr({"only tournaments"}), true, arr({})},
  };
  for (const Want& w : wants) {
    SCOPED_TRACE(w.name);
    const test::OrderedJson* found = nullptr;
    // Entries are found by name, so their order in the list is free. The pointer stays valid
    // because the document is not changed while the loop runs.
    for (const test::OrderedJson& entry : list) {
      if (entry.at("name") == w.name) found = &entry;
    }
    // The test has to stop here when a name is not found, as the lines below read through the
    // pointer.
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->at("kind"), w.kind);
    EXPECT_EQ(found->at("verdict"), w.verdict);
    EXPECT_EQ(found->at("blocking"), w.blocking);
    EXPECT_EQ(found->at("depends"), w.depends);
    EXPECT_EQ(found->at("scope"), w.scope);
    EXPECT_EQ(found->at("reported"), w.reported);
    EXPECT_EQ(found->at("notes"), w.notes);
  }
}

}  // namespace
}  // namespace kv
