#include "console/console_state.h"

#include <utility>

namespace kv {

ConsoleChanges changeConsole(const ConsoleCalls& calls, const ConsoleFont* font, const std::u16string* title) {
  ConsoleChanges changes;
  if (title != nullptr && calls.setTitle) {
    std::u16string current;
    const bool known = calls.getTitle && calls.getTitle(current);
    if (calls.setTitle(*title) && known) {
      changes.titleChanged = true;
      changes.savedTitle = std::move(current);
    }
  }
  std::uint32_t mode = 0;
  if (!calls.getMode || !calls.getMode(mode)) return changes;
  changes.isConsole = true;
  changes.savedMode = mode;
  if ((mode & kVirtualTerminalProcessing) != 0) {
    changes.virtualTerminal = true;
  } else if (calls.setMode && calls.setMode(mode | kVirtualTerminalProcessing)) {
    changes.virtualTerminal = true;
    changes.modeChanged = true;
  }
  if (font != nullptr && calls.getFont && calls.setFont) {
    ConsoleFont current;
    if (calls.getFont(current) && !(current == *font) && calls.setFont(*font)) {
      changes.fontChanged = true;
      changes.savedFont = current;
    }
  }
  return changes;
}

void restoreConsole(const ConsoleCalls& calls, const ConsoleChanges& changes) {
  if (changes.modeChanged && calls.setMode) calls.setMode(changes.savedMode);
  if (changes.fontChanged && calls.setFont) calls.setFont(changes.savedFont);
  if (changes.titleChanged && calls.setTitle) calls.setTitle(changes.savedTitle);
}

std::string withoutEscapeSequences(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '\x1b') {
      out.push_back(text[i++]);
      continue;
    }
    ++i;
    if (i < text.size() && text[i] == '[') {
      // CSI: parameters and intermediates up to a final byte 0x40-0x7E.
      ++i;
      while (i < text.size() && !(text[i] >= 0x40 && text[i] <= 0x7E)) ++i;
      if (i < text.size()) ++i;
    } else if (i < text.size() && text[i] == ']') {
      // OSC: up to BEL or ESC backslash.
      ++i;
      while (i < text.size() && text[i] != '\x07' && text[i] != '\x1b') ++i;
      if (i < text.size() && text[i] == '\x07') {
        ++i;
      } else if (i + 1 < text.size() && text[i + 1] == '\\') {
        i += 2;
      }
    }
  }
  return out;
}

bool clearsScreen(std::string_view text) { return text.find("\x1b[2J") != std::string_view::npos; }

void writeToConsole(const ConsoleChanges& changes, std::string_view text, const ConsoleOutput& out) {
  if (changes.virtualTerminal || text.find('\x1b') == std::string_view::npos) {
    if (!text.empty()) out.write(text);
    return;
  }
  // A file or a pipe (a log, a script reading the output) gets the text alone: no
  // colour, no clearing.
  if (changes.isConsole && clearsScreen(text) && out.clearScreen) out.clearScreen();
  const std::string plain = withoutEscapeSequences(text);
  if (!plain.empty()) out.write(plain);
}

}  // namespace kv
