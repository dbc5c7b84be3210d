// What a hostile page does with WebGL: names that the OpenGL ES context
// under the binding knows and WebGL 1 does not (pixel-store settings that
// widen uploads and read-backs past the page's arrays, pixel buffers,
// later texture targets and formats, parameters answering several values),
// and objects made by another context. Each is refused with the WebGL error
// before OpenGL ES sees it; the sanitizer build runs these too.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <string>

#include "WebGLTestFixture.h"
#include "tarvo/graphics/gles2/WebGLStateDefender.h"
#include "tarvo/js/page/PageRealm.h"

namespace tarvo {
namespace testing {
namespace {

using graphics::gles2::WebGLStateDefender;

// Adds nothing to the fixture; it gives these tests a suite name of their own. The scripts lean on
// helpers they do not define, such as buildProgram, fullQuad, expectError and assert, so a change
// to those helpers changes what these tests prove.
class WebGLHostilePagesTest : public WebGLTest {};

// One attempt and the error it must leave. The loops paste these texts into JavaScript: the script
// is followed by "; " and an error check, so it ends without a semicolon and may hold several
// statements. A row named "cullFace 0x1234" becomes gl.cullFace(0x1234);
// expectError(gl.INVALID_ENUM, 'cullFace 0x1234');
struct Case {
  // Goes into the gtest trace and, between single quotes, into the script. An apostrophe, a
  // backslash or a line break here would break the JavaScript literal.
  const char* label;
  // Runs at the top level of the page, so a variable it declares stays visible to the rows after
  // it.
  const char* script;
  // The name of a constant without its context, since the loop puts "gl." or "gl2." before it.
  // NO_ERROR marks a row that must be accepted. The region test also takes two names joined by a
  // bar.
  const char* error;
};

// A program, a bound texture with an image, a bound array buffer, a
// framebuffer and a renderbuffer for the cases to work on.
const char* const SETUP = R"JS(
  var p = buildProgram(COLOR_VS, COLOR_FS, ['a_position']);
  gl.useProgram(p);
  var tex = gl.createTexture();
  gl.bindTexture(gl.TEXTURE_2D, tex);
  gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 2, 2, 0, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(16));
  var buf = fullQuad();
  var fb = gl.createFramebuffer();
  var rb = gl.createRenderbuffer();
  expectError(gl.NO_ERROR, 'setup');
)JS";

// Each row attempts one setting, checks the error, then reads and uploads 2 by 3 RGBA pixels with
// arrays of exactly 24 bytes. Had a row length of 1000 got through, rows would lie 4000 bytes
// apart and the third would end at byte 8008, far outside the array, which the sanitizer build
// would report. The last step asks OpenGL ES itself for the settings.
TEST_F(WebGLHostilePagesTest, PixelStoreTakesOnlyTheWebGLNamesAndValues) {
  // A name WebGL 1 lacks gives INVALID_ENUM, while a known name with a bad value gives
  // INVALID_VALUE: alignments may be 1, 2, 4 or 8, so 3 and 16 fail. The accepted rows show that
  // the filter does not refuse too much. The rows share one context, so the alignment of 8 is put
  // back to 4 before the next row runs.
  const Case cases[] = {
      {"PACK_ROW_LENGTH", "gl.pixelStorei(0x0D02, 1000)", "INVALID_ENUM"},
      {"PACK_SKIP_ROWS", "gl.pixelStorei(0x0D03, 1000)", "INVALID_ENUM"},
      {"PACK_SKIP_PIXELS", "gl.pixelStorei(0x0D04, 1000)", "INVALID_ENUM"},
      {"UNPACK_ROW_LENGTH", "gl.pixelStorei(0x0CF2, 1000)", "INVALID_ENUM"},
      {"UNPACK_SKIP_ROWS", "gl.pixelStorei(0x0CF3, 1000)", "INVALID_ENUM"},
      {"UNPACK_SKIP_PIXELS", "gl.pixelStorei(0x0CF4, 1000)", "INVALID_ENUM"},
      {"UNPACK_SKIP_IMAGES", "gl.pixelStorei(0x806D, 1000)", "INVALID_ENUM"},
      {"UNPACK_IMAGE_HEIGHT", "gl.pixelStorei(0x806E, 1000)", "INVALID_ENUM"},
      {"an alignment of 3", "gl.pixelStorei(gl.UNPACK_ALIGNMENT, 3)", "INVALID_VALUE"},
      {"an alignment of 16", "gl.pixelStorei(gl.PACK_ALIGNMENT, 16)", "INVALID_VALUE"},
      {"a colour-space conversion of 5", "gl.pixelStorei(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL, 5)", "INVALID_VALUE"},
      {"an alignment of 8", "gl.pixelStorei(gl.PACK_ALIGNMENT, 8); gl.pixelStorei(gl.PACK_ALIGNMENT, 4)", "NO_ERROR"},
      {"the WebGL flags",
       "gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false); gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);"
       "gl.pixelStorei(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL, gl.NONE)",
       "NO_ERROR"},
  };
  // Runs once for the whole table. Its variables are globals of the page, which is how the scripts
  // of later check() calls reach tex, buf and the rest.
  check(SETUP);
  for (const Case& row : cases) {
    // All rows fail on the same source line, so the trace is what tells which row a failure
    // belongs to.
    SCOPED_TRACE(row.label);
    // After the attempt, read-backs and uploads sized for packed rows stay
    // within the page's arrays.
    check(std::string(row.script) + "; expectError(gl." + row.error + ", '" + row.label + "');" +
          "gl.bindFramebuffer(gl.FRAMEBUFFER, null);"
          "gl.readPixels(0, 0, 2, 3, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(24));"
          "gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 2, 3, 0, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(24));"
          "gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 2, 3, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(24));"
          "expectError(gl.NO_ERROR, 'pixels after " +
          row.label + "');");
  }
  // OpenGL ES never saw any of them.
  const GLenum settings[] = {GL_PACK_ROW_LENGTH,   GL_PACK_SKIP_ROWS,       GL_PACK_SKIP_PIXELS,
                             GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS,     GL_UNPACK_SKIP_PIXELS,
                             GL_UNPACK_SKIP_IMAGES, GL_UNPACK_IMAGE_HEIGHT};
  // Asks the driver directly, because the binding's own getParameter refuses these names. It reads
  // whichever GL context is current, so it has to follow the page's calls without a switch of
  // context between them.
  for (GLenum name : settings) {
    // Starts at -1 so that a query which fails and writes nothing does not pass for the expected
    // 0.
    GLint value = -1;
    glGetIntegerv(name, &value);
    // Prints the failing setting in hexadecimal, the form in which the table above and the GL
    // headers give it.
    EXPECT_EQ(value, 0) << std::hex << name;
  }
}

// The rows run in order on one context, so a refused call must leave the bindings and objects as
// they were for the next row. Rows whose call returns a value check that too: a refused query
// answers null, false or 0 and raises the error as well.
TEST_F(WebGLHostilePagesTest, NamesOutsideWebGL1AreInvalidEnum) {
  // Two rows expect INVALID_OPERATION, since each name in them is valid and the combination is
  // not: RGB storage with RGBA data, and constant colour blended with constant alpha. The draws
  // have a count of 0, so the mode must be checked before an empty draw is dropped. The
  // framebuffer rows bind null again so that later rows work on the canvas. In the last row, an
  // attribute size of 4 also shows that the two refused vertexAttribPointer calls, which asked for
  // 2, stored nothing.
  const Case cases[] = {
      {"bindBuffer PIXEL_PACK_BUFFER", "gl.bindBuffer(0x88EB, gl.createBuffer())", "INVALID_ENUM"},
      {"bindBuffer PIXEL_UNPACK_BUFFER", "gl.bindBuffer(0x88EC, gl.createBuffer())", "INVALID_ENUM"},
      {"bindBuffer UNIFORM_BUFFER", "gl.bindBuffer(0x8A11, gl.createBuffer())", "INVALID_ENUM"},
      {"bufferData STREAM_READ", "gl.bufferData(gl.ARRAY_BUFFER, 16, 0x88E1)", "INVALID_ENUM"},
      {"bufferData COPY_WRITE_BUFFER", "gl.bufferData(0x8F37, 16, gl.STATIC_DRAW)", "INVALID_ENUM"},
      {"bufferSubData PIXEL_UNPACK_BUFFER", "gl.bufferSubData(0x88EC, 0, new Uint8Array(4))", "INVALID_ENUM"},
      {"getBufferParameter BUFFER_MAPPED", "assert(gl.getBufferParameter(gl.ARRAY_BUFFER, 0x88BC) === null, 'null')",
       "INVALID_ENUM"},
      {"bindTexture TEXTURE_3D", "gl.bindTexture(0x806F, gl.createTexture())", "INVALID_ENUM"},
      {"bindTexture TEXTURE_2D_ARRAY", "gl.bindTexture(0x8C1A, gl.createTexture())", "INVALID_ENUM"},
      {"texParameteri TEXTURE_BASE_LEVEL", "gl.texParameteri(gl.TEXTURE_2D, 0x813C, 1)", "INVALID_ENUM"},
      {"texParameteri CLAMP_TO_BORDER", "gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, 0x812D)", "INVALID_ENUM"},
      {"texParameterf TEXTURE_MIN_LOD", "gl.texParameterf(gl.TEXTURE_2D, 0x813A, 1.5)", "INVALID_ENUM"},
      {"getTexParameter TEXTURE_BORDER_COLOR",
       "assert(gl.getTexParameter(gl.TEXTURE_2D, 0x1004) === null, 'null')", "INVALID_ENUM"},
      {"generateMipmap TEXTURE_3D", "gl.generateMipmap(0x806F)", "INVALID_ENUM"},
      {"texImage2D RGBA8", "gl.texImage2D(gl.TEXTURE_2D, 0, 0x8058, 1, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4))",
       "INVALID_ENUM"},
      {"texImage2D RED", "gl.texImage2D(gl.TEXTURE_2D, 0, 0x1903, 4, 1, 0, 0x1903, gl.UNSIGNED_BYTE, new Uint8Array(4))",
       "INVALID_ENUM"},
      {"texImage2D UNSIGNED_INT", "gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 1, 1, 0, gl.RGBA, 0x1405, new Uint8Array(16))",
       "INVALID_ENUM"},
      {"texImage2D internal format unlike the format",
       "gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGB, 1, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4))",
       "INVALID_OPERATION"},
      {"texImage2D TEXTURE_3D", "gl.texImage2D(0x806F, 0, gl.RGBA, 1, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4))",
       "INVALID_ENUM"},
      {"texSubImage2D RGBA_INTEGER",
       "gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 1, 1, 0x8D99, gl.UNSIGNED_BYTE, new Uint8Array(4))", "INVALID_ENUM"},
      {"copyTexImage2D RGBA8", "gl.copyTexImage2D(gl.TEXTURE_2D, 0, 0x8058, 0, 0, 1, 1, 0)", "INVALID_ENUM"},
      {"compressedTexImage2D ETC2",
       "gl.compressedTexImage2D(gl.TEXTURE_2D, 0, 0x9274, 4, 4, 0, new Uint8Array(8))", "INVALID_ENUM"},
      {"readPixels RED", "gl.readPixels(0, 0, 1, 1, 0x1903, gl.UNSIGNED_BYTE, new Uint8Array(4))", "INVALID_ENUM"},
      {"readPixels RGBA_INTEGER", "gl.readPixels(0, 0, 1, 1, 0x8D99, 0x1404, new Int32Array(4))", "INVALID_ENUM"},
      {"enable RASTERIZER_DISCARD", "gl.enable(0x8C89)", "INVALID_ENUM"},
      {"enable PRIMITIVE_RESTART_FIXED_INDEX", "gl.enable(0x8D69)", "INVALID_ENUM"},
      {"disable DEBUG_OUTPUT", "gl.disable(0x92E0)", "INVALID_ENUM"},
      {"isEnabled SAMPLE_MASK", "assert(gl.isEnabled(0x8E51) === false, 'false')", "INVALID_ENUM"},
      {"getParameter PACK_ROW_LENGTH", "assert(gl.getParameter(0x0D02) === null, 'null')", "INVALID_ENUM"},
      {"bindFramebuffer READ_FRAMEBUFFER", "gl.bindFramebuffer(0x8CA8, fb)", "INVALID_ENUM"},
      {"checkFramebufferStatus DRAW_FRAMEBUFFER", "assert(gl.checkFramebufferStatus(0x8CA9) === 0, '0')",
       "INVALID_ENUM"},
      {"framebufferTexture2D COLOR_ATTACHMENT1",
       "gl.bindFramebuffer(gl.FRAMEBUFFER, fb); gl.framebufferTexture2D(gl.FRAMEBUFFER, 0x8CE1, gl.TEXTURE_2D, tex, 0);"
       "gl.bindFramebuffer(gl.FRAMEBUFFER, null)",
       "INVALID_ENUM"},
      {"framebufferRenderbuffer COLOR_ATTACHMENT2",
       "gl.bindFramebuffer(gl.FRAMEBUFFER, fb);"
       "gl.framebufferRenderbuffer(gl.FRAMEBUFFER, 0x8CE2, gl.RENDERBUFFER, rb); gl.bindFramebuffer(gl.FRAMEBUFFER, null)",
       "INVALID_ENUM"},
      {"getFramebufferAttachmentParameter COLOR_ENCODING",
       "assert(gl.getFramebufferAttachmentParameter(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, 0x8210) === null, 'null')",
       "INVALID_ENUM"},
      {"renderbufferStorage RGBA8",
       "gl.bindRenderbuffer(gl.RENDERBUFFER, rb); gl.renderbufferStorage(gl.RENDERBUFFER, 0x8058, 1, 1)",
       "INVALID_ENUM"},
      {"getRenderbufferParameter RENDERBUFFER_SAMPLES",
       "assert(gl.getRenderbufferParameter(gl.RENDERBUFFER, 0x8CAB) === null, 'null')", "INVALID_ENUM"},
      {"blendEquation MAX", "gl.blendEquation(0x8008)", "INVALID_ENUM"},
      {"blendEquationSeparate MIN", "gl.blendEquationSeparate(gl.FUNC_ADD, 0x8007)", "INVALID_ENUM"},
      {"blendFunc SRC_ALPHA_SATURATE as destination", "gl.blendFunc(gl.ONE, gl.SRC_ALPHA_SATURATE)", "INVALID_ENUM"},
      {"blendFunc constant colour with constant alpha", "gl.blendFunc(gl.CONSTANT_COLOR, gl.CONSTANT_ALPHA)",
       "INVALID_OPERATION"},
      {"depthFunc 0x1234", "gl.depthFunc(0x1234)", "INVALID_ENUM"},
      {"stencilOp 0x1234", "gl.stencilOp(gl.KEEP, gl.KEEP, 0x1234)", "INVALID_ENUM"},
      {"cullFace 0x1234", "gl.cullFace(0x1234)", "INVALID_ENUM"},
      {"hint FRAGMENT_SHADER_DERIVATIVE_HINT", "gl.hint(0x8B8B, gl.NICEST)", "INVALID_ENUM"},
      {"drawArrays LINES_ADJACENCY", "gl.drawArrays(0x000A, 0, 0)", "INVALID_ENUM"},
      {"drawArrays PATCHES", "gl.drawArrays(0x000E, 0, 0)", "INVALID_ENUM"},
      {"vertexAttribPointer HALF_FLOAT", "gl.vertexAttribPointer(0, 2, 0x140B, false, 0, 0)", "INVALID_ENUM"},
      {"vertexAttribPointer INT", "gl.vertexAttribPointer(0, 2, 0x1404, false, 0, 0)", "INVALID_ENUM"},
      {"getVertexAttrib VERTEX_ATTRIB_ARRAY_DIVISOR", "assert(gl.getVertexAttrib(0, 0x88FE) === null, 'null')",
       "INVALID_ENUM"},
      {"createShader COMPUTE_SHADER", "assert(gl.createShader(0x91B9) === null, 'null')", "INVALID_ENUM"},
      {"getProgramParameter COMPUTE_WORK_GROUP_SIZE", "assert(gl.getProgramParameter(p, 0x8267) === null, 'null')",
       "INVALID_ENUM"},
      {"getProgramParameter ACTIVE_UNIFORM_BLOCKS", "assert(gl.getProgramParameter(p, 0x8A36) === null, 'null')",
       "INVALID_ENUM"},
      {"getShaderPrecisionFormat COMPUTE_SHADER",
       "assert(gl.getShaderPrecisionFormat(0x91B9, gl.HIGH_FLOAT) === null, 'null')", "INVALID_ENUM"},
      // The WebGL 1 names themselves still work.
      {"the WebGL 1 names",
       "gl.bindBuffer(gl.ARRAY_BUFFER, buf); gl.bufferData(gl.ARRAY_BUFFER, 16, gl.DYNAMIC_DRAW);"
       "gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.MIRRORED_REPEAT);"
       "gl.texParameterf(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);"
       "assert(gl.getTexParameter(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S) === gl.MIRRORED_REPEAT, 'wrap');"
       "gl.enable(gl.BLEND); gl.disable(gl.BLEND); gl.blendEquation(gl.FUNC_REVERSE_SUBTRACT);"
       "gl.blendEquation(gl.FUNC_ADD); gl.blendFunc(gl.SRC_ALPHA_SATURATE, gl.ONE); gl.blendFunc(gl.ONE, gl.ZERO);"
       "gl.hint(gl.GENERATE_MIPMAP_HINT, gl.FASTEST); gl.depthFunc(gl.LEQUAL); gl.depthFunc(gl.LESS);"
       "gl.bindRenderbuffer(gl.RENDERBUFFER, rb); gl.renderbufferStorage(gl.RENDERBUFFER, gl.RGBA4, 2, 2);"
       "gl.bindFramebuffer(gl.FRAMEBUFFER, fb);"
       "gl.framebufferRenderbuffer(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.RENDERBUFFER, rb);"
       "assert(gl.checkFramebufferStatus(gl.FRAMEBUFFER) === gl.FRAMEBUFFER_COMPLETE, 'complete');"
       "gl.bindFramebuffer(gl.FRAMEBUFFER, null);"
       "assert(gl.getProgramParameter(p, gl.ACTIVE_UNIFORMS) === 1, 'uniforms');"
       "assert(gl.getVertexAttrib(0, gl.VERTEX_ATTRIB_ARRAY_SIZE) === 4, 'size');"
       "gl.vertexAttribPointer(0, 2, gl.UNSIGNED_SHORT, true, 0, 0); gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);"
       "gl.drawArrays(gl.TRIANGLE_FAN, 0, 0)",
       "NO_ERROR"},
  };
  // Leaves tex bound to TEXTURE_2D and buf made by fullQuad(). Without a bound object, several
  // rows could fail for want of one and not for the name they test.
  check(SETUP);
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    // The error is checked in the same script as the attempt, so it is charged to its own row and
    // not to the next.
    check(std::string(row.script) + "; expectError(gl." + row.error + ", '" + row.label + "');");
  }
  // None of the refused bindings reached OpenGL ES.
  GLint binding = -1;
  // Queried from OpenGL ES because a page cannot ask for this binding in WebGL 1. With a pack
  // buffer bound, glReadPixels takes its pointer as an offset into that buffer, so a leaked
  // binding would change every later read-back.
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &binding);
  EXPECT_EQ(binding, 0);
  // The same for uploads: with an unpack buffer bound, the pixel pointer of glTexImage2D is an
  // offset into the buffer.
  glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &binding);
  EXPECT_EQ(binding, 0);
  // Were this left on, OpenGL ES would drop primitives before rasterizing them and later draws
  // would show nothing, with no error to explain it.
  EXPECT_FALSE(glIsEnabled(GL_RASTERIZER_DISCARD));
}

