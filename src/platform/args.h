// The program's command-line arguments as UTF-8 texts.
#pragma once

#include <string>
#include <vector>

namespace kv {

// Everything after the program name. Windows reads the wide command line.
std::vector<std::string> commandLineArguments(int argc, char** argv);

}  // namespace kv
