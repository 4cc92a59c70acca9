// The local wall clock with its offset from UTC.
#pragma once

namespace kv {

struct LocalTime {
  int year = 1970, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
  int utcOffsetMinutes = 0;  // east of UTC is positive
};

LocalTime localNow();

}  // namespace kv
