// The WebGL queries over a headless GL context, without a script engine:
// which names each query knows and the kind of its answer, the values WebGL
// adds (unpack settings, DEPTH_STENCIL renderbuffers), objects of another
// context or deleted, uniforms by type, and the drawing-buffer read-back.
#include "tarvo/graphics/gles2/WebGLQueries.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gl/GLTest.h"
#include "tarvo/Image.h"
#include "tarvo/graphics/gles2/WebGLEnums.h"

namespace tarvo {
namespace graphics {
namespace gles2 {
namespace {

using tarvo::testing::GLTest;
using Kind = WebGLValue::Kind;

// Checks the answers of WebGLQueries against a real WebGLContext. The fixture builds a new context
// for a test and wraps it in a short-lived WebGLQueries on demand; a test sets state through the
// context, asks a query and inspects the WebGLValue that returns. The value's kind tells which
// field carries the answer: number for numbers and booleans, text for strings, elements for
// arrays. Errors gather in the context and in OpenGL ES, so tests drain them with getError() after
// the calls they judge; an error left behind would be blamed on a later check.
const char* kindName(Kind kind) {
  // The switch has no default case, so a compiler that warns about unhandled enumerators can point
  // out a Kind added later. The text is used in failure messages, not in comparisons.
  switch (kind) {
    case Kind::NONE:
      return "null";
    case Kind::UNDEFINED:
      return "undefined";
    case Kind::BOOLEAN:
      return "boolean";
    case Kind::NUMBER:
      return "number";
    case Kind::STRING:
      return "string";
    case Kind::FLOAT32_ARRAY:
      return "Float32Array";
    case Kind::INT32_ARRAY:
      return "Int32Array";
    case Kind::UINT8_ARRAY:
      return "Uint8Array";
    case Kind::BOOLEAN_ARRAY:
      return "boolean array";
  }
  return "?";
}

::testing::AssertionResult isKind(const WebGLValue& value, Kind kind, size_t count = 0) {
  // The kind is judged before the length, so a wrong kind is reported as such and not as a
  // puzzling element count.
  if (value.kind != kind) {
    return ::testing::AssertionFailure() << "a " << kindName(value.kind) << ", expected a " << kindName(kind);
  }
  // With the default count of 0, a null, number, boolean or string must carry no elements at all.
  // Arrays state their length: VIEWPORT, for example, passes as INT32_ARRAY with 4 and fails with
  // 3.
  if (value.elements.size() != count) {
    return ::testing::AssertionFailure() << value.elements.size() << " elements, expected " << count;
  }
  return ::testing::AssertionSuccess();
}

// Fixture that owns one WebGLContext for the length of a test. Tests that need a foreign context
// create a second one locally, over the same GL context.
class WebGLQueriesGLTest : public GLTest {
 protected:
  WebGLQueriesGLTest() : GLTest(8, 8) {}

  void SetUp() override {
    // The base set-up has to come first: readExtensions() and the error loop below need a GL
    // context to talk to.
    GLTest::SetUp();
    gl.reset(new WebGLContext());
    gl->readExtensions();
    // Nothing left over from the fixture's set-up.
    while (glGetError() != GL_NO_ERROR) {
    }
  }
  void TearDown() override {
    // The context is destroyed before the base tear-down, the reverse of SetUp, so whatever GL
    // work its destructor does still has the base fixture's GL context.
    gl.reset();
    GLTest::TearDown();
  }

  // Returns a fresh object on each call, so state that a test sets between two queries must be
  // found in the context or in OpenGL ES, not in an earlier WebGLQueries.
  WebGLQueries queries() { return WebGLQueries(*gl); }

  // A linked program of the two shader sources; its shaders stay attached.
  WebGLObject program(WebGLContext& context, const char* vertex, const char* fragment) {
    // The context is a parameter so that a test can also build programs that belong to another
    // context.
    WebGLObject made = context.create(WebGLObjectKind::PROGRAM);
    for (auto source : {std::make_pair(GL_VERTEX_SHADER, vertex), std::make_pair(GL_FRAGMENT_SHADER, fragment)}) {
      // This handle is gone after the iteration, while the GL shader lives on attached to the
      // program. Tests that need the shaders get them back through getAttachedShaders().
      WebGLObject shader = context.createShader(source.first);
      context.shaderSource(&shader, source.second);
      context.compileShader(&shader);
      context.attachShader(&made, &shader);
    }
    context.linkProgram(&made);
    return made;
  }
  // The smallest program the tests use: one active attribute, p, and no uniforms. Other tests
  // count on this, expecting ACTIVE_ATTRIBUTES to be 1 and both attribute index 1 and uniform
  // index 0 to be out of range.
  WebGLObject simpleProgram(WebGLContext& context) {
    return program(context, "attribute vec4 p; void main() { gl_Position = p; }",
                   "precision mediump float; void main() { gl_FragColor = vec4(1.0); }");
  }

