// Sets the process's time zone (TZ) for the lifetime of a test and restores
// the previous one, so that local-time results do not depend on the machine.
// POSIX zone strings such as "UTC0" or "CET-1CEST,M3.5.0,M10.5.0/3" need no
// zone database.
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

namespace tarvo {
namespace testing {

class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    const char* old = std::getenv("TZ");
    hadOld = old != nullptr;
    if (hadOld) oldZone = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (hadOld) {
      setenv("TZ", oldZone.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  bool hadOld = false;
  std::string oldZone;
};

// Central European time with its daylight saving rules (UTC+1, UTC+2 from the
// last Sunday of March to the last Sunday of October).
constexpr const char* CENTRAL_EUROPE = "CET-1CEST,M3.5.0,M10.5.0/3";

// The instant of a UTC calendar time, whatever TZ says.
inline time_t utc(int year, int month, int day, int hour, int minute, int second = 0) {
  struct tm fields = {};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  return timegm(&fields);
}

}  // namespace testing
}  // namespace tarvo
