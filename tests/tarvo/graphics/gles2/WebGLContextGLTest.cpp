// The native WebGL context over a headless GL context, without a script
// engine: the error queue, validation of calls that would reach past a
// buffer or an array or use another context's objects, uploads with the
// unpack settings read back in pixels, DEPTH_STENCIL attachments with and
// without packed storage, and two contexts that keep separate tables.
#include "tarvo/graphics/gles2/WebGLContext.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gl/GLTest.h"
#include "tarvo/Image.h"
#include "tarvo/PixelConversion.h"

namespace tarvo {
namespace graphics {
namespace gles2 {
namespace {

using tarvo::testing::GLTest;

constexpr GLenum DEPTH_STENCIL = 0x84F9;
constexpr GLenum DEPTH_STENCIL_ATTACHMENT = 0x821A;
constexpr GLenum UNPACK_FLIP_Y_WEBGL = 0x9240;
constexpr GLenum UNPACK_PREMULTIPLY_ALPHA_WEBGL = 0x9241;

class WebGLContextGLTest : public GLTest {
 protected:
  WebGLContextGLTest() : GLTest(8, 8) {}

  void SetUp() override {
    GLTest::SetUp();
    context.reset(new WebGLContext());
    context->readExtensions();
  }
  void TearDown() override {
    context.reset();
    GLTest::TearDown();
  }

  // A linked program whose one attribute, at location 0, is a vec4
  // position.
  WebGLObject linkedProgram(WebGLContext& gl) {
    WebGLObject program = gl.create(WebGLObjectKind::PROGRAM);
    const char* vertex = "attribute vec4 p; void main() { gl_Position = p; }";
    const char* fragment = "precision mediump float; void main() { gl_FragColor = vec4(1.0); }";
    for (auto source : {std::make_pair(GL_VERTEX_SHADER, vertex), std::make_pair(GL_FRAGMENT_SHADER, fragment)}) {
      WebGLObject shader = gl.createShader(source.first);
      glShaderSource(shader.name, 1, &source.second, nullptr);
      glCompileShader(shader.name);
      glAttachShader(program.name, shader.name);
    }
    glBindAttribLocation(program.name, 0, "p");
    gl.linkProgram(&program);
    return program;
  }

  // The RGBA bytes of level 0 of texture (width x height), in OpenGL ES's
  // row order: the first row uploaded first.
  std::vector<uint8_t> readTextureRows(GLuint texture, int width, int height) {
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    return pixels;
  }

