// The terminal-capture to SVG converter behind scripts/screenshot: colour state
// across lines as tmux writes it, columns of multi-byte and wide text, line
// selection, and well-formed output.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "../tools/ansi_svg/ansi_svg.h"
#include "test_support.h"

namespace kv::ansisvg {
namespace {

struct RunCase {
  const char* name;
  std::string_view capture;
  std::size_t line;
  std::string_view text;  // the run that starts with this text
  int column;
  std::string_view fill;  // as rendered; "" for the default foreground
};

class AnsiRunTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(AnsiRunTest, ColumnAndColour) {
  const RunCase& c = GetParam();
  const std::vector<Line> lines = parseCapture(c.capture);
  ASSERT_LT(c.line, lines.size());
  const kv::ansisvg::Run* found = nullptr;
  for (const kv::ansisvg::Run& r : lines[c.line].runs) {
    if (r.text.starts_with(c.text)) found = &r;
  }
  ASSERT_NE(found, nullptr) << "no run starting with \"" << c.text << "\" in: " << lines[c.line].plain();
  EXPECT_EQ(found->column, c.column);
  const std::string fill = colourText(found->style.fg, found->style.bold, "");
  EXPECT_EQ(fill, c.fill);
}

INSTANTIATE_TEST_SUITE_P(
    Captures, AnsiRunTest,
    ::testing::Values(
        // tmux writes only what changes: bold set on one line still holds on the next.
        RunCase{"BoldCarriesOverLineEnd", "\x1b[1m\x1b[32m[ OK ]\n\n\x1b[31mSCAN RESULT", 2, "SCAN", 0, "#ef2929"},
        RunCase{"ResetEndsBold", "\x1b[1;31mA\x1b[0m\x1b[31mB", 0, "B", 1, "#cc0000"},
        RunCase{"DefaultColourKeepsPosition", "\x1b[1m\x1b[33m[1]\x1b[39m Defender", 0, " Defender", 3, ""},
        RunCase{"BrightCodes", "\x1b[94mblue", 0, "blue", 0, "#729fcf"},
        RunCase{"PaletteColour", "\x1b[38;5;196mred", 0, "red", 0, "#ff0000"},
        RunCase{"PaletteGrey", "\x1b[38;5;244mgrey", 0, "grey", 0, "#808080"},
        RunCase{"TrueColour", "\x1b[38;2;1;2;255mrgb", 0, "rgb", 0, "#0102ff"},
        RunCase{"CutOffColourIsIgnored", "\x1b[32m\x1b[38;5mX", 0, "X", 0, "#4e9a06"},
        // Box drawing, U+00B7 and Cyrillic are one column each, though several bytes.
        RunCase{"MultiByteColumns", "══ · Язык\x1b[36mX", 0, "X", 9, "#06989a"},
        RunCase{"WideColumns", "表\x1b[31mX", 0, "X", 2, "#cc0000"},
        RunCase{"TabStop", "ab\t\x1b[31mX", 0, "X", 8, "#cc0000"},
        RunCase{"OtherSequencesTakeNoColumns", "\x1b]0;title\x07\x1b[2J\x1b[HA\r\x1b[31mB", 0, "B", 1, "#cc0000"}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

std::vector<std::string> plainLines(const std::vector<Line>& lines) {
  std::vector<std::string> out;
  for (const Line& l : lines) out.push_back(l.plain());
  return out;
}

TEST(AnsiSelect, FromFirstMatchUntilBeforeLaterMatchWithoutTrailingBlanks) {
  const auto lines = parseCapture(
      "[32/32] Choose an action: is not here yet\n"
      "SCAN RESULT\n"
      "  row\n"
      "\n"
      "   \n"
      "Choose an action:\n"
      "  [0] Exit\n");
  EXPECT_EQ(plainLines(selectLines(lines, "SCAN RESULT", "Choose an action:")),
            (std::vector<std::string>{"SCAN RESULT", "  row"}));
  EXPECT_EQ(plainLines(selectLines(lines, "SCAN RESULT", "")).back(), "  [0] Exit");
  EXPECT_TRUE(selectLines(lines, "RESULTS OF THE SCAN", "Choose an action:").empty());
}

TEST(AnsiSvg, EscapesTextAndPlacesRunsAtTheirColumns) {
  const std::string svg = renderSvg(
      parseCapture("\x1b[1;32m[ OK ]\x1b[0m  a<b> & \"c\" 'd' \xff\n   \n\x1b[41m  \x1b[7mX"), "R&D <screen>");
  EXPECT_NE(svg.find("<title>R&amp;D &lt;screen&gt;</title>"), std::string::npos) << svg;
  EXPECT_NE(svg.find("<tspan x=\"16\" fill=\"#8ae234\" font-weight=\"bold\">[ OK ]</tspan>"), std::string::npos) << svg;
  // Six columns of 8.4 px after the 16 px margin; an invalid byte becomes U+FFFD.
  EXPECT_NE(svg.find("<tspan x=\"66.4\">  a&lt;b&gt; &amp; &quot;c&quot; &apos;d&apos; \xEF\xBF\xBD</tspan>"),
            std::string::npos)
      << svg;
  // A line of plain spaces draws no <text>, but the line after it keeps its place.
  EXPECT_EQ(kv::test::countOf(svg, "<text "), 2U) << svg;
  EXPECT_NE(svg.find("<text y=\"63.6\">"), std::string::npos) << svg;
  // A background colour is a rectangle under its cells; inverse swaps the colours.
  EXPECT_NE(svg.find("<rect x=\"16\" y=\"50\" width=\"16.8\" height=\"17\" fill=\"#cc0000\"/>"), std::string::npos)
      << svg;
  EXPECT_NE(svg.find("<rect x=\"32.8\" y=\"50\" width=\"8.4\" height=\"17\" fill=\"#d3d7cf\"/>"), std::string::npos)
      << svg;
  EXPECT_NE(svg.find("<tspan x=\"32.8\" fill=\"#cc0000\">X</tspan>"), std::string::npos) << svg;
}

}  // namespace
}  // namespace kv::ansisvg
