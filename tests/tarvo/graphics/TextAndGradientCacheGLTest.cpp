// The text and gradient texture caches with a headless OpenGL ES context and
// the real Linux font manager: rendering once per key, first-in-first-out
// eviction by exact key, capacity changes, where a run's texture is placed
// (and where its ink lands) for each alignment and baseline, and the texels
// a gradient texture uploads (read back through a framebuffer).
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "TemporaryFolder.h"
#include "gl/GLTest.h"
#include "linux/TestApplication.h"
#include "linux/io/LinuxFileSystem.h"
#include "linux/util/LinuxFontManager.h"
#include "tarvo/Data.h"
#include "tarvo/Font.h"
#include "tarvo/framework/Application.h"
#include "tarvo/graphics/GradientTextureCache.h"
#include "tarvo/graphics/TextAtlas.h"
#include "tarvo/graphics/TextTextureCache.h"
#include "tarvo/graphics/Texture2D.h"
#include "tarvo/graphics/gles2/Device.h"
#include "tarvo/io/AbstractFileSystem.h"
#include "tarvo/util/PageFonts.h"

namespace tarvo {
namespace graphics {
namespace {

using tarvo::testing::GLTest;
using tarvo::testing::Pixels;
using tarvo::testing::RGBA;
typedef GraphicsContext GC;

class FontApplication : public tarvo::testing::TestApplication {
 public:
  void setFontManager(const util::SPFontManager& service) { fontManager = service; }
  void setGLContext(const util::SPGLContext& context) { glContext = context; }
};

// Each test draws with the graphics device of its GL context, so it starts
// with empty caches of the default capacities; it empties them again and
// lets the device go while its GL context is current, so that no texture
// outlives the context it was made in.
class TextAndGradientCacheGLTest : public GLTest {
 protected:
  TextAndGradientCacheGLTest() : GLTest(4, 4) {}

  void SetUp() override {
    GLTest::SetUp();
    application->setFontManager(std::make_shared<util::LinuxFontManager>());
    framework::Application::setInstance(application);
    device = gles2::Device::forGLContext(context);
  }

  void TearDown() override {
    TextTextureCache::clearTextCache();
    GradientTextureCache::clear();
    device.reset();
    framework::Application::setInstance(framework::SPApplication());
    GLTest::TearDown();
  }

  SPTextureFrame text(const std::string& run, float strokeWidth = 0) {
    return TextTextureCache::getTextFrame(run, font, strokeWidth);
  }

  Pixels readTexture(const Texture2D& texture) {
    return GLTest::readTexture(texture.getName(), static_cast<int32_t>(texture.getPixelsWide()),
                               static_cast<int32_t>(texture.getPixelsHigh()));
  }

  // Ends the GL context and makes a new one (the application's is none in
  // between), then fills strangers with 1 x 1 textures of the new context,
  // of texel STRANGER_TEXEL, until one of oldNames is met again.
  void replaceGLContext(const std::vector<GLuint>& oldNames, std::vector<SPTexture2D>& strangers) {
    application->setGLContext(util::SPGLContext());
    context.reset();
    context = util::LinuxGLContext::newHeadless(width, height);
    const GLuint highest = *std::max_element(oldNames.begin(), oldNames.end());
    bool namesMet = false;
    for (GLuint name = 0; name < highest && strangers.size() < 256;) {
      strangers.push_back(std::make_shared<Texture2D>());
      ASSERT_TRUE(strangers.back()->initWithData(STRANGER_TEXEL, Texture2D::RGBA8888, 1, 1, Dimension2D(1, 1)));
      name = strangers.back()->getName();
      namesMet = namesMet || std::find(oldNames.begin(), oldNames.end(), name) != oldNames.end();
    }
    EXPECT_TRUE(namesMet) << "the new context reuses the old names";
  }

  // Every stranger is still a texture of the new context with its texel.
  void expectStrangersKept(const std::vector<SPTexture2D>& strangers) {
    for (const SPTexture2D& stranger : strangers) {
      EXPECT_TRUE(glIsTexture(stranger->getName())) << stranger->getName();
      EXPECT_EQ(readTexture(*stranger).at(0, 0), RGBA(STRANGER_TEXEL[0], STRANGER_TEXEL[1], STRANGER_TEXEL[2],
                                                      STRANGER_TEXEL[3]))
          << stranger->getName();
    }
  }

