#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tarvo {

// Colour texts with their parse (parseColorRGBA), so that a program that sets
// the same colour texts again and again (a game setting a style per shape,
// every frame) parses each text once. Texts refused as colours are kept as
// well. The table grows with the number of distinct texts up to MAX_ENTRIES;
// a text past that empties it and starts again, so its memory stays bounded
// whatever texts come. Texts longer than MAX_TEXT are parsed every time. A
// hit allocates nothing. Not thread-safe: one cache per user.
class ColorCache {
 public:
  static constexpr size_t MAX_TEXT = 47;
  static constexpr size_t MAX_ENTRIES = 8192;

  // As parseColorRGBA: true with packed set (0xRRGGBBAA) when text is a
  // colour, false with packed untouched when it is not.
  bool parse(std::string_view text, uint32_t& packed);

  // The number of texts parsed rather than answered from the table.
  size_t parseCount() const { return parses; }

 private:
  struct Slot {
    uint32_t hash = 0;
    uint32_t packed = 0;
    uint8_t length = 0;
    bool used = false;
    bool parses = false;
    char text[MAX_TEXT];
  };

  // The slot that holds text, or the free slot where it belongs.
  Slot& find(std::string_view text, uint32_t hash);
  void grow();

  std::vector<Slot> slots;  // a power of two long, at most half used
  size_t entries = 0;
  size_t parses = 0;
};

}  // namespace tarvo
