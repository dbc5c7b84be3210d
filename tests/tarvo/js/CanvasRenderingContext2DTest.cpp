// The 2D context object in a real engine context, drawing into an offscreen
// OpenGL ES graphics context on the headless GL: the properties, the class
// functions, the Math fast path, and the pixels they leave, read back
// through the context's own getImageData.
//
// Scripts reach the context as the global `c` (its graphics context is the
// fixture's canvas) and test images as `img` (a 4x4 texture: red on top,
// blue below) through a resolver of the tests' own image class.
#include <JavaScriptCore/JavaScript.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "CanvasScriptFixture.h"
#include "EngineCallCounter.h"
#include "graphics/TestGraphicsContext.h"
#include "tarvo/ColorCache.h"
#include "tarvo/js/PageHost.h"
#include "tarvo/js/core/JSCanvas.h"
#include "tarvo/js/core/JSCanvasRenderingContext2D.h"
#include "tarvo/js/core/PathCommandQueue.h"
#include "tarvo/js/page/PageRealm.h"
#include "tarvo/js/utils/JSUtilities.h"
#include "tarvo/util/Profiler.h"

// fontconfig keeps its objects through encoded offsets that the leak
// checker cannot follow, so the fonts that text drawing opens look leaked.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace tarvo {
namespace testing {
namespace {

using graphics::GraphicsContext;
using graphics::SPGraphicsContext;
using graphics::gles2::GraphicsContextGLES2;
using js::core::JSCanvasRenderingContext2D;
using js::utils::JSUtilities;

class CanvasRenderingContext2DTest : public CanvasScriptTest {
 protected:
  CanvasRenderingContext2DTest()
      : CanvasScriptTest(32, 32, CanvasSetup::CANVAS_WITH_FONTS, [](int32_t, int32_t v) {
          return v < 2 ? graphics::gles2::RED : graphics::gles2::BLUE;
        }) {}

  // The whole canvas of context object `name` through its getImageData.
  Pixels readThroughScript(const std::string& name = "c") {
    Pixels pixels;
    pixels.width = width;
    pixels.height = height;
    JSValueRef data = eval("(function(){var d = " + name + ".getImageData(0, 0, " + std::to_string(width) + ", " +
                           std::to_string(height) + "); return d.data;})()");
    if (data == nullptr) return pixels;
    JSObjectRef array = JSValueToObject(ctx, data, nullptr);
    const size_t length = JSObjectGetTypedArrayByteLength(ctx, array, nullptr);
    const uint8_t* bytes = static_cast<const uint8_t*>(JSObjectGetTypedArrayBytesPtr(ctx, array, nullptr));
    pixels.rgba.assign(bytes, bytes + length);
    return pixels;
  }

