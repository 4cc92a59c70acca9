/*
 * Decodes UTF-8 into code points and builds trimming, splitting, case folding, cleaning, measuring
 * and UTF-16 conversion on top of that. The functions that scan UTF-8 text start at a character
 * boundary, call decodeUtf8 and advance by the length it reports, which is at least one byte even
 * for bad input, so the loops end on malformed text. Case mapping, cell widths and character
 * boundaries come from constant tables; no mutable state is shared. Cutting text goes through
 * graphemeEnd, so that a base letter and its marks, or a joined emoji, stay together.
 */
#include "platform/unicode.h"

#include <algorithm>
#include <iterator>

namespace kv {

namespace {

// Serves as both the error result of decodeUtf8 and the character written in place of bad input. A
// genuine U+FFFD in the text takes three bytes, so callers recognise an error by this value
// together with a length of 1.
constexpr char32_t kReplacement = 0xFFFD;

// Ranges where capitals and small letters alternate: even code point upper,
// the next one lower (or odd upper when `oddUpper`).
struct AlternatingRange {
  // Both ends are inclusive. A range must begin with a capital and end with a small letter,
  // because toLowerRune answers c + 1 for a capital and that has to stay inside the range.
  char32_t first;
  char32_t last;
  bool oddUpper;
};

constexpr AlternatingRange kAlternating[] = {
    {0x0100, 0x012F, false}, {0x0132, 0x0137, false}, {0x0139, 0x0148, true},  {0x014A, 0x0177, false},
    {0x0179, 0x017E, true},  {0x01A0, 0x01A5, false}, {0x01CD, 0x01DC, true},  {0x01DE, 0x01EF, false},
    {0x01F8, 0x021F, false}, {0x0222, 0x0233, false}, {0x0246, 0x024F, false}, {0x03D8, 0x03EF, false},
    {0x0460, 0x0481, false}, {0x048A, 0x04BF, false}, {0x04C1, 0x04CE, true},  {0x04D0, 0x052F, false},
    {0x1E00, 0x1E95, false}, {0x1EA0, 0x1EFF, false}, {0x2C80, 0x2CE3, false}, {0xA640, 0xA66D, false},
    {0xA680, 0xA69B, false}, {0xA722, 0xA72F, false}, {0xA732, 0xA76F, false}, {0xA779, 0xA77C, true},
    {0xA77E, 0xA787, false}, {0xA790, 0xA793, false}, {0xA796, 0xA7A9, false},
};

// Ranges that map to a block at a fixed distance.
struct ShiftedRange {
  char32_t first;
  char32_t last;
  // Added to the capital in unsigned 32-bit arithmetic. A negative distance is stored wrapped and
  // wraps back on addition: 0x1F08 plus static_cast<char32_t>(-8) gives 0x1F00.
  char32_t delta;
};

constexpr ShiftedRange kShifted[] = {
    {U'A', U'Z', 32},         // Latin
    {0x00C0, 0x00D6, 32},     // Latin-1 (À..Ö)
    {0x00D8, 0x00DE, 32},     // Latin-1 (Ø..Þ)
    {0x0391, 0x03A1, 32},     // Greek
    {0x03A3, 0x03AB, 32},     // Greek
    {0x0400, 0x040F, 80},     // Cyrillic Ѐ..Џ
    {0x0410, 0x042F, 32},     // Cyrillic А..Я
    {0x0531, 0x0556, 48},     // Armenian
    {0x10A0, 0x10C5, 7264},   // Georgian
    {0x13A0, 0x13EF, 38864},  // Cherokee
    {0x1F08, 0x1F0F, static_cast<char32_t>(-8)},
    {0x1F18, 0x1F1D, static_cast<char32_t>(-8)},
    {0x1F28, 0x1F2F, static_cast<char32_t>(-8)},
    {0x1F38, 0x1F3F, static_cast<char32_t>(-8)},
    {0x1F48, 0x1F4D, static_cast<char32_t>(-8)},
    {0x1F68, 0x1F6F, static_cast<char32_t>(-8)},
    {0x2160, 0x216F, 16},    // Roman numerals
    {0x24B6, 0x24CF, 26},    // circled letters
    {0x2C00, 0x2C2F, 48},    // Glagolitic
    {0xFF21, 0xFF3A, 32},    // full-width Latin
    {0x10400, 0x10427, 40},  // Deseret
};

// Pairs that follow neither pattern above. Several capitals may share one small letter (0x01C4 and
// 0x01C5 both give 0x01C6), so the mapping can't be reversed.
struct SinglePair {
  char32_t upper;
  char32_t lower;
};

constexpr SinglePair kSingles[] = {
    {0x0130, 0x0069}, {0x0178, 0x00FF}, {0x0181, 0x0253}, {0x0186, 0x0254}, {0x0189, 0x0256}, {0x018A, 0x0257},
    {0x018E, 0x01DD}, {0x018F, 0x0259}, {0x0190, 0x025B}, {0x0193, 0x0260}, {0x0194, 0x0263}, {0x0196, 0x0269},
    {0x0197, 0x0268}, {0x019C, 0x026F}, {0x019D, 0x0272}, {0x019F, 0x0275}, {0x01A9, 0x0283}, {0x01AE, 0x0288},
    {0x01B1, 0x028A}, {0x01B2, 0x028B}, {0x01B7, 0x0292}, {0x01C4, 0x01C6}, {0x01C5, 0x01C6}, {0x01C7, 0x01C9},
    {0x01C8, 0x01C9}, {0x01CA, 0x01CC}, {0x01CB, 0x01CC}, {0x01F1, 0x01F3}, {0x01F2, 0x01F3}, {0x0386, 0x03AC},
    {0x0388, 0x03AD}, {0x0389, 0x03AE}, {0x038A, 0x03AF}, {0x038C, 0x03CC}, {0x038E, 0x03CD}, {0x038F, 0x03CE},
    {0x03CF, 0x03D7}, {0x04C0, 0x04CF}, {0x1E9E, 0x00DF}, {0x2126, 0x03C9}, {0x212A, 0x006B}, {0x212B, 0x00E5},
};

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

// Covers the ASCII blanks, the line and paragraph separators and the no-break spaces. The range in
// the default branch stops at 0x200A, so the zero-width space U+200B does not count and won't
// split or trim text.
bool isUnicodeSpace(char32_t c) {
  switch (c) {
    case U' ':
    case U'\t':
    case U'\n':
    case U'\v':
    case U'\f':
    case U'\r':
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return c >= 0x2000 && c <= 0x200A;
  }
}

// Decodes the character that starts at byte i; i must be less than s.size(), since the first byte
// is read unchecked. On success len is the sequence length, 1 to 4. On any error the result is
// U+FFFD with len 1, so the caller skips a single byte and tries again at the next one.
char32_t decodeUtf8(std::string_view s, std::size_t i, std::size_t& len) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  len = 1;
  if (b0 < 0x80) return b0;
  std::size_t need = 0;
  char32_t cp = 0;
  char32_t min = 0;
  // The lead byte fixes how many continuation bytes follow and the smallest value that needs that
  // length. 0xC0 and 0xC1 are left out because they could only start overlong forms, and bytes
  // above 0xF4 because they would exceed 0x10FFFF.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    return kReplacement;
  }
  // Catches a sequence cut off by the end of the text before the loop reads past it: a lone 0xC3
  // at the last position has i + 1 == s.size().
  if (i + need >= s.size()) return kReplacement;
  for (std::size_t k = 1; k <= need; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (!isContinuation(b)) return kReplacement;
    cp = (cp << 6) | (b & 0x3F);
  }
  // The lead byte alone can't rule these out. E0 80 80 decodes to 0, below the minimum 0x800; F4
  // 90 80 80 gives 0x110000; ED A0 80 gives the surrogate 0xD800.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
  // Set only after every check has passed, so the earlier returns leave len at 1.
  len = need + 1;
  return cp;
}

