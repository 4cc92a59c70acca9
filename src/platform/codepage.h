// Text a console program wrote in its console's code page rather than in UTF-8.
// Windows PowerShell writes redirected output in the encoding of its console, which
// is the OEM code page (866 on a Russian Windows, 437 or 850 on most others) unless
// a script sets UTF-8; in Constrained Language Mode a script cannot set it.
#pragma once

#include <string>
#include <string_view>

namespace kv {

// `bytes` in code page `codePage`, as UTF-8. Outside Windows, and for code page
// 65001, the bytes are taken as UTF-8 already.
std::string fromCodePage(std::string_view bytes, unsigned codePage);

// The code page a console created for a child starts with: the system's OEM code
// page on Windows, 65001 elsewhere.
unsigned consoleCodePage();

}  // namespace kv
