// Expectations about the catalogue's rows, keyed by check ID: a norm that every row
// meets and the rows that differ from it. A row added to the catalogue meets the
// norm, so adding one changes no expectation written with these; a row the norm does
// not fit is named by its ID, so removing or renaming a row fails where it is named.
//
//   const RowStatuses tpmOff{"OK", {{"security.tpm", "WARN"}, {"boot.tpm20", "WARN"}}};
//   expectedStatus(tpmOff, "system.ram")  == "OK"
//   expectedStatuses(catalogue, tpmOff)   one status per row, in catalogue order
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "checks/catalogue.h"
#include "platform/cpuid.h"

namespace kv::test {

// Statuses as the program names them: "OK", "WARN", "ERROR", "INFO".
struct RowStatuses {
  std::string norm;                                             // every row not named below
  std::map<std::string, std::string, std::less<>> except = {};  // check ID -> status
};

// The rows whose status follows from the computer running the tests, whatever
// PowerShell answers: the processor's AES-NI is read with CPUID. Unless a case
// names them, they take this status instead of the norm.
inline std::map<std::string, std::string, std::less<>> hostStatuses() {
  return {{"system.cpu-aes", cpuSupportsAES() ? "OK" : "WARN"}};
}

inline std::string expectedStatus(const RowStatuses& s, std::string_view id) {
  if (const auto it = s.except.find(id); it != s.except.end()) return it->second;
  const auto host = hostStatuses();
  if (const auto it = host.find(id); it != host.end()) return it->second;
  return s.norm;
}

// A case that names a row `rows` lacks is a mistake in the case (a typo, a row
// renamed or removed): it fails instead of expecting nothing.
inline void expectNamesOnlyRows(std::span<const CheckSpec> rows, const RowStatuses& s) {
  for (const auto& [id, status] : s.except) {
    EXPECT_NE(findRow(rows, id), nullptr) << "no catalogue row " << id;
  }
}

// One status per row of `rows`, in their order.
inline std::vector<std::string> expectedStatuses(std::span<const CheckSpec> rows, const RowStatuses& s) {
  expectNamesOnlyRows(rows, s);
  std::vector<std::string> out;
  out.reserve(rows.size());
  for (const CheckSpec& row : rows) out.push_back(expectedStatus(s, row.ID));
  return out;
}

// The same expectation with some rows changed (a fault on top of a profile, say).
inline RowStatuses withChanges(RowStatuses s, const std::map<std::string, std::string, std::less<>>& changes) {
  for (const auto& [id, status] : changes) s.except[id] = status;
  return s;
}

}  // namespace kv::test
