// The pixels of PNG files that the host wrote (screenshots, captures).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "PngRead.h"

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
  const PngPixels image = readPngFile(file);
  if (image.rgba.empty()) return {};
  width = image.width;
  std::vector<Pixel> pixels;
  const std::vector<uint8_t>& rgba = image.rgba;
  for (size_t i = 0; i < rgba.size(); i += 4) pixels.push_back(Pixel{rgba[i], rgba[i + 1], rgba[i + 2]});
  return pixels;
}

}  // namespace testing
}  // namespace tarvo
