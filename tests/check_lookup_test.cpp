// Finding a check's result by its ID: the rule for an ID that is missing, written
// differently or held by several results.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/check.h"

namespace kv {
namespace {

CheckResult result(std::string_view id, std::string_view detected) {
  CheckResult r;
  r.ID = std::string(id);
  r.DetectedValue = std::string(detected);
  return r;
}

TEST(FindResult, TheLastResultOfAnIDCounts) {
  struct Case {
    const char* name;
    std::vector<CheckResult> results;
    std::string_view id;
    int expected;  // index into results, -1: none
  };
  const std::vector<Case> cases = {
      {"no results", {}, "security.tpm", -1},
      {"the only one", {result("security.tpm", "a")}, "security.tpm", 0},
      {"among others",
       {result("system.ram", "a"), result("security.tpm", "b"), result("system.disk", "c")},
       "security.tpm",
       1},
      {"an ID held twice: the later",
       {result("security.tpm", "a"), result("system.ram", "b"), result("security.tpm", "c")},
       "security.tpm",
       2},
      {"held three times, last at the end",
       {result("security.tpm", "a"), result("security.tpm", "b"), result("security.tpm", "c")},
       "security.tpm",
       2},
      {"not there", {result("system.ram", "a")}, "security.tpm", -1},
      {"IDs are compared exactly: case", {result("security.tpm", "a")}, "Security.TPM", -1},
      {"IDs are compared exactly: a trailing space", {result("security.tpm", "a")}, "security.tpm ", -1},
      {"IDs are compared exactly: a longer ID is another", {result("boot.tpm20", "a")}, "boot.tpm", -1},
      {"the empty ID finds a result without one", {result("system.ram", "a"), result("", "b")}, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CheckResult* expected = c.expected < 0 ? nullptr : &c.results[static_cast<std::size_t>(c.expected)];
    EXPECT_EQ(findResult(c.results, c.id), expected);
  }
}

}  // namespace
}  // namespace kv
