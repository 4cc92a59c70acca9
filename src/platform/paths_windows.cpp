#include <windows.h>

#include <aclapi.h>

#include <vector>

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

namespace {

// The SIDs a folder this user made may be owned by: the token's user, and the
// token's default owner for new objects (the Administrators group in an elevated
// administrator's token).
struct OwnSids {
  std::vector<unsigned char> user, owner;
};

bool tokenSids(OwnSids& sids) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  const auto read = [token](TOKEN_INFORMATION_CLASS what, std::vector<unsigned char>& into) {
    DWORD size = 0;
    GetTokenInformation(token, what, nullptr, 0, &size);
    if (size == 0) return false;
    std::vector<unsigned char> buffer(size);
    if (!GetTokenInformation(token, what, buffer.data(), size, &size)) return false;
    PSID sid = what == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid
                                 : reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner;
    if (sid == nullptr || !IsValidSid(sid)) return false;
    const auto* bytes = static_cast<const unsigned char*>(sid);
    into.assign(bytes, bytes + GetLengthSid(sid));
    return true;
  };
  const bool ok = read(TokenUser, sids.user) && read(TokenOwner, sids.owner);
  CloseHandle(token);
  return ok;
}

bool sameSid(PSID sid, std::vector<unsigned char>& other) {
  return !other.empty() && EqualSid(sid, reinterpret_cast<PSID>(other.data())) != 0;
}

// Opens the folder itself, never what a link or junction points to.
HANDLE openFolderItself(const std::wstring& w) {
  return CreateFileW(w.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

}  // namespace

// As on POSIX: a folder found or made in the temporary directory must be a real
// folder (not a symbolic link or junction, which are reparse points) owned by this
// user. It is made with the temporary directory's inherited permissions, the
// counterpart of POSIX's 0755.
OwnDir makeOwnDir(const std::string& path) {
  const std::wstring w = wide(path);
  DWORD attrs = GetFileAttributesW(w.c_str());  // the name's own: a link is not followed
  if (attrs == INVALID_FILE_ATTRIBUTES) {
    std::string err = makeDirs(path);
    if (!err.empty()) return OwnDir{false, err};
    attrs = GetFileAttributesW(w.c_str());
  }
  if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return OwnDir{true, path + ": a symbolic link or junction"};
  }
  HANDLE h = openFolderItself(w);
  if (h == INVALID_HANDLE_VALUE) return OwnDir{false, lastError("open", path)};
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) {
    std::string err = lastError("stat", path);
    CloseHandle(h);
    return OwnDir{false, err};
  }
  // Asked again on the open folder, in case the name changed in between.
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    CloseHandle(h);
    return OwnDir{true, path + ": a symbolic link or junction"};
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    CloseHandle(h);
    return OwnDir{false, "mkdir " + path + ": not a directory"};
  }
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD rc =
      GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &descriptor);
  CloseHandle(h);
  if (rc != ERROR_SUCCESS) {
    SetLastError(rc);
    return OwnDir{false, lastError("owner of", path)};
  }
  OwnSids sids;
  const bool known = tokenSids(sids);
  const bool ours = known && owner != nullptr && (sameSid(owner, sids.user) || sameSid(owner, sids.owner));
  LocalFree(descriptor);
  if (!known) return OwnDir{false, "owner of " + path + ": the process token cannot be read"};
  if (!ours) return OwnDir{true, path + ": owned by another user"};
  return {};
}

bool removeOwnFile(const std::string& path) {
  return DeleteFileW(wide(path).c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
}

}  // namespace kv
