#include "platform/win32.h"

#include "platform/unicode.h"

namespace kv {

namespace {

// One FormatMessageW call; empty when the system has no text in that language.
std::string messageIn(DWORD code, DWORD language) {
  wchar_t* buffer = nullptr;
  const DWORD n =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, language, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  std::string text;
  if (n > 0 && buffer != nullptr) text = narrow(std::wstring_view(buffer, n));
  if (buffer != nullptr) LocalFree(buffer);
  // The system ends its texts with ".\r\n" (sometimes ". \r\n").
  text = std::string(trimSpace(text));
  while (!text.empty() && text.back() == '.') {
    text.pop_back();
    text = std::string(trimSpace(text));
  }
  return text;
}

}  // namespace

std::wstring wide(std::string_view s) {
  const std::u16string w = utf8ToUtf16(s);
  return std::wstring(w.begin(), w.end());
}

std::string narrow(std::wstring_view s) {
  return utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(s.data()), s.size()));
}

std::string systemMessage(DWORD code) {
  // Language 0 is FormatMessage's own search: the thread's language (the user's
  // display language unless changed), the user's, the system's, then US English.
  // English is asked by name as well, in case that search gives up early.
  const DWORD languages[] = {0, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)};
  for (const DWORD language : languages) {
    std::string text = messageIn(code, language);
    if (!text.empty()) return text;
  }
  return "error " + std::to_string(code);
}

}  // namespace kv
