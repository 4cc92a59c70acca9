// Windows command-line quoting: the rules that CommandLineToArgvW reverses.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kv {

// Quotes one argument so that CommandLineToArgvW gives it back unchanged.
std::string quoteWindowsArg(std::string_view arg);
// The program path followed by each quoted argument, separated by single spaces.
std::string buildWindowsCommandLine(std::string_view program, const std::vector<std::string>& args);
// Splits a command line by the CommandLineToArgvW rules (the first word is the program).
std::vector<std::string> splitWindowsCommandLine(std::string_view commandLine);

}  // namespace kv
