// Unicode text helpers shared by the whole program. Texts are UTF-8; an
// invalid byte counts as one character of its own and is never altered, except by
// cleanText, which makes text from outside safe to show.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// Space, tab, CR, LF, VT, FF, U+0085, U+00A0 and the other Unicode space separators.
bool isUnicodeSpace(char32_t c);

// Decodes one code point at s[i]; sets len to the bytes used (1 for an invalid byte,
// which decodes as U+FFFD).
char32_t decodeUtf8(std::string_view s, std::size_t i, std::size_t& len);
void appendUtf8(std::string& out, char32_t c);

// Removes Unicode white space at both ends.
std::string_view trimSpace(std::string_view s);
// Splits at runs of Unicode white space; no empty pieces.
std::vector<std::string_view> splitSpace(std::string_view s);

// Simple Unicode lower-casing (Latin, Greek, Cyrillic, Armenian and more), the same
// on every platform and independent of the C locale.
char32_t toLowerRune(char32_t c);
std::string toLowerUnicode(std::string_view s);
// Case-insensitive equality under simple case folding.
bool equalFold(std::string_view a, std::string_view b);

// Text that came from outside the program, made safe to show and to store: every
// invalid byte, every control character except tab, CR and LF (C0, DEL and C1) and
// every bidirectional embedding, override and isolate control (U+202A to U+202E,
// U+2066 to U+2069) becomes U+FFFD. Those bidirectional controls reorder the text
// after them up to the end of the paragraph, so a product name could make a line of
// the screen or the report read differently from its bytes. The marks U+200E,
// U+200F and U+061C reorder nothing beyond their neighbours and stay, like the other
// format characters (ZWJ among them). Valid text without such characters comes back
// unchanged.
std::string cleanText(std::string_view s);
// Whether cleanText replaces this code point (controls and bidirectional controls).
bool isUnsafeControl(char32_t c);
// Each line break (CR LF, CR, LF, U+2028, U+2029) becomes one space.
std::string foldLineBreaks(std::string_view s);

// Length in code points, for padding text into columns.
std::size_t codePointCount(std::string_view s);

// Screen cells a code point takes on a terminal or console: 2 for East Asian wide
// and full-width characters (CJK, kana, Hangul syllables, full-width forms, wide
// emoji), 0 for combining marks and zero-width format characters, 1 for the rest.
std::size_t cellWidth(char32_t c);
// Screen cells of a text: the sum of cellWidth over its code points (an invalid
// byte takes one cell, as its replacement character does).
std::size_t cellCount(std::string_view s);

// The byte offset where the grapheme cluster (the character a reader sees) that
// starts at byte i ends: CR LF stays together; combining marks, variation selectors,
// emoji modifiers, tags and ZWJ/ZWNJ join the character before them; an emoji, ZWJ
// and another emoji stay together; regional indicators pair into flags. Controls and
// invalid bytes stand alone. Spacing marks, prepended characters and conjoining
// Hangul jamo are not joined. i at or past the end gives s.size().
std::size_t graphemeEnd(std::string_view s, std::size_t i);

// What a text's length is counted in when it is shortened.
enum class TextMeasure { Bytes, CodePoints };

// Where every shortened text is cut: the length in bytes of the longest start of
// `text` made of whole characters (grapheme clusters, as graphemeEnd finds them) whose
// size in `measure` is at most `budget`. A flag, an emoji sequence or a letter with
// its accents is kept or left out whole, and no multi-byte character is cut in two.
std::size_t fittingStart(std::string_view text, std::size_t budget, TextMeasure measure);

// At most `limit` code points: a longer text keeps the whole characters that fit in
// limit - 1 code points, and "…" (shown and pasted texts from outside).
std::string shorten(std::string_view text, std::size_t limit);

// UTF-8 <-> UTF-16 (for the Windows wide APIs). Invalid input becomes U+FFFD.
std::u16string utf8ToUtf16(std::string_view s);
std::string utf16ToUtf8(std::u16string_view s);

}  // namespace kv
