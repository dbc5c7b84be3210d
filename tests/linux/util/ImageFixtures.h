// Tiny encoded pictures made in the tests with libpng, libjpeg and giflib
// directly, in layouts that the system's own encoders never write (grey,
// palettes, 16-bit samples, interlacing, CMYK, GIF frames), and helpers to
// read saved files.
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

// One frame of a GIF: its place on the logical screen and its colour
// indices, rows top first (giflib's encoder stores them in the four-pass
// order when interlaced is set).
struct GifFrame {
  int left = 0;
  int top = 0;
  int width = 1;
  int height = 1;
  bool interlaced = false;
  // -1 for none; otherwise written in a graphic control block.
  int transparentIndex = -1;
  Bytes indices;
};

struct GifLayout {
  int screenWidth = 1;
  int screenHeight = 1;
  // The global colour table: R, G, B per entry, a power of two entries.
  Bytes palette;
  std::vector<GifFrame> frames;
};

// The GIF file of layout; empty when giflib refuses it.
Bytes encodeGifFixture(const GifLayout& layout);

// A PNG signature and an IHDR chunk (RGBA, 8 bits) claiming the size, with
// a valid checksum, and nothing else.
Bytes pngHeaderClaiming(uint32_t width, uint32_t height);

// A progressive grey JPEG of width x height pixels, all of value 128, made
// byte by byte: a DC scan costing one bit a block, then acScans scans of
// the AC band each costing one bit a block. A 16384 x 16384 one takes
// 512 KiB, while libjpeg holds two bytes a pixel to decode it.
Bytes progressiveGreyJpeg(int width, int height, int acScans);

// The JPEG with the size in its frame header replaced.
Bytes withJpegSize(Bytes jpeg, uint16_t width, uint16_t height);

SPData dataOf(const Bytes& bytes);
Bytes readFile(const std::string& path);

}  // namespace testing
}  // namespace tarvo
