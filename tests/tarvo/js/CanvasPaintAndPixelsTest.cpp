// The 2D context's paints and pixels in a real engine context, drawing into
// an offscreen OpenGL ES graphics context on the headless GL: gradients and
// patterns as fill and stroke styles, ImageData read and written through
// getImageData, createImageData and putImageData, and Path and Shape
// objects drawing what the same calls on the context draw.
//
// Scripts reach the context as `c` (the fixture's 32 x 32 canvas) and a
// 4 x 4 test image as `img` (red on the left half, blue on the right, a
// green top-left texel) through a resolver of the tests' own image class.
// Expected colours of gradients are the canvas standard's at the pixel's
// centre; a browser's 2D canvas, given the same scenes, read back the same
// values within 1 per channel, and the tests allow 2.
#include <JavaScriptCore/JavaScript.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CanvasScriptFixture.h"
#include "tarvo/graphics/ImageData.h"
#include "tarvo/js/PageHost.h"
#include "tarvo/js/core/JSCanvasRenderingContext2D.h"
#include "tarvo/js/page/PixelArrays.h"
#include "tarvo/js/utils/JSUtilities.h"

// JavaScriptCore exports this function but its public headers do not declare it, so it is declared
// by hand. The C linkage and the signature must match the library's for the test to link and call
// it correctly.
extern "C" JS_EXPORT void JSSynchronousGarbageCollectForDebugging(JSContextRef ctx);

namespace tarvo {
namespace testing {
namespace {

using graphics::GraphicsContext;
using graphics::SPGraphicsContext;
using js::PixelArrays;
using js::core::JSCanvasRenderingContext2D;
using js::utils::JSUtilities;

// These are pixels in the canvas's own premultiplied form, channels in the order red, green, blue,
// alpha. CLEAR is what an unpainted or erased pixel reads as, so probes use it to show that
// nothing was drawn there. The test image is built from the constants of the same names in
// graphics::gles2 instead.
const RGBA CLEAR(0, 0, 0, 0);
const RGBA RED(255, 0, 0, 255);
const RGBA GREEN(0, 255, 0, 255);
const RGBA BLUE(0, 0, 255, 255);

// Every test runs a script through check or eval and then looks at the canvas, either inside the
// script with getImageData or from C++ with read and expectProbes. Script globals outlive a single
// check call: later scripts use W, H and kept from earlier ones, and a test that wants an object
// collected has to clear its variable first.
class CanvasPaintAndPixelsTest : public CanvasScriptTest {
 protected:
  CanvasPaintAndPixelsTest()
      : CanvasScriptTest(32, 32, CanvasSetup::CANVAS, [](int32_t u, int32_t v) {
          // The corner texel has to be tested before the halves, because u = 0 also satisfies u <
          // 2 and would come out red. The single green texel marks where a tile begins, which lets
          // the pattern test tell a repeated tile from one that is merely shifted.
          if (u == 0 && v == 0) return graphics::gles2::GREEN;
          return u < 2 ? graphics::gles2::RED : graphics::gles2::BLUE;
        }) {}

  // JSGarbageCollect may leave the collection for later, while the tests read block counters or
  // reuse an object right after this returns. The second call collects before it returns, so dead
  // arrays have been dealt with by then.
  void collectGarbage() {
    JSGarbageCollect(ctx);
    JSSynchronousGarbageCollectForDebugging(ctx);
  }

