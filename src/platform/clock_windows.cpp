#include <windows.h>

#include "platform/clock.h"

namespace kv {

LocalTime localNow() {
  SYSTEMTIME utc{};
  GetSystemTime(&utc);
  SYSTEMTIME local{};
  if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) local = utc;
  LocalTime t;
  t.year = local.wYear;
  t.month = local.wMonth;
  t.day = local.wDay;
  t.hour = local.wHour;
  t.minute = local.wMinute;
  t.second = local.wSecond;
  // The offset is the difference of the two readings of the same instant.
  FILETIME fu{}, fl{};
  SystemTimeToFileTime(&utc, &fu);
  SystemTimeToFileTime(&local, &fl);
  const auto ticks = [](const FILETIME& f) {
    return (static_cast<long long>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
  };
  const long long diff = ticks(fl) - ticks(fu);  // 100 ns units
  t.utcOffsetMinutes = static_cast<int>(diff / (600000000LL));
  return t;
}

}  // namespace kv