// The 2D engine shares the GL context: when it takes the state over, the
// pixel-store settings its read-backs and uploads assume hold, whatever was
// left in the GL context.
TEST_F(WebGLHostilePagesTest, TheStateGuardHandsThe2DEngineDefaultPixelStorage) {
  // Does two jobs: drawing through WebGL makes the GL state WebGL's own, which the ownership check
  // below needs, and the opaque black it leaves is what the last line looks for.
  check("gl.clearColor(0, 0, 0, 1); gl.clear(gl.COLOR_BUFFER_BIT);");
  // Taken from the current realm, so this is the same guard that the page's WebGL calls work with.
  WebGLStateDefender& defender = js::PageRealm::current().getWebGLStateDefender();
  // A hand-over means something only while WebGL holds the state. The test stops here otherwise,
  // since the later checks would say nothing about the guard.
  ASSERT_TRUE(defender.ownsGLState());
  // A sample from both directions, read-back and upload, with row lengths, skips and the image
  // height among them. Each has 0 as its default in OpenGL ES.
  const GLenum settings[] = {GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS, GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_PIXELS,
                             GL_UNPACK_IMAGE_HEIGHT};
  // Goes straight to OpenGL ES, past the binding that would refuse these names, to stand for
  // settings left behind by any other route. The value 64 is valid and differs from the default,
  // so a setting that is not reset shows.
  for (GLenum name : settings) glPixelStorei(name, 64);
  GLuint pack = 0;
  glGenBuffers(1, &pack);
  // Binding the buffer here is the second kind of leftover: a read-back into memory would go to
  // this buffer instead.
  glBindBuffer(GL_PIXEL_PACK_BUFFER, pack);
  // The step under test: the guard must put back what the 2D engine assumes, even for settings it
  // did not make itself.
  defender.restoreRendererState();
  // Reads the settings back before anything else touches the context, so the zeros can come only
  // from the hand-over.
  for (GLenum name : settings) {
    GLint value = -1;
    glGetIntegerv(name, &value);
    EXPECT_EQ(value, 0) << std::hex << name;
  }
  GLint binding = -1;
  // Has to come before the deletion below: deleting a bound buffer resets its binding to 0, and
  // this check would then pass whether or not the guard had unbound it.
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &binding);
  EXPECT_EQ(binding, 0);
  glDeleteBuffers(1, &pack);
  // Gives the state back to WebGL before page script runs again, so that the two calls form a
  // matched pair.
  defender.restoreWebGLState();
  // The canvas still holds the black from the first line, and reading it works again, so the round
  // trip cost the page neither its pixels nor its state.
  check("expectPixel(0, 0, [0, 0, 0, 255], 'after the hand-over')");
}

