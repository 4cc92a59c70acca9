// The application state that lives for the whole run and reaches every stage.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/catalogue.h"
#include "kv_version.h"  // kProductName, kVersionText (generated)
#include "platform/input.h"

namespace kv {

struct App {
  std::string lang;  // "ru" or "en" once start-up is done
  bool noColor = false;
  bool admin = false;
  std::vector<CheckResult> results;
  std::shared_ptr<LineReader> reader;

  // The English text when lang is exactly "en", otherwise the Russian one.
  std::string t(std::string_view ru, std::string_view en) const { return std::string(lang == "en" ? en : ru); }

  // Wraps text in an ANSI colour sequence unless colours are off.
  std::string color(std::string_view code, std::string_view text) const;
};

}  // namespace kv
