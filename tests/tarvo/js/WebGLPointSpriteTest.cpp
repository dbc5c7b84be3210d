// Point sprites read back from the drawing buffer, single-sampled and with
// 4 samples: gl_PointCoord at each pixel of each sprite as headless Chromium
// draws the same page (the expected values below are what it read back,
// the same at both sample counts). On a driver that misplaces the
// coordinate on multisampled targets the page's shaders are corrected
// through a hidden uniform, which the page never sees: not among its
// uniforms, not in its shader's source, not in its compile errors' lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Skips.h"
#include "WebGLTestFixture.h"
#include "tarvo/graphics/gles2/Device.h"

namespace tarvo {
namespace testing {
namespace {

struct SpriteCase {
  const char* label;
  double size;
  double x;
  double y;
  int x0;
  int y0;
  std::vector<int> cols;
  std::vector<int> rows;
};

std::string list(const std::vector<int>& values) {
  std::string text = "[";
  for (size_t i = 0; i < values.size(); ++i) text += (i > 0 ? "," : "") + std::to_string(values[i]);
  return text + "]";
}

// The screen has 4 samples, as with --samples 4; the fixture's own canvas
// (a texture) has one.
class WebGLPointSpriteTest : public WebGLTest {
 protected:
  WebGLPointSpriteTest() { contextOptions.samples = SAMPLES; }

  // Makes the global gl a context over the screen when multisampled, else
  // over the fixture's canvas, and defines the sprite helpers.
  void useCanvas(bool multisampled) {
    if (multisampled) {
      ASSERT_EQ(context->getSamples(), SAMPLES) << "the driver offers no multisampling";
      canvas = graphics::GraphicsContext::createGraphicsContext();
      graphics::GraphicsContext::InitializationOptions options;
      options.antialias = 0;
      options.supersampling = 1.0f;
      options.preserveDrawingBuffer = true;
      canvas->initRenderToScreen(SIZE, SIZE, graphics::GraphicsContext::DEFAULT_FRAMEBUFFER, options);
      makeContext(canvas, "gl");
    }
    check(SPRITES);
  }

  // Draws each sprite and expects its pixels.
  void expectSprites(const std::vector<SpriteCase>& cases) {
    for (const SpriteCase& row : cases) {
      SCOPED_TRACE(row.label);
      EXPECT_EQ(evalText("drawSprite(sprite, " + std::to_string(row.size) + ", " + std::to_string(row.x) + ", " +
                              std::to_string(row.y) + "); spriteMismatch(" + std::to_string(row.x0) + ", " +
                              std::to_string(row.y0) + ", " + list(row.cols) + ", " + list(row.rows) + ")"),
                "");
    }
  }

