// Check results and the catalogue of 36 checks (the scan that runs them: app/scan.h).
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kv {

struct App;

// A result's status, the same text in both languages. Its only values are the four
// constants below: outcome() takes a Status, so a misspelt status such as
// Status("WARM") stops the build instead of showing as INFO. CheckResult keeps the
// text, which compares with a constant directly (r.Status == kWarn).
class Status {
 public:
  consteval explicit Status(std::string_view text) : text_(text) {
    if (text != "OK" && text != "WARN" && text != "ERROR" && text != "INFO") notAStatus();
  }
  constexpr std::string_view text() const { return text_; }
  friend bool operator==(std::string_view text, Status status) { return text == status.text_; }

 private:
  // Never defined: a call to it during constant evaluation is the compile error.
  static void notAStatus();

  std::string_view text_;
};

inline constexpr Status kOK{"OK"};
inline constexpr Status kWarn{"WARN"};
inline constexpr Status kError{"ERROR"};
inline constexpr Status kInfo{"INFO"};

struct CheckResult {
  std::string ID;
  std::string Title;
  std::string Category;
  std::string Status;  // the text of a Status: kOK, kWarn, kError or kInfo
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

inline constexpr std::size_t kCheckCount = 36;
extern const std::array<CheckSpec, kCheckCount> catalogue;

}  // namespace kv
