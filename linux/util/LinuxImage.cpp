#include "linux/util/LinuxImage.h"

#include <cairo.h>

#include <cstring>
#include <new>

#include "tarvo/Log.h"

namespace tarvo {
namespace util {

namespace {

// cairo keeps the data pointer of a finished image surface although the
// pixels behind it are freed, and has no query for the finished state; it
// does refuse to make a similar image for a finished surface, which leaves
// the surface itself untouched.
bool isUsable(cairo_surface_t* surface) {
  cairo_surface_t* probe = cairo_surface_create_similar_image(surface, CAIRO_FORMAT_A8, 0, 0);
  const bool usable = cairo_surface_status(probe) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(probe);
  return usable;
}

// Fills bitmap from the surface as LinuxImage.h describes; false, with
// bitmap untouched, when the surface gives no pixels.
bool readSurface(cairo_surface_t* surface, ImageBitmap& bitmap) {
  if (surface == nullptr) return false;
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    VREK_LOG_WARNING("Cannot read a cairo surface in error: %s",
                     cairo_status_to_string(cairo_surface_status(surface)));
    return false;
  }
  if (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) {
    VREK_LOG_WARNING("Cannot read a cairo surface of type %d: only image surfaces hold pixels.",
                     static_cast<int>(cairo_surface_get_type(surface)));
    return false;
  }
  if (!isUsable(surface)) {
    VREK_LOG_WARNING("Cannot read a finished cairo surface.");
    return false;
  }
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const cairo_format_t format = cairo_image_surface_get_format(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  if (data == nullptr || width <= 0 || height <= 0) {
    VREK_LOG_WARNING("Cannot read a cairo image surface of %dx%d without pixel data.", width, height);
    return false;
  }
  if (width > Image::MAX_DIMENSION || height > Image::MAX_DIMENSION) {
    VREK_LOG_WARNING("Refused a cairo image surface of %dx%d: a side is above %d.", width, height,
                     Image::MAX_DIMENSION);
    return false;
  }
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24 && format != CAIRO_FORMAT_A8) {
    VREK_LOG_WARNING("Cannot read a cairo image surface of pixel format %d.", static_cast<int>(format));
    return false;
  }
  std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[static_cast<size_t>(width) * height * 4]);
  if (!pixels) {
    VREK_LOG_WARNING("No memory for the pixels of a cairo image surface of %dx%d.", width, height);
    return false;
  }
  uint8_t* to = pixels.get();
  for (int y = 0; y < height; ++y) {
    const unsigned char* row = data + static_cast<size_t>(y) * stride;
    for (int x = 0; x < width; ++x, to += 4) {
      if (format == CAIRO_FORMAT_A8) {
        to[0] = to[1] = to[2] = to[3] = row[x];
        continue;
      }
      uint32_t word;
      memcpy(&word, row + static_cast<size_t>(x) * 4, sizeof(word));
      to[0] = static_cast<uint8_t>(word >> 16);
      to[1] = static_cast<uint8_t>(word >> 8);
      to[2] = static_cast<uint8_t>(word);
      to[3] = format == CAIRO_FORMAT_ARGB32 ? static_cast<uint8_t>(word >> 24) : 255;
    }
  }
  bitmap.pixels = std::move(pixels);
  bitmap.width = width;
  bitmap.height = height;
  return true;
}

}  // namespace

LinuxImage::LinuxImage() {}

LinuxImage::~LinuxImage() {}

}  // namespace util

SPImage Image::fromPlatformImage(cairo_surface_t* surface) {
  SPImage image = std::make_shared<util::LinuxImage>();
  ImageBitmap bitmap;
  if (util::readSurface(surface, bitmap)) image->takeBitmap(bitmap);
  return image;
}

}  // namespace tarvo
