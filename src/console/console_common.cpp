#include "console/console.h"

#include <vector>

#include "platform/unicode.h"

namespace kv {

void consolePrintln(std::string_view text) {
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line.push_back('\n');
  consoleWrite(line);
}

void consolePrintln() { consoleWrite("\n"); }

void consolePrintWrapped(std::string_view lead, std::string_view text) {
  std::string out(lead);
  // A line exactly as wide as the console moves the cursor past its edge; a console
  // without delayed wrapping (the legacy Windows console) then shows the line feed
  // after it as an empty line. One column stays free.
  const std::size_t columns = consoleColumns();
  const std::vector<std::string> lines = wrapWords(text, cellCount(lead), columns > 0 ? columns - 1 : 0);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out.push_back('\n');
    out.append(lines[i]);
  }
  out.push_back('\n');
  consoleWrite(out);
}

}  // namespace kv
