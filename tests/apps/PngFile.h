// The pixels of PNG files that the host wrote (screenshots, captures), read
// with libpng.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tarvo {
namespace testing {

struct Pixel {
  int r;
  int g;
  int b;
};

// The pixels of a PNG file, top row first, and its width; empty when it
// cannot be read.
inline std::vector<Pixel> pngPixels(const std::string& file, uint32_t& width) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) return {};
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return {};
  }
  width = image.width;
  std::vector<Pixel> pixels;
  for (size_t i = 0; i < rgba.size(); i += 4) pixels.push_back(Pixel{rgba[i], rgba[i + 1], rgba[i + 2]});
  return pixels;
}

}  // namespace testing
}  // namespace tarvo
