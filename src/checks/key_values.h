// The answers scripts print as "Key=value;Key=value", read one strict way for every
// check that prints them.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kv {

// The value of each of `keys`, in the order of `keys`, from an answer that is
// exactly "Key=value" parts joined by ';' (white space around the whole answer is
// ignored; inside it every byte counts, and a value may be empty). Keys match in any
// letter case. Nothing when a part has no '=', names a key that was not asked for,
// a key asked for is missing, or a key repeats with another value: text before or
// after the form, and an answer that says two things, say nothing.
std::optional<std::vector<std::string_view>> keyValues(std::string_view answer, std::span<const std::string_view> keys);

// A comma-separated list of unsigned decimal numbers (white space around an entry
// allowed), as Windows prints a number array. Nothing when the list is empty, an
// entry is no number, or 0 ("none") stands beside other values.
std::optional<std::vector<unsigned>> numberList(std::string_view list);

// Whether `number` is one of `numbers`.
bool holds(std::span<const unsigned> numbers, unsigned number);

}  // namespace kv
