/*
 * Checks number parsing, formatting, trimming and case mapping through static calls that keep no
 * state between tests. Where many inputs share one check they sit in a table, and a trace or
 * message tells which row failed. Expected values are written out in full, so a change of
 * rounding, blanks or error wording shows up here.
 */
#include "tarvo/util/StringUtils.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace util {
namespace {

// Leading blanks are skipped and whatever follows the number is ignored. -9000000000 does not fit
// in 32 bits, so it shows that long long is read at full width.
TEST(StringUtilsTest, ConvertReadsTheLeadingNumber) {
  unsigned int u = 0;
  StringUtils::convert(" 42 apples", u);
  EXPECT_EQ(u, 42u);
  long long ll = 0;
  StringUtils::convert("-9000000000x", ll);
  EXPECT_EQ(ll, -9000000000LL);
  double d = 0;
  StringUtils::convert("1e3", d);
  EXPECT_EQ(d, 1000.0);
  StringUtils::convert("\t-0.25", d);
  EXPECT_EQ(d, -0.25);
}

// type picks the overload. 4294967296 is 2^32 and 9223372036854775808 is 2^63, each one above its
// type's maximum. Negative text for an unsigned needs its own refusal, because the C and stream
// conversions would wrap -1 to 4294967295.
TEST(StringUtilsTest, ConvertRefusesTextWithoutAFittingNumber) {
  struct Row {
    const char* label;
    const char* text;
    int type;  // 0 unsigned int, 1 long long, 2 double
  } rows[] = {
      {"letters", "apples", 0},
      {"empty", "", 2},
      {"blanks only", "   ", 1},
      {"unsigned overflow", "4294967296", 0},
      {"signed overflow", "9223372036854775808", 1},
      {"negative unsigned", "-1", 0},
      {"negative unsigned after blanks", "  -7", 0},
      {"sign alone", "-", 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    try {
      if (row.type == 0) {
        unsigned int value = 5;
        StringUtils::convert(row.text, value);
      } else if (row.type == 1) {
        long long value = 5;
        StringUtils::convert(row.text, value);
      } else {
        double value = 5;
        StringUtils::convert(row.text, value);
      }
      // FAIL returns from the test, so the first text that is wrongly accepted ends the loop.
      FAIL() << "no exception";
    } catch (const NumberFormatException& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Cannot convert '") + row.text + "'.");
    }
  }
}

// Streams print six significant digits by default: 1234567.0 is shortened to 1.23457e+06, while
// 100000.0 just fits.
TEST(StringUtilsTest, ToStringUsesStreamDefaults) {
  EXPECT_EQ(StringUtils::toString(0.5f), "0.5");
  EXPECT_EQ(StringUtils::toString(-7), "-7");
  EXPECT_EQ(StringUtils::toString(4294967295u), "4294967295");
  EXPECT_EQ(StringUtils::toString(-123456789012LL), "-123456789012");
  EXPECT_EQ(StringUtils::toString(0.1), "0.1");
  EXPECT_EQ(StringUtils::toString(1234567.0), "1.23457e+06");
  EXPECT_EQ(StringUtils::toString(100000.0), "100000");
  int x = 0;
  // The address varies from run to run, so just its prefix is compared.
  EXPECT_EQ(StringUtils::toString(static_cast<const void*>(&x)).substr(0, 2), "0x");
}

TEST(StringUtilsTest, Trim) {
  struct Row {
    const char* text;
    const char* trimmed;
  } rows[] = {
      {"", ""},
      {" \t\n\v\f\r", ""},
      {"  a b  ", "a b"},
      {"\r\nline\r\n", "line"},
      {"\xc2\xa0x\xc2\xa0", "\xc2\xa0x\xc2\xa0"},  // bytes from 0x80 are never white space
  };
  for (const Row& row : rows) EXPECT_EQ(StringUtils::trim(row.text), row.trimmed) << row.text;
}

// The sharp s becomes two letters, so the mapping cannot work letter by letter in place. The byte
// 0xFF never occurs in UTF-8; such text keeps its odd bytes and has its ASCII letters mapped.
TEST(StringUtilsTest, CaseMappingIsUnicodeAndNeverFails) {
  struct Row {
    const char* label;
    std::string text;
    std::string lower;
    std::string upper;
  } rows[] = {
      {"ASCII", "Ogg.WAV 42", "ogg.wav 42", "OGG.WAV 42"},
      {"accented letters", "\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"},
      {"Greek", "\xCE\xA3\xCE\xB1", "\xCF\x83\xCE\xB1", "\xCE\xA3\xCE\x91"},
      {"sharp s grows when upper-cased", "stra\xC3\x9F" "e", "stra\xC3\x9F" "e", "STRASSE"},
      {"not UTF-8: ASCII letters only", "A\xFF" "b", "a\xFF" "b", "A\xFF" "B"},
      {"empty", "", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(StringUtils::toLowerCase(row.text), row.lower);
    EXPECT_EQ(StringUtils::toUpperCase(row.text), row.upper);
  }
}

TEST(StringUtilsTest, FormatHasNoLengthLimit) {
  EXPECT_EQ(StringUtils::format("%s=%d", "x", 7), "x=7");
  // The result is 2002 characters long, more than a small fixed buffer would hold.
  const std::string longText(2000, 'q');
  EXPECT_EQ(StringUtils::format("<%s>", longText.c_str()), "<" + longText + ">");
  EXPECT_EQ(StringUtils::format("%s", ""), "");
}

}  // namespace
}  // namespace util
}  // namespace tarvo
