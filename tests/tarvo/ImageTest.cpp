/*
 * Tests Image as a holder of 8-bit pixels with three or four bytes each: taking over buffers,
 * changing the alpha layout, flipping rows and loading from bytes. Small images are built with
 * imageOf and read back with pixelsOf, so a test compares whole pixel lists. Refused input must
 * leave the previous pixels in place, whether the refusal is an exception or a false result. The
 * codec is shared by all images, so the tests that remove it put it back, and a scheduler that
 * holds calls shows when save errors are reported.
 */
#include "tarvo/Image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "MessageForm.h"
#include "tarvo/Exception.h"
#include "tarvo/util/Scheduler.h"

namespace tarvo {
namespace {

typedef std::vector<uint8_t> Bytes;

// Copies the list into a heap array because setRawData takes ownership of its buffer, which a
// vector cannot give up.
std::unique_ptr<uint8_t[]> bufferOf(const Bytes& bytes) {
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[bytes.size()]);
  memcpy(buffer.get(), bytes.data(), bytes.size());
  return buffer;
}

Bytes pixelsOf(const Image& image) {
  // Rows follow each other without padding, so the size is width x height x bytes per pixel. The
  // cast comes first so that the whole product is computed as size_t.
  const size_t size = static_cast<size_t>(image.getWidth()) * image.getHeight() * (image.hasAlphaChannel() ? 4 : 3);
  return Bytes(image.getPixels(), image.getPixels() + size);
}

// The number of bytes must match the size and alpha flag, because setRawData gets no length and
// cannot notice a list that is too short. A 2 x 2 image with alpha needs 16 values.
SPImage imageOf(const Bytes& pixels, int32_t width, int32_t height, bool hasAlpha, bool premultiplied) {
  SPImage image = std::make_shared<Image>();
  image->setRawData(bufferOf(pixels), width, height, hasAlpha, premultiplied);
  return image;
}

TEST(ImageTest, StartsEmpty) {
  Image image;
  EXPECT_EQ(image.getWidth(), 0);
  EXPECT_EQ(image.getHeight(), 0);
  EXPECT_EQ(image.getBitsPerComponent(), 0);
  // JPEG is the format of an image that has not been given anything, so the format alone does not
  // tell that pixels exist.
  EXPECT_EQ(image.getFormat(), Image::IMAGE_FORMAT_JPEG);
  EXPECT_EQ(image.getPixels(), nullptr);
  EXPECT_FALSE(image.hasAlphaChannel());
  EXPECT_FALSE(image.isPremultiplied());
}

TEST(ImageTest, SetRawDataTakesTheBufferAndMarksItRaw) {
  Image image;
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[6]{1, 2, 3, 4, 5, 6});
  // The address is noted before the move, which leaves buffer null. Finding the same address in
  // the image shows that the pixels were taken over and not copied.
  const uint8_t* given = buffer.get();
  image.setRawData(std::move(buffer), 2, 1, false, true);
  EXPECT_EQ(image.getPixels(), given);
  EXPECT_EQ(image.getWidth(), 2);
  EXPECT_EQ(image.getHeight(), 1);
  EXPECT_EQ(image.getBitsPerComponent(), 8);
  EXPECT_EQ(image.getFormat(), Image::IMAGE_FORMAT_RAW);
  EXPECT_FALSE(image.hasAlphaChannel());
  EXPECT_TRUE(image.isPremultiplied());
}

