// The scan: every catalogue row once, with one progress line each, and the
// coloured label that ends such a line.
#pragma once

#include <string>

#include "core/status.h"

namespace kv {

struct App;

// Runs every row in order with a progress line each; appends one result per row.
void scan(App& app);
// The coloured progress label of a status ("[ OK ]", "[ CHECK ]", ...).
std::string statusLabel(const App& app, Status status);

}  // namespace kv