  // An offscreen graphics context of width x height with a supersampling
  // factor, published to scripts as a context object under name.
  SPGraphicsContext publishCanvas(const char* name, uint32_t w, uint32_t h, float supersampling) {
    // The size is in canvas units and the pixel store is larger by the supersampling factor: 10 x
    // 10 at 2.0 reads back as 20 x 20. Callers may ignore the returned pointer and work through
    // the script global alone, as both tests that use this do.
    SPGraphicsContext other = offscreenCanvas(w, h, supersampling);
    setGlobal(ctx, name, JSCanvasRenderingContext2D::JSClass()->makeObject(ctx, other));
    return other;
  }
};

// The script helper every test below shares.
const char* const THROWS = R"(
  function throws(f, expected, what) {
    var thrown; try { f(); } catch (e) { thrown = e; }
    assert(thrown === expected, what + ': expected ' + expected + ', got ' + thrown);
  }
)";

TEST_F(CanvasPaintAndPixelsTest, LinearAndRadialGradientsPaintTheStandardsColours) {
  // The three gradients fill separate areas (rows 0-7, rows 16-23, and the right half of rows
  // 24-31), so each probe sees one gradient only. All coordinates are in canvas space, since no
  // transform is set.
  check(R"(
    var g = c.createLinearGradient(0, 0, 32, 0);
    g.addColorStop(0, 'red');
    g.addColorStop(1, 'blue');
    c.fillStyle = g;
    assert(c.fillStyle === g, 'fillStyle reads back the gradient object');
    assert(Object.prototype.toString.call(g) === '[object CanvasGradient]', 'the class name');
    c.fillRect(0, 0, 32, 8);

    // Vertical, running upwards: the colour depends on y only.
    var v = c.createLinearGradient(0, 24, 0, 16);
    v.addColorStop(0, '#00ff00');
    v.addColorStop(1, 'rgba(0, 0, 255, 1)');
    c.fillStyle = v;
    c.fillRect(0, 16, 32, 8);

    var r = c.createRadialGradient(24, 28, 0, 24, 28, 4);
    r.addColorStop(0, 'white');
    r.addColorStop(1, 'black');
    c.fillStyle = r;
    c.fillRect(16, 24, 16, 8);
  )");
  // Colours are taken at pixel centres. Column 0 lies at 0.5 / 32 = 0.0156 of the way, so blue is
  // 0.0156 * 255 = 4 and red 251. The vertical gradient runs from y = 24 up to 16, so row 23 lies
  // at (24 - 23.5) / 8 = 0.0625, giving blue 16. Radial pixel (24, 28) has its centre 0.707 from
  // the gradient's centre, 0.177 of the radius, giving 255 * 0.823 = 210.
  expectProbes({
                   {"linear start", 0, 4, RGBA(251, 0, 4, 255)},
                   {"linear middle", 16, 4, RGBA(123, 0, 131, 255)},
                   {"linear end", 31, 4, RGBA(4, 0, 251, 255)},
                   {"vertical at its start", 5, 23, RGBA(0, 239, 16, 255)},
                   {"vertical past its middle", 20, 20, RGBA(0, 143, 111, 255)},
                   {"vertical at its end", 9, 16, RGBA(0, 16, 239, 255)},
                   {"radial centre", 24, 28, RGBA(210, 210, 210, 255)},
                   {"radial past half way", 26, 28, RGBA(92, 92, 92, 255)},
                   {"radial outside pads with the last stop", 17, 25, RGBA(0, 0, 0, 255)},
               },
               2);
}

TEST_F(CanvasPaintAndPixelsTest, GradientStopsAndCreationArgumentsFollowTheRules) {
  // throws compares with ===, so the engine must throw the plain string 'IndexSizeError' and not
  // an Error object carrying that name. If nothing is thrown, the compared value is undefined and
  // the assertion fails as well. The rejected offsets must also leave no stop behind, because g is
  // painted further down and has to be plain red until blue is added.
  check(std::string(THROWS) + R"(
    var g = c.createLinearGradient(0, 0, 32, 0);
    var cases = [[-0.1, 'offset below 0'], [1.5, 'offset above 1'], [NaN, 'NaN offset'],
                 [Infinity, 'infinite offset'], [-Infinity, 'negative infinite offset']];
    cases.forEach(function(entry) {
      throws(function() { g.addColorStop(entry[0], 'red'); }, 'IndexSizeError', entry[1]);
    });
    g.addColorStop(0, 'red');
    g.addColorStop(1, 'red');
    assert(g.addColorStop(0.5) === undefined, 'one argument does nothing');

    assert(c.createLinearGradient(0, 0, 1) === null, 'createLinearGradient with 3 arguments');
    assert(c.createRadialGradient(0, 0, 1, 2, 2) === null, 'createRadialGradient with 5 arguments');
    assert(c.createPattern(img) === null, 'createPattern with 1 argument');
    assert(c.createPattern({}, 'repeat') === null, 'createPattern of a plain object');
    assert(c.createPattern(g, 'repeat') === null, 'createPattern of a gradient');
    assert(c.createLinearGradient.call({}, 0, 0, 1, 1) === null, 'a foreign this makes nothing');
    assert(typeof CanvasGradient === 'undefined' && typeof CanvasPattern === 'undefined' &&
           typeof ImageData === 'undefined', 'no global constructors');

    c.fillStyle = '#00ff00';
    c.fillRect(0, 0, 32, 32);
    // Stops whose colour does not parse are transparent black: nothing shows.
    var none = c.createLinearGradient(0, 0, 32, 0);
    none.addColorStop(0, 'not a colour');
    none.addColorStop(1, 42);
    c.fillStyle = none;
    c.fillRect(0, 0, 16, 32);

    // Assigned, then changed: the style keeps the stops it was given. Stops
    // are taken in offset order, not in the order they were added.
    c.fillStyle = g;
    g.addColorStop(0.5, 'blue');
    c.fillRect(16, 0, 16, 16);
    c.fillStyle = g;
    c.fillRect(16, 16, 16, 16);

    // A gradient stroke.
    var s = c.createLinearGradient(0, 0, 32, 0);
    s.addColorStop(0, 'blue'); s.addColorStop(1, 'blue');
    c.strokeStyle = s;
    assert(c.strokeStyle === s, 'strokeStyle reads back the gradient object');
    c.lineWidth = 2;
    c.beginPath(); c.moveTo(0, 30); c.lineTo(16, 30); c.stroke();
  )");
  // At (24, 8) the fill still uses the two red stops g had when it was assigned. After the second
  // assignment the stops are red 0, blue 0.5, red 1. Column 24 lies at 24.5 / 32 = 0.766, which is
  // 0.531 of the way from blue back to red, so red is 135 and blue 119. The stroke of width 2
  // along y = 30 covers rows 29 and 30, so row 27 keeps the green fill.
  expectProbes({
                   {"unparsable stops leave the canvas", 8, 8, GREEN},
                   {"old stops", 24, 8, RED},
                   {"new stops after assigning again", 24, 24, RGBA(135, 0, 119, 255)},
                   {"the new stop itself", 16, 24, RGBA(7, 0, 247, 255)},
                   {"gradient stroke", 8, 30, BLUE},
                   {"beside the stroke", 8, 27, GREEN},
               },
               2);
}

TEST_F(CanvasPaintAndPixelsTest, PatternsRepeatAsTheirRepetitionSays) {
  // Each repetition fills its own 16 x 16 quarter; the tile is 4 x 4 with its
  // origin at the canvas's origin: red columns 0-1, blue 2-3, green (0, 0).
  check(R"(
    var modes = [['repeat', 0, 0], ['repeat-x', 16, 0], ['repeat-y', 0, 16], ['no-repeat', 16, 16]];
    modes.forEach(function(mode) {
      var p = c.createPattern(img, mode[0]);
      assert(p !== null && Object.prototype.toString.call(p) === '[object CanvasPattern]', mode[0] + ' made');
      assert(p.__img === img, mode[0] + ' keeps its image reachable');
      c.save();
      c.translate(mode[1], mode[2]);
      c.fillStyle = p;
      c.fillRect(0, 0, 16, 16);
      c.restore();
    });
    // A capitalised word and an empty one repeat in both directions.
    c.clearRect(0, 0, 32, 32);
    [['REPEAT-X', 0], ['', 16]].forEach(function(mode) {
      c.save(); c.translate(mode[1], 0);
      c.fillStyle = c.createPattern(img, mode[0]);
      c.fillRect(0, 0, 16, 16);
      c.restore();
    });
  )");
  // Both probed rows, 12 and 13, lie below the first tile. Had 'REPEAT-X' been understood as
  // repeat-x, (1, 13) would be transparent; repeated downwards it maps to texel (1, 1), which is
  // red. In the right-hand block (18, 13) maps to texel (2, 1), blue, and (16, 12) to the green
  // texel (0, 0).
  const Pixels words = read();
  EXPECT_TRUE(pixelIs(words, 1, 13, RED));    // "REPEAT-X" repeats down
  EXPECT_TRUE(pixelIs(words, 18, 13, BLUE));  // "" repeats down
  EXPECT_TRUE(pixelIs(words, 16, 12, GREEN));

  // The first script cleared its four quarters before any pixel was read, so they are drawn again
  // here for the probes. The translation must move the pattern along with the rectangle: the
  // no-repeat tile shows up at (16, 16) only because its origin moved there, and without that its
  // quarter would stay empty.
  check(R"(
    var modes = [['repeat', 0, 0], ['repeat-x', 16, 0], ['repeat-y', 0, 16], ['no-repeat', 16, 16]];
    c.clearRect(0, 0, 32, 32);
    modes.forEach(function(mode) {
      c.save(); c.translate(mode[1], mode[2]);
      c.fillStyle = c.createPattern(img, mode[0]);
      c.fillRect(0, 0, 16, 16);
      c.restore();
    });
  )");
  // Within a quarter, a repeated direction takes the offset modulo 4: (12, 8) becomes texel (0,
  // 0), green, and (13, 13) becomes (1, 1), red. In a direction that does not repeat, offsets of 4
  // and more are transparent, as at offset (6, 1) in the no-repeat quarter.
  expectProbes({
      {"repeat: tile", 1, 1, RED},
      {"repeat: across", 14, 1, BLUE},
      {"repeat: down and across", 13, 13, RED},
      {"repeat: the green texel again", 12, 8, GREEN},
      {"repeat-x: across", 16 + 14, 1, BLUE},
      {"repeat-x: green again across", 16 + 8, 0, GREEN},
      {"repeat-x: not down", 16 + 1, 8, CLEAR},
      {"repeat-y: down", 1, 16 + 13, RED},
      {"repeat-y: green again down", 0, 16 + 12, GREEN},
      {"repeat-y: not across", 8, 16 + 1, CLEAR},
      {"no-repeat: the tile", 16 + 3, 16 + 3, BLUE},
      {"no-repeat: not across", 16 + 6, 16 + 1, CLEAR},
      {"no-repeat: not down", 16 + 1, 16 + 6, CLEAR},
  });
}

TEST_F(CanvasPaintAndPixelsTest, TranslucentPixelsRoundTripAsStraightColour) {
  // Script sees straight colour, so half-transparent red reads as 255, 0, 0, about 128 and inverts
  // to 0, 255, 255 at the same alpha. Untouched pixels invert to 255, 255, 255 at alpha 0. That is
  // valid straight colour but impossible in premultiplied form, so putImageData has to multiply it
  // down to zero.
  check(R"(
    c.fillStyle = 'rgba(255, 0, 0, 0.5)';
    c.fillRect(0, 0, 16, 16);
    var d = c.getImageData(0, 0, 32, 32);
    assert(Object.prototype.toString.call(d) === '[object ImageData]', 'an ImageData object');
    assert(d.width === 32 && d.height === 32 && d.length === 4096, 'width, height and length');
    assert(d.data[0] === 255 && Math.abs(d.data[3] - 128) <= 1 && d.data[1] === 0,
           'straight colour, got ' + [d.data[0], d.data[1], d.data[2], d.data[3]]);
    // Invert every colour channel, translucent and transparent pixels too.
    for (var i = 0; i < d.data.length; i += 4) {
      d.data[i] = 255 - d.data[i]; d.data[i + 1] = 255 - d.data[i + 1]; d.data[i + 2] = 255 - d.data[i + 2];
    }
    c.putImageData(d, 0, 0);
    var back = c.getImageData(0, 0, 1, 1).data;
    assert(back[0] === 0 && Math.abs(back[1] - 255) <= 1 && Math.abs(back[2] - 255) <= 1,
           'cyan at half alpha reads back, got ' + [back[0], back[1], back[2], back[3]]);
    d.width = 1000;
    assert(c.getImageData(0, 0, 1, 1).width === 1, 'assigning width changes only the property');
  )");
  // The canvas itself (premultiplied) never holds colour above alpha.
  const Pixels pixels = read();
  // Counting over the whole canvas covers the untouched area too, where the inversion left white
  // at alpha 0. If putImageData stored those bytes unmultiplied, each such pixel would have 255
  // above 0 and be counted.
  int overAlpha = 0;
  for (size_t i = 0; i < pixels.rgba.size(); i += 4) {
    const uint8_t a = pixels.rgba[i + 3];
    if (pixels.rgba[i] > a || pixels.rgba[i + 1] > a || pixels.rgba[i + 2] > a) ++overAlpha;
  }
  EXPECT_EQ(overAlpha, 0);
  EXPECT_TRUE(pixelIs(pixels, 20, 20, CLEAR));
  // Cyan at alpha 128 is stored as 255 * 128 / 255 = 128 in green and blue. The tolerance of 1 is
  // there because an alpha of 0.5 is 127.5 in bytes and may land on either side.
  EXPECT_TRUE(pixelIs(pixels, 4, 4, RGBA(0, 128, 128, 128), 1));
}

// getImageData turns every premultiplied (colour, alpha) pair the canvas can
// hold into straight colour by round(colour * 255 / alpha), at most 255, and
// transparent pixels into transparent black: all 65,536 pairs, 1,024 a
// block through the 32 x 32 canvas. The quotient is worked out in single
// precision (each step through Math.fround), colour and alpha scaled by
// 1/255 first, and rounded half to even, as browsers read pixels: where the
// exact quotient lies half-way, that decides the side.
TEST_F(CanvasPaintAndPixelsTest, ReadingGivesStraightColourForEveryAlphaAndColour) {
  // raw repeats the byte formula of the C++ loop below, and the two must stay the same. Block 32
  // with k = 100 gives the colours 100, 155 and 188 at alpha 128: 100 reads as 100 * 255 / 128 =
  // 199, while the other two exceed 255 and are capped. Math.round takes halves upwards, so an odd
  // result reached from an exact half is lowered by one: 126.5 gives 126, and 127.5 stays at 128.
  // checkBlock returns the first mismatch as text, or '' when all agree.
  eval(R"(
    function expected(p, a) {
      if (a === 0) return 0;
      var step = Math.fround(1 / 255);
      var q = Math.fround(Math.fround(p * step) * Math.fround(1 / Math.fround(a * step)));
      var s = Math.fround(q * 255);
      if (s >= 255) return 255;
      var r = Math.round(s);
      if (r - s === 0.5 && r % 2 === 1) r -= 1;
      return r;
    }
    function raw(block, k) { return [k & 255, 255 - (k & 255), (k * 7) & 255, block * 4 + (k >> 8)]; }
    function checkBlock(block) {
      var d = c.getImageData(0, 0, 32, 32).data;
      for (var k = 0; k < 1024; ++k) {
        var p = raw(block, k), a = p[3];
        for (var ch = 0; ch < 3; ++ch) {
          if (d[k * 4 + ch] !== expected(p[ch], a) || d[k * 4 + 3] !== a) {
            return 'colour ' + p[ch] + ' at alpha ' + a + ' read as ' + d[k * 4 + ch] + ', alpha ' + d[k * 4 + 3] +
                   ', expected ' + expected(p[ch], a);
          }
        }
      }
      return '';
    }
  )");
  std::vector<uint8_t> bytes(32 * 32 * 4);
  // Each block covers four alpha values, block * 4 to block * 4 + 3, one for each run of 256
  // pixels. Within a run the red channel goes through all 256 colours, so 64 blocks reach every
  // pair. Many of them have a colour above alpha, which ordinary drawing does not produce but
  // reading must still cap.
  for (uint32_t block = 0; block < 64; ++block) {
    SCOPED_TRACE("block " + std::to_string(block));
    for (uint32_t k = 0; k < 1024; ++k) {
      bytes[k * 4] = static_cast<uint8_t>(k & 255);
      bytes[k * 4 + 1] = static_cast<uint8_t>(255 - (k & 255));
      bytes[k * 4 + 2] = static_cast<uint8_t>((k * 7) & 255);
      bytes[k * 4 + 3] = static_cast<uint8_t>(block * 4 + (k >> 8));
    }
    // The bytes have to reach the canvas unchanged, as premultiplied values, because checkBlock
    // works out its expectations from the same raw numbers. This is why the block is put from C++:
    // the script's putImageData takes straight colour and would multiply it by alpha.
    canvas->putImageData(0, 0, std::make_shared<graphics::ImageData>(32, 32, bytes.data(), false));
    JSValueRef mismatch = eval("checkBlock(" + std::to_string(block) + ")");
    // Both checks are fatal. The first keeps a null result from being turned into a string, and
    // the second ends the test at the first wrong block instead of reporting up to 64 of them.
    ASSERT_NE(mismatch, nullptr);
    ASSERT_EQ(JSUtilities::ValueToString(ctx, mismatch), "");
  }
}

// Opaque pixels of every colour come back from putImageData exactly.
TEST_F(CanvasPaintAndPixelsTest, OpaquePixelsRoundTripExactly) {
  // At alpha 255, multiplying by alpha and dividing by it again both leave a colour as it is, so
  // no rounding is allowed for here. The multipliers give neighbouring pixels and channels
  // different values, so swapped channels or shifted rows would show up as a difference.
  check(R"(
    var d = c.createImageData(32, 32);
    for (var i = 0; i < 1024; ++i) {
      d.data[i * 4] = (i * 37) & 255; d.data[i * 4 + 1] = (i * 11 + 90) & 255;
      d.data[i * 4 + 2] = 255 - (i & 255); d.data[i * 4 + 3] = 255;
    }
    c.putImageData(d, 0, 0);
    var back = c.getImageData(0, 0, 32, 32).data;
    for (var k = 0; k < back.length; ++k) {
      assert(back[k] === d.data[k], 'byte ' + k + ': put ' + d.data[k] + ', read ' + back[k]);
    }
  )");
}

TEST_F(CanvasPaintAndPixelsTest, PutImageDataHonoursTheDirtyRectangle) {
  // The dirty rectangle is in image data coordinates, and the pixels keep their place relative to
  // the target point. For the second call, x = 4 with width -2 means columns 2-3 and y = 4 with
  // height -3 means rows 1-3, which land at (18..19, 1..3) for target (16, 0). The areas written
  // do not overlap, so each probe depends on one call. The blue texel at (0, 0) shows whether a
  // copy started at the image's own corner.
  check(R"(
    var red = c.createImageData(8, 8);
    for (var i = 0; i < red.data.length; i += 4) { red.data[i] = 255; red.data[i + 3] = 255; }
    red.data[0] = 0; red.data[2] = 255;   // (0, 0) is blue
    c.putImageData(red, 0, 0, 2, 2, 3, 4);        // (2..4, 2..5)
    c.putImageData(red, 16, 0, 4, 4, -2, -3);     // from the other corner: (2..3, 1..3)
    c.putImageData(red, 0, 16, -5, -5, 7, 7);     // cut to the image data: (0..1, 0..1)
    c.putImageData(red, 16, 16, 7, 7, 10, 10);    // cut to (7, 7)
    c.putImageData(red, 24, 0, 0, 0, 0, 5);       // empty: nothing
    c.putImageData(red, -4, 24, 0, 0, 8, 8);      // off the left: columns 4..7 at 0..3
    c.putImageData(red, 30, 30);                  // off the right and bottom
    c.putImageData(red, 8, 8, 0, 0, 1);           // six arguments: the whole image data
  )");
  // Most areas are probed on their edge and just outside it, so a rectangle that is one pixel off
  // in size or place is noticed. The call at (30, 30) leaves just 2 x 2 pixels on the canvas: its
  // blue corner falls on (30, 30), and (31, 31) is red.
  expectProbes({
      {"inside the rectangle", 3, 3, RED},
      {"its first pixel", 2, 2, RED},
      {"its last pixel", 4, 5, RED},
      {"left of it", 1, 3, CLEAR},
      {"right of it", 5, 3, CLEAR},
      {"below it", 3, 6, CLEAR},
      {"negative size: first", 18, 1, RED},
      {"negative size: last", 19, 3, RED},
      {"negative size: beyond", 20, 4, CLEAR},
      {"negative size: before", 17, 1, CLEAR},
      {"cut to the image: blue corner", 0, 16, BLUE},
      {"cut to the image: last", 1, 17, RED},
      {"cut to the image: beyond", 2, 18, CLEAR},
      {"cut at the far corner", 23, 23, RED},
      {"cut at the far corner: before", 22, 22, CLEAR},
      {"empty rectangle", 24, 0, CLEAR},
      {"off the left", 0, 24, RED},
      {"off the left: beyond", 4, 24, CLEAR},
      {"off the right and bottom", 31, 31, RED},
      {"six arguments: blue corner", 8, 8, BLUE},
      {"six arguments: last", 15, 15, RED},
  });
}

TEST_F(CanvasPaintAndPixelsTest, ImageDataOfASupersampledCanvasKeepsItsResolutionAndPlace) {
  publishCanvas("s", 10, 10, 2.0f);
  // Positions and sizes passed in are canvas units, while the returned data has two pixels per
  // unit. The 2 x 2 square therefore fills data pixels (0..3, 0..3), and (4, 4) is still
  // transparent. Putting the data at (5, 5) starts it at stored pixel (10, 10), not (5, 5), and
  // copies it unscaled. Reading 2 x 2 units there gives 4 x 4 pixels, whose index 15 is the
  // square's last one.
  check(R"(
    s.fillStyle = 'red';
    s.fillRect(0, 0, 2, 2);
    var d = s.getImageData(0, 0, 10, 10);
    assert(d.width === 20 && d.height === 20 && d.length === 1600 && d.data.length === 1600,
           'a 20 x 20 image data, got ' + d.width + ' x ' + d.height);
    assert(d.data[(3 * 20 + 3) * 4] === 255 && d.data[(4 * 20 + 4) * 4 + 3] === 0, 'the square covers 4 x 4');
    s.clearRect(0, 0, 10, 10);
    s.putImageData(d, 5, 5);
    var at = s.getImageData(5, 5, 2, 2);
    assert(at.width === 4 && at.data[0] === 255 && at.data[15 * 4] === 255 && at.data[15 * 4 + 3] === 255,
           'the square lands at (5, 5)');
    var before = s.getImageData(4, 4, 1, 1);
    assert(before.data[3] === 0, 'nothing before (5, 5)');
    var after = s.getImageData(7, 7, 1, 1);
    assert(after.data[3] === 0, 'nothing after the square');
  )");
}

TEST_F(CanvasPaintAndPixelsTest, PixelArraysAreTheEnginesOwnAndOutliveAReplacedDataProperty) {
  // The replacement of Uint8ClampedArray is assigned to the global, so any creation that looks the
  // constructor up by name would return the four nines and raise the counter. The read at (-2, -2)
  // is included because it reaches off the canvas. kept.data is set to null afterwards, so script
  // no longer reaches that array through the property, yet the image data must go on holding its
  // pixels.
  check(R"(
    var hijacked = 0;
    Uint8ClampedArray = function() { ++hijacked; return [9, 9, 9, 9]; };
    var made = c.createImageData(4, 4);
    var read = c.getImageData(0, 0, 4, 4);
    var partial = c.getImageData(-2, -2, 4, 4);
    [made, read, partial].forEach(function(d, i) {
      assert(Object.prototype.toString.call(d.data) === '[object Uint8ClampedArray]' &&
             d.data.length === 64, 'a real pixel array ' + i);
    });
    assert(hijacked === 0, 'the page\'s global was never called');

    var kept = c.createImageData(4, 4);
    for (var i = 0; i < 64; i += 4) { kept.data[i + 1] = 255; kept.data[i + 3] = 255; }
    kept.data = null;
    this.kept = kept;
  )");
  // Collecting here, between dropping the data property and drawing, is what makes the test
  // meaningful: a pixel array that nothing holds any longer would be gone before putImageData
  // needs it.
  collectGarbage();
  // Only the first call may draw. The second passes an ordinary object with the right property
  // names, whose data comes from the page's replaced constructor and is therefore the four-number
  // array. The third passes null, and neither may throw or paint.
  check(R"(
    c.putImageData(kept, 2, 2);
    c.putImageData({ width: 4, height: 4, data: new Uint8ClampedArray(64) }, 0, 0);
    c.putImageData(null, 0, 0);
  )");
  // The 4 x 4 image put at (2, 2) covers (2..5, 2..5), so (5, 5) is its last pixel and needs the
  // whole array to be intact.
  expectProbes({{"the pixels of the replaced array", 5, 5, GREEN}, {"before them", 1, 1, CLEAR}});
}

// Pixel arrays of a page or more live in blocks that come back for reuse
// once a collection frees their arrays. On a 97 x 61 canvas (odd sizes,
// 23,668 bytes): a page's pattern with partial alpha survives a round trip,
// an ImageData keeps its own copy while the canvas changes, writes into a
// read array land through putImageData, and arrays over reused blocks start
// transparent black, also where a read reaches off the canvas.
TEST_F(CanvasPaintAndPixelsTest, PixelArraysRoundTripAndStartTransparentOverReusedBlocks) {
  publishCanvas("b", 97, 61, 1.0f);
  // Storing a premultiplied colour rounds it by up to half a step, and reading back enlarges that
  // error by 255 / alpha. The slack is therefore ceil(255 / alpha): 1 at alpha 255, 2 at 128 and 4
  // at 64, while alpha itself must match exactly. The script ends by filling the canvas with
  // opaque (10, 20, 30), which the next script expects to find, and by clearing pattern and read
  // so that their arrays can be collected.
  check(R"(
    var W = 97, H = 61;
    function alphaAt(x, y) { return [255, 192, 128, 64, 0][(x + 2 * y) % 5]; }
    function expected(x, y) {
      var a = alphaAt(x, y);
      if (a === 0) return [0, 0, 0, 0];
      return [(x * 5) & 255, (y * 7) & 255, ((x + y) * 3) & 255, a];
    }
    // The first pixel that differs from expected(x, y) by more than the
    // rounding of premultiplied storage allows, or ''.
    function mismatch(d, what) {
      if (d.width !== W || d.height !== H || d.data.length !== W * H * 4) return what + ': size ' + d.width + 'x' + d.height;
      for (var y = 0; y < H; ++y) {
        for (var x = 0; x < W; ++x) {
          var e = expected(x, y), i = (y * W + x) * 4, slack = e[3] === 0 ? 0 : Math.ceil(255 / e[3]);
          for (var k = 0; k < 4; ++k) {
            if (Math.abs(d.data[i + k] - e[k]) > (k === 3 ? 0 : slack)) {
              return what + ': (' + x + ', ' + y + ') channel ' + k + ' is ' + d.data[i + k] + ', expected ' + e[k];
            }
          }
        }
      }
      return '';
    }

    var pattern = b.createImageData(W, H);
    assert(pattern.data.every(function(v) { return v === 0; }), 'a new image data is transparent black');
    for (var y = 0; y < H; ++y) {
      for (var x = 0; x < W; ++x) {
        var i = (y * W + x) * 4, a = alphaAt(x, y);
        pattern.data.set([(x * 5) & 255, (y * 7) & 255, ((x + y) * 3) & 255, a], i);
      }
    }
    b.putImageData(pattern, 0, 0);
    var read = b.getImageData(0, 0, W, H);
    var m = mismatch(read, 'read back');
    assert(m === '', m);

    b.fillStyle = 'rgb(10, 20, 30)';
    b.fillRect(0, 0, W, H);
    m = mismatch(read, 'kept after the canvas changed');
    assert(m === '', m);
    b.putImageData(read, 0, 0);
    m = mismatch(b.getImageData(0, 0, W, H), 'put back');
    assert(m === '', m);

    read.data.set([0, 255, 0, 255], (30 * W + 50) * 4);
    b.putImageData(read, 0, 0);
    var at = b.getImageData(50, 30, 1, 1).data;
    assert(at[0] === 0 && at[1] === 255 && at[2] === 0 && at[3] === 255, 'a written pixel lands, got ' + [].slice.call(at));

    b.fillRect(0, 0, W, H);
    pattern = read = null;
  )");
  // The checks on idle bytes below make sense only while blocks are pooled, so the test stops here
  // if pooling is off.
  ASSERT_TRUE(PixelArrays::isSharing()) << "the engine gave up its typed-array confinement for pooled blocks";
  // The counter belongs to PixelArrays as a whole and not to this test, so the test compares it
  // before and after the collection instead of expecting a fixed number.
  const size_t idleBefore = PixelArrays::idleBytes();
  collectGarbage();
  const size_t idleAfter = PixelArrays::idleBytes();
  EXPECT_GT(idleAfter, idleBefore) << "collected arrays gave their blocks back";
  // The blocks being reused last held coloured pixels, so any byte not cleared or overwritten
  // would show old data. In the read at (-3, -2), data pixel (x, y) is canvas pixel (x - 3, y -
  // 2): the first three columns and the first two rows lie off the canvas and must be zero, and
  // all others hold the fill colour.
  check(R"(
    var made = b.createImageData(W, H);
    assert(made.data.every(function(v) { return v === 0; }), 'created over a reused block: transparent black');
    var shifted = b.getImageData(-3, -2, W, H).data;
    var wrong = -1;
    for (var y = 0; y < H && wrong < 0; ++y) {
      for (var x = 0; x < W; ++x) {
        var i = (y * W + x) * 4, inside = x >= 3 && y >= 2;
        var want = inside ? [10, 20, 30, 255] : [0, 0, 0, 0];
        if (shifted[i] !== want[0] || shifted[i + 1] !== want[1] || shifted[i + 2] !== want[2] ||
            shifted[i + 3] !== want[3]) { wrong = i / 4; break; }
      }
    }
    assert(wrong < 0, 'a read reaching off the canvas: off-canvas pixels transparent, got pixel ' + wrong + ' = ' +
           [shifted[wrong * 4], shifted[wrong * 4 + 1], shifted[wrong * 4 + 2], shifted[wrong * 4 + 3]]);
  )");
  // Idle bytes go down only if the new arrays took waiting blocks. Had they been given fresh
  // memory, the zero checks above would pass without testing reuse at all.
  EXPECT_LT(PixelArrays::idleBytes(), idleAfter) << "new arrays were made over idle blocks";
}

// Blocks that no array holds any more wait for reuse up to a bound; the
// rest go back to the engine's allocator.
TEST_F(CanvasPaintAndPixelsTest, IdlePixelBlocksStayWithinTheirBound) {
  // Trimming first empties the pool, so the idle bytes measured later come from this test. The
  // live count is taken afterwards as a baseline, since arrays from elsewhere may still exist.
  PixelArrays::trim();
  const size_t liveBefore = PixelArrays::liveBytes();
  // Each image data takes 1024 * 512 * 4 = 2,097,152 bytes, about 84 million for all forty. They
  // are held together in one array so that none can be freed and reused while the others are being
  // made, and they become garbage at once when held is cleared.
  check(R"(
    var held = [];
    for (var i = 0; i < 40; ++i) held.push(c.createImageData(1024, 512));
    assert(held[39].data.length === 2097152, 'two megabytes each');
    held = null;
  )");
  // The engine may run a collection of its own once held is cleared, which moves bytes from live
  // to idle. Adding the two counters keeps the check independent of whether that has happened.
  EXPECT_GE(PixelArrays::liveBytes() + PixelArrays::idleBytes(), liveBefore + 40u * 2097152u);
  collectGarbage();
  EXPECT_LE(PixelArrays::idleBytes(), PixelArrays::MAX_IDLE_BYTES);
  // A pool that kept nothing would also satisfy the upper bound, so the test asks for some idle
  // blocks as well.
  EXPECT_GT(PixelArrays::idleBytes(), 0u);
  // A few may stay reachable from the stack the collector scans.
  EXPECT_LE(PixelArrays::liveBytes(), liveBefore + 4u * 2097152u) << "the dropped arrays were freed";
  // Trimming gives back every waiting block, whatever the bound, so nothing of this test's memory
  // stays in the pool for the tests that follow.
  PixelArrays::trim();
  EXPECT_EQ(PixelArrays::idleBytes(), 0u);
}

TEST_F(CanvasPaintAndPixelsTest, PathAndShapeObjectsDrawTheSamePixelsAsTheContextsCalls) {
  // The context maps points through its transform as they are added, so the last rectangle keeps
  // its place and size although restore runs before fill: (0, 0, 3, 3) scaled by 2 and moved by 20
  // covers (20..25, 20..25).
  const std::string direct = R"(
    c.fillStyle = 'red'; c.strokeStyle = 'blue'; c.lineWidth = 2;
    c.beginPath(); c.moveTo(2, 2); c.lineTo(14, 2); c.quadraticCurveTo(14, 14, 2, 14); c.closePath(); c.fill();
    c.beginPath(); c.arc(24, 8, 5, 0, Math.PI, false); c.stroke();
    c.beginPath(); c.rect(2, 18, 10, 10); c.moveTo(16, 18); c.bezierCurveTo(30, 18, 30, 30, 16, 30);
    c.arcTo(16, 24, 24, 24, 3); c.stroke();
    c.save(); c.translate(20, 20); c.scale(2, 2); c.beginPath(); c.rect(0, 0, 3, 3); c.restore(); c.fill();
  )";
  // Before c.fill(a) the context's current path is set to the whole canvas. If fill ignored its
  // argument and used the current path, everything would turn red. The last path carries its
  // translation and scale in its own matrix, so the context's transform is never touched.
  const std::string objects = R"(
    c.fillStyle = 'red'; c.strokeStyle = 'blue'; c.lineWidth = 2;
    var a = new Path();
    a.moveTo(2, 2); a.lineTo(14, 2); a.quadraticCurveTo(14, 14, 2, 14); a.closePath();
    c.beginPath(); c.rect(0, 0, 32, 32);
    c.fill(a);
    var b = new Path(); b.arc(24, 8, 5, 0, Math.PI, false); c.stroke(b);
    var d = new Path(); d.rect(2, 18, 10, 10); d.moveTo(16, 18); d.bezierCurveTo(30, 18, 30, 30, 16, 30);
    d.arcTo(16, 24, 24, 24, 3);
    c.strokePath(d);
    var e = new Path(); e.translate(20, 20); e.scale(2, 2); e.rect(0, 0, 3, 3);
    c.fillPath(e);
  )";
  check(direct);
  const Pixels expected = read();
  // fill(path) and stroke(path) through the fast own methods, then through
  // the class functions (what is left once the own methods are deleted).
  for (const char* before : {"", "delete c.fill; delete c.stroke;"}) {
    SCOPED_TRACE(*before ? "class functions" : "fast own methods");
    // The deletion lasts for the rest of this test, so the class functions have to come second.
    // The fill and stroke calls of the shape scenes below then also go through the class
    // functions.
    check(std::string("c.clearRect(0, 0, 32, 32);") + before + objects);
    const Pixels actual = read();
    // Both ways must produce the same bytes, with no tolerance, because they describe the same
    // geometry on the same canvas. The picture is written only on a mismatch, where a difference
    // in bytes alone would be hard to interpret.
    EXPECT_EQ(actual.rgba, expected.rgba);
    if (actual.rgba != expected.rgba) ADD_FAILURE() << "Path objects drew " << writePNG(actual);
  }

