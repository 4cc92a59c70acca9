// Decoding the JSON that ConvertTo-Json prints into plain records.
#include "powershell/json_record.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "platform/unicode.h"
#include "powershell/runner.h"
#include "powershell/text.h"

namespace kv {
namespace {

// Document order is kept, so an error names the keys as the child wrote them.
using Json = nlohmann::ordered_json;

constexpr int kMaxDepth = 64;

// A text decoded from a child's JSON: safe to show and on one line.
std::string childText(std::string_view text) { return foldLineBreaks(cleanText(text)); }

// Whether arrays and objects nest deeper than kMaxDepth anywhere in the text. One
// flat pass over the bytes, so no input can exhaust the stack before it is refused;
// brackets inside strings do not count. The text need not be valid JSON. The parser
// takes a NUL byte for the end of the text, so the count stops there too.
bool nestedTooDeeply(std::string_view json) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (inString) {
      if (c == '\\') {
        ++i;  // the escaped character, a quote included
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '\0') {
      return false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

const JsonField* fieldForKey(std::string_view key, std::span<const JsonField> fields) {
  for (const JsonField& f : fields) {
    if (f.name == key) return &f;
  }
  for (const JsonField& f : fields) {
    if (equalFold(f.name, key)) return &f;
  }
  return nullptr;
}

std::string kindName(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "boolean";
    case Json::value_t::string: return "string";
    case Json::value_t::array: return "array";
    case Json::value_t::object: return "object";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return "number";
    default: return "value";
  }
}

std::string wrongKind(const Json& v, std::string_view field, std::string_view want) {
  std::string e = "json: cannot decode ";
  e += kindName(v);
  e += " into field ";
  e += field;
  e += " of type ";
  e += want;
  return e;
}

// Stores one JSON value in its field; returns an error text or "".
std::string assign(const Json& v, const JsonField& field) {
  struct Visitor {
    const Json& v;
    const JsonField& field;
    std::string operator()(bool* out) const {
      if (v.is_null()) return {};
      if (!v.is_boolean()) return wrongKind(v, field.name, "boolean");
      *out = v.get<bool>();
      return {};
    }
    std::string operator()(std::string* out) const {
      if (v.is_null()) return {};
      if (!v.is_string()) return wrongKind(v, field.name, "string");
      *out = childText(v.get_ref<const std::string&>());
      return {};
    }
    std::string operator()(JsonAny* out) const {
      JsonAny a;
      if (v.is_boolean()) {
        a.kind = JsonAny::Kind::Bool;
        a.boolean = v.get<bool>();
      } else if (v.is_number()) {
        a.kind = JsonAny::Kind::Number;
        a.number = v.get<double>();
      } else if (v.is_string()) {
        a.kind = JsonAny::Kind::Text;
        a.text = childText(v.get_ref<const std::string&>());
      } else if (v.is_structured()) {
        // An array or object has no form of its own here; keep its compact JSON
        // text so that it can still be shown.
        a.kind = JsonAny::Kind::Text;
        a.text = childText(v.dump(-1, ' ', false, Json::error_handler_t::replace));
      }
      *out = std::move(a);
      return {};
    }
  };
  return std::visit(Visitor{v, field}, field.target);
}

}  // namespace

std::string formatAny(const JsonAny& value) {
  switch (value.kind) {
    case JsonAny::Kind::None: return "<nil>";
    case JsonAny::Kind::Bool: return value.boolean ? "true" : "false";
    case JsonAny::Kind::Text: return value.text;
    case JsonAny::Kind::Number: break;
  }
  const double d = value.number;
  // 2^63 is exactly representable; every integral double in [-2^63, 2^63) fits.
  if (std::isfinite(d) && d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
    return std::to_string(static_cast<long long>(d));
  }
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, d);
  if (res.ec != std::errc()) return "<nil>";
  return std::string(buf, res.ptr);
}

std::string decodeJsonRecord(std::string_view json, std::span<const JsonField> fields) {
  if (nestedTooDeeply(json)) return std::string(kJsonTooDeep);
  try {
    // Every member of the outer object in document order, a repeated key included:
    // the parsed object keeps one value per key, which would hide a second one.
    std::vector<std::pair<std::string, Json>> members;
    std::string key;
    const Json::parser_callback_t keepMembers = [&members, &key](int depth, Json::parse_event_t event, Json& parsed) {
      if (depth != 1) return true;
      if (event == Json::parse_event_t::key) {
        key = parsed.get<std::string>();
      } else if (event == Json::parse_event_t::value || event == Json::parse_event_t::object_end ||
                 event == Json::parse_event_t::array_end) {
        members.emplace_back(key, parsed);
      }
      return true;
    };
    const Json doc = Json::parse(json.begin(), json.end(), keepMembers);
    if (!doc.is_object()) {
      return "json: cannot decode " + kindName(doc) + " into a record (an object is expected)";
    }
    // Two keys for one field (a key repeated, or "UBR" beside "ubr") with different
    // values are two answers to one question: no answer.
    std::vector<std::pair<const JsonField*, const Json*>> seen;
    for (const auto& [name, value] : members) {
      const JsonField* field = fieldForKey(name, fields);
      if (field == nullptr) continue;
      const auto earlier = std::find_if(seen.begin(), seen.end(), [field](const auto& s) { return s.first == field; });
      if (earlier == seen.end()) {
        seen.emplace_back(field, &value);
      } else if (*earlier->second != value) {
        return "json: " + childText(std::string(field->name)) + " is given twice with different values";
      }
    }
    for (const auto& [key, value] : doc.items()) {
      const JsonField* field = fieldForKey(key, fields);
      if (field == nullptr) continue;
      std::string err = assign(value, *field);
      if (!err.empty()) return err;
    }
    return {};
  } catch (const nlohmann::json::exception& e) {
    // The decoder quotes what it last read, which may be part of a character.
    return childText(e.what());
  } catch (const std::exception& e) {
    return childText(e.what());
  }
}

std::string psJSON(std::string_view script, std::span<const JsonField> fields, std::chrono::seconds limit) {
  std::string full(script);
  full += kJsonSuffix;
  const PowerShellResult r = runPowerShell(full, limit);
  // A call that printed nothing has nothing to decode, as before the runner named it.
  if (r.kind == RunError::NoOutput) return "no data";
  if (r.kind != RunError::None) return r.error + ": " + oneLine(r.output);
  if (r.output.empty() || r.output == "null") return "no data";
  return decodeJsonRecord(r.output, fields);
}

}  // namespace kv
