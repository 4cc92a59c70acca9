#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <climits>

#include "platform/paths.h"

namespace kv {

std::optional<std::string> executableDir() {
  char buf[PATH_MAX + 1];
  const ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
  if (n <= 0) return std::nullopt;
  std::string path(buf, static_cast<std::size_t>(n));
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string tempDir() {
  const char* dir = std::getenv("TMPDIR");
  return (dir != nullptr && *dir != '\0') ? std::string(dir) : std::string("/tmp");
}

std::string joinPath(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (!out.empty() && out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

std::string makeDirs(const std::string& path) {
  if (path.empty()) return "mkdir: empty path";
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    return S_ISDIR(st.st_mode) ? std::string() : "mkdir " + path + ": not a directory";
  }
  const std::size_t slash =
      path.find_last_not_of('/') == std::string::npos ? std::string::npos : path.rfind('/', path.find_last_not_of('/'));
  if (slash != std::string::npos && slash > 0) {
    std::string err = makeDirs(path.substr(0, slash));
    if (!err.empty()) return err;
  }
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
    return "mkdir " + path + ": " + std::strerror(errno);
  }
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "mkdir " + path + ": not a directory";
  return {};
}

std::string writeWholeFile(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return "open " + path + ": " + std::strerror(errno);
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::string err = "write " + path + ": " + std::strerror(n < 0 ? errno : EIO);
      ::close(fd);
      return err;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return "close " + path + ": " + std::strerror(errno);
  return {};
}

bool nameTaken(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

NewFile createNewFile(const std::string& path, std::string_view bytes) {
  // With O_CREAT|O_EXCL the call fails on any existing name, a symbolic link (even
  // a dangling one) or a FIFO included, instead of opening it; O_NOFOLLOW says the
  // same for the last component once more.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int err = errno;
    return NewFile{err == EEXIST, "open " + path + ": " + std::strerror(err)};
  }
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  std::string error;
  while (left > 0 && error.empty()) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = "write " + path + ": " + std::strerror(n < 0 ? errno : EIO);
      break;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 && error.empty()) error = "close " + path + ": " + std::strerror(errno);
  if (!error.empty()) ::unlink(path.c_str());  // the half-written file is this call's own
  return NewFile{false, error};
}

OwnDir makeOwnDir(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    std::string err = makeDirs(path);
    if (!err.empty()) return OwnDir{false, err};
    // Only this user's own folder can be changed; anyone else's fails the check below.
    (void)::chmod(path.c_str(), 0755);
    if (::lstat(path.c_str(), &st) != 0) return OwnDir{false, "stat " + path + ": " + std::strerror(errno)};
  }
  // makeDirs would follow a link to a folder; here a link is as good as a stranger's folder.
  if (S_ISLNK(st.st_mode)) return OwnDir{true, path + ": a symbolic link"};
  if (!S_ISDIR(st.st_mode)) return OwnDir{false, "mkdir " + path + ": not a directory"};
  if (st.st_uid != ::geteuid()) return OwnDir{true, path + ": owned by another user"};
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return OwnDir{true, path + ": writable by other users"};
  return {};
}

bool removeOwnFile(const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

}  // namespace kv
