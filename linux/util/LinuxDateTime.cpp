/*
 * Keeps an instant as seconds and nanoseconds since 1970, along with the local calendar fields
 * derived from it. A new instant comes in through replaceDate, while the field setters and set
 * build one from local fields with makeLocalDate and put the nanoseconds to zero. Both ways end in
 * fromPlatformDate, which refills the fields from the stored instant, so out-of-range input shows
 * up normalised. An instant is stored only after breakDown has accepted it; otherwise an exception
 * is thrown and the old date stays.
 */
#include "linux/util/LinuxDateTime.h"

#include <algorithm>
#include <climits>

#include "tarvo/Exception.h"
#include "tarvo/util/StringUtils.h"

namespace tarvo {
namespace util {

static_assert(sizeof(time_t) == sizeof(int64_t), "seconds since 1970 are kept in a 64-bit time_t");

namespace {

const long NANOSECONDS_PER_SECOND = 1000000000L;

bool fitsInt(int64_t value) { return value >= INT_MIN && value <= INT_MAX; }

// Division rounded down rather than toward zero, so that the remainder is never negative for a
// positive b: floorDiv(-1, 12) is -1, leaving 11, where plain division gives 0, leaving -1.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0); }

// month0 counts from 0 and must be 0 to 11, as it indexes the table. By the leap rule 2000 has a
// 29 February and 1900 has none.
int64_t daysInMonth(int64_t year, int64_t month0) {
  static const int64_t days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  return month0 == 1 && leap ? 29 : days[month0];
}

// The instant broken down in local time; false when the C library cannot do
// it or the year does not fit a 32-bit field.
bool breakDown(time_t seconds, struct tm& broken) {
  if (localtime_r(&seconds, &broken) == nullptr) return false;
  // tm_year counts from 1900; this bound lets callers add the 1900 back without overflowing an
  // int.
  return broken.tm_year <= INT_MAX - 1900;
}

// The instant of the given local wall-clock fields, normalised by the C
// library (month 13 is January of the next year); daylight saving time is
// decided by the time zone. False when no instant has them.
bool makeLocalDate(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute, int64_t second,
                   time_t& result) {
  // Checked in 64 bits before the casts below, which would otherwise cut a large value down to a
  // wrong but plausible one.
  if (!fitsInt(year - 1900) || !fitsInt(month - 1) || !fitsInt(day) || !fitsInt(hour) || !fitsInt(minute) ||
      !fitsInt(second)) {
    return false;
  }
  struct tm fields = {};
  fields.tm_year = static_cast<int>(year - 1900);
  fields.tm_mon = static_cast<int>(month - 1);
  fields.tm_mday = static_cast<int>(day);
  fields.tm_hour = static_cast<int>(hour);
  fields.tm_min = static_cast<int>(minute);
  fields.tm_sec = static_cast<int>(second);
  fields.tm_isdst = -1;
  // mktime also rewrites fields to their normalised values, which the check below compares
  // against.
  const time_t made = mktime(&fields);
  if (made == static_cast<time_t>(-1)) {
    // -1 is both the error result and the valid instant one second before
    // 1970: it is valid when it breaks down to the normalised fields.
    struct tm check;
    if (!breakDown(made, check) || check.tm_year != fields.tm_year || check.tm_mon != fields.tm_mon ||
        check.tm_mday != fields.tm_mday || check.tm_hour != fields.tm_hour || check.tm_min != fields.tm_min ||
        check.tm_sec != fields.tm_sec) {
      return false;
    }
  }
  struct tm check;
  if (!breakDown(made, check)) return false;
  result = made;
  return true;
}

}  // namespace

LinuxDateTime::LinuxDateTime(const struct timespec& date) : date() {
  struct timespec normalised = date;
  // Brings tv_nsec into 0 to 999999999, which compare and getSecondsSince1970 rely on. For 5 s and
  // -1 ns the carry is -1, giving 4 s and 999999999 ns; for 1500000000 ns it is 1, leaving
  // 500000000 ns.
  const int64_t carry = floorDiv(date.tv_nsec, NANOSECONDS_PER_SECOND);
  int64_t seconds = 0;
  if (__builtin_add_overflow(static_cast<int64_t>(date.tv_sec), carry, &seconds)) {
    VREK_THROW(IllegalArgumentException,
               "Could not set the given value '" + StringUtils::toString(static_cast<long long>(date.tv_sec)) + "'");
  }
  normalised.tv_sec = seconds;
  normalised.tv_nsec = date.tv_nsec - carry * NANOSECONDS_PER_SECOND;
  replaceDate(normalised,
              "Could not set the given value '" + StringUtils::toString(static_cast<long long>(seconds)) + "'");
}

LinuxDateTime::~LinuxDateTime() = default;

void LinuxDateTime::fromPlatformDate() {
  struct tm broken;
  // The stored instant was checked when it was stored.
  if (!breakDown(date.tv_sec, broken)) return;
  // The C library counts years from 1900, and months and weekdays from 0; the fields here count
  // months from 1 and have Sunday as 1.
  storeFields(broken.tm_year + 1900, broken.tm_mon + 1, broken.tm_mday, broken.tm_hour, broken.tm_min,
              broken.tm_sec, broken.tm_wday + 1);
}

void LinuxDateTime::toPlatformDate(Field field, int32_t value) {
  // Indexed by the value of Field, so the order here must match the enumeration's.
  int32_t* const fields[] = {&year, &month, &day, &hour, &minute, &second};
  int32_t* const target = fields[static_cast<int>(field)];
  const int32_t old = *target;
  *target = value;
  time_t made = 0;
  // The other fields keep their values and the whole is normalised: setting month 2 on 31 January
  // 2023 gives 3 March 2023. On failure the old field goes back, so that the fields still match
  // the stored instant.
  if (!makeLocalDate(year, month, day, hour, minute, second, made)) {
    *target = old;
    VREK_THROW(IllegalArgumentException,
               "Could not set the given value '" + StringUtils::toString(static_cast<long long>(value)) + "'");
  }
  date.tv_sec = made;
  date.tv_nsec = 0;
  fromPlatformDate();
}

void LinuxDateTime::replaceDate(const struct timespec& newDate, const std::string& reason) {
  struct tm broken;
  if (!breakDown(newDate.tv_sec, broken)) VREK_THROW(IllegalArgumentException, reason);
  date = newDate;
  fromPlatformDate();
}

void LinuxDateTime::setToNow() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  replaceDate(now, "Could not set the current date.");
}

void LinuxDateTime::setYear(int32_t value) { toPlatformDate(Field::YEAR, value); }
void LinuxDateTime::setMonth(int32_t value) { toPlatformDate(Field::MONTH, value); }
void LinuxDateTime::setDay(int32_t value) { toPlatformDate(Field::DAY, value); }
void LinuxDateTime::setHour(int32_t value) { toPlatformDate(Field::HOUR, value); }
void LinuxDateTime::setMinute(int32_t value) { toPlatformDate(Field::MINUTE, value); }
void LinuxDateTime::setSecond(int32_t value) { toPlatformDate(Field::SECOND, value); }

// Takes all fields at once, so no half-changed date is normalised on the way. Going from 31
// January to 15 February with setMonth and then setDay would end on 15 March.
void LinuxDateTime::set(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second) {
  time_t made = 0;
  if (!makeLocalDate(year, month, day, hour, minute, second, made)) {
    VREK_THROW(IllegalArgumentException, StringUtils::format("Could not set the given values. year = '%d', month = "
                                                             "'%d', day = '%d', hour = '%d', minute = '%d', "
                                                             "second = '%d'",
                                                             year, month, day, hour, minute, second));
  }
  date.tv_sec = made;
  date.tv_nsec = 0;
  fromPlatformDate();
}

// Reads the fields of other as amounts to add, not as a date. Years, months and days move the
// local calendar date and keep the wall-clock time; hours, minutes and seconds are then added as
// elapsed time.
SPDateTime LinuxDateTime::add(const SPDateTime& other) const {
  if (!other) VREK_THROW(NullPointerException, "The given date-time is null.");
  struct tm broken;
  if (!breakDown(date.tv_sec, broken)) VREK_THROW(IllegalArgumentException, "The date is beyond the calendar.");
  // Years and months together, then the day kept within the month reached:
  // clamping after each would turn 29 February plus a year and a month into
  // the 28th.
  const int64_t months = broken.tm_mon + static_cast<int64_t>(other->getMonth());
  // November (tm_mon 10) plus 3 months makes 13: one year on and month 1, February. A negative sum
  // works too: -1 is December of the year before.
  const int64_t newYear = broken.tm_year + 1900LL + other->getYear() + floorDiv(months, 12);
  const int64_t newMonth0 = months - floorDiv(months, 12) * 12;
  int64_t newDay = std::min<int64_t>(broken.tm_mday, daysInMonth(newYear, newMonth0));
  // Added after the clamping, so days may run past the month's end; makeLocalDate carries them
  // over. The weekday field counts as further days.
  newDay += static_cast<int64_t>(other->getDay()) + other->getWeekday();
  time_t made = 0;
  if (!makeLocalDate(newYear, newMonth0 + 1, newDay, broken.tm_hour, broken.tm_min, broken.tm_sec, made)) {
    VREK_THROW(IllegalArgumentException, "The sum of the dates is beyond the calendar.");
  }
  struct timespec sum;
  sum.tv_sec = made + other->getHour() * 3600LL + other->getMinute() * 60LL + other->getSecond();
  sum.tv_nsec = date.tv_nsec;
  if (!breakDown(sum.tv_sec, broken)) VREK_THROW(IllegalArgumentException, "The sum of the dates is beyond the calendar.");
  return std::make_shared<LinuxDateTime>(sum);
}

Time LinuxDateTime::difference(const SPDateTime& other) const {
  const struct timespec& otherDate = checkedOther(other).date;
  // Seconds and nanoseconds are subtracted as integers first, so that large instants do not cost
  // the fraction its precision. 10.2 s less 8.9 s is 2 - 0.7 = 1.3 s; the result is negative when
  // other is later.
  const double seconds = static_cast<double>(date.tv_sec - otherDate.tv_sec) +
                         static_cast<double>(date.tv_nsec - otherDate.tv_nsec) / 1e9;
  return Time(Time::secondsToNanoseconds(seconds));
}

int LinuxDateTime::compare(const SPDateTime& other) const {
  const struct timespec& otherDate = checkedOther(other).date;
  if (date.tv_sec != otherDate.tv_sec) return date.tv_sec < otherDate.tv_sec ? -1 : 1;
  if (date.tv_nsec != otherDate.tv_nsec) return date.tv_nsec < otherDate.tv_nsec ? -1 : 1;
  return 0;
}

int64_t LinuxDateTime::getSecondsSince1970() const {
  // tv_nsec is never negative, so a negative instant with a fraction is one
  // second nearer to zero than tv_sec.
  return date.tv_sec < 0 && date.tv_nsec > 0 ? date.tv_sec + 1 : date.tv_sec;
}

void LinuxDateTime::setSecondsSince1970(int64_t seconds) {
  struct timespec newDate;
  newDate.tv_sec = seconds;
  newDate.tv_nsec = 0;
  replaceDate(newDate,
              "Could not set the given value '" + StringUtils::toString(static_cast<long long>(seconds)) + "'");
}

// The stored instant is a member of this class, not reachable through SPDateTime, hence the cast.
// The reference is good only while other keeps the object alive.
const LinuxDateTime& LinuxDateTime::checkedOther(const SPDateTime& other) const {
  if (!other) VREK_THROW(NullPointerException, "The given date-time is null.");
  const LinuxDateTime* linuxOther = dynamic_cast<const LinuxDateTime*>(other.get());
  if (linuxOther == nullptr) VREK_THROW(IllegalArgumentException, "The given date-time is not a LinuxDateTime.");
  return *linuxOther;
}

}  // namespace util
}  // namespace tarvo
