#include "console/format.h"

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
    for (; j < format.size() && format[j] >= '0' && format[j] <= '9'; ++j) {
      width = width * 10 + static_cast<std::size_t>(format[j] - '0');
    }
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

std::string padRight(std::string_view text, std::size_t width) {
  std::string out;
  pad(out, text, width, true, false);
  return out;
}

}  // namespace kv
