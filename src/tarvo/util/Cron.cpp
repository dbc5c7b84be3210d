/*
 * Parses cron expressions of up to six fields, separated by single spaces, and tests times against
 * them. The constructor turns each field into a list of items, so matching does no text work and
 * malformed text fails at construction. A time matches when every field has at least one item that
 * accepts its value in local time. CronList applies this to several expressions in braces and
 * needs just one of them to match.
 */
#include "tarvo/util/Cron.h"

#include "tarvo/Exception.h"
#include "tarvo/util/StringUtils.h"

namespace tarvo {
namespace util {

namespace {

struct FieldRange {
  uint32_t minimum;
  uint32_t maximum;
  // Null for the year, whose values are not checked.
  const char* name;
};

// Indexed by Field, so the rows must keep the order of that enumeration, as must the values array
// in Cron::matches.
const FieldRange FIELD_RANGES[Cron::FIELD_COUNT] = {
    {0, 59, "Minutes"}, {0, 23, "Hour"}, {1, 31, "DayOfMonth"}, {1, 12, "MonthOfYear"}, {0, 6, "DayOfWeek"},
    {0, 0, nullptr},
};

// The expression that stands for the empty one: its year 0 is no local
// time's year, so it never matches.
const char* const EMPTY_EXPRESSION = "* * * * * 0";

// text as a number: decimal digits only, at least one, fitting 32 bits.
// NumberFormatException otherwise: a number read from a prefix ("5x", "1\t3")
// would silently change the schedule.
uint32_t toNumber(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
    throw NumberFormatException("Cannot convert '" + text + "'.");
  }
  unsigned int value = 0;
  StringUtils::convert(text, value);
  return value;
}

void checkValue(Cron::Field field, uint32_t value) {
  const FieldRange& range = FIELD_RANGES[field];
  if (range.name != nullptr && (value < range.minimum || value > range.maximum)) {
    throw CronException(StringUtils::format("Invalid value for %s = %u", range.name, value));
  }
}

// Keeps empty parts: two spaces in a row or a trailing comma give an empty item, which toNumber
// later refuses.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  for (;;) {
    const std::string::size_type end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

}  // namespace

bool Cron::CronItem::matches(uint32_t value) const {
  switch (kind) {
    case ANY:
      return first == 0 || value % first == 0;
    case VALUE:
      return value == first;
    case RANGE:
      // The step counts from first, so "10-30/15" accepts 10 and 25. Testing value >= first
      // beforehand keeps the unsigned subtraction from wrapping.
      return value >= first && value <= last && (step == 0 || (value - first) % step == 0);
  }
  return false;
}

Cron::Cron(const std::string& expression) {
  const std::string text = StringUtils::trim(expression.empty() ? std::string(EMPTY_EXPRESSION) : expression);
  std::vector<std::string> fields = split(text, ' ');
  if (fields.size() > FIELD_COUNT) {
    throw CronException(StringUtils::format("Invalid number of fields = %zu", fields.size()));
  }
  // Fields left out at the end accept everything: "0 12" is read as "0 12 * * * *".
  fields.resize(FIELD_COUNT, "*");
  // Parsing runs from the year back to the minute, so with several bad fields the error reported
  // is that of the last one in the text.
  for (int field = YEAR; field >= MINUTE; --field) parseField(static_cast<Field>(field), fields[field]);
}

void Cron::parseField(Field field, const std::string& text) {
  std::vector<CronItem>& list = items[field];
  list.clear();
  for (const std::string& itemText : split(text, ',')) {
    CronItem item;
    // The dash is looked for first, so "*-5" is taken as a range and fails on its "*".
    const std::string::size_type dash = itemText.find('-');
    if (dash != std::string::npos) {
      const std::string::size_type slash = itemText.find('/', dash + 1);
      item.kind = CronItem::RANGE;
      item.first = toNumber(itemText.substr(0, dash));
      item.last = toNumber(
          itemText.substr(dash + 1, slash == std::string::npos ? std::string::npos : slash - dash - 1));
      item.step = slash == std::string::npos ? 0 : toNumber(itemText.substr(slash + 1));
      checkValue(field, item.first);
      checkValue(field, item.last);
      // Ranges do not wrap around: hours from 22 to 2 have to be written "22-23,0-2".
      if (item.last < item.first) {
        throw CronException(StringUtils::format("Invalid Range definition %u-%u", item.first, item.last));
      }
    } else if (!itemText.empty() && itemText[0] == '*') {
      item.kind = CronItem::ANY;
      if (itemText.size() > 1) {
        if (itemText[1] != '/') throw NumberFormatException("Cannot convert '" + itemText + "'.");
        item.first = toNumber(itemText.substr(2));
      }
    } else {
      // A value may carry a step, which a single value does not use: "5/10"
      // is the value 5.
      const std::string::size_type slash = itemText.find('/');
      item.kind = CronItem::VALUE;
      item.first = toNumber(itemText.substr(0, slash));
      // The result is dropped; the call is there to refuse a step that is no number, such as
      // "5/x".
      if (slash != std::string::npos) toNumber(itemText.substr(slash + 1));
      checkValue(field, item.first);
    }
    list.push_back(item);
  }
}

bool Cron::matches(const time_t* time) const {
  struct tm local;
  if (time == nullptr || localtime_r(time, &local) == nullptr) return false;
  const int64_t year = local.tm_year + 1900LL;
  // A negative year would turn into a huge value in the unsigned array below.
  if (year < 0) return false;
  const uint32_t values[FIELD_COUNT] = {
      static_cast<uint32_t>(local.tm_min), static_cast<uint32_t>(local.tm_hour),
      static_cast<uint32_t>(local.tm_mday), static_cast<uint32_t>(local.tm_mon + 1),
      static_cast<uint32_t>(local.tm_wday), static_cast<uint32_t>(year),
  };
  // Items within a field are alternatives, but all fields must agree, including both day fields:
  // "0 0 13 * 5" matches midnight only on a Friday the 13th.
  for (int field = MINUTE; field < FIELD_COUNT; ++field) {
    bool matched = false;
    for (const CronItem& item : items[field]) {
      if (item.matches(values[field])) {
        matched = true;
        break;
      }
    }
    if (!matched) return false;
  }
  return true;
}

// Text outside braces is skipped, and an opening brace without a closing one ends the list
// quietly. A bad expression inside braces throws out of this constructor. An empty pair adds an
// entry that never matches.
CronList::CronList(const std::string& text) {
  std::string::size_type position = 0;
  for (;;) {
    const std::string::size_type open = text.find('{', position);
    if (open == std::string::npos) return;
    const std::string::size_type close = text.find('}', open + 1);
    if (close == std::string::npos) return;
    list.emplace_back(text.substr(open + 1, close - open - 1));
    position = close + 1;
  }
}

bool CronList::matches(const time_t* time) const {
  for (const Cron& cron : list) {
    if (cron.matches(time)) return true;
  }
  return false;
}

}  // namespace util
}  // namespace tarvo
