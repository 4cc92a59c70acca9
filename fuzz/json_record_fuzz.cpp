// Fuzzes the decoding of ConvertTo-Json output into records, and psJSON around it.
//
// The input is taken as PowerShell's answer. Properties:
// - decodeJsonRecord never throws;
// - it succeeds exactly when nlohmann accepts the text as one JSON object whose
//   bound keys all hold a value of their field's kind (or null);
// - on success every field holds what nlohmann read for the keys bound to it, in
//   document order: the exact name first, otherwise a name equal under case folding;
// - arrays and objects nested deeper than 64 levels (counted by nlohmann's own
//   reader) give the error "JSON nested too deeply", and nothing else does;
// - texts in the record are what nlohmann read, cleaned (cleanText) and with line
//   breaks folded, and every error text is clean;
// - numbers kept in an any-field print (formatAny) to a text that reads back to the
//   same double;
// - psJSON cleans and trims the answer, turns "" and "null" into "no data", wraps
//   a runner error as "<error>: <oneLine(output)>" and otherwise decodes exactly
//   like decodeJsonRecord.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fuzz_support.h"
#include "platform/unicode.h"
#include "powershell/json_record.h"
#include "powershell/runner.h"
#include "powershell/text.h"

namespace kv::fuzz {
namespace {

using Json = nlohmann::ordered_json;

// Field names from the real records, plus two that differ only in letter case (the
// exact match must win over the folded one) and a one-letter name that the Kelvin
// sign U+212A folds to.
struct Record {
  bool tpmPresent = false;
  bool tpmReady = false;
  std::string manufacturer;
  std::string productName;
  std::string name;
  JsonAny nameAny;
  JsonAny ubr;
  JsonAny k;
};

constexpr std::size_t kFieldCount = 8;

std::array<JsonField, kFieldCount> fieldsOf(Record& r) {
  return {{
      {"TpmPresent", &r.tpmPresent},
      {"TpmReady", &r.tpmReady},
      {"ManufacturerIdTxt", &r.manufacturer},
      {"ProductName", &r.productName},
      {"Name", &r.name},
      {"NAME", &r.nameAny},
      {"UBR", &r.ubr},
      {"k", &r.k},
  }};
}

bool sameAny(const JsonAny& a, const JsonAny& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case JsonAny::Kind::None: return true;
    case JsonAny::Kind::Bool: return a.boolean == b.boolean;
    case JsonAny::Kind::Text: return a.text == b.text;
    case JsonAny::Kind::Number: return std::memcmp(&a.number, &b.number, sizeof a.number) == 0;
  }
  return false;
}

bool sameRecord(const Record& a, const Record& b) {
  return a.tpmPresent == b.tpmPresent && a.tpmReady == b.tpmReady && a.manufacturer == b.manufacturer &&
         a.productName == b.productName && a.name == b.name && sameAny(a.nameAny, b.nameAny) && sameAny(a.ubr, b.ubr) &&
         sameAny(a.k, b.k);
}

std::string childText(const std::string& s) { return foldLineBreaks(cleanText(s)); }

// The deepest nesting of arrays and objects in a document nlohmann accepts, read
// through its own event interface.
struct DepthCounter : nlohmann::json_sax<Json> {
  int depth = 0;
  int deepest = 0;
  bool open() {
    deepest = std::max(deepest, ++depth);
    return true;
  }
  bool close() {
    --depth;
    return true;
  }
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return open(); }
  bool key(string_t&) override { return true; }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

// What the record should hold after decoding, worked out from nlohmann's own view
// of the document. Returns false when decoding should fail.
bool expectedRecord(std::string_view text, Record& want) {
  if (!Json::accept(text.begin(), text.end())) return false;
  const Json doc = Json::parse(text.begin(), text.end());
  if (!doc.is_object()) return false;
  const auto fields = fieldsOf(want);
  for (const auto& [key, value] : doc.items()) {
    const JsonField* bound = nullptr;
    for (const JsonField& f : fields) {
      if (f.name == key) {
        bound = &f;
        break;
      }
    }
    if (bound == nullptr) {
      for (const JsonField& f : fields) {
        if (equalFold(f.name, key)) {
          bound = &f;
          break;
        }
      }
    }
    if (bound == nullptr) continue;

    if (auto* b = std::get_if<bool*>(&bound->target)) {
      // null leaves a boolean or text field as it is.
      if (value.is_null()) continue;
      if (!value.is_boolean()) return false;
      **b = value.get<bool>();
    } else if (auto* s = std::get_if<std::string*>(&bound->target)) {
      if (value.is_null()) continue;
      if (!value.is_string()) return false;
      **s = childText(value.get<std::string>());
    } else {
      // An any-field takes every value, null included (it becomes "nothing").
      JsonAny& a = *std::get<JsonAny*>(bound->target);
      a = JsonAny{};
      if (value.is_boolean()) {
        a.kind = JsonAny::Kind::Bool;
        a.boolean = value.get<bool>();
      } else if (value.is_number()) {
        a.kind = JsonAny::Kind::Number;
        a.number = value.get<double>();
      } else if (value.is_string()) {
        a.kind = JsonAny::Kind::Text;
        a.text = childText(value.get<std::string>());
      } else if (value.is_structured()) {
        a.kind = JsonAny::Kind::Text;
        a.text = childText(value.dump(-1, ' ', false, Json::error_handler_t::replace));
      }
    }
  }
  return true;
}

// Whether two keys of the outer object, as written (a repeated key included, which
// the parsed object keeps only once), name one field of the record.
bool fieldNamedTwice(std::string_view text) {
  std::vector<std::string> keys;
  const Json::parser_callback_t collect = [&keys](int depth, Json::parse_event_t event, Json& parsed) {
    if (depth == 1 && event == Json::parse_event_t::key) keys.push_back(parsed.get<std::string>());
    return true;
  };
  (void)Json::parse(text.begin(), text.end(), collect);
  Record r;
  const auto fields = fieldsOf(r);
  std::vector<std::string_view> named;
  for (const std::string& key : keys) {
    for (const JsonField& f : fields) {
      if (!equalFold(f.name, key)) continue;
      if (std::find(named.begin(), named.end(), f.name) != named.end()) return true;
      named.push_back(f.name);
      break;
    }
  }
  return false;
}

void checkNumberPrintsBack(const JsonAny& a) {
  if (a.kind != JsonAny::Kind::Number) return;
  const std::string printed = formatAny(a);
  KV_FUZZ_CHECK(!printed.empty());
  char* end = nullptr;
  const double back = std::strtod(printed.c_str(), &end);
  KV_FUZZ_CHECK(end == printed.c_str() + printed.size());
  KV_FUZZ_CHECK(back == a.number || (std::isnan(back) && std::isnan(a.number)));
}

// The runner's answer for the next psJSON call, and what the call was given.
struct HookState {
  PowerShellResult answer;
  std::string script;
  bool called = false;
};

HookState& hookState() {
  static HookState state;
  return state;
}

void installHook() {
  static const bool installed = [] {
    setPowerShellHook([](std::string_view script, std::chrono::seconds) {
      HookState& s = hookState();
      s.script = std::string(script);
      s.called = true;
      return s.answer;
    });
    return true;
  }();
  (void)installed;
}

void checkPsJson(std::string_view output) {
  installHook();
  constexpr std::string_view kScript = "Get-Tpm | Select-Object TpmPresent,TpmReady";
  HookState& s = hookState();

  // A clean run: decoded like decodeJsonRecord, after trimming.
  s.answer = PowerShellResult{std::string(output), "", RunError::None, ""};
  s.called = false;
  Record viaPs;
  const auto psFields = fieldsOf(viaPs);
  const std::string err = psJSON(kScript, psFields, std::chrono::seconds(5));
  KV_FUZZ_CHECK(s.called);
  KV_FUZZ_CHECK(s.script == std::string(kScript) + std::string(kJsonSuffix));

  // The runner cleans the answer, drops a byte order mark at its start and trims it.
  std::string cleaned = cleanText(output);
  if (cleaned.starts_with("\xEF\xBB\xBF")) cleaned.erase(0, 3);
  const std::string_view trimmed = trimSpace(cleaned);
  if (trimmed.empty() || trimmed == "null") {
    KV_FUZZ_CHECK(err == "no data");
  } else {
    Record direct;
    const auto directFields = fieldsOf(direct);
    KV_FUZZ_CHECK(err == decodeJsonRecord(trimmed, directFields));
    if (err.empty()) KV_FUZZ_CHECK(sameRecord(viaPs, direct));
  }

  // A failed run: the runner's error, a colon, a space and the folded output.
  s.answer = PowerShellResult{std::string(output), "exit status 1", RunError::ExitStatus, ""};
  Record unused;
  const auto unusedFields = fieldsOf(unused);
  KV_FUZZ_CHECK(psJSON(kScript, unusedFields, std::chrono::seconds(5)) == "exit status 1: " + oneLine(trimmed));
}

}  // namespace
}  // namespace kv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kv;
  using namespace kv::fuzz;
  const std::string_view text = bytes(data, size);

  Record got;
  const auto fields = fieldsOf(got);
  std::string err;
  try {
    err = decodeJsonRecord(text, fields);
  } catch (...) {
    KV_FUZZ_CHECK(!"decodeJsonRecord threw");
  }

  KV_FUZZ_CHECK(cleanText(err) == err);
  bool tooDeep = false;
  if (Json::accept(text.begin(), text.end())) {
    DepthCounter counter;
    Json::sax_parse(text.begin(), text.end(), &counter);
    tooDeep = counter.deepest > 64;
  }
  if (tooDeep) {
    KV_FUZZ_CHECK(err == kJsonTooDeep);
    checkPsJson(text);
    return 0;
  }
  // Text that is not JSON may still be refused for its brackets first; valid JSON
  // within the limit never is.
  if (err == kJsonTooDeep) {
    KV_FUZZ_CHECK(!Json::accept(text.begin(), text.end()));
    checkPsJson(text);
    return 0;
  }

  // Two keys for one field with different values are refused; with equal values the
  // record decodes as usual.
  if (!err.empty() && Json::accept(text.begin(), text.end()) && fieldNamedTwice(text)) {
    KV_FUZZ_CHECK(err.find("is given twice with different values") != std::string::npos);
    checkPsJson(text);
    return 0;
  }

  Record want;
  const bool shouldDecode = expectedRecord(text, want);
  KV_FUZZ_CHECK(err.empty() == shouldDecode);
  if (err.empty()) {
    KV_FUZZ_CHECK(sameRecord(got, want));
    checkNumberPrintsBack(got.nameAny);
    checkNumberPrintsBack(got.ubr);
    checkNumberPrintsBack(got.k);
  }

  checkPsJson(text);
  return 0;
}
