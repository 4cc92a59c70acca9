#include <windows.h>

#include <string>

#include "platform/codepage.h"
#include "platform/win32.h"

namespace kv {

std::string fromCodePage(std::string_view bytes, unsigned codePage) {
  if (bytes.empty() || codePage == CP_UTF8) return std::string(bytes);
  const int size = static_cast<int>(bytes.size());
  const int n = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
  // A code page the system does not know: the bytes stay as they are and the
  // runner's cleaning marks what is not UTF-8.
  if (n <= 0) return std::string(bytes);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(codePage, 0, bytes.data(), size, wide.data(), n);
  return narrow(wide);
}

unsigned consoleCodePage() { return GetOEMCP(); }

}  // namespace kv
