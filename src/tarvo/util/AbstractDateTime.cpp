/*
 * Completes each partial set with the fields currently held and ends in the six-value set.
 * toString returns text built in advance, so it follows only the changes that went through
 * storeFields.
 */
#include "tarvo/util/AbstractDateTime.h"

#include "tarvo/Exception.h"
#include "tarvo/util/StringUtils.h"

namespace tarvo {
namespace util {

AbstractDateTime::~AbstractDateTime() = default;

std::string AbstractDateTime::toString() const { return text; }

bool AbstractDateTime::equals(const Object* other) const {
  // The cast gives null both for a null other and for an object of another kind, so either
  // compares unequal.
  const AbstractDateTime* date = dynamic_cast<const AbstractDateTime*>(other);
  return date != nullptr && date->year == year && date->month == month && date->day == day &&
         date->hour == hour && date->minute == minute && date->second == second;
}

// The parameters hide the fields of the same name, while day to second are the current fields: at
// 2015/6/9 8:5:0, set(2016, 2) calls set(2016, 2, 9, 8, 5, 0).
void AbstractDateTime::set(int32_t year, int32_t month) { set(year, month, day, hour, minute, second); }

void AbstractDateTime::set(int32_t year, int32_t month, int32_t day) { set(year, month, day, hour, minute, second); }

void AbstractDateTime::set(int32_t year, int32_t month, int32_t day, int32_t hour) {
  set(year, month, day, hour, minute, second);
}

void AbstractDateTime::set(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute) {
  set(year, month, day, hour, minute, second);
}

void AbstractDateTime::set(const SPDateTime& other) {
  // Only six values are copied; the weekday and any sub-second part of other are not passed on.
  if (!other) VREK_THROW(NullPointerException, "The given date-time is null.");
  set(other->getYear(), other->getMonth(), other->getDay(), other->getHour(), other->getMinute(),
      other->getSecond());
}

void AbstractDateTime::storeFields(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                                   int32_t second, int32_t weekday) {
  this->year = year;
  this->month = month;
  this->day = day;
  this->hour = hour;
  this->minute = minute;
  this->second = second;
  this->weekday = weekday;
  text = StringUtils::format("%d/%d/%d %d:%d:%d", year, month, day, hour, minute, second);
}

}  // namespace util
}  // namespace tarvo
