#include "tarvo/Color4.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace tarvo {
namespace {

const uint32_t UNTOUCHED = 0x12345678;

TEST(Color4Test, ParseColorRGBA) {
  struct Row {
    const char* text;
    bool parses;
    uint32_t packed;
  } rows[] = {
      // Names: case does not matter, surrounding blanks are trimmed, and only
      // the table's names and transparent count.
      {"red", true, 0xFF0000FF},
      {"RED", true, 0xFF0000FF},
      {"Red", true, 0xFF0000FF},
      {" red", true, 0xFF0000FF},
      {"red ", true, 0xFF0000FF},
      {"\t red\n", true, 0xFF0000FF},
      {"r ed", false, 0},
      {"grey", false, 0},
      {"lightgray", false, 0},
      {"transparent", true, 0x00000000},
      {"TRANSPARENT", true, 0x00000000},
      {"black", true, 0x000000FF},
      {"cornflowerblue", true, 0x6495EDFF},
      {"lightgrey", true, 0xD3D3D3FF},
      {"yellowgreen", true, 0x9ACD32FF},
      {"", false, 0},
      {"   ", false, 0},
      {"blue2", false, 0},
      // Hexadecimal forms: every digit must be one.
      {"#fff", true, 0xFFFFFFFF},
      {"#F80", true, 0xFF8800FF},
      {"#0a0b0c", true, 0x0A0B0CFF},
      {" #0a0b0c ", true, 0x0A0B0CFF},
      {"#ffff", true, 0xFFFFFFFF},
      {"#f008", true, 0xFF000088},
      {"#ffffffff", true, 0xFFFFFFFF},
      {"#00ff0080", true, 0x00FF0080},
      {"#00FF0080", true, 0x00FF0080},
      {"#00ff008", false, 0},
      {"#00ff00800", false, 0},
      {"#12", false, 0},
      {"#f00g", false, 0},
      {"#ff0000zz", false, 0},
      {"#ggg", false, 0},
      {"#fgg", false, 0},
      {"#12345g", false, 0},
      {"#", false, 0},
      // rgb and rgba: numbers with fractions are rounded, out-of-range
      // channels clamp, blanks may surround every number, and the three
      // colour channels are all numbers or all percentages.
      {"rgb(1,2,3)", true, 0x010203FF},
      {"rgb( 1, 2, 3)", true, 0x010203FF},
      {"rgb(0 , 255, 0)", true, 0x00FF00FF},
      {"rgb(\t0\n,255 ,0 )", true, 0x00FF00FF},
      {"  rgb(1,2,3)  ", true, 0x010203FF},
      {"RGB(1,2,3)", true, 0x010203FF},
      {"rgb(0.5,255,255)", true, 0x01FFFFFF},
      {"rgb(.4,1e2,+3)", true, 0x006403FF},
      {"rgb(300,0,0)", true, 0xFF0000FF},
      {"rgb(-1,0,0)", true, 0x000000FF},
      {"rgb(100%,0%,0%)", true, 0xFF0000FF},
      {"rgb(50%,50%,150%)", true, 0x8080FFFF},
      {"rgb(100%,0,0)", false, 0},
      {"rgb(255,0)", false, 0},
      // The blank-separated form: alpha after "/", channels of either
      // kind mixed, "none" for zero; commas and blanks do not mix.
      {"rgb(1 2 3)", true, 0x010203FF},
      {"rgb(0 255 0)", true, 0x00FF00FF},
      {"rgb( 0  255\t0 )", true, 0x00FF00FF},
      {"rgb(0 255 0 / 50%)", true, 0x00FF007F},
      {"rgb(0 255 0/0.5)", true, 0x00FF007F},
      {"rgba(0 255 0 / 0.25)", true, 0x00FF003F},
      {"rgb(100% 0 50%)", true, 0xFF0080FF},
      {"rgb(none 255 none / none)", true, 0x00FF0000},
      {"rgb(1 2 3 / 2)", true, 0x010203FF},
      {"rgb(1 2 3 0.5)", false, 0},
      {"rgb(1 2 / 3)", false, 0},
      {"rgb(1 2 3 /)", false, 0},
      {"rgb(1 2 3 / 0.5 / 1)", false, 0},
      {"rgb(1 2, 3)", false, 0},
      {"rgb(1, 2 3)", false, 0},
      {"rgb(1,2,3 / 0.5)", false, 0},
      {"rgb(1%2%3%)", false, 0},
      {"rgb(1 2)", false, 0},
      {"rgb(none,2,3)", false, 0},
      {"rgb(1deg 2 3)", false, 0},
      {"rgb(1 2 3 / 1deg)", false, 0},
      {"rgb(1,x,3)", false, 0},
      {"rgb(1,2,3) junk", false, 0},
      {"rgb(1,2,3,)", false, 0},
      // The end of the text closes a bracket left open (as headless
      // Chromium reads them); an argument still missing is refused.
      {"rgb(1,2,3", true, 0x010203FF},
      {"rgb(0, 255, 0  ", true, 0x00FF00FF},
      {"rgba(0, 255, 0, 0.5", true, 0x00FF007F},
      {"rgb(0 255 0", true, 0x00FF00FF},
      {"hsl(120, 100%, 50%", true, 0x00FF00FF},
      {"rgb(0, 255,", false, 0},
      {"rgb(0 255 0 /", false, 0},
      {"rgb(", false, 0},
      {"rgb(0, 255, 0))", false, 0},
      {"rgb(1.,2,3)", false, 0},
      {"rgb(1e,2,3)", false, 0},
      {"rgb(inf,2,3)", false, 0},
      {"rgb(0x10,2,3)", false, 0},
      {"rgb()", false, 0},
      {"rgb (1,2,3)", false, 0},
      {"rgba(255,0,0,0.5)", true, 0xFF00007F},
      {"rgba(255,0,0,1)", true, 0xFF0000FF},
      {"rgba(12.5,100,200,0.5)", true, 0x0D64C87F},
      {"rgba(0,0,0,1.5)", true, 0x000000FF},
      {"rgba(0,0,0,2)", true, 0x000000FF},
      {"rgba(0,0,0,-1)", true, 0x00000000},
      {"rgba(0,0,0,50%)", true, 0x0000007F},
      {"rgba(1,2,3)", true, 0x010203FF},
      {"rgb(1,2,3,0.5)", true, 0x0102037F},
      {"rgba(0,0,0,nan)", false, 0},
      {"rgba(0,0,0,0.5,1)", false, 0},
      {"rgbax", false, 0},
      // hsl and hsla: the hue wraps round the circle, saturation and
      // lightness are clamped percentages.
      {"hsl(0,100%,50%)", true, 0xFF0000FF},
      {"hsl(120,100%,50%)", true, 0x00FF00FF},
      {"hsl(240,100%,25%)", true, 0x000080FF},
      {"hsl(0,0%,50%)", true, 0x808080FF},
      {"hsl(0,0%,100%)", true, 0xFFFFFFFF},
      {"hsl(60.5,100%,50%)", true, 0xFDFF00FF},
      {"hsl(0,200%,50%)", true, 0xFF0000FF},
      {"hsl(0,100%,-10%)", true, 0x000000FF},
      {"hsl(-120,100%,50%)", true, 0x0000FFFF},
      {"hsl(480,100%,50%)", true, 0x00FF00FF},
      {"hsl( 120 , 100% , 50% )", true, 0x00FF00FF},
      {"hsla(0,100%,50%,0.5)", true, 0xFF00007F},
      {"hsla(0,100%,50%)", true, 0xFF0000FF},
      {"hsla(0,100%,50%,1.5)", true, 0xFF0000FF},
      {"hsl(120 100% 50%)", true, 0x00FF00FF},
      {"hsl(120 100 50)", true, 0x00FF00FF},
      {"hsl(120 100% 50% / 50%)", true, 0x00FF007F},
      {"hsla(120 100% 50% / 0.5)", true, 0x00FF007F},
      {"hsla(120, 100%, 50%, 50%)", true, 0x00FF007F},
      {"hsl(120deg,100%,50%)", true, 0x00FF00FF},
      {"hsl(0.5turn 100% 50%)", true, 0x00FFFFFF},
      {"hsl(200grad 100% 50%)", true, 0x00FFFFFF},
      {"hsl(3.14159265rad 100% 50%)", true, 0x00FFFFFF},
      {"hsl(none 100% 50%)", true, 0xFF0000FF},
      {"hsl(0 100% 50% 0.5)", false, 0},
      {"hsl(0% 100% 50%)", false, 0},
      {"hsl(0 100deg 50%)", false, 0},
      {"hsl(1e308turn 100% 50%)", false, 0},
      {"hsl(0,100,50)", false, 0},
      {"hsl(0%,100%,50%)", false, 0},
      {"hsl(0,100%)", false, 0},
      {"hsl(x)", false, 0},
      {"hsla()", false, 0},
      // Numbers longer than the parser's stack copy, and a text longer than
      // its lower-case copy on the stack.
      {"rgb(00000000000000000000000000000000000000000000000000000000000000000000001,2,3)", true, 0x010203FF},
      {"RGBA(000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000255, 0, 0, 0.5)", true, 0xFF00007F},
      {"rgba(000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000255, 0, 0, 0.5, 1)", false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    uint32_t packed = UNTOUCHED;
    EXPECT_EQ(parseColorRGBA(row.text, packed), row.parses);
    EXPECT_EQ(packed, row.parses ? row.packed : UNTOUCHED) << std::hex << packed;
  }
}

// Channel and alpha numbers as pages write them (fractions of 255 to
// seventeen digits, a few decimals, long and near-half fractions, signs,
// percentages) give the bytes their exact decimal value gives: a number
// read a unit in the last place off would land on the other side of a
// rounding boundary somewhere in this table.
TEST(Color4Test, ParseColorReadsNumbersAsTheirExactDecimalValue) {
  auto byteOf = [](double value) { return static_cast<uint32_t>(std::floor(std::min(std::max(value, 0.0), 255.0) + 0.5)); };
  auto alphaOf = [](double fraction) { return static_cast<uint32_t>(std::min(std::max(fraction, 0.0), 1.0) * 255); };
  const char* const formats[] = {"%.17g", "%.16g", "%.3f", "%.1f", "%+.15g", "%.20f"};
  for (int a = 0; a <= 255; ++a) {
    for (const char* format : formats) {
      char number[64];
      std::snprintf(number, sizeof number, format, a / 255.0);
      const double exact = std::strtod(number, nullptr);
      char text[320];
      std::snprintf(text, sizeof text, "rgba(%s, %s, 0, %s)", number, number, number);
      SCOPED_TRACE(text);
      uint32_t packed = 0;
      ASSERT_TRUE(parseColorRGBA(text, packed));
      EXPECT_EQ(packed, byteOf(exact) << 24 | byteOf(exact) << 16 | alphaOf(exact));
      // The same number scaled onto the channel's range, and as a percentage.
      std::snprintf(number, sizeof number, format, a + 0.5 - 1e-13);
      const double channel = std::strtod(number, nullptr);
      std::snprintf(text, sizeof text, "rgb(%s, 0, 0)", number);
      ASSERT_TRUE(parseColorRGBA(text, packed));
      EXPECT_EQ(packed >> 24, byteOf(channel)) << text;
      std::snprintf(number, sizeof number, format, a * 100.0 / 255.0);
      std::snprintf(text, sizeof text, "rgba(%s%%, %s%%, %s%%, %s%%)", number, number, number, number);
      const double percent = std::strtod(number, nullptr);
      ASSERT_TRUE(parseColorRGBA(text, packed));
      EXPECT_EQ(packed, byteOf(percent * 255 / 100) << 24 | byteOf(percent * 255 / 100) << 16 |
                            byteOf(percent * 255 / 100) << 8 | alphaOf(percent / 100))
          << text;
    }
  }
}

TEST(Color4Test, HslToRGBAPacksAlphaBlueGreenRed) {
  EXPECT_EQ(hslToRGBA(1.0 / 3.0, 1, 0.5, 1), 0xFF00FF00u);
  EXPECT_EQ(hslToRGBA(2.0 / 3.0, 1, 0.5, 0.5), 0x7FFF0000u);
  EXPECT_EQ(hslToRGBA(0, 0, -0.5, 1), 0xFF000000u);
  EXPECT_EQ(hslToRGBA(0, 0, 1.5, 0), 0x00FFFFFFu);
}

TEST(Color4Test, ParseColorSetsChannelsOfEitherWidth) {
  Color4<unsigned char> bytes;
  ASSERT_TRUE(bytes.parseColor("rgba(10,20,30,0.5)"));
  EXPECT_EQ(bytes.r, 10);
  EXPECT_EQ(bytes.g, 20);
  EXPECT_EQ(bytes.b, 30);
  EXPECT_EQ(bytes.a, 127);

  Color4<float> floats;
  ASSERT_TRUE(floats.parseColor("#ff0000"));
  EXPECT_FLOAT_EQ(floats.r, 1.0f);
  EXPECT_FLOAT_EQ(floats.g, 0.0f);
  EXPECT_FLOAT_EQ(floats.b, 0.0f);
  EXPECT_FLOAT_EQ(floats.a, 1.0f);
  floats.setRGBA(0x80000000);
  EXPECT_FLOAT_EQ(floats.r, 128 / 255.0f);
}

TEST(Color4Test, FailedParseLeavesTheColourUnchanged) {
  Color4<unsigned char> bytes(1, 2, 3, 4);
  EXPECT_FALSE(bytes.parseColor("no colour"));
  EXPECT_EQ(bytes.r, 1);
  EXPECT_EQ(bytes.g, 2);
  EXPECT_EQ(bytes.b, 3);
  EXPECT_EQ(bytes.a, 4);

  Color4<float> floats(0.25f, 0.5f, 0.75f, 1.0f);
  EXPECT_FALSE(floats.parseColor("#12345"));
  EXPECT_FLOAT_EQ(floats.r, 0.25f);
  EXPECT_FLOAT_EQ(floats.a, 1.0f);
}

}  // namespace
}  // namespace tarvo
