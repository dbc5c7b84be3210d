// The image element, its texture node and cache, the texture reducer and
// its rules, and the canvas element, in a page with a real headless OpenGL
// ES screen. Pixels are read back through the 2D context's getImageData.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <glib.h>

#include <memory>

#include "ImageCanvasFixture.h"
#include "PageCalls.h"
#include "LogCapture.h"
#include "tarvo/Image.h"
#include "tarvo/graphics/GraphicsContext.h"
#include "tarvo/graphics/ImageData.h"
#include "tarvo/js/core/JSCanvas.h"
#include "tarvo/js/core/JSImage.h"
#include "tarvo/js/dom/WebKitSceneRenderer.h"
#include "tarvo/js/dom/WebKitTexture.h"
#include "tarvo/js/dom/WebKitVirtualTimeline.h"
#include "tarvo/js/page/PageSettings.h"
#include "tarvo/js/page/TextureReducerRules.h"
#include "tarvo/js/utils/JSUtilities.h"
#include "tarvo/util/Base64.h"

// fontconfig keeps its objects through encoded offsets that the leak
// checker cannot follow, so the fonts that the runtime opens look leaked.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace tarvo {
namespace testing {
namespace {

using js::SPWebKitTexture;
using js::WebKitTexture;
using js::core::JSImage;

std::string fixtureBase64(const std::string& name) {
  std::ifstream in(std::string(VREK_IMAGE_FIXTURES) + "/" + name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return util::Base64::encode(std::make_shared<Data>(bytes.str()));
}

// A JavaScript string literal of text (no quotes or backslashes in it).
std::string literal(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out + "'";
}

class ImageTest : public ImageCanvasTest {
 protected:
  SPWebKitTexture node(const std::string& expression) { return JSImage::textureOf(ctx, eval(expression)); }

  // A further page over the same folder as the service's, with its own
  // global context; it is current once made.
  std::unique_ptr<js::PageHost> secondPage() {
    std::unique_ptr<js::PageHost> page = js::PageHost::create();
    page->setBasePath(context()->getLocation().getStorageType(), context()->getLocation().getBaseURL());
    page->initGlobalContext();
    return page;
  }
  static std::string run(js::PageHost* page, const std::string& script) {
    SPError error;
    const std::string result = page->evaluateJavaScriptAndGetResult(script, "", "", &error);
    EXPECT_FALSE(error) << script;
    return result;
  }
  // count frames of page, driven as a host drives a page of its own: its
  // timeline, then the main loop (asynchronous loads report there).
  static void framesOf(js::PageHost* page, int count) {
    for (int i = 0; i < count; ++i) {
      page->makeCurrent();
      page->getVirtualTimeline()->tick();
      for (int turn = 0; turn < 50 && g_main_context_iteration(nullptr, FALSE); ++turn) {
      }
      page->frameEnded();
    }
  }
};

TEST_F(ImageTest, ImagesLoadFromFilesAndDataURLsOrFireOneError) {
  const std::string redBlue = fixtureBase64("red-blue.png");
  std::string spaced = redBlue;
  spaced.insert(40, "\n\t ");
  spaced.insert(10, " \r\n");
  std::string unpadded = fixtureBase64("yellow.png");
  ASSERT_EQ(unpadded.back(), '=');
  while (unpadded.back() == '=') unpadded.pop_back();
  std::string broken = redBlue;
  broken.insert(20, "*");
  struct Probe {
    int x, y;
    const char* rgba;
  };
  struct Row {
    const char* label;
    std::string src;
    bool loads;
    int width, height;
    std::vector<Probe> probes;
  };
  const std::vector<Row> rows = {
      {"PNG file", "red-blue.png", true, 4, 4, {{1, 0, "[255, 0, 0, 255]"}, {2, 3, "[0, 0, 255, 255]"}}},
      {"JPEG file", "green.jpg", true, 8, 8, {{4, 4, "[0, 200, 0, 255]"}}},
      {"GIF file, first frame", "white-black.gif", true, 4, 4,
       {{0, 2, "[255, 255, 255, 255]"}, {3, 2, "[0, 0, 0, 255]"}}},
      {"path from the page root", "/red-blue.png", true, 4, 4, {{1, 3, "[0, 0, 255, 255]"}}},
      {"PNG data URL", "data:image/png;base64," + redBlue, true, 4, 4, {{0, 0, "[255, 0, 0, 255]"}}},
      {"data URL with white space", "data:image/png ; base64 ," + spaced, true, 4, 4, {{3, 3, "[0, 0, 255, 255]"}}},
      {"data URL with a fragment", "data:image/png;base64," + redBlue + "#1", true, 4, 4,
       {{0, 0, "[255, 0, 0, 255]"}}},
      {"data URL without padding", "data:image/png;base64," + unpadded, true, 2, 2, {{1, 1, "[255, 255, 0, 255]"}}},
      {"data URL with a character outside Base64", "data:image/png;base64," + broken, false, 0, 0, {}},
      {"data URL that is not Base64", "data:image/svg+xml;utf8,<svg/>", false, 0, 0, {}},
      {"data URL of bytes that are no image", "data:image/png;base64,aGVsbG8=", false, 0, 0, {}},
      {"missing file", "nothing-here.png", false, 0, 0, {}},
      {"corrupt file", "broken.png", false, 0, 0, {}},
      {"path above the page", "../outside.png", false, 0, 0, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    check("var log = []; var img = new Image(); assert(img.complete === false, 'not complete before');"
          "img.onload = function(e) { log.push('load:' + e.type + ':' + (this === img)); };"
          "img.onerror = function() { log.push('error'); };"
          "img.addEventListener('load', function() { log.push('listener'); });"
          "img.src = " + literal(row.src) + ";"
          "assert(log.length === 0, 'nothing fires inside the assignment');");
    frames(4);
    if (row.loads) {
      EXPECT_EQ(evalText("log.join()"), "listener,load:load:true");
      EXPECT_EQ(evalText("img.complete"), "true");
      EXPECT_EQ(evalNumber("img.width"), row.width);
      EXPECT_EQ(evalNumber("img.height"), row.height);
      // Libraries size their sprites by the image's own size.
      EXPECT_EQ(evalNumber("img.naturalWidth"), row.width);
      EXPECT_EQ(evalNumber("img.naturalHeight"), row.height);
      check("var c = canvas2d(8, 8); c.drawImage(img, 0, 0);");
      for (const Probe& probe : row.probes) {
        check("expectPixel(c, " + std::to_string(probe.x) + ", " + std::to_string(probe.y) + ", " + probe.rgba +
              ", 'drawn', 4);");
      }
    } else {
      EXPECT_EQ(evalText("log.join()"), "error");
      EXPECT_EQ(evalText("img.complete"), "false");
      EXPECT_EQ(evalNumber("img.width"), 0);
      EXPECT_EQ(evalNumber("img.naturalWidth"), 0);
    }
    // Each outcome fires once.
    frames(3);
    EXPECT_EQ(evalNumber("log.length"), row.loads ? 2 : 1);
  }
}

TEST_F(ImageTest, LoadsStartInAssignmentOrderAndAnUnreferencedImageStillLoads) {
  check(R"(
    var order = [];
    ['green.jpg', 'red-blue.png', 'white-black.gif'].forEach(function(name) {
      var img = new Image();
      img.onload = function() { order.push(name); };
      img.src = name;
    });
    var dropped = false;
    (function() { var i = new Image(); i.onload = function() { dropped = true; }; i.src = 'yellow.png'; })();
  )");
  collect();
  frames(1);
  EXPECT_LE(evalNumber("order.length"), 1);
  frames(6);
  EXPECT_EQ(evalText("order.join()"), "green.jpg,red-blue.png,white-black.gif");
  EXPECT_EQ(evalText("dropped"), "true");
}

// An image whose load is under way is kept until it answers, whatever its
// place in the tree: one put into the document and taken out again before
// its load, then dropped by the page, still fires "load" after a
// collection (leaving the tree let go of the load's hold, and the collector
// took the image first). Once answered, the dropped images go, one whose
// first load was overtaken by a second source too.
TEST_F(ImageTest, AnImageTakenOutOfTheTreeBeforeItsLoadStillLoads) {
  const size_t before = WebKitTexture::getAllTextures().size();
  check(R"(
    var loads = 0;
    for (var i = 0; i < 6; ++i) (function () {
      var img = new Image();
      img.addEventListener('load', function () { loads++; });
      img.src = i % 2 ? 'yellow.png' : 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';
      document.body.appendChild(img);
      document.body.removeChild(img);
    })();
  )");
  collect();
  for (int i = 0; i < 120 && evalNumber("loads") < 6; ++i) {
    frames(1);
    collect();
  }
  EXPECT_EQ(evalNumber("loads"), 6);
  // One more, given a second source while its first load is under way: the
  // first load is answered without an event, and lets the image go too.
  check("var moved = new Image(); moved.addEventListener('load', function () { loads++; }); moved.src = 'red-blue.png';");
  tick();
  check("moved.src = 'yellow.png'; moved = null;");
  collect();
  for (int i = 0; i < 120 && evalNumber("loads") < 7; ++i) {
    frames(1);
    collect();
  }
  frames(4);
  EXPECT_EQ(evalNumber("loads"), 7);
  EXPECT_TRUE(collectUntil([before]() { return WebKitTexture::getAllTextures().size() == before; }))
      << WebKitTexture::getAllTextures().size() - before << " images kept after their loads answered";
}

// Images whose load handlers use the image itself, as pages write them, are
// collected once loaded and dropped: the handler is no root that keeps its
// own image alive.
TEST_F(ImageTest, ImagesReferredToByTheirOwnHandlersAreCollectedOnceLoadedAndDropped) {
  check("var target = canvas2d(4, 4); var loaded = 0;");
  const size_t before = WebKitTexture::getAllTextures().size();
  check(R"(
    for (var i = 0; i < 8; ++i) (function () {
      var img = new Image();
      img.onload = function () { target.drawImage(img, 0, 0); loaded++; };
      img.addEventListener('load', function () { img.marker = 1; });
      img.src = i % 2 ? 'yellow.png' : 'green.jpg';
    })();
  )");
  for (int i = 0; i < 120 && evalNumber("loaded") < 8; ++i) frames(1);
  ASSERT_EQ(evalNumber("loaded"), 8);
  EXPECT_EQ(WebKitTexture::getAllTextures().size(), before + 8);
  EXPECT_TRUE(collectUntil([before]() { return WebKitTexture::getAllTextures().size() == before; }))
      << WebKitTexture::getAllTextures().size() - before << " images kept alive by their own handlers";
}

// A page that gives every image a new source (a new data: URL each frame)
// leaves no cache entry behind for the images it dropped.
TEST_F(ImageTest, DroppedImagesOfNewSourcesLeaveNothingInTheCache) {
  const size_t before = JSImage::getTextureCacheSize();
  check("var loaded = 0; var data = '" + fixtureBase64("red-blue.png") + "';");
  check(R"(
    for (var i = 0; i < 16; ++i) (function () {
      var img = new Image();
      img.onload = function () { loaded++; };
      img.src = 'data:image/png;base64,' + new Array(i + 1).join(' ') + data;
    })();
  )");
  for (int i = 0; i < 120 && evalNumber("loaded") < 16; ++i) frames(1);
  ASSERT_EQ(evalNumber("loaded"), 16);
  EXPECT_EQ(JSImage::getTextureCacheSize(), before + 16);
  EXPECT_TRUE(collectUntil([before]() { return JSImage::getTextureCacheSize() == before; }))
      << JSImage::getTextureCacheSize() - before << " entries of gone images kept";
}

TEST_F(ImageTest, ALazyImageFiresLoadAtOnceAndLoadsOnFirstUse) {
  check(R"(
    var img = new Image();
    img.mirethLazyLoad = true;
    var loads = 0;
    img.onload = function() { loads++; };
    img.src = 'red-blue.png';
    assert(loads === 1 && img.complete, 'load fires inside the assignment');
    assert(img.vrekLoadDisposed === true, 'the second name of the flag');
  )");
  EXPECT_FALSE(node("img")->hasPixels());
  EXPECT_EQ(evalNumber("img.width"), 4);
  EXPECT_TRUE(node("img")->hasPixels());
  check("var c = canvas2d(4, 4); c.drawImage(img, 0, 0); expectPixel(c, 0, 3, [0, 0, 255, 255], 'lazy image');");
  check("var late = new Image(); late.mirethLazyLoad = true; late.src = 'green.jpg'; var lc = canvas2d(8, 8);"
        "lc.drawImage(late, 0, 0); expectPixel(lc, 2, 2, [0, 200, 0, 255], 'loaded by drawImage', 4);");
}

TEST_F(ImageTest, ImagesOfOneSourceShareAFrameUntilOneChangesItsSource) {
  check("var a = new Image(); a.src = 'red-blue.png';");
  frames(3);
  check("var b = new Image(); var bLoaded = false; b.onload = function() { bLoaded = true; }; b.src = 'red-blue.png';");
  frames(3);
  EXPECT_EQ(evalText("bLoaded"), "true");
  EXPECT_EQ(node("a")->getTextureFrame(), node("b")->getTextureFrame());
  EXPECT_EQ(JSImage::cachedNodes("red-blue.png").size(), 2u);
  check("a.mirethOpaque = false; assert(b.mirethOpaque === false, 'the shared frame carries the flag');"
        "a.mirethOpaque = true; assert(b.mirethOpaque === true, 'both ways');");

  // a changes its source: b keeps the picture, a gets its own frame.
  check("a.src = 'yellow.png';");
  frames(3);
  EXPECT_NE(node("a")->getTextureFrame(), node("b")->getTextureFrame());
  EXPECT_EQ(JSImage::cachedNodes("red-blue.png").size(), 1u);
  EXPECT_EQ(JSImage::cachedNodes("yellow.png").size(), 1u);
  check("var c = canvas2d(8, 8); c.drawImage(b, 0, 0); c.drawImage(a, 4, 0);"
        "expectPixel(c, 0, 0, [255, 0, 0, 255], 'b keeps red'); expectPixel(c, 0, 3, [0, 0, 255, 255], 'and blue');"
        "expectPixel(c, 5, 1, [255, 255, 0, 255], 'a shows its new source');");

  // Back to the first source: a adopts b's frame again.
  check("a.src = 'red-blue.png';");
  frames(3);
  EXPECT_EQ(node("a")->getTextureFrame(), node("b")->getTextureFrame());
  EXPECT_TRUE(JSImage::cachedNodes("yellow.png").empty());

  // A node that goes leaves no entry behind.
  check("b = null;");
  EXPECT_TRUE(collectUntil([]() { return JSImage::cachedNodes("red-blue.png").size() == 1; }));
  check("var c2 = canvas2d(4, 4); c2.drawImage(a, 0, 0); expectPixel(c2, 1, 1, [255, 0, 0, 255], 'a draws');");

  // dispose empties the texture and the entry; the next image loads anew.
  check("a.dispose();");
  EXPECT_FALSE(node("a")->hasPixels());
  EXPECT_TRUE(JSImage::cachedNodes("red-blue.png").empty());
  check("var d = new Image(); d.src = 'red-blue.png';");
  frames(3);
  EXPECT_TRUE(node("d")->hasPixels());
  EXPECT_NE(node("a")->getTextureFrame(), node("d")->getTextureFrame());
}

TEST_F(ImageTest, ACompletionForAnOldSourceIsDropped) {
  // Both loads are in flight when the second source is assigned; only the
  // image's current source may land in its texture and the cache.
  check("var img = new Image(); var loads = 0; img.onload = function() { loads++; }; img.src = 'red-blue.png';");
  tick();
  check("img.src = 'yellow.png';");
  frames(4);
  EXPECT_EQ(evalNumber("loads"), 1);
  EXPECT_EQ(evalNumber("img.width"), 2);
  EXPECT_TRUE(JSImage::cachedNodes("red-blue.png").empty());
  check("var c = canvas2d(2, 2); c.drawImage(img, 0, 0); expectPixel(c, 0, 0, [255, 255, 0, 255], 'yellow');");
}

// The memory of shared textures counts once; the cap unloads whole textures,
// least recently used first, never the latest one and never a canvas.
TEST_F(ImageTest, TextureMemoryCountsEachTextureOnceAndTheCapUnloadsTheLeastRecent) {
  WebKitTexture::setMaxMemory(UINT64_MAX);
  check("var canvas = canvas2d(16, 16); canvas.fillStyle = '#0f0'; canvas.fillRect(0, 0, 16, 16);"
        "var use = canvas2d(4, 4);");
  const uint64_t canvasBytes = WebKitTexture::getTotalMemory();
  ASSERT_GT(canvasBytes, 0u);
  check("var a = new Image(); a.src = 'red-blue.png';");
  frames(3);
  check("var b = new Image(); b.src = 'red-blue.png'; var c = new Image(); c.src = 'yellow.png';");
  frames(4);
  ASSERT_EQ(node("a")->getTextureFrame(), node("b")->getTextureFrame());
  // 4 x 4 and 2 x 2 pixels of four bytes; the shared texture once.
  EXPECT_EQ(WebKitTexture::getTotalMemory(), canvasBytes + 64 + 16);

  // b, which shares the oldest node's texture, is used last: that texture
  // is the most recent, and the yellow one goes.
  check("use.drawImage(b, 0, 0);");
  WebKitTexture::setMaxMemory(canvasBytes + 64 + 16 - 1);
  EXPECT_TRUE(node("a")->hasPixels());
  EXPECT_TRUE(node("b")->hasPixels());
  EXPECT_FALSE(node("c")->hasPixels());
  EXPECT_EQ(WebKitTexture::getTotalMemory(), canvasBytes + 64);

  // A cap below one image: loading it unloads every other image but never
  // the new one nor the canvas.
  WebKitTexture::setMaxMemory(100);
  check("var d = new Image(); d.src = 'green.jpg';");
  frames(3);
  EXPECT_TRUE(node("d")->hasPixels());
  EXPECT_FALSE(node("a")->hasPixels());
  EXPECT_FALSE(node("b")->hasPixels());
  EXPECT_NE(node("canvas.canvas")->getFramebuffer(), 0u);
  EXPECT_TRUE(node("canvas.canvas")->hasPixels());
  EXPECT_EQ(WebKitTexture::getTotalMemory(), canvasBytes + 256);
  check("expectPixel(canvas, 3, 3, [0, 255, 0, 255], 'the canvas keeps its pixels');");

  // Everything dropped: the total is what is left, never below it.
  check("a = b = c = d = null;");
  EXPECT_TRUE(collectUntil([]() { return WebKitTexture::getAllTextures().size() == 2; }));
  EXPECT_EQ(WebKitTexture::getTotalMemory(), canvasBytes);

  // Without a cap nothing is unloaded.
  WebKitTexture::setMaxMemory(0);
  check("var e = new Image(); e.src = 'green.jpg'; var f = new Image(); f.src = 'red-blue.png';");
  frames(4);
  EXPECT_TRUE(node("e")->hasPixels());
  EXPECT_TRUE(node("f")->hasPixels());
}

// An image whose texture the cap unloaded loads its source again when it is
// drawn or measured, instead of drawing nothing.
TEST_F(ImageTest, AnImageUnloadedByTheCapLoadsAgainWhenUsed) {
  WebKitTexture::setMaxMemory(UINT64_MAX);
  check("var target = canvas2d(4, 4); var y = new Image(); y.src = 'yellow.png';");
  frames(3);
  ASSERT_TRUE(node("y")->hasPixels());
  // A cap below the canvas alone: every image but the latest used goes.
  WebKitTexture::setMaxMemory(1);
  check("var g = new Image(); g.src = 'green.jpg';");
  frames(3);
  ASSERT_FALSE(node("y")->hasPixels());
  check("target.drawImage(y, 0, 0); expectPixel(target, 0, 0, [255, 255, 0, 255], 'the unloaded image drawn');");
  EXPECT_TRUE(node("y")->hasPixels());
  // The green one went in its turn, and comes back the same way.
  ASSERT_FALSE(node("g")->hasPixels());
  check("target.drawImage(g, 0, 0, 4, 4); expectPixel(target, 1, 1, [0, 200, 0, 255], 'the green image drawn', 6);");
  WebKitTexture::setMaxMemory(0);
}

// Two pages alive at once: each page's images share frames with its own
// images only, its cap and its accounting are its own, and the end of one
// page unloads its cached images but none of the other page's.
TEST_F(ImageTest, TwoPagesKeepTheirOwnImageCachesAndTextureMemory) {
  js::PageHost* first = context();
  WebKitTexture::setMaxMemory(UINT64_MAX);
  check("var a = new Image(); a.src = 'red-blue.png';");
  frames(3);
  const SPWebKitTexture a = node("a");
  ASSERT_TRUE(a->hasPixels());
  const uint64_t firstTotal = WebKitTexture::getTotalMemory();
  ASSERT_GT(firstTotal, 0u);

  std::unique_ptr<js::PageHost> second = secondPage();
  EXPECT_EQ(WebKitTexture::getMaxMemory(), 0u) << "the first page's cap";
  EXPECT_TRUE(JSImage::cachedNodes("red-blue.png").empty()) << "the first page's cache";
  run(second.get(), "var b = new Image(); var loaded = 0; b.onload = function() { loaded++; }; b.src = 'red-blue.png';");
  framesOf(second.get(), 4);
  ASSERT_EQ(run(second.get(), "loaded"), "1");
  const std::vector<SPWebKitTexture> secondCached = JSImage::cachedNodes("red-blue.png");
  ASSERT_EQ(secondCached.size(), 1u);
  const SPWebKitTexture b = secondCached[0];
  EXPECT_TRUE(b->hasPixels());
  EXPECT_NE(b->getTextureFrame()->getTexture(), a->getTextureFrame()->getTexture())
      << "a source the other page loaded is loaded again";
  EXPECT_EQ(WebKitTexture::getAllTextures().count(a.get()), 0u);
  EXPECT_EQ(WebKitTexture::getAllTextures().count(b.get()), 1u);

  // A node's entries go to its own page's cache whichever page is current.
  JSImage::addToTextureCache(a);
  EXPECT_EQ(JSImage::cachedNodes("red-blue.png"), secondCached);
  first->makeCurrent();
  EXPECT_EQ(JSImage::cachedNodes("red-blue.png"), std::vector<SPWebKitTexture>{a});
  EXPECT_EQ(WebKitTexture::getMaxMemory(), UINT64_MAX);
  EXPECT_EQ(WebKitTexture::getTotalMemory(), firstTotal) << "the second page's image is not the first's";

  // The second page's end unloads its own cached image only.
  second->endGlobalContext();
  second.reset();
  EXPECT_FALSE(b->hasPixels());
  EXPECT_EQ(b->getPageTextures(), nullptr);
  EXPECT_TRUE(a->hasPixels());
  check("var c = canvas2d(4, 4); c.drawImage(a, 0, 0); expectPixel(c, 1, 0, [255, 0, 0, 255], 'the first page draws a');");
}

// A canvas's graphics context follows the 2D defaults of its own page: made
// by a call into the first page while the second is current, and made anew
// when the canvas is resized there, it has the first page's samples,
// supersampling and render quality, and draws with them.
TEST_F(ImageTest, ACanvasKeepsItsPagesDefaultsWhicheverPageIsCurrent) {
  js::PageHost* first = context();
  graphics::RenderDefaults& own = first->getSettings().render;
  own.multiSampling = 4;
  own.superSampling = 2.0f;
  own.renderQuality = 5.0f;
  check(R"(
    var canvas;
    function make() {
      canvas = document.createElement('canvas');
      canvas.width = 8; canvas.height = 8;
      canvas.getContext('2d');
      return 'made';
    }
    function resize() { canvas.width = 16; return 'resized'; }
    // A filled triangle: edge pixels of partial coverage only with samples.
    function partialEdges() {
      var c = canvas.getContext('2d');
      c.fillStyle = '#ffffff';
      c.beginPath(); c.moveTo(0, 0); c.lineTo(8, 1); c.lineTo(0, 7); c.closePath(); c.fill();
      var data = c.getImageData(0, 0, 8, 8).data, partial = 0;
      for (var i = 3; i < data.length; i += 4) if (data[i] > 0 && data[i] < 255) partial++;
      return partial;
    }
  )");
  std::unique_ptr<js::PageHost> second = secondPage();
  ASSERT_EQ(js::PageHost::getExistingInstance(), second.get());
  ASSERT_EQ(second->getSettings().render.multiSampling, 0);

  struct Step {
    const char* call;
    // The canvas's width in texels: twice its width, supersampled.
    uint32_t texelsWide;
  };
  const Step steps[] = {{"make", 16}, {"resize", 32}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.call);
    ASSERT_NE(callWithoutMakingCurrent(first, step.call), "");
    const graphics::SPGraphicsContext made =
        js::core::JSCanvas::graphicsContextOf(ctx, eval("canvas.getContext('2d')"));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->getRenderDefaults().multiSampling, 4);
    EXPECT_EQ(made->getRenderQuality(), 5.0f);
    EXPECT_EQ(made->getWidth(), step.texelsWide);
    EXPECT_NE(callWithoutMakingCurrent(first, "partialEdges"), "0") << "drawn with the first page's samples";
  }
  EXPECT_EQ(js::PageHost::getExistingInstance(), second.get());
  second->endGlobalContext();
}

// An image node uploads under its own page's rules, whichever page is
// current: whether sizes that are not powers of two are kept, and the
// reducer's threshold (past it the node's frame becomes a half-size copy).
TEST_F(ImageTest, AnImageUploadsUnderItsPagesRulesWhicheverPageIsCurrent) {
  struct Row {
    const char* label;
    bool firstNPOT;
    bool secondNPOT;
    int32_t firstThreshold;
    int32_t width;
    int32_t height;
    uint32_t pixelsWide;
    uint32_t pixelsHigh;
    float frameScale;
  };
  const Row rows[] = {
      {"the first page keeps odd sizes", true, false, -1, 3, 5, 3, 5, 1.0f},
      {"the first page raises them", false, true, -1, 3, 5, 4, 8, 1.0f},
      {"the first page's reducer halves", false, false, 4, 8, 8, 8, 8, 0.5f},
  };
  js::PageHost* first = context();
  check("var image = new Image();");
  const SPWebKitTexture image = node("image");
  ASSERT_TRUE(image);
  std::unique_ptr<js::PageHost> second = secondPage();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    first->getSettings().render.npotTextures = row.firstNPOT;
    first->getSettings().render.textureReducerThreshold = row.firstThreshold;
    second->getSettings().render.npotTextures = row.secondNPOT;
    second->getSettings().render.textureReducerThreshold = -1;
    second->makeCurrent();
    image->setTextureFrame(std::make_shared<TextureFrame>(std::make_shared<Texture2D>()));
    const SPTexture2D uploaded = image->getTextureFrame()->getTexture();
    std::unique_ptr<uint8_t[]> pixels(new uint8_t[static_cast<size_t>(row.width) * row.height * 4]());
    SPImage picture = std::make_shared<Image>();
    picture->setRawData(std::move(pixels), row.width, row.height, true, true);
    ASSERT_TRUE(image->createTextureFromImage(picture, true));
    EXPECT_EQ(uploaded->getPixelsWide(), row.pixelsWide);
    EXPECT_EQ(uploaded->getPixelsHigh(), row.pixelsHigh);
    EXPECT_FLOAT_EQ(image->getTextureFrame()->getScale(), row.frameScale);
  }
  second->endGlobalContext();
}

TEST_F(ImageTest, ImageCacheSurvivesSourceSwapsUnderTheCollector) {
  // A then B then A, with collections in between: no entry outlives its
  // node and no load lands in a freed node.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    check("var x = new Image(); x.src = 'red-blue.png'; var y = new Image(); y.src = 'red-blue.png';");
    frames(1);
    check("x.src = 'yellow.png'; y = null;");
    collect();
    frames(3);
    check("x.src = 'red-blue.png';");
    collect();
    frames(3);
    check("var cc = canvas2d(4, 4); cc.drawImage(x, 0, 0); expectPixel(cc, 0, 0, [255, 0, 0, 255], 'x');");
    check("x = null;");
    collect();
    frames(1);
  }
  collect();
  frames(1);
  for (const SPWebKitTexture& cached : JSImage::cachedNodes("red-blue.png")) EXPECT_FALSE(cached->isEnded());
}

