#include "app/banner.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "console/console.h"
#include "platform/format.h"
#include "platform/unicode.h"
#include "run/app.h"

namespace kv {

namespace {

// The frame's width inside its two borders: with them, 78 columns, six short of the
// screen's full rules.
constexpr std::size_t kFrameInside = kScreenWidth - 8;

// One line of the frame: `leftPad` spaces, the text, and as many spaces as fill the
// frame (counted in code points, so any text keeps the border in its column).
std::string frameLine(std::string_view text, std::size_t leftPad) {
  const std::size_t used = std::min(kFrameInside, leftPad + codePointCount(text));
  return "║" + std::string(leftPad, ' ') + std::string(text) + std::string(kFrameInside - used, ' ') + "║";
}

}  // namespace

void banner(const App& app) {
  consoleWrite("\x1b[2J\x1b[H");  // clear the screen even without colours
  const std::string frame = "31;1";
  consolePrintln(app.color(frame, "╔" + repeat("═", kFrameInside) + "╗"));
  consolePrintln(app.color(frame, frameLine(kProductName, 30)));
  consolePrintln(app.color(frame, frameLine("WINDOWS DIAGNOSTICS", 25)));
  consolePrintln(app.color(frame, "╚" + repeat("═", kFrameInside) + "╝"));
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
  if (app.powershellRestricted) {
    consolePrintln(app.color("33;1", restrictedPowerShellLine(app)));
  }
  consolePrintln();
}

}  // namespace kv
