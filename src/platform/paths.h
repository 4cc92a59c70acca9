// File-system facilities: the program's own directory, the temporary directory,
// directory creation and whole-file writes. Paths are UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kv {

// The directory holding the running executable, or nothing when it cannot be found.
std::optional<std::string> executableDir();
// Windows: GetTempPathW. POSIX: $TMPDIR, else /tmp.
std::string tempDir();
// Joins with the platform's separator.
std::string joinPath(std::string_view dir, std::string_view name);
// Creates the directory and its missing parents (0755 where bits exist). An existing
// directory is success. Returns the error text, or an empty text.
std::string makeDirs(const std::string& path);
// Creates or replaces the file (0644 where bits exist) with exactly these bytes.
std::string writeWholeFile(const std::string& path, std::string_view bytes);

}  // namespace kv