  std::unique_ptr<WebGLContext> context;
};

TEST_F(WebGLContextGLTest, TheErrorQueueKeepsEachCodeOnceOldestFirstThenAsksOpenGLES) {
  WebGLContext& gl = *context;
  gl.synthesizeError(GL_INVALID_ENUM);
  gl.synthesizeError(GL_INVALID_VALUE);
  gl.synthesizeError(GL_INVALID_ENUM);
  // OpenGL ES's own error waits behind the queued ones.
  glActiveTexture(0);
  EXPECT_EQ(gl.getError(), static_cast<GLenum>(GL_INVALID_ENUM));
  EXPECT_EQ(gl.getError(), static_cast<GLenum>(GL_INVALID_VALUE));
  EXPECT_EQ(gl.getError(), static_cast<GLenum>(GL_INVALID_ENUM)) << "OpenGL ES's error";
  EXPECT_EQ(gl.getError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Each case runs on a fresh context with a 16-byte array buffer bound and a
// texture of the page bound on unit 0, and leaves one error.
TEST_F(WebGLContextGLTest, RefusedCallsQueueTheirErrorAndLeaveOpenGLESAlone) {
  struct Case {
    const char* name;
    std::function<void(WebGLContext&, WebGLContext& other)> call;
    GLenum error;
  };
  const uint8_t bytes[64] = {};
  const Case cases[] = {
      {"a buffer target of a later version", [](WebGLContext& gl, WebGLContext&) { gl.bindBuffer(0x8F36, nullptr); },
       GL_INVALID_ENUM},
      {"a negative buffer size",
       [](WebGLContext& gl, WebGLContext&) { gl.bufferData(GL_ARRAY_BUFFER, -1, nullptr, GL_STATIC_DRAW); },
       GL_INVALID_VALUE},
      {"bufferSubData past the end",
       [&](WebGLContext& gl, WebGLContext&) { gl.bufferSubData(GL_ARRAY_BUFFER, 8, bytes, 12); }, GL_INVALID_VALUE},
      {"bufferSubData at a negative offset",
       [&](WebGLContext& gl, WebGLContext&) { gl.bufferSubData(GL_ARRAY_BUFFER, -4, bytes, 4); }, GL_INVALID_VALUE},
      {"bufferSubData without an element buffer",
       [&](WebGLContext& gl, WebGLContext&) { gl.bufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, bytes, 4); },
       GL_INVALID_OPERATION},
      {"a draw mode of no kind", [](WebGLContext& gl, WebGLContext&) { gl.drawArrays(0x0010, 0, 3); },
       GL_INVALID_ENUM},
      {"a draw without a program", [](WebGLContext& gl, WebGLContext&) { gl.drawArrays(GL_TRIANGLES, 0, 3); },
       GL_INVALID_OPERATION},
      {"a negative first vertex", [](WebGLContext& gl, WebGLContext&) { gl.drawArrays(GL_TRIANGLES, -1, 3); },
       GL_INVALID_VALUE},
      {"indices of a 32-bit type",
       [](WebGLContext& gl, WebGLContext&) { gl.drawElements(GL_TRIANGLES, 3, GL_UNSIGNED_INT, 0); },
       GL_INVALID_ENUM},
      {"a 16-bit index at an odd offset",
       [](WebGLContext& gl, WebGLContext&) { gl.drawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 1); },
       GL_INVALID_OPERATION},
      {"an offset pointer without a buffer",
       [](WebGLContext& gl, WebGLContext&) {
         gl.bindBuffer(GL_ARRAY_BUFFER, nullptr);
         gl.vertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, 16);
       },
       GL_INVALID_OPERATION},
      {"a negative attribute offset",
       [](WebGLContext& gl, WebGLContext&) { gl.vertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, -4); },
       GL_INVALID_VALUE},
      {"an upload from an array too short",
       [&](WebGLContext& gl, WebGLContext&) {
         gl.texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes, 63);
       },
       GL_INVALID_OPERATION},
      {"an upload whose rows are padded past the array",
       [&](WebGLContext& gl, WebGLContext&) {
         // Three rows of 9 RGB bytes, padded to 12 but the last: 33 bytes.
         gl.texImage2D(GL_TEXTURE_2D, 0, GL_RGB, 3, 3, 0, GL_RGB, GL_UNSIGNED_BYTE, bytes, 32);
       },
       GL_INVALID_OPERATION},
      {"a sized internal format",
       [](WebGLContext& gl, WebGLContext&) {
         gl.texImage2D(GL_TEXTURE_2D, 0, 0x8058 /* RGBA8 */, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, 0);
       },
       GL_INVALID_ENUM},
      {"an internal format other than the format",
       [](WebGLContext& gl, WebGLContext&) {
         gl.texImage2D(GL_TEXTURE_2D, 0, GL_RGB, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, 0);
       },
       GL_INVALID_OPERATION},
      {"a negative width",
       [](WebGLContext& gl, WebGLContext&) {
         gl.texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, -1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, 0);
       },
       GL_INVALID_VALUE},
      {"an upload without a texture of the page",
       [](WebGLContext& gl, WebGLContext&) {
         gl.bindTexture(GL_TEXTURE_2D, nullptr);
         gl.texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, 0);
       },
       GL_INVALID_OPERATION},
      {"texSubImage2D without pixels",
       [](WebGLContext& gl, WebGLContext&) {
         gl.texSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, 0);
       },
       GL_INVALID_OPERATION},
      {"an alignment of 3", [](WebGLContext& gl, WebGLContext&) { gl.pixelStorei(GL_UNPACK_ALIGNMENT, 3); },
       GL_INVALID_VALUE},
      {"a row length of a later version",
       [](WebGLContext& gl, WebGLContext&) { gl.pixelStorei(0x0CF2 /* UNPACK_ROW_LENGTH */, 64); }, GL_INVALID_ENUM},
      {"a read-back into an array too short",
       [](WebGLContext& gl, WebGLContext&) {
         uint8_t pixel[3] = {};
         gl.readPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel, 3);
       },
       GL_INVALID_OPERATION},
      {"a read-back of a negative size",
       [](WebGLContext& gl, WebGLContext&) { gl.readPixels(0, 0, -1, 1, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, 0); },
       GL_INVALID_VALUE},
      {"a deleted buffer's data",
       [&](WebGLContext& gl, WebGLContext&) {
         WebGLObject buffer = gl.create(WebGLObjectKind::BUFFER);
         gl.bindBuffer(GL_ARRAY_BUFFER, &buffer);
         gl.bufferData(GL_ARRAY_BUFFER, 16, bytes, GL_STATIC_DRAW);
         gl.remove(WebGLObjectKind::BUFFER, &buffer);
         gl.bufferSubData(GL_ARRAY_BUFFER, 0, bytes, 4);
       },
       GL_INVALID_OPERATION},
      {"a buffer of another context",
       [](WebGLContext& gl, WebGLContext& other) {
         WebGLObject foreign = other.create(WebGLObjectKind::BUFFER);
         gl.bindBuffer(GL_ARRAY_BUFFER, &foreign);
         other.remove(WebGLObjectKind::BUFFER, &foreign);
       },
       GL_INVALID_OPERATION},
      {"a texture of another context",
       [](WebGLContext& gl, WebGLContext& other) {
         WebGLObject foreign = other.create(WebGLObjectKind::TEXTURE);
         gl.framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, &foreign, 0);
         other.remove(WebGLObjectKind::TEXTURE, &foreign);
       },
       GL_INVALID_OPERATION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WebGLContext gl;
    WebGLContext other;
    WebGLObject buffer = gl.create(WebGLObjectKind::BUFFER);
    gl.bindBuffer(GL_ARRAY_BUFFER, &buffer);
    gl.bufferData(GL_ARRAY_BUFFER, 16, bytes, GL_STATIC_DRAW);
    WebGLObject texture = gl.create(WebGLObjectKind::TEXTURE);
    gl.bindTexture(GL_TEXTURE_2D, &texture);
    ASSERT_EQ(gl.getError(), static_cast<GLenum>(GL_NO_ERROR));
    c.call(gl, other);
    EXPECT_EQ(gl.getError(), c.error);
    EXPECT_EQ(gl.getError(), static_cast<GLenum>(GL_NO_ERROR)) << "OpenGL ES raised nothing itself";
    EXPECT_EQ(other.getError(), static_cast<GLenum>(GL_NO_ERROR)) << "the other context saw nothing";
    gl.remove(WebGLObjectKind::BUFFER, &buffer);
    gl.remove(WebGLObjectKind::TEXTURE, &texture);
  }
}

