#include "platform/elevation.h"

namespace kv {

// There is no Windows token here; the program never counts as elevated.
bool tokenIsAdministrator() { return false; }

}  // namespace kv
