// Text layout for the screen and the report: printf-style formatting whose widths
// count code points, not bytes, a repeated piece, and word wrapping for a console
// of known width. Pure functions of their arguments; nothing here writes anywhere.
//
// Supported directives: %s, %d, %v, %% with the flags '-' and '0' and a width, e.g.
// "%-38s", "%02d". %v prints a text as it is, a number in decimal and a boolean as
// true/false.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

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

// `piece` written `times` times one after another ("═" 84 times for a rule).
std::string repeat(std::string_view piece, std::size_t times);

// Breaks `text` at spaces into lines of at most `limit` screen cells (cellCount: a
// wide character takes two, a combining mark none), for a console that would
// otherwise cut words at its edge. The first line continues a line on which
// `indent` cells are already taken (a label, or leading spaces); every further line
// starts with `indent` spaces, so the text keeps one left edge. The caller writes
// the line ends between the lines. (Padding into columns, formatText's widths,
// counts code points.)
//
// - Only the ASCII space breaks a line; the spaces at a break and at the end are
//   dropped, those between two words on one line kept as they are. A line feed in
//   the text ends a line too (and is not kept).
// - A word longer than the room after the indent fills the line it starts on and
//   is cut at the limit, as the console would cut it; its rest goes on below (a
//   wide character that would stand half past the limit goes on below whole).
// - A text without a line feed that fits comes back as one line, unchanged; so does
//   every text when the indent leaves no room for a single cell
//   (limit <= indent, which includes a `limit` of 0: no width known).
std::vector<std::string> wrapWords(std::string_view text, std::size_t indent, std::size_t limit);

}  // namespace kv
