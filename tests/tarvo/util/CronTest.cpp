/*
 * Tests cron expressions against fixed moments in a fixed time zone, so the results do not depend
 * on the machine. The fields are minute, hour, day of month, month, day of week and year, and
 * fields left out at the end match anything. The constructor reads the whole expression and throws
 * CronException for values out of range or NumberFormatException for pieces that are not plain
 * numbers, so matches has only to compare. CronList collects expressions in braces and matches
 * when one of them does.
 */
#include "tarvo/util/Cron.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScopedTimeZone.h"
#include "tarvo/Exception.h"

namespace tarvo {
namespace util {
namespace {

using ::tarvo::testing::CENTRAL_EUROPE;
using ::tarvo::testing::ScopedTimeZone;
using ::tarvo::testing::utc;

// Local time is UTC unless a test says otherwise.
class CronTest : public ::testing::Test {
 protected:
  // Built before each test body. A test can set another zone on top of it for its own scope.
  ScopedTimeZone zone{"UTC0"};
};

// The time is an absolute moment given in UTC, while Cron reads it as local time; the two agree
// here only because the fixture sets the zone to UTC.
struct MatchRow {
  const char* label;
  const char* expression;
  time_t time;
  bool expected;
};

// 8 June 2015 is a Monday, 13 June a Saturday, 14 June a Sunday.
const MatchRow MATCH_ROWS[] = {
    {"five fields: 03:00", "0 3 * * *", utc(2015, 6, 9, 3, 0), true},
    {"five fields: 03:00 of another year", "0 3 * * *", utc(2020, 2, 29, 3, 0), true},
    {"five fields: 03:01", "0 3 * * *", utc(2015, 6, 9, 3, 1), false},
    {"five fields: 04:00", "0 3 * * *", utc(2015, 6, 9, 4, 0), false},
    {"blanks around the expression", "  0 3 * * * *\t", utc(2015, 6, 9, 3, 0), true},
    {"one field", "30", utc(2015, 6, 9, 17, 30), true},
    {"every quarter: 0", "*/15 * * * * *", utc(2015, 6, 9, 3, 0), true},
    {"every quarter: 45", "*/15 * * * * *", utc(2015, 6, 9, 3, 45), true},
    {"every quarter: 5", "*/15 * * * * *", utc(2015, 6, 9, 3, 5), false},
    {"every quarter: 59", "*/15 * * * * *", utc(2015, 6, 9, 3, 59), false},
    {"step 0 is every value", "*/0 * * * * *", utc(2015, 6, 9, 3, 7), true},
    {"stepped range: 10", "10-20/5 * * * * *", utc(2015, 6, 9, 3, 10), true},
    {"stepped range: 20", "10-20/5 * * * * *", utc(2015, 6, 9, 3, 20), true},
    {"stepped range: 11", "10-20/5 * * * * *", utc(2015, 6, 9, 3, 11), false},
    {"stepped range: 25", "10-20/5 * * * * *", utc(2015, 6, 9, 3, 25), false},
    {"stepped range: 5", "10-20/5 * * * * *", utc(2015, 6, 9, 3, 5), false},
    {"office hours: Monday 08:00", "0 8-18 * * 1-5 *", utc(2015, 6, 8, 8, 0), true},
    {"office hours: Friday 18:00", "0 8-18 * * 1-5 *", utc(2015, 6, 12, 18, 0), true},
    {"office hours: Monday 19:00", "0 8-18 * * 1-5 *", utc(2015, 6, 8, 19, 0), false},
    {"office hours: Monday 07:00", "0 8-18 * * 1-5 *", utc(2015, 6, 8, 7, 0), false},
    {"office hours: Monday 10:30", "0 8-18 * * 1-5 *", utc(2015, 6, 8, 10, 30), false},
    {"office hours: Saturday 10:00", "0 8-18 * * 1-5 *", utc(2015, 6, 13, 10, 0), false},
    {"Sunday is 0", "* * * * 0 *", utc(2015, 6, 14, 10, 0), true},
    {"list: 1", "1,2,3 * * * * *", utc(2015, 6, 9, 3, 1), true},
    {"list: 3", "1,2,3 * * * * *", utc(2015, 6, 9, 3, 3), true},
    {"list: 4", "1,2,3 * * * * *", utc(2015, 6, 9, 3, 4), false},
    {"list mixing kinds: 40", "1,10-12,*/20 * * * * *", utc(2015, 6, 9, 3, 40), true},
    {"list mixing kinds: 13", "1,10-12,*/20 * * * * *", utc(2015, 6, 9, 3, 13), false},
    {"day and month", "0 0 29 2 * *", utc(2016, 2, 29, 0, 0), true},
    {"day and month: other day", "0 0 29 2 * *", utc(2016, 3, 1, 0, 0), false},
    {"year", "0 0 1 1 * 2016", utc(2016, 1, 1, 0, 0), true},
    {"year: other year", "0 0 1 1 * 2016", utc(2017, 1, 1, 0, 0), false},
    {"year beyond every other field's range", "* * * * * 2015-2099/2", utc(2017, 1, 1, 0, 0), true},
    {"a number ends at the first other character", "5/10 * * * * *", utc(2015, 6, 9, 3, 5), true},
    {"a number ends at the first other character: 15", "5/10 * * * * *", utc(2015, 6, 9, 3, 15), false},
    {"the empty expression never matches", "", utc(2015, 6, 9, 3, 0), false},
    {"the empty expression never matches: any minute", "", utc(2015, 6, 9, 3, 1), false},
};

TEST_F(CronTest, MatchesEveryFieldInLocalTime) {
  for (const MatchRow& row : MATCH_ROWS) {
    SCOPED_TRACE(std::string(row.label) + " '" + row.expression + "'");
    const Cron cron(row.expression);
    EXPECT_EQ(cron.matches(&row.time), row.expected);
  }
}

TEST_F(CronTest, MatchesTheLocalTimeZoneNotUtc) {
  ScopedTimeZone central(CENTRAL_EUROPE);
  const Cron cron("0 3 * * *");
  // Central Europe is two hours ahead of UTC in June, so 01:00 UTC is 03:00 there, and 03:00 UTC
  // is already 05:00.
  const time_t threeInSummer = utc(2015, 6, 9, 1, 0);
  const time_t threeUtc = utc(2015, 6, 9, 3, 0);
  EXPECT_TRUE(cron.matches(&threeInSummer));
  EXPECT_FALSE(cron.matches(&threeUtc));
}

// The expression matches every real time, so the false result can only come from the null pointer.
TEST_F(CronTest, ANullTimeMatchesNothing) { EXPECT_FALSE(Cron("* * * * * *").matches(nullptr)); }

// The limits are 0 to 59 for minutes, 0 to 23 for hours, 1 to 31 for days, 1 to 12 for months and
// 0 to 6 for days of the week, where Sunday is 0 and 7 is refused. A range whose bounds are each
// valid must also not run backwards, as "5-3" does.
TEST_F(CronTest, BadValuesThrowCronExceptionWithTheBareReason) {
  struct Row {
    const char* expression;
    const char* message;
  } rows[] = {
      {"60 * * * * *", "Invalid value for Minutes = 60"},
      {"0 24 * * * *", "Invalid value for Hour = 24"},
      {"0 0 0 * * *", "Invalid value for DayOfMonth = 0"},
      {"0 0 32 * * *", "Invalid value for DayOfMonth = 32"},
      {"0 0 * 13 * *", "Invalid value for MonthOfYear = 13"},
      {"0 0 * 0 * *", "Invalid value for MonthOfYear = 0"},
      {"0 0 * * 7 *", "Invalid value for DayOfWeek = 7"},
      {"5-3 * * * * *", "Invalid Range definition 5-3"},
      {"0-60 * * * * *", "Invalid value for Minutes = 60"},
      {"70-60 * * * * *", "Invalid value for Minutes = 70"},  // the lower bound is checked first
      {"0 3 * * * * 1", "Invalid number of fields = 7"},
      // When several fields are bad, the rightmost one is reported.
      {"0 25 * 13 * *", "Invalid value for MonthOfYear = 13"},
      {"4294967295 * * * * *", "Invalid value for Minutes = 4294967295"},
  };
  // The row with 4294967295 expects the number back in full, so a large value must not wrap round
  // to a small or negative one on its way to the message.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.expression);
    try {
      Cron cron(row.expression);
      FAIL() << "no exception";
    } catch (const CronException& e) {
      // Compares the whole text, so the message must hold the reason alone, without the
      // exception's name in front of it.
      EXPECT_EQ(std::string(e.what()), row.message);
    }
  }
}

// The message quotes just the piece that could not be read, which shows how an expression is cut
// up. Fields part at single blanks, so a tab inside stays part of the item, as in "0\t3". A range
// parts at its first dash: "1-2-3" gives "1" and "2-3", and "-1" leaves an empty lower bound.
TEST_F(CronTest, ItemsWithoutANumberThrowNumberFormatException) {
  struct Row {
    const char* label;
    const char* expression;
    const char* message;
  } rows[] = {
      {"two blanks make an empty field", "0  3 * * *", "Cannot convert ''."},
      {"an empty item", "1,,3 * * * * *", "Cannot convert ''."},
      {"letters", "x * * * * *", "Cannot convert 'x'."},
      {"a negative value is a range without a lower bound", "-1 * * * * *", "Cannot convert ''."},
      {"a range without an upper bound", "3- * * * * *", "Cannot convert ''."},
      {"a step that is no number", "*/x * * * * *", "Cannot convert 'x'."},
      {"blanks only", " \t ", "Cannot convert ''."},
      // Items with anything after or between their numbers.
      {"fields separated by a tab", "0\t3 * * *", "Cannot convert '0\t3'."},
      {"a value with a tail", "5x * * * * *", "Cannot convert '5x'."},
      {"a sign", "+5 * * * * *", "Cannot convert '+5'."},
      {"an upper bound with a tail", "1-5abc * * * * *", "Cannot convert '5abc'."},
      {"a lower bound with a tail", "1a-5 * * * * *", "Cannot convert '1a'."},
      {"two dashes", "1-2-3 * * * * *", "Cannot convert '2-3'."},
      {"a range step with a tail", "1-5/2x * * * * *", "Cannot convert '2x'."},
      {"an any step with a tail", "*/15abc * * * * *", "Cannot convert '15abc'."},
      {"an any with a tail", "*5 * * * * *", "Cannot convert '*5'."},
      {"an empty step", "*/ * * * * *", "Cannot convert ''."},
      {"a value's step that is no number", "5/x * * * * *", "Cannot convert 'x'."},
      {"a year with a tail", "* * * * * 2016x", "Cannot convert '2016x'."},
  };
  // A step is read even where it has no effect, so "5/x" fails although "5/10" means plain 5.
  // Blanks alone also fail, unlike the empty expression, which is accepted and matches nothing.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    try {
      Cron cron(row.expression);
      FAIL() << "no exception";
    } catch (const NumberFormatException& e) {
      EXPECT_EQ(std::string(e.what()), row.message);
    }
  }
}

