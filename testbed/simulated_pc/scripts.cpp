#include "scripts.h"

#include <utility>

namespace kv::simpc {
namespace {

bool consume(std::string_view s, std::size_t& pos, std::string_view expected) {
  if (s.substr(pos, expected.size()) != expected) return false;
  pos += expected.size();
  return true;
}

// The length of the character at pos when PowerShell takes it for a single quote
// (the ASCII one and U+2018 to U+201B), else 0.
std::size_t quoteLength(std::string_view s, std::size_t pos) {
  if (pos < s.size() && s[pos] == '\'') return 1;
  if (pos + 2 < s.size() && s[pos] == '\xE2' && s[pos + 1] == '\x80' && s[pos + 2] >= '\x98' && s[pos + 2] <= '\x9B') {
    return 3;
  }
  return 0;
}

// One single-quoted PowerShell string starting at pos: two quote characters in a row
// inside stand for one. On success pos is just past the closing quote.
bool parseQuoted(std::string_view s, std::size_t& pos, std::string& out) {
  if (pos >= s.size() || s[pos] != '\'') return false;
  ++pos;
  out.clear();
  while (pos < s.size()) {
    if (const std::size_t q = quoteLength(s, pos)) {
      if (const std::size_t next = quoteLength(s, pos + q)) {
        out += s.substr(pos, q);
        pos += q + next;
        continue;
      }
      pos += q;
      return q == 1;  // PowerShell would end the string here; the program never writes that
    }
    out += s[pos++];
  }
  return false;  // no closing quote
}

// The body of an array literal as quotePSList writes it: 'a','b' or nothing.
// Stops before the first character that does not continue the list.
bool parseQuotedList(std::string_view s, std::size_t& pos, std::vector<std::string>& out) {
  out.clear();
  if (pos < s.size() && s[pos] != '\'') return true;  // empty list
  for (;;) {
    std::string item;
    if (!parseQuoted(s, pos, item)) return false;
    out.push_back(std::move(item));
    if (pos < s.size() && s[pos] == ',') {
      ++pos;
      continue;
    }
    return true;
  }
}

std::optional<Request> recogniseFeature(std::string_view script) {
  const std::size_t hole = kFeatureTemplate.find("%s");
  const std::string_view head = kFeatureTemplate.substr(0, hole - 1);  // up to the opening quote
  const std::string_view tail = kFeatureTemplate.substr(hole + 3);     // after the closing quote
  std::size_t pos = 0;
  if (!consume(script, pos, head)) return std::nullopt;
  std::string name;
  if (!parseQuoted(script, pos, name)) return std::nullopt;
  if (script.substr(pos) != tail) return std::nullopt;
  Request r;
  r.kind = ScriptKind::Feature;
  r.id = "feature:" + name;
  r.names.push_back(std::move(name));
  return r;
}

std::optional<Request> recogniseAntiCheat(std::string_view script) {
  std::size_t pos = 0;
  Request r;
  r.kind = ScriptKind::AntiCheat;
  if (!consume(script, pos, kAntiCheatHead) || !parseQuotedList(script, pos, r.names) ||
      !consume(script, pos, kAntiCheatMiddle) || !parseQuotedList(script, pos, r.processNames) ||
      script.substr(pos) != kAntiCheatTail) {
    return std::nullopt;
  }
  r.id = "anticheat:" + (r.names.empty() ? std::string() : r.names.front());
  return r;
}

std::optional<Request> recogniseOverlay(std::string_view script) {
  std::size_t pos = 0;
  Request r;
  r.kind = ScriptKind::Overlay;
  if (!consume(script, pos, kOverlayHead) || !parseQuotedList(script, pos, r.names) ||
      script.substr(pos) != kOverlayTail) {
    return std::nullopt;
  }
  r.id = "overlay:" + (r.names.empty() ? std::string() : r.names.front());
  return r;
}

std::optional<Request> recogniseServiceStart(std::string_view script) {
  std::size_t pos = 0;
  Request r;
  r.kind = ScriptKind::ServiceStart;
  if (!consume(script, pos, kServiceStartHead) || !parseQuotedList(script, pos, r.names) ||
      script.substr(pos) != kServiceStartTail) {
    return std::nullopt;
  }
  r.id = std::string(kServiceStartId);
  return r;
}

}  // namespace

std::optional<Request> recogniseNamedScript(std::string_view script) {
  if (auto r = recogniseFeature(script)) return r;
  if (auto r = recogniseAntiCheat(script)) return r;
  if (auto r = recogniseOverlay(script)) return r;
  if (auto r = recogniseServiceStart(script)) return r;
  return std::nullopt;
}

bool sentAs(std::string_view script, std::string_view text, bool json) {
  if (!json) return script == text;
  return script.size() == text.size() + kJsonSuffix.size() && script.starts_with(text) && script.ends_with(kJsonSuffix);
}

}  // namespace kv::simpc