// Surrogates and values above 0x10FFFF are replaced first, so the output is always well-formed
// UTF-8. The remaining value is cut into groups of six bits from the low end: 0x20AC becomes E2 82
// AC.
void appendUtf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Returns a view into s, so the caller must keep the underlying text alive. Text made up of spaces
// alone gives an empty view, since begin and end both reach s.size(). An invalid byte is not a
// space and stops the trimming.
std::string_view trimSpace(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t len = 0;
    const char32_t c = decodeUtf8(s, begin, len);
    if (!isUnicodeSpace(c)) break;
    begin += len;
  }
  // Walk forward remembering where the last non-space character ended, so that
  // multi-byte spaces at the end are found without decoding backwards.
  std::size_t end = begin;
  for (std::size_t i = begin; i < s.size();) {
    std::size_t len = 0;
    const char32_t c = decodeUtf8(s, i, len);
    i += len;
    if (!isUnicodeSpace(c)) end = i;
  }
  return s.substr(begin, end - begin);
}

// Runs of spaces separate pieces and never yield empty ones, so blank input gives an empty vector.
// The pieces are views into s and live no longer than its text.
std::vector<std::string_view> splitSpace(std::string_view s) {
  std::vector<std::string_view> pieces;
  // npos means that no piece is open; otherwise this is the byte offset where the current piece
  // began.
  std::size_t start = std::string_view::npos;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len = 0;
    const char32_t c = decodeUtf8(s, i, len);
    if (isUnicodeSpace(c)) {
      if (start != std::string_view::npos) {
        pieces.push_back(s.substr(start, i - start));
        start = std::string_view::npos;
      }
    } else if (start == std::string_view::npos) {
      start = i;
    }
    i += len;
  }
  // A piece that runs to the end of the text has no space after it to close it in the loop.
  if (start != std::string_view::npos) pieces.push_back(s.substr(start));
  return pieces;
}

