// The DateTime of this platform: a wall-clock instant (seconds and
// nanoseconds since 1970-01-01 00:00:00 UTC) broken down by the C library's
// Gregorian calendar in the process's local time zone (TZ).
//
// Every change of the instant re-reads all fields from it, so fields the
// calendar normalises read back normalised. Making a date from fields drops
// the sub-second part; add keeps it. add, difference and compare need the
// other's instant, so the other must be a LinuxDateTime as well
// (IllegalArgumentException otherwise).
#pragma once

#include <ctime>
#include <memory>

#include "tarvo/util/AbstractDateTime.h"

namespace tarvo {
namespace util {

class LinuxDateTime;
typedef std::shared_ptr<LinuxDateTime> SPLinuxDateTime;

class LinuxDateTime : public AbstractDateTime {
 public:
  using AbstractDateTime::set;

  enum class Field { YEAR, MONTH, DAY, HOUR, MINUTE, SECOND };

  // The date at the given instant; a tv_nsec outside 0..999999999 is carried
  // into the seconds. IllegalArgumentException when the calendar cannot
  // break the instant down (a year beyond the 32-bit range).
  explicit LinuxDateTime(const struct timespec& date);
  ~LinuxDateTime() override;

  struct timespec getPlatformDate() const { return date; }

  void setToNow() override;
  void setYear(int32_t value) override;
  void setMonth(int32_t value) override;
  void setDay(int32_t value) override;
  void setHour(int32_t value) override;
  void setMinute(int32_t value) override;
  void setSecond(int32_t value) override;
  void set(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second) override;

  // Adds the other's year and month as years and months (the day is then
  // kept within the month, 31 January plus a month being 28 or 29
  // February), its day and weekday as days of wall-clock time, and its hour,
  // minute and second as elapsed time. The sub-second part is kept.
  // NullPointerException for a null other; IllegalArgumentException when the
  // result is beyond the calendar.
  SPDateTime add(const SPDateTime& other) const override;
  Time difference(const SPDateTime& other) const override;
  int compare(const SPDateTime& other) const override;

  int64_t getSecondsSince1970() const override;
  // IllegalArgumentException when the calendar cannot break the instant
  // down; the date-time is then unchanged.
  void setSecondsSince1970(int64_t seconds) override;

 protected:
  // Re-reads every field from the stored instant.
  virtual void fromPlatformDate();
  // Replaces one field and has the calendar make the date of all six; on
  // failure restores the field and throws IllegalArgumentException.
  virtual void toPlatformDate(Field field, int32_t value);

 private:
  // Stores newDate and re-reads the fields, or throws
  // IllegalArgumentException with reason when the calendar cannot break it
  // down, leaving everything unchanged.
  void replaceDate(const struct timespec& newDate, const std::string& reason);
  const LinuxDateTime& checkedOther(const SPDateTime& other) const;

  struct timespec date;
};

}  // namespace util
}  // namespace tarvo