  // A second offscreen graphics context of the fixture's size.
  SPGraphicsContext makeCanvas() { return offscreenCanvas(static_cast<uint32_t>(width), static_cast<uint32_t>(height)); }
};

const RGBA CLEAR(0, 0, 0, 0);
const RGBA RED(255, 0, 0, 255);
const RGBA BLUE(0, 0, 255, 255);

// The page's contexts are plain objects of the published class: no own
// members, every method and property on the prototype (enumerable, as the
// engine's class members were), the 22 frequent methods of the Math
// functions' lengths.
TEST_F(CanvasRenderingContext2DTest, ContextsArePlainObjectsOfThePublishedClass) {
  setGlobal(ctx, "k", JSCanvasRenderingContext2D::JSClass()->makeObject(ctx, makeCanvas()));
  check(R"(
    var thrown;
    try { new CanvasRenderingContext2D(); } catch (e) { thrown = e; }
    assert(thrown === 'Illegal constructor', 'new throws the string, got ' + thrown);
    thrown = undefined;
    try { new (class extends CanvasRenderingContext2D {})(); } catch (e) { thrown = e; }
    assert(thrown === 'Illegal constructor', 'nor does a subclass make one, got ' + thrown);
    var proto = CanvasRenderingContext2D.prototype;
    assert(c instanceof CanvasRenderingContext2D && k instanceof CanvasRenderingContext2D, 'contexts are instances');
    assert(Object.getPrototypeOf(c) === proto && Object.getPrototypeOf(k) === proto, 'of the one prototype');
    assert(c.constructor === CanvasRenderingContext2D, 'the constructor');
    assert(Object.prototype.toString.call(c) === '[object CanvasRenderingContext2D]', 'the class name');
    assert(Object.getOwnPropertyNames(c).length === 0 && Object.getOwnPropertySymbols(c).length === 0,
           'no own members: ' + Object.getOwnPropertyNames(c));
    var fast = ['save', 'restore', 'drawImage', 'translate', 'scale', 'rotate', 'setTransform', 'transform',
                'lineTo', 'moveTo', 'beginPath', 'bezierCurveTo', 'quadraticCurveTo', 'fill', 'stroke',
                'closePath', 'fillRect', 'strokeRect', 'rect', 'arc', 'arcTo', 'clip'];
    var lengths = [0, 0, 9, 2, 2, 1, 6, 6, 2, 2, 2, 6, 4, 0, 0, 0, 4, 4, 4, 6, 5, 0];
    for (var i = 0; i < fast.length; ++i) {
      var name = fast[i], math = 'vrek' + name.toLowerCase();
      assert(typeof proto[name] === 'function' && c[name] === proto[name] && proto[name] !== Math[math],
             name + ' is the prototype\'s script method');
      assert(proto[name].length === lengths[i], name + '.length is ' + lengths[i] + ', got ' + proto[name].length);
      assert(Math[math].length === lengths[i], math + '.length is ' + lengths[i] + ', got ' + Math[math].length);
      assert(!Object.getOwnPropertyDescriptor(Math, math).enumerable, math + ' is not enumerable');
    }
    assert(Object.keys(Math).length === 0, 'Math has no enumerable members');
    var method = Object.getOwnPropertyDescriptor(proto, 'getImageData');
    assert(method.enumerable && method.writable && method.configurable, 'methods are enumerable and writable');
    var style = Object.getOwnPropertyDescriptor(proto, 'fillStyle');
    assert(typeof style.get === 'function' && typeof style.set === 'function' && style.enumerable,
           'properties are accessors');
    var keys = [];
    for (var key in c) keys.push(key);
    assert(keys.indexOf('fillRect') >= 0 && keys.indexOf('putImageData') >= 0 && keys.indexOf('lineWidth') >= 0,
           'members enumerate: ' + keys);
    assert(typeof c.beginPath === 'function' && c.lineWidth === 1 && c.canvas === undefined,
           'a context of no canvas element');
  )");
}

// What a polyfill adds to or wraps on the prototype reaches every context,
// the frequent methods and the properties included.
TEST_F(CanvasRenderingContext2DTest, WhatThePageAddsToThePrototypeReachesEveryContext) {
  setGlobal(ctx, "k", JSCanvasRenderingContext2D::JSClass()->makeObject(ctx, makeCanvas()));
  check(R"(
    var proto = CanvasRenderingContext2D.prototype;
    proto.fillCircle = function(x, y, r) { this.beginPath(); this.arc(x, y, r, 0, 7); this.fill(); };
    var realFillRect = proto.fillRect, rects = 0;
    proto.fillRect = function(x, y, w, h) { rects++; return realFillRect.call(this, x, y, w, h); };
    var fillStyle = Object.getOwnPropertyDescriptor(proto, 'fillStyle'), styles = [];
    Object.defineProperty(proto, 'fillStyle', {
      get: fillStyle.get, set: function(v) { styles.push(v); fillStyle.set.call(this, v); },
      enumerable: true, configurable: true });
    c.fillStyle = 'red'; c.fillCircle(8, 8, 4); c.fillRect(20, 20, 4, 4);
    k.fillStyle = 'blue'; k.fillRect(0, 0, 4, 4);
    assert(rects === 2 && styles.join() === 'red,blue', 'the wrappers ran: ' + rects + ' ' + styles);
    assert(c.fillStyle === 'red' && k.fillStyle === 'blue', 'the wrapped getter reads each context');
  )");
  const Pixels pixels = readThroughScript("c");
  EXPECT_TRUE(pixelIs(pixels, 8, 8, RED)) << writePNG(pixels);
  EXPECT_TRUE(pixelIs(pixels, 21, 21, RED)) << writePNG(pixels);
  EXPECT_TRUE(pixelIs(pixels, 1, 1, CLEAR)) << writePNG(pixels);
  EXPECT_TRUE(pixelIs(readThroughScript("k"), 1, 1, BLUE));
}

// One scene through every frequent method, drawn once through the
// context's methods and once through the Math functions on a second
// context: the pixels must be the same.
TEST_F(CanvasRenderingContext2DTest, MethodsAndMathFunctionsDrawTheSamePixels) {
  setGlobal(ctx, "k", JSCanvasRenderingContext2D::JSClass()->makeObject(ctx, makeCanvas()));
  const std::string scene = R"(
    function scene(x) {
      x.fillStyle = '#00ff00';
      x.fillRect(1, 1, 6, 6);
      x.save();
      x.translate(10, 2); x.scale(2, 1); x.rotate(0);
      x.fillRect(0, 0, 3, 3);
      x.restore();
      x.setTransform(1, 0, 0, 1, 0, 0);
      x.transform(1, 0, 0, 1, 0, 20);
      x.beginPath(); x.moveTo(0, 0); x.lineTo(8, 0); x.quadraticCurveTo(8, 4, 4, 8);
      x.bezierCurveTo(2, 8, 0, 6, 0, 4); x.closePath();
      x.fillStyle = 'blue'; x.fill();
      x.setTransform(1, 0, 0, 1, 0, 0);
      x.strokeStyle = 'red'; x.lineWidth = 2; x.strokeRect(20, 20, 8, 8);
      x.beginPath(); x.arc(14, 26, 3, 0, Math.PI * 2); x.fill();
      x.beginPath(); x.moveTo(20, 10); x.arcTo(28, 10, 28, 18, 4); x.stroke();
      x.drawImage(img, 26, 0); x.drawImage(img, 26, 5, 6, 4); x.drawImage(img, 0, 2, 4, 2, 8, 10, 8, 2);
      x.save(); x.beginPath(); x.rect(0, 14, 4, 4); x.clip(); x.fillStyle = 'red'; x.fillRect(0, 12, 8, 8);
      x.restore();
    }
    var names = ['save', 'restore', 'drawImage', 'translate', 'scale', 'rotate', 'setTransform', 'transform',
                 'lineTo', 'moveTo', 'beginPath', 'bezierCurveTo', 'quadraticCurveTo', 'fill', 'stroke',
                 'closePath', 'fillRect', 'strokeRect', 'rect', 'arc', 'arcTo', 'clip'];
    // k's calls through the Math functions, its properties as they are.
    var viaMath = {};
    names.forEach(function(name) {
      var math = Math['vrek' + name.toLowerCase()];
      viaMath[name] = function() { return math.apply(k, arguments); };
    });
    ['fillStyle', 'strokeStyle', 'lineWidth'].forEach(function(name) {
      Object.defineProperty(viaMath, name, { set: function(v) { k[name] = v; } });
    });
    scene(c); scene(viaMath);
  )";
  eval(scene);
  const Pixels fast = readThroughScript("c");
  const Pixels viaMath = readThroughScript("k");
  ASSERT_EQ(fast.rgba.size(), viaMath.rgba.size());
  EXPECT_TRUE(fast.rgba == viaMath.rgba) << "methods: " << writePNG(fast) << ", Math: " << writePNG(viaMath);
  // And the scene drew what it says.
  EXPECT_TRUE(pixelIs(fast, 3, 3, RGBA(0, 255, 0, 255)));
  EXPECT_TRUE(pixelIs(fast, 14, 3, RGBA(0, 255, 0, 255)));
  EXPECT_TRUE(pixelIs(fast, 2, 21, BLUE));
  EXPECT_TRUE(pixelIs(fast, 20, 24, RED));
  EXPECT_TRUE(pixelIs(fast, 14, 26, BLUE));
  EXPECT_TRUE(pixelIs(fast, 27, 0, RED));
  EXPECT_TRUE(pixelIs(fast, 27, 3, BLUE));
  EXPECT_TRUE(pixelIs(fast, 1, 15, RED));
  EXPECT_TRUE(pixelIs(fast, 6, 15, RGBA(0, 0, 0, 0)));
}

TEST_F(CanvasRenderingContext2DTest, AThrowingValueOfStopsAFastCallBeforeAnythingIsDrawn) {
  check(R"(
    c.fillStyle = 'red';
    var later = 0, thrown;
    try {
      c.fillRect(0, 0, { valueOf: function() { throw 'stop'; } }, { valueOf: function() { later++; return 8; } });
    } catch (e) { thrown = e; }
    assert(thrown === 'stop', 'the exception reaches the page, got ' + thrown);
    assert(later === 0, 'arguments after the throwing one are not converted');
    var order = [];
    c.fillRect({ valueOf: function() { order.push('x'); return 30; } },
               { valueOf: function() { order.push('y'); return 30; } }, 2, 2);
    assert(order.join() === 'x,y', 'arguments convert left to right, got ' + order.join());
  )");
  EXPECT_TRUE(regionIs(readThroughScript(), 0, 0, 30, 30, CLEAR));
}

TEST_F(CanvasRenderingContext2DTest, CallsWithAForeignThisDoNothing) {
  check(R"(
    var touched = false;
    var spy = { valueOf: function() { touched = true; return 4; } };
    c.fillStyle = 'red';
    assert(Math.vrekfillrect(0, 0, spy, spy) === undefined, 'called on Math');
    assert(c.fillRect.call({}, 0, 0, spy, spy) === undefined, 'called on a plain object');
    assert(c.fillRect.call(console, 0, 0, 8, 8) === undefined, 'called on an object of another class');
    assert(!touched, 'arguments of a foreign call are not converted');
    assert(CanvasRenderingContext2D.prototype.fillRect.call({}, 0, 0, 8, 8) === undefined, 'class function');
    var proto = Object.create(c);
    proto.fillRect(0, 0, 8, 8);
  )");
  EXPECT_TRUE(regionIs(readThroughScript(), 0, 0, 32, 32, CLEAR));
}

// A graphics context whose operations fail as an engine out of memory or
// refusing its input does: by a C++ exception.
class FailingGraphicsContext : public graphics::testing::TestGraphicsContext {
 public:
  void fillRect(float, float, float, float) override { throw std::runtime_error("out of room"); }
  void fill() override { throw std::bad_alloc(); }
  void setGlobalCompositeOperation(BlendMode) override { throw std::runtime_error("no such mode"); }
  float getLineWidth() const override { throw std::logic_error("no width"); }
};

// A C++ exception that leaves the engine during a call, on either road, a
// getter or a setter, reaches the page as its exception naming the method;
// the context goes on working afterwards.
TEST_F(CanvasRenderingContext2DTest, AnEngineExceptionBecomesThePagesException) {
  setGlobal(ctx, "f",
            JSCanvasRenderingContext2D::JSClass()->makeObject(ctx, std::make_shared<FailingGraphicsContext>()));
  check(R"(
    function thrown(call) {
      try { call(); } catch (e) { return e; }
      return 'nothing thrown';
    }
    var rows = [
      [function() { f.fillRect(0, 0, 1, 1); }, 'CanvasRenderingContext2D.fillRect out of room'],
      [function() { CanvasRenderingContext2D.prototype.fillRect.call(f, 0, 0, 1, 1); },
       'CanvasRenderingContext2D.fillRect out of room'],
      [function() { f.fill(); }, 'CanvasRenderingContext2D.fill std::bad_alloc'],
      [function() { CanvasRenderingContext2D.prototype.fill.call(f); },
       'CanvasRenderingContext2D.fill std::bad_alloc'],
      [function() { f.globalCompositeOperation = 'copy'; },
       'CanvasRenderingContext2D.globalCompositeOperation no such mode'],
      [function() { return f.lineWidth; }, 'CanvasRenderingContext2D.lineWidth no width'],
    ];
    for (var i = 0; i < rows.length; ++i) {
      var got = thrown(rows[i][0]);
      assert(got === rows[i][1], 'row ' + i + ': ' + got);
    }
    f.save(); f.translate(1, 2); f.restore();
    f.strokeRect(0, 0, 1, 1);
  )");
}

// The frequent methods read their arguments by the Math functions' rules,
// the others by the class rules; a method called through the prototype
// reads them as the context's own does. Each row is drawn on a cleared
// canvas and probed.
TEST_F(CanvasRenderingContext2DTest, ArgumentRulesOfTheMethods) {
  struct Row {
    const char* label;
    const char* script;
    int32_t x, y;
    RGBA expected;
  };
  const Row rows[] = {
      {"fillRect with 3 arguments draws nothing (NaN)", "c.fillRect(0, 0, 16);", 4, 4, CLEAR},
      {"fillRect with 5 arguments fills", "c.fillRect(0, 0, 16, 16, 1);", 4, 4, RED},
      {"fillRect through the prototype with 5 arguments fills",
       "CanvasRenderingContext2D.prototype.fillRect.call(c, 0, 0, 16, 16, 1);", 4, 4, RED},
      {"fillRect reads numeric strings as numbers", "c.fillRect(0, 0, '16', 16);", 4, 4, RED},
      {"clearRect with numeric strings clears nothing",
       "c.fillRect(0, 0, 16, 16); c.clearRect('0', '0', '16', '16');", 4, 4, RED},
      {"clearRect with 5 arguments clears nothing", "c.fillRect(0, 0, 16, 16); c.clearRect(0, 0, 16, 16, 1);", 4, 4,
       RED},
      {"clearRect with numbers clears", "c.fillRect(0, 0, 16, 16); c.clearRect(0, 0, 16, 16);", 4, 4, CLEAR},
      {"translate with numeric strings", "c.translate('8', '8'); c.fillRect(0, 0, 4, 4);", 9, 9, RED},
      {"translate through the prototype with numeric strings",
       "CanvasRenderingContext2D.prototype.translate.call(c, '8', '8'); c.fillRect(0, 0, 4, 4);", 9, 9, RED},
      {"scale with a string is ignored (NaN)", "c.scale('x', 2); c.fillRect(0, 0, 4, 4);", 3, 7, CLEAR},
      {"drawImage with only an image draws it at the origin", "c.drawImage(img);", 1, 1, RED},
      {"drawImage with 2 arguments draws nothing", "c.drawImage(img, 8);", 1, 1, CLEAR},
      {"drawImage with 4 arguments draws nothing", "c.drawImage(img, 0, 0, 8);", 1, 1, CLEAR},
      {"drawImage with 10 arguments draws nothing", "c.drawImage(img, 0, 2, 4, 2, 0, 0, 8, 8, 1);", 1, 1, CLEAR},
      {"drawImage with 12 arguments draws nothing", "c.drawImage(img, 0, 2, 4, 2, 0, 0, 8, 8, 1, 1, 1);", 1, 1,
       CLEAR},
      {"drawImage of a value that is no image draws nothing", "c.drawImage({}, 0, 0); c.drawImage(3, 0, 0);", 1, 1,
       CLEAR},
      {"arc with 5 arguments is clockwise", "c.beginPath(); c.arc(16, 16, 10, 0, Math.PI); c.fill();", 16,
       10, CLEAR},
      {"arc with a sixth argument 1 is anticlockwise",
       "c.beginPath(); c.arc(16, 16, 10, 0, Math.PI, 1); c.fill();", 16, 10, RED},
      {"arc with a sixth argument 0 is clockwise", "c.beginPath(); c.arc(16, 16, 10, 0, Math.PI, 0); c.fill();",
       16, 22, RED},
      {"beginPath with two numbers starts there",
       "c.beginPath(0, 0); c.lineTo(16, 0); c.lineTo(0, 16); c.fill();", 3, 3, RED},
      {"lineTo with one argument adds nothing",
       "c.beginPath(); c.moveTo(0, 0); c.lineTo(16, 0); c.lineTo(8); c.lineTo(0, 16); c.fill();", 3, 3, RED},
      {"setTransform ignores a seventh argument", "c.setTransform(1, 0, 0, 1, 0, 0, 0); c.fillRect(0, 0, 8, 8);",
       4, 4, RED},
      {"non-finite rectangles are ignored", "c.fillRect(0, 0, Infinity, 8); c.fillRect(NaN, 0, 8, 8);", 4, 4, CLEAR},
      {"clear fills the canvas with the fill colour", "c.fillStyle = 'blue'; c.clear();", 30, 30, BLUE},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // A fresh context object over the cleared canvas for every row.
    canvas->clear(Color4<float>(0, 0, 0, 0));
    canvas->setTransform(TransformationMatrix());
    canvas->setGlobalAlpha(1);
    setGlobal(ctx, "c", JSCanvasRenderingContext2D::JSClass()->makeObject(ctx, canvas));
    eval("c.fillStyle = 'red';");
    eval(row.script);
    EXPECT_TRUE(pixelIs(readThroughScript(), row.x, row.y, row.expected, 2));
  }
}

TEST_F(CanvasRenderingContext2DTest, PropertiesHaveDefaultsAndIgnoreWhatTheyDoNotUnderstand) {
  check(R"(
    function is(got, expected, what) { assert(got === expected, what + ': expected ' + expected + ', got ' + got); }
    is(c.fillStyle, undefined, 'fillStyle at first');
    is(c.strokeStyle, undefined, 'strokeStyle at first');
    is(c.globalAlpha, 1, 'globalAlpha at first');
    is(c.lineWidth, 1, 'lineWidth at first');
    is(c.globalCompositeOperation, 'source-over', 'composite at first');
    is(c.textBaseline, 'alphabetic', 'textBaseline at first');
    is(c.textAlign, 'start', 'textAlign at first');
    is(c.lineCap, 'butt', 'lineCap at first');
    is(c.lineJoin, 'miter', 'lineJoin at first');
    is(c.font, '10pt "Sans-Serif"', 'font at first');

    c.fillStyle = 'not a colour'; is(c.fillStyle, 'not a colour', 'fillStyle keeps what was assigned');
    var style = {}; c.strokeStyle = style; is(c.strokeStyle, style, 'strokeStyle keeps an object');

    c.globalAlpha = 0.5; is(c.globalAlpha, 0.5, 'globalAlpha 0.5');
    c.globalAlpha = 1.5; is(c.globalAlpha, 0.5, 'globalAlpha 1.5 is ignored');
    c.globalAlpha = '0.25'; is(c.globalAlpha, 0.5, 'a numeric string is ignored');
    c.globalAlpha = null; is(c.globalAlpha, 0.5, 'null is ignored');
    c.globalAlpha = NaN; is(c.globalAlpha, 0.5, 'NaN is ignored');
    c.globalAlpha = true; is(c.globalAlpha, 1, 'true is 1');

    c.lineWidth = '3'; is(c.lineWidth, 3, 'a numeric string gives its number');
    c.lineWidth = 0; is(c.lineWidth, 3, '0 is ignored');
    c.lineWidth = -1; is(c.lineWidth, 3, 'a negative width is ignored');
    c.lineWidth = undefined; is(c.lineWidth, 3, 'undefined (NaN) is ignored');
    c.lineWidth = Infinity; is(c.lineWidth, 3, 'Infinity is ignored');
    c.lineWidth = 2.5; is(c.lineWidth, 2.5, 'a number');
    var thrown;
    try { c.lineWidth = { valueOf: function() { throw 'width'; } }; } catch (e) { thrown = e; }
    is(thrown, 'width', 'a throwing valueOf reaches the page');

    c.globalCompositeOperation = 'copy'; is(c.globalCompositeOperation, 'copy', 'copy');
    c.globalCompositeOperation = 'Copy'; is(c.globalCompositeOperation, 'copy', 'names are case-sensitive');
    c.globalCompositeOperation = 'multiply'; is(c.globalCompositeOperation, 'copy', 'unknown names are ignored');
    var names = ['source-in', 'source-out', 'source-over', 'source-atop', 'destination-in', 'destination-over',
                 'destination-out', 'destination-atop', 'lighter', 'darker', 'xor', 'copy'];
    for (var i = 0; i < names.length; ++i) {
      c.globalCompositeOperation = names[i]; is(c.globalCompositeOperation, names[i], 'composite ' + names[i]);
    }

    c.textAlign = 'center'; is(c.textAlign, 'center', 'textAlign center');
    c.textAlign = 'middle'; is(c.textAlign, 'center', 'textAlign middle is ignored');
    c.textBaseline = 'top'; is(c.textBaseline, 'top', 'textBaseline top');
    c.textBaseline = 'centre'; is(c.textBaseline, 'top', 'unknown baseline is ignored');
    c.lineCap = 'round'; is(c.lineCap, 'round', 'lineCap round');
    c.lineCap = 'flat'; is(c.lineCap, 'round', 'unknown cap is ignored');
    c.lineJoin = 'bevel'; is(c.lineJoin, 'bevel', 'lineJoin bevel');
    c.lineJoin = 7; is(c.lineJoin, 'bevel', 'a number is ignored');

    c.font = 'bold 20px Arial'; is(c.font, 'bold 20pt "Arial"', 'a bold 20-pixel font reads back composed');
    c.font = '20 Arial'; is(c.font, 'bold 20pt "Arial"', 'a size without unit is ignored');
  )");
}

// Fonts set over and over, more of them than the context keeps at hand,
// each read back as its own; a font that restore() took away comes back
// when its text is set again, and text that is no font leaves the font
// even right after a font that was set before.
TEST_F(CanvasRenderingContext2DTest, FontsSetAgainAndAgainReadBackAsTheirOwn) {
  check(R"(
    function is(got, expected, what) { assert(got === expected, what + ': expected ' + expected + ', got ' + got); }
    var texts = [];
    for (var k = 0; k < 20; ++k) texts.push((10 + k) + 'px ' + (k % 2 ? 'serif' : 'Arial'));
    for (var round = 0; round < 3; ++round) {
      for (var k = 0; k < 20; ++k) {
        var i = round === 1 ? 19 - k : (k * 7) % 20;
        c.font = texts[i];
        is(c.font, (10 + i) + 'pt "' + (i % 2 ? 'serif' : 'Arial') + '"', 'round ' + round + ': ' + texts[i]);
      }
    }
    c.font = texts[3];
    c.save(); c.font = texts[4]; c.restore();
    is(c.font, '13pt "serif"', 'restore brings the font back');
    c.font = texts[4]; is(c.font, '14pt "Arial"', 'the font restore took away is set again');
    c.font = texts[4]; c.font = '20 Arial'; is(c.font, '14pt "Arial"', 'text that is no font is ignored');
  )");
}

TEST_F(CanvasRenderingContext2DTest, StylesDrawAndRestoreKeepsTheAssignedValues) {
  check(R"(
    c.fillStyle = 'rgb(0, 0, 255)';
    c.save();
    c.fillStyle = 'red';
    c.fillStyle = 'nonsense';
    c.fillRect(0, 0, 8, 8);
    c.restore();
    assert(c.fillStyle === 'nonsense', 'the getter keeps the last assigned value after restore');
    c.fillRect(8, 0, 8, 8);
    c.fillStyle = 42;
    c.fillRect(16, 0, 8, 8);
    c.strokeStyle = '#0f0'; c.lineWidth = 4;
    c.beginPath(); c.moveTo(0, 20); c.lineTo(32, 20); c.stroke();
  )");
  const Pixels pixels = readThroughScript();
  EXPECT_TRUE(pixelIs(pixels, 4, 4, RED));    // an unparsable colour kept red
  EXPECT_TRUE(pixelIs(pixels, 12, 4, BLUE));  // restored
  EXPECT_TRUE(pixelIs(pixels, 20, 4, BLUE));  // a number changes nothing
  EXPECT_TRUE(pixelIs(pixels, 16, 20, RGBA(0, 255, 0, 255)));
}

// A game sets a colour per shape, a thousand distinct ones every frame:
// from the second frame on none is parsed again, and each still applies.
TEST_F(CanvasRenderingContext2DTest, ThousandsOfDistinctColoursAreParsedOncePerPage) {
  check(R"(
    var colours = [];
    for (var i = 0; i < 1000; ++i) colours.push('rgba(' + (i % 256) + ',' + (i >> 2) + ',' + (255 - i % 256) + ',1)');
    function frame() { for (var i = 0; i < colours.length; ++i) { c.fillStyle = colours[i]; c.fillRect(0, 0, 1, 1); } }
    frame();
  )");
  ColorCache& cache = js::PageRealm::current().state<ColorCache>();
  const size_t parsed = cache.parseCount();
  check("frame(); frame(); c.fillStyle = colours[999]; c.fillRect(0, 0, 8, 8);");
  EXPECT_EQ(parsed, cache.parseCount());
  EXPECT_TRUE(pixelIs(readThroughScript(), 4, 4, RGBA(999 % 256, 999 >> 2, 255 - 999 % 256, 255)));
}

// Colour texts of every length and content read as the parser reads them:
// a long one (blanks around a name) still parses, texts with characters
// beyond ASCII (a lone surrogate among them) are no colours.
TEST_F(CanvasRenderingContext2DTest, ColourTextsBeyondTheShortAndAsciiAreReadWhole) {
  struct Row {
    const char* text;
    RGBA expected;
  } rows[] = {
      {"' '.repeat(200) + 'rgb(0, 255, 0)' + ' '.repeat(200)", RGBA(0, 255, 0, 255)},
      {"'#00f'", BLUE},
      {"'blue\\u00e9'", RED},
      {"'blue\\ud800'", RED},
      {"'#00f\\ud800'", RED},
      {"'\\ud800blue'", RED},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    check(std::string("c.fillStyle = '#f00'; c.fillRect(0, 0, 8, 8); c.fillStyle = ") + row.text +
          "; c.fillRect(0, 0, 8, 8);");
    EXPECT_TRUE(pixelIs(readThroughScript(), 4, 4, row.expected));
  }
}

// Named settings take exactly a name of their table, after the value's
// conversion to text: case, blanks, a NUL, a longer text or another
// table's name leave the setting as it was.
TEST_F(CanvasRenderingContext2DTest, NamedSettingsTakeOnlyTheirExactNames) {
  check(R"(
    var rows = [
      ['lineJoin', 'bevel', 'bevel'], ['lineJoin', 'round', 'round'], ['lineJoin', 'Miter', 'round'],
      ['lineJoin', 'round\0', 'round'], ['lineJoin', ' miter', 'round'], ['lineJoin', 'miter'.repeat(20), 'round'],
      ['lineJoin', 'square', 'round'], ['lineJoin', { toString: function() { return 'miter'; } }, 'miter'],
      ['lineCap', 'square', 'square'], ['lineCap', 'bevel', 'square'], ['lineCap', 'butt', 'butt'],
      ['globalCompositeOperation', 'destination-over', 'destination-over'],
      ['globalCompositeOperation', 'destination-\u00f6ver', 'destination-over'],
      ['globalCompositeOperation', 'lighter\ud800', 'destination-over'],
      ['textAlign', 'center', 'center'], ['textAlign', 'middle', 'center'],
      ['textBaseline', 'middle', 'middle'], ['textBaseline', 'center', 'middle'],
    ];
    rows.forEach(function(row) {
      c[row[0]] = row[1];
      assert(c[row[0]] === row[2], row[0] + ' = ' + JSON.stringify(String(row[1])) + ' reads ' + c[row[0]]);
    });
  )");
}

TEST_F(CanvasRenderingContext2DTest, ImageDataIsReadWrittenAndSizedSafely) {
  check(R"(
    function throws(f, expected, what) {
      var thrown; try { f(); } catch (e) { thrown = e; }
      assert(thrown === expected, what + ': expected ' + expected + ', got ' + thrown);
    }
    c.fillStyle = 'red'; c.fillRect(0, 0, 4, 4);
    var d = c.getImageData(2, 2, 4, 4);
    assert(d.width === 4 && d.height === 4 && d.data instanceof Uint8ClampedArray && d.data.length === 64,
           'a 4x4 image data');
    assert(d.data[0] === 255 && d.data[3] === 255 && d.data[4 * 3 + 3] === 0, 'red where the square was');

    var left = c.getImageData(-2, -2, 4, 4);
    assert(left.width === 4 && left.data[3] === 0, 'off the canvas is transparent');
    assert(left.data[(2 * 4 + 2) * 4] === 255 && left.data[(2 * 4 + 2) * 4 + 3] === 255,
           'the visible part is in place');

    assert(c.getImageData(0, 0, 4) === undefined, 'getImageData with 3 arguments');
    throws(function() { c.getImageData(0, 0, 0, 4); }, 'IndexSizeError', 'width 0');
    throws(function() { c.getImageData(0, 0, 4, -1); }, 'IndexSizeError', 'negative height');
    throws(function() { c.getImageData(0, 0, 100000, 100000); }, 'IndexSizeError', 'absurd size');
    throws(function() { c.getImageData(0, 0, 2147483647, 2147483647); }, 'IndexSizeError', 'overflowing size');

    var made = c.createImageData(2, 3);
    assert(made.width === 2 && made.height === 3 && made.data.length === 24, 'createImageData 2 x 3');
    var zero = true; for (var i = 0; i < 24; ++i) zero = zero && made.data[i] === 0;
    assert(zero, 'created pixels are zero');
    throws(function() { c.createImageData(2); }, 'Not enought parameters', 'createImageData with 1 argument');
    throws(function() { c.createImageData(0, 3); }, 'IndexSizeError', 'createImageData width 0');
    throws(function() { c.createImageData(-5, 3); }, 'IndexSizeError', 'createImageData negative');
    throws(function() { c.createImageData(65536, 65536); }, 'IndexSizeError', 'createImageData 2^32 pixels');

    var blue = c.createImageData(4, 4);
    for (var p = 0; p < 16; ++p) { blue.data[p * 4 + 2] = 255; blue.data[p * 4 + 3] = 255; }
    c.putImageData(blue, 10, 10);
    c.putImageData(blue, -2, 20);
    c.putImageData(blue, 30, 30);
    c.putImageData({ width: 100, height: 100, data: blue.data }, 0, 0);
    c.putImageData({ width: 4, height: 4, data: [1, 2, 3] }, 0, 0);
    c.putImageData(null, 0, 0);
  )");
  const Pixels pixels = readThroughScript();
  EXPECT_TRUE(regionIs(pixels, 10, 10, 4, 4, BLUE));
  EXPECT_TRUE(regionIs(pixels, 0, 20, 2, 4, BLUE));
  EXPECT_TRUE(pixelIs(pixels, 2, 20, CLEAR));
  EXPECT_TRUE(regionIs(pixels, 30, 30, 2, 2, BLUE));
  EXPECT_TRUE(regionIs(pixels, 0, 0, 4, 4, RED));  // the refused image data changed nothing
}

TEST_F(CanvasRenderingContext2DTest, AddLinesAndLineStripsStrokeTheirPoints) {
  check(R"(
    c.strokeStyle = 'red'; c.lineWidth = 2;
    c.beginPath(); c.addLines([2, 4, 30, 4, 2, 12, 30, 12]); c.stroke();
    c.beginPath(); c.addLineStrip([2, 20, 30, 20, 30, 28, 2, 28, 5]); c.stroke();
    var thrown;
    try { c.addLines(null); } catch (e) { thrown = e; }
    assert(thrown instanceof TypeError, 'null raises the language TypeError, got ' + thrown);
    c.addLines({}); c.addLineStrip({ length: 1 });
  )");
  const Pixels pixels = readThroughScript();
  EXPECT_TRUE(pixelIs(pixels, 16, 4, RED, 2));
  EXPECT_TRUE(pixelIs(pixels, 16, 12, RED, 2));
  EXPECT_TRUE(pixelIs(pixels, 30, 8, CLEAR, 2)) << "two separate segments, not joined";
  EXPECT_TRUE(pixelIs(pixels, 16, 20, RED, 2));
  EXPECT_TRUE(pixelIs(pixels, 30, 24, RED, 2)) << "the strip is connected";
  EXPECT_TRUE(pixelIs(pixels, 16, 28, RED, 2));
}

TEST_F(CanvasRenderingContext2DTest, TextIsDrawnAndMeasuredThroughTheCache) {
  check(R"(
    c.font = '16px sans-serif'; c.fillStyle = 'red'; c.textBaseline = 'top';
    c.fillText('W', 2, 2);
    c.fillText('W', NaN, 2);
    var m = c.measureText('Hello');
    assert(m.width > 10 && m.height > 0, 'measured ' + m.width + ' x ' + m.height);
    assert(c.measureText('Hello') === m, 'the same key answers the same object');
    for (var i = 0; i < 30; ++i) c.measureText('text ' + i);
    assert(c.measureText('Hello') !== m, 'after 31 other texts the first is measured again');
    assert(c.measureText() === undefined, 'no argument');
  )");
  Pixels pixels = readThroughScript();
  int painted = 0;
  for (int32_t y = 0; y < 20; ++y) {
    for (int32_t x = 0; x < 20; ++x) painted += pixels.at(x, y).a > 128 ? 1 : 0;
  }
  EXPECT_GT(painted, 10) << writePNG(pixels);

  JSCanvasRenderingContext2D::setTextCacheSize(-1);
  check("var a = c.measureText('kept'); for (var i = 0; i < 100; ++i) c.measureText('n' + i);"
        "assert(c.measureText('kept') === a, 'a negative size never trims');");
  JSCanvasRenderingContext2D::setTextCacheSize(2);
  check("assert(c.measureText('kept') !== a, 'a smaller size empties the cache');");
  JSCanvasRenderingContext2D::setTextCacheSize(30);
}

// The font's family list is walked left to right, and generic families are
// the system's: monospace advances narrow and wide letters alike.
TEST_F(CanvasRenderingContext2DTest, FontFamilyListsFallBackToGenericFamilies) {
  check(R"(
    function width(font, text) { c.font = font; return c.measureText(text).width; }
    function isMono(font) { return width(font, 'iiii') === width(font, 'MMMM'); }
    assert(isMono('20px monospace'), 'monospace');
    assert(!isMono('20px sans-serif'), 'sans-serif');
    assert(isMono('20px "NoSuchFont 4711", monospace'), 'a missing quoted family falls back');
    assert(isMono('bold 20px NoSuchFont 4711, monospace'), 'a missing bare family falls back');
    assert(!isMono('20px "DejaVu Sans", monospace'), 'the first family that exists wins');
    assert(width('20px serif', 'MMMM') !== width('20px sans-serif', 'MMMM'), 'serif is its own family');
    assert(width('20px NoSuchFont 4711, "No Such 2"', 'MMMM') === width('20px sans-serif', 'MMMM'),
           'only missing families give the default');
  )");
}

TEST_F(CanvasRenderingContext2DTest, ADisposedOrEndedContextIgnoresEveryCall) {
  check(R"(
    c.fillStyle = 'red'; c.lineWidth = 5;
    c.dispose();
    c.fillRect(0, 0, 8, 8); delete c.fillRect; c.fillRect(0, 0, 8, 8);
    c.fillText('x', 1, 1); c.clear(); c.addLines([0, 0, 1, 1]);
    assert(c.getImageData(0, 0, 4, 4) === undefined, 'no read-back');
    assert(c.measureText('x') === undefined, 'no measure');
    assert(c.lineWidth === 1 && c.globalAlpha === 1 && c.lineCap === 'butt', 'fresh values');
    c.lineWidth = 3;
  )");
  EXPECT_EQ(JSCanvasRenderingContext2D::getGraphicsContext(ctx, object), nullptr);
  setGlobal(ctx, "c", JSCanvasRenderingContext2D::JSClass()->makeObject(ctx, canvas));
  EXPECT_TRUE(regionIs(readThroughScript(), 0, 0, 8, 8, CLEAR));

  // The end of the global context drops every graphics context the
  // context objects held.
  EXPECT_GT(canvas.use_count(), 1);
  JSCanvasRenderingContext2D::setTextCacheSize(5);
  context->endGlobalContext();
  EXPECT_EQ(canvas.use_count(), 1);
  // A new global context starts with the default measureText capacity.
  context->initGlobalContext();
  EXPECT_EQ(JSCanvasRenderingContext2D::getTextCacheSize(), 30);
}

// Recording a call on the fast path or through a class function, or setting
// a style, a font or a width, makes no C++ allocation between the script and
// the graphics context once warm (measured on a graphics context without a
// back end).
TEST_F(CanvasRenderingContext2DTest, RecordingACallAllocatesNothing) {
  auto recorder = std::make_shared<graphics::testing::TestGraphicsContext>();
  setGlobal(ctx, "r", JSCanvasRenderingContext2D::JSClass()->makeObject(ctx, recorder));
  setGlobal(ctx, "r2",
            JSCanvasRenderingContext2D::JSClass()->makeObject(
                ctx, std::make_shared<graphics::testing::TestGraphicsContext>()));
  const char* const calls[] = {
      "r.fillRect(i, 1, 2, 3)",
      "r.strokeRect(0, 0, i, 1)",
      "r.drawImage(img, i, 2)",
      "r.drawImage(img, i, 2, 4, 4)",
      "r.drawImage(img, 0, 0, 2, 2, i, 1, 4, 4)",
      "r.save(); r.translate(1, 2); r.restore()",
      "CanvasRenderingContext2D.prototype.fillRect.call(r, i, 1, 2, 3)",
      "CanvasRenderingContext2D.prototype.drawImage.call(r, img, i, 2)",
      // Path commands through the page's command buffer: on one context,
      // on two in turn, and more in one path than the buffer holds.
      "r.beginPath(); r.moveTo(i, 2); r.lineTo(3, i); r.bezierCurveTo(1, 2, 3, 4, 5, i);"
      " r.quadraticCurveTo(1, 2, 3, i); r.arc(16, 16, 5, 0, 6.28, false); r.arcTo(1, 2, 3, 4, 5);"
      " r.rect(1, 2, 3, i); r.closePath(); r.fill()",
      "r.beginPath(); r.rect(i, 0, 2, 2); r.fill(); r2.beginPath(); r2.rect(0, i, 2, 2); r2.fill()",
      "r.beginPath(); for (var k = 0; k < 2500; ++k) r.lineTo(k % 32, i % 32); r.fill()",
      // Styles, the same few every time as games set them, and the other
      // setters and calls of a frame.
      "r.fillStyle = 'rgba(200, 100, 50, 0.25)'",
      "r.fillStyle = ['#c00', 'red', 'rgba(200,100,50,0.25)', 'hsl(120, 50%, 50%)', 'no colour'][i % 5]",
      "r.strokeStyle = 'rgb(1, 2, 3)'; r.lineWidth = 2 + i % 3; r.globalAlpha = 0.5",
      "r.fillStyle = gradient; r.strokeStyle = pattern",
      "r.font = ['12px sans-serif', 'bold 16px \"DejaVu Sans Mono\"'][i % 2]",
      "r.fillText('A text run longer than a short string', i, 10)",
      "r.lineJoin = 'round'; r.lineCap = 'square'; r.clearRect(0, 0, i, 4)",
      "r.setTransform(1, 0, 0, 1, i, 0); r.rotate(0.1); r.scale(2, 2); r.transform(1, 0, 0, 1, 2, 3)",
      // What a frame reads of the page's image and canvas elements.
      "var size = element.width + element.height + canvasElement.width + canvasElement.height",
      "var source = element.src; var opaque = element.mirethOpaque",
      "var now = performance.now()",
  };
  eval(
      "var gradient = r.createLinearGradient(0, 0, 10, 0); gradient.addColorStop(0, 'red');"
      " gradient.addColorStop(1, 'blue'); var pattern = r.createPattern(img, 'repeat');"
      " var element = new Image();");
  setGlobal(ctx, "canvasElement", js::core::JSCanvas::JSClass()->makeObject(ctx));
  for (const char* call : calls) {
    SCOPED_TRACE(call);
    eval(std::string("function run(n) { for (var i = 0; i < n; ++i) { ") + call + "; } }");
    eval("run(2000);");
    countingAllocations = true;
    allocations = 0;
    eval("run(1000);");
    countingAllocations = false;
    EXPECT_EQ(allocations.load(), 0);
  }
}

// A frame redrawn every frame through the OpenGL ES back end makes no C++
// allocation once its buffers have grown: paths built, tessellated and
// filled or stroked (opaque and translucent, every join and cap),
// rectangles, parts of images and text runs already cached. (The styles
// are set before: a style string is parsed and stored by the binding.)
TEST_F(CanvasRenderingContext2DTest, RedrawingAFrameOnTheGLBackEndAllocatesNothingOnceWarm) {
  struct Row {
    const char* styles;
    const char* frame;
  };
  const Row rows[] = {
      {"c.fillStyle = '#c00';",
       "c.globalAlpha = 0.5; c.beginPath(); c.moveTo(2, 2); c.lineTo(20 + i % 3, 4); c.lineTo(12, 25);"
       " c.closePath(); c.fill();"},
      {"c.fillStyle = '#0a0';",
       "c.globalAlpha = 1; c.beginPath(); c.moveTo(16, 4); c.bezierCurveTo(30, 4, 30, 28, 16, 28);"
       " c.quadraticCurveTo(2, 16, 16, 4); c.fill(); c.beginPath(); c.arc(16, 16, 6 + i % 2, 0, 6.3); c.fill();"},
      {"c.strokeStyle = '#00f'; c.lineWidth = 3;",
       "c.globalAlpha = 0.5; c.lineJoin = ['miter', 'round', 'bevel'][i % 3];"
       " c.lineCap = ['butt', 'round', 'square'][i % 3]; c.beginPath(); c.moveTo(3, 3); c.lineTo(28, 10);"
       " c.lineTo(4, 20); c.quadraticCurveTo(16, 31, 29, 22); c.stroke();"},
      {"c.globalAlpha = 1;",
       "c.drawImage(img, 1, 1, 2, 2, i % 5, 3, 20, 20); c.fillRect(i % 4, 1, 5, 5); c.strokeRect(2, i % 3, 9, 9);"},
      // Text runs found in the text cache.
      {"c.font = '10px sans-serif'; c.fillStyle = '#fff'; var texts = ['a1', 'b22', 'c333'];",
       "c.fillText(texts[i % 3], 2, 12 + i % 4); c.strokeText(texts[i % 3], 2, 24);"},
      // More runs a frame than the text cache holds (30), in several fonts
      // and stroke widths: each comes back from the runs retained beyond
      // the cache and is added to it again, evicting the oldest.
      {"c.fillStyle = '#fff'; var fonts = ['10px sans-serif', '12px serif'];"
       " var many = []; for (var k = 0; k < 40; ++k) many.push('run number ' + k);",
       "for (var k = 0; k < 40; ++k) { c.font = fonts[k % 2]; c.lineWidth = 1 + k % 3;"
       " if (k % 4) { c.fillText(many[k], 1, 12); } else { c.strokeText(many[k], 1, 12); } }"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.frame);
    eval(row.styles);
    eval(std::string("function run(n) { for (var i = 0; i < n; ++i) { c.clearRect(0, 0, 32, 32); ") + row.frame +
         " } }");
    eval("run(50);");
    canvas->flush();
    countingAllocations = true;
    allocations = 0;
    eval("run(100);");
    canvas->flush();
    countingAllocations = false;
    EXPECT_EQ(allocations.load(), 0);
  }
}

// A game's frame body in its steady state, styles set inside the frame
// (the same colours every frame and colours that change among a few),
// transforms, rectangles, images, a filled path and a fixed text: no C++
// allocation once warm, first between the script and a graphics context
// without a back end (the binding alone), then through the OpenGL ES back
// end (binding and engine).
TEST_F(CanvasRenderingContext2DTest, AFrameOfStylesTransformsAndDrawsAllocatesNothingOnceWarm) {
  const char* const frame =
      "function frame(k, i) {"
      "  k.setTransform(1, 0, 0, 1, 0, 0); k.clearRect(0, 0, 32, 32);"
      "  k.fillStyle = '#336699'; k.strokeStyle = 'rgba(10, 20, 30, 0.5)';"
      "  k.globalAlpha = 0.75; k.lineWidth = 2;"
      "  k.save(); k.translate(i % 7, 3); k.rotate(0.1 * (i % 5)); k.fillRect(0, 0, 6, 6); k.restore();"
      "  k.fillStyle = colours[i % colours.length]; k.globalAlpha = 1;"
      "  k.drawImage(img, i % 9, 2); k.drawImage(img, 0, 0, 2, 2, 4, i % 6, 8, 8);"
      "  k.beginPath(); k.moveTo(2, 2); k.lineTo(20 + i % 3, 4); k.lineTo(12, 25); k.fill();"
      "  k.strokeStyle = colours[(i + 1) % colours.length]; k.strokeRect(1, 1, 10, 10);"
      "  k.fillText('Score 1200', 2, 28);"
      "}"
      "var colours = ['red', '#0f0', 'rgb(0, 0, 255)', 'rgba(255, 255, 0, 0.5)', 'hsl(300, 100%, 50%)'];"
      "function run(k, n) { for (var i = 0; i < n; ++i) frame(k, i); }";
  eval(frame);
  eval("c.font = '10px sans-serif';");
  auto recorder = std::make_shared<graphics::testing::TestGraphicsContext>();
  setGlobal(ctx, "r", JSCanvasRenderingContext2D::JSClass()->makeObject(ctx, recorder));
  for (const char* target : {"r", "c"}) {
    SCOPED_TRACE(target);
    eval(std::string("run(") + target + ", 200);");
    canvas->flush();
    countingAllocations = true;
    allocations = 0;
    eval(std::string("run(") + target + ", 100);");
    canvas->flush();
    countingAllocations = false;
    EXPECT_EQ(allocations.load(), 0);
  }
}

// A graphics context that writes every path command, transform, colour and
// fill it receives into a log shared with others ("a.lineTo(1,2) "), then
// does what the portable state machine does.
class LoggingGraphicsContext : public graphics::testing::TestGraphicsContext {
 public:
  LoggingGraphicsContext(const char* name, std::string& log) : name(name), log(log) {}