  std::unique_ptr<WebGLContext> gl;
};

TEST_F(WebGLQueriesGLTest, EachParameterNameAnswersItsKind) {
  struct Row {
    GLenum name;
    const char* label;
    Kind kind;
    // Expected length of the elements array; 0 for the kinds that are not arrays.
    size_t count;
  };
  const Row rows[] = {
      {GL_LINE_WIDTH, "LINE_WIDTH", Kind::NUMBER, 0},
      {GL_DEPTH_CLEAR_VALUE, "DEPTH_CLEAR_VALUE", Kind::NUMBER, 0},
      {GL_BLEND, "BLEND", Kind::BOOLEAN, 0},
      {GL_DEPTH_WRITEMASK, "DEPTH_WRITEMASK", Kind::BOOLEAN, 0},
      {GL_SHADER_COMPILER, "SHADER_COMPILER", Kind::BOOLEAN, 0},
      {GL_DEPTH_RANGE, "DEPTH_RANGE", Kind::FLOAT32_ARRAY, 2},
      {GL_ALIASED_POINT_SIZE_RANGE, "ALIASED_POINT_SIZE_RANGE", Kind::FLOAT32_ARRAY, 2},
      {GL_COLOR_CLEAR_VALUE, "COLOR_CLEAR_VALUE", Kind::FLOAT32_ARRAY, 4},
      {GL_BLEND_COLOR, "BLEND_COLOR", Kind::FLOAT32_ARRAY, 4},
      {GL_VIEWPORT, "VIEWPORT", Kind::INT32_ARRAY, 4},
      {GL_SCISSOR_BOX, "SCISSOR_BOX", Kind::INT32_ARRAY, 4},
      {GL_MAX_VIEWPORT_DIMS, "MAX_VIEWPORT_DIMS", Kind::INT32_ARRAY, 2},
      {GL_COLOR_WRITEMASK, "COLOR_WRITEMASK", Kind::UINT8_ARRAY, 4},
      {GL_VENDOR, "VENDOR", Kind::STRING, 0},
      {GL_RENDERER, "RENDERER", Kind::STRING, 0},
      {GL_MAX_TEXTURE_SIZE, "MAX_TEXTURE_SIZE", Kind::NUMBER, 0},
      {GL_STENCIL_BACK_WRITEMASK, "STENCIL_BACK_WRITEMASK", Kind::NUMBER, 0},
      {GL_IMPLEMENTATION_COLOR_READ_FORMAT, "IMPLEMENTATION_COLOR_READ_FORMAT", Kind::NUMBER, 0},
      {GL_CURRENT_PROGRAM, "CURRENT_PROGRAM", Kind::NUMBER, 0},
      {GL_TEXTURE_BINDING_CUBE_MAP, "TEXTURE_BINDING_CUBE_MAP", Kind::NUMBER, 0},
      {webgl::UNPACK_FLIP_Y_WEBGL, "UNPACK_FLIP_Y_WEBGL", Kind::BOOLEAN, 0},
      {webgl::UNPACK_PREMULTIPLY_ALPHA_WEBGL, "UNPACK_PREMULTIPLY_ALPHA_WEBGL", Kind::BOOLEAN, 0},
      {webgl::UNPACK_COLORSPACE_CONVERSION_WEBGL, "UNPACK_COLORSPACE_CONVERSION_WEBGL", Kind::NUMBER, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_TRUE(isKind(queries().getParameter(row.name), row.kind, row.count));
    // Checked inside the loop so that an error is reported under the label of the name that raised
    // it.
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  const WebGLValue version = queries().getParameter(GL_VERSION);
  // rfind with position 0 can match at index 0 or not at all, which makes this a prefix test. The
  // text after the parenthesis is left unchecked.
  EXPECT_EQ(version.text.rfind("WebGL 1.0 (", 0), 0u) << version.text;
  const WebGLValue glsl = queries().getParameter(GL_SHADING_LANGUAGE_VERSION);
  EXPECT_EQ(glsl.text.rfind("WebGL GLSL ES 1.0 (", 0), 0u) << glsl.text;
  EXPECT_EQ(queries().getParameter(webgl::UNPACK_COLORSPACE_CONVERSION_WEBGL).number, webgl::BROWSER_DEFAULT_WEBGL);
}

// Names of no kind, names of a later OpenGL ES, and extension names without
// their extension: null, INVALID_ENUM, and OpenGL ES is not asked.
TEST_F(WebGLQueriesGLTest, ParameterNamesOutsideWebGLAreRefused) {
  struct Row {
    GLenum name;
    const char* label;
  };
  // EXTENSIONS differs from its neighbours: it is a valid OpenGL ES 2 name, for glGetString, yet
  // getParameter must refuse it too.
  std::vector<Row> rows = {{0x1234, "no name"},
                           {0x0D02, "PACK_ROW_LENGTH"},
                           {0x8CAA, "READ_FRAMEBUFFER_BINDING"},
                           {GL_EXTENSIONS, "EXTENSIONS"}};
  // Where the context offers the extension, its name is a valid question, so the row is added just
  // for contexts without it. The number of rows therefore depends on the driver.
  if (!gl->offers("EXT_texture_filter_anisotropic")) {
    rows.push_back({GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, "MAX_TEXTURE_MAX_ANISOTROPY_EXT"});
  }
  if (!gl->offers("OES_vertex_array_object")) rows.push_back({0x85B5, "VERTEX_ARRAY_BINDING_OES"});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_TRUE(isKind(queries().getParameter(row.name), Kind::NONE));
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_ENUM));
    // getError() hands out the context's own queued codes before it asks OpenGL ES. Had the name
    // been passed on as well, OpenGL ES would have raised its own INVALID_ENUM and this second
    // call would return it.
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR)) << "OpenGL ES was asked";
  }
}

TEST_F(WebGLQueriesGLTest, ParametersReadTheStateThePageSet) {
  gl->pixelStorei(webgl::UNPACK_FLIP_Y_WEBGL, 1);
  gl->viewport(1, 2, 3, 4);
  // Alternating values make a swapped or shifted channel visible, as do the four different
  // viewport numbers above.
  gl->colorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
  // 0.25 and 0.75 are exact in binary, so the values can be compared with == after the trip
  // through float to double.
  gl->depthRange(0.25f, 0.75f);
  gl->enable(GL_DEPTH_TEST);
  // A boolean answer is carried in number as 1 or 0; its kind is what sets it apart from a plain
  // number.
  EXPECT_EQ(queries().getParameter(webgl::UNPACK_FLIP_Y_WEBGL).number, 1);
  EXPECT_EQ(queries().getParameter(webgl::UNPACK_PREMULTIPLY_ALPHA_WEBGL).number, 0);
  EXPECT_EQ(queries().getParameter(GL_VIEWPORT).elements, (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(queries().getParameter(GL_COLOR_WRITEMASK).elements, (std::vector<double>{1, 0, 1, 0}));
  EXPECT_EQ(queries().getParameter(GL_DEPTH_RANGE).elements, (std::vector<double>{0.25, 0.75}));
  EXPECT_TRUE(isKind(queries().getParameter(GL_DEPTH_TEST), Kind::BOOLEAN));
  EXPECT_EQ(queries().getParameter(GL_DEPTH_TEST).number, 1);
  EXPECT_TRUE(gl->isEnabled(GL_DEPTH_TEST));
  EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A later OpenGL ES lists compressed formats (ETC2 and others) that WebGL 1
// refuses in its uploads; the page is offered only what it can upload, and
// the count agrees with the list.
TEST_F(WebGLQueriesGLTest, CompressedFormatsAreThoseTheContextTakes) {
  const WebGLValue formats = queries().getParameter(GL_COMPRESSED_TEXTURE_FORMATS);
  // The expected count is the value's own length, so this checks the kind alone. An empty list is
  // a valid answer, and the next check then wants a count of 0.
  ASSERT_TRUE(isKind(formats, Kind::INT32_ARRAY, formats.elements.size()));
  EXPECT_EQ(queries().getParameter(GL_NUM_COMPRESSED_TEXTURE_FORMATS).number,
            static_cast<double>(formats.elements.size()));
  for (double format : formats.elements) {
    EXPECT_TRUE(webgl::isCompressedTextureFormat(*gl, static_cast<GLenum>(format))) << "format " << format;
  }
  EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));
}

// What the page asked for is DEPTH_STENCIL, whether the storage is packed
// or a depth renderbuffer with a stencil companion.
TEST_F(WebGLQueriesGLTest, DepthStencilRenderbuffersAnswerAsDepthStencil) {
  for (bool packed : {true, false}) {
    SCOPED_TRACE(packed ? "packed" : "emulated");
    // The packed pass is skipped where the driver lacks that storage; the emulated pass runs
    // everywhere. Packed comes first, so the question is asked before this test has switched
    // packed storage off.
    if (packed && !gl->hasPackedDepthStencil()) continue;
    gl->setPackedDepthStencil(packed);
    WebGLObject renderbuffer = gl->create(WebGLObjectKind::RENDERBUFFER);
    gl->bindRenderbuffer(GL_RENDERBUFFER, &renderbuffer);
    gl->renderbufferStorage(GL_RENDERBUFFER, webgl::DEPTH_STENCIL, 4, 4);
    EXPECT_EQ(queries().getRenderbufferParameter(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT).number,
              webgl::DEPTH_STENCIL);
    // Depth has just a lower bound because its precision depends on the storage behind the
    // renderbuffer, while the stencil size is exactly 8 in both passes.
    EXPECT_GE(queries().getRenderbufferParameter(GL_RENDERBUFFER, GL_RENDERBUFFER_DEPTH_SIZE).number, 16);
    // In the emulated pass the bound renderbuffer holds depth alone and the stencil bits belong to
    // its companion, so the answer has to come from there. The binding check below shows that the
    // page's renderbuffer is still the bound one afterwards.
    EXPECT_EQ(queries().getRenderbufferParameter(GL_RENDERBUFFER, GL_RENDERBUFFER_STENCIL_SIZE).number, 8);
    EXPECT_EQ(queries().getRenderbufferParameter(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH).number, 4);
    GLint bound = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), renderbuffer.name) << "the page's binding stays";
    // Storage of another format is no DEPTH_STENCIL any more.
    gl->renderbufferStorage(GL_RENDERBUFFER, GL_RGBA4, 4, 4);
    EXPECT_EQ(queries().getRenderbufferParameter(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT).number, GL_RGBA4);
    // RGBA4 has no stencil bits. An 8 here would mean that the companion of the earlier storage is
    // still being consulted.
    EXPECT_EQ(queries().getRenderbufferParameter(GL_RENDERBUFFER, GL_RENDERBUFFER_STENCIL_SIZE).number, 0);
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));
    gl->remove(WebGLObjectKind::RENDERBUFFER, &renderbuffer);
  }
}

