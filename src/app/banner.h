// The start screen drawn after the language is settled: the framed name, the
// version and mode, what the program does, and the not-elevated notice.
#pragma once

namespace kv {

struct App;

void banner(const App& app);

}  // namespace kv
