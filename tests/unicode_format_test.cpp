// Unicode helpers and code-point-aware formatting.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/format.h"
#include "platform/unicode.h"
#include "test_support.h"

namespace kv {
namespace {

using test::padRight;

TEST(Unicode, TrimRemovesEveryKindOfSpaceAtBothEnds) {
  EXPECT_EQ(trimSpace("  \t\r\n x y \v\f"), "x y");
  EXPECT_EQ(trimSpace("\u00A0\u2003\u3000текст\u0085\u2028"), "текст");
  EXPECT_EQ(trimSpace(" \u00A0 "), "");
  EXPECT_EQ(trimSpace(""), "");
  // U+200B (zero width space) is not white space.
  EXPECT_EQ(trimSpace("\u200Bx"), "\u200Bx");
}

TEST(Unicode, InvalidBytesAreKeptAndCountAsOneCharacter) {
  const std::string bad = "\xff\xc3 a\xe2\x82";  // lone byte, cut sequence, cut 3-byte sequence
  EXPECT_EQ(trimSpace(" " + bad + " "), bad);
  EXPECT_EQ(toLowerUnicode("A\xff"
                           "B"),
            "a\xff"
            "b");
  EXPECT_EQ(codePointCount("\xff\xfe"), 2u);
  EXPECT_EQ(codePointCount("\xe2\x82"), 2u);
  // An overlong encoding of '/' is not decoded as '/'.
  std::size_t len = 0;
  EXPECT_EQ(decodeUtf8("\xc0\xaf", 0, len), U'\uFFFD');
  EXPECT_EQ(len, 1u);
}

TEST(Unicode, CleanTextReplacesControlsAndBrokenBytes) {
  using namespace std::literals;
  // Unchanged: ordinary text, tab, CR, LF, every valid character above the controls.
  for (const std::string ok : {"", "plain", "a\tb\r\nc", "Ж\u00A0\u2028\uFFFD\U0001F600", "\u00a0\u00ff"}) {
    EXPECT_EQ(cleanText(ok), ok);
  }
  EXPECT_EQ(cleanText("\0\x01\x1b\x7f"sv), "\uFFFD\uFFFD\uFFFD\uFFFD");
  EXPECT_EQ(cleanText("\u0080x\u009f"), "\uFFFDx\uFFFD");
  EXPECT_EQ(cleanText("\v\f"), "\uFFFD\uFFFD");
  // Each invalid byte becomes one U+FFFD: a lone byte, an overlong form, a
  // surrogate, a cut-short sequence.
  EXPECT_EQ(cleanText("a\xff"
                      "b"),
            "a\uFFFD"
            "b");
  EXPECT_EQ(cleanText("\xc0\xaf"), "\uFFFD\uFFFD");
  EXPECT_EQ(cleanText("\xed\xa0\x80"), "\uFFFD\uFFFD\uFFFD");
  EXPECT_EQ(cleanText("Ж\xe2\x82"), "Ж\uFFFD\uFFFD");
  // The result is always clean: cleaning twice changes nothing more.
  const std::string once = cleanText("\x1b[2J\xff\x00z"sv);
  EXPECT_EQ(cleanText(once), once);
}

// The embedding, override and isolate controls reorder what follows them, so a name
// could read backwards on the screen and in the report: each becomes U+FFFD as a
// control does. The marks LRM, RLM and ALM, and the other format characters, stay.
TEST(Unicode, CleanTextReplacesBidirectionalControls) {
  const struct {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"right-to-left override inside a name", "Avast\u202Eexe.txt", "Avast\uFFFDexe.txt"},
      {"each of U+202A to U+202E", "\u202A\u202B\u202C\u202D\u202E", "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"each of U+2066 to U+2069", "a\u2066b\u2067c\u2068d\u2069e", "a\uFFFDb\uFFFDc\uFFFDd\uFFFDe"},
      {"neighbours of the ranges stay", "\u2029\u202F\u2065\u206A", "\u2029\u202F\u2065\u206A"},
      {"LRM, RLM and ALM stay", "a\u200Eb\u200Fc\u061Cd", "a\u200Eb\u200Fc\u061Cd"},
      {"ZWJ in an emoji sequence stays", "\U0001F469\u200D\U0001F4BB", "\U0001F469\u200D\U0001F4BB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cleanText(c.in), c.out);
    EXPECT_EQ(cleanText(c.out), c.out);
  }
  for (char32_t c : {U'\u202A', U'\u202E', U'\u2066', U'\u2069', U'\u0085', U'\x1b'}) EXPECT_TRUE(isUnsafeControl(c));
  for (char32_t c : {U'\t', U'\n', U'\r', U'\u200E', U'\u200F', U'\u2029', U'\u206A', U'a'})
    EXPECT_FALSE(isUnsafeControl(c));
}

// The characters a reader sees, as graphemeEnd splits a text: each case lists the
// clusters in order; joined they are the text.
TEST(Unicode, GraphemeClustersKeepWhatBelongsTogether) {
  const struct {
    const char* name;
    std::vector<std::string> clusters;
  } cases[] = {
      {"ASCII letters", {"a", "b", "c"}},
      {"Cyrillic", {"Ж", "ё"}},
      {"combining accents join the letter", {"e\u0301\u0302", "x"}},
      {"a flag is one character", {"\U0001F1FA\U0001F1E6", "\U0001F1F7\U0001F1FA"}},
      {"a third regional indicator starts a new one", {"\U0001F1FA\U0001F1E6", "\U0001F1F7"}},
      {"a ZWJ family", {"\U0001F468\u200D\U0001F469\u200D\U0001F467", "!"}},
      {"skin tone and ZWJ", {"\U0001F469\U0001F3FD\u200D\U0001F4BB", " "}},
      {"a variation selector joins", {"\u2764\uFE0F", "\u2764"}},
      {"a tag sequence flag", {"\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F", "a"}},
      {"ZWJ after a letter joins it, the emoji after does not", {"a\u200D", "\U0001F600"}},
      {"CR LF is one", {"\r\n", "a"}},
      {"a control stands alone", {"a", "\x1b", "\u0301"}},
      {"an invalid byte stands alone", {"a", "\xff", "b"}},
      {"a mark on an invalid byte is its own", {"\xff", "\u0301"}},
      {"a Hangul syllable", {"\uD55C", "\uAE00"}},
      {"ZWSP breaks, ZWNJ joins", {"a\u200C", "\u200B", "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    for (const std::string& cluster : c.clusters) text += cluster;
    std::vector<std::string> got;
    for (std::size_t i = 0; i < text.size();) {
      const std::size_t end = graphemeEnd(text, i);
      ASSERT_GT(end, i);
      got.push_back(text.substr(i, end - i));
      i = end;
    }
    EXPECT_EQ(got, c.clusters);
  }
  EXPECT_EQ(graphemeEnd("abc", 3), 3u);
  EXPECT_EQ(graphemeEnd("abc", 7), 3u);
}

// Every shortened text is cut by one function: whole characters within the budget,
// counted in bytes (the technical data) or code points (shown and pasted values).
TEST(Unicode, ShortenedTextsKeepWholeCharacters) {
  const std::string flag = "\U0001F1FA\U0001F1E6";  // 8 bytes, 2 code points, one character
  const struct {
    std::string text;
    std::size_t budget;
    TextMeasure measure;
    std::size_t want;  // bytes kept
  } cases[] = {
      {"abcdef", 3, TextMeasure::Bytes, 3},
      {"abcdef", 3, TextMeasure::CodePoints, 3},
      {"ПРИ", 3, TextMeasure::Bytes, 2},  // the second letter would end at byte 4
      {"ПРИ", 2, TextMeasure::CodePoints, 4},
      {"a" + flag + "b", 2, TextMeasure::CodePoints, 1},  // half a flag is no flag
      {"a" + flag + "b", 3, TextMeasure::CodePoints, 9},
      {"a" + flag + "b", 8, TextMeasure::Bytes, 1},
      {"e\u0301x", 1, TextMeasure::CodePoints, 0},  // the accent stays on its letter
      {"abc", 0, TextMeasure::Bytes, 0},
      {"abc", 10, TextMeasure::CodePoints, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " / " + std::to_string(c.budget));
    EXPECT_EQ(fittingStart(c.text, c.budget, c.measure), c.want);
  }
  EXPECT_EQ(shorten("abcdef", 6), "abcdef");
  EXPECT_EQ(shorten("abcdefg", 6), "abcde…");
  EXPECT_EQ(shorten("abc" + flag, 4), "abc…");
  EXPECT_EQ(shorten("abc", 0), "");
}

TEST(Unicode, FoldLineBreaksGivesOneSpaceEach) {
  EXPECT_EQ(foldLineBreaks("a\r\nb\nc\rd"), "a b c d");
  EXPECT_EQ(foldLineBreaks("a\n\nb"), "a  b");
  EXPECT_EQ(foldLineBreaks("\u2028x\u2029"), " x ");
  EXPECT_EQ(foldLineBreaks("tab\tstays \xff"), "tab\tstays \xff");
}

TEST(Unicode, SplitOnRunsOfSpace) {
  const auto pieces = splitSpace("\u00A0a\t\tб \u2009 c ");
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0], "a");
  EXPECT_EQ(pieces[1], "б");
  EXPECT_EQ(pieces[2], "c");
  EXPECT_TRUE(splitSpace(" \t ").empty());
}

TEST(Unicode, LowerCasesLatinCyrillicAndMore) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"ENABLED", "enabled"},       {"ОБНАРУЖЕН ВКЛЮЧЁН", "обнаружен включён"},
      {"ЁЖИК Ѓ Ї Є", "ёжик ѓ ї є"}, {"ÀÉÎÕÜ ĀĂĄ ŁŃ Ÿ", "àéîõü āăą łń ÿ"},
      {"ΑΒΓ Ω", "αβγ ω"},           {"Ґ Ӂ Ә", "ґ ӂ ә"},
      {"mixed Да", "mixed да"},     {"123 !?", "123 !?"},
  };
  for (const auto& c : cases) EXPECT_EQ(toLowerUnicode(c.in), c.out) << c.in;
}

