/*
 * Checks who frees the bytes of an image, how its size in bytes is computed and limited, and how a
 * requested rectangle is cut to a surface. The first test works on live images and relies on their
 * destructors running at the end of a scope; the other two run tables through static functions and
 * need no image.
 */
#include "tarvo/graphics/ImageData.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace tarvo {
namespace graphics {
namespace {

TEST(ImageDataTest, OwnedBytesAreFreedAndForeignBytesAreNot) {
  uint8_t foreign[16] = {};
  {
    // 2 x 2 pixels of 4 bytes take 16 bytes. The array comes from new[] and passes to the image,
    // so the test must not delete it.
    ImageData owning(2, 2, new uint8_t[16](), true);
    ImageData borrowing(2, 2, foreign, false);
    // Owning a null pointer is allowed: the destructor must cope with it at the end of the scope.
    ImageData empty(0, 0, nullptr, true);
    EXPECT_TRUE(owning.ownsData());
    EXPECT_FALSE(borrowing.ownsData());
    EXPECT_EQ(borrowing.getData(), foreign);
    EXPECT_FALSE(owning.isScaled());
    owning.setScaled(true);
    EXPECT_TRUE(owning.isScaled());
    EXPECT_EQ(owning.getByteCount(), 16u);
  }
  foreign[15] = 1;  // still ours: the sanitizer build catches a wrong free
  EXPECT_EQ(foreign[15], 1);
}

TEST(ImageDataTest, SizesAreComputedIn64BitsAndCappedAtTheLargestSurface) {
  struct Row {
    const char* label;
    uint32_t width;
    uint32_t height;
    uint64_t bytes;
    bool acceptable;
  };
  // The cap is on the bytes, not on each side: 16384 x 16384 x 4 is 2^30, and a strip of 2^28 x 1
  // reaches the same count. 65536 x 16385 x 4 would wrap to 262144 in 32 bits and look small.
  // Where even 64 bits are too few, as for 2^31 x 2^31 x 4 = 2^64, the count saturates at
  // UINT64_MAX.
  const Row rows[] = {
      {"empty", 0, 0, 0, true},
      {"one pixel", 1, 1, 4, true},
      {"the largest surface", 16384, 16384, 1073741824ull, true},
      {"one row more than the largest surface", 16384, 16385, 1073807360ull, false},
      {"wraps to 0 in 32 bits", 32768, 32768, 4294967296ull, false},
      {"wraps to a small size in 32 bits", 65536, 16385, 4295229440ull, false},
      {"2^31 x 2^31 would wrap to 0 in 64 bits", 0x80000000u, 0x80000000u, UINT64_MAX, false},
      {"the largest request", 0xFFFFFFFFu, 0xFFFFFFFFu, UINT64_MAX, false},
      {"a strip one pixel high at the cap", 268435456u, 1, 1073741824ull, true},
      {"a strip one pixel high past the cap", 268435457u, 1, 1073741828ull, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(ImageData::byteCount(row.width, row.height), row.bytes);
    EXPECT_EQ(ImageData::isAcceptableSize(row.width, row.height), row.acceptable);
  }
}

TEST(ImageDataTest, ClampToSurface) {
  struct Row {
    const char* label;
    uint32_t x, y, width, height;
    bool onSurface;
    uint32_t clampedWidth, clampedHeight;
  };
  // The surface is 100 x 50.
  const Row rows[] = {
      {"inside", 10, 10, 20, 20, true, 20, 20},
      {"the whole surface", 0, 0, 100, 50, true, 100, 50},
      {"past the right and bottom edges", 90, 40, 20, 20, true, 10, 10},
      {"far too large", 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, true, 100, 50},
      {"x + width would wrap in 32 bits", 99, 0, 0xFFFFFFFFu, 1, true, 1, 1},
      {"starts right of the surface", 100, 0, 10, 10, false, 0, 0},
      {"starts below the surface", 0, 50, 10, 10, false, 0, 0},
      {"empty", 5, 5, 0, 10, false, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Copies, because the call shrinks width and height in place. At x = 90 a width of 20 becomes
    // 100 - 90 = 10. At x = 99 the sum with 0xFFFFFFFF would wrap to 98 in 32 bits, yet the width
    // must come out as 1. When the answer is false both sizes become 0, even if only one was 0
    // before.
    uint32_t x = row.x;
    uint32_t y = row.y;
    uint32_t width = row.width;
    uint32_t height = row.height;
    EXPECT_EQ(ImageData::clampToSurface(x, y, width, height, 100, 50), row.onSurface);
    EXPECT_EQ(x, row.x);
    EXPECT_EQ(y, row.y);
    EXPECT_EQ(width, row.clampedWidth);
    EXPECT_EQ(height, row.clampedHeight);
  }
}

}  // namespace
}  // namespace graphics
}  // namespace tarvo
