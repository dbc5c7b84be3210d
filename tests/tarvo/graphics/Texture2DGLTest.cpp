// Texture2D and TextureFrame with a headless OpenGL ES context: sizes,
// formats and the texels they upload (read back through a framebuffer with
// the texture attached), edge padding, premultiplied drawing, parameters,
// text textures, the life of the GL name and the memory report.
#include "tarvo/graphics/Texture2D.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "gl/GLTest.h"
#include "linux/TestApplication.h"
#include "linux/util/LinuxFontManager.h"
#include "tarvo/Exception.h"
#include "tarvo/Font.h"
#include "tarvo/Image.h"
#include "tarvo/Log.h"
#include "tarvo/framework/Application.h"
#include "tarvo/graphics/TextureFrame.h"

// fontconfig keeps its objects through encoded offsets that the leak
// checker cannot follow, so its configuration and font lists look leaked.
// One definition serves the whole test program.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace tarvo {
namespace {

using testing::GLTest;
using testing::Pixels;
using testing::RGBA;

typedef std::vector<uint8_t> Bytes;

using testing::LogCaptureScope;

// Images of width x height pixels, every pixel the same unless bytes are
// given for all of them.
SPImage rgbaImage(int32_t width, int32_t height, const Bytes& bytes, bool premultiplied) {
  std::unique_ptr<uint8_t[]> pixels(new uint8_t[width * height * 4]);
  // The bytes repeat over the image: four of them make every pixel the same, width * height * 4
  // give each its own. They must not be empty, as the index is taken modulo their number.
  for (int32_t i = 0; i < width * height * 4; ++i) pixels[i] = bytes[i % bytes.size()];
  const SPImage image = std::make_shared<Image>();
  // The image takes over the array, so pixels is empty after this call.
  image->setRawData(std::move(pixels), width, height, true, premultiplied);
  return image;
}

// Builds opaque RGBA pixels from three bytes each and then drops the alpha channel, which leaves
// an image without alpha. The bits per component decide the texture format later: 8 leads to
// RGB888 and 5 to RGB565.
SPImage rgbImage(int32_t width, int32_t height, const Bytes& bytes, int32_t bitsPerComponent) {
  Bytes rgba;
  for (int32_t i = 0; i < width * height; ++i) {
    // With the three bytes {200, 100, 50}, pixel 1 asks for the indices 3, 4 and 5, which wrap to
    // 0, 1 and 2.
    for (int c = 0; c < 3; ++c) rgba.push_back(bytes[(i * 3 + c) % bytes.size()]);
    rgba.push_back(255);
  }
  const SPImage image = std::make_shared<Image>();
  EXPECT_TRUE(image->initWithBytes(rgba.data(), static_cast<int64_t>(rgba.size()), Image::IMAGE_FORMAT_RAW, width,
                                   height, bitsPerComponent));
  // Has to follow the init, which is given four bytes a pixel.
  image->removeAlphaChannel();
  return image;
}

// Resets the non-power-of-two flag when a test that set it ends.
class NPOTScope {
 public:
  explicit NPOTScope(bool enabled) { Texture2D::setNPOTEnabled(enabled); }
  // The flag is static and outlives the test. It is set to false, not to its earlier value, so
  // scopes must not be nested.
  ~NPOTScope() { Texture2D::setNPOTEnabled(false); }
};

class Texture2DGLTest : public GLTest {
 protected:
  Texture2DGLTest() : GLTest(4, 4) {}

  // Reads the texture at its full pixel size, padding included. The base class must be named in
  // the call because this overload hides the one it inherits.
  Pixels readTexture(const Texture2D& texture) {
    return GLTest::readTexture(texture.getName(), static_cast<int32_t>(texture.getPixelsWide()),
                               static_cast<int32_t>(texture.getPixelsHigh()));
  }

  // Leaves the texture bound to the active unit, since parameters can only be queried through the
  // binding.
  GLint texParameter(const Texture2D& texture, GLenum parameter) {
    GLint value = 0;
    glBindTexture(GL_TEXTURE_2D, texture.getName());
    glGetTexParameteriv(GL_TEXTURE_2D, parameter, &value);
    return value;
  }

