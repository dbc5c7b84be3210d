// WebGL texture uploads from Image elements, canvases and ImageData objects
// in a page: the texels are read back through a framebuffer, texel (x, y) in
// texture rows (row 0 is the first row uploaded).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ImageCanvasFixture.h"
#include "tarvo/Log.h"
#include "tarvo/js/core/JSImage.h"
#include "tarvo/js/dom/WebKitTexture.h"

namespace tarvo {
namespace testing {
namespace {

// Keeps every logged message.
class Lines : public LogListener {
 public:
  // Keeps the message text alone; the other values of the log call are ignored.
  void messageLogged(int, const std::string&, const std::string&, const std::string&, int,
                     const std::string& message) override {
    lines.push_back(message);
  }
  std::vector<std::string> lines;
};

// Adds a WebGL canvas and upload helpers to the image and canvas fixture. Tests start image loads,
// let frames pass, then call `upload` and read single texels back with `expectTexel`.
class WebGLUploadTest : public ImageCanvasTest {
 protected:
  void SetUp() override {
    ImageCanvasTest::SetUp();
    if (HasFatalFailure()) return;
    // `texel` attaches the texture to a temporary framebuffer and leaves the framebuffer binding
    // null, so a test that checks the binding must not call it in between. `near` allows a
    // difference of 2 per channel for decoding and rounding: 198 passes for 200, 197 does not.
    // `upload` leaves its texture bound and sets both unpack flags back to false, so one row's
    // flags do not leak into the next.
    check(R"(
      var glCanvas = createElement('canvas');
      glCanvas.width = 16; glCanvas.height = 16;
      var gl = glCanvas.getContext('webgl');
      assert(gl instanceof WebGLRenderingContext, 'a WebGL context');
      function texel(texture, x, y) {
        var fb = gl.createFramebuffer();
        gl.bindFramebuffer(gl.FRAMEBUFFER, fb);
        gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture, 0);
        var p = new Uint8Array(4);
        gl.readPixels(x, y, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, p);
        gl.bindFramebuffer(gl.FRAMEBUFFER, null);
        gl.deleteFramebuffer(fb);
        return [p[0], p[1], p[2], p[3]];
      }
      function near(got, expected) {
        for (var i = 0; i < 4; ++i) if (Math.abs(got[i] - expected[i]) > 2) return false;
        return true;
      }
      function expectTexel(texture, x, y, expected, label) {
        var got = texel(texture, x, y);
        assert(near(got, expected), label + ' at (' + x + ', ' + y + '): expected ' + expected + ', got ' + got);
      }
      // A new texture bound to TEXTURE_2D, filled from source with the flags.
      function upload(source, format, flipY, premultiply) {
        var t = gl.createTexture();
        gl.bindTexture(gl.TEXTURE_2D, t);
        gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, flipY);
        gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, premultiply);
        gl.texImage2D(gl.TEXTURE_2D, 0, format, format, gl.UNSIGNED_BYTE, source);
        gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
        gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
        return t;
      }
      function loadImage(name) { var img = new Image(); img.src = name; return img; }
    )");
  }
};

// Each row names source, format, flipY, premultiply, the texel read and its expected color.
// Premultiplying red at alpha 128 gives 255 * 128 / 255 = 128, so (255, 0, 0, 128) becomes (128,
// 0, 0, 128). Flipping puts the bottom row first, so texel (0, 0) of the translucent image turns
// green. An RGB texture stores no alpha and reads back 255, and for the opaque JPEG premultiplying
// changes nothing.
TEST_F(WebGLUploadTest, ImagesUploadWithTheFormatAndFlagRules) {
  check("var translucent = loadImage('translucent.png'); var jpeg = loadImage('green.jpg');"
        "var redBlue = loadImage('red-blue.png');");
  // Setting `src` just starts the load; the images must have arrived before the next script
  // uploads them.
  frames(3);
  // translucent.png is 2 x 2: top row red at alpha 128 then opaque blue,
  // bottom row opaque green then opaque white. green.jpg is opaque
  // (0, 200, 0); red-blue.png has red top rows and blue bottom rows.
  check(R"(
    var rows = [
      ['PNG, straight', translucent, gl.RGBA, false, false, 0, 0, [255, 0, 0, 128]],
      ['PNG, premultiplied by the flag', translucent, gl.RGBA, false, true, 0, 0, [128, 0, 0, 128]],
      ['PNG, opaque texel', translucent, gl.RGBA, false, false, 1, 0, [0, 0, 255, 255]],
      ['PNG, flipped', translucent, gl.RGBA, true, false, 0, 0, [0, 255, 0, 255]],
      ['PNG into RGB drops alpha', translucent, gl.RGB, false, false, 0, 0, [255, 0, 0, 255]],
      ['JPEG into RGBA gets alpha 255', jpeg, gl.RGBA, false, false, 4, 4, [0, 200, 0, 255]],
      ['JPEG into RGB', jpeg, gl.RGB, false, true, 4, 4, [0, 200, 0, 255]],
      ['red-blue, first row', redBlue, gl.RGBA, false, false, 1, 0, [255, 0, 0, 255]],
      ['red-blue, flipped', redBlue, gl.RGBA, true, false, 1, 0, [0, 0, 255, 255]],
    ];
    rows.forEach(function(r) {
      var t = upload(r[1], r[2], r[3], r[4]);
      assert(gl.getError() === gl.NO_ERROR, r[0] + ': no error');
      expectTexel(t, r[5], r[6], r[7], r[0]);
    });
  )");
  // Uploading leaves the image as it was: a second upload gives the same.
  check(R"(
    var again = upload(translucent, gl.RGBA, false, false);
    expectTexel(again, 0, 0, [255, 0, 0, 128], 'second upload');
    assert(translucent.width === 2 && translucent.height === 2, 'the image keeps its size');
  )");
}

