// Small helpers shared by the libFuzzer targets: a property check that stops the
// run with a message, and ways to cut the fuzzer's bytes into pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace kv::fuzz {

[[noreturn]] inline void propertyViolated(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property violated: %s\n", file, line, what);
  std::fflush(stderr);
  std::abort();
}

#define KV_FUZZ_CHECK(cond)                                               \
  do {                                                                    \
    if (!(cond)) ::kv::fuzz::propertyViolated(#cond, __FILE__, __LINE__); \
  } while (0)

inline std::string_view bytes(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The pieces between separators; n separators give n + 1 pieces, empty ones included.
inline std::vector<std::string> splitAt(std::string_view s, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = s.find(separator, start);
    if (at == std::string_view::npos) {
      pieces.emplace_back(s.substr(start));
      return pieces;
    }
    pieces.emplace_back(s.substr(start, at - start));
    start = at + 1;
  }
}

// Takes one byte off the front (0 when nothing is left).
inline std::uint8_t takeByte(std::string_view& s) {
  if (s.empty()) return 0;
  const auto b = static_cast<std::uint8_t>(s.front());
  s.remove_prefix(1);
  return b;
}

}  // namespace kv::fuzz
