#include "platform/host.h"
#include "platform/win32.h"

namespace kv {

std::string computerName() {
  wchar_t buf[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(buf, &size)) return {};
  return narrow(std::wstring(buf, size));
}

}  // namespace kv
