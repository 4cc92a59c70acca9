// The program's catalogue: every check it runs, one row each (the row: core/catalogue_row.h).
#pragma once

#include <span>

#include "core/catalogue_row.h"

namespace kv {

// The rows, in the order of the scan, the results and every listing. Constant
// initialised: usable from any other static's initialiser.
extern const std::span<const CheckSpec> catalogue;

}  // namespace kv
