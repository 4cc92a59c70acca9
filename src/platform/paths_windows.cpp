#include <windows.h>

#include "platform/paths.h"
#include "platform/win32.h"

namespace kv {

namespace {

std::string lastError(const std::string& op, const std::string& path) {
  const DWORD code = GetLastError();
  return op + " " + path + ": " + systemMessage(code);
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

std::optional<std::string> executableDir() {
  std::wstring buf(MAX_PATH, L'\0');
  while (true) {
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return std::nullopt;
    if (n < buf.size()) {
      buf.resize(n);
      break;
    }
    if (buf.size() > 32768) return std::nullopt;
    buf.resize(buf.size() * 2);
  }
  const std::string path = narrow(buf);
  const std::size_t sep = path.find_last_of("\\/");
  if (sep == std::string::npos) return std::nullopt;
  return path.substr(0, sep);
}

std::string tempDir() {
  wchar_t buf[MAX_PATH + 2];
  const DWORD n = GetTempPathW(MAX_PATH + 2, buf);
  if (n == 0 || n > MAX_PATH + 1) return ".";
  std::string dir = narrow(std::wstring_view(buf, n));
  while (dir.size() > 3 && isSeparator(dir.back())) dir.pop_back();  // keep "C:\"
  return dir;
}

std::string joinPath(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (!out.empty() && !isSeparator(out.back())) out.push_back('\\');
  out.append(name);
  return out;
}

std::string makeDirs(const std::string& path) {
  if (path.empty()) return "mkdir: empty path";
  const std::wstring w = wide(path);
  const DWORD attrs = GetFileAttributesW(w.c_str());
  if (attrs != INVALID_FILE_ATTRIBUTES) {
    if (attrs & FILE_ATTRIBUTE_DIRECTORY) return {};
    SetLastError(ERROR_ALREADY_EXISTS);
    return lastError("mkdir", path);
  }
  std::size_t end = path.size();
  while (end > 0 && isSeparator(path[end - 1])) --end;
  const std::size_t sep = path.find_last_of("\\/", end == 0 ? 0 : end - 1);
  if (sep != std::string::npos && sep > 0) {
    const std::string parent = path.substr(0, sep);
    // Stop at a drive root such as "C:" or a share root.
    if (!(parent.size() == 2 && parent[1] == ':')) {
      std::string err = makeDirs(parent);
      if (!err.empty()) return err;
    }
  }
  if (!CreateDirectoryW(w.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    return lastError("mkdir", path);
  }
  const DWORD after = GetFileAttributesW(w.c_str());
  if (after == INVALID_FILE_ATTRIBUTES || !(after & FILE_ATTRIBUTE_DIRECTORY)) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return lastError("mkdir", path);
  }
  return {};
}

std::string writeWholeFile(const std::string& path, std::string_view bytes) {
  HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return lastError("open", path);
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    DWORD written = 0;
    const DWORD chunk = left > 0x10000000 ? 0x10000000 : static_cast<DWORD>(left);
    if (!WriteFile(h, p, chunk, &written, nullptr) || written == 0) {
      std::string err = lastError("write", path);
      CloseHandle(h);
      return err;
    }
    p += written;
    left -= written;
  }
  if (!CloseHandle(h)) return lastError("close", path);
  return {};
}

// The attributes of a link are its own: the link is not followed.
bool nameTaken(const std::string& path) { return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

NewFile createNewFile(const std::string& path, std::string_view bytes) {
  const std::wstring w = wide(path);
  // CREATE_NEW fails on any existing name instead of opening it.
  HANDLE h = CreateFileW(w.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    // A folder of that name gives "access denied" rather than "exists".
    const bool taken = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS ||
                       GetFileAttributesW(w.c_str()) != INVALID_FILE_ATTRIBUTES;
    SetLastError(code);
    return NewFile{taken, lastError("open", path)};
  }
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  std::string error;
  while (left > 0) {
    DWORD written = 0;
    const DWORD chunk = left > 0x10000000 ? 0x10000000 : static_cast<DWORD>(left);
    if (!WriteFile(h, p, chunk, &written, nullptr) || written == 0) {
      error = lastError("write", path);
      break;
    }
    p += written;
    left -= written;
  }
  if (!CloseHandle(h) && error.empty()) error = lastError("close", path);
  if (!error.empty()) DeleteFileW(w.c_str());  // the half-written file is this call's own
  return NewFile{false, error};
}

OwnDir makeOwnDir(const std::string& path) { return OwnDir{false, makeDirs(path)}; }

}  // namespace kv
