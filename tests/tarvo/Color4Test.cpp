#include "tarvo/Color4.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace tarvo {
namespace {

const uint32_t UNTOUCHED = 0x12345678;

TEST(Color4Test, ParseColorRGBA) {
  struct Row {
    const char* text;
    bool parses;
    uint32_t packed;
  } rows[] = {
      // Names: case does not matter, blanks do, and only the table's names count.
      {"red", true, 0xFF0000FF},
      {"RED", true, 0xFF0000FF},
      {"Red", true, 0xFF0000FF},
      {" red", false, 0},
      {"red ", false, 0},
      {"grey", false, 0},
      {"lightgray", false, 0},
      {"transparent", false, 0},
      {"black", true, 0x000000FF},
      {"cornflowerblue", true, 0x6495EDFF},
      {"lightgrey", true, 0xD3D3D3FF},
      {"yellowgreen", true, 0x9ACD32FF},
      {"", false, 0},
      // Hexadecimal forms, exactly 4 or 7 characters.
      {"#fff", true, 0xFFFFFFFF},
      {"#F80", true, 0xFF8800FF},
      {"#0a0b0c", true, 0x0A0B0CFF},
      {"#ffff", false, 0},
      {"#ffffffff", false, 0},
      {"#ff0000zz", false, 0},
      {"#ggg", false, 0},
      {"#fgg", true, 0xFF0000FF},  // digits that cannot be read count as 0
      // rgb: low 8 bits of each integer, blanks only before numbers.
      {"rgb(1,2,3)", true, 0x010203FF},
      {"rgb( 1, 2, 3)", true, 0x010203FF},
      {"rgb(300,0,0)", true, 0x2C0000FF},
      {"rgb(-1,0,0)", true, 0xFF0000FF},
      {"rgb(1 ,2,3)", true, 0x010000FF},
      {"rgb(1,x,3)", true, 0x010000FF},
      {"rgb(1,2,3) junk", true, 0x010203FF},
      {"rgb()", false, 0},
      {"rgb (1,2,3)", false, 0},
      // rgba: alpha x 255 truncated, low 8 bits; a missing alpha is opaque.
      {"rgba(255,0,0,0.5)", true, 0xFF00007F},
      {"rgba(255,0,0,1)", true, 0xFF0000FF},
      {"rgba(0,0,0,2)", true, 0x000000FE},
      {"rgba(1,2,3)", true, 0x010203FF},
      {"rgba(0,0,0,nan)", true, 0x00000000},
      {"rgbax", false, 0},
      // hsl and hsla.
      {"hsl(0,100%,50%)", true, 0xFF0000FF},
      {"hsl(120,100%,50%)", true, 0x00FF00FF},
      {"hsl(240,100%,25%)", true, 0x000080FF},
      {"hsl(0,0%,50%)", true, 0x808080FF},
      {"hsl(0,0%,100%)", true, 0xFFFFFFFF},
      {"hsl(0,200%,50%)", true, 0x7F8181FF},  // out-of-range channels stay in their byte
      {"hsla(0,100%,50%,0.5)", true, 0xFF00007F},
      {"hsl(x)", false, 0},
      {"hsla()", false, 0},
      {"blue2", false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    uint32_t packed = UNTOUCHED;
    EXPECT_EQ(parseColorRGBA(row.text, packed), row.parses);
    EXPECT_EQ(packed, row.parses ? row.packed : UNTOUCHED) << std::hex << packed;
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
