// Small text folds shared by the checks and the screens.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// Line breaks and runs of Unicode white space become single spaces; ends trimmed.
std::string oneLine(std::string_view text);
// Longer than n bytes: the whole characters within the first n bytes and "..."
// (fittingStart). Counts bytes, but never cuts a character in two.
std::string truncate(std::string_view text, std::size_t n);
// The body of a single-quoted PowerShell string: every character PowerShell takes for
// a single quote (the ASCII one and U+2018 to U+201B) is written twice, so the text
// can never end the string early.
std::string escapePSSingleQuoted(std::string_view text);
// 'a','it''s' - each name single-quoted with inner quotes doubled, joined by ",".
std::string quotePSList(const std::vector<std::string>& names);

}  // namespace kv
