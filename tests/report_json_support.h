// The report's JSON twin under test: the structure of schema version 1, checked in
// one place, and the comparison of a JSON report with its text twin, field by field.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unicode.h"
#include "results/results.h"
#include "test_support.h"

namespace kv::test {

using OrderedJson = nlohmann::ordered_json;

// Parses without throwing; a text that is not JSON fails the test and gives null.
inline OrderedJson parseJson(const std::string& text) {
  OrderedJson doc = OrderedJson::parse(text, nullptr, false);
  EXPECT_FALSE(doc.is_discarded()) << text;
  // A failed parse yields a discarded value; it is swapped for a default-constructed one, which is
  // null, so the is_object() assertions in the functions below stop on it cleanly.
  return doc.is_discarded() ? OrderedJson() : doc;
}

// The set drops the order of the keys, so comparing two of them tells only whether the same names
// are there; where order counts it is checked apart. A null gives an empty set. The iterator's
// key() throws on array elements, so callers assert is_object() first.
inline std::set<std::string> keysOf(const OrderedJson& object) {
  std::set<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.insert(it.key());
  return keys;
}

// Signed and unsigned integers both pass, 3.0 and -1 do not. The kind is tested first because
// get() throws on a value that is not a number.
inline bool isCount(const OrderedJson& value) { return value.is_number_integer() && value.get<long long>() >= 0; }

// Schema version 1: the keys, their kinds and the rules between them.
inline void expectSchemaV1(const OrderedJson& doc) {
  // ASSERT guards what later lines rely on, EXPECT what they can do without. A failed ASSERT
  // returns from this function only: the calling test runs on unless it looks for the failure
  // itself.
  ASSERT_TRUE(doc.is_object());
  // An empty object has no first element, so begin().key() below may only run after this.
  ASSERT_FALSE(doc.empty());
  // Being first means something only because ordered_json keeps the keys as they stood in the
  // text; the plain json type would sort them.
  EXPECT_EQ(doc.begin().key(), "line");
  std::set<std::string> keys = {"line",    "schema",   "program", "time",  "language", "administrator",
                                "summary", "problems", "checks",  "facts", "support",  "powershell_restricted"};
  // Present when known: the scan's length (a whole run), the PC's name (on request).
  for (const char* optional : {"readiness", "scan_seconds", "computer"}) {
    // An optional key joins the expected set only when the document has it, so the comparison
    // below accepts it present or absent and still refuses a key that is not listed.
    if (doc.contains(optional)) keys.insert(optional);
  }
  // doc is const, and operator[] on a const object has no defined result for a missing key. This
  // assertion is what allows the plain doc["..."] lookups below; the nested objects get the same
  // treatment.
  ASSERT_EQ(keysOf(doc), keys);
  if (doc.contains("scan_seconds")) {
    EXPECT_TRUE(doc["scan_seconds"].is_number());
    EXPECT_GE(doc["scan_seconds"].get<double>(), 0.0);
  }

  ASSERT_TRUE(doc["line"].is_string());
  const std::string line = doc["line"].get<std::string>();
  EXPECT_LE(codePointCount(line), kPasteLineLimit);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  // rfind with position 0 can match only at the very start, so this is a "starts with" test.
  // readTextReport uses the same form for its labels.
  EXPECT_EQ(line.rfind("KVOR ", 0), 0u) << line;

  // The kind is checked apart from the value because the library compares numbers across kinds:
  // 1.0 would equal 1.
  EXPECT_TRUE(doc["schema"].is_number_integer());
  EXPECT_EQ(doc["schema"], 1);
  ASSERT_TRUE(doc["program"].is_object());
  EXPECT_EQ(keysOf(doc["program"]), (std::set<std::string>{"name", "version"}));
  EXPECT_TRUE(doc["program"]["name"].is_string());
  EXPECT_TRUE(doc["program"]["version"].is_string());
  ASSERT_TRUE(doc["time"].is_string());
  // regex_match has to cover the whole string: 2025-03-14T09:26:53+03:00 passes, while fractions
  // of a second or a missing offset fail. Only the shape is checked, not whether the month or hour
  // exists.
  EXPECT_TRUE(std::regex_match(doc["time"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))")))
      << doc["time"];
  ASSERT_TRUE(doc["language"].is_string());
  EXPECT_TRUE(doc["language"] == "en" || doc["language"] == "ru") << doc["language"];
  EXPECT_TRUE(doc["administrator"].is_boolean());
  EXPECT_TRUE(doc["powershell_restricted"].is_boolean());

  const OrderedJson& checks = doc["checks"];
  ASSERT_TRUE(checks.is_array());
  const std::set<std::string> checkKeys = {"id",    "category",    "title",          "status",
                                           "state", "explanation", "recommendation", "technical"};
  // Tallies the checks by status and gathers their ids, so that the summary and the problem list
  // further down can be held against the checks themselves.
  std::map<std::string, long long> counted;
  std::set<std::string> ids;
  for (const OrderedJson& check : checks) {
    ASSERT_TRUE(check.is_object());
    ASSERT_EQ(keysOf(check), checkKeys);
    std::vector<std::string> order;
    for (auto it = check.begin(); it != check.end(); ++it) {
      order.push_back(it.key());
      EXPECT_TRUE(it.value().is_string()) << it.key();
    }
    // The key sets are already known to be equal; this adds the order, which is part of the schema
    // inside each check.
    EXPECT_EQ(order, (std::vector<std::string>{"id", "category", "title", "status", "state", "explanation",
                                               "recommendation", "technical"}));
    const std::string status = check["status"].get<std::string>();
    EXPECT_TRUE(status == "OK" || status == "WARN" || status == "ERROR" || status == "INFO") << status;
    ++counted[status];
    ids.insert(check["id"].get<std::string>());
  }

  const OrderedJson& summary = doc["summary"];
  ASSERT_TRUE(summary.is_object());
  ASSERT_EQ(keysOf(summary), (std::set<std::string>{"total", "OK", "WARN", "ERROR", "INFO"}));
  for (auto it = summary.begin(); it != summary.end(); ++it) EXPECT_TRUE(isCount(it.value())) << it.key();
  EXPECT_EQ(summary["total"], checks.size());
  // counted[status] creates a zero for a status no check had, so the summary must then say 0.
  // Checks with OK, WARN, OK need total 3, OK 2, WARN 1, ERROR 0 and INFO 0.
  for (const char* status : {"OK", "WARN", "ERROR", "INFO"}) EXPECT_EQ(summary[status], counted[status]) << status;

  const OrderedJson& problems = doc["problems"];
  ASSERT_TRUE(problems.is_array());
  long long number = 0;
  for (const OrderedJson& problem : problems) {
    ASSERT_TRUE(problem.is_object());
    ASSERT_EQ(keysOf(problem), (std::set<std::string>{"number", "id"}));
    // Raised before the comparison, so the numbers must run 1, 2, 3 in list order, without gaps or
    // repeats.
    EXPECT_EQ(problem["number"], ++number);
    ASSERT_TRUE(problem["id"].is_string());
    // count() on a set is 0 or 1: each problem must point at the id of a check listed above.
    EXPECT_EQ(ids.count(problem["id"].get<std::string>()), 1u) << problem["id"];
  }

  // Each typed fact by its fixed key, as one of its fixed words.
  const std::map<std::string, std::set<std::string>> factWords = {
      {"windows", {"10", "11"}},
      {"secure_boot", {"on", "off", "not supported"}},
      {"tpm", {"ready", "not ready", "absent", "present", "not found"}},
      {"tpm_2_0", {"present", "not working", "1.2 only", "none"}},
      {"test_signing", {"on", "off"}},
      {"kernel_debugging", {"on", "off"}},
      {"driver_signature_checks", {"on", "off"}},
      {"dma_protection", {"available", "not available"}},
      {"vbs_support", {"available", "not available"}},
      {"kernel_dma_protection", {"on", "off"}},
      {"kernel_stack_protection", {"running", "not running"}},
      {"vbs", {"off", "configured", "running"}},
      {"memory_integrity", {"off", "configured", "running"}},
  };
  const OrderedJson& facts = doc["facts"];
  ASSERT_TRUE(facts.is_object());
  std::set<std::string> factKeys;
  // The expected keys come from the table itself, so a fact added there is covered by both the key
  // check and the word check. "conflicts" is added by hand because it is an array, not a word.
  for (const auto& [key, words] : factWords) factKeys.insert(key);
  factKeys.insert("conflicts");
  ASSERT_EQ(keysOf(facts), factKeys);
  // The contradictions found, each a text naming two facts.
  ASSERT_TRUE(facts["conflicts"].is_array());
  for (const OrderedJson& conflict : facts["conflicts"]) {
    ASSERT_TRUE(conflict.is_string());
    EXPECT_NE(conflict.get<std::string>().find("; "), std::string::npos) << conflict;
  }
  for (const auto& [key, words] : factWords) {
    ASSERT_TRUE(facts[key].is_string()) << key;
    const std::string word = facts[key].get<std::string>();
    // "unknown" is allowed for every fact here and therefore left out of the table's word lists.
    EXPECT_TRUE(word == "unknown" || words.count(word) == 1) << key << ": " << word;
  }

  // The support facts by their fixed keys: texts from the PC, "unknown" when unread.
  const OrderedJson& support = doc["support"];
  ASSERT_TRUE(support.is_object());
  ASSERT_EQ(keysOf(support),
            (std::set<std::string>{"bios_mode", "system_maker", "system_model", "board_maker", "board_model",
                                   "bios_version", "bios_date", "tpm_manufacturer", "tpm_firmware_version"}));
  for (auto it = support.begin(); it != support.end(); ++it) {
    ASSERT_TRUE(it.value().is_string()) << it.key();
    EXPECT_FALSE(it.value().get<std::string>().empty()) << it.key();
  }
  const std::string mode = support["bios_mode"].get<std::string>();
  EXPECT_TRUE(mode == "UEFI" || mode == "legacy" || mode == "unknown") << mode;
  const std::string date = support["bios_date"].get<std::string>();
  EXPECT_TRUE(date == "unknown" || std::regex_match(date, std::regex(R"(\d{4}-\d\d-\d\d)"))) << date;

  if (doc.contains("readiness")) {
    const OrderedJson& readiness = doc["readiness"];
    ASSERT_TRUE(readiness.is_array());
    // With no readiness to tell, the key has to be absent; an empty array fails.
    EXPECT_FALSE(readiness.empty());
    for (const OrderedJson& entry : readiness) {
      ASSERT_TRUE(entry.is_object());
      ASSERT_EQ(keysOf(entry), (std::set<std::string>{"name", "kind", "verdict", "blocking", "depends", "scope",
                                                      "reported", "caveats", "notes"}));
      EXPECT_TRUE(entry["name"].is_string());
      EXPECT_TRUE(entry["kind"] == "anti-cheat" || entry["kind"] == "game") << entry["kind"];
      EXPECT_TRUE(entry["verdict"].is_string());
      EXPECT_TRUE(entry["reported"].is_boolean());
      // These four are plain lists of texts. "depends" is checked apart below because its elements
      // are objects that pair a scope with a list of facts.
      for (const char* list : {"blocking", "scope", "caveats", "notes"}) {
        ASSERT_TRUE(entry[list].is_array()) << list;
        for (const OrderedJson& text : entry[list]) EXPECT_TRUE(text.is_string()) << list;
      }
      ASSERT_TRUE(entry["depends"].is_array());
      for (const OrderedJson& scoped : entry["depends"]) {
        EXPECT_TRUE(scoped["scope"].is_string());
        EXPECT_TRUE(scoped["facts"].is_array());
      }
    }
  }
}

// What the text report holds, read back from its lines.
struct TextReportEntry {
  std::string status, title, id;
  std::map<std::string, std::string> fields;  // by label: "State: " and the others
};
// The counts stand in the order total, OK, WARN, ERROR, INFO, which expectMatchesTextReport
// repeats in its own list. A count left at -1 was not read, and since no real count is negative it
// cannot match by chance.
struct TextReport {
  std::string line, version, time, administrator;
  int counts[5] = {-1, -1, -1, -1, -1};
  std::vector<std::pair<int, std::string>> problems;  // number, label
  std::vector<TextReportEntry> entries;
};

// The field labels carry their closing colon and space, so cutting a label off leaves the bare
// value. The two section headings are compared with whole lines instead. The order of fields must
// stay as it is: expectMatchesTextReport pairs them with JSON keys by index.
struct ReportLabels {
  const char* version;
  const char* time;
  const char* administrator;
  const char* summary;  // the Summary line's start, before its numbers
  const char* attention;
  const char* all;
  std::vector<std::string> fields;  // state, explanation, recommendation, technical
};

// Both tables are function statics, so the returned reference stays valid for the whole run. Any
// language other than "en", an empty one included, gets the Russian labels.
inline const ReportLabels& reportLabels(std::string_view lang) {
  static const ReportLabels en{"Version: ",
                               "Time: ",
                               "Administrator: ",
                               "Summary: checked ",
                               "ITEMS REQUIRING ATTENTION",
                               "ALL RESULTS",
                               {"State: ", "Explanation: ", "Recommendation: ", "Technical data: "}};
  static const ReportLabels ru{"Версия: ",
                               "Время: ",
                               "Права администратора: ",
                               "Сводка: проверено ",
                               "ПУНКТЫ, ТРЕБУЮЩИЕ ВНИМАНИЯ",
                               "ВСЕ РЕЗУЛЬТАТЫ",
                               {"Состояние: ", "Пояснение: ", "Рекомендация: ", "Технические данные: "}};
  return lang == "en" ? en : ru;
}

// Reads the text report. A line of the full list that starts with none of the
// labels continues the field above it (a text that spans lines).
inline TextReport readTextReport(const std::string& text, std::string_view lang) {
  const ReportLabels& labels = reportLabels(lang);
  const std::vector<std::string> lines = splitLines(text);
  TextReport out;
  // A line without its label comes back with "?" in front, so the comparison fails and the message
  // shows the line as it was: "Version: 1.2" gives "1.2", but "Ver 1.2" gives "?Ver 1.2".
  const auto after = [](const std::string& line, std::string_view label) {
    return line.rfind(label, 0) == 0 ? line.substr(label.size()) : "?" + line;
  };
  // The header is read by fixed position, so a text this short returns the empty report, with
  // counts of -1, rather than indexing past the end.
  if (lines.size() < 7) return out;
  out.line = lines[1];
  out.version = after(lines[2], labels.version);
  out.time = after(lines[3], labels.time);
  out.administrator = after(lines[4], labels.administrator);
  // The five numbers of the Summary line, in order, after its label: the first line
  // after the header block (the PC's name and the scan's length may stand in it).
  std::size_t at = 5;
  while (at < lines.size() && !lines[at - 1].empty()) ++at;
  // The loop above stops just past the first empty line from index 4 on. With the empty line at 5,
  // at becomes 6; with two extra header lines and the empty line at 7, it becomes 8.
  if (at < lines.size() && lines[at].rfind(labels.summary, 0) == 0) {
    const std::string& summaryLine = lines[at];
    int found = 0;
    // The loop header has no step: i moves one byte over a non-digit, or past a whole run of
    // digits once its number is stored. The words between the numbers, in either language, are
    // therefore skipped.
    for (std::size_t i = 0; i < summaryLine.size() && found < 5;) {
      if (summaryLine[i] < '0' || summaryLine[i] > '9') {
        ++i;
        continue;
      }
      std::size_t end = i;
      while (end < summaryLine.size() && summaryLine[end] >= '0' && summaryLine[end] <= '9') ++end;
      out.counts[found++] = std::stoi(summaryLine.substr(i, end - i));
      i = end;
    }
  }
  enum { kNone, kAttention, kAll } section = kNone;
  // Where a continuation line goes; null means no result is open. It points into the fields map of
  // the last entry: adding map keys leaves it valid, but push_back on entries may move them, so it
  // is set anew right after each one.
  std::string* lastField = nullptr;
  for (const std::string& line : lines) {
    if (line == labels.attention) {
      section = kAttention;
      continue;
    }
    if (line == labels.all) {
      section = kAll;
      continue;
    }
    if (section == kAttention) {
      // "[n] label"
      const std::size_t close = line.find("] ");
      // Takes "[12] TPM status" apart: close is 3, the number is the two characters from 1, the
      // label starts at 5. Only digits may stand between the brackets, and close > 1 refuses "[]
      // ", on which stoi would throw.
      if (line.size() > 1 && line[0] == '[' && close != std::string::npos && close > 1 &&
          line.find_first_not_of("0123456789", 1) == close) {
        out.problems.emplace_back(std::stoi(line.substr(1, close - 1)), line.substr(close + 2));
      }
    } else if (section == kAll) {
      if (line.empty()) {
        lastField = nullptr;
        continue;
      }
      const std::size_t close = line.find("] ");
      const std::size_t open = line.rfind(" (");
      // A result may start only while none is open, so a continuation line that merely looks like
      // a heading stays in its field. The last " (" is used, so a title may have parentheses:
      // "[OK] RAM (total) (system.ram)" gives close 3, open 16, an 11-character title "RAM
      // (total)" and the id "system.ram".
      if (lastField == nullptr && line[0] == '[' && close != std::string::npos && open != std::string::npos &&
          line.back() == ')') {
        TextReportEntry entry;
        entry.status = line.substr(1, close - 1);
        entry.title = line.substr(close + 2, open - close - 2);
        entry.id = line.substr(open + 2, line.size() - open - 3);
        out.entries.push_back(entry);
        // Marks the result as open and catches unlabelled lines that come before its first field.
        // No label equals "header", so this text is never compared.
        lastField = &out.entries.back().fields["header"];
        continue;
      }
      // Lines between the section heading and the first result belong to nothing and are passed
      // over.
      if (out.entries.empty()) continue;
      bool labelled = false;
      for (const std::string& label : labels.fields) {
        if (line.rfind(label, 0) == 0) {
          lastField = &out.entries.back().fields[label];
          *lastField = line.substr(label.size());
          labelled = true;
          break;
        }
      }
      // Puts back the line break that splitting took away: "Line one" followed by "line two"
      // becomes one value again, as the JSON holds it. After an empty line lastField is null and
      // unlabelled text is dropped.
      if (!labelled && lastField != nullptr) *lastField += "\n" + line;
    }
  }
  return out;
}

// The JSON report says what its text twin says: header, counts, problems and every
// result with every field (a field the text leaves out is empty in the JSON).
inline void expectMatchesTextReport(const OrderedJson& doc, const std::string& text) {
  ASSERT_TRUE(doc.is_object());
  // These are the keys read below from a const object, so they must exist. The facts, support and
  // readiness parts are not compared with the text here.
  for (const char* key : {"line", "program", "time", "language", "administrator", "summary", "problems", "checks"}) {
    ASSERT_TRUE(doc.contains(key)) << key;
  }
  // The document's own language picks the labels, so a text in the other language fails on its
  // header lines.
  const std::string lang = doc.value("language", "");
  const TextReport report = readTextReport(text, lang);
  const ReportLabels& labels = reportLabels(lang);
  EXPECT_EQ(doc["line"], report.line);
  EXPECT_EQ(doc["program"]["version"], report.version);
  EXPECT_EQ(doc["time"], report.time);
  // dump() writes a boolean as true or false, the very words the text must hold; a JSON string
  // would keep its quotes and not match.
  EXPECT_EQ(doc["administrator"].dump(), report.administrator);
  const char* const statuses[] = {"total", "OK", "WARN", "ERROR", "INFO"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(doc["summary"][statuses[i]], report.counts[i]) << statuses[i];

  const OrderedJson& checks = doc["checks"];
  // Both lists are walked by one index below, so the sizes must agree first, and the results must
  // stand in the same order.
  ASSERT_EQ(checks.size(), report.entries.size());
  std::map<std::string, std::string> titles;
  for (std::size_t i = 0; i < checks.size(); ++i) {
    const OrderedJson& check = checks[i];
    const TextReportEntry& entry = report.entries[i];
    SCOPED_TRACE(entry.id);
    EXPECT_EQ(check["id"], entry.id);
    EXPECT_EQ(check["title"], entry.title);
    EXPECT_EQ(check["status"], entry.status);
    const char* const keys[] = {"state", "explanation", "recommendation", "technical"};
    for (std::size_t f = 0; f < 4; ++f) {
      // A label missing from the text means the JSON value must be an empty string, not that the
      // field goes unchecked.
      const auto it = entry.fields.find(labels.fields[f]);
      EXPECT_EQ(check[keys[f]], it == entry.fields.end() ? "" : it->second) << keys[f];
    }
    // The text names a problem by its title and the JSON by its id; this map joins the two for the
    // last loop.
    titles[check["id"].get<std::string>()] = check["title"].get<std::string>();
  }

  const OrderedJson& problems = doc["problems"];
  ASSERT_EQ(problems.size(), report.problems.size());
  for (std::size_t i = 0; i < problems.size(); ++i) {
    EXPECT_EQ(problems[i]["number"], report.problems[i].first);
    // An id that no check has looks up as an empty title, which then differs from the label in the
    // text.
    EXPECT_EQ(titles[problems[i]["id"].get<std::string>()], report.problems[i].second);
  }
}

}  // namespace kv::test