TEST_F(WebGLContextGLTest, DrawsAreCheckedAgainstTheBuffersTheProgramReads) {
  WebGLContext& gl = *context;
  WebGLObject program = linkedProgram(gl);
  gl.useProgram(&program);
  // Three vec4 vertices: 48 bytes.
  std::vector<float> vertices(12, 0.0f);
  WebGLObject buffer = gl.create(WebGLObjectKind::BUFFER);
  gl.bindBuffer(GL_ARRAY_BUFFER, &buffer);
  gl.bufferData(GL_ARRAY_BUFFER, 48, vertices.data(), GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  gl.vertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, 0);
  gl.drawArrays(GL_TRIANGLES, 0, 3);
  EXPECT_EQ(gl.getError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_TRUE(gl.hasDrawnThisFrame());
  gl.drawArrays(GL_TRIANGLES, 1, 3);
  EXPECT_EQ(gl.getError(), static_cast<GLenum>(GL_INVALID_OPERATION)) << "a fourth vertex past the buffer";

  // Indices are read from the copy the context keeps: index 3 is past the
  // three vertices, and a later bufferSubData changes what is checked.
  const uint16_t indices[] = {0, 1, 3};
  WebGLObject elements = gl.create(WebGLObjectKind::BUFFER);
  gl.bindBuffer(GL_ELEMENT_ARRAY_BUFFER, &elements);
  gl.bufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
  gl.drawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 0);
  EXPECT_EQ(gl.getError(), static_cast<GLenum>(GL_INVALID_OPERATION)) << "index 3";
  const uint16_t inRange = 2;
  gl.bufferSubData(GL_ELEMENT_ARRAY_BUFFER, 4, &inRange, sizeof inRange);
  gl.drawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 0);
  EXPECT_EQ(gl.getError(), static_cast<GLenum>(GL_NO_ERROR));
  gl.drawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 2);
  EXPECT_EQ(gl.getError(), static_cast<GLenum>(GL_INVALID_OPERATION)) << "indices past the element buffer";
  glDisableVertexAttribArray(0);
}