  void beginPath() override {
    write("beginPath", {});
    TestGraphicsContext::beginPath();
  }
  void beginPath(float x, float y) override {
    write("beginPath", {x, y});
    TestGraphicsContext::beginPath(x, y);
  }
  void moveTo(float x, float y) override {
    write("moveTo", {x, y});
    TestGraphicsContext::moveTo(x, y);
  }
  void lineTo(float x, float y) override {
    write("lineTo", {x, y});
    TestGraphicsContext::lineTo(x, y);
  }
  void bezierCurveTo(float a, float b, float c, float d, float e, float f) override {
    write("bezierCurveTo", {a, b, c, d, e, f});
    TestGraphicsContext::bezierCurveTo(a, b, c, d, e, f);
  }
  void quadraticCurveTo(float a, float b, float c, float d) override {
    write("quadraticCurveTo", {a, b, c, d});
    TestGraphicsContext::quadraticCurveTo(a, b, c, d);
  }
  void arc(bool clockwise, float x, float y, float radius, float start, float end) override {
    write(clockwise ? "arcClockwise" : "arcAnticlockwise", {x, y, radius, start, end});
    TestGraphicsContext::arc(clockwise, x, y, radius, start, end);
  }
  void arcTo(float x1, float y1, float x2, float y2, float radius) override {
    write("arcTo", {x1, y1, x2, y2, radius});
    TestGraphicsContext::arcTo(x1, y1, x2, y2, radius);
  }
  void rect(float x, float y, float w, float h) override {
    write("rect", {x, y, w, h});
    TestGraphicsContext::rect(x, y, w, h);
  }
  void closePath() override {
    write("closePath", {});
    TestGraphicsContext::closePath();
  }
  void translate(float x, float y) override {
    write("translate", {x, y});
    TestGraphicsContext::translate(x, y);
  }
  void fill() override { write("fill", {}); }
  void clip() override { write("clip", {}); }
  void setFillColor(const Color4<uint8_t>& color) override {
    write("fillColor", {static_cast<float>(color.r), static_cast<float>(color.g), static_cast<float>(color.b),
                        static_cast<float>(color.a)});
    TestGraphicsContext::setFillColor(color);
  }
  void setStrokeColor(const Color4<uint8_t>& color) override {
    write("strokeColor", {static_cast<float>(color.r), static_cast<float>(color.g), static_cast<float>(color.b),
                          static_cast<float>(color.a)});
    TestGraphicsContext::setStrokeColor(color);
  }

