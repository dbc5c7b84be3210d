// PNG images read back by tests (screenshots, captures, encoded canvases,
// reference images), with libpng's simplified reader: 8-bit RGBA as stored
// (straight colour), top row first. The test program links libpng.
#pragma once

#include <png.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tarvo {
namespace testing {

struct PngPixels {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;
  // libpng's reason when the image could not be read (rgba is then empty).
  std::string error;
};

namespace png_read_detail {

// Finishes a read begun on image (begun is what the begin call answered).
inline PngPixels finish(png_image& image, bool begun) {
  PngPixels pixels;
  if (begun) {
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
      pixels.width = image.width;
      pixels.height = image.height;
      pixels.rgba = std::move(rgba);
      return pixels;
    }
  }
  pixels.error = image.message;
  png_image_free(&image);
  return pixels;
}

inline png_image emptyImage() {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  return image;
}

}  // namespace png_read_detail

// The PNG held in size bytes at data.
inline PngPixels readPngMemory(const void* data, size_t size) {
  png_image image = png_read_detail::emptyImage();
  return png_read_detail::finish(image, png_image_begin_read_from_memory(&image, data, size) != 0);
}

// The PNG file at path.
inline PngPixels readPngFile(const std::string& path) {
  png_image image = png_read_detail::emptyImage();
  return png_read_detail::finish(image, png_image_begin_read_from_file(&image, path.c_str()) != 0);
}

}  // namespace testing
}  // namespace tarvo
