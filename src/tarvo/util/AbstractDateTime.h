// The shared half of every DateTime implementation: the broken-down fields
// and their text, the getters, and the partial setters, which complete their
// values from the current fields and call the six-value set.
//
// Implementations own the underlying date and keep the fields in step with
// it: after every change of the date they store all seven fields and the
// text through storeFields.
#pragma once

#include <cstdint>
#include <string>

#include "tarvo/Object.h"
#include "tarvo/util/DateTime.h"

namespace tarvo {
namespace util {

class AbstractDateTime : public Object, public DateTime {
 public:
  using DateTime::set;
  using Object::set;

  ~AbstractDateTime() override;

  // Year "/" month "/" day " " hour ":" minute ":" second, in plain decimal
  // without leading zeros, for example 2015/6/9 8:5:0.
  std::string toString() const override;
  // True for another AbstractDateTime with the same year, month, day, hour,
  // minute and second; the weekday and sub-second parts are not compared.
  bool equals(const Object* other) const override;

  int32_t getYear() const override { return year; }
  int32_t getMonth() const override { return month; }
  int32_t getDay() const override { return day; }
  int32_t getHour() const override { return hour; }
  int32_t getMinute() const override { return minute; }
  int32_t getSecond() const override { return second; }
  int32_t getWeekday() const override { return weekday; }

  void set(int32_t year, int32_t month) override;
  void set(int32_t year, int32_t month, int32_t day) override;
  void set(int32_t year, int32_t month, int32_t day, int32_t hour) override;
  void set(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute) override;
  void set(const SPDateTime& other) override;

 protected:
  AbstractDateTime() = default;

  // Stores the fields and rebuilds the text from them.
  void storeFields(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                   int32_t weekday);

  int32_t year = 0;
  int32_t month = 0;
  int32_t day = 0;
  int32_t hour = 0;
  int32_t minute = 0;
  int32_t second = 0;
  int32_t weekday = 0;
  std::string text;
};

}  // namespace util
}  // namespace tarvo