// Every kind of object made by one context is refused by another with
// INVALID_OPERATION; is* answers false without an error.
TEST_F(WebGLHostilePagesTest, ObjectsOfAnotherContextAreInvalidOperation) {
  // A second canvas is needed because a canvas has one WebGL context. Both contexts live in the
  // same page, so script can hand an object of one to the other.
  graphics::SPGraphicsContext other = makeCanvas(SIZE, SIZE, true, true, false);
  // Makes the second context known to the scripts as gl2.
  makeContext(other, "gl2");
  // SETUP uses gl alone, so p, tex, buf, fb and rb all belong to the first context and are foreign
  // to gl2.
  check(SETUP);
  // The array object is bound once because a name from createVertexArrayOES counts as an array
  // object only after its first bind; without that, the later isVertexArrayOES(vao) would be false
  // for the wrong reason. The program p2 belongs to gl2, for rows that need one own and one
  // foreign argument. Each context keeps its own error flag, so expectError2 asks gl2, and reading
  // the flag clears it for the next row.
  check(R"JS(
    var vs = gl.createShader(gl.VERTEX_SHADER);
    var loc = gl.getUniformLocation(p, 'u_color');
    var p2 = gl2.createProgram();
    var ext = gl.getExtension('OES_vertex_array_object');
    var ext2 = gl2.getExtension('OES_vertex_array_object');
    var vao = ext.createVertexArrayOES();
    ext.bindVertexArrayOES(vao);
    ext.bindVertexArrayOES(null);
    var VERTEX_ARRAY_BINDING_OES = 0x85B5;
    function expectError2(expected, label) {
      var got = gl2.getError();
      assert(got === expected, label + ': expected error ' + expected + ', got ' + got);
    }
    expectError2(gl2.NO_ERROR, 'setup of the second context');
  )JS");
  // Where a call takes two objects, one belongs to gl2, so the foreign one alone can cause the
  // refusal: p2 with vs, or p2 with loc. The framebufferTexture2D row binds a framebuffer of gl2
  // first, because having none bound gives INVALID_OPERATION too. The delete rows ask the first
  // context whether the object survived. The last row is the counterpart: gl2 accepts its own
  // objects.
  const Case cases[] = {
      {"bindBuffer", "gl2.bindBuffer(gl2.ARRAY_BUFFER, buf)", "INVALID_OPERATION"},
      {"deleteBuffer", "gl2.deleteBuffer(buf); assert(gl.isBuffer(buf), 'kept')", "INVALID_OPERATION"},
      {"bindTexture", "gl2.bindTexture(gl2.TEXTURE_2D, tex)", "INVALID_OPERATION"},
      {"deleteTexture", "gl2.deleteTexture(tex); assert(gl.isTexture(tex), 'kept')", "INVALID_OPERATION"},
      {"useProgram", "gl2.useProgram(p)", "INVALID_OPERATION"},
      {"getProgramParameter", "assert(gl2.getProgramParameter(p, gl2.LINK_STATUS) === null, 'null')",
       "INVALID_OPERATION"},
      {"getAttribLocation", "assert(gl2.getAttribLocation(p, 'a_position') === -1, '-1')", "INVALID_OPERATION"},
      {"attachShader", "gl2.attachShader(p2, vs)", "INVALID_OPERATION"},
      {"shaderSource", "gl2.shaderSource(vs, 'void main() {}')", "INVALID_OPERATION"},
      {"bindFramebuffer", "gl2.bindFramebuffer(gl2.FRAMEBUFFER, fb)", "INVALID_OPERATION"},
      {"bindRenderbuffer", "gl2.bindRenderbuffer(gl2.RENDERBUFFER, rb)", "INVALID_OPERATION"},
      {"framebufferTexture2D",
       "gl2.bindFramebuffer(gl2.FRAMEBUFFER, gl2.createFramebuffer());"
       "gl2.framebufferTexture2D(gl2.FRAMEBUFFER, gl2.COLOR_ATTACHMENT0, gl2.TEXTURE_2D, tex, 0);"
       "gl2.bindFramebuffer(gl2.FRAMEBUFFER, null)",
       "INVALID_OPERATION"},
      {"uniform4f", "gl2.useProgram(null); gl2.uniform4f(loc, 1, 0, 0, 1)", "INVALID_OPERATION"},
      {"getUniform", "assert(gl2.getUniform(p2, loc) === null, 'null')", "INVALID_OPERATION"},
      {"isBuffer", "assert(gl2.isBuffer(buf) === false, 'false')", "NO_ERROR"},
      {"isProgram", "assert(gl2.isProgram(p) === false, 'false')", "NO_ERROR"},
      {"bindVertexArrayOES",
       "ext2.bindVertexArrayOES(vao); assert(gl2.getParameter(VERTEX_ARRAY_BINDING_OES) === 0, 'none bound')",
       "INVALID_OPERATION"},
      {"deleteVertexArrayOES", "ext2.deleteVertexArrayOES(vao); assert(ext.isVertexArrayOES(vao), 'kept')",
       "INVALID_OPERATION"},
      {"isVertexArrayOES", "assert(ext2.isVertexArrayOES(vao) === false, 'false')", "NO_ERROR"},
      {"the own objects of the context",
       "assert(gl2.isProgram(p2), 'own program'); gl2.bindBuffer(gl2.ARRAY_BUFFER, gl2.createBuffer());"
       "var vao2 = ext2.createVertexArrayOES(); ext2.bindVertexArrayOES(vao2);"
       "assert(ext2.isVertexArrayOES(vao2), 'own array object'); ext2.bindVertexArrayOES(null)",
       "NO_ERROR"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    // Errors are read from gl2, the context called. The first context is checked once after the
    // loop, which would catch an error raised on the wrong one.
    check(std::string(row.script) + "; expectError2(gl2." + row.error + ", '" + row.label + "');");
  }
  // The first context's objects and state are untouched.
  check("expectError(gl.NO_ERROR, 'first context');"
        "ext.bindVertexArrayOES(vao); expectError(gl.NO_ERROR, 'own array object'); ext.bindVertexArrayOES(null);"
        "gl.useProgram(p); gl.uniform4f(loc, 1, 0, 0, 1); expectError(gl.NO_ERROR, 'own location');");
}

// Regions near 2^31 once reached the driver, whose copy then wrote outside
// the texture. Every sub-image upload and copy is checked against the size
// of the level it writes to, and every read region's end against 32-bit
// integers, before OpenGL ES sees it.
TEST_F(WebGLHostilePagesTest, UploadAndCopyRegionsStayWithinTheLevel) {
  // Needed for buf, which the bufferSubData rows use; the texture rows work on textures of known
  // size made next.
  check(SETUP);
  // t4 is 4 by 4 with level 0 alone, and the cube has one face, 2 by 2, so the other faces and
  // levels are undefined. px holds exactly 2 by 2 RGBA pixels. BIG is 2^31 - 4: BIG + 2 still fits
  // a signed 32-bit integer and must fail against the level's size, while BIG + 8 is 2147483652,
  // which would wrap to -2147483644 and look like a small end.
  check(R"JS(
    var t4 = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, t4);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 4, 4, 0, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(64));
    var cube = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_CUBE_MAP, cube);
    gl.texImage2D(gl.TEXTURE_CUBE_MAP_POSITIVE_X, 0, gl.RGBA, 2, 2, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
    gl.bindTexture(gl.TEXTURE_2D, t4);
    var px = new Uint8Array(16);
    var BIG = 2147483644;
    expectError(gl.NO_ERROR, 'setup');
  )JS");
  // A region outside a level gives INVALID_VALUE (3 + 2 = 5 in a level 4 wide); a level or face
  // never defined gives INVALID_OPERATION. Order matters: level 1 must be undefined in the early
  // row, "regions within the level" then makes levels of 4, 2 and 1 texels, and level 3 is the
  // first past them. The row that replaces t4 comes last, since the new texture has no levels. The
  // bufferSubData row starts at size - 3 and writes 4 bytes, one too many.
  const Case cases[] = {
      {"texSubImage2D at x near 2^31", "gl.texSubImage2D(gl.TEXTURE_2D, 0, BIG, 0, 2, 2, gl.RGBA, gl.UNSIGNED_BYTE, px)",
       "INVALID_VALUE"},
      {"texSubImage2D at y near 2^31", "gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, BIG, 2, 2, gl.RGBA, gl.UNSIGNED_BYTE, px)",
       "INVALID_VALUE"},
      {"texSubImage2D one texel past the edge",
       "gl.texSubImage2D(gl.TEXTURE_2D, 0, 3, 3, 2, 2, gl.RGBA, gl.UNSIGNED_BYTE, px)", "INVALID_VALUE"},
      {"texSubImage2D at a negative offset",
       "gl.texSubImage2D(gl.TEXTURE_2D, 0, -1, 0, 2, 2, gl.RGBA, gl.UNSIGNED_BYTE, px)", "INVALID_VALUE"},
      {"texSubImage2D into a level never defined",
       "gl.texSubImage2D(gl.TEXTURE_2D, 1, 0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px)", "INVALID_OPERATION"},
      {"texSubImage2D at a negative level",
       "gl.texSubImage2D(gl.TEXTURE_2D, -1, 0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px)", "INVALID_VALUE"},
      {"texSubImage2D into a cube face never defined",
       "gl.bindTexture(gl.TEXTURE_CUBE_MAP, cube);"
       "gl.texSubImage2D(gl.TEXTURE_CUBE_MAP_NEGATIVE_Y, 0, 0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px)",
       "INVALID_OPERATION"},
      {"texSubImage2D past a cube face",
       "gl.bindTexture(gl.TEXTURE_CUBE_MAP, cube);"
       "gl.texSubImage2D(gl.TEXTURE_CUBE_MAP_POSITIVE_X, 0, 1, 0, 2, 2, gl.RGBA, gl.UNSIGNED_BYTE, px)",
       "INVALID_VALUE"},
      {"texSubImage2D of an image near 2^31",
       "var im = document.createElement('canvas').getContext('2d').createImageData(2, 2); gl.texSubImage2D(gl.TEXTURE_2D, 0, BIG, BIG, gl.RGBA, gl.UNSIGNED_BYTE, im)",
       "INVALID_VALUE"},
      {"copyTexSubImage2D at an offset near 2^31", "gl.copyTexSubImage2D(gl.TEXTURE_2D, 0, BIG, 0, 0, 0, 2, 2)",
       "INVALID_VALUE"},
      {"copyTexSubImage2D past the edge", "gl.copyTexSubImage2D(gl.TEXTURE_2D, 0, 0, 3, 0, 0, 2, 2)",
       "INVALID_VALUE"},
      {"copyTexSubImage2D from a source whose end wraps",
       "gl.copyTexSubImage2D(gl.TEXTURE_2D, 0, 0, 0, BIG, 0, 8, 1)", "INVALID_VALUE"},
      {"copyTexImage2D from a source whose end wraps",
       "gl.copyTexImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 0, BIG, 1, 8, 0)", "INVALID_VALUE"},
      {"compressedTexSubImage2D past the edge",
       "gl.compressedTexSubImage2D(gl.TEXTURE_2D, 0, BIG, 0, 4, 4, 0x83F0, new Uint8Array(8))",
       "INVALID_ENUM|INVALID_VALUE"},
      {"bufferSubData at an offset near 2^53", "gl.bindBuffer(gl.ARRAY_BUFFER, buf);"
       "gl.bufferSubData(gl.ARRAY_BUFFER, 9007199254740990, new Uint8Array(16))", "INVALID_VALUE"},
      {"bufferSubData one byte past the end", "gl.bindBuffer(gl.ARRAY_BUFFER, buf);"
       "gl.bufferSubData(gl.ARRAY_BUFFER, gl.getBufferParameter(gl.ARRAY_BUFFER, gl.BUFFER_SIZE) - 3, new Uint8Array(4))",
       "INVALID_VALUE"},
      {"readPixels whose end wraps", "gl.readPixels(BIG, BIG, 8, 8, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(256))",
       "INVALID_VALUE"},
      {"readPixels far outside reads nothing",
       "var far = new Uint8Array(4); far[0] = 7; gl.readPixels(-BIG, 5000, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, far)",
       "NO_ERROR"},
      // Regions within the level go ahead, mipmap levels included.
      {"regions within the level",
       "gl.texSubImage2D(gl.TEXTURE_2D, 0, 2, 2, 2, 2, gl.RGBA, gl.UNSIGNED_BYTE, px);"
       "gl.copyTexSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 0, 0, 4, 4);"
       "gl.generateMipmap(gl.TEXTURE_2D);"
       "gl.texSubImage2D(gl.TEXTURE_2D, 2, 0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px);"
       "gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 0, 0, gl.RGBA, gl.UNSIGNED_BYTE, px)",
       "NO_ERROR"},
      {"a level past the last mipmap", "gl.texSubImage2D(gl.TEXTURE_2D, 3, 0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px)",
       "INVALID_OPERATION"},
      {"a texture deleted and made again",
       "gl.deleteTexture(t4); t4 = gl.createTexture(); gl.bindTexture(gl.TEXTURE_2D, t4);"
       "gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px)",
       "INVALID_OPERATION"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    // Copied to a std::string so that it can be searched for the bar.
    const std::string expected = row.error;
    // The bar is a mark and is not parsed: a row that has it is checked against INVALID_ENUM or
    // INVALID_VALUE, whatever names it holds. The compressed row needs both, as the format may be
    // refused before the region is looked at. The underscore keeps the variable from hiding
    // check(), called just below.
    const std::string check_ = expected.find('|') == std::string::npos
                                   ? "expectError(gl." + expected + ", '" + row.label + "');"
                                   : "var e = gl.getError(); assert(e === gl.INVALID_ENUM || e === gl.INVALID_VALUE, '" +
                                         std::string(row.label) + ": ' + e);";
    // Binding t4 first gives each row the same target, whatever the row before left bound. The
    // name is looked up when the script runs, so it would also find a texture put in t4 later.
    check(std::string("gl.bindTexture(gl.TEXTURE_2D, t4);") + row.script + "; " + check_);
  }
}

