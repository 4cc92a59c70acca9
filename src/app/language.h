// The start screen: the language prompt and the banner.
#pragma once

#include <string>

#include "app/app.h"

namespace kv {

// Asks for the language; "en" only for an answer of exactly 2, otherwise "ru".
std::string chooseLanguage(App& app);
void banner(const App& app);

}  // namespace kv
