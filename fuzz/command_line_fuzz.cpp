// Fuzzes the command-line parser. The input is the argument list with a NUL byte
// between arguments. Properties, for any list:
// - parsing never throws; an exit is status 0 (help) or 2 (error) and its text
//   carries the usage listing of the four options in order; no exit means status 0
//   and no text;
// - a help exit was asked for by some -h/-help argument; an error starts with an
//   error line before the usage;
// - writing every option with its default value first changes nothing, because
//   a later value wins;
// - after a clean parse: appending a non-option and anything behind it, or the
//   same arguments once more, changes nothing; "--" or a non-option in front gives
//   the defaults;
// - every value that ends up set was written on the command line.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.h"
#include "fuzz_support.h"

namespace kv::fuzz {
namespace {

bool sameOptions(const Options& a, const Options& b) {
  return a.lang == b.lang && a.saveReport == b.saveReport && a.nonInteractive == b.nonInteractive &&
         a.noColor == b.noColor;
}

bool sameParse(const ParsedCommandLine& a, const ParsedCommandLine& b) {
  if (a.exit != b.exit || a.exitStatus != b.exitStatus || a.errorText != b.errorText) return false;
  // Options of an exit are never used.
  return a.exit || sameOptions(a.options, b.options);
}

ParsedCommandLine parse(const std::vector<std::string>& args) {
  try {
    return parseCommandLine(args);
  } catch (...) {
    KV_FUZZ_CHECK(!"parseCommandLine threw");
  }
}

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The option name of an argument: one or two hyphens, then up to "=".
std::string_view optionName(std::string_view arg) {
  if (arg.size() < 2 || arg[0] != '-') return {};
  arg.remove_prefix(arg[1] == '-' ? 2 : 1);
  return arg.substr(0, arg.find('='));
}

std::string_view optionValue(std::string_view arg) {
  const std::size_t eq = arg.find('=');
  return eq == std::string_view::npos ? std::string_view() : arg.substr(eq + 1);
}

bool hasValue(std::string_view arg) { return arg.find('=') != std::string_view::npos; }

bool mentions(const std::vector<std::string>& args, std::string_view name) {
  for (const std::string& a : args) {
    if (optionName(a) == name) return true;
  }
  return false;
}

// Windows' way of asking for help, "/?", written as an argument of its own.
bool asksWindowsHelp(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "/?") return true;
  }
  return false;
}

// Some argument sets the switch: bare, or with a true value.
bool switchedOn(const std::vector<std::string>& args, std::string_view name) {
  for (const std::string& a : args) {
    if (optionName(a) != name) continue;
    if (!hasValue(a)) return true;
    const std::string_view v = optionValue(a);
    if (v == "1" || v == "t" || v == "T" || v == "true" || v == "TRUE" || v == "True") return true;
  }
  return false;
}

bool langWritten(const std::vector<std::string>& args, std::string_view value) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (optionName(args[i]) != "lang") continue;
    if (hasValue(args[i]) ? optionValue(args[i]) == value : i + 1 < args.size() && args[i + 1] == value) return true;
  }
  return false;
}

void checkUsage(const std::string& text) {
  const char* const expected[] = {"-lang",
                                  "language: ru or en",
                                  "-save-report",
                                  "save report after scan",
                                  "-non-interactive",
                                  "do not show action menu",
                                  "-no-color",
                                  "disable ANSI colors"};
  std::size_t at = 0;
  for (const char* piece : expected) {
    at = text.find(piece, at);
    KV_FUZZ_CHECK(at != std::string::npos);
  }
}

}  // namespace
}  // namespace kv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kv;
  using namespace kv::fuzz;
  std::vector<std::string> args;
  if (size > 0) args = splitAt(bytes(data, size), '\0');

  const ParsedCommandLine p = parse(args);
  // "/?" first asks for help whatever follows.
  if (!args.empty() && args[0] == "/?") KV_FUZZ_CHECK(p.exit && p.exitStatus == 0);
  if (p.exit) {
    KV_FUZZ_CHECK(p.exitStatus == 0 || p.exitStatus == 2);
    checkUsage(p.errorText);
    const bool usageFirst = p.errorText.rfind("Usage:", 0) == 0;
    if (p.exitStatus == 0) {
      KV_FUZZ_CHECK(usageFirst);
      KV_FUZZ_CHECK(mentions(args, "h") || mentions(args, "help") || asksWindowsHelp(args));
    } else {
      KV_FUZZ_CHECK(!usageFirst);
      KV_FUZZ_CHECK(p.errorText.find('\n') != std::string::npos);
    }
  } else {
    KV_FUZZ_CHECK(p.exitStatus == 0);
    KV_FUZZ_CHECK(p.errorText.empty());
    if (!p.options.lang.empty()) KV_FUZZ_CHECK(langWritten(args, p.options.lang));
    if (p.options.saveReport) KV_FUZZ_CHECK(switchedOn(args, "save-report"));
    if (p.options.nonInteractive) KV_FUZZ_CHECK(switchedOn(args, "non-interactive"));
    if (p.options.noColor) KV_FUZZ_CHECK(switchedOn(args, "no-color"));

    KV_FUZZ_CHECK(sameParse(parse(concat(args, {"stop", "-undefined-option"})), p));
    KV_FUZZ_CHECK(sameParse(parse(concat(args, args)), p));
    for (const char* head : {"--", "report.txt"}) {
      const ParsedCommandLine d = parse(concat({head}, args));
      KV_FUZZ_CHECK(!d.exit && sameOptions(d.options, Options{}));
    }
  }

  const std::vector<std::string> defaults = {"-lang=", "--save-report=false", "-non-interactive=0", "-no-color=F"};
  KV_FUZZ_CHECK(sameParse(parse(concat(defaults, args)), p));
  return 0;
}
