// A catalogue row: one check and everything the program knows about it. The
// program's rows are checks/catalogue.h; the scan that runs them is app/scan.h; the
// screens read them by ID.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <type_traits>

#include "core/check.h"

namespace kv {

// Whether an INFO result of a row is listed among the problems (WARN and ERROR
// always are, OK never).
enum class InfoProblem {
  Never,
  WhenOn,           // when the result's StateOn is set
  WhenOnInRussian,  // the same, in a Russian run only
};

struct CheckSpec {
  std::string_view ID;  // unique, lower-case, dotted; the same in both languages
  std::string_view TitleRu;
  std::string_view TitleEn;
  std::string_view CategoryRu;
  std::string_view CategoryEn;
  CheckFunc Run = nullptr;
  // The check's full answer needs an elevated process: only its outcomes may set
  // RequiresAdmin.
  bool NeedsElevation = false;
  // The check goes through Windows' servicing stack, which serialises its sessions:
  // the scan runs these rows one at a time (app/scan_queue.h).
  bool ServicingLane = false;
  InfoProblem InfoIsProblem = InfoProblem::Never;
  // 1, 2, ...: the row's place under "KEY INFORMATION"; 0: not shown there.
  int KeyInfoPlace = 0;
  // The Windows page the menu offers for the row's problem; empty: none.
  std::string_view SystemPage;
};

// The row of `id` among `rows`, or nullptr.
constexpr const CheckSpec* findRow(std::span<const CheckSpec> rows, std::string_view id) {
  for (const CheckSpec& row : rows) {
    if (row.ID == id) return &row;
  }
  return nullptr;
}

// Whether an INFO result of `row` in a run in `lang` is a problem.
constexpr bool infoIsProblem(const CheckSpec& row, const CheckResult& result, std::string_view lang) {
  switch (row.InfoIsProblem) {
    case InfoProblem::Never: return false;
    case InfoProblem::WhenOn: return result.StateOn;
    case InfoProblem::WhenOnInRussian: return result.StateOn && lang != "en";
  }
  return false;
}

// What is wrong with a set of rows, or an empty text when nothing is: a row without
// ID, title, category or function, an ID used twice, key information places that
// are not 1, 2, ... each once, or a system page that cmd.exe's start would act on.
// The catalogue is checked at compile time (checks/catalogue.cpp) and the scan checks the
// rows it is given.
struct RowsProblem {
  std::size_t row = 0;  // 0-based index of the first row concerned
  std::string_view what;
  constexpr bool empty() const { return what.empty(); }
};
constexpr RowsProblem rowsProblem(std::span<const CheckSpec> rows) {
  int places = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const CheckSpec& r = rows[i];
    if (r.ID.empty() || r.TitleRu.empty() || r.TitleEn.empty() || r.CategoryRu.empty() || r.CategoryEn.empty()) {
      return {i, "a row lacks its ID, a title or a category"};
    }
    // GCC's sanitizers keep null checks on function addresses, so there the compiler
    // cannot decide this one while compiling; scan() still refuses such a row at start.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    if (!std::is_constant_evaluated() && r.Run == nullptr) return {i, "a row has no check function"};
#else
    if (r.Run == nullptr) return {i, "a row has no check function"};
#endif
    for (std::size_t j = 0; j < i; ++j) {
      if (rows[j].ID == r.ID) return {i, "an ID is used by two rows"};
    }
    if (r.KeyInfoPlace < 0) return {i, "a key information place is below 1"};
    if (r.KeyInfoPlace > 0) ++places;
    for (const char c : r.SystemPage) {
      if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f ||
          std::string_view("\"%!&|<>^").find(c) != std::string_view::npos) {
        return {i, "a system page holds a character cmd.exe would act on"};
      }
    }
    if (r.SystemPage.starts_with('/')) return {i, "a system page starts with /"};
  }
  for (int place = 1; place <= places; ++place) {
    int holders = 0;
    for (const CheckSpec& r : rows) holders += r.KeyInfoPlace == place ? 1 : 0;
    if (holders != 1) return {0, "key information places are not 1, 2, ... each held by one row"};
  }
  return {};
}

}  // namespace kv
