// Fuzzes the text folds on arbitrary bytes, invalid UTF-8 included.
//
// The first two bytes are the truncate length; the rest is the text, and the same
// text cut at NUL bytes is the name list for quotePSList. Properties:
// - oneLine: no CR, LF or other white space but single spaces between words, none
//   at either end, never longer than the input, idempotent, and every character
//   that is not white space kept in order;
// - truncate: a text of at most n bytes comes back unchanged, a longer one as its
//   longest prefix of whole characters (grapheme clusters; an invalid byte stands
//   alone) within n bytes, then "...";
// - quotePSList: reading the result back as PowerShell single-quoted literals
//   separated by commas gives the list again;
// - wrapWords (the limit from the first byte, the indent from the second): a text
//   that fits, or a limit that leaves no room, comes back whole; otherwise every
//   line after the first starts with the indent, no line holds more than the room
//   after the indent unless it holds a single character that takes cells (and
//   marks of no width), and the words, read without their spaces, come back in
//   order with only the line feeds gone.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "platform/format.h"
#include "platform/unicode.h"
#include "powershell/text.h"

namespace kv::fuzz {
namespace {

// The text with every Unicode white-space character left out, walking it the way
// the Unicode helpers decode it (an invalid byte is one character of its own).
std::string withoutSpace(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len = 0;
    const char32_t c = decodeUtf8(s, i, len);
    if (!isUnicodeSpace(c)) out.append(s.substr(i, len));
    i += len;
  }
  return out;
}

void checkOneLine(std::string_view s) {
  const std::string out = oneLine(s);
  KV_FUZZ_CHECK(out.size() <= s.size());
  KV_FUZZ_CHECK(out.find_first_of("\r\n\t\v\f") == std::string::npos);
  KV_FUZZ_CHECK(out.find("  ") == std::string::npos);
  KV_FUZZ_CHECK(out.empty() || (out.front() != ' ' && out.back() != ' '));
  KV_FUZZ_CHECK(trimSpace(out) == out);
  // The only white space left is U+0020, never two in a row.
  bool lastWasSpace = false;
  for (std::size_t i = 0; i < out.size();) {
    std::size_t len = 0;
    const char32_t c = decodeUtf8(out, i, len);
    const bool space = isUnicodeSpace(c);
    KV_FUZZ_CHECK(!space || c == U' ');
    KV_FUZZ_CHECK(!(space && lastWasSpace));
    lastWasSpace = space;
    i += len;
  }
  KV_FUZZ_CHECK(oneLine(out) == out);
  KV_FUZZ_CHECK(withoutSpace(out) == withoutSpace(s));
  // A text without any white space is left as it is.
  if (withoutSpace(s).size() == s.size()) KV_FUZZ_CHECK(out == s);
}

void checkTruncate(std::string_view s, std::size_t n) {
  const std::string out = truncate(s, n);
  if (s.size() <= n) {
    KV_FUZZ_CHECK(out == s);
    return;
  }
  KV_FUZZ_CHECK(out.size() >= 3 && std::string_view(out).substr(out.size() - 3) == "...");
  const std::size_t kept = out.size() - 3;
  KV_FUZZ_CHECK(kept <= n);
  KV_FUZZ_CHECK(std::string_view(out).substr(0, kept) == s.substr(0, kept));
  // The cut falls between two characters, and the next character would not fit.
  std::size_t at = 0;
  while (at < kept) at = graphemeEnd(s, at);
  KV_FUZZ_CHECK(at == kept);
  KV_FUZZ_CHECK(graphemeEnd(s, kept) > n);
}

// The length of a character PowerShell takes for a single quote at i (the ASCII one
// and U+2018 to U+201B), else 0.
std::size_t quoteLength(std::string_view s, std::size_t i) {
  if (i < s.size() && s[i] == '\'') return 1;
  if (i + 2 < s.size() && s[i] == '\xE2' && s[i + 1] == '\x80' && s[i + 2] >= '\x98' && s[i + 2] <= '\x9B') return 3;
  return 0;
}

// Reads 'a','it''s' back into its names the way PowerShell's tokenizer would: two
// quote characters in a row stand for the first, a lone one ends the string.
// Nothing on a syntax error.
std::optional<std::vector<std::string>> readPSList(std::string_view s) {
  std::vector<std::string> names;
  if (s.empty()) return names;
  std::size_t i = 0;
  while (true) {
    if (i >= s.size() || s[i] != '\'') return std::nullopt;
    ++i;
    std::string name;
    while (true) {
      if (i >= s.size()) return std::nullopt;
      if (const std::size_t q = quoteLength(s, i)) {
        if (const std::size_t next = quoteLength(s, i + q)) {
          name += s.substr(i, q);
          i += q + next;
          continue;
        }
        i += q;
        break;
      }
      name += s[i++];
    }
    names.push_back(std::move(name));
    if (i == s.size()) return names;
    if (s[i] != ',') return std::nullopt;
    ++i;
  }
}

void checkQuotePSList(const std::vector<std::string>& names) {
  const std::string out = quotePSList(names);
  if (names.empty()) KV_FUZZ_CHECK(out.empty());
  const auto back = readPSList(out);
  KV_FUZZ_CHECK(back.has_value());
  if (names.empty()) {
    KV_FUZZ_CHECK(back->empty());
  } else {
    KV_FUZZ_CHECK(*back == names);
  }
}

// The text without its U+0020 spaces and line feeds, the only bytes wrapWords may
// leave out.
std::string withoutBreaks(std::string_view s) {
  std::string out;
  for (const char c : s) {
    if (c != ' ' && c != '\n') out += c;
  }
  return out;
}

// Whether the text holds one character that takes cells, with any number of
// characters of no width (combining marks) around it.
bool oneWideCharacter(std::string_view s) {
  std::size_t taking = 0;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len = 0;
    if (cellWidth(decodeUtf8(s, i, len)) > 0) ++taking;
    i += len;
  }
  return taking == 1;
}

void checkWrapWords(std::string_view s, std::size_t indent, std::size_t limit) {
  const std::vector<std::string> lines = wrapWords(s, indent, limit);
  KV_FUZZ_CHECK(!lines.empty());
  const bool fits = s.find('\n') == std::string_view::npos && indent + cellCount(s) <= limit;
  if (limit <= indent || fits) {
    KV_FUZZ_CHECK(lines.size() == 1 && lines[0] == s);
    return;
  }
  const std::size_t room = limit - indent;
  std::string words;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    std::string_view text = lines[k];
    if (k > 0) {
      KV_FUZZ_CHECK(text.size() >= indent && text.substr(0, indent) == std::string(indent, ' '));
      text.remove_prefix(indent);
    }
    KV_FUZZ_CHECK(cellCount(text) <= room || oneWideCharacter(text));
    KV_FUZZ_CHECK(text.find('\n') == std::string_view::npos);
    words += withoutBreaks(text);
  }
  KV_FUZZ_CHECK(words == withoutBreaks(s));
}

}  // namespace
}  // namespace kv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kv;
  using namespace kv::fuzz;
  std::string_view rest = bytes(data, size);
  const std::size_t hi = takeByte(rest);
  const std::size_t lo = takeByte(rest);
  const std::size_t n = ((hi << 8) | lo) % 1024;

  checkOneLine(rest);
  checkTruncate(rest, n);
  checkTruncate(oneLine(rest), n);
  checkQuotePSList(rest.empty() ? std::vector<std::string>{} : splitAt(rest, '\0'));
  checkWrapWords(rest, lo % 16, hi % 64);
  return 0;
}