// The depth and stencil attachments answer together for a DEPTH_STENCIL
// renderbuffer, packed or emulated by two renderbuffers; two unrelated
// objects there are no pair.
TEST_F(WebGLQueriesGLTest, TheDepthStencilAttachmentAnswersForThePair) {
  for (bool packed : {true, false}) {
    SCOPED_TRACE(packed ? "packed" : "emulated");
    if (packed && !gl->hasPackedDepthStencil()) continue;
    gl->setPackedDepthStencil(packed);
    WebGLObject framebuffer = gl->create(WebGLObjectKind::FRAMEBUFFER);
    gl->bindFramebuffer(GL_FRAMEBUFFER, &framebuffer);
    WebGLObject renderbuffer = gl->create(WebGLObjectKind::RENDERBUFFER);
    gl->bindRenderbuffer(GL_RENDERBUFFER, &renderbuffer);
    gl->renderbufferStorage(GL_RENDERBUFFER, webgl::DEPTH_STENCIL, 4, 4);
    gl->framebufferRenderbuffer(GL_FRAMEBUFFER, webgl::DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, &renderbuffer);
    auto pair = [&](GLenum name) {
      // Asks at the combined attachment point. In the emulated pass OpenGL ES has two different
      // renderbuffers attached there, one for depth and one for stencil.
      return queries().getFramebufferAttachmentParameter(GL_FRAMEBUFFER, webgl::DEPTH_STENCIL_ATTACHMENT, name);
    };
    EXPECT_EQ(pair(GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE).number, GL_RENDERBUFFER);
    // The name must be the page's renderbuffer in both passes; the companion is an internal object
    // that the page never created.
    EXPECT_EQ(pair(GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME).number, renderbuffer.name);
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));

    WebGLObject other = gl->create(WebGLObjectKind::RENDERBUFFER);
    gl->bindRenderbuffer(GL_RENDERBUFFER, &other);
    gl->renderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, 4, 4);
    // Replaces the stencil attachment and leaves depth on the first renderbuffer. The two points
    // now hold objects that do not belong together, so no single name could answer for both.
    gl->framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, &other);
    EXPECT_TRUE(pair(GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME).isNull());
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_OPERATION));
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));
    gl->remove(WebGLObjectKind::RENDERBUFFER, &other);
    gl->remove(WebGLObjectKind::RENDERBUFFER, &renderbuffer);
    gl->remove(WebGLObjectKind::FRAMEBUFFER, &framebuffer);
  }
}