TEST(ImageTest, SetRawDataRefusesSizesThatDoNotFitAndKeepsTheImage) {
  // A row with buffer set to false passes a null pointer. The width 65538 is 65536 + 2, so stored
  // in 16 bits it would turn into 2 and look valid; the range has to be checked on the full value.
  struct Row {
    const char* label;
    int32_t width;
    int32_t height;
    bool buffer;
    const char* reason;
  };
  const Row rows[] = {
      {"negative width", -1, 1, true, "The image size -1x1 is out of range (0 to 16384 a side)."},
      {"height one above the limit", 1, Image::MAX_DIMENSION + 1, true,
       "The image size 1x16385 is out of range (0 to 16384 a side)."},
      {"width that would wrap 16 bits", 65536 + 2, 1, true,
       "The image size 65538x1 is out of range (0 to 16384 a side)."},
      {"no buffer for a non-empty size", 2, 2, false, "The pixels of a non-empty image cannot be null."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Each row starts from a known 1 x 1 image, so any part of it changed by the refused call
    // shows up below.
    SPImage image = imageOf({9, 8, 7, 6}, 1, 1, true, false);
    const uint8_t* before = image->getPixels();
    try {
      image->setRawData(row.buffer ? bufferOf(Bytes(16)) : nullptr, row.width, row.height, true, true);
      // ADD_FAILURE notes the missing exception and goes on, so the checks after the catch and the
      // remaining rows still run, where FAIL would leave the test.
      ADD_FAILURE() << "no exception";
    } catch (const IllegalArgumentException& e) {
      EXPECT_TRUE(testing::HasMessageForm(e.what(), "IllegalArgumentException", row.reason));
    }
    // The same address means the old buffer was not released or replaced before the arguments were
    // checked.
    EXPECT_EQ(image->getPixels(), before);
    EXPECT_EQ(image->getWidth(), 1);
    EXPECT_EQ(pixelsOf(*image), (Bytes{9, 8, 7, 6}));
  }
}

// The rounding of a canvas's pixel reads: encoding a canvas must give the
// colours getImageData gives.
TEST(ImageTest, UnpremultiplyAlphaDividesByAlphaRoundingAndCapping) {
  struct Row {
    const char* label;
    Bytes pixel;
    Bytes expected;
  };
  const Row rows[] = {
      // 64 * 255 / 128 = 127.5 and 32 * 255 / 128 = 63.75, rounded.
      {"half alpha", {64, 32, 0, 128}, {128, 64, 0, 128}},
      // 200 * 255 / 100 = 510, capped; 10 * 255 / 100 = 25.5 falls to 25.
      {"quotient above 255", {200, 10, 0, 100}, {255, 25, 0, 100}},
      {"opaque pixel untouched", {10, 20, 30, 255}, {10, 20, 30, 255}},
      {"alpha 0: transparent black", {0, 5, 1, 0}, {0, 0, 0, 0}},
  };
  // The two quotients ending in .5 fix the rounding: 127.5 becomes 128 while 25.5 becomes 25. A
  // formula that rounds halves always up or always down fails one of the rows. Alpha itself is not
  // changed in any row, and at alpha 0 the colours are cleared, which also avoids a division by
  // zero.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    SPImage image = imageOf(row.pixel, 1, 1, true, true);
    image->unpremultiplyAlpha();
    EXPECT_EQ(pixelsOf(*image), row.expected);
    // Clearing the flag matters as much as the pixels: a second call then does nothing, where
    // dividing again would brighten the colours.
    EXPECT_FALSE(image->isPremultiplied());
  }
}

TEST(ImageTest, UnpremultiplyAlphaNeedsBothFlags) {
  // With alpha but not premultiplied, the colours are already straight, so dividing by 128 would
  // be wrong and the bytes must stay.
  SPImage straight = imageOf({64, 32, 0, 128}, 1, 1, true, false);
  straight->unpremultiplyAlpha();
  EXPECT_EQ(pixelsOf(*straight), (Bytes{64, 32, 0, 128}));

  SPImage opaque = imageOf({64, 32, 0}, 1, 1, false, true);
  opaque->unpremultiplyAlpha();
  EXPECT_EQ(pixelsOf(*opaque), (Bytes{64, 32, 0}));
  // Without an alpha channel there is nothing to divide by, so the call returns early and the
  // premultiplied flag stays set too.
  EXPECT_TRUE(opaque->isPremultiplied());
}

TEST(ImageTest, RemovingThenAddingAlphaGivesTheColoursOpaque) {
  // Four pixels whose alpha values 40, 50, 60 and 70 differ from the colours, so a byte dropped
  // from the wrong place would show. Removing alpha shrinks 16 bytes to 12.
  SPImage image = imageOf({1, 2, 3, 40, 4, 5, 6, 50, 7, 8, 9, 60, 10, 11, 12, 70}, 2, 2, true, false);
  image->removeAlphaChannel();
  EXPECT_FALSE(image->hasAlphaChannel());
  EXPECT_EQ(pixelsOf(*image), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  image->removeAlphaChannel();  // no alpha: nothing to drop
  EXPECT_EQ(pixelsOf(*image), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));

  image->addAlphaChannel();
  EXPECT_TRUE(image->hasAlphaChannel());
  // The old alpha values are gone for good: adding the channel again fills in 255 for each pixel.
  EXPECT_EQ(pixelsOf(*image), (Bytes{1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}));
  image->addAlphaChannel();  // has alpha: unchanged
  EXPECT_EQ(pixelsOf(*image), (Bytes{1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}));
}

TEST(ImageTest, AlphaChangesOnAnEmptyImageOnlySwitchTheLayout) {
  // There is no pixel buffer here, so these calls must switch the flag or return without touching
  // memory.
  Image image;
  image.addAlphaChannel();
  EXPECT_TRUE(image.hasAlphaChannel());
  image.removeAlphaChannel();
  EXPECT_FALSE(image.hasAlphaChannel());
  image.flipVertically();
  EXPECT_EQ(image.getWidth(), 0);
}