// Maps one code point to one code point; the first table that matches decides. Small letters and
// characters without an entry come back unchanged.
char32_t toLowerRune(char32_t c) {
  if (c < 0x80) return (c >= U'A' && c <= U'Z') ? c + 32 : c;
  for (const auto& r : kShifted) {
    if (c >= r.first && c <= r.last) return c + r.delta;
  }
  for (const auto& p : kSingles) {
    if (c == p.upper) return p.lower;
  }
  for (const auto& r : kAlternating) {
    if (c >= r.first && c <= r.last) {
      // The parity of c must match the parity of the range's capitals. 0x0139 is odd in an
      // oddUpper range, so it is a capital and becomes 0x013A; 0x013A is even there and stays.
      const bool isUpper = ((c & 1) == 1) == r.oddUpper;
      return isUpper ? c + 1 : c;
    }
  }
  return c;
}

// The result may have a different byte length from the input: U+212A takes three bytes and becomes
// a one-byte k. Offsets into s therefore don't carry over to the result.
std::string toLowerUnicode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len = 0;
    const char32_t c = decodeUtf8(s, i, len);
    if (c == kReplacement && len == 1 && static_cast<unsigned char>(s[i]) >= 0x80) {
      out.push_back(s[i]);  // an invalid byte stays as it is
    } else {
      appendUtf8(out, toLowerRune(c));
    }
    i += len;
  }
  return out;
}

// Compares code point by code point without building lowered copies. Each text has its own offset
// because equal characters can differ in length, as U+212A and k do. No character expands to
// several, so U+00DF does not match "ss".
bool equalFold(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    std::size_t la = 0;
    std::size_t lb = 0;
    const char32_t ca = decodeUtf8(a, i, la);
    const char32_t cb = decodeUtf8(b, j, lb);
    // An invalid byte only matches the same invalid byte, never a real U+FFFD.
    const bool badA = ca == kReplacement && la == 1;
    const bool badB = cb == kReplacement && lb == 1;
    if (badA || badB) {
      if (!(badA && badB && a[i] == b[j])) return false;
    } else if (ca != cb && toLowerRune(ca) != toLowerRune(cb)) {
      return false;
    }
    i += la;
    j += lb;
  }
  // The loop stops when either text ends; a match needs both to be used up, so "ab" and "abc"
  // differ.
  return i == a.size() && j == b.size();
}