 private:
  void write(const char* what, std::initializer_list<float> numbers) {
    log += name;
    log += '.';
    log += what;
    log += '(';
    bool first = true;
    for (float number : numbers) {
      char text[32];
      std::snprintf(text, sizeof text, "%s%g", first ? "" : ",", static_cast<double>(number));
      log += text;
      first = false;
    }
    log += ") ";
  }

  const char* const name;
  std::string& log;
};

// The path-building methods of a context object write into the page's
// command buffer and reach the graphics context later; whatever the page
// does between them, every graphics context receives the calls in the order
// the script made them, with the numbers as the native methods read them.
// Each row runs on two fresh logging contexts `a` and `b`.
TEST_F(CanvasRenderingContext2DTest, BufferedPathCommandsReachTheirContextInTheScriptsOrder) {
  struct Row {
    const char* label;
    const char* script;
    const char* expected;
  };
  const Row rows[] = {
      {"two contexts interleaved",
       "a.beginPath(); b.beginPath(); a.moveTo(1, 2); b.moveTo(3, 4); a.lineTo(5, 6); b.lineTo(7, 8);"
       " b.fill(); a.closePath(); a.fill();",
       "a.beginPath() b.beginPath() a.moveTo(1,2) b.moveTo(3,4) a.lineTo(5,6) b.lineTo(7,8) b.fill() "
       "a.closePath() a.fill() "},
      {"a transform between commands",
       "a.beginPath(); a.moveTo(1, 1); a.translate(2, 3); a.lineTo(4, 4); a.fill();",
       "a.beginPath() a.moveTo(1,1) a.translate(2,3) a.lineTo(4,4) a.fill() "},
      {"a transform of the class function between commands",
       "a.moveTo(1, 1); CanvasRenderingContext2D.prototype.translate.call(a, 2, 3); a.lineTo(4, 4); a.clip();",
       "a.moveTo(1,1) a.translate(2,3) a.lineTo(4,4) a.clip() "},
      {"the Math function and the class function between buffered ones",
       "a.moveTo(1, 1); Math.vreklineto.call(a, 2, 2); CanvasRenderingContext2D.prototype.lineTo.call(a, 3, 3);"
       " a.lineTo(4, 4); delete a.lineTo; a.lineTo(5, 5); a.fill();",
       "a.moveTo(1,1) a.lineTo(2,2) a.lineTo(3,3) a.lineTo(4,4) a.lineTo(5,5) a.fill() "},
      {"a getter, a setter and another context's fill between commands",
       "a.moveTo(1, 1); var w = a.lineWidth; a.lineTo(2, 2); a.fillStyle = 'red'; a.lineTo(3, 3); b.fill();"
       " a.lineTo(4, 4); a.fill();",
       "a.moveTo(1,1) a.lineTo(2,2) a.fillColor(255,0,0,255) a.lineTo(3,3) b.fill() a.lineTo(4,4) a.fill() "},
      // Style strings go through the page's style cache into the same
      // buffer: each colour lands between the commands it was set between,
      // on its own context, the first time (parsed) and the next (cached).
      {"style strings between commands, on two contexts, twice",
       "for (var k = 0; k < 2; ++k) { a.beginPath(); a.fillStyle = '#f00'; b.strokeStyle = 'rgba(0, 0, 255, 0)';"
       " a.moveTo(k, 1); a.strokeStyle = 'lime'; b.fillStyle = 'nonsense'; b.fillStyle = '#010203';"
       " a.lineTo(2, 2); a.fill(); }",
       "a.beginPath() a.fillColor(255,0,0,255) b.strokeColor(0,0,255,0) a.moveTo(0,1) a.strokeColor(0,255,0,255) "
       "b.fillColor(1,2,3,255) a.lineTo(2,2) a.fill() "
       "a.beginPath() a.fillColor(255,0,0,255) b.strokeColor(0,0,255,0) a.moveTo(1,1) a.strokeColor(0,255,0,255) "
       "b.fillColor(1,2,3,255) a.lineTo(2,2) a.fill() "},
      {"a style string against the native setter, the getter and a gradient",
       "a.fillStyle = '#00f'; var g = a.fillStyle; a.fillStyle = 'caf\u00e9'; a.fillStyle = '#0f0';"
       " a.fillStyle = a.createLinearGradient(0, 0, 1, 1); a.fillStyle = ' '.repeat(100) + '#f00'; a.fillStyle = 'red';"
       " a.fill();",
       "a.fillColor(0,0,255,255) a.fillColor(0,255,0,255) a.fillColor(255,0,0,255) a.fillColor(255,0,0,255) a.fill() "},
      {"a style set on a disposed context is kept as assigned and draws nothing",
       "a.dispose(); a.fillStyle = '#00f'; a.fill(); b.fillStyle = a.fillStyle; b.fill();",
       "b.fillColor(0,0,255,255) b.fill() "},
      {"a foreign this does nothing; another context as this draws there",
       "a.moveTo(1, 1); a.lineTo.call({}, 9, 9); a.lineTo.call(undefined, 9, 9); a.lineTo.call(7, 9, 9);"
       " a.lineTo.call(console, 9, 9); a.lineTo.call(b, 5, 5); a.lineTo(2, 2); a.fill(); b.fill();",
       "a.moveTo(1,1) b.lineTo(5,5) a.lineTo(2,2) a.fill() b.fill() "},
      {"a valueOf that draws on another context",
       "a.moveTo(1, 1); a.lineTo({ valueOf: function() { b.moveTo(7, 7); b.fill(); return 2; } }, 3); a.fill();",
       "a.moveTo(1,1) b.moveTo(7,7) b.fill() a.lineTo(2,3) a.fill() "},
      {"a valueOf that fills the same context",
       "a.moveTo(1, 1); a.lineTo({ valueOf: function() { a.fill(); return 2; } }, 3); a.fill();",
       "a.moveTo(1,1) a.fill() a.lineTo(2,3) a.fill() "},
      {"a throwing valueOf adds nothing",
       "a.moveTo(1, 1); try { a.lineTo(5, { valueOf: function() { throw 'x'; } }); } catch (e) {}"
       " try { a.arc(1, 2, 3, 4, 5, { valueOf: function() { throw 'x'; } }); } catch (e) {}"
       " a.lineTo(2, 2); a.fill();",
       "a.moveTo(1,1) a.lineTo(2,2) a.fill() "},
      {"the argument forms of every command",
       "a.beginPath(); a.beginPath(1); a.beginPath(1, 2); a.moveTo(1); a.lineTo('3', true);"
       " a.bezierCurveTo(1, 2, 3, 4, 5, 6, 7); a.quadraticCurveTo(1, 2, 3, null); a.arcTo(1, 2, 3, 4, 5);"
       " a.rect(1, 2, 3, 4); a.closePath(8); a.fill();",
       "a.beginPath() a.beginPath() a.beginPath(1,2) a.moveTo(1,nan) a.lineTo(3,1) a.bezierCurveTo(1,2,3,4,5,6) "
       "a.quadraticCurveTo(1,2,3,0) a.arcTo(1,2,3,4,5) a.rect(1,2,3,4) a.closePath() a.fill() "},
      {"arc directions and a negative radius (no error, as the native method)",
       "a.arc(1, 2, 3, 4, 5); a.arc(1, 2, 3, 4, 5, 1); a.arc(1, 2, 3, 4, 5, 1e-50); a.arc(1, 2, 3, 4, 5, 'x');"
       " a.arc(1, 2, 3, 4, 5, -1); a.arc(1, 2, -3, 4, 5); Math.vrekarc.call(a, 1, 2, -3, 4, 5); a.arcTo(1, 2, 3, 4, -5);"
       " a.fill();",
       "a.arcClockwise(1,2,3,4,5) a.arcAnticlockwise(1,2,3,4,5) a.arcClockwise(1,2,3,4,5) "
       "a.arcClockwise(1,2,3,4,5) a.arcAnticlockwise(1,2,3,4,5) a.arcClockwise(1,2,-3,4,5) "
       "a.arcClockwise(1,2,-3,4,5) a.arcTo(1,2,3,4,-5) a.fill() "},
      {"dispose applies what is pending; later commands do nothing",
       "a.moveTo(1, 1); a.dispose(); a.lineTo(2, 2); a.fill(); b.fill();", "a.moveTo(1,1) b.fill() "},
      {"globals the page replaced do not reach the buffered methods",
       "Float64Array = null; Math = null; Function.prototype.call = null; Object.prototype.valueOf = null;"
       " Object.defineProperty(Array.prototype, '0', { set: function() { throw 'no'; }, configurable: true });"
       " a.moveTo(1, 1); b.moveTo(2, 2); a.lineTo(3, 3); a.fill(); b.fill();",
       "a.moveTo(1,1) b.moveTo(2,2) a.lineTo(3,3) a.fill() b.fill() "},
  };
  eval("var realMath = Math, realFloat64Array = Float64Array, realCall = Function.prototype.call,"
       " realValueOf = Object.prototype.valueOf;");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    std::string log;
    setGlobal(ctx, "a",
              JSCanvasRenderingContext2D::JSClass()->makeObject(ctx, std::make_shared<LoggingGraphicsContext>("a", log)));
    setGlobal(ctx, "b",
              JSCanvasRenderingContext2D::JSClass()->makeObject(ctx, std::make_shared<LoggingGraphicsContext>("b", log)));
    eval(row.script);
    EXPECT_EQ(log, row.expected);
    eval("Math = realMath; Float64Array = realFloat64Array; Function.prototype.call = realCall;"
         " Object.prototype.valueOf = realValueOf; delete Array.prototype[0];");
  }
}

