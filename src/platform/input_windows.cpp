#include <windows.h>

#include <memory>

#include "platform/input.h"
#include "platform/win32.h"

namespace kv {

namespace {

// A console hands out UTF-16 (ReadConsoleW works whatever the code page); it is
// turned into UTF-8 here and served from a small queue.
struct ConsoleInput {
  HANDLE handle;
  std::string pending;
  wchar_t highSurrogate = 0;

  long long read(char* buf, std::size_t cap) {
    while (pending.empty()) {
      wchar_t units[1024];
      DWORD got = 0;
      if (!ReadConsoleW(handle, units, 1024, &got, nullptr)) return -1;
      if (got == 0) return 0;
      std::wstring text;
      if (highSurrogate != 0) text.push_back(highSurrogate);
      highSurrogate = 0;
      text.append(units, got);
      if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) {
        highSurrogate = text.back();
        text.pop_back();
      }
      // Ctrl+Z at the start of a line is the console's end of input.
      if (!text.empty() && text[0] == 0x1A) return 0;
      pending = narrow(text);
    }
    const std::size_t n = std::min(cap, pending.size());
    pending.copy(buf, n);
    pending.erase(0, n);
    return static_cast<long long>(n);
  }
};

}  // namespace

ByteSource standardInput() {
  HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode)) {
    auto console = std::make_shared<ConsoleInput>(ConsoleInput{h, {}, 0});
    return [console](char* buf, std::size_t cap) { return console->read(buf, cap); };
  }
  return [h](char* buf, std::size_t cap) -> long long {
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return 0;
    DWORD got = 0;
    const DWORD want = cap > 0x10000 ? 0x10000 : static_cast<DWORD>(cap);
    if (!ReadFile(h, buf, want, &got, nullptr)) {
      // A pipe whose writer has gone is the end of input, not an error.
      return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
    }
    return static_cast<long long>(got);
  };
}

void discardTypedInput() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  // Only a console has typed keys waiting; a file or pipe is left as it is.
  if (input != nullptr && input != INVALID_HANDLE_VALUE && GetConsoleMode(input, &mode)) {
    FlushConsoleInputBuffer(input);
  }
}

}  // namespace kv