TEST(Unicode, EqualFoldIgnoresCaseOnly) {
  EXPECT_TRUE(equalFold("TpmPresent", "tpmpresent"));
  EXPECT_TRUE(equalFold("ДА", "да"));
  EXPECT_TRUE(equalFold("\u212A", "k"));  // Kelvin sign folds to k
  EXPECT_FALSE(equalFold("True", "Tru"));
  EXPECT_FALSE(equalFold("True", "Truе"));  // Cyrillic е at the end
  EXPECT_FALSE(equalFold("\xff", "\xfe"));
  // An invalid byte is a character of its own, not the replacement character.
  EXPECT_FALSE(equalFold("\uFFFD", "\xff"));
  EXPECT_TRUE(equalFold("\xff", "\xff"));
}

TEST(Unicode, Utf16RoundTripIncludingSurrogates) {
  const std::string text = "Проверка 😀 ✓";
  const std::u16string wide = utf8ToUtf16(text);
  EXPECT_EQ(wide.size(), codePointCount(text) + 1);  // the emoji takes two units
  EXPECT_EQ(utf16ToUtf8(wide), text);
  EXPECT_EQ(utf16ToUtf8(u"\xD800x"), "\uFFFDx");  // a lone surrogate
}

TEST(Format, WidthsCountCodePoints) {
  EXPECT_EQ(formatText("[%02d/%02d] %-38s ", 1, 32, "Оперативная память"),
            "[01/32] Оперативная память" + std::string(20, ' ') + " ");
  EXPECT_EQ(formatText("%-5s|", "ab"), "ab   |");
  EXPECT_EQ(formatText("%5s|", "ёж"), "   ёж|");
  EXPECT_EQ(formatText("%-3s|", "longer"), "longer|");  // never cut
  EXPECT_EQ(padRight("Права администратора:", 30), "Права администратора:" + std::string(9, ' '));
}

