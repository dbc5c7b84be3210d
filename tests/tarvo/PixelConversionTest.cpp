// Premultiplying and un-premultiplying colour: the rounding pages see in
// browsers, exact ends, and rows converted alike whatever runs they hold.
#include "tarvo/PixelConversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvo {
namespace {

// A straight colour at an alpha, its premultiplied byte and the straight
// colour read back from that byte. The half-way quotients (1 * 255 / 6 is
// 42.5, 1 * 255 / 2 is 127.5) fall to the side a browser's canvas gives.
TEST(PixelConversion, ChannelsRoundTripAsInBrowsers) {
  struct Row {
    uint32_t colour, alpha;
    uint8_t premultiplied, readBack;
  } rows[] = {
      {200, 255, 200, 200},  // opaque: unchanged
      {0, 255, 0, 0},
      {255, 255, 255, 255},
      {200, 0, 0, 0},    // transparent: transparent black
      {255, 1, 1, 255},  // the smallest alpha
      {100, 128, 50, 100},
      {255, 128, 128, 255},
      {64, 200, 50, 64},
      {70, 2, 1, 128},   // 127.5 rounds up
      {28, 6, 1, 42},    // 42.5 rounds down
      {233, 6, 5, 212},  // 212.5 rounds down
      {14, 10, 1, 26},   // 25.5 rounds up
      {70, 10, 3, 77},   // 76.5 rounds up
      {35, 12, 2, 42},   // 42.5 rounds down
      {128, 3, 2, 170},  // 170 exactly
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("colour " + std::to_string(row.colour) + " at alpha " + std::to_string(row.alpha));
    const uint8_t premultiplied = premultipliedChannel(row.colour, row.alpha);
    EXPECT_EQ(premultiplied, row.premultiplied);
    EXPECT_EQ(unpremultipliedChannel(premultiplied, static_cast<uint8_t>(row.alpha)), row.readBack);
  }
  // Colour above alpha (not a valid premultiplied pixel) is capped.
  EXPECT_EQ(unpremultipliedChannel(200, 100), 255);
}

// Over every pair: premultiplying is round(colour * alpha / 255); reading a
// premultiplied pixel and writing it again gives it back; reading is within
// half a step of the exact quotient.
TEST(PixelConversion, EveryPairRoundsToTheNearestValue) {
  int wrongProducts = 0, lostPixels = 0, farReads = 0;
  for (uint32_t alpha = 0; alpha < 256; ++alpha) {
    for (uint32_t colour = 0; colour < 256; ++colour) {
      if (premultipliedChannel(colour, alpha) != (2 * colour * alpha + 255) / 510) ++wrongProducts;
      if (alpha == 0 || colour > alpha) continue;
      const uint8_t straight = unpremultipliedChannel(static_cast<uint8_t>(colour), static_cast<uint8_t>(alpha));
      if (premultipliedChannel(straight, alpha) != colour) ++lostPixels;
      const double exact = colour * 255.0 / alpha;
      if (straight - exact > 0.5 || exact - straight > 0.5) ++farReads;
    }
  }
  EXPECT_EQ(wrongProducts, 0);
  EXPECT_EQ(lostPixels, 0);
  EXPECT_EQ(farReads, 0);
}

// Rows of mixed runs (opaque, transparent, translucent, a tail shorter than
// four pixels) convert as each pixel does alone, in place or into a copy.
TEST(PixelConversion, RowsConvertAsSinglePixels) {
  std::vector<uint8_t> row;
  const uint8_t alphas[] = {255, 255, 255, 255, 0, 0, 0, 0, 255, 0, 128, 1, 77, 255, 3, 200, 0, 9, 255};
  for (size_t i = 0; i < sizeof alphas; ++i) {
    const uint8_t alpha = alphas[i];
    row.insert(row.end(), {static_cast<uint8_t>(i * 40), static_cast<uint8_t>(255 - i * 9),
                           static_cast<uint8_t>(i * 13 + 7), alpha});
  }
  const size_t count = sizeof alphas;

  std::vector<uint8_t> premultiplied(row.size());
  premultiplyRGBA(row.data(), premultiplied.data(), count);
  std::vector<uint8_t> inPlace = row;
  premultiplyRGBA(inPlace.data(), inPlace.data(), count);
  EXPECT_EQ(inPlace, premultiplied);

  std::vector<uint8_t> straight(row.size());
  unpremultiplyRGBA(premultiplied.data(), straight.data(), count);
  std::vector<uint8_t> straightInPlace = premultiplied;
  unpremultiplyRGBA(straightInPlace.data(), straightInPlace.data(), count);
  EXPECT_EQ(straightInPlace, straight);

  for (size_t i = 0; i < count; ++i) {
    SCOPED_TRACE("pixel " + std::to_string(i));
    const uint8_t alpha = row[i * 4 + 3];
    EXPECT_EQ(premultiplied[i * 4 + 3], alpha);
    EXPECT_EQ(straight[i * 4 + 3], alpha);
    for (size_t c = 0; c < 3; ++c) {
      EXPECT_EQ(premultiplied[i * 4 + c], premultipliedChannel(row[i * 4 + c], alpha));
      EXPECT_EQ(straight[i * 4 + c], unpremultipliedChannel(premultiplied[i * 4 + c], alpha));
    }
  }
  // A transparent pixel with colour (what additive drawing can leave) reads
  // as transparent black.
  uint8_t glow[4] = {90, 40, 10, 0};
  unpremultiplyRGBA(glow, glow, 1);
  EXPECT_EQ(std::vector<uint8_t>(glow, glow + 4), std::vector<uint8_t>({0, 0, 0, 0}));

  uint8_t luminanceAlpha[6] = {200, 128, 255, 0, 90, 255};
  premultiplyLuminanceAlpha(luminanceAlpha, 3);
  EXPECT_EQ(std::vector<uint8_t>(luminanceAlpha, luminanceAlpha + 6), std::vector<uint8_t>({100, 128, 0, 0, 90, 255}));
}

}  // namespace
}  // namespace tarvo