// Luminance is replaced by RGBA rather than refused. The pure red texel proves it: a luminance
// texture reads back with equal red, green and blue, which (255, 0, 0) cannot be.
TEST_F(WebGLUploadTest, AnUnsupportedFormatIsLoggedAndUploadsRgba) {
  check("var redBlue = loadImage('red-blue.png');");
  frames(3);
  auto listener = std::make_shared<Lines>();
  // Added after the image has loaded, so messages from loading stay out of the list.
  Log::addLogListener(listener);
  check(R"(
    var t = upload(redBlue, gl.LUMINANCE, false, false);
    assert(gl.getError() === gl.NO_ERROR, 'no error');
    expectTexel(t, 0, 0, [255, 0, 0, 255], 'RGBA texel');
  )");
  // The listener must leave the log before the test ends. The local shared pointer keeps the
  // collected lines readable afterwards.
  Log::removeLogListener(listener);
  bool warned = false;
  for (const std::string& line : listener->lines) {
    // 6409 is the decimal value of gl.LUMINANCE (0x1909). Searching for a part of any line lets
    // other messages be logged around it.
    if (line.find("Warning, using a 6409 color format in texImage2D or texSubImage2D. Changed to GL_RGBA") !=
        std::string::npos)
      warned = true;
  }
  EXPECT_TRUE(warned);
}

// The image is one pixel wide and two high: the first four bytes are red at alpha 128 in row 0,
// the next four opaque blue in row 1. Flipping swaps the rows; premultiplying turns the red 255
// into 128 and leaves the opaque blue alone. The last assert catches an upload that converts the
// page's own array in place instead of a copy.
TEST_F(WebGLUploadTest, ImageDataUploadsStraightRgbaWithTheFlags) {
  check(R"(
    var data = createElement('canvas').getContext('2d').createImageData(1, 2);
    data.data.set([255, 0, 0, 128, 0, 0, 255, 255]);
    var rows = [
      ['as stored', false, false, [255, 0, 0, 128], [0, 0, 255, 255]],
      ['flipped', true, false, [0, 0, 255, 255], [255, 0, 0, 128]],
      ['premultiplied', false, true, [128, 0, 0, 128], [0, 0, 255, 255]],
    ];
    rows.forEach(function(r) {
      var t = upload(data, gl.RGBA, r[1], r[2]);
      expectTexel(t, 0, 0, r[3], r[0] + ', row 0');
      expectTexel(t, 0, 1, r[4], r[0] + ', row 1');
    });
    assert(data.data[0] === 255 && data.data[3] === 128, 'the ImageData is unchanged');
  )");
}

