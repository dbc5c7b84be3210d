/*
 * Checks how images are decoded and saved, going through Image and not calling the codec directly.
 * The decoding cases build small PNG, JPEG and GIF files in memory, hand them to initWithData and
 * compare size, flags and raw bytes with the expected premultiplied RGBA. PNG and GIF pixels must
 * match byte for byte, while pictures stored as JPEG are allowed a small difference per channel.
 * Damaged files are made by cutting or patching encoded fixtures, and they must leave the image as
 * it was. The saving cases write into a temporary folder and decode the result again, so they rely
 * on the decoder being right.
 */
#include "linux/util/LinuxImageCodec.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ImageFixtures.h"
#include "TemporaryFolder.h"
#include "tarvo/Image.h"
#include "tarvo/io/AbstractFileSystem.h"

namespace tarvo {
namespace util {
namespace {

using testing::Bytes;
using testing::dataOf;
using testing::GifFrame;
using testing::GifLayout;
using testing::PngLayout;

// Copies the pixels, so the result stays valid after the image is gone. It assumes 8 bits per
// channel and no padding between rows; the width is widened first, so the product is computed in
// size_t.
Bytes pixelsOf(const Image& image) {
  const size_t size = static_cast<size_t>(image.getWidth()) * image.getHeight() * (image.hasAlphaChannel() ? 4 : 3);
  return Bytes(image.getPixels(), image.getPixels() + size);
}

// Builds the pixels of a single-coloured picture, for example 64 copies of one pixel for an 8 x 8
// image.
Bytes repeat(const Bytes& pixel, size_t times) {
  Bytes bytes;
  for (size_t i = 0; i < times; ++i) bytes.insert(bytes.end(), pixel.begin(), pixel.end());
  return bytes;
}

// Every channel of actual within tolerance of expected.
::testing::AssertionResult near(const Bytes& actual, const Bytes& expected, int tolerance) {
  // Comes first because the loop uses positions in actual to index expected.
  if (actual.size() != expected.size()) {
    return ::testing::AssertionFailure() << "sizes differ: " << actual.size() << " and " << expected.size();
  }
  for (size_t i = 0; i < actual.size(); ++i) {
    // Both bytes become int before the subtraction, so 3 - 5 gives -2 and not 254.
    if (std::abs(actual[i] - expected[i]) > tolerance) {
      return ::testing::AssertionFailure() << "byte " << i << ": expected " << int(expected[i]) << ", got "
                                           << int(actual[i]) << " (tolerance " << tolerance << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

// The pixels need four bytes each, since the image is told that it has an alpha channel. The
// premultiplied argument describes the bytes as given; nothing is converted here.
SPImage rawImage(const Bytes& pixels, int32_t width, int32_t height, bool premultiplied) {
  SPImage image = std::make_shared<Image>();
  // The image takes over the buffer it is given, so the caller's pixels are copied into a new one.
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[pixels.size()]);
  std::copy(pixels.begin(), pixels.end(), buffer.get());
  image->setRawData(std::move(buffer), width, height, true, premultiplied);
  return image;
}

TEST(LinuxImageCodecTest, IsInstalledWhenThePlatformLibraryLoads) {
  // The cast gives null both when no codec is set and when it is one of another class. The test
  // installs none itself, so it must have been there already.
  EXPECT_NE(std::dynamic_pointer_cast<LinuxImageCodec>(Image::getCodec()), nullptr);
}

TEST(LinuxImageCodecTest, DecodesEveryPngLayoutToPremultipliedRgba) {
  struct Row {
    const char* label;
    PngLayout layout;
    Bytes expected;
  };
  // Fields left alone keep their defaults. With a width of 2 and 8 bytes of samples, this layout
  // relies on RGBA at 8 bits and a height of 1.
  PngLayout rgba;
  rgba.width = 2;
  // A half-transparent pixel comes back premultiplied, rounded: 200 x 128 /
  // 255 = 100.4, 100 x 128 / 255 = 50.2, 50 x 128 / 255 = 25.1.
  rgba.samples = {200, 100, 50, 128, 10, 20, 30, 255};
  PngLayout transparent = rgba;
  // The two extremes of premultiplying: alpha 0 wipes out the colour, and alpha 1 scales 255 to
  // 255 x 1 / 255 = 1.
  transparent.samples = {200, 100, 50, 0, 255, 255, 255, 1};
  PngLayout rgb;
  rgb.width = 2;
  rgb.colorType = PNG_COLOR_TYPE_RGB;
  rgb.samples = {10, 20, 30, 40, 50, 60};
  PngLayout grey;
  grey.width = 2;
  grey.colorType = PNG_COLOR_TYPE_GRAY;
  grey.samples = {77, 255};
  PngLayout greyAlpha;
  greyAlpha.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
  // One pixel, premultiplied like RGBA: 200 x 64 / 255 = 50.2, so grey becomes 50 in all three
  // colour channels.
  greyAlpha.samples = {200, 64};
  PngLayout greyOneBit;
  greyOneBit.width = 3;
  greyOneBit.colorType = PNG_COLOR_TYPE_GRAY;
  greyOneBit.bitDepth = 1;
  greyOneBit.samples = {0xA0};  // 1, 0, 1
  PngLayout palette;
  palette.width = 3;
  palette.colorType = PNG_COLOR_TYPE_PALETTE;
  palette.palette = {{255, 0, 0}, {0, 0, 255}, {0, 255, 0}};
  // The first entry is red with alpha 128 and comes back as 128, 0, 0, 128. The second has alpha
  // 0, so its blue disappears.
  palette.transparency = {128, 0};  // the third entry stays opaque
  palette.samples = {0, 1, 2};
  PngLayout opaquePalette = palette;
  opaquePalette.transparency.clear();
  PngLayout sixteen;
  sixteen.colorType = PNG_COLOR_TYPE_RGBA;
  sixteen.bitDepth = 16;
  // Each channel takes two bytes, high byte first. 0x8080 is 128 x 257, so keeping the high byte
  // and scaling to 8 bits both give 128, and the test holds for either way.
  sixteen.samples = {0xFF, 0xFF, 0x80, 0x80, 0x00, 0x00, 0xFF, 0xFF};
  PngLayout sixteenGrey;
  sixteenGrey.colorType = PNG_COLOR_TYPE_GRAY;
  sixteenGrey.bitDepth = 16;
  sixteenGrey.samples = {0x12, 0x12};

  const Row rows[] = {
      {"RGBA", rgba, {100, 50, 25, 128, 10, 20, 30, 255}},
      {"RGBA with alpha 0 and 1", transparent, {0, 0, 0, 0, 1, 1, 1, 1}},
      {"RGB gets alpha 255", rgb, {10, 20, 30, 255, 40, 50, 60, 255}},
      {"grey", grey, {77, 77, 77, 255, 255, 255, 255, 255}},
      {"grey and alpha", greyAlpha, {50, 50, 50, 64}},
      {"1-bit grey", greyOneBit, {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
      {"palette with transparency", palette, {128, 0, 0, 128, 0, 0, 0, 0, 0, 255, 0, 255}},
      {"palette without transparency", opaquePalette, {255, 0, 0, 255, 0, 0, 255, 255, 0, 255, 0, 255}},
      {"16-bit RGBA", sixteen, {255, 128, 0, 255}},
      {"16-bit grey", sixteenGrey, {0x12, 0x12, 0x12, 255}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const Bytes png = testing::encodePngFixture(row.layout);
    // Checked first, so that a fixture that could not be built is not mistaken for a decoder
    // failure.
    ASSERT_FALSE(png.empty());
    Image image;
    ASSERT_TRUE(image.initWithData(dataOf(png), Image::IMAGE_FORMAT_PNG));
    EXPECT_EQ(image.getWidth(), row.layout.width);
    EXPECT_EQ(image.getHeight(), row.layout.height);
    EXPECT_EQ(image.getBitsPerComponent(), 8);
    EXPECT_EQ(image.getFormat(), Image::IMAGE_FORMAT_PNG);
    EXPECT_TRUE(image.hasAlphaChannel());
    EXPECT_TRUE(image.isPremultiplied());
    EXPECT_EQ(pixelsOf(image), row.expected);
  }
}

TEST(LinuxImageCodecTest, DecodesInterlacedPngsRowByRow) {
  PngLayout layout;
  // PNG interlacing works on a pattern of 8 x 8 pixels. Nine columns reach into a second pattern
  // and seven rows leave the first one unfinished, so the passes have uneven sizes.
  layout.width = 9;
  layout.height = 7;
  layout.colorType = PNG_COLOR_TYPE_RGB;
  layout.interlaced = true;
  Bytes expected;
  for (int y = 0; y < layout.height; ++y) {
    for (int x = 0; x < layout.width; ++x) {
      // The colour encodes the position: red grows by 20 per column up to 160 and green by 30 per
      // row up to 180. A pixel put in the wrong place therefore has the wrong colour.
      const Bytes pixel = {uint8_t(x * 20), uint8_t(y * 30), uint8_t(x + y)};
      layout.samples.insert(layout.samples.end(), pixel.begin(), pixel.end());
      expected.insert(expected.end(), {pixel[0], pixel[1], pixel[2], 255});
    }
  }
  Image image;
  ASSERT_TRUE(image.initWithData(dataOf(testing::encodePngFixture(layout)), Image::IMAGE_FORMAT_PNG));
  EXPECT_EQ(pixelsOf(image), expected);
}

TEST(LinuxImageCodecTest, DecodesJpegColourSpacesToOpaqueRgba) {
  struct Row {
    const char* label;
    int components;
    Bytes sample;
    Bytes expected;
  };
  // In the half-black row, cyan, magenta and yellow are stored as 255, which means no ink, and
  // black as 128. Each colour channel is then 255 x 128 / 255 = 128.
  const Row rows[] = {
      {"RGB", 3, {200, 60, 30}, {200, 60, 30, 255}},
      {"grey", 1, {90}, {90, 90, 90, 255}},
      // With the Adobe marker CMYK is stored inverted (255 - ink): no cyan,
      // full magenta and yellow, no black gives red.
      {"inverted CMYK", 4, {255, 0, 0, 255}, {255, 0, 0, 255}},
      {"inverted CMYK with half black", 4, {255, 255, 255, 128}, {128, 128, 128, 255}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // A single colour over one 8 x 8 JPEG block has no detail to lose. What remains is rounding in
    // the colour conversion, which the tolerance of 3 allows for.
    const Bytes jpeg = testing::encodeJpegFixture(8, 8, row.components, repeat(row.sample, 64));
    Image image;
    ASSERT_TRUE(image.initWithData(dataOf(jpeg), Image::IMAGE_FORMAT_JPEG));
    EXPECT_EQ(image.getWidth(), 8);
    EXPECT_EQ(image.getHeight(), 8);
    EXPECT_EQ(image.getFormat(), Image::IMAGE_FORMAT_JPEG);
    EXPECT_TRUE(image.hasAlphaChannel());
    EXPECT_TRUE(image.isPremultiplied());
    EXPECT_TRUE(near(pixelsOf(image), repeat(row.expected, 64), 3));
  }
}

// The GIF with its global colour table of 4 entries cut to its first 2:
// the table-size bits of the screen descriptor become 0 and the last two
// entries (6 bytes after the 13-byte header and the first 2 entries) go.
Bytes withGlobalTableOfTwo(Bytes gif) {
  // The flags byte is at offset 10, after the 6-byte signature and two 2-byte sizes. Its low three
  // bits n stand for 2^(n+1) entries, so a table of 4 has n = 1 and a table of 2 has n = 0.
  gif[10] = static_cast<uint8_t>(gif[10] & ~0x07);
  gif.erase(gif.begin() + 13 + 6, gif.begin() + 13 + 12);
  return gif;
}

// The indices run row by row, one per pixel of the frame. A transparentIndex of -1 means that no
// entry is transparent.
GifFrame gifFrame(int left, int top, int width, int height, const Bytes& indices, int transparentIndex = -1) {
  GifFrame frame;
  frame.left = left;
  frame.top = top;
  frame.width = width;
  frame.height = height;
  frame.indices = indices;
  frame.transparentIndex = transparentIndex;
  return frame;
}

TEST(LinuxImageCodecTest, DecodesTheFirstGifFrameOntoATransparentScreen) {
  struct Row {
    const char* label;
    GifLayout layout;
    Bytes expected;
    // Set for the row whose index lies beyond the table; the other rows leave it out and get
    // false.
    bool cutTableToTwo = false;
  };
  const Bytes red = {255, 0, 0, 255};
  const Bytes blue = {0, 0, 255, 255};
  const Bytes none = {0, 0, 0, 0};
  auto join = [](std::initializer_list<Bytes> pixels) {
    Bytes bytes;
    for (const Bytes& pixel : pixels) bytes.insert(bytes.end(), pixel.begin(), pixel.end());
    return bytes;
  };

  // Red (index 0, also the background colour) and blue (index 1), with
  // index 1 transparent.
  GifLayout twoColours;
  twoColours.screenWidth = 3;
  twoColours.screenHeight = 2;
  twoColours.palette = {255, 0, 0, 0, 0, 255};
  twoColours.frames = {gifFrame(0, 0, 3, 2, {0, 1, 0, 1, 1, 0}, 1)};
  GifLayout opaque = twoColours;
  opaque.frames[0].transparentIndex = -1;
  // Any entry can be the transparent one, 0 included.
  GifLayout transparentRed = twoColours;
  transparentRed.frames[0].transparentIndex = 0;
  // A 2 x 2 frame at (2, 1) on a 5 x 3 screen; the rest of the screen stays
  // transparent, not the background colour.
  GifLayout offset = twoColours;
  // The frame's first pixel lands at position 1 x 5 + 2 = 7 of the screen, which is why seven
  // transparent pixels come before the first red one in the expected list.
  offset.screenWidth = 5;
  offset.screenHeight = 3;
  offset.frames = {gifFrame(2, 1, 2, 2, {0, 1, 1, 0})};
  // A frame reaching past the screen is cut at its edge.
  GifLayout overhanging = offset;
  // Just the frame's first pixel, index 1, lies on the 5 x 3 screen. It gives the single blue
  // pixel at position 2 x 5 + 4 = 14, the last one.
  overhanging.frames = {gifFrame(4, 2, 2, 2, {1, 0, 0, 0})};
  // Only the first frame of an animation counts, here one whose second
  // frame paints the whole screen red.
  GifLayout animated = twoColours;
  animated.frames.push_back(gifFrame(0, 0, 3, 2, {0, 0, 0, 0, 0, 0}));
  // Written with a 4-entry table, then cut to 2 entries below: index 3
  // lies beyond the table (damaged, but common).
  GifLayout outOfTable = twoColours;
  outOfTable.screenHeight = 1;
  outOfTable.palette = {255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 255, 0};
  outOfTable.frames = {gifFrame(0, 0, 3, 1, {0, 1, 3})};

  const Row rows[] = {
      {"2 colours, index 1 transparent", twoColours, join({red, none, red, none, none, red})},
      {"2 colours, no transparency", opaque, join({red, blue, red, blue, blue, red})},
      {"2 colours, index 0 transparent", transparentRed, join({none, blue, none, blue, blue, none})},
      {"frame offset on a larger screen", offset,
       join({none, none, none, none, none, none, none, red, blue, none, none, none, blue, red, none})},
      {"frame cut at the screen's edge", overhanging,
       join({none, none, none, none, none, none, none, none, none, none, none, none, none, none, blue})},
      {"animation", animated, join({red, none, red, none, none, red})},
      {"index beyond the colour table", outOfTable, join({red, blue, none}), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Bytes gif = testing::encodeGifFixture(row.layout);
    ASSERT_FALSE(gif.empty());
    // Done after encoding, because index 3 still has an entry in the table the frame is written
    // with. After the cut it has none, and that pixel is expected to stay transparent.
    if (row.cutTableToTwo) gif = withGlobalTableOfTwo(gif);
    Image image;
    // The format is detected from the bytes here, so detection is tested on these files as well.
    ASSERT_TRUE(image.initWithData(dataOf(gif), Image::getImageFormat(dataOf(gif))));
    EXPECT_EQ(image.getFormat(), Image::IMAGE_FORMAT_GIF);
    EXPECT_EQ(image.getWidth(), row.layout.screenWidth);
    EXPECT_EQ(image.getHeight(), row.layout.screenHeight);
    EXPECT_EQ(image.getBitsPerComponent(), 8);
    EXPECT_TRUE(image.hasAlphaChannel());
    EXPECT_TRUE(image.isPremultiplied());
    EXPECT_EQ(pixelsOf(image), row.expected);
  }
}

TEST(LinuxImageCodecTest, DecodesInterlacedGifsRowByRow) {
  // Eleven rows of one distinct colour each, so that any row out of place
  // shows; the fixture stores them in the four-pass order.
  GifLayout layout;
  layout.screenWidth = 2;
  layout.screenHeight = 11;
  // The indices start empty and are filled row by row below.
  GifFrame frame = gifFrame(0, 0, 2, 11, {});
  frame.interlaced = true;
  Bytes expected;
  // A GIF colour table holds a power of two entries, so 16 are written although 11 are used. Entry
  // 3, for example, is (48, 207, 3).
  for (int y = 0; y < 16; ++y) {
    layout.palette.insert(layout.palette.end(), {uint8_t(y * 16), uint8_t(255 - y * 16), uint8_t(y)});
  }
  // The rows are listed from top to bottom here. The file stores them as 0, 8, then 4, then 2, 6,
  // 10, then 1, 3, 5, 7, 9, and the decoder has to undo that.
  for (int y = 0; y < 11; ++y) {
    frame.indices.insert(frame.indices.end(), {uint8_t(y), uint8_t(y)});
    for (int x = 0; x < 2; ++x) {
      expected.insert(expected.end(), {uint8_t(y * 16), uint8_t(255 - y * 16), uint8_t(y), 255});
    }
  }
  layout.frames = {frame};
  const Bytes gif = testing::encodeGifFixture(layout);
  // The image descriptor follows the 13-byte header and the 48-byte colour
  // table; its interlace flag says the rows really are stored out of order.
  ASSERT_GT(gif.size(), 70u);
  // 13 + 48 = 61 is where the descriptor's separator must be. The flags are the last of the
  // descriptor's ten bytes, at 61 + 9 = 70.
  ASSERT_EQ(gif[61], 0x2C);
  ASSERT_NE(gif[70] & 0x40, 0);
  Image image;
  ASSERT_TRUE(image.initWithData(dataOf(gif), Image::IMAGE_FORMAT_GIF));
  EXPECT_EQ(pixelsOf(image), expected);
}

// Only the first frame is decoded: the image data of later frames is
// skipped block by block, so damage there does not matter, while the file
// must still reach its trailer.
TEST(LinuxImageCodecTest, SkipsTheImageDataOfLaterGifFrames) {
  GifLayout layout;
  layout.screenWidth = 2;
  layout.screenHeight = 1;
  layout.palette = {255, 0, 0, 0, 0, 255};
  layout.frames = {gifFrame(0, 0, 2, 1, {0, 1}), gifFrame(0, 0, 2, 1, {1, 1})};
  Bytes gif = testing::encodeGifFixture(layout);
  // The second frame's descriptor starts after the first one's data; its
  // LZW data follows the descriptor: a code size and one sub-block.
  const size_t second = gif.size() - 1 - 5 - 10;
  // The offset counts back from the end: one trailer byte, five bytes of image data (code size,
  // block length, two bytes of codes, terminator) and ten of descriptor. If the encoder wrote
  // another layout, these checks would stop the test before the wrong bytes are patched.
  ASSERT_EQ(gif[second], 0x2C);
  ASSERT_EQ(gif[second + 10], 2);
  // A block of 2 bytes puts the codes at second + 12 and second + 13. The loop below changes just
  // those two and leaves the terminator and the trailer, which the decoder needs to walk to the
  // end.
  ASSERT_EQ(gif[second + 11], 2);
  // Codes beyond the table: giflib's LZW decoder refuses them.
  for (size_t i = second + 12; i < gif.size() - 2; ++i) gif[i] = 0xFF;
  Image image;
  ASSERT_TRUE(image.initWithData(dataOf(gif), Image::IMAGE_FORMAT_GIF));
  // Index 0 is red and index 1 is blue, so this is the first frame; the second one would be blue
  // twice.
  EXPECT_EQ(pixelsOf(image), (Bytes{255, 0, 0, 255, 0, 0, 255, 255}));
}

// Every scan of a progressive JPEG passes over all of its coefficients, so
// their number is bounded: a file of at most 500 scans is decoded, one more
// is refused.
TEST(LinuxImageCodecTest, DecodesProgressiveJpegsOfAtMost500Scans) {
  struct Row {
    const char* label;
    // Scans added to the one DC scan, so a file has acScans + 1 of them: 499 gives the 500 that
    // are still accepted.
    int acScans;
    bool decoded;
  };
  const Row rows[] = {
      {"a DC scan alone", 0, true},
      {"500 scans", 499, true},
      {"501 scans", 500, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Image image;
    EXPECT_EQ(image.initWithData(dataOf(testing::progressiveGreyJpeg(9, 8, row.acScans)), Image::IMAGE_FORMAT_JPEG),
              row.decoded);
    if (!row.decoded) continue;
    EXPECT_EQ(image.getWidth(), 9);
    EXPECT_EQ(image.getHeight(), 8);
    // JPEG shifts its samples by 128, so a block without any non-zero coefficient decodes to 128,
    // the middle grey.
    EXPECT_EQ(pixelsOf(image), repeat({128, 128, 128, 255}, 9 * 8));
  }
}

TEST(LinuxImageCodecTest, TheFormatArgumentOnlyLabelsTheImage) {
  PngLayout layout;
  layout.samples = {1, 2, 3, 255};
  Image image;
  // The bytes are a PNG although the argument says otherwise. The decoder has to recognise the
  // data by itself, and the argument is just what getFormat returns later.
  ASSERT_TRUE(image.initWithData(dataOf(testing::encodePngFixture(layout)), Image::IMAGE_FORMAT_OTHER));
  EXPECT_EQ(image.getFormat(), Image::IMAGE_FORMAT_OTHER);
  EXPECT_EQ(pixelsOf(image), (Bytes{1, 2, 3, 255}));
}

TEST(LinuxImageCodecTest, RefusesOversizedDamagedAndUnknownDataAndKeepsThePixels) {
  PngLayout noisy;
  noisy.width = 32;
  noisy.height = 32;
  // Irregular samples compress badly, so a file cut in half loses real image data. The largest
  // product, 4095 x 7919, is about 32 million and fits an int.
  for (int i = 0; i < 32 * 32 * 4; ++i) noisy.samples.push_back(static_cast<uint8_t>(i * 7919 >> 3));
  const Bytes png = testing::encodePngFixture(noisy);
  Bytes noisyRgb;
  for (int i = 0; i < 32 * 32 * 3; ++i) noisyRgb.push_back(static_cast<uint8_t>(i * 7919 >> 3));
  const Bytes jpeg = testing::encodeJpegFixture(32, 32, 3, noisyRgb);
  Bytes garbage = Bytes(png.begin(), png.begin() + 8);
  garbage.resize(200, 0x5A);
  GifLayout noisyGif;
  noisyGif.screenWidth = 32;
  noisyGif.screenHeight = 32;
  for (int i = 0; i < 256 * 3; ++i) noisyGif.palette.push_back(static_cast<uint8_t>(i));
  noisyGif.frames = {gifFrame(0, 0, 32, 32, {})};
  for (int i = 0; i < 32 * 32; ++i) noisyGif.frames[0].indices.push_back(static_cast<uint8_t>(i * 7919 >> 3));
  const Bytes gif = testing::encodeGifFixture(noisyGif);
  // The header, the 256-entry colour table and the image descriptor.
  const size_t gifImageData = 13 + 256 * 3 + 10;
  // More than 100 bytes have to follow, so that the cut made 50 bytes further on falls inside the
  // image data.
  ASSERT_GT(gif.size(), gifImageData + 100);
  // A 1 x 1 frame on a screen of the given size (GIF sides are 16-bit).
  auto gifScreen = [](int width, int height) {
    GifLayout layout;
    layout.screenWidth = width;
    layout.screenHeight = height;
    layout.palette = {0, 0, 0, 255, 255, 255};
    layout.frames = {gifFrame(0, 0, 1, 1, {1})};
    const Bytes bytes = testing::encodeGifFixture(layout);
    EXPECT_FALSE(bytes.empty());
    return bytes;
  };
  // A frame larger than its screen: 17 x 16 on 16 x 16, every pixel there.
  GifLayout wideFrame;
  wideFrame.screenWidth = 16;
  wideFrame.screenHeight = 16;
  wideFrame.palette = {0, 0, 0, 255, 255, 255};
  // All 17 x 16 = 272 indices are present, so the frame's width is the sole reason to refuse the
  // file. A frame that fits the screen's size but starts too far to the right is cut instead, as
  // an earlier case checks.
  wideFrame.frames = {gifFrame(0, 0, 17, 16, Bytes(17 * 16, 1))};
  // A 16 x 16 screen holding one frame that claims 65535 x 32768 pixels,
  // followed by a little image data.
  Bytes hugeFrame = gifScreen(16, 16);
  // The 13-byte header and a table of two 3-byte entries come before the descriptor.
  const size_t hugeDescriptor = 13 + 6;
  ASSERT_EQ(hugeFrame[hugeDescriptor], 0x2C);
  // Drops the encoded pixel and the trailer but keeps the ten descriptor bytes, so that new image
  // data can be appended.
  hugeFrame.resize(hugeDescriptor + 10);
  // Sizes are stored low byte first: FF FF is a width of 65535, and 00 80 is 0x8000, a height of
  // 32768. Together they claim 2147450880 pixels, just under 2^31.
  hugeFrame[hugeDescriptor + 5] = 0xFF;
  hugeFrame[hugeDescriptor + 6] = 0xFF;
  hugeFrame[hugeDescriptor + 7] = 0x00;
  hugeFrame[hugeDescriptor + 8] = 0x80;
  // The LZW code size, followed by 64 full sub-blocks of 255 bytes each. The 16320 bytes of data
  // are tiny beside the size the frame claims.
  hugeFrame.push_back(8);
  for (int block = 0; block < 64; ++block) {
    hugeFrame.push_back(255);
    hugeFrame.insert(hugeFrame.end(), 255, 0);
  }
  hugeFrame.insert(hugeFrame.end(), {0, ';'});
  // Without the colour table flag and the table, the frame has no colours.
  Bytes gifWithoutColours = gifScreen(1, 1);
  gifWithoutColours[10] = static_cast<uint8_t>(gifWithoutColours[10] & ~0x80);
  gifWithoutColours.erase(gifWithoutColours.begin() + 13, gifWithoutColours.begin() + 19);

  struct Row {
    const char* label;
    Bytes bytes;
  };
  const Row rows[] = {
      {"PNG claiming 100000 x 100000", testing::pngHeaderClaiming(100000, 100000)},
      {"PNG one pixel too wide", testing::pngHeaderClaiming(Image::MAX_DIMENSION + 1, 1)},
      {"JPEG claiming 20000 x 20000", testing::withJpegSize(jpeg, 20000, 20000)},
      {"PNG cut in half", Bytes(png.begin(), png.begin() + png.size() / 2)},
      {"PNG without its last 32 bytes", Bytes(png.begin(), png.end() - 32)},
      {"JPEG cut in half", Bytes(jpeg.begin(), jpeg.begin() + jpeg.size() / 2)},
      {"JPEG cut after its header", Bytes(jpeg.begin(), jpeg.begin() + 20)},
      {"PNG signature then garbage", garbage},
      {"GIF screen one pixel too wide", gifScreen(Image::MAX_DIMENSION + 1, 1)},
      {"GIF screen 65535 high", gifScreen(1, 65535)},
      {"GIF cut inside its image data", Bytes(gif.begin(), gif.begin() + gifImageData + 50)},
      {"GIF without its last byte", Bytes(gif.begin(), gif.end() - 1)},
      {"GIF cut inside its screen descriptor", Bytes(gif.begin(), gif.begin() + 10)},
      {"GIF of a screen and no image", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'}},
      {"GIF without a colour table", gifWithoutColours},
      {"GIF frame wider than its screen", testing::encodeGifFixture(wideFrame)},
      // 512 KiB that libjpeg would decode into 512 MiB of coefficients
      // beside the 1 GiB of pixels.
      {"progressive JPEG of 16384 x 16384",
       testing::progressiveGreyJpeg(Image::MAX_DIMENSION, Image::MAX_DIMENSION, 0)},
      {"GIF frame of 65535 x 32768 on a 16 x 16 screen", hugeFrame},
      {"empty", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // The image starts with one pixel that is not premultiplied. A failed load that touched the
    // size, the flag or the pixels would therefore be noticed.
    SPImage image = rawImage({9, 8, 7, 6}, 1, 1, false);
    // PNG is passed for the JPEG and GIF rows too, since the argument only labels the image and
    // does not choose the decoder.
    EXPECT_FALSE(image->initWithData(dataOf(row.bytes), Image::IMAGE_FORMAT_PNG));
    EXPECT_EQ(image->getWidth(), 1);
    EXPECT_EQ(image->getHeight(), 1);
    EXPECT_FALSE(image->isPremultiplied());
    EXPECT_EQ(pixelsOf(*image), (Bytes{9, 8, 7, 6}));
  }
}

TEST(LinuxImageCodecTest, DecodesTheLargestAcceptedSide) {
  PngLayout layout;
  layout.width = Image::MAX_DIMENSION;
  layout.colorType = PNG_COLOR_TYPE_GRAY;
  // A single row keeps the data small while the width sits exactly at the limit. One pixel more is
  // among the refused rows of the test before.
  layout.samples = Bytes(Image::MAX_DIMENSION, 3);
  Image image;
  ASSERT_TRUE(image.initWithData(dataOf(testing::encodePngFixture(layout)), Image::IMAGE_FORMAT_PNG));
  EXPECT_EQ(image.getWidth(), Image::MAX_DIMENSION);
  EXPECT_EQ(image.getHeight(), 1);
}

// A fresh folder for the files of each test.
class ImageSavingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in here makes GoogleTest skip the test body, so no test runs without its
    // folder.
    ASSERT_NO_FATAL_FAILURE(folder = testing::makeTemporaryFolder("image-saving"));
  }
  // Runs after a failed test as well, so the files of failing runs do not pile up.
  void TearDown() override { io::AbstractFileSystem::deletePath(folder); }

  // readdir also reports the folder itself and its parent, which are left out. The order of the
  // names is not defined, so the callers compare against lists of one name.
  std::vector<std::string> folderEntries() const {
    std::vector<std::string> names;
    DIR* directory = opendir(folder.c_str());
    while (dirent* entry = readdir(directory)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(directory);
    return names;
  }

  std::string folder;
};

TEST_F(ImageSavingTest, ChoosesPngOrJpegAndTheBitsPerPixelFromThePathAndTheFlags) {
  enum Kind { PNG_RGBA, PNG_RGB, JPEG };
  struct Row {
    const char* label;
    const char* name;
    bool alphaChannel;
    bool ignoreAlpha;
    Kind kind;
  };
  const Row rows[] = {
      {"PNG keeps alpha", "shot.png", true, false, PNG_RGBA},
      {"PNG ignoring alpha", "shot.png", true, true, PNG_RGB},
      {"PNG of an image without alpha", "shot.png", false, false, PNG_RGB},
      {"\".png\" anywhere in the path", "shot.png.part", true, false, PNG_RGBA},
      {"upper-case \".PNG\" is a JPEG", "shot.PNG", true, false, JPEG},
      {"JPEG drops alpha", "shot.jpg", true, false, JPEG},
  };
  // The premultiplied half-transparent pixel comes back exactly from a
  // 32-bit PNG: it is stored straight (199, 100, 50) and premultiplied again.
  const Bytes pixel = {100, 50, 25, 128};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    SPImage image = rawImage(repeat(pixel, 64), 8, 8, true);
    // rawImage gives the image an alpha channel, so the row without one has to take it away again.
    if (!row.alphaChannel) image->removeAlphaChannel();
    const std::string path = folder + "/" + row.name;
    ASSERT_TRUE(image->saveToFile(path, row.ignoreAlpha, false, nullptr, nullptr));

    const Bytes file = testing::readFile(path);
    // The colour type is read at offset 25: 8 bytes of signature, 8 of chunk length and type, 4
    // each for width and height, and 1 for the bit depth come before it.
    ASSERT_GT(file.size(), 26u);
    if (row.kind == JPEG) {
      EXPECT_EQ(Image::getImageFormat(dataOf(file)), Image::IMAGE_FORMAT_JPEG);
    } else {
      EXPECT_EQ(Image::getImageFormat(dataOf(file)), Image::IMAGE_FORMAT_PNG);
      // The colour type of the IHDR chunk.
      EXPECT_EQ(file[25], row.kind == PNG_RGBA ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB);
    }
    Image loaded;
    ASSERT_TRUE(loaded.initWithData(dataOf(file), Image::getImageFormat(dataOf(file))));
    // Files without alpha hold the premultiplied colours as they are: 100, 50, 25 is not divided
    // by the alpha of 128 first, and decoding adds an alpha of 255.
    const Bytes expected = repeat(row.kind == PNG_RGBA ? pixel : Bytes{100, 50, 25, 255}, 64);
    EXPECT_TRUE(near(pixelsOf(loaded), expected, row.kind == JPEG ? 3 : 0));
  }
}

TEST_F(ImageSavingTest, StraightPixelsAreWrittenAsTheyAre) {
  // The image is marked as not premultiplied, so saving must not divide by alpha; that would turn
  // 200 into 398, which no byte holds. Decoding then premultiplies: 200 x 128 / 255 = 100.4,
  // giving 100.
  SPImage image = rawImage({200, 100, 50, 128}, 1, 1, false);
  ASSERT_TRUE(image->saveToFile(folder + "/straight.png", false, false, nullptr, nullptr));
  Image loaded;
  ASSERT_TRUE(loaded.initWithData(dataOf(testing::readFile(folder + "/straight.png")), Image::IMAGE_FORMAT_PNG));
  EXPECT_EQ(pixelsOf(loaded), (Bytes{100, 50, 25, 128}));
}

TEST_F(ImageSavingTest, JpegRoundTripKeepsAPictureWithinTolerance) {
  // Four 8 x 8 quadrants of different colours.
  const Bytes colours[4] = {{220, 30, 40, 255}, {20, 200, 60, 255}, {30, 40, 210, 255}, {240, 240, 240, 255}};
  Bytes pixels;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      // Numbers the quadrants from the top left: the pixel at x = 9, y = 3 gives 0 x 2 + 1 = 1,
      // the top right. The borders lie on JPEG's grid of 8 x 8 blocks, which keeps the loss small
      // enough for the tolerance below.
      const Bytes& colour = colours[(y / 8) * 2 + x / 8];
      pixels.insert(pixels.end(), colour.begin(), colour.end());
    }
  }
  SPImage image = rawImage(pixels, 16, 16, true);
  ASSERT_TRUE(image->saveToFile(folder + "/picture.jpg", false, false, nullptr, nullptr));
  Image loaded;
  ASSERT_TRUE(loaded.initWithData(dataOf(testing::readFile(folder + "/picture.jpg")), Image::IMAGE_FORMAT_JPEG));
  EXPECT_EQ(loaded.getWidth(), 16);
  EXPECT_EQ(loaded.getHeight(), 16);
  EXPECT_TRUE(near(pixelsOf(loaded), pixels, 4));
}

TEST_F(ImageSavingTest, ReplacesAnExistingFileAndLeavesNothingElseBehind) {
  const std::string path = folder + "/shot.png";
  // The stream is a temporary that closes at the end of this statement, so the old content is in
  // the file before the image is saved over it.
  std::ofstream(path) << "old content";
  SPImage image = rawImage({1, 2, 3, 255}, 1, 1, true);
  ASSERT_TRUE(image->saveToFile(path, false, false, nullptr, nullptr));
  EXPECT_EQ(Image::getImageFormat(dataOf(testing::readFile(path))), Image::IMAGE_FORMAT_PNG);
  // A single entry shows that no helper file was left beside the picture.
  EXPECT_EQ(folderEntries(), std::vector<std::string>{"shot.png"});
}

TEST_F(ImageSavingTest, FailuresAreReportedAndWriteNothing) {
  // A plain file stands where the second row's path needs a folder, so nothing can be created
  // below it.
  std::ofstream(folder + "/file") << "a file, not a folder";
  struct Row {
    const char* label;
    SPImage image;
    std::string path;
  };
  const Row rows[] = {
      {"empty image", std::make_shared<Image>(), folder + "/empty.png"},
      {"folder that is a file", rawImage({1, 2, 3, 255}, 1, 1, true), folder + "/file/shot.png"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    int successes = 0;
    std::vector<std::string> errors;
    // Both callbacks write to locals by reference, and the counts are checked right after the
    // call. The test therefore needs the error to be reported before saveToFile returns, once,
    // along with the false result.
    EXPECT_FALSE(row.image->saveToFile(row.path, false, true, [&]() { ++successes; },
                                       [&](const std::string& error) { errors.push_back(error); }));
    EXPECT_EQ(successes, 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_FALSE(errors[0].empty());
    // The one name left is the file the test made itself, so neither a picture nor a partly
    // written file was added.
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"file"});
  }
}

}  // namespace
}  // namespace util
}  // namespace tarvo
