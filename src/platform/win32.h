// What every Windows source file shares: an owned kernel handle, text for the wide
// ("W") functions and back, and the system's text for an error code. Windows only.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace kv {

// Owns one kernel handle and closes it when it goes. INVALID_HANDLE_VALUE (what
// CreateFileW and CreateNamedPipeW return on failure) is kept as "no handle", so
// valid() is the one test for every kind of handle.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle(Handle&& other) noexcept : h_(other.h_) { other.h_ = nullptr; }
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      h_ = other.h_;
      other.h_ = nullptr;
    }
    return *this;
  }
  ~Handle() { reset(); }

  HANDLE get() const { return h_; }
  bool valid() const { return h_ != nullptr; }
  // Closes the handle now; the wrapper is empty afterwards.
  void reset() {
    if (h_ != nullptr) CloseHandle(h_);
    h_ = nullptr;
  }

 private:
  HANDLE h_ = nullptr;
};

// UTF-8 to UTF-16 for the wide functions. Never fails: each invalid byte becomes
// U+FFFD.
std::wstring wide(std::string_view s);

// UTF-16 from the wide functions to UTF-8. Never fails: an unpaired surrogate
// becomes U+FFFD.
std::string narrow(std::wstring_view s);

// The system's text for an error code (GetLastError and the like), in the user's
// language, else in English, with the line break and the final full stop taken
// off. When the system has no text for the code: "error N" (N in decimal).
std::string systemMessage(DWORD code);

}  // namespace kv