// Matches C0 controls except tab, CR and LF, then DEL with the C1 controls, and the bidirectional
// embedding, override and isolate characters, which can make text display in another order than it
// is stored.
bool isUnsafeControl(char32_t c) {
  if (c < 0x20) return c != U'\t' && c != U'\r' && c != U'\n';
  return (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Replaces each invalid byte and each control matched by isUnsafeControl with U+FFFD. Unchanged
// stretches are appended in one go when the next replacement or the end is reached: for "ab", byte
// 0x01, "cd" it appends "ab", then U+FFFD, sets copied to 3 and finally appends "cd".
std::string cleanText(std::string_view s) {
  std::string out;         // filled only once something must be replaced
  std::size_t copied = 0;  // bytes of s already in out
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    // Printable ASCII, tab, CR and LF: the common case, copied in runs below.
    if ((b >= 0x20 && b < 0x7F) || b == '\t' || b == '\r' || b == '\n') {
      ++i;
      continue;
    }
    std::size_t len = 0;
    const char32_t c = decodeUtf8(s, i, len);
    const bool invalid = c == kReplacement && len == 1;
    if (invalid || isUnsafeControl(c)) {
      if (copied == 0) out.reserve(s.size() + 16);
      out.append(s, copied, i - copied);
      appendUtf8(out, kReplacement);
      copied = i + len;
    }
    i += len;
  }
  // A replacement sets copied to at least 1, so 0 reliably means that nothing was replaced, even
  // if the very first byte had been bad.
  if (copied == 0) return std::string(s);
  out.append(s.substr(copied));
  return out;
}

std::string foldLineBreaks(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len = 0;
    const char32_t c = decodeUtf8(s, i, len);
    // CR LF counts as one break and must be tested before the single CR, or it would leave two
    // spaces.
    if (c == U'\r' && i + 1 < s.size() && s[i + 1] == '\n') {
      out.push_back(' ');
      i += 2;
      continue;
    }
    if (c == U'\r' || c == U'\n' || c == 0x2028 || c == 0x2029) {
      out.push_back(' ');
    } else {
      // Copies the source bytes instead of encoding c again, so an invalid byte passes through
      // unchanged.
      out.append(s, i, len);
    }
    i += len;
  }
  return out;
}

// An invalid byte counts as one code point, in line with the length of 1 that decodeUtf8 reports
// for it.
std::size_t codePointCount(std::string_view s) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < s.size(); ++count) {
    std::size_t len = 0;
    decodeUtf8(s, i, len);
    i += len;
  }
  return count;
}

namespace {

struct Range {
  char32_t first, last;
};

// The binary search finds the first range that starts after c, so only the one before it can
// contain c. This relies on the table being sorted and disjoint. For 0x0500 in kZeroWidth the
// candidate is 0x0483 to 0x0489, whose end is too low, so the answer is false; r == begin means c
// lies before the whole table.
bool inRanges(char32_t c, const Range* begin, const Range* end) {
  const Range* r = std::upper_bound(begin, end, c, [](char32_t v, const Range& range) { return v < range.first; });
  return r != begin && c <= (r - 1)->last;
}

// Combining marks (general categories Mn and Me) of the scripts and blocks a
// Windows console meets, and the zero-width format characters; sorted, disjoint.
constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF},   {0x05C1, 0x05C2}, {0x05C4, 0x05C5},
    {0x05C7, 0x05C7}, {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0670, 0x0670},   {0x06D6, 0x06DC}, {0x06DF, 0x06E4},
    {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x0E31, 0x0E31}, {0x0E34, 0x0E3A},   {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF},
    {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x2060, 0x2064}, {0x20D0, 0x20F0},   {0x302A, 0x302D}, {0x3099, 0x309A},
    {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
};

