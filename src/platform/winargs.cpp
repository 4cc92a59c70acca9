#include "platform/winargs.h"

namespace kv {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The program name is read by simpler rules than the arguments (no backslash
// escapes), so it gets quotes only when it holds a blank, and nothing is escaped.
// A Windows path cannot contain a double quote, so none needs handling.
std::string quoteProgram(std::string_view program) {
  bool blank = program.empty();
  for (char c : program) {
    if (isBlank(c)) {
      blank = true;
      break;
    }
  }
  if (!blank) return std::string(program);
  std::string out;
  out.reserve(program.size() + 2);
  out += '"';
  out += program;
  out += '"';
  return out;
}

}  // namespace

std::string quoteWindowsArg(std::string_view arg) {
  if (arg.empty()) return "\"\"";
  bool enclose = false;
  bool special = false;
  for (char c : arg) {
    if (isBlank(c)) enclose = true;
    if (c == '"' || c == '\\') special = true;
  }
  if (!enclose && !special) return std::string(arg);

  std::string out;
  out.reserve(arg.size() + 8);
  if (enclose) out += '"';
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // Every pending backslash is doubled and one more escapes the quote.
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  if (enclose) {
    // Backslashes before the closing quote would otherwise escape it.
    out.append(backslashes * 2, '\\');
    out += '"';
  } else {
    out.append(backslashes, '\\');
  }
  return out;
}

std::string buildWindowsCommandLine(std::string_view program, const std::vector<std::string>& args) {
  std::string line = quoteProgram(program);
  for (const std::string& arg : args) {
    line += ' ';
    line += quoteWindowsArg(arg);
  }
  return line;
}

std::vector<std::string> splitWindowsCommandLine(std::string_view line) {
  std::vector<std::string> words;
  if (line.empty()) return words;

  // The program name: a leading quote runs to the next quote, whatever follows it;
  // otherwise the name runs to the first blank.
  std::size_t i = 0;
  std::string program;
  if (line[0] == '"') {
    i = 1;
    while (i < line.size() && line[i] != '"') program += line[i++];
    if (i < line.size()) ++i;  // the closing quote
  } else {
    while (i < line.size() && !isBlank(line[i])) program += line[i++];
  }
  words.push_back(std::move(program));

  while (true) {
    while (i < line.size() && isBlank(line[i])) ++i;
    if (i >= line.size()) break;

    std::string word;
    bool quoted = false;
    while (i < line.size()) {
      char c = line[i];
      if (isBlank(c) && !quoted) break;
      if (c == '\\') {
        std::size_t n = 0;
        while (i < line.size() && line[i] == '\\') {
          ++n;
          ++i;
        }
        if (i < line.size() && line[i] == '"') {
          word.append(n / 2, '\\');
          if (n % 2 == 1) {
            word += '"';  // escaped: a literal quote
            ++i;
          }
          // With an even count the quote is left for the next round to toggle.
        } else {
          word.append(n, '\\');  // not before a quote: literal
        }
        continue;
      }
      if (c == '"') {
        if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          word += '"';  // "" inside a quoted part is one literal quote
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      word += c;
      ++i;
    }
    words.push_back(std::move(word));
  }
  return words;
}

}  // namespace kv
