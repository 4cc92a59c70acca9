#include "platform/codepage.h"

namespace kv {

// Consoles here speak UTF-8.
std::string fromCodePage(std::string_view bytes, unsigned) { return std::string(bytes); }

unsigned consoleCodePage() { return 65001; }

}  // namespace kv