// East Asian Wide (W) and Fullwidth (F) code points; sorted, disjoint. The
// combining marks inside these blocks are zero-width, tested first.
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},
    {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},
    {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},
    {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},
    {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},
    {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},
    {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},
    {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4}, {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF},
    {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F251},
    {0x1F300, 0x1F320}, {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C}, {0x1F37E, 0x1F393}, {0x1F3A0, 0x1F3CA},
    {0x1F3CF, 0x1F3D3}, {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4}, {0x1F3F8, 0x1F43E}, {0x1F440, 0x1F440},
    {0x1F442, 0x1F4FC}, {0x1F4FF, 0x1F53D}, {0x1F54B, 0x1F54E}, {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A},
    {0x1F595, 0x1F596}, {0x1F5A4, 0x1F5A4}, {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC},
    {0x1F6D0, 0x1F6D2}, {0x1F6D5, 0x1F6D7}, {0x1F6EB, 0x1F6EC}, {0x1F6F4, 0x1F6FC}, {0x1F7E0, 0x1F7EB},
    {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945}, {0x1F947, 0x1F9FF}, {0x1FA70, 0x1FAFF}, {0x20000, 0x2FFFD},
    {0x30000, 0x3FFFD},
};

}  // namespace

std::size_t cellWidth(char32_t c) {
  // Neither width table has an entry below 0x300, so Latin text skips both searches. Control
  // characters in this range also count as one cell.
  if (c < 0x300) return 1;
  if (inRanges(c, std::begin(kZeroWidth), std::end(kZeroWidth))) return 0;
  return inRanges(c, std::begin(kWide), std::end(kWide)) ? 2 : 1;
}

// Adds up code points, not graphemes: two wide emoji joined by a ZWJ count 2 + 0 + 2 = 4 cells,
// although graphemeEnd treats them as one character.
std::size_t cellCount(std::string_view s) {
  std::size_t cells = 0;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len = 0;
    cells += cellWidth(decodeUtf8(s, i, len));
    i += len;
  }
  return cells;
}

namespace {

// Format characters that the grapheme rules count as controls: they break on both
// sides although they take no cell.
bool isFormatControl(char32_t c) {
  return c == 0x200B || c == 0x200E || c == 0x200F || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) ||
         c == 0xFEFF;
}

bool isGraphemeControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F) || isFormatControl(c); }

constexpr char32_t kZwj = 0x200D;

bool isRegionalIndicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

// Joins the character before it: combining marks and variation selectors (the
// zero-width table), ZWNJ, emoji skin-tone modifiers and tag characters.
bool isGraphemeExtend(char32_t c) {
  // ZWJ and the format controls have zero width too and would pass the test below. They are
  // excluded here because graphemeEnd handles ZWJ separately and must break at the controls.
  if (c < 0x300 || isFormatControl(c) || c == kZwj) return false;
  // The skin-tone modifiers are in the wide table and the tag characters in neither, so the width
  // test misses both and they are listed by hand.
  return cellWidth(c) == 0 || (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F);
}

// Extended_Pictographic, close enough for joining emoji sequences: the symbol and
// emoji blocks, without the regional indicators and the skin-tone modifiers.
constexpr Range kPictographic[] = {
    {0x00A9, 0x00A9},   {0x00AE, 0x00AE},   {0x203C, 0x203C}, {0x2049, 0x2049}, {0x2122, 0x2122},   {0x2139, 0x2139},
    {0x2194, 0x2199},   {0x21A9, 0x21AA},   {0x231A, 0x231B}, {0x2328, 0x2328}, {0x23CF, 0x23CF},   {0x23E9, 0x23F3},
    {0x23F8, 0x23FA},   {0x24C2, 0x24C2},   {0x25AA, 0x25AB}, {0x25B6, 0x25B6}, {0x25C0, 0x25C0},   {0x25FB, 0x25FE},
    {0x2600, 0x27BF},   {0x2934, 0x2935},   {0x2B05, 0x2B07}, {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50},   {0x2B55, 0x2B55},
    {0x3030, 0x3030},   {0x303D, 0x303D},   {0x3297, 0x3297}, {0x3299, 0x3299}, {0x1F000, 0x1F1E5}, {0x1F200, 0x1F3FA},
    {0x1F400, 0x1FAFF}, {0x1FC00, 0x1FFFD},
};

bool isPictographic(char32_t c) { return inRanges(c, std::begin(kPictographic), std::end(kPictographic)); }

}  // namespace

