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
// Splits a command line by the CommandLineToArgvW rules. The first word is the
// program: after a leading quote it runs to the next quote, otherwise to the first
// blank, with no escapes. In the later words 2n backslashes and a quote give n
// backslashes and toggle quoting, 2n+1 backslashes and a quote give n backslashes
// and a literal quote, other backslashes are literal, and "" inside a quoted part
// is a literal quote with the part still open (the rule of the C runtimes since
// 2008; Wine's CommandLineToArgvW closes the part there instead). quoteWindowsArg
// never writes "" inside a quoted part, so both read its output alike.
std::vector<std::string> splitWindowsCommandLine(std::string_view commandLine);

}  // namespace kv