// An object of another kind where a function takes one kind (a texture as a
// buffer), or an object that is no WebGL object at all, raises a TypeError;
// null, undefined and other values that are no objects stay "no object". The vertex-array extension's
// functions follow the same rule through the context's checked entry.
TEST_F(WebGLHostilePagesTest, ObjectsOfTheWrongKindRaiseTypeError) {
  // Supplies one object of each common kind, so the rows can swap real objects and not just
  // made-up values.
  check(SETUP);
  // Binding rb once makes it a renderbuffer for isRenderbuffer, which answers false for a name
  // never bound; the check after the loop needs true. In expectTypeError, the assert for a missing
  // exception stands outside the try block, because inside it the catch would take the assert's
  // own failure for the exception of the call.
  check("gl.bindRenderbuffer(gl.RENDERBUFFER, rb); gl.bindRenderbuffer(gl.RENDERBUFFER, null);"
        "var ext = gl.getExtension('OES_vertex_array_object'); var vao = ext.createVertexArrayOES();"
        "var loc = gl.getUniformLocation(p, 'u_color');"
        "function expectTypeError(f, label) {"
        "  try { f(); } catch (e) { assert(e instanceof TypeError, label + ': not a TypeError: ' + e); return; }"
        "  assert(false, label + ': no exception');"
        "}");
  // Has no error field, unlike Case: here the exception is the result, and the WebGL error must
  // stay NO_ERROR for every row.
  const struct {
    // Pasted between single quotes twice, so it follows the same rule as the label of a Case.
    const char* label;
    // A single call without its semicolon, which the loop adds inside a function body.
    const char* call;
  } cases[] = {
      {"a texture as a buffer", "gl.bindBuffer(gl.ARRAY_BUFFER, tex)"},
      {"a buffer as a texture", "gl.bindTexture(gl.TEXTURE_2D, buf)"},
      {"a framebuffer as a renderbuffer", "gl.bindRenderbuffer(gl.RENDERBUFFER, fb)"},
      {"a shader as a program", "gl.useProgram(gl.createShader(gl.VERTEX_SHADER))"},
      {"a program as a shader", "gl.compileShader(p)"},
      {"a renderbuffer to deleteTexture", "gl.deleteTexture(rb)"},
      {"a texture to isBuffer", "gl.isBuffer(tex)"},
      {"a plain object as a buffer", "gl.bindBuffer(gl.ARRAY_BUFFER, {})"},
      {"a texture as a uniform location", "gl.uniform4f(tex, 1, 0, 0, 1)"},
      {"a texture as an array object", "ext.bindVertexArrayOES(tex)"},
      {"a buffer to deleteVertexArrayOES", "ext.deleteVertexArrayOES(buf)"},
      {"an array object as a buffer", "gl.bindBuffer(gl.ARRAY_BUFFER, vao)"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.label);
    // The call is wrapped in a function so that it runs inside expectTypeError's try block;
    // written as a plain argument it would throw before the helper was entered. The second check
    // shows that a TypeError does not also set the WebGL error.
    check(std::string("expectTypeError(function () { ") + row.call + "; }, '" + row.label + "');" +
          "expectError(gl.NO_ERROR, '" + row.label + " changed nothing');");
  }
  // Nothing was bound or deleted by the refused calls.
  check("assert(gl.isTexture(tex) && gl.isBuffer(buf) && gl.isRenderbuffer(rb), 'kept');"
        "assert(gl.getParameter(gl.CURRENT_PROGRAM) !== null, 'program');"
        "gl.bindBuffer(gl.ARRAY_BUFFER, null); gl.bindBuffer(gl.ARRAY_BUFFER, undefined); gl.bindTexture(gl.TEXTURE_2D, null);"
        "ext.bindVertexArrayOES(vao); ext.bindVertexArrayOES(null); gl.uniform4f(null, 1, 0, 0, 1);"
        "assert(gl.isBuffer(null) === false, 'isBuffer(null)');"
        // The binding queries answer numbers, which pages hand back: a
        // value that is no object stays "no object".
        "gl.bindFramebuffer(gl.FRAMEBUFFER, gl.getParameter(gl.FRAMEBUFFER_BINDING)); gl.useProgram(1);"
        "expectError(gl.NO_ERROR, 'null and undefined');");
}

