// Tiny encoded pictures made in the tests with libpng and libjpeg directly,
// in layouts that the system's own encoders never write (grey, palettes,
// 16-bit samples, interlacing, CMYK), and helpers to read saved files.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tarvo/Data.h"

namespace tarvo {
namespace testing {

typedef std::vector<uint8_t> Bytes;

struct PngLayout {
  int width = 1;
  int height = 1;
  int colorType = PNG_COLOR_TYPE_RGBA;
  int bitDepth = 8;
  bool interlaced = false;
  // Rows as PNG stores them: packed below 8 bits, big-endian at 16 bits.
  Bytes samples;
  std::vector<png_color> palette;
  Bytes transparency;
};

// The PNG file of layout; empty when libpng refuses it.
Bytes encodePngFixture(const PngLayout& layout);

// A JPEG file of width x height pixels of components 1 (grey), 3 (RGB) or
// 4 (CMYK, stored as given, with the Adobe marker) bytes each.
Bytes encodeJpegFixture(int width, int height, int components, const Bytes& samples);

// A PNG signature and an IHDR chunk (RGBA, 8 bits) claiming the size, with
// a valid checksum, and nothing else.
Bytes pngHeaderClaiming(uint32_t width, uint32_t height);

// The JPEG with the size in its frame header replaced.
Bytes withJpegSize(Bytes jpeg, uint16_t width, uint16_t height);

SPData dataOf(const Bytes& bytes);
Bytes readFile(const std::string& path);

}  // namespace testing
}  // namespace tarvo