// The other getters refuse names outside WebGL 1 without asking OpenGL ES.
TEST_F(WebGLQueriesGLTest, GettersRefuseUnknownNamesWithInvalidEnum) {
  // A valid program and a bound texture are in place so that the unknown name or target is the
  // reason for refusal, not a missing object.
  WebGLObject made = simpleProgram(*gl);
  WebGLObject texture = gl->create(WebGLObjectKind::TEXTURE);
  gl->bindTexture(GL_TEXTURE_2D, &texture);
  struct Case {
    const char* name;
    std::function<WebGLValue(WebGLQueries&)> query;
  };
  const Case cases[] = {
      {"getBufferParameter BUFFER_MAPPED", [](WebGLQueries& q) { return q.getBufferParameter(GL_ARRAY_BUFFER, 0x88BC); }},
      {"getBufferParameter of a later target",
       [](WebGLQueries& q) { return q.getBufferParameter(0x8F36, GL_BUFFER_SIZE); }},
      {"getRenderbufferParameter RENDERBUFFER_SAMPLES",
       [](WebGLQueries& q) { return q.getRenderbufferParameter(GL_RENDERBUFFER, 0x8CAB); }},
      {"getTexParameter TEXTURE_BORDER_COLOR", [](WebGLQueries& q) { return q.getTexParameter(GL_TEXTURE_2D, 0x1004); }},
      {"getTexParameter of a 3D texture",
       [](WebGLQueries& q) { return q.getTexParameter(0x806F, GL_TEXTURE_WRAP_S); }},
      {"getFramebufferAttachmentParameter COLOR_ENCODING",
       [](WebGLQueries& q) {
         return q.getFramebufferAttachmentParameter(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, 0x8210);
       }},
      {"getProgramParameter ACTIVE_UNIFORM_BLOCKS", [&](WebGLQueries& q) { return q.getProgramParameter(&made, 0x8A36); }},
      {"getVertexAttrib VERTEX_ATTRIB_ARRAY_DIVISOR", [](WebGLQueries& q) { return q.getVertexAttrib(0, 0x88FE); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The queries take a non-const reference, which cannot bind to the temporary that queries()
    // returns, hence the named variable.
    WebGLQueries q = queries();
    EXPECT_TRUE(isKind(c.query(q), Kind::NONE));
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_ENUM));
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  // VERTEX_ATTRIB_ARRAY_SIZE is valid for getVertexAttrib but not here, where the pointer is what
  // can be asked for. The result is a plain number with no null, so 0 stands for refusal and the
  // error tells it from a real offset of 0.
  EXPECT_EQ(queries().getVertexAttribOffset(0, GL_VERTEX_ATTRIB_ARRAY_SIZE), 0);
  EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_ENUM));
  WebGLPrecisionFormat format;
  // HIGH_FLOAT is valid, as the successful call below shows, so the shader type alone causes the
  // refusal.
  EXPECT_FALSE(queries().getShaderPrecisionFormat(0x91B9 /* COMPUTE_SHADER */, GL_HIGH_FLOAT, format));
  EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_ENUM));
  EXPECT_TRUE(queries().getShaderPrecisionFormat(GL_FRAGMENT_SHADER, GL_HIGH_FLOAT, format));
  EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(WebGLQueriesGLTest, ProgramShaderAndAttributeQueriesAnswerTheirKinds) {
  WebGLObject made = simpleProgram(*gl);
  EXPECT_TRUE(isKind(queries().getProgramParameter(&made, GL_LINK_STATUS), Kind::BOOLEAN));
  EXPECT_EQ(queries().getProgramParameter(&made, GL_LINK_STATUS).number, 1);
  EXPECT_TRUE(isKind(queries().getProgramParameter(&made, GL_ACTIVE_ATTRIBUTES), Kind::NUMBER));
  EXPECT_EQ(queries().getProgramParameter(&made, GL_ACTIVE_ATTRIBUTES).number, 1);
  std::vector<WebGLObject> shaders;
  ASSERT_TRUE(queries().getAttachedShaders(&made, shaders));
  ASSERT_EQ(shaders.size(), 2u);
  for (const WebGLObject& shader : shaders) {
    // WebGLContext::releaseObject deletes nothing for an object that is not owned, so these extra
    // handles cannot delete a shader that the page still holds.
    EXPECT_FALSE(shader.owned) << "the page's shader objects own the names";
    EXPECT_EQ(shader.context, gl->getId());
    EXPECT_TRUE(isKind(queries().getShaderParameter(&shader, GL_COMPILE_STATUS), Kind::BOOLEAN));
    EXPECT_TRUE(isKind(queries().getShaderParameter(&shader, GL_SHADER_TYPE), Kind::NUMBER));
  }
  WebGLActiveInfo info;
  ASSERT_TRUE(queries().getActiveAttrib(&made, 0, info));
  EXPECT_EQ(info.name, "p");
  EXPECT_EQ(info.type, static_cast<GLenum>(GL_FLOAT_VEC4));
  EXPECT_EQ(info.size, 1);
  // Past the active count: never a name from an unfilled buffer.
  EXPECT_FALSE(queries().getActiveAttrib(&made, 1, info));
  EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_VALUE));
  // The program has no uniforms, so index 0 is already past the end.
  EXPECT_FALSE(queries().getActiveUniform(&made, 0, info));
  EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_VALUE));

  EXPECT_TRUE(isKind(queries().getVertexAttrib(0, GL_CURRENT_VERTEX_ATTRIB), Kind::FLOAT32_ARRAY, 4));
  // (0, 0, 0, 1) is OpenGL ES's initial value for a generic attribute; the check relies on nothing
  // having set attribute 0 before.
  EXPECT_EQ(queries().getVertexAttrib(0, GL_CURRENT_VERTEX_ATTRIB).elements, (std::vector<double>{0, 0, 0, 1}));
  WebGLObject buffer = gl->create(WebGLObjectKind::BUFFER);
  gl->bindBuffer(GL_ARRAY_BUFFER, &buffer);
  gl->bufferData(GL_ARRAY_BUFFER, 64, nullptr, GL_STATIC_DRAW);
  // Size 3, stride 12 and offset 8 all differ, so an answer taken from the wrong field cannot pass
  // by chance.
  gl->vertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, 8);
  EXPECT_EQ(queries().getVertexAttrib(0, GL_VERTEX_ATTRIB_ARRAY_SIZE).number, 3);
  EXPECT_EQ(queries().getVertexAttrib(0, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING).number, buffer.name);
  EXPECT_EQ(queries().getVertexAttribOffset(0, GL_VERTEX_ATTRIB_ARRAY_POINTER), 8);
  EXPECT_EQ(queries().getBufferParameter(GL_ARRAY_BUFFER, GL_BUFFER_SIZE).number, 64);
  EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));

  // An index past the count is no attribute: null, not a zero-filled answer.
  GLint count = 0;
  glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &count);
  // Valid indices run from 0 to count - 1, so count is the first one refused. The two names are
  // answered differently, one as an array of four floats and one as a boolean, and both must check
  // the index.
  for (GLenum name : {GLenum(GL_CURRENT_VERTEX_ATTRIB), GLenum(GL_VERTEX_ATTRIB_ARRAY_ENABLED)}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(queries().getVertexAttrib(static_cast<GLuint>(count), name).isNull());
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_VALUE));
  }
  EXPECT_EQ(queries().getVertexAttribOffset(static_cast<GLuint>(count), GL_VERTEX_ATTRIB_ARRAY_POINTER), 0);
  EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_VALUE));
  EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));
}