// The deleted and foreign objects: deleting twice deletes once; another
// context can neither delete nor ask about an object; what the holder
// releases after its context ended is still deleted.
// A draw of more vertices than one piece asks the deadline check after each
// piece it drew and drops the rest once the check answers true; a draw of
// one piece never asks; a fan, which cannot be cut, is refused past its
// bound. Each draw here reads one constant attribute, so it is as long as
// its count makes it: a draw that did not stop would take minutes.
TEST_F(WebGLContextGLTest, ALongDrawStopsAtTheDeadline) {
  WebGLContext& gl = *context;
  WebGLObject program = linkedProgram(gl);
  gl.useProgram(&program);
  glDisableVertexAttribArray(0);
  glVertexAttrib4f(0, 0.0f, 0.0f, 0.0f, 1.0f);
  const GLsizei most = 2147483647;
  struct Case {
    const char* name;
    GLenum mode;
    GLsizei count;
    int pastDeadlineFromCall;  // 0: never
    int expectedCalls;
    GLenum expectedError;
  };
  const Case cases[] = {
      {"triangles, past the deadline after the first piece", GL_TRIANGLES, most, 1, 1, GL_NO_ERROR},
      {"points, past it after the third", GL_POINTS, most, 3, 3, GL_NO_ERROR},
      {"a triangle strip, past it after the second", GL_TRIANGLE_STRIP, most, 2, 2, GL_NO_ERROR},
      {"lines of one piece never ask", GL_LINES, static_cast<GLsizei>(WebGLContext::SPLIT_VERTICES), 1, 0,
       GL_NO_ERROR},
      {"a fan past its bound is refused", GL_TRIANGLE_FAN,
       static_cast<GLsizei>(WebGLContext::MAX_UNCUT_VERTICES + 1), 1, 0, GL_OUT_OF_MEMORY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int calls = 0;
    gl.setDeadlineCheck([&calls, &c] { return ++calls >= c.pastDeadlineFromCall; });
    gl.drawArrays(c.mode, 0, c.count);
    EXPECT_EQ(calls, c.expectedCalls);
    EXPECT_EQ(gl.getError(), c.expectedError);
  }
  gl.setDeadlineCheck(nullptr);
}

TEST_F(WebGLContextGLTest, ObjectsAreDeletedOnceAndOnlyByTheirOwnContext) {
  WebGLContext& gl = *context;
  WebGLContext other;
  EXPECT_NE(gl.getId(), other.getId());
  WebGLObject texture = gl.create(WebGLObjectKind::TEXTURE);
  gl.bindTexture(GL_TEXTURE_2D, &texture);
  ASSERT_NE(texture.name, 0u);
  EXPECT_EQ(texture.context, gl.getId());
  EXPECT_EQ(gl.liveCount(WebGLObjectKind::TEXTURE), 1u);
  EXPECT_EQ(other.liveCount(WebGLObjectKind::TEXTURE), 0u);
  EXPECT_TRUE(gl.isObject(WebGLObjectKind::TEXTURE, &texture));
  EXPECT_FALSE(other.isObject(WebGLObjectKind::TEXTURE, &texture));
  EXPECT_EQ(other.getError(), static_cast<GLenum>(GL_NO_ERROR)) << "is* raises nothing";

  other.remove(WebGLObjectKind::TEXTURE, &texture);
  EXPECT_EQ(other.getError(), static_cast<GLenum>(GL_INVALID_OPERATION));
  EXPECT_TRUE(glIsTexture(texture.name)) << "another context deletes nothing";

  const GLuint name = texture.name;
  gl.remove(WebGLObjectKind::TEXTURE, &texture);
  EXPECT_EQ(texture.name, 0u);
  EXPECT_FALSE(glIsTexture(name));
  EXPECT_EQ(gl.liveCount(WebGLObjectKind::TEXTURE), 0u);
  EXPECT_FALSE(gl.isObject(WebGLObjectKind::TEXTURE, &texture));
  gl.remove(WebGLObjectKind::TEXTURE, &texture);
  EXPECT_EQ(gl.getError(), static_cast<GLenum>(GL_NO_ERROR)) << "a deleted object deletes nothing again";

  // A holder that outlives its context.
  std::unique_ptr<WebGLContext> shortLived(new WebGLContext());
  WebGLObject buffer = shortLived->create(WebGLObjectKind::BUFFER);
  shortLived->bindBuffer(GL_ARRAY_BUFFER, &buffer);
  shortLived.reset();
  EXPECT_EQ(WebGLContext::find(buffer.context), nullptr);
  WebGLContext::releaseObject(WebGLObjectKind::BUFFER, buffer);
  EXPECT_FALSE(glIsBuffer(buffer.name));
  // A holder whose object names another's GL object never deletes it.
  WebGLObject shader = gl.createShader(GL_VERTEX_SHADER);
  WebGLObject borrowed = shader;
  borrowed.owned = false;
  WebGLContext::releaseObject(WebGLObjectKind::SHADER, borrowed);
  EXPECT_TRUE(glIsShader(shader.name));
  WebGLContext::releaseObject(WebGLObjectKind::SHADER, shader);
  EXPECT_FALSE(glIsShader(shader.name));
  EXPECT_EQ(gl.liveCount(WebGLObjectKind::SHADER), 0u);
}

// Shader sources and logs come back whole, however long; another
// context's shader gives nothing and INVALID_OPERATION.
TEST_F(WebGLContextGLTest, ShaderSourcesComeBackWhole) {
  WebGLContext& gl = *context;
  WebGLObject shader = gl.createShader(GL_FRAGMENT_SHADER);
  const std::string source = "// " + std::string(12000, 'x') + "\nprecision mediump float;\nvoid main() { wrong; }\n";
  gl.shaderSource(&shader, source);
  EXPECT_EQ(gl.getShaderSource(&shader), source);
  gl.compileShader(&shader);
  EXPECT_NE(gl.getShaderInfoLog(&shader), "") << "the compiler's complaint";
  EXPECT_EQ(gl.getError(), static_cast<GLenum>(GL_NO_ERROR));
  WebGLContext other;
  EXPECT_EQ(other.getShaderSource(&shader), "");
  EXPECT_EQ(other.getError(), static_cast<GLenum>(GL_INVALID_OPERATION));
  gl.remove(WebGLObjectKind::SHADER, &shader);
}

// The tables of two contexts alive at once: the sizes one context recorded
// are not the other's, nor are its errors or its unpack settings.
TEST_F(WebGLContextGLTest, TwoContextsKeepSeparateTables) {
  WebGLContext first;
  WebGLContext second;
  const uint8_t bytes[32] = {};
  WebGLObject buffer = first.create(WebGLObjectKind::BUFFER);
  first.bindBuffer(GL_ARRAY_BUFFER, &buffer);
  first.bufferData(GL_ARRAY_BUFFER, 32, bytes, GL_STATIC_DRAW);
  first.pixelStorei(UNPACK_FLIP_Y_WEBGL, 1);
  first.synthesizeError(GL_INVALID_VALUE);
  // The GL binding is shared, the record of its size is not: the second
  // context knows no size for a buffer it never filled.
  second.bufferSubData(GL_ARRAY_BUFFER, 0, bytes, 4);
  EXPECT_EQ(second.getError(), static_cast<GLenum>(GL_INVALID_VALUE));
  EXPECT_EQ(second.getError(), static_cast<GLenum>(GL_NO_ERROR));
  first.bufferSubData(GL_ARRAY_BUFFER, 16, bytes, 16);
  EXPECT_EQ(first.getError(), static_cast<GLenum>(GL_INVALID_VALUE)) << "its own earlier error";
  EXPECT_EQ(first.getError(), static_cast<GLenum>(GL_NO_ERROR)) << "the upload fitted";
  EXPECT_EQ(first.getResources().bufferSize(buffer.name), 32);
  EXPECT_EQ(second.getResources().bufferSize(buffer.name), 0);
  EXPECT_TRUE(first.isUnpackFlipY());
  EXPECT_FALSE(second.isUnpackFlipY());
  first.remove(WebGLObjectKind::BUFFER, &buffer);
}

// A 1 x 2 RGBA upload: the rows as given, reversed, premultiplied, and both
// (premultiplied by the project's one rounding rule).
TEST_F(WebGLContextGLTest, ArrayUploadsApplyFlipYAndPremultiplication) {
  const uint8_t rows[8] = {200, 100, 50, 128, 10, 20, 30, 255};
  const uint8_t premultipliedFirst[4] = {premultipliedChannel(200, 128), premultipliedChannel(100, 128),
                                         premultipliedChannel(50, 128), 128};
  struct Case {
    bool flipY;
    bool premultiply;
    std::vector<uint8_t> expected;
  };
  const Case cases[] = {
      {false, false, {200, 100, 50, 128, 10, 20, 30, 255}},
      {true, false, {10, 20, 30, 255, 200, 100, 50, 128}},
      {false,
       true,
       {premultipliedFirst[0], premultipliedFirst[1], premultipliedFirst[2], 128, 10, 20, 30, 255}},
      {true,
       true,
       {10, 20, 30, 255, premultipliedFirst[0], premultipliedFirst[1], premultipliedFirst[2], 128}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.flipY ? "flipped" : "as given") + (c.premultiply ? ", premultiplied" : ""));
    WebGLContext gl;
    gl.pixelStorei(UNPACK_FLIP_Y_WEBGL, c.flipY);
    gl.pixelStorei(UNPACK_PREMULTIPLY_ALPHA_WEBGL, c.premultiply);
    WebGLObject texture = gl.create(WebGLObjectKind::TEXTURE);
    gl.bindTexture(GL_TEXTURE_2D, &texture);
    gl.texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, rows, sizeof rows);
    ASSERT_EQ(gl.getError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(readTextureRows(texture.name, 1, 2), c.expected);
    // The page's array is left as it was.
    EXPECT_EQ(rows[0], 200);
    // A sub-image of the lower row only: one row, nothing to flip.
    gl.texSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rows + 4, 4);
    EXPECT_EQ(gl.getError(), static_cast<GLenum>(GL_NO_ERROR));
    const std::vector<uint8_t> after = readTextureRows(texture.name, 1, 2);
    EXPECT_EQ(std::vector<uint8_t>(after.begin(), after.begin() + 4), std::vector<uint8_t>(rows + 4, rows + 8));
    gl.remove(WebGLObjectKind::TEXTURE, &texture);
  }
}