  // A shape: each path filled, then stroked with butt caps, in path order.
  check(R"(
    c.clearRect(0, 0, 32, 32);
    c.fillStyle = 'red'; c.beginPath(); c.moveTo(2, 2); c.lineTo(20, 4); c.lineTo(6, 20); c.closePath(); c.fill();
    c.strokeStyle = 'rgba(0, 0, 255, 0.5)'; c.lineWidth = 3; c.lineCap = 'butt'; c.stroke();
    c.strokeStyle = '#00ff00'; c.lineWidth = 1;
    c.beginPath(); c.moveTo(4, 28); c.lineTo(28, 24); c.stroke();
  )");
  // The stroke is 3 wide and half transparent, so its inner half mixes with the red fill. Filling
  // after stroking would cover that half, which makes the order visible in the expected pixels.
  const Pixels expectedShape = read();
  // The styles are set on the paths and not on the context. The second path has a stroke style but
  // no fill style, so it is stroked only, and it leaves lineWidth unset, which must give the width
  // of 1 used in the expected scene.
  check(R"(
    c.clearRect(0, 0, 32, 32);
    var shape = new Shape();
    var first = new Path(); first.moveTo(2, 2); first.lineTo(20, 4); first.lineTo(6, 20); first.closePath();
    first.fillStyle = 'red'; first.strokeStyle = 'rgba(0, 0, 255, 0.5)'; first.lineWidth = 3;
    var second = new Path(); second.moveTo(4, 28); second.lineTo(28, 24); second.strokeStyle = '#00ff00';
    shape.addPath(first); shape.addPath(second);
    c.fillShape(shape);
  )");
  const Pixels actualShape = read();
  EXPECT_EQ(actualShape.rgba, expectedShape.rgba);
  if (actualShape.rgba != expectedShape.rgba) ADD_FAILURE() << "the Shape drew " << writePNG(actualShape);
}

