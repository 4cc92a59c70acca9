// Comparing a check's result with the fields a test expects, in one language, and
// running a check over a table of canned PowerShell answers in both languages.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fake_powershell.h"
#include "run/app.h"

namespace kv {

// How a failed comparison prints the facts: each known one by its JSON word.
inline void PrintTo(const Facts& f, std::ostream* out) {
  const auto put = [out](const char* key, std::string_view word) {
    if (word != kUnknownWord) *out << key << '=' << word << ' ';
  };
  *out << "{ ";
  put("windows", factWord(f.windows));
  if (!f.windowsName.empty()) *out << "windowsName=\"" << f.windowsName << "\" ";
  put("secureBoot", factWord(f.secureBoot));
  put("tpm", factWord(f.tpm));
  put("tpm20", factWord(f.tpm20));
  put("testSigning", factWord(f.testSigning));
  put("kernelDebugging", factWord(f.kernelDebugging));
  put("driverSignatureChecks", factWord(f.driverSignatureChecks));
  put("dmaProtection", factWord(f.dmaProtection));
  put("vbsSupport", factWord(f.vbsSupport));
  put("kernelStackProtection", factWord(f.kernelStackProtection));
  put("vbs", factWord(f.vbs));
  put("memoryIntegrity", factWord(f.memoryIntegrity));
  *out << "}";
}

}  // namespace kv

namespace kv::test {

// The three translated fields of one outcome in one language.
struct Texts {
  std::string DetectedValue;
  std::string Explanation;
  std::string Recommendation;
};

// One outcome: both translations and the fields that are never translated.
struct Expected {
  std::string Status;
  Texts en;
  Texts ru;
  std::string Technical;
  bool RequiresAdmin = false;
  bool StateOn = false;  // the outcome says the state is on (the catalogue row's problem rule reads it)
  // The typed facts the check read; none for most outcomes. A Windows name given
  // stands for the shown value (DetectedValue) of each language.
  Facts facts = {};
};

inline App appFor(std::string_view lang, bool admin) {
  App app;
  app.lang = std::string(lang);
  app.admin = admin;
  return app;
}

// Every field the check fills, plus the three the scan fills later and the check
// must leave empty.
inline void expectResult(const CheckResult& r, const Expected& e, std::string_view lang) {
  const Texts& t = lang == "en" ? e.en : e.ru;
  EXPECT_EQ(statusText(r.Status), e.Status);
  EXPECT_EQ(r.DetectedValue, t.DetectedValue);
  EXPECT_EQ(r.Explanation, t.Explanation);
  EXPECT_EQ(r.Recommendation, t.Recommendation);
  EXPECT_EQ(r.Technical, e.Technical);
  EXPECT_EQ(r.RequiresAdmin, e.RequiresAdmin);
  EXPECT_EQ(r.StateOn, e.StateOn);
  Facts facts = e.facts;
  if (!facts.windowsName.empty()) facts.windowsName = t.DetectedValue;
  EXPECT_EQ(r.facts, facts);
  EXPECT_EQ(r.ID, "");
  EXPECT_EQ(r.Title, "");
  EXPECT_EQ(r.Category, "");
}

inline constexpr std::string_view kLanguages[] = {"en", "ru"};

// One case of a check's table: the answer its script gets and the outcome the check
// must give from it.
struct Row {
  const char* name;
  std::string output;  // what the "child" printed
  std::string error;   // runner error, "" for none
  Expected want;
};

// A script a check sends, as a table answers it.
struct RowScript {
  std::string_view script;
  std::chrono::seconds limit;
  bool json = false;  // sent through psJSON, which appends its suffix
};

// Gives `ps` an answer for `s`; returns the script as the runner receives it.
inline std::string answerScript(FakePowerShell& ps, const RowScript& s, const std::string& output,
                                const std::string& error = "") {
  if (s.json) {
    ps.onJSON(s.script, s.limit, output, error);
    return std::string(s.script) + std::string(kJsonSuffix);
  }
  ps.on(s.script, s.limit, output, error);
  return std::string(s.script);
}

// Runs a table of cases of any shape (each with a `name` and a `want`) in both
// languages, each on a fresh fake PowerShell: `arrange(ps, row)` gives it the row's
// answers and returns the scripts the check must send, in order; `check(row, lang)`
// runs the check. The result must equal `want` field by field, and the scripts sent
// must be exactly those.
template <class Rows, class Arrange, class Check>
void runCases(const Rows& rows, Arrange arrange, Check check) {
  for (const auto& row : rows) {
    for (std::string_view lang : kLanguages) {
      SCOPED_TRACE(std::string(row.name) + " [" + std::string(lang) + "]");
      FakePowerShell ps;
      const std::vector<std::string> sent = arrange(ps, row);
      expectResult(check(row, lang), row.want, lang);
      EXPECT_EQ(ps.scripts(), sent);
    }
  }
}

// The common table: each row answers the one script `s`, and the check sends it
// once and nothing else. `check` runs on a run context in each language, elevated
// when `admin`.
template <class Check>
void runRows(std::span<const Row> rows, const RowScript& s, Check check, bool admin = false) {
  runCases(
      rows,
      [&s](FakePowerShell& ps, const Row& row) {
        return std::vector<std::string>{answerScript(ps, s, row.output, row.error)};
      },
      [&check, admin](const Row&, std::string_view lang) { return check(appFor(lang, admin)); });
}

// A canned answer: what the "child" printed and the runner error ("" for none).
struct Answer {
  std::string output;
  std::string error;
};

// One case of a check that asks a fallback query after its first one: the first
// script's answer, the fallback's answer when the fallback must run (none: it must
// not be asked), and the outcome.
struct FallbackRow {
  const char* name;
  Answer primary;
  std::optional<Answer> fallback;
  Expected want;
};

// Runs a table of FallbackRows: the check sends `primary` first, then `fallback`
// exactly for the rows that answer it.
template <class Check>
void runFallbackRows(std::span<const FallbackRow> rows, const RowScript& primary, const RowScript& fallback,
                     Check check, bool admin = false) {
  runCases(
      rows,
      [&primary, &fallback](FakePowerShell& ps, const FallbackRow& row) {
        std::vector<std::string> sent{answerScript(ps, primary, row.primary.output, row.primary.error)};
        if (row.fallback) sent.push_back(answerScript(ps, fallback, row.fallback->output, row.fallback->error));
        return sent;
      },
      [&check, admin](const FallbackRow&, std::string_view lang) { return check(appFor(lang, admin)); });
}

}  // namespace kv::test
