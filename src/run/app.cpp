/*
 * Builds the colour sequences and the restricted-PowerShell notice that the screens and the report
 * show.
 */
#include "run/app.h"

namespace kv {

std::string App::color(std::string_view code, std::string_view text) const {
  if (noColor) return std::string(text);
  std::string out;
  // The 7 is the fixed bytes: two for ESC [, one for m, four for the reset.
  out.reserve(text.size() + code.size() + 7);
  out.append("\x1b[").append(code).append("m").append(text).append("\x1b[0m");
  return out;
}

std::string_view statusColour(Status status) {
  switch (status) {
    case Status::OK: return "32;1";
    case Status::Warn: return "33;1";
    case Status::Error: return "31;1";
    case Status::Info: return "36;1";
  }
  // Reached only by a value outside the four enumerators, which then gets Info's colour.
  return "36;1";
}

std::string restrictedPowerShellLine(const RunContext& run) {
  return run.t(
      "PowerShell на этом ПК ограничен (режим Constrained Language Mode): некоторые пункты не удалось прочитать.",
      "PowerShell is restricted on this PC (Constrained Language Mode): some checks could not be read.");
}

}  // namespace kv