  // Draws the texture's content over the whole screen with a minimal
  // textured-quad program, blending ONE, ONE_MINUS_SRC_ALPHA.
  void drawOverScreen(const Texture2D& texture) {
    // Maps the screen to the part of the texture that holds content. At the top, position.y = 1
    // gives v = 0, so the first row uploaded is drawn uppermost; at the right, position.x = 1
    // gives u = extent.x, which stops short of the padding.
    const char* vertexSource =
        "attribute vec2 position;\n"
        "uniform vec2 extent;\n"
        "varying vec2 uv;\n"
        "void main() {\n"
        "  uv = vec2((position.x + 1.0) * 0.5 * extent.x, (1.0 - position.y) * 0.5 * extent.y);\n"
        "  gl_Position = vec4(position, 0.0, 1.0);\n"
        "}\n";
    const char* fragmentSource =
        "precision mediump float;\n"
        "uniform sampler2D sampler;\n"
        "varying vec2 uv;\n"
        "void main() { gl_FragColor = texture2D(sampler, uv); }\n";
    const GLuint program = glCreateProgram();
    const GLuint vertex = compile(GL_VERTEX_SHADER, vertexSource);
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, fragmentSource);
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    // An attribute location takes effect at the next link, so it has to be bound before
    // glLinkProgram.
    glBindAttribLocation(program, 0, "position");
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    // In a helper this returns from the helper only; the calling test goes on with its next check.
    ASSERT_TRUE(linked);
    glUseProgram(program);
    // Uniforms are set on the program in use, hence after glUseProgram.
    glUniform2f(glGetUniformLocation(program, "extent"), texture.getMaxS(), texture.getMaxT());
    glUniform1i(glGetUniformLocation(program, "sampler"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture.getName());

    // Bottom left, bottom right, top left, top right: as a strip these four corners form two
    // triangles that cover the screen.
    const GLfloat corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    // With no buffer bound the attribute pointer is an address in client memory. The corners are
    // read when the draw is issued, so they must live until then.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, corners);
    glEnableVertexAttribArray(0);
    glEnable(GL_BLEND);
    // The source colour already contains its alpha, so it is added unscaled; SRC_ALPHA here would
    // multiply it a second time.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glViewport(0, 0, width, height);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    glDisableVertexAttribArray(0);
    glDisable(GL_BLEND);
    // The program is taken out of use first, because GL puts off deleting a program that is
    // current. The shaders are only marked for deletion while attached and go with the program.
    glUseProgram(0);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    glDeleteProgram(program);
  }

 private:
  // Returns the shader even if it failed to compile, as EXPECT does not leave the function; the
  // link check in drawOverScreen then stops the drawing.
  GLuint compile(GLenum type, const char* source) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    EXPECT_TRUE(compiled) << source;
    return shader;
  }
};

