// The canvas element: its contexts, its size rule, drawing one canvas into
// another, toDataURL and mirethSave, in a page with a real headless screen.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ImageCanvasFixture.h"
#include "LogCapture.h"
#include "PngRead.h"
#include "tarvo/Image.h"
#include "tarvo/js/core/JSCanvas.h"
#include "tarvo/js/core/JSImage.h"
#include "tarvo/js/dom/WebKitSceneRenderer.h"
#include "tarvo/js/dom/WebKitTexture.h"
#include "tarvo/util/Base64.h"

namespace tarvo {
namespace testing {
namespace {

using io::FileSystem;

// Gives a null pointer when the file cannot be opened, but non-null data without bytes for an
// empty file. A true result therefore proves only that the file exists; callers check the content
// themselves.
SPData readFile(const std::string& path) {
  // Binary mode keeps the bytes of PNG and JPEG files exactly as stored.
  std::ifstream in(path, std::ios::binary);
  if (!in) return SPData();
  std::stringstream bytes;
  bytes << in.rdbuf();
  return std::make_shared<Data>(bytes.str());
}

// Adds nothing to the shared fixture; the type gives these tests a suite name of their own.
// Top-level script variables outlive the check or eval that declared them, and several tests below
// rely on that to go on with the same canvas after running frames.
class CanvasElementTest : public ImageCanvasTest {};

// The platform's codec, except that the photo album answers as told.
class AlbumCodec : public ImageCodec {
 public:
  // Shares ownership of the wrapped codec, which therefore stays alive while this one is installed
  // in its place.
  explicit AlbumCodec(const SPImageCodec& real) : real(real) {}
  // Decoding, encoding and text go straight to the wrapped codec, so a gallery save carries real
  // PNG or JPEG bytes whose format a test can check.
  bool decode(const uint8_t* bytes, size_t length, ImageBitmap& bitmap) override {
    return real->decode(bytes, length, bitmap);
  }
  SPData encodePNG(const uint8_t* pixels, int32_t width, int32_t height, int32_t channels) override {
    return real->encodePNG(pixels, width, height, channels);
  }
  SPData encodeJPEG(const uint8_t* pixels, int32_t width, int32_t height, int32_t quality) override {
    return real->encodeJPEG(pixels, width, height, quality);
  }
  bool rasterizeText(const std::string& text, int32_t width, int32_t height, int32_t alignment, const SPFont& font,
                     const Color4<uint8_t>& color, float strokeWidth, ImageBitmap& bitmap) override {
    return real->rasterizeText(text, width, height, alignment, font, color, strokeWidth, bitmap);
  }
  // Notes the name and the bytes before deciding, so a refused save is recorded too. The error
  // text is written only on refusal.
  bool saveToPhotoAlbum(const SPData& encoded, const std::string& fileName, std::string& error) override {
    saved.push_back(fileName);
    savedBytes = encoded;
    if (!accept) error = "album full";
    return accept;
  }
  SPImageCodec real;
  // Read at the moment of each save, so a test can change the album's answer between two saves.
  bool accept = true;
  std::vector<std::string> saved;
  // Holds the last save only, while the list of names grows with every save.
  SPData savedBytes;
};

TEST_F(CanvasElementTest, GetContextHandsOutOneContextForTheCanvasLifetime) {
  // Has to exist before the script runs, since the request for the type 2D logs its error during
  // that script.
  LogCaptureScope errors(VREK_LOG_LEVEL_ERROR);
  // The width is set to 20 before the first context is asked for, and the height stays at its
  // default. The WebGL request comes after the 2D context exists, so it shows that the first
  // context settles what later calls return.
  check(R"(
    var canvas = createElement('canvas');
    assert(canvas instanceof HTMLCanvasElement && !(canvas instanceof Image), 'a canvas is no image element');
    assert(canvas.width === 300 && canvas.height === 150, 'default size');
    var thrown;
    try { new HTMLCanvasElement(); } catch (e) { thrown = e; }
    assert(thrown === 'Illegal constructor', 'no constructor, got ' + thrown);
    canvas.width = 20;
    var c = canvas.getContext('2d');
    assert(c instanceof CanvasRenderingContext2D, 'a 2D context');
    assert(canvas.getContext('2d') === c, 'the same context again');
    assert(c.canvas === canvas, 'the context names its canvas');
    assert(canvas.getContext('webgl') === c, 'a WebGL request returns the 2D context');
    assert(canvas.getContext('2D') === null, 'the type is case-sensitive');
    assert(canvas.getContext() === null, 'no type');
    assert(canvas.src === undefined, 'no src yet');
    canvas.src = 'red-blue.png';
    assert(canvas.src === 'red-blue.png', 'src is kept as given');
  )");
  EXPECT_TRUE(errors.has(VREK_LOG_LEVEL_ERROR, "Not implemented canvas context type: 2D"));
  // A feature test on a 2D canvas leaves normal drawing alone.
  EXPECT_FALSE(context()->getSceneRenderer()->isWebGLInUse());
  // Gives a load time to start, if assigning src had asked for one, before the texture's own src
  // is read. The script property keeps the string while the texture's src stays empty.
  frames(2);
  // Assigning src on a canvas loads nothing.
  EXPECT_EQ(js::core::JSImage::textureOf(ctx, eval("canvas"))->getSrc(), "");

  // The screencanvas attribute is set before the context is requested, so this canvas draws
  // offscreen from the start. It also keeps the default size, which makes two separate reasons for
  // the scene to stay out of WebGL mode.
  check(R"(
    var glCanvas = createElement('canvas');
    glCanvas.setAttribute('screencanvas', 'false');
    var gl = glCanvas.getContext('webgl');
    assert(gl instanceof WebGLRenderingContext, 'a WebGL context');
    assert(gl.canvas === glCanvas, 'the WebGL context names its canvas');
    assert(glCanvas.getContext('experimental-webgl') === gl && glCanvas.getContext('2d') === gl, 'one context');
    assert(glCanvas.screencanvas === false, 'an attribute other than true or 1 reads false');
  )");
  // A canvas of the default size never switches the scene to WebGL, nor
  // does a sized one that draws offscreen...
  EXPECT_FALSE(context()->getSceneRenderer()->isWebGLInUse());
  // Removes the first of those reasons: the canvas now has a size, yet it is still offscreen, so
  // the flag must stay false.
  check("glCanvas.width = 64; assert(glCanvas.getContext('webgl') === gl, 'same context');");
  EXPECT_FALSE(context()->getSceneRenderer()->isWebGLInUse());
  // ...a sized screen canvas in the document does, once its WebGL context
  // is handed out.
  check(R"(
    var screenGL = createElement('canvas');
    screenGL.width = 64;
    document.body.appendChild(screenGL);
    assert(screenGL.getContext('webgl') instanceof WebGLRenderingContext, 'a screen WebGL context');
  )");
  // The flag was false up to the last script, so this canvas, sized, in the document and not
  // marked offscreen, is what turned it on.
  EXPECT_TRUE(context()->getSceneRenderer()->isWebGLInUse());
}

// Whether a page may make WebGL contexts is that page's setting: another
// page alive at the same time keeps its own, and a reload keeps it.
TEST_F(CanvasElementTest, WebGLIsEnabledOrDisabledPerPage) {
  // The value of the last expression is the script's result, made a string so that it compares as
  // "true" or "false". The probe is marked offscreen to keep the question from switching the scene
  // to WebGL.
  const std::string ask =
      "var probe = document.createElement('canvas'); probe.setAttribute('screencanvas', 'false');"
      "String(probe.getContext('webgl') instanceof WebGLRenderingContext)";
  // Asks one given page, whichever page is current. A script error is reported as a failure with
  // the script's text, and the test goes on.
  auto run = [](js::PageHost* page, const std::string& script) {
    SPError error;
    const std::string result = page->evaluateJavaScriptAndGetResult(script, "", "", &error);
    EXPECT_FALSE(error) << script;
    return result;
  };
  // The fixture owns this page; the second one below belongs to the test and must be ended and
  // destroyed here.
  js::PageHost* first = context();
  // The setter names no page and acts on the current one, which at this point is the fixture's.
  js::core::JSCanvas::setWebGLEnabled(false);
  EXPECT_EQ(run(first, ask), "false");
  std::unique_ptr<js::PageHost> second = js::PageHost::create();
  second->initGlobalContext();
  EXPECT_EQ(run(second.get(), ask), "true");
  // Asked again after the second page has answered, to show that creating and using that page did
  // not turn WebGL back on here.
  EXPECT_EQ(run(first, ask), "false");
  // The global context ends before its host is destroyed, while the first page lives on and is
  // used again below.
  second->endGlobalContext();
  second.reset();

  first->reload();
  // A reload makes a fresh script world, so the answer has to come from a setting kept outside it.
  // The probe is declared anew by the script itself.
  EXPECT_EQ(run(first, ask), "false");
  // Another page was created since the setting was last changed, so the first is made current
  // explicitly before the setter, which would otherwise have no sure target.
  first->makeCurrent();
  js::core::JSCanvas::setWebGLEnabled(true);
  EXPECT_EQ(run(first, ask), "true");
}

// The canvas class is built on the image's, yet engines tell a canvas from
// an image with instanceof (an image that is not `complete` is not uploaded
// to WebGL, so a canvas taken for one stays blank).
TEST_F(CanvasElementTest, InstanceofTellsCanvasesFromImages) {
  // Each case gives a label, a value, whether it counts as an Image and whether it counts as an
  // HTMLCanvasElement. Plain instanceof walks the prototype chain, and Image.prototype is on a
  // canvas's chain, so it would call every canvas an image. The constructor's own
  // Symbol.hasInstance gives the other answer, while an object made with
  // Object.create(Image.prototype) still counts as an image.
  check(R"(
    var screen = document.createElement('screencanvas');
    var cases = [
      ['a canvas', createElement('canvas'), false, true],
      ['a screen canvas', screen, false, true],
      ['new Image()', new Image(), true, false],
      ['an img element', createElement('img'), true, false],
      ['an object over the image prototype', Object.create(Image.prototype), true, false],
      ['a div', createElement('div'), false, false],
      ['a plain object', {}, false, false],
      ['a number', 1, false, false],
    ];
    cases.forEach(function (c) {
      var v = c[1];
      assert((v instanceof Image) === c[2] && (v instanceof HTMLImageElement) === c[2], c[0] + ': instanceof Image');
      assert((v instanceof HTMLCanvasElement) === c[3], c[0] + ': instanceof HTMLCanvasElement');
    });
    assert(HTMLImageElement === Image && Image.prototype.isPrototypeOf(createElement('canvas')),
           'the canvas prototype still inherits the image members');
    assert(Object.keys(Image).indexOf(Symbol.hasInstance) < 0 && typeof Image[Symbol.hasInstance] === 'function',
           'the check is a hidden member of the constructor');
  )");
}

// The members of Image and HTMLCanvasElement called on an object of another
// class answer undefined without reading their arguments; the image's reach
// a canvas, whose class is built on the image's, but not the other way
// round; calls without their arguments give the answers below.
TEST_F(CanvasElementTest, MembersOnAnotherObjectOrWithoutArgumentsDoNothing) {
  // The spy sets a flag when it is converted to a string or to a number, so the final check
  // catches a member that reads its argument before it has looked at the object it was called on.
  // Results are compared as strings, which lets undefined, null, false and the empty data URL
  // share one table. The last assertions show that the two real elements came through the refused
  // calls unchanged.
  check(R"(
    var image = new Image();
    var canvas = createElement('canvas');
    canvas.width = 8;
    var read = false;
    var spy = {toString: function() { read = true; return '2d'; }, valueOf: function() { read = true; return 1; }};
    var rows = [
      // [label, call, expected String(result)]
      ['Image.dispose on a plain object', function() { return Image.prototype.dispose.call({}, spy); }, 'undefined'],
      ['getContext on an image', function() { return canvas.getContext.call(image, spy); }, 'undefined'],
      ['getContext on a plain object', function() { return canvas.getContext.call({}, '2d'); }, 'undefined'],
      ['toDataURL on an image', function() { return canvas.toDataURL.call(image, spy); }, 'undefined'],
      ['mirethSave on the console', function() { return canvas.mirethSave.call(console, spy); }, 'undefined'],
      ['canvas dispose on an image', function() { return canvas.dispose.call(image); }, 'undefined'],
      ['hasInstance on a plain object', function() { return Image[Symbol.hasInstance].call({}, image); }, 'false'],
      ['an image property of a canvas', function() { return typeof canvas.mirethOpaque; }, 'boolean'],
      ['getContext()', function() { return canvas.getContext(); }, 'null'],
      ['toDataURL() of a canvas without a context', function() { return canvas.toDataURL(); },
       'data:image/png;base64,'],
      ['hasInstance()', function() { return Image[Symbol.hasInstance](); }, 'false'],
      ['image.dispose()', function() { return image.dispose(); }, 'undefined'],
    ];
    rows.forEach(function(row) {
      var got = String(row[1]());
      assert(got === row[2], row[0] + ': ' + got);
    });
    assert(!read, 'a call on another object reads no argument');
    assert(canvas.width === 8 && image.width === 0 && image.src === '', 'both elements keep their state');
    assert(canvas.getContext('2d') !== null, 'the canvas still makes its context');
  )");
}

// The sizes headless Chromium gives: the value is converted to a number,
// then to an unsigned 32-bit integer; above 2^31 - 1 is the default.
TEST_F(CanvasElementTest, SizesAreConvertedAsNumbersAndStayWithinTheTextureLimit) {
  // Asked of the graphics context in use, because the limit depends on the GL implementation and a
  // fixed number would tie the table to one driver.
  const uint32_t maximum = context()->getSceneRenderer()->getGraphicsContext()->getMaxTextureSize();
  struct Row {
    const char* label;
    // Pasted into the script as source text, so a string value carries its own quotes and an
    // object its parentheses.
    const char* value;
    double width;
  };
  // The order of the steps decides the large values. -5 becomes 4294967291, which is above 2^31 -
  // 1 and so gives the default 300, while -4294967000 becomes 296 and stands. '99999999999' leaves
  // 1215752191 after taking away 23 times 2^32; that is below 2^31, so it is kept and only then
  // cut to the texture limit.
  const Row rows[] = {
      {"a number", "64", 64},
      {"a fraction is cut", "10.7", 10},
      {"a string in a number's form", "'+1.5e2'", 150},
      {"a hexadecimal string", "'0x10'", 16},
      {"a string with white space and a sign", "' +16 '", 16},
      {"a string with a unit is not a number", "'32px'", 0},
      {"a string without a number", "'wide'", 0},
      {"an empty string", "''", 0},
      {"true", "true", 1},
      {"null", "null", 0},
      {"undefined", "undefined", 0},
      {"zero", "0", 0},
      {"NaN", "NaN", 0},
      {"infinite", "Infinity", 0},
      {"negative", "-5", 300},
      {"negative string", "'-5'", 300},
      {"taken modulo 2^32", "-4294967000", 296},
      {"2^32 is 0", "4294967296", 0},
      {"above 2^31 - 1", "2147483648", 300},
      {"an object's value", "({valueOf: function() { return 12; }})", 12},
      {"above the texture limit", "1e9", static_cast<double>(maximum)},
      {"a long string, modulo 2^32 and above the texture limit", "'99999999999'", static_cast<double>(maximum)},
  };
  // One canvas and one context serve all the rows, so each row also resizes a render target that
  // is already in use.
  check("var canvas = createElement('canvas'); var c = canvas.getContext('2d');");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Sets 7 first, a width that no row expects, so that an assignment that is ignored cannot pass
    // on the width left by the row before.
    check(std::string("canvas.width = 7; canvas.width = ") + row.value + ";");
    EXPECT_EQ(evalNumber("canvas.width"), row.width);
    // The render target follows and can be drawn and read.
    check("c.fillStyle = '#f00'; c.fillRect(0, 0, 1, 1); if (canvas.width > 0) expectPixel(c, 0, 0, [255, 0, 0, 255], 'drawn');");
  }
  // -1 turns into 4294967295, above 2^31 - 1, so the height falls back to its own default and not
  // to the width's 300.
  check("canvas.height = -1; assert(canvas.height === 150, 'the default height, got ' + canvas.height);");
  // A conversion that throws leaves the size.
  check("canvas.width = 21; try { canvas.width = {valueOf: function() { throw 'no'; }}; } catch (e) {}"
        "assert(canvas.width === 21, 'the size kept, got ' + canvas.width);");
  // A new size starts empty.
  check("canvas.width = 8; c.fillStyle = '#00f'; c.fillRect(0, 0, 8, 8);"
        "canvas.width = 9; expectPixel(c, 4, 4, [0, 0, 0, 0], 'a new size starts empty');");
}

// A canvas is laid out at its size before any context is asked of it (pages
// listen on it first and draw later), and keeps that size once it has one.
TEST_F(CanvasElementTest, ACanvasIsLaidOutAtItsSizeBeforeItHasAContext) {
  // 200 x 100 differs from the default in both directions, so a layout that falls back to 300 x
  // 150 cannot pass. The offsets are read right after appendChild with no frame in between, which
  // means that reading them must bring the layout up to date.
  check("var sized = createElement('canvas'); sized.width = 200; sized.height = 100;"
        "document.body.appendChild(sized);"
        "assert(sized.offsetWidth === 200 && sized.offsetHeight === 100,"
        "  'a sized canvas without a context: ' + sized.offsetWidth + 'x' + sized.offsetHeight);"
        "var plain = createElement('canvas'); document.body.appendChild(plain);"
        "assert(plain.offsetWidth === 300 && plain.offsetHeight === 150,"
        "  'a canvas of the default size: ' + plain.offsetWidth + 'x' + plain.offsetHeight);"
        "sized.getContext('2d');"
        "assert(sized.offsetWidth === 200 && sized.offsetHeight === 100,"
        "  'with its context: ' + sized.offsetWidth + 'x' + sized.offsetHeight);"
        "assert(sized.naturalWidth === undefined, 'a canvas has no natural size');"
        "var image = new Image(); document.body.appendChild(image);"
        "assert(image.offsetWidth === 0, 'an image without pixels takes no room: ' + image.offsetWidth);");
}

// Pages clear a canvas each frame by assigning its size again: every
// assignment, the same size too, clears the pixels and gives the context a
// new canvas's state (styles, transform, alpha, line width, clip, save
// stack, path).
TEST_F(CanvasElementTest, EveryAssignmentOfTheSizeClearsAndResetsTheContext) {
  // dirty leaves a trace for each thing the reset must drop. The old clip covers 8 to 10 on both
  // axes, so a red pixel at 0, 0 shows that clip and translation are gone, and full red shows that
  // alpha is back to 1. Both saves were made while the fill was blue, so a saved state that
  // survived would make restore turn the pixel at 1, 1 blue instead of red. The leftover path is
  // tried with an opaque fill before any new path is begun.
  check(R"(
    var canvas = createElement('canvas'); canvas.width = 16; canvas.height = 16;
    var c = canvas.getContext('2d');
    function dirty() {
      c.fillStyle = '#00f'; c.fillRect(0, 0, 16, 16);
      c.save(); c.save();
      c.translate(8, 8); c.globalAlpha = 0.5; c.lineWidth = 7; c.strokeStyle = '#0f0';
      c.beginPath(); c.rect(0, 0, 2, 2); c.clip();
      c.beginPath(); c.rect(-8, -8, 4, 4);
      // Built last before the size changes: the reset drops it too, and it
      // does not reappear untransformed at the top left.
      c.rect(0, 0, 4, 4);
    }
    function expectReset(what) {
      expectPixel(c, 12, 12, [0, 0, 0, 0], what + ': the pixels are cleared');
      assert(c.fillStyle === undefined && c.strokeStyle === undefined, what + ': the styles are forgotten');
      assert(c.globalAlpha === 1 && c.lineWidth === 1, what + ': alpha and line width are the defaults');
      // Opaque, so that a path left over would show.
      c.fillStyle = '#f00';
      c.fill();
      expectPixel(c, 1, 1, [0, 0, 0, 0], what + ': the old path is gone');
      c.fillStyle = '#f00'; c.fillRect(0, 0, 1, 1);
      expectPixel(c, 0, 0, [255, 0, 0, 255], what + ': no transform, no clip, opaque');
      c.restore();
      c.fillRect(1, 1, 1, 1);
      expectPixel(c, 1, 1, [255, 0, 0, 255], what + ': no saved state to restore');
    }
    dirty(); canvas.width = 16; expectReset('the same width');
    dirty(); canvas.height = canvas.height; expectReset('the same height');
    dirty(); canvas.width = 17; expectReset('a new width');
  )");
}

TEST_F(CanvasElementTest, DrawImageTakesImagesAndOtherCanvases) {
  // Three sources are prepared: a plain canvas, red above blue; a canvas whose backing store is
  // finer than its size because of supersampling 2; and an image loaded from a file.
  check(R"(
    var source = canvas2d(4, 4);
    source.fillStyle = '#f00'; source.fillRect(0, 0, 4, 2);
    source.fillStyle = '#00f'; source.fillRect(0, 2, 4, 2);
    var fine = createElement('canvas'); fine.width = 4; fine.height = 4;
    var sc = fine.getContext('2d', {antialias: false, multisampling: 0, supersampling: 2});
    sc.fillStyle = '#0f0'; sc.fillRect(0, 0, 4, 4);
    var img = new Image(); img.src = 'red-blue.png';
  )");
  // The image loads while frames run; drawn straight away, it could still be without pixels.
  frames(3);
  // The three sources land side by side at x 0, 4 and 8. The supersampled one must cover 4 x 4
  // only: drawn at twice its size it would reach the pixel at 5, 5, which has to stay empty. The
  // last line draws with the context of a disposed canvas, which must not throw.
  check(R"(
    var target = canvas2d(12, 8);
    target.drawImage(source.canvas, 0, 0);
    target.drawImage(fine, 4, 0);
    target.drawImage(img, 8, 0, 4, 8);
    expectPixel(target, 1, 0, [255, 0, 0, 255], 'canvas top');
    expectPixel(target, 1, 3, [0, 0, 255, 255], 'canvas bottom');
    expectPixel(target, 7, 3, [0, 255, 0, 255], 'a supersampled canvas at its CSS size');
    expectPixel(target, 5, 5, [0, 0, 0, 0], 'and no larger');
    expectPixel(target, 9, 2, [255, 0, 0, 255], 'image stretched, top');
    expectPixel(target, 9, 6, [0, 0, 255, 255], 'image stretched, bottom');
    source.canvas.dispose();
    var after = canvas2d(4, 4);
    after.drawImage(source.canvas, 0, 0);
    expectPixel(after, 1, 1, [0, 0, 0, 0], 'a disposed canvas draws nothing');
    source.fillRect(0, 0, 4, 4);
  )");
}

// A WebGL canvas gives its current drawing, upright and premultiplied,
// whether it draws to the screen or into a texture of its own.
TEST_F(CanvasElementTest, DrawImageTakesAWebGLCanvasCurrentDrawing) {
  // The blue half is cleared to 0, 0, 0.5, 0.5, which is premultiplied. Read back as straight
  // colour that is 0.5 / 0.5 = 1 for blue, hence 255 with alpha 128; a copy that took the values
  // as straight would show about 128 for blue. Red must appear in row 0 of the target although GL
  // cleared it in rows 2 and 3, so a copy without the flip fails. The small tolerances allow for
  // rounding at half alpha.
  check(R"(
    function webgl(screen) {
      var canvas = createElement('canvas');
      canvas.width = 4; canvas.height = 4;
      canvas.screencanvas = screen;
      var gl = canvas.getContext('webgl');
      assert(gl instanceof WebGLRenderingContext, 'a WebGL context');
      gl.enable(gl.SCISSOR_TEST);
      // GL rows count from the bottom: rows 2 and 3 are the picture's top.
      gl.scissor(0, 2, 4, 2);
      gl.clearColor(1, 0, 0, 1);
      gl.clear(gl.COLOR_BUFFER_BIT);
      gl.scissor(0, 0, 4, 2);
      gl.clearColor(0, 0, 0.5, 0.5);
      gl.clear(gl.COLOR_BUFFER_BIT);
      gl.disable(gl.SCISSOR_TEST);
      return canvas;
    }
    var green = canvas2d(4, 4);
    green.fillStyle = '#0f0'; green.fillRect(0, 0, 4, 4);
    [true, false].forEach(function(screen) {
      var source = webgl(screen);
      var target = canvas2d(16, 4);
      // Quads of another texture pending before and after the copy keep
      // their own texture.
      target.drawImage(green.canvas, 0, 0);
      target.drawImage(source, 4, 0);
      target.drawImage(source, 8, 0, 4, 4);
      target.drawImage(green.canvas, 12, 0);
      [4, 8].forEach(function(x) {
        var label = (screen ? 'screen' : 'offscreen') + ' WebGL canvas at x ' + x;
        expectPixel(target, x + 1, 0, [255, 0, 0, 255], label + ', top', 2);
        expectPixel(target, x + 2, 3, [0, 0, 255, 128], label + ', bottom', 3);
      });
      expectPixel(target, 1, 1, [0, 255, 0, 255], 'the canvas before');
      expectPixel(target, 13, 1, [0, 255, 0, 255], 'the canvas after');
    });
  )");
}

// The attributes tell what the drawing buffer has, whatever was asked: a
// page that asked for antialiasing on a buffer without samples learns so.
TEST_F(CanvasElementTest, WebGLContextAttributesTellWhatTheDrawingBufferHas) {
  // In JavaScript > binds tighter than ===, so each check compares the attribute with whether the
  // buffer has any samples or bits. The two requests are opposites, so antialias, stencil and
  // depth are each asked for once and declined once, on a screen canvas and on an offscreen one.
  // Alpha is not asked for and is only compared with what is there.
  check(R"(
    [true, false].forEach(function(screen) {
      [{antialias: true, stencil: false, depth: false}, {antialias: false, stencil: true, depth: true}]
          .forEach(function(asked) {
        var canvas = createElement('canvas');
        canvas.width = 8; canvas.height = 8;
        canvas.screencanvas = screen;
        var gl = canvas.getContext('webgl', asked);
        var a = gl.getContextAttributes();
        var label = (screen ? 'screen' : 'offscreen') + ' canvas asked ' + JSON.stringify(asked) + ': ';
        assert(a.antialias === gl.getParameter(gl.SAMPLES) > 0,
               label + 'antialias ' + a.antialias + ', samples ' + gl.getParameter(gl.SAMPLES));
        assert(a.stencil === gl.getParameter(gl.STENCIL_BITS) > 0,
               label + 'stencil ' + a.stencil + ', bits ' + gl.getParameter(gl.STENCIL_BITS));
        assert(a.depth === gl.getParameter(gl.DEPTH_BITS) > 0,
               label + 'depth ' + a.depth + ', bits ' + gl.getParameter(gl.DEPTH_BITS));
        assert(a.alpha === gl.getParameter(gl.ALPHA_BITS) > 0,
               label + 'alpha ' + a.alpha + ', bits ' + gl.getParameter(gl.ALPHA_BITS));
        assert(gl.getError() === gl.NO_ERROR, label + 'no error');
      });
    });
  )");
}

// The RGBA bytes of a PNG data URL as stored, top row first; empty when it
// is not one.
std::vector<uint8_t> decodePNGDataURL(const std::string& url, uint32_t& width, uint32_t& height) {
  const std::string prefix = "data:image/png;base64,";
  // A text shorter than the prefix compares as different, so no length check is needed first.
  if (url.compare(0, prefix.size(), prefix) != 0) return {};
  const SPData png = util::Base64::decode(url.substr(prefix.size()));
  if (!png) return {};
  PngPixels image = readPngMemory(png->getData(), png->getSize());
  width = image.width;
  height = image.height;
  // The pixels are a member of a local object, which a return would copy; the move hands the
  // buffer over instead.
  return std::move(image.rgba);
}

// A translucent canvas of every alpha and many colours reads the same
// through getImageData as through its PNG: both turn premultiplied colour
// into straight colour by one rule.
TEST_F(CanvasElementTest, GetImageDataAndToDataURLAgreeOnEveryPixelOfATranslucentCanvas) {
  // Pixel i gets alpha i & 255, so the 4096 pixels run through every alpha 16 times, with a
  // different mix of colours each time. Pixel 300, for example, gets red 92, green 62, blue 211
  // and alpha 44. The translucent rectangle then adds blended colours that were not put there
  // directly. The bytes leave the script as one comma-separated string, since the helper that
  // fetches them returns text.
  check(R"(
    var c = canvas2d(64, 64);
    var d = c.createImageData(64, 64);
    for (var i = 0; i < 4096; ++i) {
      d.data[i * 4] = (i * 37) & 255;
      d.data[i * 4 + 1] = (i * 11 + 90) & 255;
      d.data[i * 4 + 2] = 255 - (i & 255);
      d.data[i * 4 + 3] = i & 255;
    }
    c.putImageData(d, 0, 0);
    c.fillStyle = 'rgba(30, 200, 120, 0.3)';
    c.fillRect(8, 8, 40, 20);
    var read = c.getImageData(0, 0, 64, 64).data;
    var bytes = [];
    for (var k = 0; k < read.length; ++k) bytes.push(read[k]);
    var readText = bytes.join(',');
    var url = c.canvas.toDataURL();
  )");
  const std::string readText = evalText("readText");
  std::vector<uint8_t> read;
  std::stringstream items(readText);
  // Splits the string at the commas and turns each number back into a byte.
  for (std::string item; std::getline(items, item, ',');) read.push_back(static_cast<uint8_t>(std::stoi(item)));
  // The sizes are asserted, not merely expected, because the loop below indexes both buffers by
  // the length of the first.
  ASSERT_EQ(read.size(), 64u * 64u * 4u);
  uint32_t width = 0, height = 0;
  const std::vector<uint8_t> encoded = decodePNGDataURL(evalText("url"), width, height);
  ASSERT_EQ(width, 64u);
  ASSERT_EQ(height, 64u);
  ASSERT_EQ(encoded.size(), read.size());
  int translucent = 0, differing = 0;
  std::string first;
  // Steps by whole pixels of four bytes, so i + 3 is the alpha and i / 4 the pixel's number.
  for (size_t i = 0; i < read.size(); i += 4) {
    if (read[i + 3] != 0 && read[i + 3] != 255) ++translucent;
    for (size_t c = 0; c < 4; ++c) {
      if (read[i + c] == encoded[i + c]) continue;
      // Counts every difference but describes the first alone, which keeps a systematic mismatch
      // from printing thousands of lines.
      if (differing++ == 0) {
        first = "pixel " + std::to_string(i / 4) + " channel " + std::to_string(c) + ": read " +
                std::to_string(read[i + c]) + ", encoded " + std::to_string(encoded[i + c]);
      }
    }
  }
  // Before the rectangle is drawn, 16 pixels have alpha 0 and 16 have 255, which leaves 4064
  // translucent. The bound leaves room for what the rectangle changes and makes sure that a blank
  // or opaque canvas, where both ways would agree trivially, does not pass.
  EXPECT_GT(translucent, 3500);
  EXPECT_EQ(differing, 0) << first;
}

TEST_F(CanvasElementTest, ToDataURLDecodesBackToTheDrawnPixels) {
  // The picture has three parts: columns 0 to 3 are opaque red, 4 and 5 half-transparent blue, 6
  // and 7 untouched. The PNG prefix alone is 22 characters, so a length above 40 means that data
  // follows it. The text /9j/ is the Base64 form of FF D8 FF, the bytes a JPEG starts with.
  check(R"(
    var bare = createElement('canvas');
    assert(bare.toDataURL() === 'data:image/png;base64,', 'no context, no pixels');
    var c = canvas2d(8, 4);
    c.fillStyle = '#f00'; c.fillRect(0, 0, 4, 4);
    c.fillStyle = 'rgba(0, 0, 255, 0.5)'; c.fillRect(4, 0, 2, 4);
    var png = c.canvas.toDataURL();
    var jpeg = c.canvas.toDataURL('image/jpeg', 0.9);
    var other = c.canvas.toDataURL('image/webp');
    assert(png.indexOf('data:image/png;base64,') === 0 && png.length > 40, 'a PNG data URL');
    assert(jpeg.indexOf('data:image/jpeg;base64,/9j/') === 0, 'a JPEG data URL');
    assert(other.indexOf('data:image/png;base64,') === 0, 'other types give PNG');
    var fromPng = new Image(); fromPng.src = png;
    var fromJpeg = new Image(); fromJpeg.src = jpeg;
    var fine = createElement('canvas'); fine.width = 4; fine.height = 2;
    var sc = fine.getContext('2d', {antialias: false, multisampling: 0, supersampling: 2});
    sc.fillStyle = '#0f0'; sc.fillRect(0, 0, 4, 2);
    var fromFine = new Image(); fromFine.src = fine.toDataURL();
  )");
  // The images made from data URLs get their pixels while frames run, so their sizes are not read
  // before this.
  frames(6);
  // The half-transparent pixel is compared with what the source canvas reads, not with fixed
  // numbers, so only the trip through the PNG is judged; a separate assertion keeps its alpha
  // between 100 and 160. JPEG has no alpha, so the untouched columns come back opaque black, and
  // its lossy coding is why those checks allow 12 per channel.
  check(R"(
    assert(fromPng.width === 8 && fromPng.height === 4, 'PNG size ' + fromPng.width + 'x' + fromPng.height);
    var back = canvas2d(8, 4);
    back.drawImage(fromPng, 0, 0);
    expectPixel(back, 1, 1, [255, 0, 0, 255], 'opaque');
    expectPixel(back, 4, 2, pixel(c, 4, 2), 'half transparent as drawn', 3);
    assert(pixel(c, 4, 2)[3] > 100 && pixel(c, 4, 2)[3] < 160, 'the drawn pixel is half transparent');
    expectPixel(back, 7, 2, [0, 0, 0, 0], 'transparent');
    var fromJ = canvas2d(8, 4);
    fromJ.drawImage(fromJpeg, 0, 0);
    expectPixel(fromJ, 1, 1, [255, 0, 0, 255], 'JPEG red', 12);
    expectPixel(fromJ, 7, 2, [0, 0, 0, 255], 'JPEG puts black behind transparency', 12);
    assert(fromFine.width === 4 && fromFine.height === 2, 'a supersampled canvas at its CSS size, got ' + fromFine.width);
    var f = canvas2d(4, 2);
    f.drawImage(fromFine, 0, 0);
    expectPixel(f, 3, 1, [0, 255, 0, 255], 'the whole supersampled canvas');
  )");
}

TEST_F(CanvasElementTest, MirethSaveWritesOnlyIntoWritableStorages) {
  // Without a context mirethSave answers the same empty data URL as toDataURL and not a file
  // address.
  check("var c = canvas2d(4, 4); c.fillStyle = '#f00'; c.fillRect(0, 0, 4, 4);"
        "var bare = createElement('canvas');"
        "assert(bare.mirethSave() === 'data:image/png;base64,', 'no context');");
  // With no arguments the picture goes to the temporary storage as canvasImage.png, and the answer
  // is the file's address.
  EXPECT_EQ(evalText("c.canvas.mirethSave()"),
            "file://" + storagePath(FileSystem::TEMPORARY_STORAGE, "canvasImage.png"));
  const SPData png = readFile(storagePath(FileSystem::TEMPORARY_STORAGE, "canvasImage.png"));
  ASSERT_TRUE(png);
  EXPECT_EQ(Image::getImageFormat(png), Image::IMAGE_FORMAT_PNG);
  // Decodes the file again instead of trusting its signature: the first pixel must have red 255
  // and green 0, as drawn.
  Image decoded;
  ASSERT_TRUE(decoded.initWithData(png, Image::IMAGE_FORMAT_PNG));
  EXPECT_EQ(decoded.getWidth(), 4);
  EXPECT_EQ(decoded.getPixels()[0], 255);
  EXPECT_EQ(decoded.getPixels()[1], 0);

  // The .jpg ending of the name is what selects JPEG here. The save also leaves a shots folder in
  // the documents storage, which the last refused row needs in order to name a folder that exists.
  EXPECT_EQ(evalText("c.canvas.mirethSave('shots/one.jpg', 'DOCUMENTS_STORAGE', false)"),
            "file://" + storagePath(FileSystem::DOCUMENTS_STORAGE, "shots/one.jpg"));
  const SPData jpeg = readFile(storagePath(FileSystem::DOCUMENTS_STORAGE, "shots/one.jpg"));
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(Image::getImageFormat(jpeg), Image::IMAGE_FORMAT_JPEG);

  struct Row {
    const char* label;
    const char* arguments;
  };
  // In 'a/../../escaped.png' the first .. only cancels a, and the second one leaves the storage,
  // so a check of the name's beginning alone would let it through. The valid name 'escaped.png' is
  // used where the storage or the flag is what must be refused.
  const Row refused[] = {
      {"a name climbing out", "'../escaped.png', 'TEMPORARY_STORAGE'"},
      {"a name climbing out midway", "'a/../../escaped.png', 'TEMPORARY_STORAGE'"},
      {"an absolute name", "'/tmp/escaped.png', 'TEMPORARY_STORAGE'"},
      {"the read-only application storage", "'escaped.png', 'APP_STORAGE'"},
      {"an unknown storage", "'escaped.png', 'NO_SUCH_STORAGE'"},
      {"a gallery flag that is no boolean", "'escaped.png', 'TEMPORARY_STORAGE', 'yes'"},
      {"the storage itself", "'.', 'TEMPORARY_STORAGE'"},
      {"a folder", "'shots', 'DOCUMENTS_STORAGE'"},
  };
  for (const Row& row : refused) {
    SCOPED_TRACE(row.label);
    // A new capture for each row, so that the error logged by an earlier row cannot satisfy this
    // one.
    LogCaptureScope errors(VREK_LOG_LEVEL_ERROR);
    // A save that did not happen throws its reason; it never answers an
    // address as if it had saved.
    EXPECT_EQ(evalText(std::string("try { c.canvas.mirethSave(") + row.arguments +
                       ") } catch (e) { String(e).indexOf('Error while saving canvas: ') === 0 ? 'threw' : String(e) }"),
              "threw");
    EXPECT_TRUE(errors.has(VREK_LOG_LEVEL_ERROR, "Error while saving canvas:"));
  }
  // Throwing does not prove that nothing was written, so the disk is checked as well; a non-zero
  // answer from access means that there is no such file.
  EXPECT_NE(access((root + "/escaped.png").c_str(), F_OK), 0);
  EXPECT_NE(access((storagePath(FileSystem::TEMPORARY_STORAGE, "escaped.png")).c_str(), F_OK), 0);
  EXPECT_NE(access((storagePath(FileSystem::APP_STORAGE, "escaped.png")).c_str(), F_OK), 0);
}

TEST_F(CanvasElementTest, MirethSaveToTheGalleryReportsTheAlbumsAnswerLater) {
  // Kept so that it can be put back at the end, since the codec is one setting shared by
  // everything that uses Image.
  const SPImageCodec real = Image::getCodec();
  auto album = std::make_shared<AlbumCodec>(real);
  Image::setCodec(album);
  // The success listener gets an event object, whereas the error listener is handed the reason
  // itself. Both push to one list, so the order of the answers can be checked too. The list must
  // still be empty when the script ends, because the answer arrives during a later frame.
  check(R"(
    var c = canvas2d(4, 4); c.fillRect(0, 0, 4, 4);
    var events = [];
    c.canvas.addEventListener('mirethSaveToGallerySuccess', function(e) { events.push('success:' + e.type); });
    c.canvas.addEventListener('mirethSaveToGalleryError', function(reason) { events.push('error:' + reason); });
    var first = c.canvas.mirethSave('album/shot.png', 'TEMPORARY_STORAGE', true);
    assert(events.length === 0, 'nothing before mirethSave returns');
  )");
  frames(1);
  EXPECT_EQ(evalText("events.join()"), "success:mirethSaveToGallerySuccess");
  album->accept = false;
  // The album now refuses, so the reason set by the codec has to reach the error listener word for
  // word.
  eval("c.canvas.mirethSave('shot.jpg', 'TEMPORARY_STORAGE', true)");
  frames(1);
  EXPECT_EQ(evalText("events.join()"), "success:mirethSaveToGallerySuccess,error:album full");
  // The album is given the file name without its folder, shot.png for album/shot.png, and the
  // refused save is listed as well.
  EXPECT_EQ(album->saved, (std::vector<std::string>{"shot.png", "shot.jpg"}));
  EXPECT_EQ(Image::getImageFormat(album->savedBytes), Image::IMAGE_FORMAT_JPEG);
  // A canvas that is gone when the album answers gets no event.
  album->accept = true;
  eval("(function() { var gone = canvas2d(4, 4); gone.canvas.mirethSave('gone.png', 'TEMPORARY_STORAGE', true); })()");
  // The function above held the only script reference to its canvas. Collecting before the next
  // frame lets the canvas go while the album's answer is still waiting, which is the case the
  // frame then runs through.
  collect();
  frames(1);
  // The checks above let the test go on after a failure, so this line is reached. An ASSERT added
  // before it could return early and leave the album codec in place for later tests.
  Image::setCodec(real);
}

TEST_F(CanvasElementTest, AScreenCanvasDrawsIntoTheScenesGraphicsContext) {
  // The string 'true' marks a screen canvas and reads back as a boolean, while 'yes' does not
  // count and leaves the second canvas offscreen. Supersampling is asked of the screen canvas on
  // purpose: even then it must use the scene's context and not get a finer one of its own.
  check(R"(
    var screen = createElement('canvas');
    screen.screencanvas = 'true';
    assert(screen.screencanvas === true, 'the attribute reads true');
    var sc = screen.getContext('2d', {supersampling: 4});
    var offscreen = createElement('canvas');
    offscreen.setAttribute('screencanvas', 'yes');
    var oc = offscreen.getContext('2d');
  )");
  const graphics::SPGraphicsContext& scene = context()->getSceneRenderer()->getGraphicsContext();
  // Compares the pointers, so what is checked is that both are the same context object and not
  // merely two alike.
  EXPECT_EQ(js::core::JSCanvas::graphicsContextOf(ctx, eval("sc")), scene);
  EXPECT_NE(js::core::JSCanvas::graphicsContextOf(ctx, eval("oc")), scene);
  EXPECT_TRUE(context()->getSceneRenderer()->isScreenCanvasEnabled());
  EXPECT_TRUE(js::core::JSImage::textureOf(ctx, eval("screen"))->isScreenCanvas());
  EXPECT_FALSE(js::core::JSImage::textureOf(ctx, eval("offscreen"))->isScreenCanvas());
  // A size change gives a screen canvas no render target of its own.
  check("screen.width = 32; assert(screen.getContext('2d') === sc, 'same context');");
  // Asked again after the new width, since a resize is the moment when an offscreen canvas gets a
  // new target.
  EXPECT_EQ(js::core::JSCanvas::graphicsContextOf(ctx, eval("sc")), scene);
  // The canvas made for the screen has the screen's size.
  JSObjectRef made = js::core::JSCanvas::JSClass()->createScreenCanvas(ctx);
  const js::SPWebKitTexture node = js::core::JSImage::textureOf(ctx, made);
  // Stops here when the made canvas has no texture node, because the lines below use it.
  ASSERT_TRUE(node);
  EXPECT_TRUE(node->isScreenCanvas());
  // The canvas made by the runtime carries the attribute as "1", the other value besides true that
  // counts as a screen canvas.
  EXPECT_EQ(node->getAttribute("screencanvas"), "1");
  EXPECT_EQ(node->getElementSize().width, static_cast<float>(scene->getWidth()));
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