TEST_F(CronTest, ListMatchesWhenAnyExpressionDoes) {
  // The groups need no separator. The first has no weekday limit and so matches on Saturday 13
  // June at 03:00, while the second covers Monday to Friday and is silent on that Saturday at
  // 15:30.
  const CronList list("{0 3 * * * *}{30 15 * * 1-5 *}");
  struct Row {
    const char* label;
    time_t time;
    bool expected;
  } rows[] = {
      {"first expression", utc(2015, 6, 13, 3, 0), true},
      {"second expression", utc(2015, 6, 8, 15, 30), true},
      {"second expression on a Saturday", utc(2015, 6, 13, 15, 30), false},
      {"neither", utc(2015, 6, 8, 12, 0), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(list.matches(&row.time), row.expected);
  }
}

// Text outside a closed pair of braces is skipped without an exception, even a valid expression.
// In the last row the open brace at the end does not spoil the complete group before it.
TEST_F(CronTest, ListReadsOnlyClosedBraces) {
  const time_t threeOClock = utc(2015, 6, 9, 3, 0);
  struct Row {
    const char* label;
    const char* text;
    bool expected;
  } rows[] = {
      {"empty text", "", false},
      {"no braces", "0 3 * * * *", false},
      {"empty braces", "{}", false},
      {"unclosed brace", "{0 3 * * * *", false},
      {"text around braces is ignored", "daily {0 3 * * * *} and {", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(CronList(row.text).matches(&threeOClock), row.expected);
  }
  // A list built without text holds no expression, so nothing can match.
  EXPECT_FALSE(CronList().matches(&threeOClock));
}

// Groups are read from left to right and the first bad one ends the reading: the day 0 in the
// second group is reported, not the minute 60 in the third. Within a single expression it is the
// other way round, where the rightmost bad field is reported.
TEST_F(CronTest, ListThrowsOnItsFirstBadExpression) {
  try {
    CronList list("{0 3 * * * *}{0 0 0 * * *}{60 * * * * *}");
    FAIL() << "no exception";
  } catch (const CronException& e) {
    EXPECT_EQ(std::string(e.what()), "Invalid value for DayOfMonth = 0");
  }
}

}  // namespace
}  // namespace util
}  // namespace tarvo
