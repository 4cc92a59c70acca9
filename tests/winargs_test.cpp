// Windows command-line quoting and splitting. On Windows the splitter and the
// quoting are also checked against the system's own CommandLineToArgvW.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/winargs.h"

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>

#include "platform/unicode.h"
#endif

namespace {

#ifdef _WIN32
// Gives the expected words from the system itself, as UTF-8. A failed call gives an empty list,
// which no table entry here expects, so the comparison fails instead of passing unnoticed.
std::vector<std::string> systemSplit(const std::string& line) {
  const std::u16string w16 = kv::utf8ToUtf16(line);
  // wchar_t is 16 bits on Windows but a distinct type from char16_t, so the units are copied one
  // by one; the cast on the way back relies on the same size.
  const std::wstring w(w16.begin(), w16.end());
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(w.c_str(), &count);
  std::vector<std::string> out;
  if (argv == nullptr) return out;
  for (int i = 0; i < count; ++i) out.push_back(kv::utf16ToUtf8(reinterpret_cast<const char16_t*>(argv[i])));
  // The pointer array and its strings are one block, so a single LocalFree releases both, and only
  // after the words have been copied out.
  LocalFree(argv);
  return out;
}
#endif

struct QuoteCase {
  const char* what;
  std::string arg;
  std::string quoted;
};

const QuoteCase kQuoteCases[] = {
    {"empty", "", "\"\""},
    {"plain", "abc", "abc"},
    {"space", "a b", "\"a b\""},
    {"tab", "a\tb", "\"a\tb\""},
    {"inner quote", "a\"b", "a\\\"b"},
    {"quotes and spaces", "say \"hi\" now", "\"say \\\"hi\\\" now\""},
    {"backslashes not before a quote", "C:\\dir\\file.txt", "C:\\dir\\file.txt"},
    {"one backslash before a quote", "a\\\"b", "a\\\\\\\"b"},
    {"two backslashes before a quote", "a\\\\\"b", "a\\\\\\\\\\\"b"},
    {"trailing backslash, no quotes needed", "dir\\", "dir\\"},
    {"trailing backslash before the closing quote", "C:\\Program Files\\", "\"C:\\Program Files\\\\\""},
    {"two trailing backslashes before the closing quote", "a b\\\\", "\"a b\\\\\\\\\""},
    {"lone quote", "\"", "\\\""},
    {"Cyrillic with a space", "Привет мир", "\"Привет мир\""},
    {"Cyrillic without a space", "ёлка", "ёлка"},
};

TEST(QuoteWindowsArg, QuotesByTheRulesCommandLineToArgvReverses) {
  for (const QuoteCase& c : kQuoteCases) {
    EXPECT_EQ(kv::quoteWindowsArg(c.arg), c.quoted) << c.what;
  }
}

// The words include the program name, which comes first.
struct SplitCase {
  const char* what;
  std::string line;
  std::vector<std::string> words;
};

// The program name has its own rules: backslashes never escape in it, and its closing quote ends
// it even with no blank after, so "a b"c d gives three words. In later words a\\"b c" gives a\b c:
// the pair becomes one backslash and the quote opens a part that keeps the space. The system
// splitter runs over this table too, so a line on which its versions differ needs a test of its
// own.
const SplitCase kSplitCases[] = {
    {"plain words", "prog a b", {"prog", "a", "b"}},
    {"runs of blanks and trailing blanks", "prog  a\t\tb  ", {"prog", "a", "b"}},
    {"quoted program path", "\"C:\\Program Files\\x.exe\" arg", {"C:\\Program Files\\x.exe", "arg"}},
    {"program keeps its backslashes", "C:\\bin\\x.exe\\ a", {"C:\\bin\\x.exe\\", "a"}},
    {"quoted program ends at its closing quote", "\"a b\"c d", {"a b", "c", "d"}},
    {"quoted argument", "prog \"a b\" c", {"prog", "a b", "c"}},
    {"quotes inside a word join its parts", "prog a\"b c\"d", {"prog", "ab cd"}},
    {"backslashes not before a quote are literal", "prog a\\\\b c\\", {"prog", "a\\\\b", "c\\"}},
    {"2n backslashes and a quote: n backslashes, quote toggles", "prog a\\\\\"b c\"", {"prog", "a\\b c"}},
    {"2n+1 backslashes and a quote: n backslashes and a quote", "prog a\\\\\\\"b", {"prog", "a\\\"b"}},
    {"escaped quote in a quoted part", "prog \"a \\\" b\"", {"prog", "a \" b"}},
    {"empty argument", "prog \"\" x", {"prog", "", "x"}},
    {"doubled quote inside a quoted part", "prog \"a\"\"b\"", {"prog", "a\"b"}},
    {"four quotes give one quote", "prog \"\"\"\"", {"prog", "\""}},
    {"unterminated quote runs to the end", "prog \"a b", {"prog", "a b"}},
    {"Cyrillic", "prog \"путь к файлу\" ёж", {"prog", "путь к файлу", "ёж"}},
};

TEST(SplitWindowsCommandLine, FollowsTheCommandLineToArgvRules) {
  for (const SplitCase& c : kSplitCases) {
    EXPECT_EQ(kv::splitWindowsCommandLine(c.line), c.words) << c.what << ": " << c.line;
  }
}

// After "" inside a quoted part the post-2008 runtimes stay inside the quotes. Not
// compared with the system splitter: Wine's closes the quoted part there.
TEST(SplitWindowsCommandLine, DoubledQuoteKeepsTheQuotedPartOpen) {
  // The doubled quote adds one quote and the part stays open, so the blank before c is text. If it
  // closed there, the words would be a"b and then c d.
  EXPECT_EQ(kv::splitWindowsCommandLine("prog \"a\"\"b c\" d"), (std::vector<std::string>{"prog", "a\"b c", "d"}));
}

// Kept out of the shared table because CommandLineToArgvW answers an empty line with the path of
// the running program.
TEST(SplitWindowsCommandLine, EmptyLineHasNoWords) { EXPECT_TRUE(kv::splitWindowsCommandLine("").empty()); }

#ifdef _WIN32
TEST(SplitWindowsCommandLine, AgreesWithTheSystemSplitter) {
  for (const SplitCase& c : kSplitCases) {
    EXPECT_EQ(kv::splitWindowsCommandLine(c.line), systemSplit(c.line)) << c.what << ": " << c.line;
  }
}
#endif

struct RoundTripCase {
  const char* what;
  std::string program;
  std::vector<std::string> args;
};

// The empty arguments sit first, in the middle and last: one that got lost would shift or shorten
// the list.
const RoundTripCase kRoundTrips[] = {
    {"no arguments", "C:\\Windows\\System32\\cmd.exe", {}},
    {"program path with spaces", "C:\\Program Files\\KV Tools\\kv.exe", {"a", "b c"}},
    {"blanks", "prog.exe", {"two words", "tab\there", " lead", "trail "}},
    {"quotes", "prog.exe", {"say \"hi\"", "\"", "\"\"", "a\"b c\"d"}},
    {"backslashes", "prog.exe", {"back\\slash", "trail\\", "trail space\\", "a\\\\\"b", "\\\\server\\share\\", "\\"}},
    {"empty arguments", "prog.exe", {"", "middle", ""}},
    {"start command", "C:\\Windows\\system32\\cmd.exe", {"/C", "start", "", "ms-settings:windowsdefender"}},
    {"PowerShell script",
     "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe",
     {"-NoProfile", "-NonInteractive", "-Command",
      "$x = Get-ItemProperty -Path \"HKLM:\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\\"; $x.ProductName"}},
    {"Cyrillic", "C:\\Игры\\prog.exe", {"Привет, мир", "ёЁ", "путь\\с пробелом\\"}},
};

TEST(BuildWindowsCommandLine, SplitsBackIntoTheSameWords) {
  for (const RoundTripCase& c : kRoundTrips) {
    std::vector<std::string> expected{c.program};
    expected.insert(expected.end(), c.args.begin(), c.args.end());
    const std::string line = kv::buildWindowsCommandLine(c.program, c.args);
    EXPECT_EQ(kv::splitWindowsCommandLine(line), expected) << c.what << ": " << line;
#ifdef _WIN32
    // Quoting and splitting could share a mistake that cancels out in the check above; the system
    // splitter is independent of both.
    EXPECT_EQ(systemSplit(line), expected) << c.what << " (system splitter): " << line;
#endif
  }
}

// Splitting back proves only the words, so this pins the exact text as well.
TEST(BuildWindowsCommandLine, WritesTheEmptyArgumentAsTwoQuotes) {
  EXPECT_EQ(kv::buildWindowsCommandLine("C:\\Windows\\system32\\cmd.exe", {"/C", "start", "", "ms-settings:"}),
            "C:\\Windows\\system32\\cmd.exe /C start \"\" ms-settings:");
}

}  // namespace