// Arguments convert left to right at the call, before anything is written:
// a throwing valueOf ends the call, later arguments untouched.
TEST_F(CanvasRenderingContext2DTest, BufferedMethodsConvertTheirArgumentsInOrderAtTheCall) {
  check(R"(
    function spy(log, name, value) {
      return { valueOf: function() { log.push(name); if (value === undefined) throw name; return value; } };
    }
    var log = [], thrown;
    c.bezierCurveTo(spy(log, 'a', 1), spy(log, 'b', 2), spy(log, 'c', 3), spy(log, 'd', 4), spy(log, 'e', 5),
                    spy(log, 'f', 6), spy(log, 'g', 7));
    assert(log.join() === 'a,b,c,d,e,f', 'six converted in order, got ' + log.join());
    log = [];
    try { c.arc(spy(log, 'x', 1), spy(log, 'y'), spy(log, 'r', 3)); } catch (e) { thrown = e; }
    assert(thrown === 'y' && log.join() === 'x,y', 'stops at the throw, got ' + thrown + ' ' + log.join());
    thrown = undefined;
    try { c.lineTo(Symbol('s'), 1); } catch (e) { thrown = e; }
    assert(thrown instanceof TypeError, 'a symbol is a TypeError as in the native method, got ' + thrown);
    var native;
    try { Math.vreklineto.call(c, Symbol('s'), 1); } catch (e) { native = e; }
    assert(String(thrown) === String(native), 'the same message: ' + thrown + ' / ' + native);
  )");
}