TEST(ImageTest, FlipVerticallyReversesRowsAndKeepsTheMiddleOne) {
  struct Row {
    const char* label;
    Bytes pixels;
    int32_t height;
    bool hasAlpha;
    Bytes expected;
  };
  const Row rows[] = {
      {"odd height, 4-byte pixels", {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3}, 3, true, {3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1}},
      {"even height, 3-byte pixels", {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}, 4, false, {4, 4, 4, 3, 3, 3, 2, 2, 2, 1, 1, 1}},
      {"single row", {5, 6, 7}, 1, false, {5, 6, 7}},
  };
  // Images are one pixel wide, so a row of the image is 4 or 3 bytes long. With height 3, rows 1,
  // 2, 3 become 3, 2, 1 and the middle one stays where it is; with height 4 two pairs swap. Bytes
  // within a pixel keep their order, as the single row 5, 6, 7 shows.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    SPImage image = imageOf(row.pixels, 1, row.height, row.hasAlpha, false);
    image->flipVertically();
    EXPECT_EQ(pixelsOf(*image), row.expected);
  }
}

TEST(ImageTest, GetImageFormatTellsTheFormatFromTheLeadingBytes) {
  struct Row {
    const char* label;
    SPData data;
    Image::ImageFormat expected;
  };
  // Copies the bytes (the true argument), since the list passed in is a temporary that is gone
  // before the rows are read.
  auto dataOf = [](const Bytes& bytes) { return std::make_shared<Data>(bytes.data(), bytes.size(), true); };
  const Row rows[] = {
      {"PNG", dataOf({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0}), Image::IMAGE_FORMAT_PNG},
      {"JPEG", dataOf({0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F'}), Image::IMAGE_FORMAT_JPEG},
      {"GIF", dataOf({'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}), Image::IMAGE_FORMAT_GIF},
      {"BMP", dataOf({'B', 'M', 0x3A, 0, 0, 0, 0, 0, 0, 0}), Image::IMAGE_FORMAT_OTHER},
      {"empty", dataOf({}), Image::IMAGE_FORMAT_OTHER},
      {"null", SPData(), Image::IMAGE_FORMAT_OTHER},
  };
  // The format comes from the content alone, as no file name is given. A BMP header is reported as
  // OTHER, and so are empty and null data, which must be handled before looking at leading bytes.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(Image::getImageFormat(row.data), row.expected);
  }
}

TEST(ImageTest, InitWithBytesCopiesRawPixels) {
  const Bytes pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  Image image;
  // Raw input is read as four bytes per pixel, so 2 x 2 needs exactly the 16 bytes given. The
  // result has alpha and is marked as not premultiplied.
  ASSERT_TRUE(image.initWithBytes(pixels.data(), 16, Image::IMAGE_FORMAT_RAW, 2, 2, 8));
  EXPECT_EQ(image.getWidth(), 2);
  EXPECT_EQ(image.getHeight(), 2);
  EXPECT_EQ(image.getBitsPerComponent(), 8);
  EXPECT_EQ(image.getFormat(), Image::IMAGE_FORMAT_RAW);
  EXPECT_TRUE(image.hasAlphaChannel());
  EXPECT_FALSE(image.isPremultiplied());
  // A different address shows that the image made its own copy, so the caller keeps its bytes and
  // may free them.
  EXPECT_NE(image.getPixels(), pixels.data());
  EXPECT_EQ(pixelsOf(image), pixels);
}

TEST(ImageTest, InitWithBytesRefusesBadRawInputAndKeepsThePixels) {
  const Bytes pixels(64, 7);
  struct Row {
    const char* label;
    const void* bytes;
    int64_t length;
    int32_t width;
    int32_t height;
  };
  const Row rows[] = {
      {"no bytes", nullptr, 16, 2, 2},
      {"zero length", pixels.data(), 0, 2, 2},
      {"negative length", pixels.data(), -4, 1, 1},
      {"zero width", pixels.data(), 16, 0, 2},
      {"negative height", pixels.data(), 16, 2, -2},
      {"width above the limit", pixels.data(), 64, Image::MAX_DIMENSION + 1, 1},
      {"fewer bytes than width x height x 4", pixels.data(), 15, 2, 2},
  };
  // Unlike setRawData, this call answers bad input with false and no exception. The length is
  // compared with width x height x 4, so 15 bytes fall one short for 2 x 2.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Starts as premultiplied on purpose: a successful raw load clears that flag, so finding it
    // still set shows that the refused call did not get that far.
    SPImage image = imageOf({9, 8, 7, 6}, 1, 1, true, true);
    EXPECT_FALSE(image->initWithBytes(row.bytes, row.length, Image::IMAGE_FORMAT_RAW, row.width, row.height, 8));
    EXPECT_EQ(image->getWidth(), 1);
    EXPECT_EQ(image->getHeight(), 1);
    EXPECT_TRUE(image->isPremultiplied());
    EXPECT_EQ(pixelsOf(*image), (Bytes{9, 8, 7, 6}));
  }
}

TEST(ImageTest, InitWithDataOfNullDataFailsButLabelsTheFormat) {
  Image image;
  EXPECT_FALSE(image.initWithData(SPData(), Image::IMAGE_FORMAT_GIF));
  // The format is recorded even though loading fails, so it says what was asked for and not that
  // the image holds such data.
  EXPECT_EQ(image.getFormat(), Image::IMAGE_FORMAT_GIF);
  EXPECT_EQ(image.getPixels(), nullptr);
}

TEST(ImageTest, InitWithStringOfAnEmptyTextFails) {
  Image image;
  EXPECT_FALSE(image.initWithString("", 0, 0, 51, SPFont(), Color4<uint8_t>(255, 255, 255, 255), 0));
  EXPECT_EQ(image.getPixels(), nullptr);
}

// Removes the installed codec for one test and puts it back.
class ImageWithoutCodecTest : public ::testing::Test {
 protected:
  // The codec is a static of Image, so removing it affects later tests in the same process. It is
  // saved here and restored in TearDown, which GoogleTest runs even after a failed assertion.
  void SetUp() override {
    saved = Image::getCodec();
    Image::setCodec(SPImageCodec());
  }
  void TearDown() override { Image::setCodec(saved); }

  SPImageCodec saved;
};

TEST_F(ImageWithoutCodecTest, DecodingSavingAndTextFailWithoutACodec) {
  const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0};
  SPImage image = imageOf({9, 8, 7, 6}, 1, 1, true, false);
  // The bytes are a PNG signature and two zeros. Without a codec the load fails, and the earlier
  // pixel must survive, as the next line checks.
  EXPECT_FALSE(image->initWithData(std::make_shared<Data>(png.data(), png.size(), true), Image::IMAGE_FORMAT_PNG));
  EXPECT_EQ(pixelsOf(*image), (Bytes{9, 8, 7, 6}));
  EXPECT_FALSE(image->initWithString("text", 0, 0, 51, SPFont(), Color4<uint8_t>(), 0));

  std::string reported;
  EXPECT_FALSE(image->saveToFile("/nonexistent-folder/never.png", false, true, nullptr,
                                 [&](const std::string& error) { reported = error; }));
  // The reason given is the missing codec, not the folder that does not exist.
  EXPECT_EQ(reported, "No image codec is installed.");
}

// Keeps the delayed calls it is given until the test runs them.
class HeldCallsScheduler : public util::Scheduler {
 public:
  // The delay is ignored and the function is kept until the test calls it. The returned number is
  // the count after adding, so the first call gets 1 and no call gets 0.
  uint64_t scheduleFunctionCallAfterDelay(const Function& function, uint64_t) override {
    held.push_back(function);
    return held.size();
  }
  // This and the next three run the function at once on the calling thread, so just the delayed
  // form is held back.
  void scheduleFunctionCallInMainThread(const Function& function) override { function(); }
  void scheduleFunctionCallInBackground(const Function& function) override { function(); }
  void scheduleFunctionCallInUIThread(const Function& function) override { function(); }
  void scheduleFunctionCallInRenderThread(const Function& function) override { function(); }
  bool cancelFunctionCallAfterDelay(uint64_t) override { return false; }

  std::vector<Function> held;
};

// The form that takes a scheduler reports through it, with no application
// registered; without a scheduler the report comes at once.
TEST_F(ImageWithoutCodecTest, GalleryReportsGoThroughTheGivenScheduler) {
  SPImage image = imageOf({9, 8, 7, 6}, 1, 1, true, false);
  const auto scheduler = std::make_shared<HeldCallsScheduler>();
  std::string reported;
  // Captures reported by reference, so a held call has to run while the test's local variables
  // still exist.
  const auto error = [&](const std::string& reason) { reported = reason; };
  // The result is false straight away, but the reason is still waiting in the scheduler: reported
  // stays empty until the held function is run below.
  EXPECT_FALSE(image->saveToFile("/nonexistent-folder/never.png", false, true, nullptr, error, scheduler));
  EXPECT_EQ(reported, "");
  ASSERT_EQ(scheduler->held.size(), 1u);
  scheduler->held[0]();
  EXPECT_EQ(reported, "No image codec is installed.");

  // Emptied first so that the text found afterwards can come from just the second call, the one
  // with a null scheduler.
  reported.clear();
  EXPECT_FALSE(image->saveToFile("/nonexistent-folder/never.png", false, true, nullptr, error, util::SPScheduler()));
  EXPECT_EQ(reported, "No image codec is installed.");
}

}  // namespace
}  // namespace tarvo
