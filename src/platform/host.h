// The PC's own name, for report file names a venue asks for.
#pragma once

#include <string>

namespace kv {

// Windows: the computer's NetBIOS name (GetComputerNameW). POSIX: gethostname.
// UTF-8; empty when it cannot be read.
std::string computerName();

}  // namespace kv