// Pixels: a path longer than the buffer holds, paths of two canvases built
// side by side, a clip and a fill after a transform, drawn on the GL back
// end.
TEST_F(CanvasRenderingContext2DTest, BufferedPathsDrawWhatTheyDescribe) {
  setGlobal(ctx, "k", JSCanvasRenderingContext2D::JSClass()->makeObject(ctx, makeCanvas()));
  eval(R"(
    c.fillStyle = 'red'; k.fillStyle = 'blue';
    // A 16 x 16 square from 6,001 commands: the buffer is applied on the
    // way, several times.
    c.beginPath(); c.moveTo(0, 0);
    for (var i = 1; i <= 3000; ++i) c.lineTo(16 * i / 3000, 0);
    for (var i = 1; i <= 3000; ++i) c.lineTo(16, 16 * i / 3000);
    c.lineTo(0, 16); c.fill();
    // Two triangles built side by side.
    c.beginPath(); k.beginPath();
    c.moveTo(32, 16); k.moveTo(0, 16); c.lineTo(32, 32); k.lineTo(16, 32); c.lineTo(16, 32); k.lineTo(0, 32);
    k.fill(); c.fill();
    // A rectangle, then a transform, then the fill: points are placed at
    // the call.
    k.beginPath(); k.rect(0, 0, 4, 4); k.translate(20, 0); k.fill();
    // A clip built just before it is applied.
    k.setTransform(1, 0, 0, 1, 0, 0);
    k.save(); k.beginPath(); k.rect(24, 8, 4, 4); k.clip(); k.fillRect(16, 0, 16, 16); k.restore();
  )");
  const Pixels square = readThroughScript("c");
  EXPECT_TRUE(regionIs(square, 0, 0, 16, 16, RED)) << writePNG(square);
  EXPECT_TRUE(pixelIs(square, 30, 30, RED)) << writePNG(square);
  EXPECT_TRUE(pixelIs(square, 4, 28, CLEAR)) << writePNG(square);
  const Pixels other = readThroughScript("k");
  EXPECT_TRUE(pixelIs(other, 2, 30, BLUE)) << writePNG(other);
  EXPECT_TRUE(pixelIs(other, 30, 30, CLEAR)) << writePNG(other);
  EXPECT_TRUE(regionIs(other, 0, 0, 4, 4, BLUE)) << writePNG(other);
  EXPECT_TRUE(pixelIs(other, 21, 2, CLEAR)) << writePNG(other);
  EXPECT_TRUE(regionIs(other, 24, 8, 4, 4, BLUE)) << writePNG(other);
  EXPECT_TRUE(pixelIs(other, 18, 12, CLEAR)) << writePNG(other);
}

// Commands still pending when the page ends are dropped with it; the next
// page gets a buffer of its own, made on its first context, which what the
// page replaced before does not reach.
TEST_F(CanvasRenderingContext2DTest, PendingPathCommandsEndWithTheirPage) {
  std::string log;
  setGlobal(ctx, "a",
            JSCanvasRenderingContext2D::JSClass()->makeObject(ctx, std::make_shared<LoggingGraphicsContext>("a", log)));
  eval("a.beginPath(); a.moveTo(1, 1); a.lineTo(2, 2);");
  context->endGlobalContext();
  js::core::PathCommandQueue::applyPending(context->getRealm());
  EXPECT_EQ(log, "");
  context->initGlobalContext();
  ctx = context->getGlobalContext();
  eval("Float64Array = null; Function.prototype.call = null; Function.prototype.apply = null;"
       " Object.defineProperty(Array.prototype, '0', { set: function() { throw 'no'; } });"
       " Object.defineProperty(Object.prototype, 'buf', { get: function() { throw 'no'; } });");
  setGlobal(ctx, "a",
            JSCanvasRenderingContext2D::JSClass()->makeObject(ctx, std::make_shared<LoggingGraphicsContext>("a", log)));
  // The new page buffers too: nothing arrives before the fill.
  eval("a.moveTo(3, 3); a.lineTo(4, 4);");
  EXPECT_EQ(log, "");
  eval("a.fill();");
  EXPECT_EQ(log, "a.moveTo(3,3) a.lineTo(4,4) a.fill() ");
}

// Two pages alive at once keep their own handles and their own pending
// path commands: a page's calls apply only its own commands and find only
// its own contexts, whichever page is current.
TEST_F(CanvasRenderingContext2DTest, EachPageKeepsItsOwnHandlesAndPendingPathCommands) {
  std::string log;
  setGlobal(ctx, "a",
            JSCanvasRenderingContext2D::JSClass()->makeObject(ctx, std::make_shared<LoggingGraphicsContext>("a", log)));
  std::unique_ptr<js::PageHost> second = js::PageHost::create();
  second->initGlobalContext();
  JSGlobalContextRef other = second->getGlobalContext();
  JSObjectRef b =
      JSCanvasRenderingContext2D::JSClass()->makeObject(other, std::make_shared<LoggingGraphicsContext>("b", log));
  setGlobal(other, "b", b);
  eval("a.beginPath(); a.moveTo(1, 1); a.lineTo(2, 2);");
  EXPECT_EQ(log, "");
  // The second page draws (it is current): the first page's commands wait.
  SPError error;
  second->evaluateJavaScript("b.beginPath(); b.moveTo(5, 5); b.fill();", "", "", &error);
  EXPECT_FALSE(error);
  EXPECT_EQ(log, "b.beginPath() b.moveTo(5,5) b.fill() ");
  log.clear();
  // Each page's handle numbers name its own contexts only.
  double handleA = -1;
  double handleB = -1;
  JSObjectRef a = JSUtilities::GetPropertyAsJSObject(ctx, JSContextGetGlobalObject(ctx), "a");
  ASSERT_TRUE(JSCanvasRenderingContext2D::handleOf(ctx, a, handleA));
  ASSERT_TRUE(JSCanvasRenderingContext2D::handleOf(other, b, handleB));
  js::core::CanvasRenderingContext* recordA = JSCanvasRenderingContext2D::contextOf(ctx, a);
  js::core::CanvasRenderingContext* recordB = JSCanvasRenderingContext2D::contextOf(other, b);
  ASSERT_NE(recordA, nullptr);
  ASSERT_NE(recordB, nullptr);
  EXPECT_NE(JSCanvasRenderingContext2D::contextOfHandle(ctx, JSValueMakeNumber(ctx, handleB)), recordB);
  EXPECT_NE(JSCanvasRenderingContext2D::contextOfHandle(other, JSValueMakeNumber(other, handleA)), recordA);
  // Looking up the first page's context applied its pending commands, in
  // order, while the second page is current.
  EXPECT_EQ(log, "a.beginPath() a.moveTo(1,1) a.lineTo(2,2) ");
  log.clear();
  eval("a.lineTo(3, 3); a.fill();");
  EXPECT_EQ(log, "a.lineTo(3,3) a.fill() ");
  second->endGlobalContext();
}

