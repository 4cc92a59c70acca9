// Text folds used on PowerShell output and on the technical data shown to the user.
#include "powershell/text.h"

#include "platform/unicode.h"

namespace kv {

std::string oneLine(std::string_view text) {
  // Carriage returns and line feeds are white space to splitSpace, so splitting at
  // every run of Unicode white space also turns line breaks into single spaces.
  std::string out;
  for (std::string_view piece : splitSpace(text)) {
    if (!out.empty()) out += ' ';
    out += piece;
  }
  return out;
}

std::string truncate(std::string_view text, std::size_t n) {
  if (text.size() <= n) return std::string(text);
  return std::string(text.substr(0, fittingStart(text, n, TextMeasure::Bytes))) + "...";
}

std::string escapePSSingleQuoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = 0;
    const char32_t c = decodeUtf8(text, i, len);
    const std::string_view piece = text.substr(i, len);
    out += piece;
    if (c == U'\'' || (c >= 0x2018 && c <= 0x201B)) out += piece;
    i += len;
  }
  return out;
}

std::string quotePSList(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ',';
    out += '\'';
    out += escapePSSingleQuoted(names[i]);
    out += '\'';
  }
  return out;
}

}  // namespace kv
