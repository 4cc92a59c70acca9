#include <unistd.h>

#include <climits>

#include "platform/host.h"

namespace kv {

std::string computerName() {
  char buf[HOST_NAME_MAX + 1] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return {};
  return std::string(buf);
}

}  // namespace kv
