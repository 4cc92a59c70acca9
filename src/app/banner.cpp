#include "app/banner.h"

#include <string>
#include <string_view>

#include "app/app.h"
#include "console/console.h"
#include "platform/format.h"

namespace kv {

namespace {

// One line of the 78-column frame: the name centred between the borders.
std::string frameLine(std::string_view text, int leftPad, int rightPad) {
  return "║" + std::string(static_cast<std::size_t>(leftPad), ' ') + std::string(text) +
         std::string(static_cast<std::size_t>(rightPad), ' ') + "║";
}

}  // namespace

void banner(const App& app) {
  consoleWrite("\x1b[2J\x1b[H");  // clear the screen even without colours
  const std::string frame = "31;1";
  consolePrintln(app.color(frame, "╔" + repeat("═", 76) + "╗"));
  consolePrintln(app.color(frame, frameLine(kProductName, 30, 34)));
  consolePrintln(app.color(frame, frameLine("WINDOWS DIAGNOSTICS", 25, 32)));
  consolePrintln(app.color(frame, "╚" + repeat("═", 76) + "╝"));
  consolePrintf("%s %s  |  %s %s\n", app.t("Версия:", "Version:"), kVersionText, app.t("Режим:", "Mode:"),
                app.t("полная диагностика", "full diagnostics"));
  consolePrintln(app.t("Проверяем Windows, безопасность, виртуализацию, античиты и оверлеи.",
                       "Checking Windows, security, virtualization, anti-cheats and overlays."));
  consolePrintln(app.color("36", app.t("Программа только читает состояние системы — ничего не отключает, не "
                                       "удаляет и не меняет автоматически.",
                                       "The program only reads system state — it does not disable, remove or "
                                       "change anything automatically.")));
  if (!app.admin) {
    consolePrintln(app.color("33;1", app.t("Важно: программа запущена БЕЗ прав администратора. Некоторые пункты "
                                           "могут быть определены не полностью.",
                                           "Important: the program is NOT running as administrator. Some checks "
                                           "may be incomplete.")));
  }
  consolePrintln();
}

}  // namespace kv
