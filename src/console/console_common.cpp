#include "console/console.h"

namespace kv {

void consolePrintln(std::string_view text) {
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line.push_back('\n');
  consoleWrite(line);
}

void consolePrintln() { consoleWrite("\n"); }

}  // namespace kv
