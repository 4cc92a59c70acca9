#include "platform/format.h"

#include <algorithm>
#include <charconv>

#include "platform/unicode.h"

namespace kv {

namespace {

std::string decimal(long long n) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, n);
  return std::string(buf, res.ptr);
}

// The text of one argument for a verb; `numeric` tells whether zero padding applies.
std::string render(char verb, const FormatArg& arg, bool& numeric) {
  numeric = false;
  if (const auto* s = std::get_if<std::string_view>(&arg.value)) return std::string(*s);
  if (const auto* b = std::get_if<bool>(&arg.value)) return *b ? "true" : "false";
  numeric = verb == 'd' || verb == 'v';
  return decimal(std::get<long long>(arg.value));
}

void pad(std::string& out, std::string_view text, std::size_t width, bool left, bool zero) {
  const std::size_t len = codePointCount(text);
  const std::size_t fill = len < width ? width - len : 0;
  if (left) {
    out.append(text);
    out.append(fill, ' ');
  } else if (zero) {
    std::size_t signLen = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    out.append(text.substr(0, signLen));
    out.append(fill, '0');
    out.append(text.substr(signLen));
  } else {
    out.append(fill, ' ');
    out.append(text);
  }
}

}  // namespace

std::string formatList(std::string_view format, std::initializer_list<FormatArg> args) {
  std::string out;
  out.reserve(format.size() + 32);
  const auto* next = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c != '%' || i + 1 == format.size()) {
      out.push_back(c);
      continue;
    }
    std::size_t j = i + 1;
    bool left = false;
    bool zero = false;
    for (; j < format.size() && (format[j] == '-' || format[j] == '0'); ++j) {
      (format[j] == '-' ? left : zero) = true;
    }
    std::size_t width = 0;
    j = static_cast<std::size_t>(std::from_chars(format.data() + j, format.data() + format.size(), width).ptr -
                                 format.data());
    if (j == format.size()) {  // a dangling directive is written as it stands
      out.append(format.substr(i));
      break;
    }
    const char verb = format[j];
    i = j;
    if (verb == '%') {
      out.push_back('%');
      continue;
    }
    if (next == args.end()) {
      out.append("%!");
      out.push_back(verb);
      out.append("(MISSING)");
      continue;
    }
    bool numeric = false;
    const std::string text = render(verb, *next++, numeric);
    pad(out, text, width, left, zero && numeric && !left);
  }
  return out;
}

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out.append(piece);
  return out;
}

namespace {

// Lays out one piece of text without line feeds; `room` is the screen cells a line
// may hold after the indent (at least 1).
class LineBreaker {
 public:
  LineBreaker(std::vector<std::string>& lines, std::size_t indent, std::size_t room)
      : lines_(lines), indent_(indent), room_(room) {}

  void piece(std::string_view text) {
    startLine();
    std::size_t i = 0;
    while (i < text.size()) {
      const std::size_t wordStart = text.find_first_not_of(' ', i);
      if (wordStart == std::string_view::npos) break;  // spaces at the end are dropped
      const std::string_view gap = text.substr(i, wordStart - i);
      std::size_t wordEnd = text.find(' ', wordStart);
      if (wordEnd == std::string_view::npos) wordEnd = text.size();
      word(gap, text.substr(wordStart, wordEnd - wordStart));
      i = wordEnd;
    }
  }

 private:
  void startLine() {
    lines_.emplace_back(lines_.empty() ? 0 : indent_, ' ');
    used_ = 0;
  }

  void append(std::string_view text, std::size_t cells) {
    lines_.back().append(text);
    used_ += cells;
  }

  void word(std::string_view gap, std::string_view text) {
    const std::size_t cells = cellCount(text);
    if (used_ + gap.size() + cells > room_) {
      if (used_ == 0) {
        gap = {};  // leading spaces that leave the word no room are dropped
      } else if (cells <= room_ || used_ + gap.size() >= room_) {
        startLine();  // the spaces at a break are dropped
        gap = {};
      }
      // Otherwise the word is longer than a line: it fills this one from where it
      // stands, as the console would, and goes on below.
    }
    append(gap, gap.size());  // spaces only: one byte and one cell each
    // Character by character; one that does not fit goes on below, as a wide
    // character in a console's last free cell does. A line's first character always
    // stays on it, so a room of one cell still makes progress, and a character of
    // no width (a combining mark) stays with the one before it, even on a line that
    // a wide character already overfills.
    std::size_t i = 0;
    while (i < text.size()) {
      std::size_t len = 0;
      const std::size_t width = cellWidth(decodeUtf8(text, i, len));
      if (width > 0 && used_ + width > room_ && used_ > 0) startLine();
      append(text.substr(i, len), width);
      i += len;
    }
  }

  std::vector<std::string>& lines_;
  std::size_t indent_;
  std::size_t room_;
  std::size_t used_ = 0;  // cells on the last line after its indent
};

}  // namespace

std::vector<std::string> wrapWords(std::string_view text, std::size_t indent, std::size_t limit) {
  const bool oneLine = text.find('\n') == std::string_view::npos && indent + cellCount(text) <= limit;
  if (limit <= indent || oneLine) return {std::string(text)};
  std::vector<std::string> lines;
  LineBreaker breaker(lines, indent, limit - indent);
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    breaker.piece(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace kv
