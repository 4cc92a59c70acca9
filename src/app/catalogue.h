// Check results and the catalogue of 32 checks (the scan that runs them: app/scan.h).
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kv {

struct App;

// "OK", "WARN", "ERROR" or "INFO"; never translated.
using Status = std::string;

struct CheckResult {
  std::string ID;
  std::string Title;
  std::string Category;
  std::string Status;  // a Status value
  std::string DetectedValue;
  std::string Explanation;
  std::string Recommendation;
  std::string Technical;
  bool RequiresAdmin = false;
};

// A check reads the App (language, elevation) and returns one result; it prints
// nothing, changes nothing and never fails.
using CheckFunc = CheckResult (*)(const App&);

struct CheckSpec {
  std::string_view ID;
  std::string_view TitleRu;
  std::string_view TitleEn;
  std::string_view CategoryRu;
  std::string_view CategoryEn;
  CheckFunc Run;
};

inline constexpr std::size_t kCheckCount = 32;
extern const std::array<CheckSpec, kCheckCount> catalogue;

}  // namespace kv
