// Decoding PowerShell's ConvertTo-Json output into plain records, each described
// once by a table of its fields.
#pragma once

#include <chrono>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace kv {

// A field that keeps whatever JSON value it receives: nothing, a number, a text or
// a boolean.
struct JsonAny {
  enum class Kind { None, Number, Text, Bool } kind = Kind::None;
  double number = 0;
  std::string text;
  bool boolean = false;
};

// The default printed form: "<nil>", a number in its shortest decimal form, the
// text itself, or true/false.
std::string formatAny(const JsonAny& value);

using JsonTarget = std::variant<bool*, std::string*, JsonAny*>;
struct JsonField {
  std::string_view name;
  JsonTarget target;
};

inline constexpr std::string_view kJsonSuffix = " | ConvertTo-Json -Compress -Depth 5";

// Arrays and objects nested deeper than 64 levels are refused with this error before
// anything is parsed.
inline constexpr std::string_view kJsonTooDeep = "JSON nested too deeply";

// Decodes one JSON object into the fields: exact key first, then a key equal under
// case folding; unknown keys are ignored; a missing or null key keeps the field's
// zero value; a value of the wrong kind is an error. Every decoded text is cleaned
// (cleanText) and its line breaks folded to single spaces, so a child can neither
// send control characters nor forge lines of the report. Returns the error text or "".
std::string decodeJsonRecord(std::string_view json, std::span<const JsonField> fields);

// runPowerShell(script + suffix); errors become "<error>: <oneLine(output)>", empty
// (the runner's kNoOutput) or "null" output "no data", then decodeJsonRecord.
// Returns the error text or "".
std::string psJSON(std::string_view script, std::span<const JsonField> fields, std::chrono::seconds limit);

}  // namespace kv
