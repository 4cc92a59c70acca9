// Small pieces the checks share when they build their results.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "core/check.h"

namespace kv {

// A result with the fields most outcomes name; the others stay empty. A check that
// also explains or advises sets Explanation and Recommendation on the value this
// returns.
inline CheckResult outcome(Status status, std::string detected, std::string technical = {},
                           bool requiresAdmin = false) {
  CheckResult r;
  r.Status = status;
  r.DetectedValue = std::move(detected);
  r.Technical = std::move(technical);
  r.RequiresAdmin = requiresAdmin;
  return r;
}

// Whether `part` occurs anywhere in `text`, byte for byte.
inline bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace kv