  static constexpr int32_t SAMPLES = 4;
  static const char* const SPRITES;
};

// drawSprite draws one sprite of gl_PointCoord as red and green, centred at
// (x, y) in pixels, over blue. spriteMismatch answers "" when the drawing
// buffer shows exactly the box from (x0, y0) of columns cols and rows rows
// (each pixel: red cols[i], green rows[j], no blue, within 1) and blue
// everywhere else, else the first pixels that differ.
const char* const WebGLPointSpriteTest::SPRITES = R"JS(
var SPRITE_VS = 'attribute vec2 a; uniform float u_size;' +
    'void main() { gl_Position = vec4(a / 16.0 - 1.0, 0.0, 1.0); gl_PointSize = u_size; }';
var SPRITE_FS = 'precision mediump float;\nvoid main() {\n  gl_FragColor = vec4(gl_PointCoord, 0.0, 1.0);\n}';
var sprite = buildProgram(SPRITE_VS, SPRITE_FS, ['a']);
var spriteBuffer = gl.createBuffer();
function drawSprite(program, size, x, y) {
  gl.useProgram(program);
  gl.bindBuffer(gl.ARRAY_BUFFER, spriteBuffer);
  gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([x, y]), gl.STATIC_DRAW);
  gl.enableVertexAttribArray(0);
  gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
  gl.uniform1f(gl.getUniformLocation(program, 'u_size'), size);
  gl.clearColor(0, 0, 1, 1);
  gl.clear(gl.COLOR_BUFFER_BIT);
  gl.drawArrays(gl.POINTS, 0, 1);
}
// The first pixels of the drawing buffer that differ by more than 1 from
// expectedAt(x, y) ([r, g, b]); "" when none does.
function mismatch(expectedAt) {
  var pixels = new Uint8Array(32 * 32 * 4);
  gl.readPixels(0, 0, 32, 32, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
  var wrong = [];
  for (var y = 0; y < 32; ++y) {
    for (var x = 0; x < 32; ++x) {
      var expected = expectedAt(x, y);
      var i = (y * 32 + x) * 4;
      for (var c = 0; c < 3; ++c) {
        if (Math.abs(pixels[i + c] - expected[c]) > 1) {
          wrong.push('(' + x + ', ' + y + ') ' + [pixels[i], pixels[i + 1], pixels[i + 2]] + ' not ' + expected);
          break;
        }
      }
    }
  }
  return wrong.slice(0, 4).join('; ');
}
function spriteMismatch(x0, y0, cols, rows) {
  return mismatch(function (x, y) {
    var inside = x >= x0 && x < x0 + cols.length && y >= y0 && y < y0 + rows.length;
    return inside ? [cols[x - x0], rows[y - y0], 0] : [0, 0, 255];
  });
}
// The same for a region from (x0, y0) whose pixels are given as rows of
// "r,g,b" texts, the top row first.
function regionMismatch(x0, y0, rows) {
  return mismatch(function (x, y) {
    var row = y0 + rows.length - 1 - y;
    var texts = row >= 0 && row < rows.length ? rows[row].split(' ') : [];
    return x >= x0 && x < x0 + texts.length ? texts[x - x0].split(',').map(Number) : [0, 0, 255];
  });
}
)JS";

// Sprites whose edges fall on pixel edges cover whole pixels, which a
// multisampled buffer resolves to the one value: both sample counts give
// the same pixels.
const std::vector<SpriteCase> WHOLE_PIXEL_SPRITES = {
    {"size 1 on a pixel centre", 1, 8.5, 8.5, 8, 8, {128}, {128}},
    {"size 2 on a pixel corner", 2, 8, 8, 7, 7, {64, 191}, {191, 64}},
    {"size 3 on a pixel centre", 3, 8.5, 8.5, 7, 7, {42, 128, 213}, {213, 128, 42}},
    {"size 4 on a pixel corner", 4, 8, 8, 6, 6, {32, 96, 159, 223}, {223, 159, 96, 32}},
    {"size 5 elsewhere", 5, 20.5, 11.5, 18, 9, {25, 76, 128, 178, 230}, {230, 178, 128, 76, 26}},
    {"size 6 in the top right", 6, 24, 24, 21, 21, {21, 64, 106, 149, 191, 234}, {234, 191, 149, 106, 64, 21}},
    {"size 7 in the top left",
     7,
     7.5,
     24.5,
     4,
     21,
     {18, 55, 91, 128, 164, 200, 237},
     {237, 200, 164, 128, 91, 55, 18}},
    {"size 8 in the bottom right",
     8,
     20,
     8,
     16,
     4,
     {16, 48, 80, 112, 143, 175, 207, 239},
     {239, 207, 175, 143, 112, 80, 48, 16}},
    {"size 16 in the middle",
     16,
     16,
     16,
     8,
     8,
     {8, 24, 40, 56, 72, 88, 104, 120, 135, 151, 167, 183, 199, 215, 231, 247},
     {247, 231, 215, 199, 183, 167, 151, 135, 120, 104, 88, 72, 56, 40, 24, 8}},
    {"size 5 cut by the left and top edges", 5, 1.5, 30.5, 0, 28, {76, 128, 178, 230}, {230, 178, 128, 76}},
    {"size 6 cut by the right and bottom edges", 6, 31, 2, 28, 0, {21, 64, 106, 149}, {191, 149, 106, 64, 21}},
};

TEST_F(WebGLPointSpriteTest, SingleSampledSpritesShowTheCoordinateAtPixelCentres) {
  useCanvas(false);
  expectSprites(WHOLE_PIXEL_SPRITES);
  // Off the pixel grid: each pixel whose centre the sprite covers, with the
  // coordinate at that centre.
  expectSprites({
                           {"size 4 between pixels", 4, 8.25, 8.75, 6, 7, {16, 80, 143, 207}, {207, 143, 80, 16}},
                                                  {"size 2 on a pixel centre", 2, 5.5, 5.5, 4, 4, {0, 128}, {255, 128}},
                           {"size 3 on a pixel corner", 3, 6, 6, 4, 4, {0, 85, 170}, {255, 170, 85}},
                       });
}

TEST_F(WebGLPointSpriteTest, MultisampledSpritesShowTheCoordinateAtPixelCentres) {
  useCanvas(true);
  expectSprites(WHOLE_PIXEL_SPRITES);
  // Off the pixel grid the edge pixels are covered in part: the coordinate
  // at their centres (outside the sprite) blended with the blue by the
  // samples covered.
  const struct {
    const char* label;
    const char* draw;
    int x0;
    int y0;
    std::vector<const char*> rows;
  } cases[] = {
      {"size 4 between pixels",
       "4, 8.25, 8.75",
       6,
       6,
       {"8,8,128 60,12,64 108,12,64 156,12,64 64,4,192", "12,60,64 80,80,0 143,80,0 207,80,0 64,20,192",
        "12,108,64 80,143,0 143,143,0 207,143,0 64,36,192", "12,156,64 80,207,0 143,207,0 207,207,0 64,52,192",
        "4,64,192 20,64,192 36,64,192 52,64,192 0,0,255"}},
      {"size 2 on a pixel centre",
       "2, 5.5, 5.5",
       4,
       4,
       {"0,0,192 64,0,128 64,0,192", "0,64,128 128,128,0 128,64,128", "0,64,192 64,128,128 64,64,192"}},
      {"size 3 on a pixel corner",
       "3, 6, 6",
       4,
       4,
       {"0,0,192 43,0,128 85,0,128 64,0,192", "0,43,128 85,85,0 170,85,0 128,43,128",
        "0,85,128 85,170,0 170,170,0 128,85,128", "0,64,192 43,128,128 85,128,128 64,64,192"}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.label);
    std::string rows;
    for (const char* text : row.rows) rows += std::string(rows.empty() ? "" : ", ") + "'" + text + "'";
    EXPECT_EQ(evalText(std::string("drawSprite(sprite, ") + row.draw + "); regionMismatch(" + std::to_string(row.x0) +
                       ", " + std::to_string(row.y0) + ", [" + rows + "])"),
              "");
  }
}

class WebGLPointSpriteCorrectionTest : public WebGLPointSpriteTest {
 protected:
  void SetUp() override {
    WebGLPointSpriteTest::SetUp();
    if (HasFatalFailure()) return;
    // The fixture's single-sampled context stays at hand as plain.
    check("var plain = gl;");
    useCanvas(true);
    if (HasFatalFailure()) return;
    graphics::gles2::Device* device = graphics::gles2::Device::getCurrent();
    ASSERT_NE(device, nullptr);
    // Nothing is corrected where the driver places the coordinate right.
    if (device->getPointCoordShift(SAMPLES).isZero()) {
      MIRETHJS_SKIP_MACHINE_LIMIT() << "the driver places gl_PointCoord right";
    }
  }
};

// A program whose fragment shader reads gl_PointCoord has the hidden
// uniform; the page's queries answer as if it had not.
TEST_F(WebGLPointSpriteCorrectionTest, TheHiddenUniformIsNoneOfThePages) {
  check(R"JS(
    var fs = 'precision mediump float;\nuniform vec4 u_tint;\n' +
        'void main() { gl_FragColor = u_tint * vec4(gl_PointCoord, 0.0, 1.0); }';
    var p = buildProgram(SPRITE_VS, fs, ['a']);
    var count = gl.getProgramParameter(p, gl.ACTIVE_UNIFORMS);
    assert(count === 2, 'the page declared two uniforms, counted ' + count);
    var names = [];
    for (var i = 0; i < count; ++i) names.push(gl.getActiveUniform(p, i).name);
    assert(names.sort().join() === 'u_size,u_tint', 'active uniforms ' + names);
    assert(gl.getActiveUniform(p, count) === null, 'none past the count');
    expectError(gl.INVALID_VALUE, 'index past the count');
    assert(gl.getUniformLocation(p, 'webgl_pointCoordShift') === null, 'no location of the hidden uniform');
    var shaders = gl.getAttachedShaders(p);
    var sources = shaders.map(function (s) { return gl.getShaderSource(s); }).sort();
    assert(sources.indexOf(fs) >= 0, 'the source as given');
    // The page's uniforms work as before, and the sprite is corrected.
    gl.useProgram(p);
    gl.uniform4f(gl.getUniformLocation(p, 'u_tint'), 1, 1, 1, 1);
    assert(gl.getUniform(p, gl.getUniformLocation(p, 'u_tint'))[0] === 1, 'the tint read back');
    drawSprite(p, 4, 8, 8);
    var wrong = spriteMismatch(6, 6, [32, 96, 159, 223], [223, 159, 96, 32]);
    assert(wrong === '', 'the tinted sprite: ' + wrong);
    expectError(gl.NO_ERROR, 'draws');
  )JS");
}

// The same program drawn into a framebuffer of the page (single-sampled,
// which the driver gets right) and into the drawing buffer.
TEST_F(WebGLPointSpriteCorrectionTest, EachDrawIsCorrectedForTheFramebufferItDrawsInto) {
  check(R"JS(
    var texture = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 32, 32, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
    var fb = gl.createFramebuffer();
    for (var round = 0; round < 2; ++round) {
      gl.bindFramebuffer(gl.FRAMEBUFFER, fb);
      gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture, 0);
      drawSprite(sprite, 4, 8, 8);
      var wrong = spriteMismatch(6, 6, [32, 96, 159, 223], [223, 159, 96, 32]);
      assert(wrong === '', 'the page framebuffer, round ' + round + ': ' + wrong);
      gl.bindFramebuffer(gl.FRAMEBUFFER, null);
      drawSprite(sprite, 2, 8, 8);
      wrong = spriteMismatch(7, 7, [64, 191], [191, 64]);
      assert(wrong === '', 'the drawing buffer, round ' + round + ': ' + wrong);
    }
  )JS");
}

// What the page reads of its shaders is what a single-sampled context
// answers: the source given, the compile status, the log's line numbers;
// derivatives stay refused as they are without the correction.
TEST_F(WebGLPointSpriteCorrectionTest, ShadersCompileAndReportAsTheyWouldUncorrected) {
  check(R"JS(
    function compiled(source) {
      var s = gl.createShader(gl.FRAGMENT_SHADER);
      gl.shaderSource(s, source);
      gl.compileShader(s);
      var result = {ok: gl.getShaderParameter(s, gl.COMPILE_STATUS), log: gl.getShaderInfoLog(s),
                    source: gl.getShaderSource(s)};
      gl.deleteShader(s);
      return result;
    }
    function lines(log) { return (log.match(/0:[0-9]+\(/g) || []).join(); }
    var CASES = [
      ['an error on line 3', 'precision mediump float;\n\n' +
          'void main() { gl_FragColor = vec4(gl_PointCoord, 0.0, 1.0); x; }', false],
      ['version 100, an error on line 4', '#version 100\nprecision mediump float;\n// sprite\n' +
          'void main() { gl_FragColor = vec4(gl_PointCoord, 0.0, 1.0) + y; }', false],
      ['derivatives enabled', '#extension GL_OES_standard_derivatives : enable\nprecision mediump float;\n' +
          'void main() { gl_FragColor = vec4(gl_PointCoord, 0.0, 1.0); }', true],
      ['derivatives enabled and used', '#extension GL_OES_standard_derivatives : enable\nprecision mediump float;\n' +
          'void main() { gl_FragColor = vec4(dFdx(gl_PointCoord.x), fwidth(1.0), 0.0, 1.0); }', false],
      ['derivatives used without the directive', 'precision mediump float;\n' +
          'void main() { gl_FragColor = vec4(dFdy(gl_PointCoord.y)); }', false],
      ['a later version', '#version 300 es\nprecision mediump float;\nout vec4 c;\n' +
          'void main() { c = vec4(gl_PointCoord, dFdx(1.0), 1.0); }', false],
    ];
    var multisampled = gl;
    var single = plain;
    CASES.forEach(function (c) {
      gl = multisampled;
      var corrected = compiled(c[1]);
      gl = single;
      var uncorrected = compiled(c[1]);
      gl = multisampled;
      assert(corrected.ok === c[2] && uncorrected.ok === c[2],
             c[0] + ': compiled ' + corrected.ok + ' and ' + uncorrected.ok + ': ' + corrected.log);
      assert(lines(corrected.log) === lines(uncorrected.log),
             c[0] + ': lines ' + lines(corrected.log) + ' not ' + lines(uncorrected.log));
      assert(corrected.source === c[1], c[0] + ': the source as given');
    });
  )JS");
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
