/*
 * Feeds raw byte strings to StringUtils::dataToString and checks both the UTF-8 text that comes
 * back and the encoding reported through the optional out pointer. The table covers plain UTF-8,
 * the byte order marks of UTF-16 and UTF-32, and malformed input that ends up read as Mac Roman.
 * Two further tests cover a null data pointer and input whose text is three times as long as its
 * bytes.
 */
#include <gtest/gtest.h>

#include "tarvo/util/StringUtils.h"

namespace tarvo {
namespace util {
namespace {

TEST(DataToStringTest, DecodesByMarkThenByTheFirstEncodingThatFits) {
  const struct {
    const char* label;
    // Rows with NUL bytes pass an explicit length, since a bare literal would stop at the first
    // NUL. Literals are split before an A because a hex escape takes in every hex digit after it.
    std::string bytes;
    std::string text;
    StringEncoding encoding;
  } rows[] = {
      {"ASCII is UTF-8", "plain", "plain", UTF8_STRING_ENCODING},
      {"UTF-8", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", UTF8_STRING_ENCODING},
      {"UTF-8 keeps NUL bytes", std::string("a\0b", 3), std::string("a\0b", 3), UTF8_STRING_ENCODING},
      {"empty data is empty UTF-8", "", "", UTF8_STRING_ENCODING},
      {"UTF-16 little-endian", std::string("\xFF\xFE" "A\0\xE9\0", 6), "A\xC3\xA9", UNICODE_STRING_ENCODING},
      {"UTF-16 big-endian", std::string("\xFE\xFF\0A\0\xE9", 6), "A\xC3\xA9", UNICODE_STRING_ENCODING},
      {"UTF-16 of a single character", std::string("\xFF\xFE" "A\0", 4), "A", UNICODE_STRING_ENCODING},
      {"UTF-32 little-endian", std::string("\xFF\xFE\0\0" "A\0\0\0", 8), "A", UTF32_STRING_ENCODING},
      {"UTF-32 big-endian", std::string("\0\0\xFE\xFF\0\0\0A", 8), "A", UTF32_STRING_ENCODING},
      // Failed decodings fall through to Mac Roman, which takes every byte:
      // FF is a caron, FE an ogonek, E9 an E with grave accent.
      {"UTF-16 of odd length", "\xFF\xFE" "A", "\xCB\x87\xCB\x9B" "A", MAC_OS_ROMAN_STRING_ENCODING},
      {"UTF-16 unpaired surrogate", std::string("\xFF\xFE\0\xD8" "A\0", 6),
       std::string("\xCB\x87\xCB\x9B\0\xC3\xBF" "A\0", 9), MAC_OS_ROMAN_STRING_ENCODING},
      {"Latin-1 text", "caf\xE9", "caf\xC3\x88", MAC_OS_ROMAN_STRING_ENCODING},
      {"overlong UTF-8", "\xC0\xAF", "\xC2\xBF\xC3\x98", MAC_OS_ROMAN_STRING_ENCODING},
      {"UTF-8 surrogate", "\xED\xA0\x80", "\xC3\x8C\xE2\x80\xA0\xC3\x84", MAC_OS_ROMAN_STRING_ENCODING},
      {"truncated UTF-8", "\xE2\x82", "\xE2\x80\x9A\xC3\x87", MAC_OS_ROMAN_STRING_ENCODING},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    // Starts at a value no row expects, so a call that forgets to report its encoding fails.
    StringEncoding encoding = PROPRIETARY_STRING_ENCODING;
    EXPECT_EQ(StringUtils::dataToString(Data::New(row.bytes), &encoding), row.text);
    EXPECT_EQ(encoding, row.encoding);
    EXPECT_EQ(StringUtils::dataToString(Data::New(row.bytes), nullptr), row.text);
  }
}

TEST(DataToStringTest, NullDataIsEmptyAndLeavesTheEncodingAlone) {
  // The starting value is the one checked afterwards, so any write to it shows.
  StringEncoding encoding = PROPRIETARY_STRING_ENCODING;
  EXPECT_EQ(StringUtils::dataToString(SPData(), &encoding), "");
  EXPECT_EQ(encoding, PROPRIETARY_STRING_ENCODING);
}

TEST(DataToStringTest, LongTextGrowsTheOutput) {
  // Each Mac Roman byte F0 (the Apple logo, a private-use character) becomes
  // three UTF-8 bytes.
  std::string expected;
  for (int i = 0; i < 1000; ++i) expected += "\xEE\x80\x9E";
  // 1000 input bytes must give exactly 3000 output bytes.
  EXPECT_EQ(StringUtils::dataToString(Data::New(std::string(1000, '\xF0')), nullptr), expected);
}

}  // namespace
}  // namespace util
}  // namespace tarvo