// An object or location of another context: null and INVALID_OPERATION,
// and OpenGL ES is not asked about a name that is not this context's.
TEST_F(WebGLQueriesGLTest, ObjectsOfAnotherContextAnswerNull) {
  // Both contexts sit on the same GL context, so the foreign names are live there and OpenGL ES
  // would answer for them. The refusal has to come from comparing the object's context with the
  // one asked.
  WebGLContext other;
  WebGLObject foreignProgram = simpleProgram(other);
  std::vector<WebGLObject> otherShaders;
  ASSERT_TRUE(WebGLQueries(other).getAttachedShaders(&foreignProgram, otherShaders));
  // Guards the element access on the next line.
  ASSERT_FALSE(otherShaders.empty());
  const WebGLObject foreignShader = otherShaders[0];
  // This program belongs to the context under test, so in the case that uses it the foreign
  // location is the one thing to refuse.
  WebGLObject own = program(*gl, "uniform vec4 u; void main() { gl_Position = u; }",
                            "precision mediump float; void main() { gl_FragColor = vec4(1.0); }");
  const WebGLUniformLocation foreignLocation = other.getUniformLocation(&foreignProgram, "u");
  struct Case {
    const char* name;
    // The getters report refusal in different ways, as a null value or as false with an output
    // argument; each case reduces its own to one bool. Those with an output also require that it
    // stayed empty.
    std::function<bool(WebGLQueries&)> answersNull;
  };
  const Case cases[] = {
      {"getProgramParameter",
       [&](WebGLQueries& q) { return q.getProgramParameter(&foreignProgram, GL_LINK_STATUS).isNull(); }},
      {"getShaderParameter",
       [&](WebGLQueries& q) { return q.getShaderParameter(&foreignShader, GL_COMPILE_STATUS).isNull(); }},
      {"getProgramInfoLog", [&](WebGLQueries& q) { return q.getProgramInfoLog(&foreignProgram).isNull(); }},
      {"getShaderInfoLog", [&](WebGLQueries& q) { return q.getShaderInfoLog(&foreignShader).isNull(); }},
      {"getShaderSource", [&](WebGLQueries& q) { return q.getShaderSource(&foreignShader).isNull(); }},
      {"getUniform of a foreign program", [&](WebGLQueries& q) { return q.getUniform(&foreignProgram, nullptr).isNull(); }},
      {"getUniform at a foreign location", [&](WebGLQueries& q) { return q.getUniform(&own, &foreignLocation).isNull(); }},
      {"getActiveAttrib",
       [&](WebGLQueries& q) {
         WebGLActiveInfo info;
         return !q.getActiveAttrib(&foreignProgram, 0, info) && info.name.empty();
       }},
      {"getAttachedShaders",
       [&](WebGLQueries& q) {
         std::vector<WebGLObject> shaders;
         return !q.getAttachedShaders(&foreignProgram, shaders) && shaders.empty();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WebGLQueries q = queries();
    EXPECT_TRUE(c.answersNull(q));
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_OPERATION));
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  EXPECT_EQ(other.getError(), static_cast<GLenum>(GL_NO_ERROR)) << "the other context is left alone";
}

// A deleted program reaches OpenGL ES as name 0, which refuses it.
TEST_F(WebGLQueriesGLTest, DeletedProgramsAnswerWithoutTheirOldName) {
  WebGLObject made = simpleProgram(*gl);
  // remove() sets the handle's name to 0 but leaves its context alone, so the queries below still
  // accept it as this context's object.
  gl->remove(WebGLObjectKind::PROGRAM, &made);
  const WebGLValue linked = queries().getProgramParameter(&made, GL_LINK_STATUS);
  EXPECT_TRUE(isKind(linked, Kind::BOOLEAN));
  // Unlike a foreign program, a deleted one answers with a false boolean and not null, and the
  // error is INVALID_VALUE, not INVALID_OPERATION.
  EXPECT_EQ(linked.number, 0);
  EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_VALUE));
  WebGLActiveInfo info;
  EXPECT_FALSE(queries().getActiveAttrib(&made, 0, info));
  EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_VALUE));
  // With a null location the result is null and, unlike the two queries above, no error is left.
  EXPECT_TRUE(queries().getUniform(&made, nullptr).isNull());
  EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(WebGLQueriesGLTest, UniformsAnswerByTheirType) {
  // The shaders read each uniform because a linker may drop an unused one, which would leave it
  // without a location. Reading a[2] keeps the array active up to that index, so that a[1] can be
  // looked up.
  WebGLObject made = program(
      *gl,
      "uniform float f; uniform vec3 v; uniform mat3 m; uniform ivec2 iv; uniform bvec3 bv; uniform float a[3];"
      "void main() { gl_Position = vec4(f + v.x + m[0][0] + float(iv.x) + (bv.y ? 1.0 : 0.0) + a[2]); }",
      "precision mediump float; uniform sampler2D s;"
      "void main() { gl_FragColor = texture2D(s, vec2(0.5)); }");
  // The uniform setters write to the program in use, so this must come before them.
  gl->useProgram(&made);
  auto at = [&](const char* name) { return gl->getUniformLocation(&made, name); };
  const GLfloat vector[3] = {1, 2, 3};
  const GLint ints[2] = {4, -5};
  // The 7 tests normalisation: any nonzero value sets a bool uniform to true, so 1, 0, 7 is read
  // back as 1, 0, 1.
  const GLint flags[3] = {1, 0, 7};
  const GLfloat second = 2.5f;
  WebGLUniformLocation location = at("v");
  gl->uniformfv(&location, 3, vector, 3);
  location = at("iv");
  gl->uniformiv(&location, 2, ints, 2);
  location = at("bv");
  gl->uniformiv(&location, 3, flags, 3);
  location = at("a[1]");
  gl->uniformf(&location, 1, &second);
  struct Row {
    const char* name;
    Kind kind;
    size_t count;
  };
  const Row rows[] = {{"f", Kind::NUMBER, 0},        {"v", Kind::FLOAT32_ARRAY, 3},     {"m", Kind::FLOAT32_ARRAY, 9},
                      {"iv", Kind::INT32_ARRAY, 2},  {"bv", Kind::BOOLEAN_ARRAY, 3},    {"a[1]", Kind::NUMBER, 0},
                      {"s", Kind::NUMBER, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const WebGLUniformLocation where = at(row.name);
    // OpenGL ES gives -1 for a name that is not an active uniform; stopping here reports that
    // directly, not as a wrong kind.
    ASSERT_GE(where.location, 0);
    EXPECT_TRUE(isKind(queries().getUniform(&made, &where), row.kind, row.count));
  }
  location = at("v");
  EXPECT_EQ(queries().getUniform(&made, &location).elements, (std::vector<double>{1, 2, 3}));
  location = at("iv");
  EXPECT_EQ(queries().getUniform(&made, &location).elements, (std::vector<double>{4, -5}));
  location = at("bv");
  EXPECT_EQ(queries().getUniform(&made, &location).elements, (std::vector<double>{1, 0, 1}));
  location = at("a[1]");
  // The location of a[1] answers for that single element, so the result is a number and not an
  // array; 2.5 is exact as a float.
  EXPECT_EQ(queries().getUniform(&made, &location).number, 2.5);
  EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A location answers for the program that gave it: the same number in
// another program of the context names another uniform, of another type.
TEST_F(WebGLQueriesGLTest, ALocationOfAnotherProgramIsRefused) {
  const char* fragment = "precision mediump float; void main() { gl_FragColor = vec4(1.0); }";
  WebGLObject first = program(*gl, "uniform float a; void main() { gl_Position = vec4(a); }", fragment);
  WebGLObject second = program(*gl, "uniform mat4 b; void main() { gl_Position = b[0]; }", fragment);
  const WebGLUniformLocation a = gl->getUniformLocation(&first, "a");
  const WebGLUniformLocation b = gl->getUniformLocation(&second, "b");
  ASSERT_EQ(a.location, b.location) << "the fixture needs the two uniforms at one location";
  // Going by the number alone, this would reach b, a mat4 of 16 floats, although the location was
  // given for the single float a. The location therefore has to remember its program.
  EXPECT_TRUE(queries().getUniform(&second, &a).isNull());
  EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_OPERATION));
  EXPECT_TRUE(isKind(queries().getUniform(&second, &b), Kind::FLOAT32_ARRAY, 16));
  EXPECT_TRUE(isKind(queries().getUniform(&first, &a), Kind::NUMBER));
  EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(WebGLQueriesGLTest, ContextAttributesAreTheDrawingBuffersBitsAndKeepTheBinding) {
  tarvo::testing::RGBA8Framebuffer drawing(4, 4);
  GLuint other = 0;
  glGenFramebuffers(1, &other);
  // The framebuffer bound here is neither 0 nor the drawing buffer, so a query that leaves either
  // of those bound is caught below.
  glBindFramebuffer(GL_FRAMEBUFFER, other);
  const WebGLDrawingBufferAttributes attributes = queries().getContextAttributes(drawing.framebuffer, true);
  EXPECT_TRUE(attributes.alpha);
  EXPECT_FALSE(attributes.depth);
  EXPECT_FALSE(attributes.stencil);
  EXPECT_FALSE(attributes.antialias);
  // Preservation is not something OpenGL ES can report; the answer is the flag passed in as the
  // second argument.
  EXPECT_TRUE(attributes.preserveDrawingBuffer);
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), other);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &other);
}

