// Turns a terminal capture with colour sequences (tmux capture-pane -p -e) into an
// SVG picture: a dark background, a monospace font, one <tspan> per run of equally
// styled text, placed at its column so that columns line up whatever the font.
//
// Header-only, so the converter program and the test suite share one copy.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unicode.h"

namespace kv::ansisvg {

// A colour: kDefault, an index of the 256-colour palette (0-255), or 24-bit RGB
// tagged with kRgb.
inline constexpr std::int32_t kDefault = -1;
inline constexpr std::int32_t kRgb = 0x1000000;

struct Style {
  std::int32_t fg = kDefault;
  std::int32_t bg = kDefault;
  bool bold = false;
  bool dim = false;
  bool italic = false;
  bool underline = false;
  bool inverse = false;
  bool operator==(const Style&) const = default;
};

// Text of one style that starts at a column (counted in terminal cells).
struct Run {
  int column = 0;
  int width = 0;
  std::string text;
  Style style;
};

struct Line {
  std::vector<Run> runs;  // contiguous from column 0
  std::string plain() const {
    std::string out;
    for (const Run& r : runs) out += r.text;
    return out;
  }
  int width() const { return runs.empty() ? 0 : runs.back().column + runs.back().width; }
};

// Terminal cells of a code point: 2 for East Asian wide and emoji, 0 for
// combining marks and zero-width characters, 1 otherwise.
inline int cellWidth(char32_t c) {
  if ((c >= 0x0300 && c <= 0x036F) || (c >= 0x200B && c <= 0x200F) || c == 0xFE0F) return 0;
  if ((c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) || (c >= 0xAC00 && c <= 0xD7A3) ||
      (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
      (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) || (c >= 0x1F900 && c <= 0x1F9FF) ||
      (c >= 0x20000 && c <= 0x3FFFD)) {
    return 2;
  }
  return 1;
}

// Applies the parameters of one SGR sequence (ESC [ ... m) to the style.
inline void applySgr(std::string_view params, Style& s) {
  std::vector<int> p;
  int value = 0;
  bool any = false;
  for (char c : params) {
    if (c >= '0' && c <= '9') {
      value = std::min(value * 10 + (c - '0'), 100000);
      any = true;
    } else if (c == ';' || c == ':') {
      p.push_back(any ? value : 0);
      value = 0;
      any = false;
    }
  }
  p.push_back(any ? value : 0);

  for (std::size_t i = 0; i < p.size(); ++i) {
    const int n = p[i];
    if (n == 0) {
      s = Style{};
    } else if (n == 1) {
      s.bold = true;
    } else if (n == 2) {
      s.dim = true;
    } else if (n == 3) {
      s.italic = true;
    } else if (n == 4) {
      s.underline = true;
    } else if (n == 7) {
      s.inverse = true;
    } else if (n == 22) {
      s.bold = false;
      s.dim = false;
    } else if (n == 23) {
      s.italic = false;
    } else if (n == 24) {
      s.underline = false;
    } else if (n == 27) {
      s.inverse = false;
    } else if (n >= 30 && n <= 37) {
      s.fg = n - 30;
    } else if (n == 39) {
      s.fg = kDefault;
    } else if (n >= 40 && n <= 47) {
      s.bg = n - 40;
    } else if (n == 49) {
      s.bg = kDefault;
    } else if (n >= 90 && n <= 97) {
      s.fg = n - 90 + 8;
    } else if (n >= 100 && n <= 107) {
      s.bg = n - 100 + 8;
    } else if (n == 38 || n == 48) {
      // 38;5;N (palette) or 38;2;R;G;B; a cut-off sequence leaves the colour alone.
      std::int32_t colour = kDefault;
      if (i + 2 < p.size() && p[i + 1] == 5) {
        colour = std::clamp(p[i + 2], 0, 255);
        i += 2;
      } else if (i + 4 < p.size() && p[i + 1] == 2) {
        colour = kRgb | (std::clamp(p[i + 2], 0, 255) << 16) | (std::clamp(p[i + 3], 0, 255) << 8) |
                 std::clamp(p[i + 4], 0, 255);
        i += 4;
      } else {
        break;
      }
      (n == 38 ? s.fg : s.bg) = colour;
    }
  }
}

// Splits a capture into lines of styled runs. The style carries over from one line
// to the next, as tmux writes only the changes from the cell before. Other escape
// sequences and control characters are dropped; a tab moves to the next multiple
// of 8.
inline std::vector<Line> parseCapture(std::string_view text) {
  std::vector<Line> lines(1);
  Style style;
  auto put = [&](std::string_view bytes, int width) {
    Line& line = lines.back();
    const int column = line.width();
    if (!line.runs.empty() && line.runs.back().style == style) {
      line.runs.back().text.append(bytes);
      line.runs.back().width += width;
    } else {
      line.runs.push_back(Run{column, width, std::string(bytes), style});
    }
  };

  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      lines.emplace_back();
      ++i;
    } else if (c == 0x1B) {
      if (i + 1 < text.size() && text[i + 1] == '[') {
        // CSI: parameters and intermediates, then one final byte in 0x40-0x7E.
        std::size_t end = i + 2;
        while (end < text.size() && (text[end] < 0x40 || text[end] > 0x7E)) ++end;
        if (end < text.size() && text[end] == 'm') applySgr(text.substr(i + 2, end - i - 2), style);
        i = end + 1;
      } else if (i + 1 < text.size() && text[i + 1] == ']') {
        // OSC: up to BEL or ESC backslash.
        std::size_t end = i + 2;
        while (end < text.size() && text[end] != '\a' && text[end] != 0x1B) ++end;
        i = end < text.size() && text[end] == 0x1B ? end + 2 : end + 1;
      } else {
        i += 2;
      }
    } else if (c == '\t') {
      const int width = 8 - lines.back().width() % 8;
      put(std::string(static_cast<std::size_t>(width), ' '), width);
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      ++i;
    } else {
      std::size_t len = 0;
      const char32_t cp = decodeUtf8(text, i, len);
      std::string bytes;
      appendUtf8(bytes, cp);  // an invalid byte becomes U+FFFD, so the SVG stays valid UTF-8
      put(bytes, cellWidth(cp));
      i += len;
    }
  }
  if (lines.size() > 1 && lines.back().runs.empty()) lines.pop_back();
  return lines;
}

// The lines from the first one containing `from` up to, not including, the first
// later one containing `until` (to the end when `until` is empty or absent), with
// blank lines at the end left out. Nothing when `from` is not found.
inline std::vector<Line> selectLines(const std::vector<Line>& lines, std::string_view from, std::string_view until) {
  std::size_t first = 0;
  if (!from.empty()) {
    first = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].plain().find(from) != std::string::npos) {
        first = i;
        break;
      }
    }
  }
  std::size_t last = lines.size();
  if (!until.empty()) {
    for (std::size_t i = first + 1; i < lines.size(); ++i) {
      if (lines[i].plain().find(until) != std::string::npos) {
        last = i;
        break;
      }
    }
  }
  auto blank = [](const Line& l) { return l.plain().find_first_not_of(' ') == std::string::npos; };
  while (last > first && blank(lines[last - 1])) --last;
  if (first >= last) return {};
  return {lines.begin() + static_cast<std::ptrdiff_t>(first), lines.begin() + static_cast<std::ptrdiff_t>(last)};
}

// The picture's colours: the Tango palette on a dark background.
inline constexpr std::string_view kBackground = "#1c1c1c";
inline constexpr std::string_view kForeground = "#d3d7cf";
inline constexpr std::array<std::string_view, 16> kPalette = {
    "#2e3436", "#cc0000", "#4e9a06", "#c4a000", "#3465a4", "#75507b", "#06989a", "#d3d7cf",
    "#555753", "#ef2929", "#8ae234", "#fce94f", "#729fcf", "#ad7fa8", "#34e2e2", "#eeeeec",
};

inline std::string hexColour(int r, int g, int b) {
  constexpr std::string_view digits = "0123456789abcdef";
  std::string out = "#";
  for (int v : {r, g, b}) {
    out.push_back(digits[static_cast<std::size_t>(v >> 4)]);
    out.push_back(digits[static_cast<std::size_t>(v & 15)]);
  }
  return out;
}

