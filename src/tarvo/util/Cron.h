// Cron expressions: at which minutes of local time something is due.
//
// An expression has up to six fields separated by single spaces: minute
// (0-59), hour (0-23), day of the month (1-31), month (1-12), day of the
// week (0 Sunday to 6 Saturday) and year (any). Fields left out at the end
// are "*". Each field is a comma-separated list of items: a value ("5"), an
// inclusive range with an optional step ("10-20/5"), or any value with an
// optional step ("*", "*/15": the values divisible by 15). A step of 0 means
// every value. The empty expression is "* * * * * 0", which never matches.
//
// Parsing throws CronException with the bare reason for a value outside its
// field or a reversed range (when several fields are bad, the rightmost one
// is reported) and for more than six fields, and NumberFormatException
// ("Cannot convert '<text>'.") for an item that is not wholly one of the
// forms above with decimal numbers: "5x", "1-5abc", "1-2-3", "*/15abc" and
// fields separated by anything but a space are refused. A value may carry a
// step that it does not use: "5/10" is the value 5.
//
// A CronList reads every "{...}" group of a text as one expression and
// matches when any of them does. Neither class locks; matching only reads.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace tarvo {
namespace util {

class Cron {
 public:
  struct CronItem {
    enum Kind : int32_t { ANY = 0, VALUE = 1, RANGE = 2 };

    Kind kind = ANY;
    // The value of a VALUE item, the lower bound of a RANGE, the step of ANY.
    uint32_t first = 0;
    // The upper bound of a RANGE.
    uint32_t last = 0;
    // The step of a RANGE; 0 means every value.
    uint32_t step = 0;

    bool matches(uint32_t value) const;
  };

  enum Field { MINUTE = 0, HOUR, DAY_OF_MONTH, MONTH, DAY_OF_WEEK, YEAR, FIELD_COUNT };

  explicit Cron(const std::string& expression);

  // True when *time, broken down in the local time zone, matches every
  // field. A null time, or one that the C library cannot break down or
  // whose year is negative, matches nothing.
  bool matches(const time_t* time) const;

 private:
  void parseField(Field field, const std::string& text);

  std::vector<CronItem> items[FIELD_COUNT];
};

class CronList {
 public:
  // Parses every expression between '{' and the next '}'; text outside the
  // braces and a '{' without a closing '}' are ignored. Throws on the first
  // bad expression.
  explicit CronList(const std::string& text = std::string());

  // True when any expression matches; false for an empty list.
  bool matches(const time_t* time) const;

 private:
  std::vector<Cron> list;
};

}  // namespace util
}  // namespace tarvo
