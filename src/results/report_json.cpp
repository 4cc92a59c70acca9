// The report's JSON twin: the same facts as the text report, for support tools that
// merge reports from many PCs. docs/support.md lists the fields of schema version 1.
#include <algorithm>
#include <array>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unicode.h"
#include "results/results.h"

namespace kv {

namespace {

// Keys keep the order they are written in: "line" first.
using Json = nlohmann::ordered_json;

// Every text goes out valid UTF-8 without control characters other than tab, CR
// and LF, as the report's texts came in.
std::string clean(std::string_view text) { return cleanText(text); }

// One entry of "checks", field by field, in this order.
struct CheckField {
  std::string_view key;
  std::string (*get)(const CheckResult&);
};
constexpr std::array<CheckField, 8> kCheckFields = {{
    {"id", [](const CheckResult& r) { return r.ID; }},
    {"category", [](const CheckResult& r) { return r.Category; }},
    {"title", [](const CheckResult& r) { return r.Title; }},
    {"status", [](const CheckResult& r) { return statusText(r); }},
    {"state", [](const CheckResult& r) { return r.DetectedValue; }},
    {"explanation", [](const CheckResult& r) { return r.Explanation; }},
    {"recommendation", [](const CheckResult& r) { return r.Recommendation; }},
    {"technical", [](const CheckResult& r) { return r.Technical; }},
}};

Json texts(const std::vector<std::string>& list) {
  Json out = Json::array();
  for (const std::string& text : list) out.push_back(clean(text));
  return out;
}

Json checkEntry(const CheckResult& r) {
  Json entry = Json::object();
  for (const CheckField& field : kCheckFields) entry[std::string(field.key)] = clean(field.get(r));
  return entry;
}

// The "facts" object, key by key, in this order: each typed fact of the scan as a
// fixed English word, "unknown" when it was not read.
struct FactField {
  std::string_view key;
  std::string_view (*get)(const Facts&);
};
constexpr std::array<FactField, 13> kFactFields = {{
    {"windows", [](const Facts& f) { return factWord(f.windows); }},
    {"secure_boot", [](const Facts& f) { return factWord(f.secureBoot); }},
    {"tpm", [](const Facts& f) { return factWord(f.tpm); }},
    {"tpm_2_0", [](const Facts& f) { return factWord(f.tpm20); }},
    {"test_signing", [](const Facts& f) { return factWord(f.testSigning); }},
    {"kernel_debugging", [](const Facts& f) { return factWord(f.kernelDebugging); }},
    {"driver_signature_checks", [](const Facts& f) { return factWord(f.driverSignatureChecks); }},
    {"dma_protection", [](const Facts& f) { return factWord(f.dmaProtection); }},
    {"vbs_support", [](const Facts& f) { return factWord(f.vbsSupport); }},
    {"kernel_dma_protection", [](const Facts& f) { return factWord(f.kernelDmaProtection); }},
    {"kernel_stack_protection", [](const Facts& f) { return factWord(f.kernelStackProtection); }},
    {"vbs", [](const Facts& f) { return factWord(f.vbs); }},
    {"memory_integrity", [](const Facts& f) { return factWord(f.memoryIntegrity); }},
}};

}  // namespace

std::string statusText(const CheckResult& r) { return std::string(statusText(r.Status)); }

std::string buildReportJson(const App& app, const LocalTime& now, const std::vector<ReadinessEntry>& readiness) {
  Json doc = Json::object();
  const Findings& found = app.findings;
  doc["line"] = clean(found.pasteLine);
  doc["schema"] = kReportSchemaVersion;
  Json program = Json::object();
  program["name"] = clean(kProductName);
  program["version"] = clean(kVersionText);
  doc["program"] = std::move(program);
  doc["time"] = rfc3339(now);
  doc["language"] = clean(app.lang);
  doc["administrator"] = app.admin;
  doc["powershell_restricted"] = app.powershellRestricted;
  if (!app.computerName.empty()) doc["computer"] = clean(app.computerName);
  // Tenths of a second, as the text report writes them.
  if (app.scanSeconds) doc["scan_seconds"] = std::round(std::max(*app.scanSeconds, 0.0) * 10) / 10;

  const Summary s = summary(app);
  Json counts = Json::object();
  counts["total"] = s.total;
  counts["OK"] = s.ok;
  counts["WARN"] = s.warn;
  counts["ERROR"] = s.error;
  counts["INFO"] = s.info;
  doc["summary"] = std::move(counts);

  Json problems = Json::array();
  int number = 0;
  for (const ProblemItem& item : found.problems) {
    Json entry = Json::object();
    entry["number"] = ++number;
    entry["id"] = clean(item.Result.ID);
    problems.push_back(std::move(entry));
  }
  doc["problems"] = std::move(problems);

  Json checks = Json::array();
  for (const CheckResult& r : app.results) checks.push_back(checkEntry(r));
  doc["checks"] = std::move(checks);

  const Facts& facts = found.facts;
  Json factsObject = Json::object();
  for (const FactField& field : kFactFields) factsObject[std::string(field.key)] = std::string(field.get(facts));
  factsObject["conflicts"] = facts.conflicts;
  doc["facts"] = std::move(factsObject);

  // What support asks for beyond the checks, each "unknown" when it was not read.
  Json support = Json::object();
  for (const SupportField& field : kSupportFields) {
    const std::string value = field.get(app.support);
    support[std::string(field.key)] = value.empty() ? std::string(kUnknownWord) : clean(value);
  }
  doc["support"] = std::move(support);

  if (!readiness.empty()) {
    Json list = Json::array();
    for (const ReadinessEntry& r : readiness) {
      Json entry = Json::object();
      entry["name"] = clean(r.name);
      entry["kind"] = clean(r.kind);
      entry["verdict"] = clean(r.verdict);
      entry["blocking"] = texts(r.blocking);
      Json scoped = Json::array();
      for (const ReadinessEntry::Scoped& s : r.scoped) {
        Json one = Json::object();
        one["scope"] = clean(s.scope);
        one["facts"] = texts(s.facts);
        scoped.push_back(std::move(one));
      }
      entry["depends"] = std::move(scoped);
      entry["scope"] = texts(r.scope);
      entry["reported"] = r.reported;
      entry["caveats"] = texts(r.caveats);
      entry["notes"] = texts(r.notes);
      list.push_back(std::move(entry));
    }
    doc["readiness"] = std::move(list);
  }

  // Cleaned texts are valid UTF-8; "replace" only keeps dump from throwing, ever.
  return doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace kv