// A canvas used as a texture source must keep its own pixels for the page and give what is drawn
// on it at the time of each upload. The test uploads it red, repaints it blue and uploads it
// again.
TEST_F(WebGLUploadTest, ACanvasSourceStaysOnThePageAndGivesItsCurrentDrawing) {
  check(R"(
    var canvas = createElement('canvas');
    canvas.width = 4; canvas.height = 4;
    var c = canvas.getContext('2d');
    c.fillStyle = 'rgb(255, 0, 0)';
    c.fillRect(0, 0, 4, 4);
  )");
  frames(1);
  // The repaint comes after the first upload, so a result kept from that upload would show up as
  // red in the second one.
  check(R"(
    var first = upload(canvas, gl.RGBA, false, false);
    assert(gl.getError() === gl.NO_ERROR, 'no error');
    expectTexel(first, 2, 2, [255, 0, 0, 255], 'first upload');
    c.fillStyle = 'rgb(0, 0, 255)';
    c.fillRect(0, 0, 4, 4);
  )");
  frames(1);
  // The `canvas` variable of the first script is a global, so evaluating its name gives the
  // element whose texture node is wanted.
  const js::SPWebKitTexture node = js::core::JSImage::textureOf(ctx, eval("canvas"));
  // Fatal, because the node is dereferenced from here on.
  ASSERT_TRUE(node);
  EXPECT_TRUE(node->hasPixels()) << "the canvas still shows on the page";
  // Blue shows that the second upload read the new drawing. The rest binds a framebuffer, uploads
  // the canvas once more and compares the binding by identity, so reading the canvas must put back
  // the page's binding if it changes it. That part calls texImage2D directly and reads no texel
  // before the comparison, since `texel` rebinds framebuffers itself.
  check(R"(
    var second = upload(canvas, gl.RGBA, false, false);
    expectTexel(second, 2, 2, [0, 0, 255, 255], 'second upload');
    // The page's framebuffer binding is the one it set.
    var fb = gl.createFramebuffer();
    gl.bindFramebuffer(gl.FRAMEBUFFER, fb);
    var bound = gl.getParameter(gl.FRAMEBUFFER_BINDING);
    var t = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, t);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, canvas);
    assert(gl.getParameter(gl.FRAMEBUFFER_BINDING) === bound, 'framebuffer binding kept');
    gl.bindFramebuffer(gl.FRAMEBUFFER, null);
  )");
  // Asked again after the further uploads: none of them may take the pixels away from the page.
  EXPECT_TRUE(node->hasPixels());
}

// Covers the texSubImage2D form that takes a source object, whose size comes from the source
// instead of from arguments.
TEST_F(WebGLUploadTest, TexSubImage2DReplacesARegionFromEachSourceKind) {
  check("var redBlue = loadImage('red-blue.png');");
  frames(3);
  // The texture starts as 8 x 8 zero texels. The image goes to offset (4, 4), so its row 0 lands
  // in texture row 4 (red) and its row 3 in texture row 7 (blue). The 1 x 1 ImageData fills texel
  // (1, 1) alone, and (0, 0) must still be zero, which catches an upload that ignores the offset
  // or replaces the whole texture.
  check(R"(
    var t = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, t);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 8, 8, 0, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(8 * 8 * 4));
    gl.texSubImage2D(gl.TEXTURE_2D, 0, 4, 4, gl.RGBA, gl.UNSIGNED_BYTE, redBlue);
    var data = createElement('canvas').getContext('2d').createImageData(1, 1);
    data.data.set([0, 255, 0, 255]);
    gl.texSubImage2D(gl.TEXTURE_2D, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, data);
    assert(gl.getError() === gl.NO_ERROR, 'no error');
    expectTexel(t, 0, 0, [0, 0, 0, 0], 'untouched');
    expectTexel(t, 1, 1, [0, 255, 0, 255], 'ImageData texel');
    expectTexel(t, 5, 4, [255, 0, 0, 255], 'image first row');
    expectTexel(t, 5, 7, [0, 0, 255, 255], 'image last row');
  )");
}

// These misuses throw a JavaScript exception, so the tests compare message text instead of asking
// getError.
TEST_F(WebGLUploadTest, BadCallsRaiseTheirMessages) {
  check("var redBlue = loadImage('red-blue.png');");
  frames(3);
  // `message` returns 'no exception' when nothing is thrown, which contains none of the expected
  // parts and so fails the assert. The unbound calls pass a valid image, leaving the missing
  // texture as their one mistake; a texture is then bound so that the later rows get as far as the
  // source and argument count checks. The source form of texImage2D takes 6 arguments and the
  // array form 9, so 5 and 7 fit neither; texSubImage2D takes 7 or 9, so 8 does not fit.
  check(R"(
    function message(f) { try { f(); } catch (e) { return String(e); } return 'no exception'; }
    function has(text, part) { return text.indexOf(part) >= 0; }
    gl.bindTexture(gl.TEXTURE_2D, null);
    var text = message(function() { gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, redBlue); });
    assert(has(text, 'texImage2D No binded Texture!'), 'unbound texImage2D: ' + text);
    text = message(function() { gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, gl.RGBA, gl.UNSIGNED_BYTE, redBlue); });
    assert(has(text, 'texSubImage2D No binded Texture!'), 'unbound texSubImage2D: ' + text);
    gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
    var rows = [
      ['texImage2D', function() { gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, {}); },
       'Invalid Image or Canvas or ImageData in texImage2D'],
      ['texSubImage2D', function() { gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, gl.RGBA, gl.UNSIGNED_BYTE, 5); },
       'Invalid Image or Canvas or ImageData in texImage2D'],
      ['texImage2D 7', function() { gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, redBlue, 1); },
       'TypeError: Not enough arguments'],
      ['texImage2D 5', function() { gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE); },
       'Not enough arguments'],
      ['texSubImage2D 8', function() { gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE); },
       'Not enough arguments'],
    ];
    rows.forEach(function(r) {
      var got = message(r[1]);
      assert(has(got, r[2]), r[0] + ': ' + got);
    });
  )");
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
