/*
 * Checks LinuxDateTime, a date that pairs an instant with the local calendar's fields, in a fixed
 * central European zone. Dates are built from UTC seconds through makeDate, so an expected text
 * differs from its UTC arguments by the zone's one or two hours. FieldsDateTime supplies bare
 * fields, as amounts for add and as a foreign implementation for set, equals, compare and
 * difference. Rejected input has to throw and leave the date as it was.
 */
#include <gtest/gtest.h>

#include <climits>
#include <ctime>

#include "MessageForm.h"
#include "util/ScopedTimeZone.h"
#include "tarvo/Exception.h"
#include "linux/util/LinuxDateTime.h"

namespace tarvo {
namespace util {
namespace {

using ::tarvo::testing::CENTRAL_EUROPE;
using ::tarvo::testing::HasMessageForm;
using ::tarvo::testing::ScopedTimeZone;
using ::tarvo::testing::utc;

// Passes the nanoseconds on unchecked, so tests can hand the constructor counts outside 0 to
// 999999999, such as -1 or 1500000000. An instant the constructor refuses makes this throw.
SPLinuxDateTime makeDate(time_t seconds, long nanoseconds = 0) {
  struct timespec date;
  date.tv_sec = seconds;
  date.tv_nsec = nanoseconds;
  return std::make_shared<LinuxDateTime>(date);
}

// A DateTime holding its fields as given, without a calendar: amounts for
// add, and a date-time of another implementation.
class FieldsDateTime : public AbstractDateTime {
 public:
  using AbstractDateTime::set;
  // Takes the weekday as given, so it may contradict the date; the equals test relies on that.
  FieldsDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                 int32_t weekday) {
    storeFields(year, month, day, hour, minute, second, weekday);
  }
  // Overriding this overload hides the base's other set overloads, which the using declaration
  // above brings back. The stored weekday is kept, not worked out again.
  void set(int32_t y, int32_t mo, int32_t d, int32_t h, int32_t mi, int32_t s) override {
    storeFields(y, mo, d, h, mi, s, weekday);
  }
  // This and the members below do nothing or return a fixed result: the tests use the object for
  // its stored fields alone.
  void setToNow() override {}
  void setYear(int32_t) override {}
  void setMonth(int32_t) override {}
  void setDay(int32_t) override {}
  void setHour(int32_t) override {}
  void setMinute(int32_t) override {}
  void setSecond(int32_t) override {}
  SPDateTime add(const SPDateTime&) const override { return nullptr; }
  Time difference(const SPDateTime&) const override { return Time(); }
  int compare(const SPDateTime&) const override { return 0; }
  int64_t getSecondsSince1970() const override { return 0; }
  void setSecondsSince1970(int64_t) override {}
};

// The weekdays come last and default to 0 because add counts them as further days, so leaving them
// out adds nothing.
SPDateTime amounts(int32_t years, int32_t months, int32_t days, int32_t hours, int32_t minutes, int32_t seconds,
                   int32_t weekdays = 0) {
  return std::make_shared<FieldsDateTime>(years, months, days, hours, minutes, seconds, weekdays);
}

// Dates are read in central European time, so that a result in UTC or in the
// machine's own zone shows.
class DateTimeTest : public ::testing::Test {
 protected:
  // Must stay declared before the date: members are built in order, and the date's fields are read
  // in the zone in force at that moment.
  ScopedTimeZone zone{CENTRAL_EUROPE};
  // 9 June 2015, 08:05:00 local summer time, a Tuesday.
  SPLinuxDateTime date = makeDate(utc(2015, 6, 9, 6, 5));
};

// Local summer time is two hours ahead of UTC, so 06:05 UTC reads as 8:05. Weekdays count from
// Sunday as 1, which makes Tuesday 3. The text has no leading zeros.
TEST_F(DateTimeTest, FieldsAndTextAreTheLocalCalendarsOfTheInstant) {
  EXPECT_EQ(date->toString(), "2015/6/9 8:5:0");
  EXPECT_EQ(date->getYear(), 2015);
  EXPECT_EQ(date->getMonth(), 6);
  EXPECT_EQ(date->getDay(), 9);
  EXPECT_EQ(date->getHour(), 8);
  EXPECT_EQ(date->getMinute(), 5);
  EXPECT_EQ(date->getSecond(), 0);
  EXPECT_EQ(date->getWeekday(), 3);
  EXPECT_EQ(date->getSecondsSince1970(), utc(2015, 6, 9, 6, 5));
}

// Every row starts again from Tuesday 9 June 2015, 8:05:00, and names the weekday too, since a
// change of date has to work it out anew. Hour -1, for example, gives 23:05 on Monday 8 June,
// weekday 2. The last row passes a source whose own weekday is 0 and still expects 6, the Friday
// that 31 December 1999 was.
TEST_F(DateTimeTest, SettersHandTheFieldsToTheCalendarWhichNormalisesThem) {
  struct Row {
    const char* label;
    void (*change)(DateTime& date);
    const char* text;
    int32_t weekday;
  } rows[] = {
      {"month 13 is January of the next year", [](DateTime& d) { d.setMonth(13); }, "2016/1/9 8:5:0", 7},
      {"day 0 is the last day of the month before", [](DateTime& d) { d.setDay(0); }, "2015/5/31 8:5:0", 1},
      {"second 60 carries into the minute", [](DateTime& d) { d.setSecond(60); }, "2015/6/9 8:6:0", 3},
      {"hour -1 borrows from the day", [](DateTime& d) { d.setHour(-1); }, "2015/6/8 23:5:0", 2},
      {"minute and year as given", [](DateTime& d) { d.setMinute(59); d.setYear(2000); }, "2000/6/9 8:59:0", 6},
      {"two values keep the rest", [](DateTime& d) { d.set(2016, 2); }, "2016/2/9 8:5:0", 3},
      {"three values", [](DateTime& d) { d.set(2016, 2, 29); }, "2016/2/29 8:5:0", 2},
      {"four values", [](DateTime& d) { d.set(2016, 2, 29, 23); }, "2016/2/29 23:5:0", 2},
      {"five values", [](DateTime& d) { d.set(2016, 2, 29, 23, 59); }, "2016/2/29 23:59:0", 2},
      {"six values", [](DateTime& d) { d.set(2016, 2, 29, 23, 59, 58); }, "2016/2/29 23:59:58", 2},
      {"another date-time's fields", [](DateTime& d) { d.set(amounts(1999, 12, 31, 1, 2, 3)); },
       "1999/12/31 1:2:3", 6},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // A new date for each row keeps one row's change out of the next.
    SPLinuxDateTime changed = makeDate(utc(2015, 6, 9, 6, 5));
    row.change(*changed);
    EXPECT_EQ(changed->toString(), row.text);
    EXPECT_EQ(changed->getWeekday(), row.weekday);
  }
}

TEST_F(DateTimeTest, ADateTheCalendarCannotMakeLeavesEverythingUnchanged) {
  // The largest int32_t year is itself accepted, so the failure below comes from the month's carry
  // alone.
  date->setYear(INT32_MAX);
  const std::string before = date->toString();
  const int64_t secondsBefore = date->getSecondsSince1970();
  try {
    // Month 13 would be January of 2147483648, which an int32_t year can't hold.
    date->setMonth(13);  // one year past the largest year
    FAIL() << "no exception";
  } catch (const IllegalArgumentException& e) {
    // The message quotes the value handed to the setter, not the year it overflowed into.
    EXPECT_TRUE(HasMessageForm(e.what(), "IllegalArgumentException", "Could not set the given value '13'"));
  }
  // Fields and instant are checked separately, since a failed setter could have changed one of
  // them and not the other.
  EXPECT_EQ(date->getMonth(), 6);
  EXPECT_EQ(date->toString(), before);
  EXPECT_EQ(date->getSecondsSince1970(), secondsBefore);

  try {
    date->set(INT32_MIN, 1, 2, 3, 4, 5);
    FAIL() << "no exception";
  } catch (const IllegalArgumentException& e) {
    EXPECT_TRUE(HasMessageForm(e.what(), "IllegalArgumentException",
                               "Could not set the given values. year = '-2147483648', month = '1', day = '2', "
                               "hour = '3', minute = '4', second = '5'"));
  }
  EXPECT_EQ(date->toString(), before);

  // This many seconds lie about 292 billion years ahead, far beyond an int32_t year. The
  // constructor refuses them as the setter does.
  EXPECT_THROW(date->setSecondsSince1970(INT64_MAX), IllegalArgumentException);
  EXPECT_EQ(date->getSecondsSince1970(), secondsBefore);
  EXPECT_THROW(makeDate(INT64_MAX), IllegalArgumentException);
}

// Two instants half a second apart show the same fields, so equals holds while compare gives -1 or
// 1. The difference is the receiver less the argument: a date one day later gives minus 86400 s,
// or -86400000000000 ns.
TEST_F(DateTimeTest, EqualsComparesToTheSecondWhileCompareSeesFractions) {
  SPLinuxDateTime later = makeDate(utc(2015, 6, 9, 6, 5), 500000000);
  EXPECT_TRUE(date->equals(later.get()));
  EXPECT_EQ(date->compare(later), -1);
  EXPECT_EQ(later->compare(date), 1);
  EXPECT_EQ(date->compare(makeDate(utc(2015, 6, 9, 6, 5))), 0);
  EXPECT_EQ(later->difference(date).getNanoseconds(), 500000000);
  EXPECT_EQ(date->difference(makeDate(utc(2015, 6, 10, 6, 5))).getNanoseconds(), -86400000000000LL);

  EXPECT_FALSE(date->equals(makeDate(utc(2015, 6, 9, 6, 6)).get()));
  // Has the local fields of the date but weekday 1 instead of 3. It also shows that equals accepts
  // another implementation, which compare and difference refuse.
  FieldsDateTime sameFields(2015, 6, 9, 8, 5, 0, 1);
  EXPECT_TRUE(date->equals(&sameFields));  // the weekday is not compared
  EXPECT_FALSE(date->equals(nullptr));
}

// The other date has the same fields, so it is refused for its type, not its value. Null gives a
// different exception from a foreign type.
TEST_F(DateTimeTest, OperationsOnAnotherDateRefuseNullAndOtherImplementations) {
  const SPDateTime other = amounts(2015, 6, 9, 8, 5, 0);
  EXPECT_THROW(date->compare(other), IllegalArgumentException);
  EXPECT_THROW(date->difference(other), IllegalArgumentException);
  EXPECT_THROW(date->compare(nullptr), NullPointerException);
  EXPECT_THROW(date->difference(nullptr), NullPointerException);
  EXPECT_THROW(date->add(nullptr), NullPointerException);
  EXPECT_THROW(date->set(SPDateTime()), NullPointerException);
}

TEST_F(DateTimeTest, SecondsSince1970TruncateTowardZero) {
  // One second before the epoch is 23:59:59 UTC, which is 0:59:59 local winter time on 1 January.
  date->setSecondsSince1970(-1);
  EXPECT_EQ(date->toString(), "1970/1/1 0:59:59");
  EXPECT_EQ(date->getSecondsSince1970(), -1);
  // -1.5 s and -0.000000001 s (a nanosecond count carried into the seconds).
  EXPECT_EQ(makeDate(-2, 500000000)->getSecondsSince1970(), -1);
  // Rounding down would give -1 here. The next line shows that the lost nanosecond still counts in
  // compare.
  EXPECT_EQ(makeDate(0, -1)->getSecondsSince1970(), 0);
  EXPECT_EQ(makeDate(0, -1)->compare(makeDate(0)), -1);
  // 1 s and 1500000000 ns make 2.5 s, cut to 2.
  EXPECT_EQ(makeDate(1, 1500000000)->getSecondsSince1970(), 2);
}

// The bounds come from the clock setToNow reads: time() reads the kernel's
// coarse clock, which can lag it by a tick across a second's boundary.
TEST_F(DateTimeTest, SetToNowReadsTheWallClock) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  const time_t before = now.tv_sec;
  date->setToNow();
  clock_gettime(CLOCK_REALTIME, &now);
  const time_t after = now.tv_sec;
  // Both bounds are inclusive because all three readings may fall within one second. They hold as
  // long as the clock isn't set back in between.
  EXPECT_GE(date->getSecondsSince1970(), before);
  EXPECT_LE(date->getSecondsSince1970(), after);
}

// Years and months move the date first, then the day is cut to the month's length: 29 February
// 2024 plus a year and a month is 29 March 2025, where cutting after the year would give the 28th.
// Days keep the local time, but hours, minutes and seconds are elapsed time. Over the night the
// clocks go forward, noon plus one day is noon, and noon plus 24 hours is 13:00.
TEST_F(DateTimeTest, AddTakesTheOthersFieldsAsAmounts) {
  struct Row {
    const char* label;
    time_t start;
    SPDateTime amount;
    const char* text;
  } rows[] = {
      {"a month keeps the day within February", utc(2015, 1, 31, 9, 0), amounts(0, 1, 0, 0, 0, 0),
       "2015/2/28 10:0:0"},
      // The day is kept within its month once, after years and months are added.
      {"a year and a month from 29 February", utc(2024, 2, 29, 9, 0), amounts(1, 1, 0, 0, 0, 0),
       "2025/3/29 10:0:0"},
      {"a year from 29 February", utc(2024, 2, 29, 9, 0), amounts(1, 0, 0, 0, 0, 0), "2025/2/28 10:0:0"},
      {"a year less a month from 31 March", utc(2015, 3, 31, 9, 0), amounts(1, -1, 0, 0, 0, 0),
       "2016/2/29 11:0:0"},
      {"twelve months are a year", utc(2016, 2, 29, 9, 0), amounts(0, 12, 0, 0, 0, 0), "2017/2/28 10:0:0"},
      {"negative months borrow a year", utc(2015, 1, 15, 9, 0), amounts(0, -1, 0, 0, 0, 0), "2014/12/15 10:0:0"},
      {"days and weekdays both count as days", utc(2015, 6, 9, 6, 5), amounts(0, 0, 1, 0, 0, 0, 2),
       "2015/6/12 8:5:0"},
      {"hours carry into the next year", utc(2015, 12, 31, 22, 0), amounts(0, 0, 0, 2, 0, 0), "2016/1/1 1:0:0"},
      {"minutes and seconds", utc(2015, 6, 9, 6, 5), amounts(0, 0, 0, 0, 70, -1), "2015/6/9 9:14:59"},
      // Daylight saving time starts on 29 March 2015 at 02:00.
      {"a day keeps the wall-clock time", utc(2015, 3, 28, 11, 0), amounts(0, 0, 1, 0, 0, 0), "2015/3/29 12:0:0"},
      {"24 hours are elapsed time", utc(2015, 3, 28, 11, 0), amounts(0, 0, 0, 24, 0, 0), "2015/3/29 13:0:0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // The 250 ns are there to show that add carries the fraction of a second over into the sum.
    SPLinuxDateTime start = makeDate(row.start, 250);
    SPDateTime sum = start->add(row.amount);
    ASSERT_TRUE(sum);
    // The sum comes back as the interface type, so it is cast to reach the text, and below to
    // LinuxDateTime, which add must therefore return.
    EXPECT_EQ(std::dynamic_pointer_cast<AbstractDateTime>(sum)->toString(), row.text);
    EXPECT_EQ(std::dynamic_pointer_cast<LinuxDateTime>(sum)->getPlatformDate().tv_nsec, 250);
    EXPECT_EQ(start->getSecondsSince1970(), row.start);  // the receiver is unchanged
  }
  // 2015 plus 2147483647 years overflows an int32_t year, so add has to throw and not wrap round.
  EXPECT_THROW(date->add(amounts(INT32_MAX, 0, 0, 0, 0, 0)), IllegalArgumentException);
}

}  // namespace
}  // namespace util
}  // namespace tarvo