  static constexpr uint8_t STRANGER_TEXEL[4] = {10, 20, 30, 255};

  const std::shared_ptr<FontApplication> application = std::make_shared<FontApplication>();
  std::shared_ptr<gles2::Device> device;
  const SPFont font = std::make_shared<Font>("DejaVu Sans", 0, 20);
};

TEST_F(TextAndGradientCacheGLTest, TextRunIsRenderedOncePerKey) {
  const SPTextureFrame fill = text("Hi");
  ASSERT_NE(fill, nullptr);
  EXPECT_GT(fill->getRect().width, 0.0f);
  EXPECT_GE(fill->getRect().height, 20.0f);

  EXPECT_EQ(text("Hi"), fill) << "a hit";
  EXPECT_EQ(TextTextureCache::getTextFrame("Hi", std::make_shared<Font>("DejaVu Sans", 0, 20.001f), 0), fill)
      << "sizes below two decimals share the key";
  const SPTextureFrame stroke = text("Hi", 1);
  EXPECT_NE(stroke, fill) << "a stroke is a separate run";
  EXPECT_EQ(text("Hi", 1), stroke);
  EXPECT_NE(text("Hi ", 0), fill);
  EXPECT_EQ(TextTextureCache::getSize(), 3u);
}

// The current page as the page runtime answers it: a slot of fonts each.
util::PageFonts::Slot* currentPage = nullptr;
util::PageFonts::Slot* currentPageFonts() { return currentPage; }

// Two pages draw the same run in the same font text on one GL context: the
// page that registered the family gets it in its font, the other in the
// fallback, whichever drew first, and each finds its own run again.
TEST_F(TextAndGradientCacheGLTest, APageWithItsOwnFontsHasItsOwnRuns) {
  std::string base;
  ASSERT_NO_FATAL_FAILURE(base = testing::makeTemporaryFolder("mirethjs-text-pages"));
  // The file system makes its data folder under XDG_DATA_HOME when built.
  const char* savedDataHome = std::getenv("XDG_DATA_HOME");
  const std::string dataHome = savedDataHome != nullptr ? savedDataHome : "";
  setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
  const auto files = std::make_shared<io::LinuxFileSystem>("text-pages-test");
  files->setStoragePath(io::FileSystem::INTERNAL_STORAGE, base + "/internal");
  std::ifstream stream("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty()) << "fonts-dejavu-core is not installed";
  files->saveFile(io::FileSystem::INTERNAL_STORAGE, "mono.ttf",
                  std::make_shared<Data>(bytes.data(), static_cast<uint32_t>(bytes.size()), true));
  application->setFileSystem(files);
  util::PageFonts::setSource(&currentPageFonts);

  util::PageFonts::Slot first;
  util::PageFonts::Slot second;
  // Each page parses its own fonts.
  const SPFont firstFont = std::make_shared<Font>("Page Only Face", 0, 20);
  const SPFont secondFont = std::make_shared<Font>("Page Only Face", 0, 20);
  currentPage = &second;
  const SPTextureFrame fallback = TextTextureCache::getTextFrame("iiii", secondFont, 0);
  currentPage = &first;
  ASSERT_TRUE(application->getFontManager()->loadFont(io::FileSystem::INTERNAL_STORAGE, "mono.ttf", "Page Only Face"));
  const SPTextureFrame own = TextTextureCache::getTextFrame("iiii", firstFont, 0);
  currentPage = &second;
  const SPTextureFrame otherAgain = TextTextureCache::getTextFrame("iiii", secondFont, 0);
  currentPage = &first;
  const SPTextureFrame ownAgain = TextTextureCache::getTextFrame("iiii", firstFont, 0);
  const bool cachedInFirst = TextTextureCache::isCached(TextTextureCache::makeKey(0, "iiii", *firstFont));
  currentPage = nullptr;
  util::PageFonts::setSource(nullptr);
  application->setFileSystem(io::SPFileSystem());
  if (savedDataHome != nullptr) {
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
  io::AbstractFileSystem::deletePath(base);

  ASSERT_TRUE(fallback && own);
  EXPECT_GT(own->getRect().width, fallback->getRect().width) << "monospaced i are wider";
  EXPECT_EQ(otherAgain, fallback);
  EXPECT_EQ(ownAgain, own);
  EXPECT_TRUE(cachedInFirst);
  EXPECT_EQ(TextTextureCache::getSize(), 2u);
}

TEST_F(TextAndGradientCacheGLTest, TextCacheEvictsTheOldestFirstInsertion) {
  TextTextureCache::setTextCacheSize(2);
  const SPTextureFrame a = text("a");
  const SPTextureFrame b = text("b");
  EXPECT_EQ(text("a"), a) << "a hit does not refresh a";
  const SPTextureFrame c = text("c");
  EXPECT_EQ(TextTextureCache::getSize(), 2u);
  EXPECT_EQ(text("b"), b);
  EXPECT_EQ(text("c"), c);
  EXPECT_FALSE(TextTextureCache::isCached(TextTextureCache::makeKey(0, "a", *font)))
      << "a, the oldest insertion, left the cache";
  EXPECT_TRUE(TextTextureCache::isCached(TextTextureCache::makeKey(0, "b", *font)));
}

// A page that draws more distinct runs than the cache holds gets each run
// rendered once: an evicted run comes back from the retained runs (the same
// texture) and enters the cache as a new entry, evicting the oldest one.
TEST_F(TextAndGradientCacheGLTest, EvictedRunsAreNotRenderedAgain) {
  TextTextureCache::setTextCacheSize(2);
  const SPTextureFrame a = text("a");
  const SPTextureFrame b = text("b");
  text("c");
  const uint64_t retained = TextTextureCache::getRetainedBytes();
  EXPECT_GT(retained, 0u);
  EXPECT_EQ(text("a"), a) << "a was evicted but not rendered again";
  EXPECT_EQ(TextTextureCache::getRetainedBytes(), retained) << "nothing new was rendered";
  EXPECT_EQ(TextTextureCache::getSize(), 2u);
  EXPECT_FALSE(TextTextureCache::isCached(TextTextureCache::makeKey(0, "b", *font)))
      << "a re-entered as the newest entry and evicted b";
  EXPECT_EQ(text("b"), b);

  // A web font that loads clears both: runs render again.
  TextTextureCache::clearTextCache();
  EXPECT_EQ(TextTextureCache::getRetainedBytes(), 0u);
  EXPECT_NE(text("a"), a);
}

// The retained runs stay within their memory budget, dropping the least
// recently used run first.
TEST_F(TextAndGradientCacheGLTest, RetainedRunsStayWithinTheirBudget) {
  TextTextureCache::setTextCacheSize(1);
  const SPFont large = std::make_shared<Font>("DejaVu Sans", 0, 200);
  const uint64_t before = TextTextureCache::getRetainedBytes();
  const SPTextureFrame first = TextTextureCache::getTextFrame("first run", large, 0);
  const uint64_t runBytes = TextTextureCache::getRetainedBytes() - before;
  const uint64_t fitting = TextTextureCache::RETAINED_BYTES / runBytes;
  ASSERT_GE(fitting, 1u);
  ASSERT_LT(fitting, 200u) << "the runs are too small to fill the budget quickly";
  for (uint64_t i = 0; i <= fitting + 1; ++i) {
    TextTextureCache::getTextFrame("first run" + std::to_string(i % 10) + std::string(i / 10, '.'), large, 0);
    EXPECT_LE(TextTextureCache::getRetainedBytes(), TextTextureCache::RETAINED_BYTES);
  }
  EXPECT_NE(TextTextureCache::getTextFrame("first run", large, 0), first)
      << "the least recently used run was dropped and rendered again";
}

// Runs of ordinary size share atlas pages; a run taller than a page takes
// gets a texture of its own, the frame over its whole content.
TEST_F(TextAndGradientCacheGLTest, RunsShareAtlasPagesUnlessTooLarge) {
  const SPTextureFrame a = text("a");
  const SPTextureFrame b = text("b");
  EXPECT_EQ(a->getTexture(), b->getTexture());
  EXPECT_NE(a->getRect().x, b->getRect().x);

  const SPFont huge = std::make_shared<Font>("DejaVu Sans", 0, TextAtlas::MAX_RUN_HEIGHT + 10.0f);
  const SPTextureFrame large = TextTextureCache::getTextFrame("H", huge, 0);
  ASSERT_NE(large, nullptr);
  EXPECT_NE(large->getTexture(), a->getTexture());
  EXPECT_EQ(large->getRect().x, 0.0f);
  EXPECT_EQ(large->getRect().y, 0.0f);
  EXPECT_EQ(large->getRect().width, large->getTexture()->getContentSize().width);
  EXPECT_EQ(large->getRect().height, large->getTexture()->getContentSize().height);
  EXPECT_GT(large->getRect().height, static_cast<float>(TextAtlas::MAX_RUN_HEIGHT));
  EXPECT_EQ(large->getTexture()->getDescription().rfind("STRING ", 0), 0u) << large->getTexture()->getDescription();
}

TEST_F(TextAndGradientCacheGLTest, TextCacheSizeAndClear) {
  const SPTextureFrame a = text("a");
  text("b");
  TextTextureCache::setTextCacheSize(50);
  EXPECT_EQ(TextTextureCache::getCapacity(), 50u);
  EXPECT_EQ(TextTextureCache::getSize(), 2u) << "a capacity that grows keeps the entries";
  EXPECT_EQ(text("a"), a);

  TextTextureCache::setTextCacheSize(10);
  EXPECT_EQ(TextTextureCache::getCapacity(), 10u);
  EXPECT_EQ(TextTextureCache::getSize(), 0u) << "a smaller capacity empties the cache";

  // Growing keeps the order of first insertion: d evicts a, not b.
  TextTextureCache::setTextCacheSize(2);
  text("a");
  const SPTextureFrame second = text("b");
  TextTextureCache::setTextCacheSize(3);
  text("c");
  text("d");
  EXPECT_EQ(text("b"), second);
  EXPECT_TRUE(TextTextureCache::isCached(TextTextureCache::makeKey(0, "b", *font)));
  EXPECT_FALSE(TextTextureCache::isCached(TextTextureCache::makeKey(0, "a", *font)));

  TextTextureCache::clearTextCache();
  EXPECT_EQ(TextTextureCache::getSize(), 0u);
  EXPECT_EQ(TextTextureCache::getCapacity(), 3u);
}

TEST_F(TextAndGradientCacheGLTest, UnrenderableTextIsCachedAsAnEmptyTexture) {
  const SPTextureFrame empty = text("");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->getTexture()->getName(), 0u);
  EXPECT_EQ(empty->getRect().width, 0.0f);
  EXPECT_EQ(text(""), empty);
}

// The texture rows and columns of a frame's content that hold ink.
// Whether part is a frame over the texels of whole (drawText hands out the
// part of a run that holds its ink).
bool isPartOf(const SPTextureFrame& part, const SPTextureFrame& whole) {
  if (!part || !whole || part->getTexture() != whole->getTexture()) return false;
  const Rect& p = part->getRect();
  const Rect& w = whole->getRect();
  return p.x >= w.x && p.y >= w.y && p.x + p.width <= w.x + w.width && p.y + p.height <= w.y + w.height;
}

struct InkBox {
  int left = -1;
  int right = -1;
  int bottom = -1;
};

// The ink of the frame's rectangle, counted from its top-left corner.
InkBox inkBox(const Pixels& texels, const Rect& content) {
  InkBox box;
  const int left = static_cast<int>(content.x);
  const int top = static_cast<int>(content.y);
  for (int y = 0; y < static_cast<int>(content.height); ++y) {
    for (int x = 0; x < static_cast<int>(content.width); ++x) {
      if (texels.at(left + x, top + y).a < 128) continue;
      if (box.left < 0 || x < box.left) box.left = x;
      if (x > box.right) box.right = x;
      if (y > box.bottom) box.bottom = y;
    }
  }
  return box;
}

TEST_F(TextAndGradientCacheGLTest, TextIsPlacedForEachAlignmentAndBaseline) {
  const FontMetrics& metrics = font->getFontMetrics();
  ASSERT_LT(metrics.descender, 0.0f);
  const float x = 200;
  const float y = 100;
  struct Row {
    const char* label;
    int32_t baseline;
    int32_t align;
    // The expected corner as fractions: left = x - widthShare x w, top = y +
    // the baseline's offset in halves of h, s, xHeight and the descender.
    float widthShare;
    float heights;
    float sizes;
    float xHeights;
    float descenders;
  };
  const Row rows[] = {
      {"start, alphabetic", GC::TEXT_BASELINE_ALPHABETIC, GC::TEXT_ALIGN_START, 0, -1, -1, 0, -2},
      {"left, top", GC::TEXT_BASELINE_TOP, GC::TEXT_ALIGN_LEFT, 0, -1, 1, 0, 0},
      {"end, hanging", GC::TEXT_BASELINE_HANGING, GC::TEXT_ALIGN_END, 1, -1, 0, 1, 0},
      {"right, middle", GC::TEXT_BASELINE_MIDDLE, GC::TEXT_ALIGN_RIGHT, 1, -1, 0, 0, 0},
      {"center, ideographic", GC::TEXT_BASELINE_IDEOGRAPHIC, GC::TEXT_ALIGN_CENTER, 0.5f, -1, -1, 0, -2},
      {"center, bottom", GC::TEXT_BASELINE_BOTTOM, GC::TEXT_ALIGN_CENTER, 0.5f, -1, -1, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    SPTextureFrame drawn;
    Point2D topLeft;
    bool stroked = true;
    TextTextureCache::drawText("HH", font, static_cast<GC::TextBaseline>(row.baseline),
                               static_cast<GC::TextAlign>(row.align), x, y, 0,
                               [&](const SPTextureFrame& frame, const Point2D& corner, bool stroke) {
                                 drawn = frame;
                                 topLeft = corner;
                                 stroked = stroke;
                               });
    // The ink part of the run is drawn at its place inside the whole run.
    const SPTextureFrame whole = text("HH");
    ASSERT_TRUE(isPartOf(drawn, whole));
    EXPECT_FALSE(stroked);
    topLeft.x -= drawn->getRect().x - whole->getRect().x;
    topLeft.y -= drawn->getRect().y - whole->getRect().y;
    const Dimension2D size(whole->getRect().width, whole->getRect().height);
    EXPECT_FLOAT_EQ(topLeft.x, x - row.widthShare * size.width);
    EXPECT_NEAR(topLeft.y,
                y + (row.heights * size.height + row.sizes * font->getSize() + row.xHeights * metrics.xHeight +
                     row.descenders * metrics.descender) /
                        2,
                1e-4);
  }

  // Where the ink of "HH" (no descenders) lands: its baseline within half
  // the texture's height above the font's size of y at the alphabetic
  // baseline, and its left edge, right edge or middle within a glyph's side
  // bearing of x.
  const SPTextureFrame frame = text("HH");
  const Dimension2D size(frame->getRect().width, frame->getRect().height);
  const InkBox ink = inkBox(readTexture(*frame->getTexture()), frame->getRect());
  ASSERT_GE(ink.left, 0);
  const Point2D alphabetic = TextTextureCache::getTextTopLeft(size, metrics, font->getSize(),
                                                              GC::TEXT_BASELINE_ALPHABETIC, GC::TEXT_ALIGN_START, x, y);
  EXPECT_NEAR(alphabetic.y + ink.bottom + 1, y, (size.height - font->getSize()) / 2 + 1);
  EXPECT_NEAR(alphabetic.x + ink.left, x, 3);
  const Point2D right = TextTextureCache::getTextTopLeft(size, metrics, font->getSize(),
                                                         GC::TEXT_BASELINE_ALPHABETIC, GC::TEXT_ALIGN_RIGHT, x, y);
  EXPECT_NEAR(right.x + ink.right + 1, x, 3);
  const Point2D center = TextTextureCache::getTextTopLeft(size, metrics, font->getSize(),
                                                          GC::TEXT_BASELINE_ALPHABETIC, GC::TEXT_ALIGN_CENTER, x, y);
  EXPECT_NEAR(center.x + (ink.left + ink.right + 1) / 2.0f, x, 2);
}

TEST_F(TextAndGradientCacheGLTest, StrokedTextIsDrawnInTheStrokeStyle) {
  bool stroked = false;
  SPTextureFrame drawn;
  TextTextureCache::drawText("Hi", font, GC::TEXT_BASELINE_ALPHABETIC, GC::TEXT_ALIGN_START, 0, 0, 2,
                             [&](const SPTextureFrame& frame, const Point2D&, bool stroke) {
                               drawn = frame;
                               stroked = stroke;
                             });
  EXPECT_TRUE(stroked);
  EXPECT_TRUE(isPartOf(drawn, text("Hi", 2)));
  EXPECT_FALSE(isPartOf(drawn, text("Hi", 0)));
}

Gradient redToBlue(const Point2D& start, const Point2D& end) {
  Gradient gradient(start, end);
  gradient.addColorStop(0, Color4<float>(1, 0, 0, 1));
  gradient.addColorStop(1, Color4<float>(0, 0, 1, 1));
  return gradient;
}

// Filled runs are assembled from glyphs rasterised once per font, size and
// sub-pixel offset. The runs below (kerned pairs whose edges share pixels,
// repeated glyphs at many offsets, fonts at fractional sizes, a stroke) are
// compared with the texels the whole-run rasteriser gave them, stacked in
// one reference image, with no tolerance: a glyph drawn from its cache must
// give the pixels rasterising it in place gives. Each run is asked for
// twice with the glyph caches warm in between, once cold and once after
// other runs have put its glyphs at other offsets.
TEST_F(TextAndGradientCacheGLTest, RunsFromCachedGlyphsKeepTheirReferencePixels) {
  struct Run {
    const char* family;
    float size;
    const char* text;
    float strokeWidth;
  };
  const Run runs[] = {
      {"DejaVu Sans", 20, "AVAWAy Tj", 0},
      {"DejaVu Sans", 13.5f, "Score 01234567", 0},
      {"DejaVu Serif", 11.25f, "1111111111111111", 0},
      {"DejaVu Sans Mono", 17, "fi=>|ff", 0},
      {"DejaVu Serif", 16, "Ww 42", 1.5f},
  };
  const int32_t side = MAX_REFERENCE_SIZE;
  auto render = [&]() {
    Pixels stacked;
    stacked.width = side;
    stacked.height = side;
    stacked.rgba.assign(static_cast<size_t>(side) * side * 4, 0);
    int32_t top = 0;
    for (const Run& run : runs) {
      const SPFont runFont = std::make_shared<Font>(run.family, 0, run.size);
      const SPTextureFrame frame = TextTextureCache::getTextFrame(run.text, runFont, run.strokeWidth);
      if (!frame) {
        ADD_FAILURE() << run.text << " was not rendered";
        return stacked;
      }
      const Rect& rect = frame->getRect();
      const Pixels texels = readTexture(*frame->getTexture());
      const int32_t width = static_cast<int32_t>(rect.width);
      const int32_t height = static_cast<int32_t>(rect.height);
      EXPECT_LE(width, side) << run.text;
      EXPECT_LE(top + height, side) << run.text;
      for (int32_t y = 0; y < height && top + y < side; ++y) {
        for (int32_t x = 0; x < width && x < side; ++x) {
          const size_t from =
              (static_cast<size_t>(rect.y + y) * static_cast<size_t>(texels.width) + static_cast<size_t>(rect.x + x)) *
              4;
          std::copy_n(&texels.rgba[from], 4, &stacked.rgba[(static_cast<size_t>(top + y) * side + x) * 4]);
        }
      }
      top += height;
    }
    return stacked;
  };
  EXPECT_TRUE(matchesReference(render(), "text-runs", 0)) << "cold";

  // The same glyphs at other offsets and in other company, then the runs
  // again from the warm caches.
  TextTextureCache::clearTextCache();
  for (const Run& run : runs) {
    const SPFont runFont = std::make_shared<Font>(run.family, 0, run.size);
    for (const char* other : {" 1", "  1", "x1", "AV", "TAj", "9876543210 ", "f1i"}) {
      TextTextureCache::getTextFrame(std::string(other) + run.text, runFont, run.strokeWidth);
    }
  }
  TextTextureCache::clearTextCache();
  EXPECT_TRUE(matchesReference(render(), "text-runs", 0)) << "warm";
}

// A GL context made anew, announced to the device of the context current on
// the thread, or ended before its own device goes (the new context then has
// a device of its own): the text textures of the old context (an atlas page
// and a run with a texture of its own) are forgotten, not deleted, since by
// then their names name textures of the new context; runs are rendered
// again there.
TEST_F(TextAndGradientCacheGLTest, ContextResetForgetsTextTexturesWithoutDeletingTheNewContextsTextures) {
  struct Row {
    const char* label;
    bool announced;  // GraphicsContext::notifyContextReset, else the context ends before its device
  } rows[] = {{"reset announced", true}, {"GL context ended before its device", false}};
  const SPFont huge = std::make_shared<Font>("DejaVu Sans", 0, TextAtlas::MAX_RUN_HEIGHT + 10.0f);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    device = gles2::Device::forGLContext(row.announced ? util::SPGLContext() : util::SPGLContext(context));
    std::shared_ptr<gles2::Device> old = device;
    SPTextureFrame onPage = text("old run");
    SPTextureFrame ownTexture = TextTextureCache::getTextFrame("H", huge, 0);
    ASSERT_TRUE(onPage && ownTexture);
    const GLuint pageName = onPage->getTexture()->getName();
    const GLuint ownName = ownTexture->getTexture()->getName();
    ASSERT_NE(pageName, 0u);
    ASSERT_NE(ownName, 0u);

    std::vector<SPTexture2D> strangers;
    ASSERT_NO_FATAL_FAILURE(replaceGLContext({pageName, ownName}, strangers));

    if (row.announced) {
      GC::notifyContextReset();
    } else {
      device = gles2::Device::forGLContext(context);
      EXPECT_NE(device, old) << "the new context has a device of its own";
      EXPECT_TRUE(old->isGLContextGone());
    }
    old.reset();
    const SPTextureFrame fresh = text("new run");
    ASSERT_TRUE(fresh);
    EXPECT_EQ(onPage->getTexture()->getName(), 0u);
    EXPECT_EQ(ownTexture->getTexture()->getName(), 0u);
    EXPECT_FALSE(TextTextureCache::isCached(TextTextureCache::makeKey(0, "old run", *font)));
    EXPECT_EQ(TextTextureCache::getSize(), 1u);
    EXPECT_GT(TextTextureCache::getRetainedBytes(), 0u);
    EXPECT_LT(TextTextureCache::getRetainedBytes(), 64u * 1024u) << "only the new run";
    const SPTextureFrame again = text("old run");
    ASSERT_TRUE(again);
    EXPECT_NE(again->getTexture()->getName(), 0u);
    EXPECT_GE(inkBox(readTexture(*again->getTexture()), again->getRect()).left, 0) << "drawn in the new context";

    // Whatever the cache and these frames let go now deletes nothing of the
    // new context.
    onPage.reset();
    ownTexture.reset();
    TextTextureCache::clearTextCache();
    expectStrangersKept(strangers);
  }
}

TEST_F(TextAndGradientCacheGLTest, GradientTextureHoldsTheRasterisedTexels) {
  EXPECT_EQ(GradientTextureCache::getGradientTexture(Gradient(Point2D(0, 0), Point2D(10, 0))), nullptr)
      << "no stops, no texture";

  struct Row {
    const char* label;
    Gradient gradient;
  };
  Gradient radial(Point2D(30, 30), Point2D(35, 30), 5, 40);
  radial.addColorStop(0, Color4<float>(1, 1, 0, 1));
  radial.addColorStop(1, Color4<float>(0, 0, 1, 0.5f));
  const Row rows[] = {
      {"linear, 30 degrees", redToBlue(Point2D(0, 0), Point2D(86.6f, 50))},
      {"radial, half transparent outside", radial},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const SPTexture2D texture = GradientTextureCache::getGradientTexture(row.gradient);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getPixelFormat(), Texture2D::RGBA8888);
    EXPECT_EQ(texture->getPixelsWide(), GradientTextureCache::TEXTURE_SIZE);
    EXPECT_EQ(texture->getPixelsHigh(), GradientTextureCache::TEXTURE_SIZE);
    std::vector<uint8_t> expected(GradientTextureCache::TEXTURE_BYTES);
    if (row.gradient.isRadial()) {
      GradientTextureCache::renderRadialGradient(row.gradient, expected.data());
    } else {
      GradientTextureCache::renderLinearGradient(row.gradient, expected.data());
    }
    EXPECT_EQ(readTexture(*texture).rgba, expected);
  }
}

TEST_F(TextAndGradientCacheGLTest, GradientCacheIsKeyedByTheExactValue) {
  const Gradient wide(Point2D(0, 0), Point2D(0, 0), 0, 100);
  Gradient narrow(Point2D(0, 0), Point2D(0, 0), 0, 10);
  Gradient wideCopy = wide;
  for (Gradient* gradient : {const_cast<Gradient*>(&wide), &narrow, &wideCopy}) {
    gradient->addColorStop(0, Color4<float>(1, 0, 0, 1));
  }
  const SPTexture2D first = GradientTextureCache::getGradientTexture(wide);
  EXPECT_EQ(GradientTextureCache::getGradientTexture(wideCopy), first) << "an equal value hits";
  EXPECT_NE(GradientTextureCache::getGradientTexture(narrow), first) << "radii are part of the key";
  EXPECT_EQ(GradientTextureCache::getSize(), 2u);
}

TEST_F(TextAndGradientCacheGLTest, GradientCacheEvictsTheFirstOfMoreThan200) {
  std::vector<SPTexture2D> made;
  for (uint32_t n = 0; n <= GradientTextureCache::CACHE_CAPACITY; ++n) {
    made.push_back(GradientTextureCache::getGradientTexture(redToBlue(Point2D(n, 0), Point2D(n + 10.0f, 0))));
  }
  EXPECT_EQ(GradientTextureCache::getSize(), GradientTextureCache::CACHE_CAPACITY);
  EXPECT_EQ(GradientTextureCache::getGradientTexture(redToBlue(Point2D(1, 0), Point2D(11, 0))), made[1]);
  EXPECT_EQ(GradientTextureCache::getGradientTexture(redToBlue(Point2D(200, 0), Point2D(210, 0))), made[200]);
  EXPECT_NE(GradientTextureCache::getGradientTexture(redToBlue(Point2D(0, 0), Point2D(10, 0))), made[0])
      << "the first one made was evicted and is made again";
}

// The same for gradient textures: a texture of the old context is forgotten,
// not deleted, and the gradient is rasterised again in the new one.
TEST_F(TextAndGradientCacheGLTest, ContextResetForgetsGradientTexturesWithoutDeletingTheNewContextsTextures) {
  struct Row {
    const char* label;
    bool announced;  // GraphicsContext::notifyContextReset, else the context ends before its device
  } rows[] = {{"reset announced", true}, {"GL context ended before its device", false}};
  const Gradient gradient = redToBlue(Point2D(0, 0), Point2D(40, 10));
  std::vector<uint8_t> expected(GradientTextureCache::TEXTURE_BYTES);
  GradientTextureCache::renderLinearGradient(gradient, expected.data());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    device = gles2::Device::forGLContext(row.announced ? util::SPGLContext() : util::SPGLContext(context));
    std::shared_ptr<gles2::Device> oldDevice = device;
    SPTexture2D old = GradientTextureCache::getGradientTexture(gradient);
    ASSERT_TRUE(old);
    const GLuint oldName = old->getName();
    ASSERT_NE(oldName, 0u);

    std::vector<SPTexture2D> strangers;
    ASSERT_NO_FATAL_FAILURE(replaceGLContext({oldName}, strangers));
    if (row.announced) {
      GC::notifyContextReset();
    } else {
      device = gles2::Device::forGLContext(context);
      EXPECT_NE(device, oldDevice) << "the new context has a device of its own";
    }
    oldDevice.reset();
    SPTexture2D fresh = GradientTextureCache::getGradientTexture(gradient);
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, old) << "rasterised again";
    EXPECT_EQ(old->getName(), 0u);
    EXPECT_NE(fresh->getName(), 0u);
    EXPECT_EQ(GradientTextureCache::getSize(), 1u);
    EXPECT_EQ(readTexture(*fresh).rgba, expected) << "drawn in the new context";

    // Whatever the cache and these pointers let go now deletes nothing of
    // the new context.
    old.reset();
    fresh.reset();
    GradientTextureCache::clear();
    expectStrangersKept(strangers);
  }
}

}  // namespace
}  // namespace graphics
}  // namespace tarvo