TEST_F(WebGLQueriesGLTest, TheDrawingBufferIsReadBackBottomRowFirstAndTheStateStays) {
  tarvo::testing::RGBA8Framebuffer drawing(2, 2);
  // The top row red, the bottom row green, in GL's window coordinates.
  glEnable(GL_SCISSOR_TEST);
  // glClear respects the scissor box, so each clear fills one row: y = 1 is the upper row and y =
  // 0 the lower.
  glScissor(0, 1, 2, 1);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glScissor(0, 0, 2, 1);
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // 8 differs from the default of 4, so a read-back that resets the alignment without restoring it
  // shows up at the end. Rows of two RGBA pixels are 8 bytes long and need no padding under either
  // setting.
  glPixelStorei(GL_PACK_ALIGNMENT, 8);
  const SPImage image = WebGLQueries::readDrawingBuffer(drawing.framebuffer, 2, 2);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->getWidth(), 2);
  EXPECT_EQ(image->getHeight(), 2);
  EXPECT_TRUE(image->isPremultiplied());
  const uint8_t* pixels = image->getPixels();
  EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 4), (std::vector<uint8_t>{0, 255, 0, 255})) << "bottom row first";
  // A row is 2 pixels of 4 bytes, so byte 8 begins the second row, the upper one in window
  // coordinates.
  EXPECT_EQ(std::vector<uint8_t>(pixels + 8, pixels + 12), (std::vector<uint8_t>{255, 0, 0, 255}));
  // Starts at -1 so that the expected 0 must come from OpenGL ES and not from the initial value.
  GLint bound = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(bound, 0);
  GLint alignment = 0;
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  EXPECT_EQ(alignment, 8);
}

// Reading must never hand out memory the read did not fill, nor take an
// error of OpenGL ES that the page has yet to read.
TEST_F(WebGLQueriesGLTest, AnUnreadableDrawingBufferGivesNoImage) {
  GLuint incomplete = 0;
  glGenFramebuffers(1, &incomplete);
  glActiveTexture(0);  // An error of the page's, pending.
  EXPECT_FALSE(WebGLQueries::readDrawingBuffer(incomplete, 4, 4)) << "a framebuffer without attachments";
  // Read with glGetError directly, because readDrawingBuffer is static and the pending error sits
  // in OpenGL ES, not in a context's queue.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM)) << "the page's error is kept";
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  tarvo::testing::RGBA8Framebuffer drawing(2, 2);
  // This framebuffer could be read, so the size alone is refused: first an empty width, then a
  // height one past the largest an Image may have.
  EXPECT_FALSE(WebGLQueries::readDrawingBuffer(drawing.framebuffer, 0, 2));
  EXPECT_FALSE(WebGLQueries::readDrawingBuffer(drawing.framebuffer, 2, Image::MAX_DIMENSION + 1));
  glDeleteFramebuffers(1, &incomplete);
}

}  // namespace
}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo
