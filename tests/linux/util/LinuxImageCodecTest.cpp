#include "linux/util/LinuxImageCodec.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ImageFixtures.h"
#include "tarvo/Image.h"
#include "tarvo/io/AbstractFileSystem.h"

namespace tarvo {
namespace util {
namespace {

using testing::Bytes;
using testing::dataOf;
using testing::PngLayout;

Bytes pixelsOf(const Image& image) {
  const size_t size = static_cast<size_t>(image.getWidth()) * image.getHeight() * (image.hasAlphaChannel() ? 4 : 3);
  return Bytes(image.getPixels(), image.getPixels() + size);
}

Bytes repeat(const Bytes& pixel, size_t times) {
  Bytes bytes;
  for (size_t i = 0; i < times; ++i) bytes.insert(bytes.end(), pixel.begin(), pixel.end());
  return bytes;
}

// Every channel of actual within tolerance of expected.
::testing::AssertionResult near(const Bytes& actual, const Bytes& expected, int tolerance) {
  if (actual.size() != expected.size()) {
    return ::testing::AssertionFailure() << "sizes differ: " << actual.size() << " and " << expected.size();
  }
  for (size_t i = 0; i < actual.size(); ++i) {
    if (std::abs(actual[i] - expected[i]) > tolerance) {
      return ::testing::AssertionFailure() << "byte " << i << ": expected " << int(expected[i]) << ", got "
                                           << int(actual[i]) << " (tolerance " << tolerance << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

SPImage rawImage(const Bytes& pixels, int32_t width, int32_t height, bool premultiplied) {
  SPImage image = std::make_shared<Image>();
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[pixels.size()]);
  std::copy(pixels.begin(), pixels.end(), buffer.get());
  image->setRawData(std::move(buffer), width, height, true, premultiplied);
  return image;
}

TEST(LinuxImageCodecTest, IsInstalledWhenThePlatformLibraryLoads) {
  EXPECT_NE(std::dynamic_pointer_cast<LinuxImageCodec>(Image::getCodec()), nullptr);
}

TEST(LinuxImageCodecTest, DecodesEveryPngLayoutToPremultipliedRgba) {
  struct Row {
    const char* label;
    PngLayout layout;
    Bytes expected;
  };
  PngLayout rgba;
  rgba.width = 2;
  // A half-transparent pixel comes back premultiplied, rounded: 200 x 128 /
  // 255 = 100.4, 100 x 128 / 255 = 50.2, 50 x 128 / 255 = 25.1.
  rgba.samples = {200, 100, 50, 128, 10, 20, 30, 255};
  PngLayout transparent = rgba;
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
  palette.transparency = {128, 0};  // the third entry stays opaque
  palette.samples = {0, 1, 2};
  PngLayout opaquePalette = palette;
  opaquePalette.transparency.clear();
  PngLayout sixteen;
  sixteen.colorType = PNG_COLOR_TYPE_RGBA;
  sixteen.bitDepth = 16;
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
  layout.width = 9;
  layout.height = 7;
  layout.colorType = PNG_COLOR_TYPE_RGB;
  layout.interlaced = true;
  Bytes expected;
  for (int y = 0; y < layout.height; ++y) {
    for (int x = 0; x < layout.width; ++x) {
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

TEST(LinuxImageCodecTest, TheFormatArgumentOnlyLabelsTheImage) {
  PngLayout layout;
  layout.samples = {1, 2, 3, 255};
  Image image;
  ASSERT_TRUE(image.initWithData(dataOf(testing::encodePngFixture(layout)), Image::IMAGE_FORMAT_OTHER));
  EXPECT_EQ(image.getFormat(), Image::IMAGE_FORMAT_OTHER);
  EXPECT_EQ(pixelsOf(image), (Bytes{1, 2, 3, 255}));
}

TEST(LinuxImageCodecTest, RefusesOversizedDamagedAndUnknownDataAndKeepsThePixels) {
  PngLayout noisy;
  noisy.width = 32;
  noisy.height = 32;
  for (int i = 0; i < 32 * 32 * 4; ++i) noisy.samples.push_back(static_cast<uint8_t>(i * 7919 >> 3));
  const Bytes png = testing::encodePngFixture(noisy);
  Bytes noisyRgb;
  for (int i = 0; i < 32 * 32 * 3; ++i) noisyRgb.push_back(static_cast<uint8_t>(i * 7919 >> 3));
  const Bytes jpeg = testing::encodeJpegFixture(32, 32, 3, noisyRgb);
  Bytes garbage = Bytes(png.begin(), png.begin() + 8);
  garbage.resize(200, 0x5A);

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
      {"GIF", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}},
      {"empty", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    SPImage image = rawImage({9, 8, 7, 6}, 1, 1, false);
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
    char pattern[] = "/tmp/image-saving-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
  }
  void TearDown() override { io::AbstractFileSystem::deletePath(folder); }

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
    if (!row.alphaChannel) image->removeAlphaChannel();
    const std::string path = folder + "/" + row.name;
    ASSERT_TRUE(image->saveToFile(path, row.ignoreAlpha, false, nullptr, nullptr));

    const Bytes file = testing::readFile(path);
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
    const Bytes expected = repeat(row.kind == PNG_RGBA ? pixel : Bytes{100, 50, 25, 255}, 64);
    EXPECT_TRUE(near(pixelsOf(loaded), expected, row.kind == JPEG ? 3 : 0));
  }
}

TEST_F(ImageSavingTest, StraightPixelsAreWrittenAsTheyAre) {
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
  std::ofstream(path) << "old content";
  SPImage image = rawImage({1, 2, 3, 255}, 1, 1, true);
  ASSERT_TRUE(image->saveToFile(path, false, false, nullptr, nullptr));
  EXPECT_EQ(Image::getImageFormat(dataOf(testing::readFile(path))), Image::IMAGE_FORMAT_PNG);
  EXPECT_EQ(folderEntries(), std::vector<std::string>{"shot.png"});
}

TEST_F(ImageSavingTest, FailuresAreReportedAndWriteNothing) {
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
    EXPECT_FALSE(row.image->saveToFile(row.path, false, true, [&]() { ++successes; },
                                       [&](const std::string& error) { errors.push_back(error); }));
    EXPECT_EQ(successes, 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_FALSE(errors[0].empty());
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"file"});
  }
}

}  // namespace
}  // namespace util
}  // namespace tarvo