// Returns the byte offset at which the longest run of whole graphemes from the start still fits
// the budget, counted in bytes or code points. A grapheme that would exceed it is left out
// completely: "aé" with a budget of 2 bytes gives 1, as é needs two more. The result is 0 if even
// the first one is too large.
std::size_t fittingStart(std::string_view text, std::size_t budget, TextMeasure measure) {
  std::size_t kept = 0;
  std::size_t end = 0;
  while (end < text.size()) {
    const std::size_t next = graphemeEnd(text, end);
    const std::string_view character = text.substr(end, next - end);
    kept += measure == TextMeasure::Bytes ? character.size() : codePointCount(character);
    if (kept > budget) break;
    end = next;
  }
  return end;
}

// The result has at most limit code points, with the ellipsis counted as one: "abcdef" with limit
// 4 gives "abc…". It can be shorter, because a grapheme that doesn't fit is dropped whole.
std::string shorten(std::string_view text, std::size_t limit) {
  if (codePointCount(text) <= limit) return std::string(text);
  // Must come before limit - 1, which would wrap to a huge budget for an unsigned 0.
  if (limit == 0) return {};
  return std::string(text.substr(0, fittingStart(text, limit - 1, TextMeasure::CodePoints))) + "…";
}

// Returns the byte offset just after the grapheme that starts at i, which should be a character
// boundary. The result is greater than i whenever i is inside the text, so loops such as the one
// in fittingStart move forward. The three flags remember just enough of what came before to decide
// whether the next code point still belongs.
std::size_t graphemeEnd(std::string_view s, std::size_t i) {
  if (i >= s.size()) return s.size();
  std::size_t len = 0;
  const char32_t first = decodeUtf8(s, i, len);
  std::size_t end = i + len;
  if (first == U'\r') return end < s.size() && s[end] == '\n' ? end + 1 : end;
  // An invalid byte or a control stands alone; a combining mark after it starts a grapheme of its
  // own.
  if ((first == kReplacement && len == 1) || isGraphemeControl(first)) return end;
  bool pictographic = isPictographic(first);   // an emoji, then only extending characters
  bool afterJoiner = false;                    // that emoji sequence, then ZWJ
  bool openFlag = isRegionalIndicator(first);  // one regional indicator waiting for its pair
  while (end < s.size()) {
    const char32_t c = decodeUtf8(s, end, len);
    if (c == kReplacement && len == 1) break;
    if (c == kZwj) {
      // Reads pictographic before clearing it. A ZWJ joins whatever precedes it, but lets another
      // emoji follow only when it comes after an emoji sequence; after a letter, or after a second
      // ZWJ in a row, the next emoji starts a new grapheme.
      afterJoiner = pictographic;
      pictographic = false;
      openFlag = false;
    } else if (isGraphemeExtend(c)) {
      // An extending character leaves pictographic set, so an emoji with a skin tone or variation
      // selector can still be continued by a ZWJ.
      afterJoiner = false;
      openFlag = false;
    } else if (afterJoiner && isPictographic(c)) {
      afterJoiner = false;
      pictographic = true;
    } else if (openFlag && isRegionalIndicator(c)) {
      // Closing the pair makes a third regional indicator break: four in a row split into two
      // flags of 8 bytes each.
      openFlag = false;
    } else {
      break;
    }
    end += len;
  }
  return end;
}

std::u16string utf8ToUtf16(std::string_view s) {
  std::u16string out;
  // Enough for any input: four bytes become at most two units, and shorter sequences or invalid
  // bytes one.
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len = 0;
    const char32_t c = decodeUtf8(s, i, len);
    i += len;
    if (c >= 0x10000) {
      // Code points above 0xFFFF become a surrogate pair holding ten bits each. For 0x1F600, v is
      // 0xF600, which gives 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
      const char32_t v = c - 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

// Joins surrogate pairs into one code point; a surrogate without its partner becomes U+FFFD. The
// reserved size is a lower bound, since one unit can need up to three bytes.
std::string utf16ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      // Skips the low half, which has already been used and would otherwise be taken for an
      // unpaired surrogate.
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    appendUtf8(out, c);
  }
  return out;
}

}  // namespace kv