// A context's handle names its record only while the context lives, only
// in its own page and only in the exact form it was given: every other
// number, and every value that is no number, finds nothing.
TEST_F(CanvasRenderingContext2DTest, ForgedAndStaleHandlesFindNoContext) {
  std::string log;
  JSObjectRef a =
      JSCanvasRenderingContext2D::JSClass()->makeObject(ctx, std::make_shared<LoggingGraphicsContext>("a", log));
  double handle = -1;
  ASSERT_TRUE(JSCanvasRenderingContext2D::handleOf(ctx, a, handle));
  js::core::CanvasRenderingContext* record =
      JSCanvasRenderingContext2D::contextOfHandle(ctx, JSValueMakeNumber(ctx, handle));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record, JSCanvasRenderingContext2D::contextOf(ctx, a));
  const double span = 1 << 20;
  struct Row {
    const char* label;
    JSValueRef value;
  };
  JSValueRef handleText = JSUtilities::StringToJSValue(ctx, std::to_string(static_cast<uint64_t>(handle)));
  const Row rows[] = {
      {"the next generation", JSValueMakeNumber(ctx, handle + span)},
      {"the previous generation", JSValueMakeNumber(ctx, handle - span)},
      {"a slot beyond the table", JSValueMakeNumber(ctx, span - 1)},
      {"a fraction", JSValueMakeNumber(ctx, handle + 0.5)},
      {"negative", JSValueMakeNumber(ctx, -handle)},
      {"minus one", JSValueMakeNumber(ctx, -1)},
      {"NaN", JSValueMakeNumber(ctx, std::nan(""))},
      {"infinity", JSValueMakeNumber(ctx, 1.0 / 0.0)},
      {"2^53", JSValueMakeNumber(ctx, 9007199254740992.0)},
      {"1e300", JSValueMakeNumber(ctx, 1e300)},
      {"the handle as text", handleText},
      {"true", JSValueMakeBoolean(ctx, true)},
      {"undefined", JSValueMakeUndefined(ctx)},
      {"null", JSValueMakeNull(ctx)},
      {"the context object itself", a},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(JSCanvasRenderingContext2D::contextOfHandle(ctx, row.value), nullptr);
  }
  // Another global context (another page's) finds nothing by this page's
  // handle.
  JSGlobalContextRef other = JSGlobalContextCreate(nullptr);
  EXPECT_EQ(JSCanvasRenderingContext2D::contextOfHandle(other, JSValueMakeNumber(other, handle)), nullptr);
  JSGlobalContextRelease(other);
  // The end of the page makes the handle dead, also once its slot serves a
  // context of the next page.
  context->endGlobalContext();
  context->initGlobalContext();
  ctx = context->getGlobalContext();
  JSObjectRef next =
      JSCanvasRenderingContext2D::JSClass()->makeObject(ctx, std::make_shared<LoggingGraphicsContext>("n", log));
  double nextHandle = -1;
  ASSERT_TRUE(JSCanvasRenderingContext2D::handleOf(ctx, next, nextHandle));
  EXPECT_NE(nextHandle, handle);
  EXPECT_EQ(JSCanvasRenderingContext2D::contextOfHandle(ctx, JSValueMakeNumber(ctx, handle)), nullptr);
  EXPECT_NE(JSCanvasRenderingContext2D::contextOfHandle(ctx, JSValueMakeNumber(ctx, nextHandle)), nullptr);
  EXPECT_EQ(log, "");
}

// What a page replaces or defines (globals, the intrinsics, prototypes,
// getters on Object.prototype, the class's own global) changes nothing of
// what a context's methods and properties do; a foreign or inheriting
// `this` reaches no context. Each row runs on two fresh logging contexts,
// made after the row's changes.
TEST_F(CanvasRenderingContext2DTest, ReplacedGlobalsAndForeignReceiversChangeNothing) {
  struct Row {
    const char* label;
    const char* changes;
  };
  const Row rows[] = {
      {"intrinsics replaced",
       "Object.defineProperty = null; Object.getOwnPropertyDescriptor = null; Reflect.apply = null;"
       " Function.prototype.call = null; Function.prototype.apply = null; Symbol = null; Math = null;"
       " Float64Array = null; WeakMap.prototype.get = function() { return 0; };"
       " WeakMap.prototype.set = function() { throw 'set'; }; WeakMap = null;"},
      {"getters on Object.prototype",
       "['h', 'peer', 'get', 'set', 'value', 'length', '0', '1', 'call', 'handleOf', 'target', 'styles', 'clear',"
       " 'size', 'writeStyle', 'styleOf'].forEach("
       "  function(name) { Object.defineProperty(Object.prototype, name, { __proto__: null,"
       "    get: function() { throw 'got ' + name; }, set: function() { throw 'set ' + name; },"
       "    configurable: true }); });"},
      {"array iteration and indexes",
       "Array.prototype[Symbol.iterator] = function() { throw 'iterated'; };"
       " Object.defineProperty(Array.prototype, '0', { set: function() { throw 'no'; }, configurable: true });"
       " Object.defineProperty(Array.prototype, '2', { get: function() { throw 'no'; }, configurable: true });"},
      {"the class's global replaced", "CanvasRenderingContext2D = function() {};"},
      {"maps and strings replaced",
       "Map.prototype.get = function() { return 0; }; Map.prototype.set = function() { throw 'set'; };"
       " Map.prototype.clear = function() { throw 'clear'; }; Map = null;"
       " String.prototype.toString = function() { throw 'toString'; };"
       " String.prototype.valueOf = function() { throw 'valueOf'; };"
       " String.prototype[Symbol.toPrimitive] = function() { throw 'toPrimitive'; };"},
  };
  // What the rows use of the intrinsics is taken before their changes.
  const char* const tools =
      "var tools = (function() {"
      "  var apply = Reflect.apply, getPrototypeOf = Object.getPrototypeOf, create = Object.create,"
      "      describe = Object.getOwnPropertyDescriptor;"
      "  return { call: function(f, self, x, y) { return apply(f, self, [x, y]); }, proto: getPrototypeOf,"
      "           create: create, describe: describe };"
      "})();";
  const char* const use =
      "a.fillStyle = 'red'; a.lineWidth = 3; a.beginPath(); a.moveTo(1, 1); a.lineTo(2, 2);"
      " b.translate(4, 5); a.fill(); a.drawImage(img, 1, 2, 3, 4); a.setTransform(1, 0, 0, 1, 0, 0);"
      " var width = a.lineWidth, style = a.fillStyle;"
      " var proto = tools.proto(a);"
      " tools.call(proto.lineTo, {}, 9, 9); tools.call(proto.translate, tools.create(a), 9, 9);"
      " tools.call(proto.fill, 7); tools.call(proto.translate, function() {}, 9, 9);"
      " tools.call(proto.lineTo, null, 9, 9);"
      " var inherited = tools.create(b); inherited.translate(9, 9); inherited.lineWidth = 7;"
      " var foreign = tools.call(tools.describe(proto, 'lineWidth').get, {});"
      " b.fill();";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Each row in a page of its own.
    context->endGlobalContext();
    context->initGlobalContext();
    ctx = context->getGlobalContext();
    setGlobal(ctx, "img", JSValueMakeUndefined(ctx));
    eval(tools);
    eval(row.changes);
    std::string log;
    for (const char* name : {"a", "b"}) {
      setGlobal(ctx, name,
                JSCanvasRenderingContext2D::JSClass()->makeObject(ctx,
                                                                  std::make_shared<LoggingGraphicsContext>(name, log)));
    }
    JSValueRef exception = nullptr;
    evalCatching(use, exception);
    EXPECT_EQ(exception, nullptr) << JSUtilities::ValueToString(ctx, exception);
    EXPECT_EQ(log, "a.fillColor(255,0,0,255) a.beginPath() a.moveTo(1,1) a.lineTo(2,2) b.translate(4,5) a.fill() "
                   "b.fill() ");
    EXPECT_EQ(evalText("width + ' ' + style + ' ' + foreign + ' ' + b.lineWidth"), "3 red undefined 1");
  }
}

// The native entries a fills shape makes: its path commands and its style
// string none (they are written by script into the buffer, the style as its
// id in the page's style cache), its fill one. Counted through the
// profiler's scopes, which every native entry of the context opens.
TEST_F(CanvasRenderingContext2DTest, AFilledShapeMakesOnlyItsStyleAndFillNativeCalls) {
  struct Row {
    const char* shape;
    long entries;
  };
  const Row rows[] = {
      {"c.fillStyle = '#123'; c.beginPath(); c.moveTo(i % 7, 2); c.lineTo(20, 4); c.lineTo(12, 25);"
       " c.lineTo(3, 9); c.closePath(); c.fill()",
       1},
      {"c.fillStyle = '#123'; c.beginPath(); c.moveTo(16, 4); c.bezierCurveTo(30, 4, 30, 28, 16, 28);"
       " c.bezierCurveTo(2, 28, 2, 4, 16, 4); c.closePath(); c.fill()",
       1},
      {"c.fillStyle = '#123'; c.beginPath(); c.arc(16, 16, 5 + i % 3, 0, 6.283); c.fill()", 1},
      // A few colours in turn, as a fills frame sets them, and a stroke.
      {"c.fillStyle = colours[i % 5]; c.strokeStyle = colours[(i + 1) % 5]; c.beginPath(); c.rect(1, 1, 4, 4);"
       " c.fill(); c.stroke()",
       2},
      // A second context between the shapes: each switch is one more.
      {"c.beginPath(); c.rect(1, 1, 4, 4); c.fill(); k.beginPath(); k.rect(1, 1, 4, 4); k.fill()", 4},
  };
  setGlobal(ctx, "k", JSCanvasRenderingContext2D::JSClass()->makeObject(ctx, makeCanvas()));
  eval("var colours = ['red', '#0f0', 'rgb(0, 0, 255)', 'rgba(255, 255, 0, 0.5)', 'hsl(300, 100%, 50%)'];");
  const long n = 200;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.shape);
    eval(std::string("function shape(i) { ") + row.shape + "; } for (var i = 0; i < 50; ++i) shape(i);");
    util::Profiler::init(1 << 20);
    eval("for (var i = 0; i < " + std::to_string(n) + "; ++i) shape(i);");
    const std::string trace = util::Profiler::getTraceText("", "", "");
    util::Profiler::init(0);
    long entries = 0;
    size_t start = 0;
    while (start < trace.size()) {
      size_t end = trace.find('\n', start);
      if (end == std::string::npos) end = trace.size();
      const std::string line = trace.substr(start, end - start);
      if (line.rfind("{\"ph\":\"B\"", 0) == 0 && line.find("\"name\":\"CanvasRenderingContext2D.") != std::string::npos) {
        ++entries;
      }
      start = end + 1;
    }
    EXPECT_EQ(entries, row.entries * n);
  }
}