// A Path object's path-building calls follow its own argument rules: the
// exact count of numbers (a call with more or fewer adds nothing), a
// truthy sixth argument of arc for anticlockwise, beginPath with two
// arguments starting there, and anything but a number or true read as 0.
// Each row's Path, filled, draws what the context's calls of the row draw.
TEST_F(CanvasPaintAndPixelsTest, PathObjectsReadTheirArgumentsByTheirOwnRules) {
  // what labels the row in failure messages, path holds calls on a fresh Path named p, and context
  // holds the calls on c that must fill the same pixels.
  struct Case {
    const char* what;
    const char* path;
    const char* context;
  };
  // Rows are chosen so that breaking the rule changes the picture. In the first, two points
  // enclose no area and nothing is filled, whereas accepting the extra lineTo(30, 2, 0) would fill
  // a triangle. For arc, clockwise from 0 to a quarter turn fills a small segment and
  // anticlockwise goes the long way round. In the string row, moveTo('20', true) starts at (0, 1),
  // not at (20, 1).
  const Case cases[] = {
      {"lineTo with three arguments adds nothing", "p.moveTo(2, 2); p.lineTo(30, 2, 0); p.lineTo(30, 30);",
       "c.moveTo(2, 2); c.lineTo(30, 30);"},
      {"moveTo with one argument moves nothing", "p.moveTo(2, 2); p.moveTo(30); p.lineTo(30, 30); p.lineTo(2, 30);",
       "c.moveTo(2, 2); c.lineTo(30, 30); c.lineTo(2, 30);"},
      {"a truthy sixth argument of arc is anticlockwise", "p.arc(16, 16, 12, 0, Math.PI / 2, 'yes');",
       "c.arc(16, 16, 12, 0, Math.PI / 2, true);"},
      {"arc with five arguments is clockwise", "p.arc(16, 16, 12, 0, Math.PI / 2);",
       "c.arc(16, 16, 12, 0, Math.PI / 2, false);"},
      {"arcTo rounds the corner", "p.moveTo(2, 2); p.arcTo(30, 2, 30, 30, 10); p.lineTo(30, 30);",
       "c.moveTo(2, 2); c.arcTo(30, 2, 30, 30, 10); c.lineTo(30, 30);"},
      {"beginPath with two arguments starts there", "p.rect(0, 0, 8, 8); p.beginPath(4, 4); p.lineTo(28, 4); "
       "p.lineTo(16, 28);", "c.moveTo(4, 4); c.lineTo(28, 4); c.lineTo(16, 28);"},
      {"a string and true read as 0 and 1", "p.moveTo('20', true); p.lineTo(28, 28); p.lineTo(4, 28);",
       "c.moveTo(0, 1); c.lineTo(28, 28); c.lineTo(4, 28);"},
      {"curves and rect with the wrong count add nothing",
       "p.moveTo(2, 2); p.bezierCurveTo(30, 2, 30, 30, 2); p.quadraticCurveTo(30, 2, 30, 30, 0); "
       "p.rect(4, 4, 8); p.quadraticCurveTo(30, 2, 30, 30); p.bezierCurveTo(2, 30, 2, 30, 2, 16); "
       "p.rect(20, 4, 8, 8);",
       "c.moveTo(2, 2); c.quadraticCurveTo(30, 2, 30, 30); c.bezierCurveTo(2, 30, 2, 30, 2, 16); "
       "c.rect(20, 4, 8, 8);"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    // The context's version runs first and also sets the red fill style, which the Path version
    // below relies on, since clearRect erases pixels but leaves styles alone.
    check(std::string("c.clearRect(0, 0, 32, 32); c.fillStyle = 'red'; c.beginPath();") + row.context + "c.fill();");
    const Pixels expected = read();
    check(std::string("c.clearRect(0, 0, 32, 32); var p = new Path();") + row.path + "c.fillPath(p);");
    const Pixels actual = read();
    EXPECT_EQ(actual.rgba, expected.rgba);
    if (actual.rgba != expected.rgba) ADD_FAILURE() << "expected " << writePNG(expected) << ", drew " << writePNG(actual);
  }
}

// A Path object keeps its own coordinates and is drawn through the
// transform: its arcs are flattened for the size they are drawn at. A circle
// of radius 10 drawn 100 times larger with its top at (16, 16) passes
// x = 0.5 at y = 16.12 and covers the pixel (0, 16), which the polygon of
// the few points a radius of 10 gets (its edge there near y = 17.3) leaves
// out. The stroke, 2 pixels wide around the same circle moved 10 pixels
// down, covers (0, 25) likewise.
TEST_F(CanvasPaintAndPixelsTest, PathObjectsAreFlattenedForTheScaleTheyAreDrawnAt) {
  // The arc is added before the context is scaled, so the number of points it needs is not known
  // until it is drawn. The line width scales too: 0.02 * 100 = 2 pixels. The transform is reset
  // before clearRect, which would otherwise clear a scaled rectangle somewhere else, and rows 24
  // and below are cleared so that the stroke does not land on the green fill.
  check(R"(
    var p = new Path(); p.arc(0, 0, 10, 0, 2 * Math.PI);
    c.fillStyle = '#00ff00'; c.strokeStyle = '#0000ff'; c.lineWidth = 0.02;
    c.translate(16, 1016); c.scale(100, 100);
    c.fillPath(p);
    c.setTransform(1, 0, 0, 1, 0, 0);
    c.clearRect(0, 24, 32, 8);
    c.translate(16, 1026); c.scale(100, 100);
    c.strokePath(p);
  )");
  // The stroke's circle has its top at y = 26 and passes x = 0.5 at 26.12, so its band runs from
  // about 25.12 to 27.12 there. That includes the centre of row 25 at 25.5 and leaves out that of
  // row 24 at 24.5.
  expectProbes({
      {"the fill's edge beside the top", 0, 16, GREEN},
      {"above the fill", 0, 14, CLEAR},
      {"the stroke's edge beside the top", 0, 25, BLUE},
      {"above the stroke", 0, 24, CLEAR},
  });
}

TEST_F(CanvasPaintAndPixelsTest, PathBuildingRulesAndShapes) {
  // Changing the matrix leaves points already added where they are: p runs (1, 1), (5, 1) and then
  // (15, 5), the last being (5, 5) moved by 10. addPath takes the path's styles as they are at the
  // call, so turning filled blue afterwards does not alter the shape. Its errors are thrown as
  // plain strings, compared in full.
  check(std::string(THROWS) + R"(
    var p = new Path();
    assert(p instanceof Path && Object.prototype.toString.call(p) === '[object Path]', 'a Path object');
    assert(p.tagName === 'PATH' && new Shape().tagName === 'SHAPE', 'node tags');
    var holder = new Path(); holder.appendChild(p);
    assert(p.parentNode === holder && holder.firstChild === p, 'Node members work on a Path');
    assert(new Path(1, 2, 3) !== p, 'arguments are ignored and each object is new');

    // The matrix maps later points only.
    p.moveTo(1, 1); p.lineTo(5, 1);
    p.setTransform(1, 0, 0, 1, 10, 0);
    p.lineTo(5, 5);
    c.strokeStyle = 'blue'; c.lineWidth = 2;
    c.strokePath(p);

    // beginPath with two numbers empties the path and starts at the point.
    var q = new Path();
    q.rect(0, 20, 4, 4);
    q.beginPath(20, 20); q.lineTo(28, 20); q.lineTo(28, 28); q.closePath();
    c.fillStyle = 'red';
    c.fillPath(q);

    var shape = new Shape();
    throws(function() { shape.addPath({}); }, 'Argument passed to Shape addPath() is not a Path instance.',
           'a plain object');
    throws(function() { shape.addPath(shape); }, 'Argument passed to Shape addPath() is not a Path instance.',
           'a shape');
    assert(shape.addPath() === undefined, 'no argument does nothing');
    var filled = new Path(); filled.rect(8, 24, 4, 4); filled.fillStyle = 'red';
    var stroked = new Path(); stroked.moveTo(0, 30); stroked.lineTo(6, 30);
    stroked.strokeStyle = '#00ff00'; stroked.lineWidth = 2;
    shape.addPath(filled); shape.addPath(stroked);
    filled.fillStyle = 'blue';   // no effect until added again
    c.fillShape(shape);
  )");
  expectProbes({
      {"before the transform", 3, 1, BLUE},
      {"mapped point", 14, 4, BLUE},
      {"not mapped back", 5, 3, CLEAR},
      {"emptied by beginPath", 1, 21, CLEAR},
      {"started at its point", 27, 21, RED},
      {"shape fill, red as it was added", 10, 26, RED},
      {"shape stroke", 3, 30, GREEN},
      {"shape fill not stroked", 8, 23, CLEAR},
  });
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
