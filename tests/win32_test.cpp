// The Windows helpers every *_windows.cpp uses: text to and from the wide
// functions, checked against the system's own converters, the system's error
// texts, and the owned handle. Built for Windows only.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/win32.h"

namespace {

using kv::Handle;
using kv::narrow;
using kv::systemMessage;
using kv::wide;

// The system's own UTF-8 -> UTF-16 conversion, for valid text.
std::wstring systemWide(const std::string& s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

struct TextCase {
  const char* what;
  std::string utf8;
};

const TextCase kValidTexts[] = {
    {"empty", ""},
    {"ASCII", "C:\\Windows\\System32\\cmd.exe"},
    {"Russian", "Проверка целостности системных файлов: ёЁ"},
    {"Russian path with spaces", "C:\\Пользователи\\Иван Петров\\Отчёты"},
    {"outside the BMP (surrogate pair)", "игра 🎮 и 😀"},
    {"three-byte signs", "✓ — № €"},
};

TEST(Win32Text, WideAgreesWithTheSystemAndNarrowComesBack) {
  for (const TextCase& c : kValidTexts) {
    const std::wstring w = wide(c.utf8);
    EXPECT_EQ(w, systemWide(c.utf8)) << c.what;
    EXPECT_EQ(narrow(w), c.utf8) << c.what;
  }
  EXPECT_EQ(wide("Ёж"), std::wstring(L"\u0401\u0436"));
}

TEST(Win32Text, InvalidInputBecomesReplacementCharacters) {
  // A stray continuation byte, a cut two-byte sequence and a byte never used in UTF-8.
  EXPECT_EQ(wide("a\x80z"), std::wstring(L"a\uFFFDz"));
  EXPECT_EQ(wide("\xD0"), std::wstring(L"\uFFFD"));
  EXPECT_EQ(wide("Да\xFF"), std::wstring(L"\u0414\u0430\uFFFD"));
  // Unpaired surrogates: a high one at the end, a low one alone, a high one before
  // an ordinary character.
  EXPECT_EQ(narrow(std::wstring(L"ok") + wchar_t(0xD83D)), "ok\uFFFD");
  EXPECT_EQ(narrow(std::wstring(1, wchar_t(0xDE00)) + L"x"), "\uFFFDx");
  EXPECT_EQ(narrow(std::wstring(1, wchar_t(0xD83D)) + L"Я"), "\uFFFDЯ");
  // Embedded NULs are text like any other: nothing is cut at them.
  EXPECT_EQ(narrow(wide(std::string("a\0b", 3))), std::string("a\0b", 3));
}

TEST(Win32SystemMessage, KnownCodesHaveTheSystemsTextTrimmed) {
  const DWORD known[] = {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_ALREADY_EXISTS,
                         ERROR_BROKEN_PIPE};
  std::vector<std::string> seen;
  for (const DWORD code : known) {
    const std::string text = systemMessage(code);
    ASSERT_FALSE(text.empty()) << code;
    EXPECT_NE(text, "error " + std::to_string(code)) << "no system text for " << code;
    // One line, without the system's line break or full stop at the end, nor blanks.
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << code << ": " << text;
    EXPECT_NE(text.back(), '.') << code << ": " << text;
    EXPECT_NE(text.back(), ' ') << code << ": " << text;
    EXPECT_NE(text.front(), ' ') << code << ": " << text;
    // The text belongs to its code, not to some other one.
    for (const std::string& other : seen) EXPECT_NE(text, other) << code;
    seen.push_back(text);
  }
}

// True when the text holds a Cyrillic letter (U+0400..U+04FF, lead byte 0xD0..0xD3).
bool hasCyrillic(const std::string& s) {
  for (std::size_t i = 0; i + 1 < s.size(); ++i) {
    const auto lead = static_cast<unsigned char>(s[i]);
    if (lead >= 0xD0 && lead <= 0xD3) return true;
  }
  return false;
}

// A Russian Windows (or a Russian user on an English one) gets the Russian text, not
// the English one. ctest runs this once more with the user's language set to Russian
// (Wine takes it from LC_ALL); in an English run it has nothing to show.
TEST(Win32SystemMessage, ComesInTheUsersLanguage) {
  if (PRIMARYLANGID(GetUserDefaultUILanguage()) != LANG_RUSSIAN) {
    GTEST_SKIP() << "the user's language is not Russian";
  }
  for (const DWORD code : {ERROR_ACCESS_DENIED, ERROR_FILE_NOT_FOUND}) {
    const std::string text = systemMessage(code);
    EXPECT_TRUE(hasCyrillic(text)) << code << ": " << text;
    EXPECT_NE(text.back(), '.') << code << ": " << text;
  }
}

TEST(Win32SystemMessage, CodesWithoutTextAreNumbered) {
  // Bit 29 marks application-defined codes: the system has no text for them.
  EXPECT_EQ(systemMessage(0x2000ABCD), "error 536914893");
  EXPECT_EQ(systemMessage(0xFFFFFFFF), "error 4294967295");
}

// True when the handle is still open in this process.
bool isOpen(HANDLE h) {
  DWORD flags = 0;
  return GetHandleInformation(h, &flags) != FALSE;
}

TEST(Win32Handle, ClosesOnceAndMovesOwnership) {
  HANDLE raw = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(raw, nullptr);
  {
    Handle first(raw);
    ASSERT_TRUE(first.valid());
    Handle second(std::move(first));
    EXPECT_FALSE(first.valid());  // NOLINT(bugprone-use-after-move): moved-from is empty by contract
    EXPECT_EQ(second.get(), raw);
    Handle third;
    third = std::move(second);
    EXPECT_FALSE(second.valid());  // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(isOpen(raw));      // a move never closes
  }
  EXPECT_FALSE(isOpen(raw));  // the last owner closed it

  Handle resettable(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  const HANDLE before = resettable.get();
  ASSERT_TRUE(isOpen(before));
  resettable.reset();
  EXPECT_FALSE(resettable.valid());
  EXPECT_FALSE(isOpen(before));
}

TEST(Win32Handle, InvalidHandleValueIsNoHandle) {
  // What CreateFileW returns for a file that is not there.
  Handle missing(CreateFileW(L"C:\\no such folder\\no such file", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
  EXPECT_FALSE(missing.valid());
  EXPECT_EQ(missing.get(), nullptr);
}

}  // namespace
