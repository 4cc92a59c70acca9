// Comparing a check's result with the fields a test expects, in one language.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "app/app.h"
#include "app/catalogue.h"

namespace kv::test {

// The three translated fields of one outcome in one language.
struct Texts {
  std::string DetectedValue;
  std::string Explanation;
  std::string Recommendation;
};

// One outcome: both translations and the fields that are never translated.
struct Expected {
  std::string Status;
  Texts en;
  Texts ru;
  std::string Technical;
  bool RequiresAdmin = false;
};

inline App appFor(std::string_view lang, bool admin) {
  App app;
  app.lang = std::string(lang);
  app.admin = admin;
  return app;
}

// Every field the check fills, plus the three the scan fills later and the check
// must leave empty.
inline void expectResult(const CheckResult& r, const Expected& e, std::string_view lang) {
  const Texts& t = lang == "en" ? e.en : e.ru;
  EXPECT_EQ(statusText(r.Status), e.Status);
  EXPECT_EQ(r.DetectedValue, t.DetectedValue);
  EXPECT_EQ(r.Explanation, t.Explanation);
  EXPECT_EQ(r.Recommendation, t.Recommendation);
  EXPECT_EQ(r.Technical, e.Technical);
  EXPECT_EQ(r.RequiresAdmin, e.RequiresAdmin);
  EXPECT_EQ(r.ID, "");
  EXPECT_EQ(r.Title, "");
  EXPECT_EQ(r.Category, "");
}

inline constexpr std::string_view kLanguages[] = {"en", "ru"};

}  // namespace kv::test
