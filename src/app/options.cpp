#include "app/options.h"

#include <string_view>

namespace kv {

namespace {

enum class Kind { Text, Switch };

struct KnownOption {
  std::string_view name;
  Kind kind;
  std::string_view help;
};

// Registration order, which is also the order of the usage listing.
constexpr KnownOption kOptions[] = {
    {"lang", Kind::Text, "language: ru or en"},
    {"save-report", Kind::Switch, "save report after scan"},
    {"non-interactive", Kind::Switch, "do not show action menu"},
    {"no-color", Kind::Switch, "disable ANSI colors"},
};

std::string usage() {
  std::string text = "Usage: kvor-vozovod [options]\n";
  for (const auto& o : kOptions) {
    text += "  -";
    text += o.name;
    if (o.kind == Kind::Text) text += " string";
    text += "\n    \t";
    text += o.help;
    text += "\n";
  }
  return text;
}

// The usual boolean spellings.
bool parseBool(std::string_view v, bool& out) {
  for (std::string_view t : {"1", "t", "T", "true", "TRUE", "True"}) {
    if (v == t) return out = true, true;
  }
  for (std::string_view f : {"0", "f", "F", "false", "FALSE", "False"}) {
    if (v == f) return out = false, true;
  }
  return false;
}

void setSwitch(Options& o, std::string_view name, bool value) {
  if (name == "save-report") o.saveReport = value;
  if (name == "non-interactive") o.nonInteractive = value;
  if (name == "no-color") o.noColor = value;
}

ParsedCommandLine help() {
  ParsedCommandLine p;
  p.exit = true;
  p.exitStatus = 0;
  p.errorText = usage();
  return p;
}

ParsedCommandLine fail(const std::string& line) {
  ParsedCommandLine p;
  p.exit = true;
  p.exitStatus = 2;
  p.errorText = line + "\n" + usage();
  return p;
}

}  // namespace

ParsedCommandLine parseCommandLine(const std::vector<std::string>& args) {
  ParsedCommandLine parsed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // Windows' own way to ask for help, which stands where an option could.
    if (arg == "/?") return help();
    if (arg.size() < 2 || arg[0] != '-') break;  // the first non-option ends parsing
    std::size_t hyphens = 1;
    if (arg[1] == '-') {
      if (arg.size() == 2) break;  // a lone "--"
      hyphens = 2;
    }
    std::string_view body = arg.substr(hyphens);
    if (body.empty() || body[0] == '-' || body[0] == '=') return fail("bad flag syntax: " + std::string(arg));

    std::string_view name = body;
    std::string_view value;
    bool hasValue = false;
    if (const std::size_t eq = body.find('='); eq != std::string_view::npos) {
      name = body.substr(0, eq);
      value = body.substr(eq + 1);
      hasValue = true;
    }

    const KnownOption* known = nullptr;
    for (const auto& o : kOptions) {
      if (o.name == name) known = &o;
    }
    if (known == nullptr) {
      if (name == "h" || name == "help") return help();
      return fail("flag provided but not defined: -" + std::string(name));
    }

    if (known->kind == Kind::Switch) {
      bool on = true;
      if (hasValue && !parseBool(value, on)) {
        return fail("invalid boolean value \"" + std::string(value) + "\" for -" + std::string(name) + ": parse error");
      }
      setSwitch(parsed.options, name, on);
      continue;
    }

    if (!hasValue) {
      if (i + 1 >= args.size()) return fail("flag needs an argument: -" + std::string(name));
      value = args[++i];
    }
    parsed.options.lang = std::string(value);
  }
  return parsed;
}

}  // namespace kv
