// A check result's status: four values, the same in both languages.
#pragma once

#include <string_view>

namespace kv {

enum class Status {
  OK,     // the inspected state is as it should be
  Warn,   // the state deserves attention: something to check or change
  Error,  // the check itself could not find out
  Info,   // neither good nor bad, or only partly found out
};

inline constexpr Status kOK = Status::OK;
inline constexpr Status kWarn = Status::Warn;
inline constexpr Status kError = Status::Error;
inline constexpr Status kInfo = Status::Info;

// The status as the report and the technical texts print it: "OK", "WARN", "ERROR"
// or "INFO". The screens print their own labels.
constexpr std::string_view statusText(Status status) {
  switch (status) {
    case Status::OK: return "OK";
    case Status::Warn: return "WARN";
    case Status::Error: return "ERROR";
    case Status::Info: return "INFO";
  }
  return "INFO";
}

// How tests and diagnostics print a status: its text.
template <class Stream>
Stream& operator<<(Stream& out, Status status) {
  out << statusText(status);
  return out;
}

}  // namespace kv
