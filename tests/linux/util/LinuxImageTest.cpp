/*
 * Checks how Image::fromPlatformImage turns cairo surfaces into RGBA images. The tests build
 * surfaces whose pixels are written by hand or drawn by cairo, convert them, and compare the
 * resulting bytes with literal values. Surfaces that cannot be converted must still give a
 * non-null LinuxImage, with zero size and null pixels. Direct pixel writes follow cairo's order:
 * flush, write, then mark dirty.
 */
#include "linux/util/LinuxImage.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "tarvo/Image.h"

namespace tarvo {
namespace util {
namespace {

typedef std::vector<uint8_t> Bytes;
typedef std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> Surface;

// The unique_ptr owns the surface and destroys it on scope exit. Cairo reports a failed creation
// through a non-null surface in an error state, so even a failure can be wrapped here and
// inspected with cairo_surface_status.
Surface imageSurface(cairo_format_t format, int width, int height) {
  return Surface(cairo_image_surface_create(format, width, height), cairo_surface_destroy);
}

// Writes the native-endian 32-bit words of row y.
void setWords(cairo_surface_t* surface, int y, const std::vector<uint32_t>& words) {
  // Cairo requires a flush before its pixel memory is touched directly and a dirty mark
  // afterwards, so that pending drawing or cached state does not hide the new bytes.
  cairo_surface_flush(surface);
  unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
  memcpy(row, words.data(), words.size() * sizeof(uint32_t));
  cairo_surface_mark_dirty(surface);
}

Bytes pixelsOf(const Image& image) {
  // Assumes rows of 4 bytes per pixel with no padding. Widening the width first keeps the whole
  // product in size_t arithmetic.
  const size_t size = static_cast<size_t>(image.getWidth()) * image.getHeight() * 4;
  return Bytes(image.getPixels(), image.getPixels() + size);
}

// A failing ASSERT_NE returns only from this helper, which protects the dereferences below but
// lets the calling loop go on to its next row.
void expectEmpty(const SPImage& image) {
  ASSERT_NE(image, nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<LinuxImage>(image), nullptr);
  EXPECT_EQ(image->getWidth(), 0);
  EXPECT_EQ(image->getHeight(), 0);
  EXPECT_EQ(image->getPixels(), nullptr);
}

TEST(LinuxImageTest, ConvertsImageSurfacesToPremultipliedRgba) {
  // Rows of 3 pixels: 12-byte rows for the 32-bit formats, and for A8 rows
  // padded to cairo's 4-byte stride, so every row start is taken from the
  // stride.
  Surface argb = imageSurface(CAIRO_FORMAT_ARGB32, 3, 2);
  // Half-transparent orange as cairo stores it, already premultiplied;
  // opaque blue; fully transparent.
  setWords(argb.get(), 0, {0x80643219u, 0xFF0000FFu, 0x00000000u});
  // The last word has blue 1 and alpha 1. It must come out as 0, 0, 1, 1, whereas undoing the
  // premultiplication would raise blue to 255.
  setWords(argb.get(), 1, {0xFF102030u, 0x40404040u, 0x01000001u});
  // The unused top byte of RGB24 words does not become alpha.
  Surface rgb = imageSurface(CAIRO_FORMAT_RGB24, 3, 2);
  setWords(rgb.get(), 0, {0x00102030u, 0x7F405060u, 0xFFFFFFFFu});
  setWords(rgb.get(), 1, {0x00000000u, 0x00FF0000u, 0x0000FF00u});
  Surface mask = imageSurface(CAIRO_FORMAT_A8, 3, 2);
  ASSERT_EQ(cairo_image_surface_get_stride(mask.get()), 4);
  cairo_surface_flush(mask.get());
  // Each row is three mask values and one padding byte. The padding is 9, a value absent from the
  // expected pixels, so a reader that ignores the stride is noticed.
  const unsigned char maskBytes[] = {0, 128, 255, 9, 64, 1, 200, 9};
  memcpy(cairo_image_surface_get_data(mask.get()), maskBytes, sizeof(maskBytes));
  cairo_surface_mark_dirty(mask.get());

  struct Row {
    const char* label;
    cairo_surface_t* surface;
    Bytes expected;
  };
  // Cairo's word holds alpha, red, green and blue from the top byte down, while the expected bytes
  // run red, green, blue, alpha. So 0x80643219 becomes 0x64, 0x32, 0x19, 0x80, which is 100, 50,
  // 25, 128.
  const Row rows[] = {
      {"ARGB32", argb.get(),
       {100, 50, 25, 128, 0, 0, 255, 255, 0, 0, 0, 0, 16, 32, 48, 255, 64, 64, 64, 64, 0, 0, 1, 1}},
      {"RGB24 is opaque", rgb.get(),
       {16, 32, 48, 255, 64, 80, 96, 255, 255, 255, 255, 255, 0, 0, 0, 255, 255, 0, 0, 255, 0, 255, 0, 255}},
      {"A8 is white with the mask's alpha", mask.get(),
       {0, 0, 0, 0, 128, 128, 128, 128, 255, 255, 255, 255, 64, 64, 64, 64, 1, 1, 1, 1, 200, 200, 200, 200}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    SPImage image = Image::fromPlatformImage(row.surface);
    ASSERT_NE(image, nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<LinuxImage>(image), nullptr);
    EXPECT_EQ(image->getWidth(), 3);
    EXPECT_EQ(image->getHeight(), 2);
    EXPECT_EQ(image->getBitsPerComponent(), 8);
    EXPECT_EQ(image->getFormat(), Image::IMAGE_FORMAT_JPEG);
    EXPECT_TRUE(image->hasAlphaChannel());
    EXPECT_TRUE(image->isPremultiplied());
    EXPECT_EQ(pixelsOf(*image), row.expected);
  }
}

TEST(LinuxImageTest, ReadsWhatCairoDrew) {
  Surface surface = imageSurface(CAIRO_FORMAT_ARGB32, 2, 1);
  cairo_t* cairo = cairo_create(surface.get());
  // Covers only the right-hand pixel, so the left one stays transparent black.
  cairo_rectangle(cairo, 1, 0, 1, 1);
  cairo_set_source_rgba(cairo, 1.0, 0.0, 0.0, 0.5);
  cairo_fill(cairo);
  cairo_destroy(cairo);
  SPImage image = Image::fromPlatformImage(surface.get());
  ASSERT_EQ(image->getWidth(), 2);
  // Red at half alpha, premultiplied: 255 x 0.5, rounded by cairo to 128.
  EXPECT_EQ(pixelsOf(*image), (Bytes{0, 0, 0, 0, 128, 0, 0, 128}));
}

TEST(LinuxImageTest, SurfacesWithoutUsablePixelsGiveAnEmptyImage) {
  Surface recording(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr), cairo_surface_destroy);
  Surface finished = imageSurface(CAIRO_FORMAT_ARGB32, 2, 2);
  cairo_surface_finish(finished.get());
  Surface failed = imageSurface(CAIRO_FORMAT_ARGB32, -1, 2);
  ASSERT_NE(cairo_surface_status(failed.get()), CAIRO_STATUS_SUCCESS);
  // A8 needs about one byte per pixel, which keeps a surface beyond the limit small. The status
  // check below shows that cairo itself accepts this width, so the empty result comes from the
  // conversion's own limit.
  Surface tooWide = imageSurface(CAIRO_FORMAT_A8, Image::MAX_DIMENSION + 1, 1);
  ASSERT_EQ(cairo_surface_status(tooWide.get()), CAIRO_STATUS_SUCCESS);
  Surface tooHigh = imageSurface(CAIRO_FORMAT_A8, 1, Image::MAX_DIMENSION + 1);
  Surface empty = imageSurface(CAIRO_FORMAT_ARGB32, 0, 0);
  Surface rgb565 = imageSurface(CAIRO_FORMAT_RGB16_565, 2, 2);

  struct Row {
    const char* label;
    cairo_surface_t* surface;
  };
  const Row rows[] = {
      {"null", nullptr},
      {"recording surface", recording.get()},
      {"finished surface", finished.get()},
      {"surface in error", failed.get()},
      {"one pixel too wide", tooWide.get()},
      {"one pixel too high", tooHigh.get()},
      {"0 x 0", empty.get()},
      {"unconverted pixel format", rgb565.get()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    expectEmpty(Image::fromPlatformImage(row.surface));
  }
}

}  // namespace
}  // namespace util
}  // namespace tarvo