TEST(Format, VerbsAndEscapes) {
  EXPECT_EQ(formatText("%d %v %v %s", 42, true, false, "x"), "42 true false x");
  EXPECT_EQ(formatText("%02d %02d %02d", 7, 12, -3), "07 12 -3");
  EXPECT_EQ(formatText("100%% %s", "done"), "100% done");
  EXPECT_EQ(formatText("%v", 4317LL), "4317");
  EXPECT_EQ(formatText("a %s"), "a %!s(MISSING)");
  EXPECT_EQ(formatText("tail %"), "tail %");
}

TEST(Format, Repeat) {
  EXPECT_EQ(repeat("═", 3), "═══");
  EXPECT_EQ(repeat("ab", 2), "abab");
  EXPECT_EQ(repeat("─", 0), "");
}

struct WrapCase {
  const char* what;
  std::string text;
  std::size_t indent, limit;
  std::vector<std::string> lines;
};

TEST(Format, WrapWords) {
  const std::string in6(6, ' ');
  const std::string in13(13, ' ');
  const WrapCase cases[] = {
      {"exactly the limit stays one line", "abcd efgh ijkl", 6, 20, {"abcd efgh ijkl"}},
      {"one over the limit breaks at the last space", "abcd efgh ijklm", 6, 20, {"abcd efgh", in6 + "ijklm"}},
      {"a word longer than a line fills it and is cut",
       "ab abcdefghijklm cd",
       2,
       8,
       {"ab abc", "  defghi", "  jklm", "  cd"}},
      {"a long word that ends at the limit leaves no empty line", "abcdefgh", 0, 4, {"abcd", "efgh"}},
      {"spaces between words stay, those at a break and the end go",
       "a   b     c  dddddddd   ",
       0,
       10,
       {"a   b", "c", "dddddddd"}},
      {"leading spaces stay while they fit", "   ab cd", 0, 6, {"   ab", "cd"}},
      {"Russian counts code points, not bytes",
       "Отключите гипервизор перед запуском игры",
       13,
       30,
       {"Отключите", in13 + "гипервизор перед", in13 + "запуском игры"}},
      {"a no-break space is part of the word", "aa 10\u00a0ГБ", 0, 6, {"aa", "10\u00a0ГБ"}},
      {"a line feed ends a line", "ab\ncd ef", 2, 10, {"ab", "  cd ef"}},
      {"a limit below the indent leaves the text alone", "abcd efgh ijkl", 20, 10, {"abcd efgh ijkl"}},
      {"a limit equal to the indent leaves the text alone", "abcd efgh", 10, 10, {"abcd efgh"}},
      {"no width known", "abcd efgh ijkl", 0, 0, {"abcd efgh ijkl"}},
      {"an empty text", "", 4, 10, {""}},
      {"wide characters take two cells",
       "日本語 テキスト の 折り返し",
       0,
       10,
       {"日本語", "テキスト", "の", "折り返し"}},
      {"Hangul syllables after an indent", "한국어 텍스트", 4, 12, {"한국어", "    텍스트"}},
      {"a wide character never stands half past the limit", "ｆｕｌｌ", 0, 5, {"ｆｕ", "ｌｌ"}},
      {"combining marks take no cell", "e\u0301e\u0301e\u0301 ab", 0, 6, {"e\u0301e\u0301e\u0301 ab"}},
      {"a combining mark stays with its letter at the limit", "abe\u0301 cd", 0, 3, {"abe\u0301", "cd"}},
      {"a combining mark stays with a wide letter wider than the room",
       "\uFF21\u0301\uFF22",
       0,
       1,
       {"\uFF21\u0301", "\uFF22"}},
  };
  for (const WrapCase& c : cases) {
    EXPECT_EQ(wrapWords(c.text, c.indent, c.limit), c.lines) << c.what;
  }
}