TEST_F(ImageTest, TheReducerHalvesLargeTexturesThatTheRulesAllow) {
  graphics::GraphicsContext::setDefaultTextureReducerThreshold(4);
  auto rules = std::make_shared<js::TextureReducerRules>();
  rules->addDenyRule("keep");
  WebKitTexture::setTextureReducerRules(rules);
  check("var big = new Image(); big.src = 'green.jpg'; var kept = new Image(); kept.src = 'green.jpg?keep';"
        "var small = new Image(); small.src = 'red-blue.png';");
  frames(5);
  // Over the threshold: halved once, the element keeps its size.
  EXPECT_FLOAT_EQ(node("big")->getTextureFrame()->getScale(), 0.5f);
  EXPECT_FLOAT_EQ(node("big")->getTextureFrame()->getRect().width, 4.0f);
  EXPECT_EQ(evalNumber("big.width"), 8);
  EXPECT_EQ(evalNumber("big.naturalWidth"), 8);
  // Denied by a rule, and at the threshold: untouched.
  EXPECT_FLOAT_EQ(node("kept")->getTextureFrame()->getScale(), 1.0f);
  EXPECT_FLOAT_EQ(node("small")->getTextureFrame()->getScale(), 1.0f);
  check("var c = canvas2d(8, 8); c.drawImage(big, 0, 0);"
        "expectPixel(c, 4, 4, [0, 200, 0, 255], 'drawn at its full size', 6);"
        "expectPixel(c, 2, 2, [0, 200, 0, 255], 'drawn at its full size', 6);");
  // An image of the same source adopts the reduced frame at full size.
  check("var again = new Image(); again.src = 'green.jpg';");
  frames(3);
  EXPECT_EQ(node("again")->getTextureFrame(), node("big")->getTextureFrame());
  EXPECT_EQ(evalNumber("again.width"), 8);
}

