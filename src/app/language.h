// The language prompt at start (the banner after it: app/banner.h).
#pragma once

#include <string>

#include "run/app.h"

namespace kv {

// Asks for the language; "en" only for an answer of exactly 2, otherwise "ru".
std::string chooseLanguage(App& app);

}  // namespace kv
