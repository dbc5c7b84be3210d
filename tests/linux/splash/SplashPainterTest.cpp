// The splash drawn into a bitmap, read back pixel by pixel.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "linux/splash/SplashPainter.h"

namespace tarvo {
namespace splash {
namespace {

// The built-in picture's colours.
const uint32_t kAmber = 0xf0a830;
const uint32_t kWhite = 0xffffff;

// Colours are compared as text so that a failed check prints them as eight hexadecimal digits
// instead of a decimal number.
std::string hex(uint32_t argb) {
  char text[12];
  std::snprintf(text, sizeof text, "%08x", argb);
  return text;
}

// The pixel at (x, y) in pixels, as 0xAARRGGBB.
uint32_t pixel(cairo_surface_t* surface, int x, int y) {
  // Cairo may still hold drawing back; the flush must come before the memory is read directly, or
  // the pixel could be stale.
  cairo_surface_flush(surface);
  // The stride is in bytes and may exceed four times the width, so the row is found with byte
  // arithmetic and the cast to 32-bit pixels follows.
  const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
  return reinterpret_cast<const uint32_t*>(row)[x];
}

// Gives back the one reference the test owns. unique_ptr skips the deleter for null, so a refused
// bitmap can be held in a Surface too.
struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
typedef std::unique_ptr<cairo_surface_t, SurfaceDeleter> Surface;

// One expected pixel: x and y count bitmap pixels, not points, and rgb carries no alpha.
struct Sample {
  const char* label;
  int x;
  int y;
  uint32_t rgb;
};

void expectSamples(cairo_surface_t* surface, std::initializer_list<Sample> samples) {
  for (const Sample& sample : samples) {
    SCOPED_TRACE(sample.label);
    // The full alpha byte is added to the expected value, so a translucent pixel fails even when
    // its colour matches: 0x1c2023 is expected as ff1c2023.
    EXPECT_EQ(hex(0xff000000u | sample.rgb), hex(pixel(surface, sample.x, sample.y)))
        << "at " << sample.x << "," << sample.y;
  }
}

TEST(SplashPainterTest, BuiltInPictureIsAnOpaquePng) {
  Surface image(decodeSplashImage());
  // Fatal on purpose: the format and size of a surface in an error state say nothing about the
  // picture.
  ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(image.get()));
  EXPECT_EQ(CAIRO_FORMAT_RGB24, cairo_image_surface_get_format(image.get()));
  EXPECT_EQ(256, cairo_image_surface_get_width(image.get()));
  EXPECT_EQ(256, cairo_image_surface_get_height(image.get()));
}

// The 256-pixel square grows by 320 / 256 = 1.25 to 320 points and is centred at (568 - 320) / 2 =
// 124, so it ends at y 444. The samples at 120 and 448 lie just outside it, and 127 just inside.
TEST(SplashPainterTest, DefaultSplashFitsThePictureOnTheBackground) {
  Surface splash(drawSplash(SplashSettings(), 320, 568, 1));
  ASSERT_TRUE(splash);
  EXPECT_EQ(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_format(splash.get()));
  EXPECT_EQ(320, cairo_image_surface_get_width(splash.get()));
  EXPECT_EQ(568, cairo_image_surface_get_height(splash.get()));
  // The picture is 320 x 320 points from y 124; its disc has a radius of
  // 100 points around the screen's centre.
  expectSamples(splash.get(), {
                                  {"top left corner", 0, 0, 0x1c2023},
                                  {"bottom right corner", 319, 567, 0x1c2023},
                                  {"above the picture", 160, 120, 0x1c2023},
                                  {"below the picture", 160, 448, 0x1c2023},
                                  {"picture's top edge", 160, 127, kAmber},
                                  {"picture's left edge", 1, 284, kAmber},
                                  {"picture's right edge", 318, 284, kAmber},
                                  {"centre", 160, 284, kWhite},
                              });
}

// Ten percent of the shorter side, 320, is 32 points on each side. At scale 2 the box spans pixels
// 64 to 576 across and 64 to 1072 down; the samples sit a few pixels either side of those edges.
TEST(SplashPainterTest, StretchedPictureInAPaddedBoxAtDoubleScale) {
  SplashSettings settings;
  settings.scaleMode = "scaleToFill";
  settings.backgroundColor = "red";
  settings.padding = "10%";
  Surface splash(drawSplash(settings, 320, 568, 2));
  ASSERT_TRUE(splash);
  EXPECT_EQ(640, cairo_image_surface_get_width(splash.get()));
  EXPECT_EQ(1136, cairo_image_surface_get_height(splash.get()));
  double scaleX = 0, scaleY = 0;
  // The bitmap is sized in pixels, while its device scale lets cairo users go on working in
  // points.
  cairo_surface_get_device_scale(splash.get(), &scaleX, &scaleY);
  EXPECT_EQ(2, scaleX);
  EXPECT_EQ(2, scaleY);
  // 32 points of padding are 64 pixels.
  expectSamples(splash.get(), {
                                  {"corner", 0, 0, 0xff0000},
                                  {"inside the padding", 62, 62, 0xff0000},
                                  {"box's top left", 66, 66, kAmber},
                                  {"box's bottom right", 640 - 67, 1136 - 67, kAmber},
                                  {"past the box", 640 - 62, 1136 - 62, 0xff0000},
                                  {"centre", 320, 568, kWhite},
                              });
}

// Filling scales the square to 568 x 568, so 124 points are cut off above and below. Had it been
// fitted instead, the corners would show the white background, not amber.
TEST(SplashPainterTest, ShortColourAndFillMode) {
  SplashSettings settings;
  settings.scaleMode = "scaleAspectFill";
  settings.backgroundColor = "#fff";
  Surface splash(drawSplash(settings, 568, 320, 1));
  ASSERT_TRUE(splash);
  // The picture covers the whole landscape screen.
  expectSamples(splash.get(), {
                                  {"corner", 0, 0, kAmber},
                                  {"other corner", 567, 319, kAmber},
                                  {"centre", 284, 160, kWhite},
                              });
}

// On this 100 x 60 screen, padding is held at (60 - 1) / 2 = 29.5. With -100 the box is 300 x 260,
// the picture 260 square and its disc about 81 points in radius, while the corner is only about 58
// from the centre, hence white.
TEST(SplashPainterTest, PaddingBeyondTheScreen) {
  struct Row {
    const char* padding;
    uint32_t corner;
  };
  const Row rows[] = {
      {"100000", 0x000080},  // held at a one-point box in the middle
      {"150%", 0x000080},
      {"-100", 0xffffff},    // the picture overflows the screen: its disc reaches the corner
      {"-1e200", 0x000080},  // beyond what cairo can place: the background only
      {"-1e308", 0x000080},  // no finite box: the background only
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.padding);
    SplashSettings settings;
    settings.padding = row.padding;
    settings.backgroundColor = "navy";
    Surface splash(drawSplash(settings, 100, 60, 1));
    ASSERT_TRUE(splash);
    // A cairo surface keeps its error once it has one, so this shows that even the extreme
    // paddings left the drawing intact.
    EXPECT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(splash.get()));
    expectSamples(splash.get(), {{"corner", 0, 0, row.corner}});
  }
}

// Cairo's image surfaces stop at 32767 pixels a side. The limit applies after scaling: 20000
// points at scale 2 need 40000 pixels.
TEST(SplashPainterTest, NoBitmapForSizesItCannotHave) {
  struct Row {
    const char* label;
    double width, height, scale;
  };
  const Row rows[] = {
      {"no width", 0, 100, 1},
      {"negative height", 100, -5, 1},
      {"no scale", 100, 100, 0},
      {"not a number", 0.0 / 0.0, 100, 1},
      {"wider than an image surface", 40000, 100, 1},
      {"too large once scaled", 20000, 100, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Surface splash(drawSplash(SplashSettings(), row.width, row.height, row.scale));
    // Refusal is a null pointer, unlike cairo's own functions, which return a non-null surface in
    // an error state.
    EXPECT_FALSE(splash);
  }
}

}  // namespace
}  // namespace splash
}  // namespace tarvo
