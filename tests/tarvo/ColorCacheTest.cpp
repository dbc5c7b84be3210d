#include "tarvo/ColorCache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tarvo/Color4.h"

namespace tarvo {
namespace {

const uint32_t UNTOUCHED = 0x12345678;

// The texts a game makes for its shapes' colours: count distinct ones.
std::vector<std::string> shapeColors(size_t count) {
  std::vector<std::string> texts;
  for (size_t i = 0; i < count; ++i) {
    texts.push_back("rgba(" + std::to_string(i % 256) + "," + std::to_string(i / 256 % 256) + "," +
                    std::to_string(i * 7 % 256) + "," + std::to_string(0.5 + (i % 100) / 1000.0) + ")");
  }
  return texts;
}

TEST(ColorCacheTest, AnswersWhatTheParserAnswersFirstTimeAndAfter) {
  const std::string longColor = "rgba(  10  ,  20  ,  30  ,  0.5  )" + std::string(20, ' ');
  ASSERT_GT(longColor.size(), ColorCache::MAX_TEXT);
  const char* texts[] = {"red", "#0f0", "rgba(1,2,3,0.5)", "hsl(120, 50%, 50%)", "not a colour", "", "rgb(1,2",
                         longColor.c_str()};
  ColorCache cache;
  for (int round = 0; round < 2; ++round) {
    for (const char* text : texts) {
      SCOPED_TRACE(text);
      uint32_t expected = UNTOUCHED, got = UNTOUCHED;
      EXPECT_EQ(parseColorRGBA(text, expected), cache.parse(text, got));
      EXPECT_EQ(expected, got);
    }
  }
}

// Every frame a game sets the same few thousand colours: after the first
// frame none of them is parsed again, and each still reads as its own.
TEST(ColorCacheTest, ThousandsOfColoursAreParsedOnce) {
  for (size_t count : {1000u, 5000u}) {
    SCOPED_TRACE(count);
    const std::vector<std::string> texts = shapeColors(count);
    ColorCache cache;
    for (int frame = 0; frame < 3; ++frame) {
      for (const std::string& text : texts) {
        uint32_t expected = 0, got = UNTOUCHED;
        ASSERT_TRUE(parseColorRGBA(text, expected));
        ASSERT_TRUE(cache.parse(text, got));
        ASSERT_EQ(expected, got) << text;
      }
      EXPECT_EQ(count, cache.parseCount()) << "frame " << frame;
    }
  }
}

// Past its bound the cache starts again: the answers stay right and the
// texts are parsed anew, then kept again.
TEST(ColorCacheTest, MoreTextsThanItsBoundStillAnswerRight) {
  const std::vector<std::string> texts = shapeColors(ColorCache::MAX_ENTRIES + 500);
  ColorCache cache;
  for (int round = 0; round < 2; ++round) {
    for (const std::string& text : texts) {
      uint32_t expected = 0, got = UNTOUCHED;
      ASSERT_TRUE(parseColorRGBA(text, expected));
      ASSERT_TRUE(cache.parse(text, got));
      ASSERT_EQ(expected, got) << text;
    }
  }
  const size_t parsed = cache.parseCount();
  uint32_t got = 0;
  ASSERT_TRUE(cache.parse(texts.back(), got));
  EXPECT_EQ(parsed, cache.parseCount());
}

}  // namespace
}  // namespace tarvo