// WebGL 1 shaders are GLSL ES 1.00 with the shading extensions the context
// offers: derivatives (and the other shading extensions) fail to compile
// while OES_standard_derivatives is not offered, as does a later version;
// the page reads back the source it gave.
TEST_F(WebGLHostilePagesTest, ShadersUseOnlyTheOfferedShadingExtensions) {
  // compiles() returns the compile status and also asserts that getShaderSource gives back the
  // text unchanged, so a binding that rewrites the source before compiling must keep the page's
  // own text. The shader is deleted each time, leaving nothing for the next row.
  check("var offered = gl.getSupportedExtensions();"
        "function compiles(type, source) {"
        "  var s = gl.createShader(type); gl.shaderSource(s, source); gl.compileShader(s);"
        "  var ok = gl.getShaderParameter(s, gl.COMPILE_STATUS);"
        "  assert(gl.getShaderSource(s) === source, 'the source as given');"
        "  gl.deleteShader(s); return ok;"
        "}");
  // The expectations below hold only while the extension is not offered. If it becomes available,
  // this stops the test before the rows fail one by one, and the table has to be thought through
  // again.
  ASSERT_EQ(evalText("String(offered.indexOf('OES_standard_derivatives'))"), "-1");
  // The row with the line continuation splits the extension's name across two lines, so a plain
  // search of the text for that name would miss it, though the compiler joins the lines. The row
  // without a directive shows that dFdx is not available by default. The last two rows guard
  // against refusing everything, with and without the version line that WebGL 1 allows.
  const struct {
    const char* label;
    const char* source;
    // The expected compile status, compared as text with what the script returns.
    bool compiles;
  } cases[] = {
      {"derivatives enabled",
       "#extension GL_OES_standard_derivatives : enable\nprecision mediump float;\n"
       "void main() { gl_FragColor = vec4(dFdx(gl_FragCoord.x), fwidth(1.0), 0.0, 1.0); }",
       false},
      {"derivatives required", "#extension GL_OES_standard_derivatives : require\nvoid main() {}", false},
      {"derivatives behind a line continuation",
       "#extension GL_OES_standard_\\\nderivatives : enable\nprecision mediump float;\n"
       "void main() { gl_FragColor = vec4(dFdy(gl_FragCoord.y)); }",
       false},
      {"derivatives without the directive",
       "precision mediump float;\nvoid main() { gl_FragColor = vec4(dFdx(gl_FragCoord.x)); }", false},
      {"a later version with derivatives",
       "#version 300 es\nprecision mediump float;\nout vec4 c;\nvoid main() { c = vec4(dFdx(gl_FragCoord.x)); }",
       false},
      {"fragment depth", "#extension GL_EXT_frag_depth : enable\nvoid main() { gl_FragDepthEXT = 0.5; }", false},
      {"a plain shader", "precision mediump float;\nvoid main() { gl_FragColor = vec4(1.0); }", true},
      {"version 100", "#version 100\nprecision mediump float;\nvoid main() { gl_FragColor = vec4(1.0); }", true},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.label);
    // The source is rebuilt as the inside of a single-quoted JavaScript literal. Single quotes are
    // not escaped, so the shaders in the table must not contain one.
    std::string source;
    for (const char* c = row.source; *c != '\0'; ++c) {
      if (*c == '\n') {
        // A real line break would end the JavaScript literal with a syntax error, so it becomes a
        // backslash and an n, which the script engine turns back into a line break.
        source += "\\n";
      } else if (*c == '\\') {
        // Doubled so that one backslash survives the literal. For the line continuation, a single
        // one followed by the escaped line break would read as a backslash and the letter n, and
        // the shader would no longer test a continuation.
        source += "\\\\";
      } else {
        source += *c;
      }
    }
    // String() turns the status into text because evalText hands back text; a failed compile must
    // give "false", not an exception.
    EXPECT_EQ(evalText("String(compiles(gl.FRAGMENT_SHADER, '" + source + "'))"), row.compiles ? "true" : "false");
  }
}

