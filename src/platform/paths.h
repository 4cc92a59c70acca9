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

// The outcome of createNewFile.
struct NewFile {
  bool taken = false;  // something of that name (file, link, FIFO, folder) is already there
  std::string error;   // empty on success; set when taken too
};
// Creates the file only if nothing of that name exists (POSIX O_CREAT|O_EXCL|
// O_NOFOLLOW, Windows CREATE_NEW), 0644 where bits exist, and writes exactly these
// bytes. What is already there is never opened, followed or replaced. A file that
// was created but could not be written whole is removed again.
NewFile createNewFile(const std::string& path, std::string_view bytes);
// Removes a file this run created itself (a report whose twin could not be made);
// returns whether it is gone.
bool removeOwnFile(const std::string& path);
// Whether something of that name is there (file, folder, link, dangling or not,
// FIFO), looked at without opening or following it. A name that cannot be looked at
// reads as free: creating it then gives the real error.
bool nameTaken(const std::string& path);

// The outcome of makeOwnDir.
struct OwnDir {
  bool foreign = false;  // the folder exists but is not one this user alone controls
  std::string error;     // empty on success; set when foreign too
};
// makeDirs for a folder in a place other users can write to (the temporary
// directory). The folder, new or found, must then be a real directory (not a link;
// on Windows not a reparse point: symbolic link or junction) owned by this user
// (on Windows the token's user or its default owner). On POSIX it must also be
// writable by no one else, and a folder made here gets exactly 0755, whatever the
// umask; on Windows it keeps the permissions it inherits.
OwnDir makeOwnDir(const std::string& path);

}  // namespace kv