// The colour as SVG text; `fallback` for kDefault. Bold turns the eight basic
// foreground colours into their bright forms, as terminals do.
inline std::string colourText(std::int32_t colour, bool brighten, std::string_view fallback) {
  if (colour == kDefault) return std::string(fallback);
  if ((colour & kRgb) != 0) return hexColour((colour >> 16) & 255, (colour >> 8) & 255, colour & 255);
  if (colour < 8 && brighten) colour += 8;
  if (colour < 16) return std::string(kPalette[static_cast<std::size_t>(colour)]);
  if (colour < 232) {
    // The 6x6x6 cube.
    const int n = colour - 16;
    auto level = [](int v) { return v == 0 ? 0 : 55 + v * 40; };
    return hexColour(level(n / 36), level(n / 6 % 6), level(n % 6));
  }
  const int grey = 8 + (colour - 232) * 10;
  return hexColour(grey, grey, grey);
}

inline std::string xmlEscaped(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// Sizes in tenths of a pixel, written without a trailing ".0".
inline std::string tenths(long long t) {
  std::string out = std::to_string(t / 10);
  if (t % 10 != 0) out += "." + std::to_string(t % 10);
  return out;
}

struct Layout {
  int fontSize = 14;        // px
  int cellTenths = 84;      // width of one column: DejaVu Sans Mono's advance at 14 px
  int lineTenths = 170;     // px between baselines
  int paddingTenths = 160;  // around the text
};

// The SVG document: one <text> per line, one <tspan> per styled run (runs of plain
// spaces are left out; every run has its own x), a <rect> under text with a
// background colour.
inline std::string renderSvg(const std::vector<Line>& lines, std::string_view title, const Layout& layout = {}) {
  int columns = 1;
  for (const Line& l : lines) columns = std::max(columns, l.width());
  const long long width = 2LL * layout.paddingTenths + static_cast<long long>(columns) * layout.cellTenths;
  const long long height = 2LL * layout.paddingTenths + static_cast<long long>(lines.size()) * layout.lineTenths;
  const auto x = [&](int column) {
    return tenths(layout.paddingTenths + static_cast<long long>(column) * layout.cellTenths);
  };

  std::string out;
  out += R"(<svg xmlns="http://www.w3.org/2000/svg" width=")" + tenths(width) + "\" height=\"" + tenths(height) +
         "\" viewBox=\"0 0 " + tenths(width) + " " + tenths(height) + "\">\n";
  if (!title.empty()) out += "<title>" + xmlEscaped(title) + "</title>\n";
  out += R"(<rect width="100%" height="100%" rx="6" fill=")" + std::string(kBackground) + "\"/>\n";
  out +=
      "<g font-family=\"'DejaVu Sans Mono', 'Cascadia Mono', Consolas, 'Liberation Mono', Menlo, monospace\" "
      "font-size=\"" +
      std::to_string(layout.fontSize) + "px\" fill=\"" + std::string(kForeground) + "\" xml:space=\"preserve\">\n";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const long long top = layout.paddingTenths + static_cast<long long>(i) * layout.lineTenths;
    // The baseline sits about four fifths of the line down.
    const std::string baseline = tenths(top + layout.lineTenths * 4 / 5);
    std::string spans;
    for (const Run& r : lines[i].runs) {
      const Style& s = r.style;
      std::string fg = colourText(s.fg, s.bold, kForeground);
      std::string bg = colourText(s.bg, false, "");
      if (s.inverse) {
        bg = fg;
        fg = colourText(s.bg, false, kBackground);
      }
      if (!bg.empty()) {
        out += "<rect x=\"" + x(r.column) + "\" y=\"" + tenths(top) + "\" width=\"" +
               tenths(static_cast<long long>(r.width) * layout.cellTenths) + "\" height=\"" +
               tenths(layout.lineTenths) + "\" fill=\"" + bg + "\"/>\n";
      }
      if (r.text.find_first_not_of(' ') == std::string::npos && !s.underline) continue;
      spans += "<tspan x=\"" + x(r.column) + "\"";
      if (fg != kForeground) spans += " fill=\"" + fg + "\"";
      if (s.bold) spans += " font-weight=\"bold\"";
      if (s.italic) spans += " font-style=\"italic\"";
      if (s.underline) spans += " text-decoration=\"underline\"";
      if (s.dim) spans += " fill-opacity=\"0.7\"";
      spans += ">" + xmlEscaped(r.text) + "</tspan>";
    }
    if (!spans.empty()) out += "<text y=\"" + baseline + "\">" + spans + "</text>\n";
  }
  out += "</g>\n</svg>\n";
  return out;
}

}  // namespace kv::ansisvg