// The driver caches compiled texts by their text: one text compiled as a
// vertex shader and then as a fragment shader (or the other way round) is
// compiled again for the second stage, fails there, and a program linked
// with it fails to link. The second compile counted as done and the link
// read freed memory (the sanitizer build aborted; a normal build could
// crash).
TEST_F(WebGLHostilePagesTest, ATextCompiledForOneStageIsCompiledAgainForTheOther) {
  // Both texts are compiled for their proper stage first, so a cache keyed on text alone would
  // already hold them when the wrong stage asks. VERTEX uses attribute and gl_Position, FRAGMENT
  // writes gl_FragColor, so neither is valid in the other stage. Each failing program still gets
  // one shader of each type, so the link fails because of the failed compile and not for a missing
  // stage. Failed compiles and links are reported through status and log, hence NO_ERROR at the
  // end.
  check("function shader(type, source) {"
        "  var s = gl.createShader(type); gl.shaderSource(s, source); gl.compileShader(s); return s;"
        "}"
        "function linked(vertex, fragment) {"
        "  var p = gl.createProgram(); gl.attachShader(p, vertex); gl.attachShader(p, fragment); gl.linkProgram(p);"
        "  return gl.getProgramParameter(p, gl.LINK_STATUS);"
        "}"
        "var VERTEX = 'attribute vec4 a_position; void main() { gl_Position = a_position * 0.5; }';"
        "var FRAGMENT = 'precision mediump float; void main() { gl_FragColor = vec4(0.25, 0.5, 0.75, 1.0); }';"
        "var goodVertex = shader(gl.VERTEX_SHADER, VERTEX);"
        "var goodFragment = shader(gl.FRAGMENT_SHADER, FRAGMENT);"
        "assert(gl.getShaderParameter(goodVertex, gl.COMPILE_STATUS), 'the vertex text compiles as a vertex shader');"
        "assert(gl.getShaderParameter(goodFragment, gl.COMPILE_STATUS), 'the fragment text compiles as a fragment "
        "shader');"
        "assert(linked(goodVertex, goodFragment), 'the two link');"
        "var vertexAsFragment = shader(gl.FRAGMENT_SHADER, VERTEX);"
        "var fragmentAsVertex = shader(gl.VERTEX_SHADER, FRAGMENT);"
        "assert(!gl.getShaderParameter(vertexAsFragment, gl.COMPILE_STATUS), 'the vertex text as a fragment shader');"
        "assert(!gl.getShaderParameter(fragmentAsVertex, gl.COMPILE_STATUS), 'the fragment text as a vertex shader');"
        "assert(gl.getShaderInfoLog(vertexAsFragment).length > 0, 'the failure has a log');"
        "assert(!linked(goodVertex, vertexAsFragment), 'a program with the failed fragment shader');"
        "assert(!linked(fragmentAsVertex, goodFragment), 'a program with the failed vertex shader');"
        "assert(gl.getShaderSource(vertexAsFragment) === VERTEX, 'the source as given');"
        "expectError(gl.NO_ERROR, 'the compiles and links');");
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
