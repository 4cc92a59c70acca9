// printf-style formatting whose widths count code points, not bytes.
//
// Supported: %s, %d, %v, %% with the flags '-' and '0' and a width, e.g. "%-38s",
// "%02d". %v prints a text as it is, a number in decimal and a boolean as
// true/false.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace kv {

struct FormatArg {
  std::variant<std::string_view, long long, bool> value;
  FormatArg(std::string_view s) : value(s) {}
  FormatArg(const std::string& s) : value(std::string_view(s)) {}
  FormatArg(const char* s) : value(std::string_view(s)) {}
  FormatArg(int n) : value(static_cast<long long>(n)) {}
  FormatArg(long n) : value(static_cast<long long>(n)) {}
  FormatArg(long long n) : value(n) {}
  FormatArg(unsigned n) : value(static_cast<long long>(n)) {}
  FormatArg(unsigned long n) : value(static_cast<long long>(n)) {}
  FormatArg(unsigned long long n) : value(static_cast<long long>(n)) {}
  FormatArg(bool b) : value(b) {}
};

std::string formatList(std::string_view format, std::initializer_list<FormatArg> args);

template <class... Args>
std::string formatText(std::string_view format, const Args&... args) {
  return formatList(format, {FormatArg(args)...});
}

// Pads `text` with spaces to `width` code points (left-aligned); longer texts stay whole.
std::string padRight(std::string_view text, std::size_t width);

}  // namespace kv
