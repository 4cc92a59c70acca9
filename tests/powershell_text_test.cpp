// Text folds, JSON record decoding and the PowerShell calls seen through the runner
// hook (no process starts here).
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "fake_powershell.h"
#include "platform/codepage.h"
#include "platform/elevation.h"
#include "platform/unicode.h"
#include "powershell/json_record.h"
#include "powershell/runner.h"
#include "powershell/text.h"
#include "simulated_pc/scripts.h"

namespace kv {
namespace {

using namespace std::string_literals;

using namespace std::chrono_literals;

// ---------------------------------------------------------------- oneLine

struct OneLineCase {
  const char* name;
  std::string in;
  std::string want;
};

TEST(OneLine, FoldsLineBreaksAndUnicodeWhiteSpace) {
  const OneLineCase cases[] = {
      {"crlf, double space, tab, trailing space", "a\r\n  b\tc ", "a b c"},
      {"empty", "", ""},
      {"white space only", " \t\r\n\v\f ", ""},
      {"lone CR between words", "a\rb", "a b"},
      {"no-break space", "a\u00A0b", "a b"},
      {"next line U+0085", "a\u0085b", "a b"},
      {"em space and ideographic space", "a\u2003\u3000b", "a b"},
      {"leading and trailing no-break spaces", "\u00A0x\u00A0", "x"},
      {"Cyrillic words over lines", "Привет,\r\n\r\nмир", "Привет, мир"},
      {"already one line", "Count=1;ReadyForStorage=True", "Count=1;ReadyForStorage=True"},
      {"middle dot is not white space", "a · b", "a · b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(oneLine(c.in), c.want) << c.name;
  }
}

// ---------------------------------------------------------------- truncate

TEST(Truncate, CountsBytesAndAppendsEllipsisOnlyWhenLonger) {
  const std::string t500(500, 'x');
  const std::string t501 = t500 + "y";
  EXPECT_EQ(truncate(t500, 500), t500);
  const std::string cut = truncate(t501, 500);
  EXPECT_EQ(cut.size(), 503u);
  EXPECT_EQ(cut, t500 + "...");

  EXPECT_EQ(truncate("", 0), "");
  EXPECT_EQ(truncate("a", 0), "...");
  // The budget is in bytes, but a character is never split: "ПР" is four bytes, and
  // a budget of one or three bytes stops before the character that would not fit.
  EXPECT_EQ(truncate("ПР", 4), "ПР");
  EXPECT_EQ(truncate("ПР", 1), "...");
  EXPECT_EQ(truncate("ПР", 2), "П...");
  EXPECT_EQ(truncate("ПР", 3), "П...");
}

TEST(Truncate, CutsAtTheLastWholeCharacterWithinTheBudget) {
  struct Case {
    std::string text;
    std::size_t n;
    std::string want;
  };
  const Case cases[] = {
      // 4-byte character (U+1F600) straddling the budget at every inner byte.
      {"ab\U0001F600c", 3, "ab..."},
      {"ab\U0001F600c", 5, "ab..."},
      {"ab\U0001F600c", 6, "ab\U0001F600..."},
      // 3-byte character.
      {"x\u2014yz", 2, "x..."},
      {"x\u2014yz", 4, "x\u2014..."},
      // An invalid byte is a character of its own and may be kept whole.
      {"a\xff"
       "bc",
       2, "a\xff..."},
      // A cut-short sequence at the end: each of its bytes stands alone.
      {"ab\xe2\x82zz", 3, "ab\xe2..."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(truncate(c.text, c.n), c.want) << c.n;
  }
  // 500 bytes of Cyrillic and one more letter: 250 letters fit, none is cut.
  const std::string cyr = [] {
    std::string s;
    for (int i = 0; i < 251; ++i) s += "Ж";
    return s;
  }();
  const std::string cut501 = truncate("x" + cyr, 500);
  EXPECT_EQ(cut501, "x" + cyr.substr(0, 498) + "...");
  EXPECT_EQ(codePointCount(cut501), 1u + 249u + 3u);
}

// ---------------------------------------------------------------- quotePSList

TEST(QuotePSList, QuotesEachNameAndDoublesInnerQuotes) {
  struct Case {
    std::vector<std::string> in;
    std::string want;
  };
  const Case cases[] = {
      {{"Discord", "it's"}, "'Discord','it''s'"},
      {{}, ""},
      {{"one"}, "'one'"},
      {{"a b", ""}, "'a b',''"},
      {{"''"}, "''''''"},
      {{"Steam.exe", "steamwebhelper"}, "'Steam.exe','steamwebhelper'"},
      // PowerShell also ends a single-quoted string at the typographic quotes.
      {{"it\u2019s", "\u2018x\u201B"}, "'it\u2019\u2019s','\u2018\u2018x\u201B\u201B'"},
      {{"\u201A; Remove-Item C:\\ -Recurse; \u201A"}, "'\u201A\u201A; Remove-Item C:\\ -Recurse; \u201A\u201A'"},
      // Other characters, invalid bytes included, pass through untouched.
      {{"\u201C\"\xff"}, "'\u201C\"\xff'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quotePSList(c.in), c.want) << c.want;
  }
}

// ---------------------------------------------------------------- formatAny

JsonAny number(double d) {
  JsonAny a;
  a.kind = JsonAny::Kind::Number;
  a.number = d;
  return a;
}

TEST(FormatAny, PrintsEachKindInItsDefaultForm) {
  JsonAny none;
  EXPECT_EQ(formatAny(none), "<nil>");

  JsonAny text;
  text.kind = JsonAny::Kind::Text;
  text.text = "4317 ";
  EXPECT_EQ(formatAny(text), "4317 ");

  JsonAny yes;
  yes.kind = JsonAny::Kind::Bool;
  yes.boolean = true;
  EXPECT_EQ(formatAny(yes), "true");
  yes.boolean = false;
  EXPECT_EQ(formatAny(yes), "false");

  struct Case {
    double in;
    const char* want;
  };
  const Case numbers[] = {
      {4317, "4317"},
      {4317.5, "4317.5"},
      {0, "0"},
      {-3, "-3"},
      {0.1, "0.1"},  // shortest form, not 0.1000000000000000055...
      {22631.4317, "22631.4317"},
      {4294967296.0, "4294967296"},  // beyond 32 bits, still an integer
      {1e20, "1e+20"},               // integral but beyond 64 bits: shortest form
  };
  for (const auto& c : numbers) {
    EXPECT_EQ(formatAny(number(c.in)), c.want) << c.want;
  }
}

// ---------------------------------------------------------------- decodeJsonRecord

struct Sample {
  bool Flag = false;
  std::string Name;
  JsonAny Any;
};

std::array<JsonField, 3> sampleFields(Sample& s) { return {{{"Flag", &s.Flag}, {"Name", &s.Name}, {"Any", &s.Any}}}; }

TEST(DecodeJsonRecord, BindsKeysExactlyOrIgnoringCase) {
  Sample s;
  auto f = sampleFields(s);
  ASSERT_EQ(decodeJsonRecord(R"({"flag":true,"NAME":"Тест","aNy":4317})", f), "");
  EXPECT_TRUE(s.Flag);
  EXPECT_EQ(s.Name, "Тест");
  EXPECT_EQ(s.Any.kind, JsonAny::Kind::Number);
  EXPECT_EQ(s.Any.number, 4317);
}

TEST(DecodeJsonRecord, ExactKeyBeatsAFieldThatOnlyMatchesIgnoringCase) {
  // Two fields whose names differ only in case: each exact key goes to its own field
  // even though the other field comes first in the table.
  std::string upper, lower;
  const std::array<JsonField, 2> f = {{{"Value", &upper}, {"value", &lower}}};
  ASSERT_EQ(decodeJsonRecord(R"({"value":"l","Value":"u"})", f), "");
  EXPECT_EQ(upper, "u");
  EXPECT_EQ(lower, "l");

  // A key matching neither exactly binds to the first field that matches ignoring case.
  std::string a, b;
  const std::array<JsonField, 2> g = {{{"Value", &a}, {"value", &b}}};
  ASSERT_EQ(decodeJsonRecord(R"({"VALUE":"x"})", g), "");
  EXPECT_EQ(a, "x");
  EXPECT_EQ(b, "");
}

TEST(DecodeJsonRecord, UnknownKeysMissingKeysAndNullsLeaveZeroValues) {
  Sample s;
  auto f = sampleFields(s);
  ASSERT_EQ(decodeJsonRecord(R"({"Other":[1,2,{"x":null}],"Flag":null,"Name":null,"Any":null})", f), "");
  EXPECT_FALSE(s.Flag);
  EXPECT_EQ(s.Name, "");
  EXPECT_EQ(s.Any.kind, JsonAny::Kind::None);

  Sample e;
  auto fe = sampleFields(e);
  ASSERT_EQ(decodeJsonRecord("{}", fe), "");
  EXPECT_FALSE(e.Flag);
  EXPECT_EQ(e.Name, "");
  EXPECT_EQ(formatAny(e.Any), "<nil>");
}

TEST(DecodeJsonRecord, AnyFieldKeepsNumberTextOrBoolean) {
  struct Case {
    const char* json;
    JsonAny::Kind kind;
    const char* printed;
  };
  const Case cases[] = {
      {R"({"Any":4317})", JsonAny::Kind::Number, "4317"},
      {R"({"Any":4317.25})", JsonAny::Kind::Number, "4317.25"},
      {R"({"Any":-1e3})", JsonAny::Kind::Number, "-1000"},
      {R"({"Any":"4317"})", JsonAny::Kind::Text, "4317"},
      {R"({"Any":"\u0418x"})", JsonAny::Kind::Text, "Иx"},
      {R"({"Any":false})", JsonAny::Kind::Bool, "false"},
      {R"({"Any":[1,"a"]})", JsonAny::Kind::Text, R"([1,"a"])"},
  };
  for (const auto& c : cases) {
    Sample s;
    auto f = sampleFields(s);
    ASSERT_EQ(decodeJsonRecord(c.json, f), "") << c.json;
    EXPECT_EQ(s.Any.kind, c.kind) << c.json;
    EXPECT_EQ(formatAny(s.Any), c.printed) << c.json;
  }
}

TEST(DecodeJsonRecord, RejectsWrongKindsAndAnythingButAnObject) {
  const char* bad[] = {
      R"({"Flag":"true"})",                 // text for a boolean
      R"({"Flag":1})",                      // number for a boolean
      R"({"Name":22631})",                  // number for a text
      R"({"Name":true})",                   // boolean for a text
      R"({"name":{"a":1}})",                // object for a text, bound ignoring case
      R"([{"Flag":true},{"Flag":false}])",  // several objects come as an array
      "NULL",
      "null",
      "",
      "42",
      R"("text")",
      R"({"Flag":true)",     // cut short
      R"({"Flag":true} x)",  // trailing garbage
      "{'Flag':true}",
  };
  for (const char* json : bad) {
    Sample s;
    auto f = sampleFields(s);
    EXPECT_NE(decodeJsonRecord(json, f), "") << json;
  }
}

// ---------------------------------------------------------------- runner hook

TEST(RunPowerShellHook, GetsScriptWithoutPrefixAndTrimsOutput) {
  test::FakePowerShell ps;
  ps.on("Get-Thing", 7s, "\u00A0 \r\n first line\r\nsecond  \r\n\t");
  ps.on("Fails", 5s, "  partial\r\n", "exit status 1");

  const PowerShellResult ok = runPowerShell("Get-Thing", 7s);
  EXPECT_EQ(ok.output, "first line\r\nsecond");
  EXPECT_EQ(ok.error, "");

  const PowerShellResult bad = runPowerShell("Fails", 5s);
  EXPECT_EQ(bad.output, "partial");
  EXPECT_EQ(bad.error, "exit status 1");

  ASSERT_EQ(ps.calls().size(), 2u);
  EXPECT_EQ(ps.calls()[0].script, "Get-Thing");
  EXPECT_EQ(ps.calls()[0].limit, 7s);
}

// An answer that ended normally but holds nothing (or only white space) is the
// error "no output", not an empty success; the output of every answer is cleaned.
TEST(RunPowerShellHook, NothingPrintedIsAnErrorAndOutputIsCleaned) {
  struct Case {
    const char* name;
    std::string output;
    std::string error;
    std::string wantOutput;
    std::string wantError;
  };
  const Case cases[] = {
      {"empty", "", "", "", "no output"},
      {"white space", " \r\n\t\u00A0\u2003\r\n", "", "", "no output"},
      {"timeout keeps its own error", "", "timeout", "", "timeout"},
      {"exit error keeps its own error", " ", "exit status 1", "", "exit status 1"},
      {"ordinary answer untouched", "Enabled\r\n", "", "Enabled", ""},
      {"lines and tabs stay", "a\tb\r\nc\nd", "", "a\tb\r\nc\nd", ""},
      {"ESC, NUL and DEL", "\x1b[31mTrue\x1b[0m\x7f"s + std::string(1, '\0'), "", "\uFFFD[31mTrue\uFFFD[0m\uFFFD\uFFFD",
       ""},
      {"C1 controls", "\u009b2J\u0085x", "",
       "\uFFFD"
       "2J\uFFFDx",
       ""},
      {"invalid UTF-8 byte by byte",
       "\xff\xc0\xaf"
       "ok\xe2\x82",
       "", "\uFFFD\uFFFD\uFFFDok\uFFFD\uFFFD", ""},
      {"only control characters are not nothing", "\x1b", "", "\uFFFD", ""},
      {"bidirectional overrides and isolates", "Avast\u202Eexe\u2066.txt\u2069", "", "Avast\uFFFDexe\uFFFD.txt\uFFFD",
       ""},
      {"bidirectional marks stay", "a\u200Fb", "", "a\u200Fb", ""},
      {"Cyrillic and U+FFFD itself pass", "Ж \uFFFD", "", "Ж \uFFFD", ""},
      // A byte order mark at the start goes before the trimming; anywhere else it stays.
      {"BOM before the answer", "\xEF\xBB\xBFTrue\r\n", "", "True", ""},
      {"BOM before white space and the answer", "\xEF\xBB\xBF \r\n5", "", "5", ""},
      {"BOM alone is nothing", "\xEF\xBB\xBF\r\n", "", "", "no output"},
      {"BOM with a runner error", "\xEF\xBB\xBFpartial", "timeout", "partial", "timeout"},
      {"BOM after white space stays", " \xEF\xBB\xBFTrue", "", "\xEF\xBB\xBFTrue", ""},
      {"a second BOM stays", "\xEF\xBB\xBF\xEF\xBB\xBFx", "", "\xEF\xBB\xBFx", ""},
  };
  for (const Case& c : cases) {
    test::FakePowerShell ps;
    ps.on("Get-Thing", 4s, c.output, c.error);
    const PowerShellResult r = runPowerShell("Get-Thing", 4s);
    EXPECT_EQ(r.output, c.wantOutput) << c.name;
    EXPECT_EQ(r.error, c.wantError) << c.name;
  }
}

// ---------------------------------------------------------------- psJSON

constexpr std::string_view kScript = "Get-Tpm | Select-Object TpmPresent";

struct PsJsonCase {
  const char* name;
  std::string output;
  std::string error;
  std::string want;  // expected error text; "*" means "some decoding error"
};

TEST(PsJSON, ErrorsAndNoData) {
  const PsJsonCase cases[] = {
      {"runner error wraps folded output", "Get-Tpm : Access denied\r\n  At line:1\r\n", "exit status 1",
       "exit status 1: Get-Tpm : Access denied At line:1"},
      {"runner error with no output ends in colon and space", "", "timeout", "timeout: "},
      {"runner error even with valid JSON", R"({"Flag":true})", "exit status 2", R"(exit status 2: {"Flag":true})"},
      {"empty output", "", "", "no data"},
      {"white space only is empty once trimmed", " \r\n ", "", "no data"},
      {"null", "null", "", "no data"},
      {"null with a line end", "null\r\n", "", "no data"},
      {"NULL is not null", "NULL", "", "*"},
      {"several objects", R"([{"Flag":true}])", "", "*"},
      {"wrong kind", R"({"Flag":"yes"})", "", "*"},
  };
  for (const auto& c : cases) {
    test::FakePowerShell ps;
    ps.onJSON(kScript, 6s, c.output, c.error);
    Sample s;
    auto f = sampleFields(s);
    const std::string err = psJSON(kScript, f, 6s);
    if (c.want == "*") {
      EXPECT_NE(err, "") << c.name;
      EXPECT_NE(err, "no data") << c.name;
    } else {
      EXPECT_EQ(err, c.want) << c.name;
    }
    EXPECT_EQ(ps.jsonCallCount(kScript), 1u) << c.name;
  }
}

// Strings decoded from a child are cleaned and kept on one line, so a value can
// neither drive the terminal nor forge lines of the report.
TEST(DecodeJsonRecord, DecodedTextIsCleanedAndOnOneLine) {
  struct Case {
    const char* json;
    std::string name;
    std::string any;
  };
  const Case cases[] = {
      {R"({"Name":"INTC","Any":"Pro"})", "INTC", "Pro"},
      {R"({"Name":"a\nState: forged","Any":"x\r\ny\rz"})", "a State: forged", "x y z"},
      {R"({"Name":"\u001b[2J\u0000\u009b","Any":"\u2028\u2029"})", "\uFFFD[2J\uFFFD\uFFFD", "  "},
      {R"({"Name":"tab\tstays","Any":["a\nb",{"k":"\u001b"}]})", "tab\tstays", R"(["a\nb",{"k":"\u001b"}])"},
      // Windows PowerShell 5.1's ConvertTo-Json escapes < > & ' (PowerShell 7 writes them as they are).
      {R"({"Name":"AT\u0026T \u003cR\u0027s\u003e","Any":"x"})", "AT&T <R's>", "x"},
      // ...and writes a date as "\/Date(ms)\/" (7: ISO 8601): the text stays as it came.
      {R"({"Name":"d","Any":"\/Date(1734220800000)\/"})", "d", "/Date(1734220800000)/"},
  };
  for (const Case& c : cases) {
    Sample s;
    auto f = sampleFields(s);
    ASSERT_EQ(decodeJsonRecord(c.json, f), "") << c.json;
    EXPECT_EQ(s.Name, c.name) << c.json;
    EXPECT_EQ(s.Any.text, c.any) << c.json;
  }
  // A decoder error quotes the input; it comes back clean too.
  Sample s;
  auto f = sampleFields(s);
  const std::string err = decodeJsonRecord("\xd0", f);
  EXPECT_NE(err, "");
  EXPECT_EQ(cleanText(err), err);
}

// Nesting is refused past 64 levels before anything is parsed, wherever it is;
// brackets inside strings are text.
TEST(DecodeJsonRecord, NestingDeeperThan64LevelsIsRefused) {
  const auto nested = [](int levels) {
    return std::string(static_cast<std::size_t>(levels), '[') + std::string(static_cast<std::size_t>(levels), ']');
  };
  Sample s;
  auto f = sampleFields(s);
  // The object itself is level 1.
  EXPECT_EQ(decodeJsonRecord("{\"Any\":" + nested(63) + "}", f), "");
  EXPECT_EQ(s.Any.text, nested(63));
  EXPECT_EQ(decodeJsonRecord("{\"Any\":" + nested(64) + "}", f), "JSON nested too deeply");
  EXPECT_EQ(decodeJsonRecord("{\"UBR\":" + nested(100000) + "}", f), "JSON nested too deeply");
  EXPECT_EQ(decodeJsonRecord(std::string(200000, '{'), f), "JSON nested too deeply");
  EXPECT_EQ(decodeJsonRecord("{\"Name\":\"" + std::string(1000, '[') + "\\\"\"}", f), "");
  EXPECT_EQ(s.Name, std::string(1000, '[') + "\"");

  // Through psJSON the check gets the same error.
  test::FakePowerShell ps;
  ps.onJSON(kScript, 6s, "{\"UBR\":" + nested(100000) + "}");
  EXPECT_EQ(psJSON(kScript, f, 6s), "JSON nested too deeply");
}

TEST(PsJSON, AppendsTheSuffixAndFillsTheRecord) {
  test::FakePowerShell ps;
  ps.onJSON(kScript, 6s, "{\"Flag\":true,\"Name\":\"INTC\"}\r\n");
  Sample s;
  auto f = sampleFields(s);
  ASSERT_EQ(psJSON(kScript, f, 6s), "");
  EXPECT_TRUE(s.Flag);
  EXPECT_EQ(s.Name, "INTC");
  ASSERT_EQ(ps.calls().size(), 1u);
  EXPECT_EQ(ps.calls()[0].script, "Get-Tpm | Select-Object TpmPresent | ConvertTo-Json -Compress -Depth 5");
  EXPECT_EQ(ps.calls()[0].limit, 6s);
}

// ---------------------------------------------------------------- isAdministrator

constexpr std::string_view kElevationScript = simpc::kAdminScript;

// What a failed query falls back on. POSIX has no such answer; Wine runs its user
// as a member of Administrators, so CheckTokenMembership must say yes there.
TEST(IsAdministrator, TheProcessTokenAnswersWhenTheQueryFails) {
#ifdef _WIN32
  EXPECT_TRUE(tokenIsAdministrator());
#else
  EXPECT_FALSE(tokenIsAdministrator());
#endif
  test::FakePowerShell ps;
  ps.on(kElevationScript, 4s, "", "timeout");
  EXPECT_EQ(isAdministrator(), tokenIsAdministrator());
}

TEST(IsAdministrator, AcceptsTrueOrFalseInAnyCaseAndAsksTheTokenOtherwise) {
  struct Case {
    std::string output;
    std::string error;
    bool want;
    std::string errorRecords = "";
  };
  const std::string refused =
      "Cannot invoke method. Method invocation is supported only on core types in this language mode.";
  const Case cases[] = {
      {"True", "", true},
      {"  True\r\n", "", true},
      {"true", "", true},
      {"TRUE", "", true},
      {"tRuE", "", true},
      {"\u00A0True\u2003", "", true},
      {"False", "", false},
      {"fALSE", "", false},
      // An answer that is neither word is none: the process token decides (false on
      // POSIX, and under Wine, whose CheckTokenMembership says yes, true).
      {"Truee", "", tokenIsAdministrator()},
      {"True\r\nTrue", "", tokenIsAdministrator()},
      {"yes", "", tokenIsAdministrator()},
      // A failed query is no answer either, whatever was printed. Nothing printed is
      // the runner's "no output" error.
      {"", "", tokenIsAdministrator()},
      {"True", "timeout", tokenIsAdministrator()},
      {"True", "exit status 1", tokenIsAdministrator()},
      {"False", "timeout", tokenIsAdministrator()},
      {"", "exit status 1", tokenIsAdministrator()},
      // Constrained Language Mode refuses the query's method calls: only error records.
      {"", "exit status 1", tokenIsAdministrator(), refused},
      {"", "", tokenIsAdministrator(), refused},
      // An error record beside the answer is not part of it.
      {"False", "", false, refused},
      {"True", "", true, "WARNING: something"},
  };
  for (const auto& c : cases) {
    test::FakePowerShell ps;
    ps.onStreams(kElevationScript, 4s, c.output, c.errorRecords, c.error);
    EXPECT_EQ(isAdministrator(), c.want) << "output [" << c.output << "] error [" << c.error << "] records ["
                                         << c.errorRecords << "]";
    EXPECT_EQ(ps.callCount(kElevationScript), 1u);
  }
}

// ---------------------------------------------------------------- language mode and error records

TEST(LanguageMode, ReadFromTheQuerysAnswer) {
  struct Case {
    std::string output;
    std::string error;
    LanguageMode want;
  };
  const Case cases[] = {
      {"FullLanguage", "", LanguageMode::Full},
      {" fulllanguage\r\n", "", LanguageMode::Full},
      {"ConstrainedLanguage", "", LanguageMode::Restricted},
      {"RestrictedLanguage", "", LanguageMode::Restricted},
      {"NoLanguage", "", LanguageMode::Restricted},
      {"ConstrainedLanguage", "exit status 1", LanguageMode::Unknown},
      {"", "timeout", LanguageMode::Unknown},
      {"", "", LanguageMode::Unknown},
      {"Constrained", "", LanguageMode::Unknown},
      {"FullLanguage\nFullLanguage", "", LanguageMode::Unknown},
  };
  for (const auto& c : cases) {
    test::FakePowerShell ps;
    ps.on(kLanguageModeScript, 4s, c.output, c.error);
    EXPECT_EQ(queryLanguageMode(), c.want) << "output [" << c.output << "] error [" << c.error << "]";
  }
  EXPECT_EQ(simpc::kLanguageModeScript, kLanguageModeScript);
}

// Only standard output is the answer. PowerShell's error records (standard error)
// are kept apart; once the call has failed they join the output, which then serves
// the technical data alone.
TEST(RunPowerShell, KeepsErrorRecordsApartFromTheAnswer) {
  struct Case {
    const char* name;
    std::string out, err, error;
    std::string wantOutput, wantNotes, wantError;
  };
  const std::string record =
      "Cannot set property. Property setting is supported only on core types in this "
      "language mode.\r\nAt line:1 char:1";
  const std::string recordTrimmed =
      "Cannot set property. Property setting is supported only on core types in this language mode.\r\nAt line:1 "
      "char:1";
  const Case cases[] = {
      {"an answer alone", "NOT FOUND\r\n", "", "", "NOT FOUND", "", ""},
      {"a record beside an answer", "NOT FOUND\r\n", record + "\r\n", "", "NOT FOUND", recordTrimmed, ""},
      {"only a record: no answer", "", record, "", recordTrimmed, recordTrimmed, std::string(kNoOutput)},
      {"only a record and a failed status", " \r\n", record, "exit status 1", recordTrimmed, recordTrimmed,
       "exit status 1"},
      {"a failed call keeps both for the technical data", "partial", record, "exit status 1",
       "partial\n" + recordTrimmed, recordTrimmed, "exit status 1"},
      {"control characters in a record are cleaned", "OK", "bad\x01record", "", "OK", "bad\uFFFDrecord", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakePowerShell ps;
    ps.onStreams(kScript, 6s, c.out, c.err, c.error);
    const PowerShellResult r = runPowerShell(kScript, 6s);
    EXPECT_EQ(r.output, c.wantOutput);
    EXPECT_EQ(r.notes, c.wantNotes);
    EXPECT_EQ(r.error, c.wantError);
    EXPECT_EQ(r.kind == RunError::None, c.wantError.empty());
  }
}

// Constrained Language Mode keeps PowerShell from writing UTF-8: its output comes in
// the console's code page, which the runner decodes. A Russian antivirus's name in
// code page 866 (a Russian Windows) and a maker's name in 850 arrive whole; UTF-8
// passes through. Outside Windows every console speaks UTF-8.
TEST(ConsoleCodePage, TextArrivesWhole) {
  struct Case {
    std::string bytes;
    unsigned codePage;
    std::string want;
  };
#ifdef _WIN32
  const Case cases[] = {
      {"\x80\xAD\xE2\xA8\xA2\xA8\xE0\xE3\xE1\x20\x8A\xA0\xE1\xAF\xA5\xE0\xE1\xAA\xAE\xA3\xAE", 866,
       "Антивирус Касперского"},
      {"Gigabyte T\x82"
       "cnica \x81",
       850, "Gigabyte Técnica ü"},
      {"NOT FOUND", 437, "NOT FOUND"},
      {"Антивирус", 65001, "Антивирус"},
  };
#else
  const Case cases[] = {
      {"Антивирус Касперского", 866, "Антивирус Касперского"},
      {"NOT FOUND", 437, "NOT FOUND"},
  };
  EXPECT_EQ(consoleCodePage(), 65001u);
#endif
  for (const Case& c : cases) EXPECT_EQ(fromCodePage(c.bytes, c.codePage), c.want) << c.codePage;
}

}  // namespace
}  // namespace kv
