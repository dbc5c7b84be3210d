// A calendar date and time in the process's calendar and local time zone.
//
// DateTime is an interface, not a framework object; it is held as
// SPDateTime. Sensor readings carry their time stamp as one. A date-time
// belongs to one owner and is used on that owner's thread; nothing locks.
//
// Fields read back as the calendar gives them: month 1 to 12, day of the
// month 1 to 31, hour 0 to 23, weekday 1 (Sunday) to 7 (Saturday). Setters
// hand the new fields to the calendar, which normalises them (month 13 is
// January of the next year), so a field may read back different from what
// was set.
#pragma once

#include <cstdint>
#include <memory>

#include "tarvo/util/Time.h"

namespace tarvo {
namespace util {

class DateTime;
typedef std::shared_ptr<DateTime> SPDateTime;

class DateTime {
 public:
  virtual ~DateTime();

  virtual int32_t getYear() const = 0;
  virtual int32_t getMonth() const = 0;
  virtual int32_t getDay() const = 0;
  virtual int32_t getHour() const = 0;
  virtual int32_t getMinute() const = 0;
  virtual int32_t getSecond() const = 0;
  virtual int32_t getWeekday() const = 0;

  // The current wall-clock date.
  virtual void setToNow() = 0;

  // Each replaces one field and has the calendar make the date anew.
  // IllegalArgumentException when the calendar cannot make a date of it;
  // the date-time is then unchanged.
  virtual void setYear(int32_t value) = 0;
  virtual void setMonth(int32_t value) = 0;
  virtual void setDay(int32_t value) = 0;
  virtual void setHour(int32_t value) = 0;
  virtual void setMinute(int32_t value) = 0;
  virtual void setSecond(int32_t value) = 0;

  // The overloads taking fewer than six values keep the fields they leave
  // out. IllegalArgumentException when the calendar cannot make a date of
  // the values; the date-time is then unchanged.
  virtual void set(int32_t year, int32_t month) = 0;
  virtual void set(int32_t year, int32_t month, int32_t day) = 0;
  virtual void set(int32_t year, int32_t month, int32_t day, int32_t hour) = 0;
  virtual void set(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute) = 0;
  virtual void set(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second) = 0;
  // The other's year, month, day, hour, minute and second (NullPointerException
  // when other is null).
  virtual void set(const SPDateTime& other) = 0;

  // A new date-time: this one plus the other's fields taken as amounts.
  virtual SPDateTime add(const SPDateTime& other) const = 0;
  // This date minus the other, sub-second parts included.
  virtual Time difference(const SPDateTime& other) const = 0;
  // -1 when this date is earlier than the other, 0 when equal, 1 when later,
  // sub-second parts included.
  virtual int compare(const SPDateTime& other) const = 0;

  // Seconds since 1970-01-01 00:00:00 UTC, truncated toward zero.
  virtual int64_t getSecondsSince1970() const = 0;
  virtual void setSecondsSince1970(int64_t seconds) = 0;
};

}  // namespace util
}  // namespace tarvo