TEST_F(Texture2DGLTest, ImageSidesAreRaisedToPowersOfTwoUnlessNPOTIsEnabled) {
  struct Row {
    const char* label;
    bool npot;
    uint32_t wide;
    uint32_t high;
    // The share of the texture that the image covers: 100 / 128 = 0.78125 and 60 / 64 = 0.9375.
    // Without padding it is 1.
    float maxS;
    float maxT;
  } rows[] = {
      {"raised to powers of two", false, 128, 64, 0.78125f, 0.9375f},
      {"kept with NPOT enabled", true, 100, 60, 1.0f, 1.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Lives for one row, so the flag is false again before the next row or test starts.
    NPOTScope npot(row.npot);
    const SPTexture2D texture = std::make_shared<Texture2D>();
    ASSERT_TRUE(texture->initWithImage(rgbaImage(100, 60, {1, 2, 3, 4}, true)));
    EXPECT_NE(texture->getName(), 0u);
    EXPECT_EQ(texture->getPixelsWide(), row.wide);
    EXPECT_EQ(texture->getPixelsHigh(), row.high);
    // The size stays that of the image, while getPixelsWide and getPixelsHigh give the padded
    // storage.
    EXPECT_EQ(texture->getSize().width, 100.0f);
    EXPECT_EQ(texture->getSize().height, 60.0f);
    EXPECT_EQ(texture->getMaxS(), row.maxS);
    EXPECT_EQ(texture->getMaxT(), row.maxT);
    EXPECT_EQ(texture->getDescription(), "IMAGE");

    // A frame made without a rectangle covers the image and leaves out the padding.
    const TextureFrame frame(texture);
    EXPECT_EQ(frame.getRect().x, 0.0f);
    EXPECT_EQ(frame.getRect().y, 0.0f);
    EXPECT_EQ(frame.getRect().width, 100.0f);
    EXPECT_EQ(frame.getRect().height, 60.0f);
    EXPECT_EQ(frame.getMaxS(), row.maxS);
    EXPECT_EQ(frame.getMaxT(), row.maxT);
  }
}

TEST_F(Texture2DGLTest, FrameOverPartOfATexture) {
  const SPTexture2D texture = std::make_shared<Texture2D>();
  ASSERT_TRUE(texture->initWithData(nullptr, Texture2D::RGBA8888, 128, 128, Dimension2D(128, 128)));
  const TextureFrame frame(texture, Rect(64, 0, 64, 64));
  // The maximum is the position of the far edge, not the size of the frame: (64 + 64) / 128 = 1
  // across and (0 + 64) / 128 = 0.5 down.
  EXPECT_EQ(frame.getMaxS(), 1.0f);
  EXPECT_EQ(frame.getMaxT(), 0.5f);
}

TEST_F(Texture2DGLTest, ImageFormatFollowsAlphaAndBitsPerComponent) {
  struct Row {
    const char* label;
    SPImage image;
    int32_t format;
    int32_t bitsPerPixel;
    RGBA texel;
    bool logs565;
  } rows[] = {
      {"alpha gives RGBA8888", rgbaImage(2, 2, {200, 100, 50, 255}, true), Texture2D::RGBA8888, 32,
       RGBA(200, 100, 50, 255), false},
      {"no alpha, 8 bits gives RGB888", rgbImage(2, 2, {200, 100, 50}, 8), Texture2D::RGB888, 24,
       RGBA(200, 100, 50, 255), false},
      // 200 >> 3, 100 >> 2 and 50 >> 3, widened again by bit replication.
      {"no alpha, 5 bits gives RGB565", rgbImage(2, 2, {200, 100, 50}, 5), Texture2D::RGB565, 16,
       RGBA(206, 101, 49, 255), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Must exist before the init, which is what writes the message looked for below.
    LogCaptureScope debug(VREK_LOG_LEVEL_DEBUG);
    const SPTexture2D texture = std::make_shared<Texture2D>();
    ASSERT_TRUE(texture->initWithImage(row.image));
    EXPECT_EQ(texture->getPixelFormat(), row.format);
    EXPECT_EQ(texture->bitsPerPixelForFormat(), row.bitsPerPixel);
    EXPECT_TRUE(texture->hasPremultipliedAlpha());
    // For RGB565, red 200 >> 3 is 25 and widens to 25 << 3 | 25 >> 2 = 206. Green 100 >> 2 is 25
    // and gives 25 << 2 | 25 >> 4 = 101. Blue 50 >> 3 is 6 and gives 48 | 1 = 49.
    EXPECT_TRUE(regionIs(readTexture(*texture), 0, 0, 2, 2, row.texel));
    bool logged = false;
    // Other debug messages may be captured as well, so one match among them is enough.
    for (const std::string& message : debug.messages()) {
      logged = logged || message == "Texture2D: Using RGB565 texture since image has no alpha";
    }
    EXPECT_EQ(logged, row.logs565);
  }
}

TEST_F(Texture2DGLTest, PaddingRepeatsTheLastColumnAndRow) {
  // A 3x3 image of distinct pixels in a 4x4 texture: the fourth column and
  // row must repeat the third, so linear filtering never pulls in black.
  Bytes rgba;
  Bytes rgb;
  for (uint8_t i = 0; i < 9; ++i) {
    // Runs from 20 to 220 in steps of 25 without wrapping, so red alone tells the nine pixels
    // apart and none of them is black.
    const uint8_t value = static_cast<uint8_t>(20 + i * 25);
    rgba.insert(rgba.end(), {value, static_cast<uint8_t>(255 - value), static_cast<uint8_t>(i), 255});
    rgb.insert(rgb.end(), {value, static_cast<uint8_t>(255 - value), static_cast<uint8_t>(i)});
  }
  struct Row {
    const char* label;
    SPImage image;
  } rows[] = {
      {"four bytes a pixel", rgbaImage(3, 3, rgba, true)},
      {"three bytes a pixel", rgbImage(3, 3, rgb, 8)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const SPTexture2D texture = std::make_shared<Texture2D>();
    ASSERT_TRUE(texture->initWithImage(row.image));
    // Without these sizes there would be no padding to look at, and the loops below would read
    // outside the texels.
    ASSERT_EQ(texture->getPixelsWide(), 4u);
    ASSERT_EQ(texture->getPixelsHigh(), 4u);
    const Pixels texels = readTexture(*texture);
    for (int32_t y = 0; y < 4; ++y) {
      for (int32_t x = 0; x < 4; ++x) {
        // Clamps to the last column and row: texel (3, 0) expects pixel 2, and the corner (3, 3)
        // expects pixel 2 * 3 + 2 = 8.
        const int32_t i = std::min(y, 2) * 3 + std::min(x, 2);
        // The RGBA bytes serve both rows, since a texture without alpha reads back with alpha 255.
        EXPECT_TRUE(pixelIs(texels, x, y, RGBA(rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2], 255)));
      }
    }
  }
}

TEST_F(Texture2DGLTest, HalfTransparentImageDrawsItsPremultipliedColourOverWhite) {
  // Straight (200, 100, 50) at alpha 128 is (100, 50, 25, 128) premultiplied;
  // over white, ONE and ONE_MINUS_SRC_ALPHA add 255 * 127 / 255 = 127.
  const Bytes straight = {200, 100, 50, 128};
  // Adds the 127 that is left of the white to each premultiplied channel: 100 + 127, 50 + 127 and
  // 25 + 127. Alpha is 128 + 127 = 255.
  const RGBA expected(227, 177, 152, 255);

  Bytes pixels;
  for (int i = 0; i < 4; ++i) pixels.insert(pixels.end(), straight.begin(), straight.end());
  const SPData png = Image::getCodec()->encodePNG(pixels.data(), 2, 2, 4);
  ASSERT_TRUE(png);
  const SPImage decoded = std::make_shared<Image>();
  ASSERT_TRUE(decoded->initWithData(png, Image::IMAGE_FORMAT_PNG));
  // The two rows depend on this: the decoded image must be uploaded as it is, the raw one
  // multiplied first. Multiplying the decoded one again would turn its red from 100 into about 50.
  ASSERT_TRUE(decoded->isPremultiplied());

  struct Row {
    const char* label;
    SPImage image;
  } rows[] = {
      {"PNG decoded premultiplied", decoded},
      {"straight raw pixels, premultiplied on upload", rgbaImage(2, 2, straight, false)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const SPTexture2D texture = std::make_shared<Texture2D>();
    ASSERT_TRUE(texture->initWithImage(row.image));
    EXPECT_TRUE(texture->hasPremultipliedAlpha());
    // 200 * 128 / 255 is 100.4, and 100 and 50 give 50.2 and 25.1, so both paths must arrive at
    // the same whole numbers.
    EXPECT_TRUE(regionIs(readTexture(*texture), 0, 0, 2, 2, RGBA(100, 50, 25, 128)));

    // The screen is painted white for each row, or the second would be blended over the result of
    // the first.
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    drawOverScreen(*texture);
    EXPECT_TRUE(regionIs(0, 0, width, height, expected));
  }
}

TEST_F(Texture2DGLTest, DataUploadsInEachFormatAsGiven) {
  struct Row {
    const char* label;
    int32_t format;
    // For RGB565 the green 32 of 63 widens to 32 << 2 | 32 >> 4 = 130, which is the value expected
    // back.
    Bytes bytes;
    RGBA texel;
  } rows[] = {
      {"RGBA8888", Texture2D::RGBA8888, {10, 20, 30, 40}, RGBA(10, 20, 30, 40)},
      {"BGRA8888 swaps red and blue", Texture2D::BGRA8888, {30, 20, 10, 40}, RGBA(10, 20, 30, 40)},
      {"RGB888", Texture2D::RGB888, {10, 20, 30}, RGBA(10, 20, 30, 255)},
      // 0xFC00 stored little-endian: red 31 of 31, green 32 of 63, blue 0.
      {"RGB565", Texture2D::RGB565, {0x00, 0xFC}, RGBA(255, 130, 0, 255)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const SPTexture2D texture = std::make_shared<Texture2D>();
    ASSERT_TRUE(texture->initWithData(row.bytes.data(), row.format, 1, 1, Dimension2D(1, 1)));
    EXPECT_NE(texture->getName(), 0u);
    EXPECT_EQ(texture->getPixelFormat(), row.format);
    EXPECT_EQ(texture->getDescription(), "DATA");
    // Raw data carries no word about its alpha, so the texture does not claim to be premultiplied,
    // unlike one made from an image.
    EXPECT_FALSE(texture->hasPremultipliedAlpha());
    EXPECT_TRUE(texture->isAntialiased());
    // GL's own default minifying filter needs mipmaps, and a texture without them would be
    // incomplete, so the init has to set the filter itself.
    EXPECT_EQ(texParameter(*texture, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(texParameter(*texture, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_TRUE(pixelIs(readTexture(*texture), 0, 0, row.texel));
  }
  EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

TEST_F(Texture2DGLTest, RenderTargetStorageWithoutData) {
  const SPTexture2D texture = std::make_shared<Texture2D>();
  // Null data reserves storage without filling it. The content of 10 x 12 in 16 x 16 texels gives
  // 10 / 16 = 0.625 and 12 / 16 = 0.75, while the memory is counted for all 16 x 16 texels.
  ASSERT_TRUE(texture->initWithData(nullptr, Texture2D::RGBA8888, 16, 16, Dimension2D(10, 12)));
  EXPECT_EQ(texture->getMaxS(), 0.625f);
  EXPECT_EQ(texture->getMaxT(), 0.75f);
  EXPECT_EQ(texture->getMemoryBytes(), 16u * 16u * 4u);
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), texture->getName()) << "the texture stays bound";
  // The texels are undefined, so the result is dropped; the call is made for the framebuffer it
  // attaches the texture to.
  readTexture(*texture);  // complete as a colour attachment
}

// A BGRA texture (a canvas's) stored anew as RGBA keeps its name, texels
// and parameters, and the framebuffer binding; it counts four bytes a texel
// either way.
TEST_F(Texture2DGLTest, BGRAStorageTurnsIntoRGBAKeepingTheTexture) {
  const Bytes bgra = {30, 20, 10, 40, 0, 0, 255, 255, 255, 0, 0, 255, 7, 8, 9, 10,
                      1, 2, 3, 4, 60, 50, 40, 200, 0, 255, 0, 255, 0, 0, 0, 0};
  const SPTexture2D texture = std::make_shared<Texture2D>();
  ASSERT_TRUE(texture->initWithData(bgra.data(), Texture2D::BGRA8888, 4, 2, Dimension2D(4, 2)));
  EXPECT_EQ(texture->getMemoryBytes(), 4u * 2u * 4u);
  // Differs from the linear filter that an init sets, so finding GL_NEAREST after the conversion
  // shows that the parameters were kept and not set anew.
  texture->setAliasTexParameters();
  const Pixels before = readTexture(*texture);
  EXPECT_TRUE(pixelIs(before, 0, 0, RGBA(10, 20, 30, 40)));
  EXPECT_TRUE(pixelIs(before, 1, 0, RGBA(255, 0, 0, 255)));

  GLuint other = 0;
  // A framebuffer of the test's own is bound, so that code which simply went back to the default
  // one would be caught.
  glGenFramebuffers(1, &other);
  glBindFramebuffer(GL_FRAMEBUFFER, other);
  const GLuint name = texture->getName();
  ASSERT_TRUE(texture->storeAsRGBA8888());
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), other) << "the framebuffer binding is put back";
  // Bound again before the other one is deleted: deleting a bound framebuffer makes GL fall back
  // to 0, which need not be the context's default.
  glBindFramebuffer(GL_FRAMEBUFFER, context->getDefaultFramebuffer());
  glDeleteFramebuffers(1, &other);
  EXPECT_EQ(texture->getName(), name);
  EXPECT_EQ(texture->getPixelFormat(), Texture2D::RGBA8888);
  EXPECT_EQ(texture->getMemoryBytes(), 4u * 2u * 4u);
  EXPECT_EQ(texParameter(*texture, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
  // Both readings are in RGBA order whatever the storage, so equal bytes mean that red and blue
  // were not swapped on the way.
  EXPECT_EQ(readTexture(*texture).rgba, before.rgba);

  EXPECT_TRUE(texture->storeAsRGBA8888()) << "an RGBA texture is left as it is";
  EXPECT_EQ(texture->getPixelFormat(), Texture2D::RGBA8888);
  EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

TEST_F(Texture2DGLTest, RefusedInitsMakeNoNameAndChangeNothing) {
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  // The first size that the driver refuses, asked for at run time because the limit differs
  // between systems.
  const uint32_t tooLarge = static_cast<uint32_t>(maxSize) + 1;
  const SPImage image = rgbaImage(100, 60, {1, 2, 3, 4}, true);

  struct Row {
    const char* label;
    // Takes the texture as an argument, so that each refused init can be run on a fresh texture
    // and on one in use.
    std::function<bool(Texture2D&)> init;
  } rows[] = {
      {"format 0", [](Texture2D& t) { return t.initWithData(nullptr, 0, 4, 4, Dimension2D(4, 4)); }},
      {"L8", [](Texture2D& t) { return t.initWithData(nullptr, Texture2D::L8, 4, 4, Dimension2D(4, 4)); }},
      {"PVRTC2", [](Texture2D& t) { return t.initWithData(nullptr, Texture2D::PVRTC2, 4, 4, Dimension2D(4, 4)); }},
      {"format 12", [](Texture2D& t) { return t.initWithData(nullptr, 12, 4, 4, Dimension2D(4, 4)); }},
      {"side above the maximum",
       [&](Texture2D& t) { return t.initWithData(nullptr, Texture2D::RGBA8888, tooLarge, 1, Dimension2D(1, 1)); }},
      {"texture smaller than the image",
       [&](Texture2D& t) { return t.initPremultipliedATextureWithImage(image, 64, 64); }},
      {"image padded beyond the maximum",
       [&](Texture2D& t) { return t.initPremultipliedATextureWithImage(image, tooLarge, 64); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Texture2D fresh;
    EXPECT_FALSE(row.init(fresh));
    EXPECT_EQ(fresh.getName(), 0u) << "no stale name";
    EXPECT_EQ(fresh.getPixelFormat(), 0);
    EXPECT_EQ(fresh.getDescription(), "NOT INITIALIZED YET");

    // The second half of the rule: a refused init must leave a working texture as it was. Content
    // of 5 in 8 texels gives a maxS of 5 / 8 = 0.625, a value that none of the refused calls would
    // produce.
    Texture2D used;
    ASSERT_TRUE(used.initWithData(nullptr, Texture2D::RGB888, 8, 8, Dimension2D(5, 5)));
    const GLuint name = used.getName();
    EXPECT_FALSE(row.init(used));
    EXPECT_EQ(used.getName(), name);
    EXPECT_EQ(used.getPixelFormat(), Texture2D::RGB888);
    EXPECT_EQ(used.getPixelsWide(), 8u);
    EXPECT_EQ(used.getMaxS(), 0.625f);
  }
}

TEST_F(Texture2DGLTest, SecondInitKeepsTheName) {
  const SPTexture2D texture = std::make_shared<Texture2D>();
  ASSERT_TRUE(texture->initWithData(nullptr, Texture2D::RGBA8888, 8, 8, Dimension2D(8, 8)));
  const GLuint name = texture->getName();
  // Changes size, content and source at once, while the GL name must stay, so whoever holds the
  // name sees the new image.
  ASSERT_TRUE(texture->initWithImage(rgbaImage(2, 2, {9, 8, 7, 255}, true)));
  EXPECT_EQ(texture->getName(), name);
  EXPECT_EQ(texture->getPixelsWide(), 2u);
  EXPECT_EQ(texture->getDescription(), "DATA") << "the first init names the texture";
  EXPECT_TRUE(pixelIs(readTexture(*texture), 1, 1, RGBA(9, 8, 7, 255)));
}

TEST_F(Texture2DGLTest, DestroyingTheTextureDeletesItsName) {
  // Other code may keep textures alive, so the number is compared with this one and not with zero.
  const size_t before = Texture2D::getLiveTextures().size();
  SPTexture2D texture = std::make_shared<Texture2D>();
  ASSERT_TRUE(texture->initWithImage(rgbaImage(2, 2, {1, 2, 3, 255}, true)));
  // Copied out, because the texture is gone when the name is checked below.
  const GLuint name = texture->getName();
  ASSERT_TRUE(glIsTexture(name));
  {
    // Opened just around the reset, so the list can be compared whole: one message and no other.
    LogCaptureScope debug(VREK_LOG_LEVEL_DEBUG);
    texture.reset();
    EXPECT_EQ(debug.messages(), std::vector<std::string>{"deallocing Texture2D " + std::to_string(name) + "."});
  }
  EXPECT_FALSE(glIsTexture(name));
  EXPECT_EQ(Texture2D::getLiveTextures().size(), before);
}

TEST_F(Texture2DGLTest, FilterAndWrapParameters) {
  // Without this the 3 wide image would be padded to 4, a power of two, and there would be no
  // texture left for which repeating is refused.
  NPOTScope npot(true);
  const SPTexture2D square = std::make_shared<Texture2D>();
  ASSERT_TRUE(square->initWithImage(rgbaImage(4, 4, {1, 2, 3, 255}, true)));
  const SPTexture2D odd = std::make_shared<Texture2D>();
  ASSERT_TRUE(odd->initWithImage(rgbaImage(3, 4, {1, 2, 3, 255}, true)));

  odd->setAliasTexParameters();
  EXPECT_FALSE(odd->isAntialiased());
  EXPECT_EQ(texParameter(*odd, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
  EXPECT_EQ(texParameter(*odd, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
  EXPECT_EQ(texParameter(*odd, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);

  const Texture2D::TexParams repeat{GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT};
  square->setTexParameters(repeat);
  EXPECT_EQ(texParameter(*square, GL_TEXTURE_WRAP_S), GL_REPEAT);
  EXPECT_EQ(texParameter(*square, GL_TEXTURE_WRAP_T), GL_REPEAT);

  // OpenGL ES 2 allows repeating only for sides that are powers of two, and a width of 3 is not
  // one. The refusal must come before anything is set: the filter asked for is GL_LINEAR, so
  // GL_NEAREST below shows that not even that was changed.
  EXPECT_THROW(odd->setTexParameters(repeat), IllegalArgumentException);
  EXPECT_EQ(texParameter(*odd, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
  EXPECT_EQ(texParameter(*odd, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
}

// An application whose font manager is a real LinuxFontManager, which the
// platform's text rasteriser asks for fonts.
class FontApplication : public testing::TestApplication {
 public:
  void setFontManager(const util::SPFontManager& service) { fontManager = service; }
};

class TextTextureGLTest : public Texture2DGLTest {
 protected:
  // The font manager is in place before the application becomes the global instance through which
  // the rasteriser finds it.
  void SetUp() override {
    Texture2DGLTest::SetUp();
    application->setFontManager(std::make_shared<util::LinuxFontManager>());
    framework::Application::setInstance(application);
  }
  void TearDown() override {
    // The instance is global, so it is cleared here; otherwise later tests would find this
    // application and its fonts.
    framework::Application::setInstance(framework::SPApplication());
    Texture2DGLTest::TearDown();
  }

  const std::shared_ptr<FontApplication> application = std::make_shared<FontApplication>();
  const SPFont font = std::make_shared<Font>("DejaVu Sans", 0, 20);
};

TEST_F(TextTextureGLTest, TextBecomesAPremultipliedImageTexture) {
  const SPTexture2D texture = std::make_shared<Texture2D>();
  ASSERT_TRUE(texture->initWithString("Hi", font, Color4<float>(1, 1, 1, 1), 0));
  EXPECT_EQ(texture->getDescription(), "STRING " + font->toCSSString() + ", (width = 0, height = 0): Hi");
  EXPECT_NE(texture->getName(), 0u);
  EXPECT_EQ(texture->getPixelFormat(), Texture2D::RGBA8888);
  EXPECT_TRUE(texture->hasPremultipliedAlpha());
  const Dimension2D size = texture->getSize();
  EXPECT_GT(size.width, 0.0f);
  EXPECT_GE(size.height, 20.0f) << "at least the font's size";
  // A power of two has a single bit set, so n & (n - 1) is 0: 64 & 63 is 0, whereas 48 & 47 is 32.
  EXPECT_EQ(texture->getPixelsWide() & (texture->getPixelsWide() - 1), 0u) << texture->getPixelsWide();
  EXPECT_EQ(texture->getPixelsHigh() & (texture->getPixelsHigh() - 1), 0u) << texture->getPixelsHigh();

  // White glyphs: every texel has equal colour and alpha, and some have ink.
  const Pixels texels = readTexture(*texture);
  int ink = 0;
  for (int32_t y = 0; y < texels.height; ++y) {
    for (int32_t x = 0; x < texels.width; ++x) {
      const RGBA texel = texels.at(x, y);
      // Premultiplied white has its alpha in all channels. Straight white would keep 255 in the
      // colours at the soft edges of the glyphs and fail here.
      ASSERT_TRUE(texel.r == texel.a && texel.g == texel.a && texel.b == texel.a) << x << ", " << y;
      if (texel.a != 0) ++ink;
    }
  }
  // A fully transparent texture would pass the loop above, so at least one texel must have ink.
  EXPECT_GT(ink, 0);
}

TEST_F(TextTextureGLTest, EmptyTextMakesNoTexture) {
  const SPTexture2D texture = std::make_shared<Texture2D>();
  // The init has to report failure and leave the texture without a GL name, as for the refused
  // inits above.
  EXPECT_FALSE(texture->initWithString("", font, Color4<float>(1, 1, 1, 1), 0));
  EXPECT_EQ(texture->getName(), 0u);
  EXPECT_EQ(texture->getPixelFormat(), 0);
}

TEST_F(Texture2DGLTest, MemoryReportListsEveryLiveTextureAndTheTotal) {
  // Textures that other code of the program keeps alive count too.
  const size_t countBefore = Texture2D::getLiveTextures().size();
  uint64_t bytesBefore = 0;
  // Taken before the test makes its own textures, so that the total can be checked as a
  // difference.
  for (const Texture2D* texture : Texture2D::getLiveTextures()) bytesBefore += texture->getMemoryBytes();

  const SPTexture2D rgba = std::make_shared<Texture2D>();
  // Counted by its storage, not its content of 3 x 3: 4 * 4 * 4 = 64 bytes.
  ASSERT_TRUE(rgba->initWithData(nullptr, Texture2D::RGBA8888, 4, 4, Dimension2D(3, 3)));
  const SPTexture2D rgb565 = std::make_shared<Texture2D>();
  // The width of 3 is raised to 4 and RGB565 takes two bytes a texel, so this one counts 4 * 2 * 2
  // = 16 bytes.
  ASSERT_TRUE(rgb565->initWithImage(rgbImage(3, 2, {1, 2, 3}, 5)));
  // Never initialised, yet it is listed too, with name 0 and no bytes.
  const SPTexture2D empty = std::make_shared<Texture2D>();

  LogCaptureScope info(VREK_LOG_LEVEL_INFO);
  Texture2D::logMemoryInfo();
  const std::vector<std::string>& got = info.messages();
  // One line for each texture that was there before, three for those made here and one for the
  // total.
  ASSERT_EQ(got.size(), countBefore + 4);
  for (const std::string& line : {
           "Texture " + std::to_string(rgba->getName()) + " 4x4 Memory: 64 bytes: DATA",
           "Texture " + std::to_string(rgb565->getName()) + " 4x2 Memory: 16 bytes: IMAGE",
           std::string("Texture 0 0x0 Memory: 0 bytes: NOT INITIALIZED YET"),
       }) {
    // Searches all but the last line, which is the total, so end() - 1 stands for not found. The
    // order of the textures is left open.
    EXPECT_NE(std::find(got.begin(), got.end() - 1, line), got.end() - 1) << "missing: " << line;
  }
  // The test's own textures add 64 + 16 + 0 = 80 bytes.
  EXPECT_EQ(got.back(), "Total Textures: " + std::to_string(countBefore + 3) +
                            " Memory: " + std::to_string(bytesBefore + 80) + " bytes");
}

}  // namespace
}  // namespace tarvo