// An image source (straight RGBA, 1 x 2) converted for the upload: RGB
// drops alpha, the flags apply, and the format of another kind becomes RGBA.
TEST_F(WebGLContextGLTest, ImageUploadsConvertToTheRequestedFormatWithTheFlags) {
  auto image = []() {
    std::unique_ptr<uint8_t[]> pixels(new uint8_t[8]{200, 100, 50, 128, 10, 20, 30, 255});
    std::unique_ptr<Image> result(new Image());
    result->setRawData(std::move(pixels), 1, 2, true, false);
    return result;
  };
  WebGLContext& gl = *context;
  WebGLObject texture = gl.create(WebGLObjectKind::TEXTURE);
  gl.bindTexture(GL_TEXTURE_2D, &texture);

  std::unique_ptr<Image> plain = image();
  ASSERT_TRUE(gl.texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, *plain));
  EXPECT_EQ(readTextureRows(texture.name, 1, 2), (std::vector<uint8_t>{200, 100, 50, 128, 10, 20, 30, 255}));

  gl.pixelStorei(UNPACK_FLIP_Y_WEBGL, 1);
  gl.pixelStorei(UNPACK_PREMULTIPLY_ALPHA_WEBGL, 1);
  std::unique_ptr<Image> flipped = image();
  ASSERT_TRUE(gl.texImage2D(GL_TEXTURE_2D, 0, GL_RGB, *flipped));
  EXPECT_EQ(readTextureRows(texture.name, 1, 2),
            (std::vector<uint8_t>{10, 20, 30, 255, premultipliedChannel(200, 128), premultipliedChannel(100, 128),
                                  premultipliedChannel(50, 128), 255}));

  std::unique_ptr<Image> luminance = image();
  gl.pixelStorei(UNPACK_FLIP_Y_WEBGL, 0);
  gl.pixelStorei(UNPACK_PREMULTIPLY_ALPHA_WEBGL, 0);
  ASSERT_TRUE(gl.texImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, *luminance));
  EXPECT_EQ(readTextureRows(texture.name, 1, 2), (std::vector<uint8_t>{200, 100, 50, 128, 10, 20, 30, 255}));

  std::unique_ptr<Image> bad = image();
  EXPECT_FALSE(gl.texImage2D(GL_TEXTURE_CUBE_MAP, 0, GL_RGBA, *bad));
  EXPECT_EQ(gl.getError(), static_cast<GLenum>(GL_INVALID_ENUM));
  EXPECT_EQ(gl.getError(), static_cast<GLenum>(GL_NO_ERROR));
  gl.remove(WebGLObjectKind::TEXTURE, &texture);
}