TEST_F(ImageTest, WithWebGLInUseImagesKeepTheirPixelsUntilDrawn) {
  context()->getSceneRenderer()->setWebGLInUse(true);
  WebKitTexture::setMaxMemory(UINT64_MAX);
  check("var img = new Image(); var loads = 0; img.onload = function() { loads++; }; img.src = 'red-blue.png';");
  frames(3);
  EXPECT_EQ(evalNumber("loads"), 1);
  EXPECT_EQ(evalNumber("img.width"), 4);
  const SPWebKitTexture kept = node("img");
  EXPECT_FALSE(kept->hasPixels());
  ASSERT_TRUE(kept->getKeptImage());
  EXPECT_TRUE(kept->isReloadable());
  EXPECT_EQ(WebKitTexture::getTotalMemory(), 64u) << "a kept image counts four bytes a pixel";
  context()->getSceneRenderer()->setWebGLInUse(false);
  check("var c = canvas2d(4, 4); c.drawImage(img, 0, 0); expectPixel(c, 0, 0, [255, 0, 0, 255], 'uploaded on use');");
  EXPECT_TRUE(kept->hasPixels());
  EXPECT_FALSE(kept->getKeptImage());
}

TEST_F(ImageTest, TheMemoryReportNamesImagesByTheirSourceAndCanvases) {
  check("var img = new Image(); img.src = 'green.jpg'; var c = canvas2d(4, 4);");
  frames(3);
  LogCaptureScope report(VREK_LOG_LEVEL_INFO);
  WebKitTexture::logMemoryInfo();
  const std::vector<std::string> lines = report.messages();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines.front(), "-----------------------");
  EXPECT_EQ(lines.back(), "-----------------------");
  EXPECT_EQ(lines[lines.size() - 2].compare(0, 15, "Total Textures:"), 0) << lines[lines.size() - 2];
  EXPECT_TRUE(report.mentions("Memory: 0.00 MB (wasted 0.00 MB) src: IMAGE - green.jpg"));
  EXPECT_TRUE(report.mentions("src: DATA - CANVAS"));
}

TEST(TextureReducerRulesTest, AllowAndDenyRulesDecideWhichSourcesAreReduced) {
  struct Row {
    const char* label;
    std::vector<std::string> allow;
    std::vector<std::string> deny;
    const char* source;
    bool reduced;
  };
  const Row rows[] = {
      {"no rules", {}, {}, "img/a.png", true},
      {"deny matches anywhere, query included", {}, {".jpg"}, "img/a.png?v=b.jpg", false},
      {"deny that does not match", {}, {".jpg"}, "img/a.png", true},
      {"an empty deny rule denies all", {}, {""}, "img/a.png", false},
      {"rules are case-sensitive", {}, {"Sprites/"}, "img/sprites/a.png", true},
      {"allow list: a listed source", {"hero"}, {}, "img/hero.png", true},
      {"allow list: any other source is kept", {"hero"}, {}, "img/enemy.png", false},
      {"allow list with several entries", {"hero", "enemy"}, {}, "img/enemy.png", true},
      {"an empty allow rule allows all", {""}, {}, "img/enemy.png", true},
      {"deny wins over allow", {"img/"}, {"big"}, "img/big.png", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    js::TextureReducerRules rules;
    for (const std::string& rule : row.allow) rules.addAllowRule(rule);
    for (const std::string& rule : row.deny) rules.addDenyRule(rule);
    EXPECT_EQ(rules.check(row.source), row.reduced) << row.source;
  }
  js::TextureReducerRules shared;
  js::TextureReducerRules copy = shared;
  copy.addDenyRule("x");
  EXPECT_FALSE(shared.check("x.png")) << "copies share their rules";
}

}  // namespace
}  // namespace testing
}  // namespace tarvo