TEST(Unicode, CellsOfTexts) {
  const struct {
    std::string text;
    std::size_t cells;
  } cases[] = {
      {"", 0},         {"abc", 3},  {"Проверка", 8}, {"日本", 4},         {"ｆｕｌｌ", 8}, {"한국어", 6},
      {"かな。", 6},   {"😀✓", 3},   {"e\u0301", 1},  {"\u0418\u0306", 1},  // И and a combining breve: Й
      {"a\u200Bb", 2}, {"\xff", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(cellCount(c.text), c.cells) << c.text;
}

// Over many widths: no line is longer than the limit, every further line starts at
// the indent, and the words read back whole and in order.
TEST(Format, WrapWordsKeepsWordsWhole) {
  const std::string texts[] = {
      "Если игра не запускается из-за Hyper-V, временно отключите компоненты   виртуализации "
      "(Hyper-V, Virtual Machine Platform, Windows Hypervisor Platform) и перезагрузите ПК.",
      "ゲームが起動しない場合は Hyper-V を一時的に無効にして、ＰＣを再起動してください。 한국어 안내도 있습니다.",
  };
  for (const std::string& text : texts) {
    const std::vector<std::string_view> words = splitSpace(text);
    std::size_t longestWord = 0;
    for (std::string_view w : words) longestWord = std::max(longestWord, cellCount(w));
    for (std::size_t indent : {0u, 6u, 20u}) {
      for (std::size_t limit = indent + 16; limit <= indent + 120; ++limit) {
        const std::vector<std::string> lines = wrapWords(text, indent, limit);
        std::vector<std::string_view> read;
        for (std::size_t i = 0; i < lines.size(); ++i) {
          const std::string where =
              "indent " + std::to_string(indent) + ", limit " + std::to_string(limit) + ", line " + std::to_string(i);
          // The first line follows `indent` cells already taken; the others hold their indent.
          EXPECT_LE((i == 0 ? indent : 0) + cellCount(lines[i]), limit) << where;
          if (i > 0) {
            EXPECT_EQ(lines[i].substr(0, indent), std::string(indent, ' ')) << where;
            EXPECT_NE(lines[i][indent], ' ') << where;
          }
          for (std::string_view w : splitSpace(lines[i])) read.push_back(w);
        }
        // Words that fit a line read back whole; longer ones are cut into pieces, so
        // then the text is compared with the spaces taken out.
        if (longestWord <= limit - indent) {
          EXPECT_EQ(read, words) << "indent " << indent << ", limit " << limit;
        }
        std::string joined, expected;
        for (std::string_view w : read) joined += w;
        for (std::string_view w : words) expected += w;
        EXPECT_EQ(joined, expected) << "indent " << indent << ", limit " << limit;
        EXPECT_EQ(lines.size() > 1, indent + cellCount(text) > limit) << "indent " << indent << ", limit " << limit;
      }
    }
  }
}

}  // namespace
}  // namespace kv
