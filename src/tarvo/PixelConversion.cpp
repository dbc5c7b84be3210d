#include "tarvo/PixelConversion.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace tarvo {

namespace {

// The straight colour of one (colour, alpha) pair, by the rule the header
// states. The steps are kept apart so that each rounds to single precision.
uint8_t computeStraight(uint32_t colour, uint32_t alpha) {
  if (alpha == 0) return 0;
  const float step = 1.0f / 255.0f;
  const float premultiplied = static_cast<float>(colour) * step;
  const float coverage = static_cast<float>(alpha) * step;
  const float reciprocal = 1.0f / coverage;
  const float quotient = premultiplied * reciprocal;
  const float straight = quotient * 255.0f;
  if (!(straight < 255.0f)) return 255;
  return static_cast<uint8_t>(std::nearbyint(straight));
}

// The straight colour of every (alpha, colour) pair, 256 bytes an alpha,
// built on first use: a canvas of translucent pixels otherwise costs three
// divisions a pixel.
const uint8_t* straightTable() {
  static const std::unique_ptr<const uint8_t[]> table = [] {
    std::unique_ptr<uint8_t[]> built(new uint8_t[256 * 256]);
    for (uint32_t alpha = 0; alpha < 256; ++alpha) {
      for (uint32_t colour = 0; colour < 256; ++colour) built[alpha * 256 + colour] = computeStraight(colour, alpha);
    }
    return std::unique_ptr<const uint8_t[]>(built.release());
  }();
  return table.get();
}

// One pixel at a time; alpha 255 and 0 come out exact through the same
// arithmetic.
void premultiplyEach(const uint8_t* source, uint8_t* target, size_t pixelCount) {
  for (size_t i = 0; i < pixelCount; ++i, source += 4, target += 4) {
    const uint32_t alpha = source[3];
    const uint8_t red = premultipliedChannel(source[0], alpha);
    const uint8_t green = premultipliedChannel(source[1], alpha);
    const uint8_t blue = premultipliedChannel(source[2], alpha);
    target[0] = red;
    target[1] = green;
    target[2] = blue;
    target[3] = static_cast<uint8_t>(alpha);
  }
}

void unpremultiplyEach(const uint8_t* table, const uint8_t* source, uint8_t* target, size_t pixelCount) {
  for (size_t i = 0; i < pixelCount; ++i, source += 4, target += 4) {
    const uint32_t alpha = source[3];
    const uint8_t* straight = table + alpha * 256;
    const uint8_t red = straight[source[0]];
    const uint8_t green = straight[source[1]];
    const uint8_t blue = straight[source[2]];
    target[0] = red;
    target[1] = green;
    target[2] = blue;
    target[3] = static_cast<uint8_t>(alpha);
  }
}

bool allOpaque(const uint8_t* pixels) { return (pixels[3] & pixels[7] & pixels[11] & pixels[15]) == 255; }

bool allTransparent(const uint8_t* pixels) { return (pixels[3] | pixels[7] | pixels[11] | pixels[15]) == 0; }

bool allZero(const uint8_t* pixels) {
  uint64_t words[2];
  std::memcpy(words, pixels, sizeof words);
  return (words[0] | words[1]) == 0;
}

// Four pixels at a time: blocks of opaque pixels and of transparent ones,
// what games hold most, are copied or cleared whole (opaque ones left as
// they are in place). One loop for each case, so neither tests for it.
template <bool inPlace>
void premultiplyBlocks(const uint8_t* source, uint8_t* target, size_t blocks) {
  for (size_t block = 0; block < blocks; ++block, source += 16, target += 16) {
    if (allOpaque(source)) {
      if (!inPlace) std::memcpy(target, source, 16);
    } else if (allTransparent(source)) {
      std::memset(target, 0, 16);
    } else {
      premultiplyEach(source, target, 4);
    }
  }
}

// In place, four pixels at a time: blocks of opaque pixels and of
// transparent black (what a cleared canvas holds) stay as they are.
void unpremultiplyBlocks(const uint8_t* table, uint8_t* pixels, size_t blocks) {
  for (size_t block = 0; block < blocks; ++block, pixels += 16) {
    if (allOpaque(pixels) || allZero(pixels)) continue;
    unpremultiplyEach(table, pixels, pixels, 4);
  }
}

}  // namespace

uint8_t unpremultipliedChannel(uint8_t colour, uint8_t alpha) { return straightTable()[alpha * 256u + colour]; }

void premultiplyRGBA(const uint8_t* source, uint8_t* target, size_t pixelCount) {
  const size_t blocks = pixelCount / 4;
  if (source == target) {
    premultiplyBlocks<true>(source, target, blocks);
  } else {
    premultiplyBlocks<false>(source, target, blocks);
  }
  premultiplyEach(source + blocks * 16, target + blocks * 16, pixelCount - blocks * 4);
}

// Into another row, the row is copied whole first and converted in place:
// one copy of the row costs less than one for each block.

void unpremultiplyRGBA(const uint8_t* source, uint8_t* target, size_t pixelCount) {
  const uint8_t* table = straightTable();
  if (source != target) std::memcpy(target, source, pixelCount * 4);
  const size_t blocks = pixelCount / 4;
  unpremultiplyBlocks(table, target, blocks);
  unpremultiplyEach(table, target + blocks * 16, target + blocks * 16, pixelCount - blocks * 4);
}

void premultiplyLuminanceAlpha(uint8_t* pixels, size_t pixelCount) {
  for (size_t i = 0; i < pixelCount; ++i, pixels += 2) pixels[0] = premultipliedChannel(pixels[0], pixels[1]);
}

}  // namespace tarvo