namespace tarvo {
namespace testing {
namespace {

class NodeDrawingTest : public ImageCanvasTest {
 protected:
  // The screen's pixel at (x, y), top row first, after the frame drew.
  std::vector<int> screenPixel(uint32_t x, uint32_t y) {
    const graphics::SPGraphicsContext& screen = context()->getSceneRenderer()->getGraphicsContext();
    graphics::SPImageData pixels = screen->getImageData(x, y, 1, 1, false, nullptr);
    const uint8_t* p = pixels->getData();
    return {p[0], p[1], p[2], p[3]};
  }
};

// A WebGL screen canvas draws into the screen's buffer, which gets its
// depth-stencil buffer when asked: the attributes say so (engines refuse a
// context whose stencil they asked for and do not see).
TEST_F(NodeDrawingTest, AWebGLScreenCanvasReportsTheStencilItWasGiven) {
  check(R"JS(
    var c = document.createElement('canvas');
    document.body.appendChild(c);
    var gl = c.getContext('webgl', {stencil: true});
    assert(gl !== null, 'a context');
    var a = gl.getContextAttributes();
    assert(a.stencil === true, 'stencil ' + a.stencil);
    assert(a.depth === true, 'depth ' + a.depth);
    assert(gl.getParameter(gl.STENCIL_BITS) > 0, 'stencil bits ' + gl.getParameter(gl.STENCIL_BITS));
  )JS");
}

// A canvas in the body is drawn every frame where layout puts it, at its
// own size, and not while hidden.
TEST_F(NodeDrawingTest, ACanvasInTheBodyIsDrawnAtItsLaidOutRectangle) {
  check(R"JS(
    var c = document.createElement('canvas');
    c.width = 20;
    c.height = 10;
    c.style.position = 'absolute';
    c.style.left = '30px';
    c.style.top = '40px';
    var g = c.getContext('2d');
    g.fillStyle = '#ff0000';
    g.fillRect(0, 0, 20, 10);
    document.body.appendChild(c);
  )JS");
  frames(3);
  const std::vector<int> red{255, 0, 0, 255};
  EXPECT_EQ(screenPixel(30, 40), red) << "its first pixel";
  EXPECT_EQ(screenPixel(49, 49), red) << "its last pixel";
  EXPECT_NE(screenPixel(29, 45), red) << "left of it";
  EXPECT_NE(screenPixel(50, 45), red) << "right of it";
  EXPECT_NE(screenPixel(35, 50), red) << "below it";
  check("c.style.visibility = 'hidden';");
  frames(1);
  EXPECT_NE(screenPixel(35, 45), red) << "a hidden canvas is not drawn";
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
