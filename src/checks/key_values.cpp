/*
 * Strict parsers for short text answers: "key=value" pairs joined by semicolons, and
 * comma-separated unsigned numbers. Each accepts the whole text or returns nullopt, so a caller
 * never acts on a half-read answer. The pair parser returns views into the caller's text, which
 * must outlive them; the number parser returns values of its own.
 */
#include "checks/key_values.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <system_error>

#include "platform/unicode.h"

namespace kv {

// Values follow the order of keys, and each key must appear. A trailing semicolon leaves an empty
// part without "=" and fails the whole answer.
std::optional<std::vector<std::string_view>> keyValues(std::string_view answer,
                                                       std::span<const std::string_view> keys) {
  std::vector<std::optional<std::string_view>> found(keys.size());
  std::string_view rest = trimSpace(answer);
  while (true) {
    const std::size_t semicolon = rest.find(';');
    const std::string_view part = rest.substr(0, semicolon);
    const std::size_t equals = part.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view name = part.substr(0, equals);
    const std::string_view value = part.substr(equals + 1);
    const auto key = std::find_if(keys.begin(), keys.end(), [name](std::string_view k) { return equalFold(k, name); });
    if (key == keys.end()) return std::nullopt;
    std::optional<std::string_view>& slot = found[static_cast<std::size_t>(key - keys.begin())];
    // A repeated key is accepted only with an identical value: "A=1;A=1" passes, "A=1;A=2" does
    // not.
    if (slot && *slot != value) return std::nullopt;
    slot = value;
    if (semicolon == std::string_view::npos) break;
    rest.remove_prefix(semicolon + 1);
  }
  std::vector<std::string_view> values;
  values.reserve(found.size());
  for (const std::optional<std::string_view>& v : found) {
    if (!v) return std::nullopt;
    values.push_back(*v);
  }
  return values;
}

std::optional<std::vector<unsigned>> numberList(std::string_view list) {
  std::vector<unsigned> numbers;
  while (true) {
    const std::size_t comma = list.find(',');
    const std::string_view entry = trimSpace(list.substr(0, comma));
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(entry.data(), entry.data() + entry.size(), value);
    // from_chars stops at the first non-digit, so the end test is what rejects "12x".
    if (entry.empty() || ec != std::errc() || end != entry.data() + entry.size()) return std::nullopt;
    numbers.push_back(value);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  // Zero may only stand alone: "0" gives {0}, "0,2" gives nullopt.
  if (numbers.size() > 1 && holds(numbers, 0)) return std::nullopt;
  return numbers;
}

bool holds(std::span<const unsigned> numbers, unsigned number) {
  return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
}

}  // namespace kv