// Every engine call that a native call makes takes the engine's lock and
// drops it again. The frequent calls of a frame make as few as their values
// need: path commands, transforms, rectangles and fills with numbers none;
// a number style none; a string style of the page's style cache none (its
// id is written into the command buffer); a font one (its text). A style
// that turns from an object to a string drops the property once more, so
// that it lets go of the object.
TEST_F(CanvasRenderingContext2DTest, FrequentCallsMakeOnlyTheEngineCallsTheirValuesNeed) {
  struct Row {
    const char* call;
    long perCall;
  };
  const Row rows[] = {
      {"c.beginPath(); c.moveTo(i, 2); c.lineTo(3.5, i); c.bezierCurveTo(1, 2, 3, 4, 5, i);"
       " c.quadraticCurveTo(1, 2, 3, i); c.arc(16, 16, 5, 0, 6.28, false); c.closePath(); c.fill()",
       0},
      {"c.save(); c.translate(i, 1); c.rotate(0.5); c.scale(2, 2); c.setTransform(1, 0, 0, 1, i, 0);"
       " c.fillRect(1, 2, 3, 4); c.restore()",
       0},
      {"c.lineWidth = 1 + i % 3; c.globalAlpha = 0.5", 0},
      {"c.fillStyle = colours[i % colours.length]", 0},
      {"c.strokeStyle = colours[i % colours.length]", 0},
      // The gradient's set (its type, the property written, its class) and
      // the string's (the property dropped).
      {"c.fillStyle = gradient; c.fillStyle = colours[i % colours.length]", 4},
      {"c.font = fonts[i % 2]", 1},
  };
  eval("var colours = ['red', '#0f0', 'rgb(0, 0, 255)', 'rgba(255, 255, 0, 0.5)', 'hsl(300, 100%, 50%)'];"
       " var fonts = ['10px sans-serif', '12px serif'];"
       " var gradient = c.createLinearGradient(0, 0, 10, 0);");
  const long n = 1000;
  // What a run of nothing costs (the evaluation itself).
  auto callsOf = [this, n](const std::string& call) {
    eval("function run(n) { for (var i = 0; i < n; ++i) { " + call + "; } }");
    // The warm calls applied (by a getter) before counting.
    eval("run(200); c.lineWidth;");
    engineCalls = 0;
    countingEngineCalls = true;
    // The last calls applied too (the empty run reads the getter alike).
    eval("run(" + std::to_string(n) + "); c.lineWidth;");
    countingEngineCalls = false;
    return engineCalls.load();
  };
  const long empty = callsOf("");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.call);
    const long calls = callsOf(row.call) - empty;
    EXPECT_EQ(calls, row.perCall * n);
  }
  // The styles read back as assigned.
  check("c.fillStyle = 'RED'; assert(c.fillStyle === 'RED', 'got ' + c.fillStyle);"
        " c.strokeStyle = gradient; assert(c.strokeStyle === gradient, 'the gradient');"
        " c.strokeStyle = 'not a colour'; assert(c.strokeStyle === 'not a colour', 'got ' + c.strokeStyle);"
        " c.fillStyle = 7; assert(c.fillStyle === 7, 'got ' + c.fillStyle);"
        " c.fillStyle = 'caf\u00e9'; assert(c.fillStyle === 'caf\u00e9', 'got ' + c.fillStyle);"
        " c.fillStyle = 'red\\u0000x'; assert(c.fillStyle === 'red\\u0000x', 'a NUL character is kept');");
}


// A colour as "r,g,b,a".
std::string rgba(const Color4<uint8_t>& colour) {
  return std::to_string(colour.r) + "," + std::to_string(colour.g) + "," + std::to_string(colour.b) + "," +
         std::to_string(colour.a);
}

// A style string set through the page's style cache does what the native
// setter does with it, the first time (read and parsed) and every time
// after (found by its id): the text reads back as assigned, a colour is
// set, a text that is no colour leaves the colour as it was but still makes
// the style a colour (after a gradient too), and a text the cache does not
// keep (too long, beyond ASCII, a NUL) takes the native road to the same
// result. An object with its own toString is kept as the object, not
// converted.
TEST_F(CanvasRenderingContext2DTest, CachedStyleStringsSetWhatTheNativeSetterSets) {
  auto recorder = std::make_shared<graphics::testing::TestGraphicsContext>();
  setGlobal(ctx, "r", JSCanvasRenderingContext2D::JSClass()->makeObject(ctx, recorder));
  eval("var gradient = r.createLinearGradient(0, 0, 10, 0); var conversions = 0;"
       " var styled = { toString: function() { ++conversions; return '#00f'; } };");
  struct Row {
    const char* label;
    const char* script;  // sets the fill style, then the stroke style alike
    const char* reads;   // what the getter answers, as text
    Color4<uint8_t> colour;
    GraphicsContext::FillStyleType type;
  };
  const Color4<uint8_t> red(255, 0, 0, 255), green(0, 255, 0, 255), blue(0, 0, 255, 255);
  const Row rows[] = {
      {"a colour", "STYLE = '#0f0'", "#0f0", green, GraphicsContext::FILL_STYLE_COLOR},
      {"no colour keeps the colour", "STYLE = '#0f0'; STYLE = 'nonsense'", "nonsense", green,
       GraphicsContext::FILL_STYLE_COLOR},
      {"no colour after a gradient makes the style a colour again", "STYLE = '#0f0'; STYLE = gradient; STYLE = 'no'",
       "no", green, GraphicsContext::FILL_STYLE_COLOR},
      {"a colour after no colour", "STYLE = 'nonsense'; STYLE = 'Blue'", "Blue", blue,
       GraphicsContext::FILL_STYLE_COLOR},
      {"a gradient after a colour", "STYLE = '#f00'; STYLE = gradient", "object", red,
       GraphicsContext::FILL_STYLE_GRADIENT},
      {"the longest kept text", "STYLE = 'rgb(0, 0, 255)' + ' '.repeat(81)", nullptr, blue,
       GraphicsContext::FILL_STYLE_COLOR},
      {"a text longer than the cache keeps", "STYLE = 'rgb(0, 0, 255)' + ' '.repeat(82)", nullptr, blue,
       GraphicsContext::FILL_STYLE_COLOR},
      {"beyond ASCII", "STYLE = '#0f0'; STYLE = 'r\\u00e9d'", "r\u00e9d", green, GraphicsContext::FILL_STYLE_COLOR},
      {"a NUL", "STYLE = '#0f0'; STYLE = 'red\\0'", nullptr, green, GraphicsContext::FILL_STYLE_COLOR},
      {"an object with a toString", "STYLE = '#f00'; STYLE = styled", "object", red, GraphicsContext::FILL_STYLE_COLOR},
  };
  for (const Row& row : rows) {
    for (const char* style : {"r.fillStyle", "r.strokeStyle"}) {
      std::string script = row.script;
      for (size_t at = script.find("STYLE"); at != std::string::npos; at = script.find("STYLE")) {
        script.replace(at, 5, style);
      }
      SCOPED_TRACE(std::string(row.label) + ": " + script);
      // Twice: the strings read the first time, found in the cache after.
      for (int round = 0; round < 2; ++round) {
        eval(script);
        const std::string reads =
            evalText(std::string("(function(v) { return typeof v === 'object' ? 'object' : v; })(") + style + ")");
        if (row.reads != nullptr) {
          EXPECT_EQ(reads, row.reads);
        }
        const bool fill = style[2] == 'f';
        const Color4<uint8_t> colour = fill ? recorder->getFillColor() : recorder->getStrokeColor();
        EXPECT_EQ(rgba(colour), rgba(row.colour));
        EXPECT_EQ(fill ? recorder->getFillStyleType() : recorder->getStrokeStyleType(), row.type);
      }
    }
  }
  EXPECT_EQ(evalText("String(conversions)"), "0");
  EXPECT_EQ(evalText("String(r.fillStyle === styled)"), "true");
}

// A page may set far more distinct style strings than the cache holds:
// every one still sets its own colour and reads back as its own text, in
// a first round (the cache starts again when full) and in a second over the
// same strings (now found, now read again).
TEST_F(CanvasRenderingContext2DTest, MoreDistinctStylesThanTheCacheHoldsEachSetTheirColour) {
  auto recorder = std::make_shared<graphics::testing::TestGraphicsContext>();
  setGlobal(ctx, "r", JSCanvasRenderingContext2D::JSClass()->makeObject(ctx, recorder));
  const int count = static_cast<int>(js::core::PathCommandQueue::STYLE_CAPACITY) * 3 / 2;
  eval("function colour(i) { return 'rgb(' + (i % 256) + ',' + (i >> 8) + ',' + (i % 7) + ')'; }");
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < count; ++i) {
      const std::string index = std::to_string(i);
      const std::string reads = evalText("r.fillStyle = colour(" + index + "); r.strokeStyle = colour(" + index +
                                         " + 1); r.fillStyle + ' ' + r.strokeStyle");
      const Color4<uint8_t> fill = recorder->getFillColor(), stroke = recorder->getStrokeColor();
      if (rgba(fill) != rgba(Color4<uint8_t>(i % 256, i >> 8, i % 7, 255)) ||
          rgba(stroke) != rgba(Color4<uint8_t>((i + 1) % 256, (i + 1) >> 8, (i + 1) % 7, 255)) ||
          reads != evalText("colour(" + index + ") + ' ' + colour(" + index + " + 1)")) {
        ADD_FAILURE() << "round " << round << ", style " << i << " reads " << reads;
        return;
      }
    }
  }
}

// A frame that gives each of 5,000 shapes a colour of its own, the same
// strings in the same order every frame, finds them all on the cache the
// second time: the table does not start again.
TEST_F(CanvasRenderingContext2DTest, FiveThousandColoursAFrameStayOnTheCache) {
  using js::core::PathCommandQueue;
  eval("function frame() { for (var i = 0; i < 5000; ++i) c.fillStyle = 'rgba(' + (i % 256) + ',' + (i >> 8) + ',7,0.5)'; }"
       "frame();");
  const uint64_t serial = PathCommandQueue::lastStyleSerialGiven();
  eval("frame();");
  EXPECT_EQ(PathCommandQueue::lastStyleSerialGiven(), serial);
}

// A style id names an entry of its own page's table only while the table
// lives: a number that is no id, an id beyond the entries, of another
// serial, of a table that started again, or of a page that ended, names
// nothing (a command with it does nothing).
TEST_F(CanvasRenderingContext2DTest, StyleIdsAreCheckedAndBelongToTheirPageAndTable) {
  using js::core::PathCommandQueue;
  eval("c.fillStyle = '#123456'; c.fillStyle = 'rgb(1, 2, 3)';");
  PathCommandQueue* queue = PathCommandQueue::forContext(ctx);
  ASSERT_NE(queue, nullptr);
  const double span = static_cast<double>(PathCommandQueue::STYLE_CAPACITY);
  const double first = static_cast<double>(PathCommandQueue::lastStyleSerialGiven()) * span;
  // The entries of this page's table, in the order they were read.
  size_t entries = 0;
  while (queue->styleAt(first + static_cast<double>(entries)) != nullptr) ++entries;
  ASSERT_GE(entries, 2u);
  const PathCommandQueue::StyleEntry* last = queue->styleAt(first + static_cast<double>(entries - 1));
  EXPECT_STREQ(last->text, "rgb(1, 2, 3)");
  EXPECT_TRUE(last->parses);
  const double rows[] = {first + static_cast<double>(entries),
                         first + span - 1,
                         first + 0.5,
                         first - span,
                         first + span,
                         -first,
                         -1,
                         std::nan(""),
                         1.0 / 0.0,
                         9007199254740992.0,
                         1e300,
                         0};
  for (double id : rows) {
    SCOPED_TRACE(id);
    EXPECT_EQ(queue->styleAt(id), nullptr);
  }
  // A full cache starts again: the ids of the earlier table name nothing.
  eval("for (var i = 0; i <= " + std::to_string(PathCommandQueue::STYLE_CAPACITY) +
       "; ++i) c.fillStyle = 'rgb(' + (i % 256) + ', ' + (i >> 8) + ', 9)';");
  EXPECT_EQ(queue->styleAt(first), nullptr);
  const double restarted = static_cast<double>(PathCommandQueue::lastStyleSerialGiven()) * span;
  ASSERT_NE(queue->styleAt(restarted), nullptr);
  // The next page's table never takes this page's ids.
  context->endGlobalContext();
  context->initGlobalContext();
  ctx = context->getGlobalContext();
  setGlobal(ctx, "n", JSCanvasRenderingContext2D::JSClass()->makeObject(ctx, makeCanvas()));
  eval("n.fillStyle = '#123456';");
  PathCommandQueue* next = PathCommandQueue::forContext(ctx);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->styleAt(first), nullptr);
  EXPECT_EQ(next->styleAt(restarted), nullptr);
  EXPECT_NE(next->styleAt(static_cast<double>(PathCommandQueue::lastStyleSerialGiven()) * span), nullptr);
  EXPECT_EQ(evalText("n.fillStyle"), "#123456");
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
