#include "app/language.h"

#include "console/console.h"

namespace kv {

std::string chooseLanguage(App& app) {
  consolePrintln("\nKVOR VOZOVOD");
  consolePrintln("Language / Язык");
  consolePrintln("  [1] Русский");
  consolePrintln("  [2] English");
  consolePrint("> ");
  const std::string answer = app.reader ? app.reader->readLine() : std::string();
  return answer == "2" ? "en" : "ru";
}

}  // namespace kv
