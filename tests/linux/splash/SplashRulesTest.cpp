// The splash's colour rule, settings and layout.
#include <pango/pango.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "linux/splash/SplashColor.h"
#include "linux/splash/SplashLayout.h"
#include "linux/splash/SplashSettings.h"

namespace tarvo {
namespace splash {
namespace {

// Six digits are the minimum, not a limit: stray bits above the low 24 make the text longer, so
// they fail a comparison instead of being hidden.
std::string hex(uint32_t rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "%06x", rgb);
  return text;
}

// Checks each row of the table for its form, for agreement with earlier rows of the same name, and
// against Pango's value for that name.
TEST(SplashColorTest, NameTableHasTheCssLevel3Values) {
  size_t count = 0;
  const SplashColorName* names = splashColorNames(count);
  // Fatal because the loop below indexes the table up to this count.
  ASSERT_EQ(122u, count);
  std::map<std::string, std::string> distinct;
  const std::regex valueForm("#[0-9a-f]{6}");
  for (size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(names[i].name);
    EXPECT_TRUE(std::regex_match(names[i].value, valueForm)) << names[i].value;
    // A name that appears twice has the same value both times.
    auto inserted = distinct.emplace(names[i].name, names[i].value);
    // emplace leaves an existing entry alone and returns it, so a repeated name is compared with
    // the value of its first row. For a new name the check compares the value with itself and
    // passes.
    EXPECT_EQ(inserted.first->second, names[i].value);
    // Pango's colour names are CSS's: an independent reading of each value.
    PangoColor expected;
    // Fatal because a failed parse would leave no meaningful colour to compare with.
    ASSERT_TRUE(pango_color_parse(&expected, names[i].name));
    // Pango's channels have 16 bits, and the upper byte is the 8-bit value: 0x9a9a >> 8 is 0x9a.
    // The other side goes through rgbFromHTMLColor, not the table's text, so the name lookup is
    // tested as well.
    EXPECT_EQ(hex(((expected.red >> 8) << 16) | ((expected.green >> 8) << 8) | (expected.blue >> 8)),
              hex(rgbFromHTMLColor(names[i].name)));
  }
  // The 122 rows hold 119 different names, so three rows are repeats. Adding or removing a row
  // means changing both counts.
  EXPECT_EQ(119u, distinct.size());
  // Keywords of later CSS levels and other X11 names are not in the table.
  for (const char* absent : {"rebeccapurple", "lightgray", "darkgrey", "transparent", "navyblue"}) {
    EXPECT_EQ(0u, distinct.count(absent)) << absent;
  }
}

// Three readings compete: a known name, a three-digit short colour and a plain hexadecimal number.
// "f80" doubles each digit to ff8800, but "#fffz" has a fourth character and is read as the number
// 0xfff. Of "#abcdef123456" the last eight digits are ef123456, whose low 24 bits are 123456. Text
// with no leading digit gives black, not an error.
TEST(SplashColorTest, ReadsNamesAndHexadecimalColours) {
  struct Row {
    const char* label;
    const char* text;
    uint32_t rgb;
  };
  const Row rows[] = {
      {"name", "red", 0xff0000},
      {"hexadecimal with #", "#ff0000", 0xff0000},
      {"hexadecimal without #", "ff0000", 0xff0000},
      {"a longer name", "yellowgreen", 0x9acd32},
      {"the default background", "#1c2023", 0x1c2023},
      {"upper-case digits", "#9ACD32", 0x9acd32},
      {"names are case-sensitive: 'Red' reads as hexadecimal", "Red", 0x000000},
      {"neither a name nor hexadecimal", "notacolour", 0x000000},
      {"empty", "", 0x000000},
      {"only #", "#", 0x000000},
      {"reading stops at the first non-digit", "#12g456", 0x000012},
      {"fewer than six digits are a smaller number", "#1234", 0x001234},
      {"only the low 24 bits count", "#ff123456", 0x123456},
      {"more than eight digits keep the last eight", "#abcdef123456", 0x123456},
      {"short colour is expanded", "#fff", 0xffffff},
      {"short colour without #", "f80", 0xff8800},
      {"three digits then more text are not a short colour", "#fffz", 0x000fff},
      {"a name is not read as hexadecimal", "tan", 0xd2b48c},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(hex(row.rgb), hex(rgbFromHTMLColor(row.text))) << "text \"" << row.text << "\"";
  }
}

// The divisor is 255, not 256, so a channel of 0xff comes out as exactly 1. Unreadable text still
// gives an opaque colour.
TEST(SplashColorTest, ChannelsAreFractionsOfOneAndOpaque) {
  const SplashColor color = colorFromHTMLColor("yellowgreen");
  EXPECT_DOUBLE_EQ(0x9a / 255.0, color.red);
  EXPECT_DOUBLE_EQ(0xcd / 255.0, color.green);
  EXPECT_DOUBLE_EQ(0x32 / 255.0, color.blue);
  EXPECT_DOUBLE_EQ(1.0, color.alpha);
  EXPECT_DOUBLE_EQ(1.0, colorFromHTMLColor("garbage").alpha);
}

// Reads settings from a map in place of a host. A missing key gives nullopt, which is distinct
// from a key with empty text: a missing delay becomes 3000, while an empty one becomes 0. The
// map's lookup is exact, so letter case matters.
SplashSettings readFrom(const std::map<std::string, std::string>& values) {
  return SplashSettings::read([&values](const std::string& key) -> std::optional<std::string> {
    auto found = values.find(key);
    if (found == values.end()) return std::nullopt;
    return found->second;
  });
}

TEST(SplashSettingsTest, DefaultsWithoutSettings) {
  const SplashSettings settings = readFrom({});
  EXPECT_EQ("scaleAspectFit", settings.scaleMode);
  EXPECT_EQ("#1c2023", settings.backgroundColor);
  EXPECT_EQ(3000, settings.delay);
  EXPECT_EQ("0", settings.padding);
}

// The mixed-case key carries a different number, so reading it by mistake would show as 9000
// instead of 2000.
TEST(SplashSettingsTest, ReadsTheLowerCaseKeys) {
  const SplashSettings settings = readFrom({{"defaultmirethsplashscalemode", "scaleToFill"},
                                            {"defaultmirethsplashbackgroundcolor", "navy"},
                                            {"defaultmirethsplashdelay", "2"},
                                            {"defaultmirethsplashpadding", "10%"},
                                            // Keys in other letter case are not the settings.
                                            {"DefaultMirethSplashDelay", "9"}});
  EXPECT_EQ("scaleToFill", settings.scaleMode);
  EXPECT_EQ("navy", settings.backgroundColor);
  EXPECT_EQ(2000, settings.delay);
  EXPECT_EQ("10%", settings.padding);
}

// A mode that differs in case or has a space in front falls back to the default. This is stricter
// than SplashLayout::compute, which ignores case, so "SCALETOFILL" works there but does not get
// through the settings.
TEST(SplashSettingsTest, ScaleModeOnlyByItsExactName) {
  struct Row {
    const char* value;
    const char* mode;
  };
  const Row rows[] = {
      {"scaleAspectFit", "scaleAspectFit"},   {"scaleAspectFill", "scaleAspectFill"},
      {"scaleToFill", "scaleToFill"},         {"scaletofill", "scaleAspectFit"},
      {"SCALEASPECTFILL", "scaleAspectFit"},  {" scaleToFill", "scaleAspectFit"},
      {"center", "scaleAspectFit"},           {"", "scaleAspectFit"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    EXPECT_EQ(row.mode, readFrom({{"defaultmirethsplashscalemode", row.value}}).scaleMode);
  }
}

// The fraction is dropped before the multiplication, so "1.5" is 1000 and ".9" is 0. The largest
// 32-bit value is 2147483647: 2147483 seconds still fit as 2147483000, while one more second would
// exceed it and is held at the maximum. Negative delays are passed on as they are.
TEST(SplashSettingsTest, DelayIsWholeSecondsInMilliseconds) {
  struct Row {
    const char* value;
    int32_t delay;
  };
  const Row rows[] = {
      {"1.5", 1000},
      {"0", 0},
      {"  4 seconds", 4000},
      {"+2", 2000},
      {"-1", -1000},
      {"abc", 0},
      {"", 0},
      {".9", 0},
      // Beyond the 32-bit field: held at its ends, never wrapped.
      {"2147484", std::numeric_limits<int32_t>::max()},
      {"99999999999999999999999", std::numeric_limits<int32_t>::max()},
      {"-99999999999999999999999", std::numeric_limits<int32_t>::min()},
      {"2147483", 2147483000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    EXPECT_EQ(row.delay, readFrom({{"defaultmirethsplashdelay", row.value}}).delay);
  }
}

// Reads as much of the text as forms a decimal number, after any leading spaces. An exponent
// without digits is left out, so "2e+" is 2, and "0x10" stops after its 0. The words "nan" and
// "inf" count as no number and overflow is held at the largest double, so these results are all
// finite.
TEST(SplashSettingsTest, LeadingNumbers) {
  struct Row {
    const char* text;
    double number;
  };
  const Row rows[] = {
      {"12", 12},        {" 12.5pt", 12.5}, {"-3", -3},     {".5", 0.5},     {"1e2", 100},
      {"2e", 2},         {"2e+", 2},        {"abc", 0},     {"", 0},         {"nan", 0},
      {"inf", 0},        {"0x10", 0},       {"1e999", std::numeric_limits<double>::max()},
      {"1e-999", 0},     {"-1e999", -std::numeric_limits<double>::max()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(row.number, leadingNumber(row.text));
  }
  // Each limit is tested with the limit itself and with the value one beyond it; both give the
  // limit, so the number saturates instead of wrapping.
  EXPECT_EQ(std::numeric_limits<int64_t>::max(), leadingInteger("9223372036854775807"));
  EXPECT_EQ(std::numeric_limits<int64_t>::max(), leadingInteger("9223372036854775808"));
  EXPECT_EQ(std::numeric_limits<int64_t>::min(), leadingInteger("-9223372036854775808"));
  EXPECT_EQ(std::numeric_limits<int64_t>::min(), leadingInteger("-9223372036854775809"));
}

// Percentages are taken of the shorter side, so 320 x 568 and 568 x 320 both give 32 for "10%".
// The upper bound is (320 - 1) / 2 = 159.5, which also catches "50%", since 160 would leave a box
// of no width. Negative padding is not held at zero.
TEST(SplashLayoutTest, Padding) {
  struct Row {
    const char* label;
    const char* padding;
    double width;
    double height;
    double expected;
  };
  const Row rows[] = {
      {"percent of the shorter side", "10%", 320, 568, 32},
      {"percent on a landscape screen", "10%", 568, 320, 32},
      {"points", "12", 320, 568, 12},
      {"points with a unit after them", "12pt", 320, 568, 12},
      {"the number before the first %", "25%%", 400, 800, 100},
      {"no number", "wide", 320, 568, 0},
      {"none before %", "%", 320, 568, 0},
      // Held below half the shorter side: the box keeps one point.
      {"more than half the screen", "200", 320, 568, 159.5},
      {"exactly half the screen", "50%", 320, 568, 159.5},
      {"far more than the screen", "1e308", 320, 568, 159.5},
      {"negative widens the box", "-10", 320, 568, -10},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const SplashLayout layout = SplashLayout::compute(100, 100, row.width, row.height, "scaleAspectFit", row.padding);
    EXPECT_DOUBLE_EQ(row.expected, layout.padding);
    // Strictly greater than zero: however large the padding, the picture must keep some size,
    // because a zero size stands for an empty layout.
    EXPECT_GT(layout.width, 0);
    EXPECT_GT(layout.height, 0);
  }
}

// Fit takes the smaller of the two scales, fill the larger, and both centre the picture in the
// padded box. With 12 points of padding the box is 296 x 544; fill scales by 544 / 256 = 2.125 to
// 544 square, so x is 12 + (296 - 544) / 2 = -112. Padding held at 159.5 leaves 320 - 319 = 1
// across and 568 - 319 = 249 down.
TEST(SplashLayoutTest, PictureRectangleByMode) {
  struct Row {
    const char* label;
    double imageWidth, imageHeight, screenWidth, screenHeight;
    const char* mode;
    const char* padding;
    double x, y, width, height;
  };
  const Row rows[] = {
      // A square picture on a tall screen fits by width.
      {"fit, tall screen", 256, 256, 320, 568, "scaleAspectFit", "0", 0, 124, 320, 320},
      {"fit, 10% padding", 256, 256, 320, 568, "scaleAspectFit", "10%", 32, 156, 256, 256},
      {"fit, wide screen", 256, 256, 800, 600, "scaleAspectFit", "0", 100, 0, 600, 600},
      {"fit, wide picture on a tall screen", 200, 100, 320, 568, "scaleAspectFit", "0", 0, 204, 320, 160},
      {"fill, tall screen covers by height", 256, 256, 320, 568, "scaleAspectFill", "0", -124, 0, 568, 568},
      {"fill, wide screen covers by width", 256, 256, 800, 600, "scaleAspectFill", "0", 0, -100, 800, 800},
      {"fill, 12 points padding", 256, 256, 320, 568, "scaleAspectFill", "12", -112, 12, 544, 544},
      {"to fill stretches to the box", 256, 256, 320, 568, "scaleToFill", "12", 12, 12, 296, 544},
      {"modes compare without case", 256, 256, 320, 568, "SCALETOFILL", "0", 0, 0, 320, 568},
      {"unknown mode fits", 256, 256, 320, 568, "stretch", "0", 0, 124, 320, 320},
      {"clamped padding leaves a one-point box", 256, 256, 320, 568, "scaleToFill", "1000", 159.5, 159.5, 1, 249},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const SplashLayout layout = SplashLayout::compute(row.imageWidth, row.imageHeight, row.screenWidth,
                                                      row.screenHeight, row.mode, row.padding);
    // The position is measured from the screen's corner, not the box's, so it includes the padding
    // and is negative where a filling picture runs off the screen.
    EXPECT_DOUBLE_EQ(row.x, layout.x);
    EXPECT_DOUBLE_EQ(row.y, layout.y);
    EXPECT_DOUBLE_EQ(row.width, layout.width);
    EXPECT_DOUBLE_EQ(row.height, layout.height);
  }
}

// With "-1e308" the box would be 320 + 2e308 wide, which overflows a double to infinity. Such a
// box gives the same zero size as a screen without area.
TEST(SplashLayoutTest, NothingToLayOutGivesAnEmptyLayout) {
  struct Row {
    const char* label;
    double screenWidth, screenHeight;
    const char* padding;
  };
  const Row rows[] = {
      {"no width", 0, 568, "0"},
      {"negative height", 320, -1, "0"},
      {"a box too large for a finite size", 320, 568, "-1e308"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const SplashLayout layout =
        SplashLayout::compute(256, 256, row.screenWidth, row.screenHeight, "scaleAspectFit", row.padding);
    // Only the size marks a layout as empty; x and y are not checked here.
    EXPECT_EQ(0, layout.width);
    EXPECT_EQ(0, layout.height);
  }
}

}  // namespace
}  // namespace splash
}  // namespace tarvo
