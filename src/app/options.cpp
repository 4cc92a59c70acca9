#include "app/options.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "app/exit_status.h"

namespace kv {

namespace {

enum class Kind { Text, Switch };

struct KnownOption {
  std::string_view name;
  Kind kind;
  std::string_view help, helpRu;
};

// Registration order, which is also the order of the usage listing. The listing is
// shown before the language is known, so each option has both texts.
constexpr KnownOption kOptions[] = {
    {"lang", Kind::Text, "language: ru or en", "язык: ru или en"},
    {"save-report", Kind::Switch, "save report after scan", "сохранить отчёт после проверки"},
    {"non-interactive", Kind::Switch, "do not show action menu", "не показывать меню действий"},
    {"no-color", Kind::Switch, "disable ANSI colors", "без цветов ANSI"},
    {"exit-status", Kind::Switch, "exit status 1 when problems are listed", "код завершения 1, если найдены проблемы"},
    {"require", Kind::Text, "exit status 3/4 unless this readiness line is ready (repeatable)",
     "код завершения 3/4, если эта строка готовности не «готов» (можно несколько раз)"},
    {"report-dir", Kind::Text, "save the report and its JSON into this folder",
     "сохранить отчёт и его JSON в эту папку"},
    {"report-pc-name", Kind::Switch, "put the PC's name into the report file names",
     "добавить имя компьютера в имена файлов отчёта"},
};

std::string lineNamesText() {
  std::string text;
  for (const std::string& name : readinessLineNames()) {
    if (!text.empty()) text += ", ";
    text += name;
  }
  return text;
}

std::string usage() {
  std::string text = "Usage: kvor-vozovod [options]\n";
  const auto item = [&](std::string_view head, std::string_view help, std::string_view helpRu) {
    text += "  ";
    text += head;
    text += "\n    \t";
    text += help;
    text += "\n    \t";
    text += helpRu;
    text += "\n";
  };
  for (const auto& o : kOptions) {
    std::string head = "-" + std::string(o.name);
    if (o.kind == Kind::Text) head += " string";
    item(head, o.help, o.helpRu);
  }
  item("-h", "show this list (also -help and /?)", "показать этот список (также -help и /?)");
  text += "Readiness lines for -require / строки готовности для -require: " + lineNamesText() + "\n";
  text += "Exit status / код завершения:\n";
  text += "  0  finished; nothing listed or every named line ready / готово; проблем нет или все строки готовы\n";
  text += "  1  -exit-status: problems are listed / найдены проблемы\n";
  text += "  2  command-line error / ошибка командной строки\n";
  text += "  3  -require: a named line is not ready / строка не готова\n";
  text += "  4  -require: none not ready, one cannot tell / не определить\n";
  text += "  5  -report-dir: the report was not saved / отчёт не сохранён\n";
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
  if (name == "exit-status") o.exitStatus = value;
  if (name == "report-pc-name") o.reportPcName = value;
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
    if (name == "lang") {
      parsed.options.lang = std::string(value);
    } else if (name == "report-dir") {
      if (value.empty()) return fail("flag needs a folder: -report-dir");
      parsed.options.reportDir = std::string(value);
    } else {
      const std::optional<std::string> line = readinessLineNamed(value, readinessLineNames());
      if (!line) {
        return fail("unknown readiness line for -require: \"" + std::string(value) +
                    "\" (the lines: " + lineNamesText() + ")");
      }
      // A line named twice is asked about once.
      auto& required = parsed.options.require;
      if (std::find(required.begin(), required.end(), *line) == required.end()) required.push_back(*line);
    }
  }
  return parsed;
}

}  // namespace kv