// A DEPTH_STENCIL renderbuffer attached at DEPTH_STENCIL_ATTACHMENT gives
// the framebuffer depth and 8 stencil bits either way; the emulated
// companion goes when its renderbuffer is detached, given other storage or
// deleted.
TEST_F(WebGLContextGLTest, DepthStencilAttachmentsWithAndWithoutPackedStorage) {
  WebGLContext& gl = *context;
  const bool packedThere = gl.hasPackedDepthStencil();
  for (bool packed : {true, false}) {
    if (packed && !packedThere) continue;
    SCOPED_TRACE(packed ? "packed" : "emulated");
    gl.setPackedDepthStencil(packed);
    WebGLObject framebuffer = gl.create(WebGLObjectKind::FRAMEBUFFER);
    gl.bindFramebuffer(GL_FRAMEBUFFER, &framebuffer);
    WebGLObject renderbuffer = gl.create(WebGLObjectKind::RENDERBUFFER);
    gl.bindRenderbuffer(GL_RENDERBUFFER, &renderbuffer);
    gl.renderbufferStorage(GL_RENDERBUFFER, DEPTH_STENCIL, 4, 4);
    gl.framebufferRenderbuffer(GL_FRAMEBUFFER, DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, &renderbuffer);
    ASSERT_EQ(gl.getError(), static_cast<GLenum>(GL_NO_ERROR));

    GLint depthName = 0, stencilName = 0, stencilBits = 0, bound = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                          &depthName);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &stencilName);
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(depthName), renderbuffer.name);
    EXPECT_EQ(static_cast<GLuint>(bound), renderbuffer.name) << "the page's renderbuffer stays bound";
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(stencilName));
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_STENCIL_SIZE, &stencilBits);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer.name);
    EXPECT_EQ(stencilBits, 8);
    const GLuint companion = gl.stencilCompanion(renderbuffer.name);
    if (packed) {
      EXPECT_EQ(stencilName, depthName);
      EXPECT_EQ(companion, 0u);
    } else {
      ASSERT_NE(companion, 0u);
      EXPECT_EQ(static_cast<GLuint>(stencilName), companion);
      // Detaching detaches both.
      gl.framebufferRenderbuffer(GL_FRAMEBUFFER, DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, nullptr);
      glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT,
                                            GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &stencilName);
      EXPECT_EQ(stencilName, 0);
      // Storage of another kind drops the companion.
      gl.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, 4, 4);
      EXPECT_EQ(gl.stencilCompanion(renderbuffer.name), 0u);
      EXPECT_FALSE(glIsRenderbuffer(companion));
      // Deleting the renderbuffer deletes a new companion.
      gl.renderbufferStorage(GL_RENDERBUFFER, DEPTH_STENCIL, 4, 4);
      const GLuint second = gl.stencilCompanion(renderbuffer.name);
      ASSERT_NE(second, 0u);
      gl.remove(WebGLObjectKind::RENDERBUFFER, &renderbuffer);
      EXPECT_FALSE(glIsRenderbuffer(second));
    }
    // Storage refused by OpenGL ES (no renderbuffer bound) makes no
    // companion and leaves OpenGL ES's error.
    gl.bindRenderbuffer(GL_RENDERBUFFER, nullptr);
    gl.renderbufferStorage(GL_RENDERBUFFER, DEPTH_STENCIL, 4, 4);
    EXPECT_EQ(gl.getError(), static_cast<GLenum>(GL_INVALID_OPERATION));
    EXPECT_EQ(gl.stencilCompanion(0), 0u);
    gl.remove(WebGLObjectKind::RENDERBUFFER, &renderbuffer);
    gl.remove(WebGLObjectKind::FRAMEBUFFER, &framebuffer);
    EXPECT_EQ(gl.getError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// Framebuffer 0 of a context is its drawing buffer; a pending frame clear
// clears it with neutral masks, once, unless the context preserves it.
TEST_F(WebGLContextGLTest, ThePendingFrameClearClearsTheDrawingBufferOnce) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  GLuint drawing = 0;
  glGenFramebuffers(1, &drawing);
  glBindFramebuffer(GL_FRAMEBUFFER, drawing);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);

  for (GLbitfield mask : {static_cast<GLbitfield>(GL_COLOR_BUFFER_BIT), static_cast<GLbitfield>(0)}) {
    SCOPED_TRACE(mask != 0 ? "cleared each frame" : "preserved");
    WebGLContext gl;
    gl.setDrawingBuffer(drawing, mask);
    gl.bindFramebuffer(GL_FRAMEBUFFER, nullptr);
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), drawing);
    glClearColor(1, 0, 0, 1);
    gl.clear(GL_COLOR_BUFFER_BIT);
    EXPECT_TRUE(gl.hasDrawnThisFrame());
    // The page's masks do not hold back the frame clear.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    gl.setFrameClearPending(true);
    gl.clearDrawingBufferIfPending();
    EXPECT_FALSE(gl.isFrameClearPending());
    const std::vector<uint8_t> expected =
        mask != 0 ? std::vector<uint8_t>(16, 0) : std::vector<uint8_t>{255, 0, 0, 255, 255, 0, 0, 255,
                                                                       255, 0, 0, 255, 255, 0, 0, 255};
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    EXPECT_EQ(readTextureRows(texture, 2, 2), expected);
  }
  glDeleteFramebuffers(1, &drawing);
  glDeleteTextures(1, &texture);
}

}  // namespace
}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo
