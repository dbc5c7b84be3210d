// Calls that would make OpenGL ES read or write past a buffer never reach
// it: the binding refuses them with the WebGL error that getError then
// answers, and nothing crashes (the sanitizer build runs these too).
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include "WebGLTestFixture.h"
#include "tarvo/graphics/gles2/WebGLResources.h"

namespace tarvo {
namespace testing {
namespace {

using graphics::gles2::WebGLResources;

// Adds nothing to WebGLTest; it gives the validation tests a group name of their own.
class WebGLValidationTest : public WebGLTest {};

// A program with two attributes (a_position at 0, a_extra at 1), a
// three-vertex position buffer, a two-vertex extra buffer and an index
// buffer of six indices up to 2.
const char* const SETUP = R"JS(
  var p = buildProgram(
      'attribute vec2 a_position; attribute float a_extra;' +
      'void main() { gl_Position = vec4(a_position * a_extra, 0.0, 1.0); }',
      'precision mediump float; void main() { gl_FragColor = vec4(1.0); }', ['a_position', 'a_extra']);
  gl.useProgram(p);
  var positions = gl.createBuffer();
  gl.bindBuffer(gl.ARRAY_BUFFER, positions);
  gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1]), gl.STATIC_DRAW);
  gl.enableVertexAttribArray(0);
  gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
  var extra = gl.createBuffer();
  gl.bindBuffer(gl.ARRAY_BUFFER, extra);
  gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([1, 1]), gl.STATIC_DRAW);
  gl.vertexAttrib1f(1, 1);
  var indices = gl.createBuffer();
  gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, indices);
  gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, new Uint16Array([0, 1, 2, 2, 1, 0]), gl.STATIC_DRAW);
  expectError(gl.NO_ERROR, 'setup');
)JS";

// Runs small scripts against the state SETUP builds and compares the error getError reports. The
// accepted draws in the table matter as much as the refused ones: a binding that refused
// everything would fail on them.
TEST_F(WebGLValidationTest, DrawsPastTheBoundBuffersAreRefused) {
  // `error` is the name of a constant on `gl`, without the prefix, because it is pasted into the
  // script.
  struct Case {
    const char* label;
    const char* script;
    const char* error;
  };
  // A position takes 8 bytes, so the 24-byte buffer holds vertices 0 to 2; first 1 with count 3
  // needs vertex 3, which ends at 32. The extra buffer has 8 bytes, but three floats need 12. It
  // is still bound after SETUP, so the stride case points attribute 0 at it: vertex 2 would end at
  // 2 * 16 + 8 = 40. The index buffer has 12 bytes: nine short indices need 18, and offset 12
  // leaves none. In the byte-index case offset 1 reads 1, 2 and 200, so the range must be scanned
  // from the offset, not from the start.
  const Case cases[] = {
      {"within the buffers", "gl.drawArrays(gl.TRIANGLES, 0, 3)", "NO_ERROR"},
      {"one vertex past the position buffer", "gl.drawArrays(gl.TRIANGLES, 1, 3)", "INVALID_OPERATION"},
      {"a huge count", "gl.drawArrays(gl.TRIANGLES, 0, 0x7fffffff)", "INVALID_OPERATION"},
      {"a negative count", "gl.drawArrays(gl.TRIANGLES, 0, -3)", "INVALID_VALUE"},
      {"a negative first", "gl.drawArrays(gl.TRIANGLES, -1, 3)", "INVALID_VALUE"},
      {"an enabled attribute with a shorter buffer",
       "gl.bindBuffer(gl.ARRAY_BUFFER, extra); gl.enableVertexAttribArray(1);"
       "gl.vertexAttribPointer(1, 1, gl.FLOAT, false, 0, 0); gl.drawArrays(gl.TRIANGLES, 0, 3)",
       "INVALID_OPERATION"},
      {"an enabled attribute without a buffer",
       "gl.bindBuffer(gl.ARRAY_BUFFER, null); gl.enableVertexAttribArray(1);"
       "gl.vertexAttribPointer(1, 1, gl.FLOAT, false, 0, 0); gl.drawArrays(gl.TRIANGLES, 0, 3)",
       "INVALID_OPERATION"},
      {"an offset pointer without a buffer",
       "gl.bindBuffer(gl.ARRAY_BUFFER, null); gl.vertexAttribPointer(1, 1, gl.FLOAT, false, 0, 64)",
       "INVALID_OPERATION"},
      {"a stride past the buffer",
       "gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 16, 0); gl.drawArrays(gl.TRIANGLES, 0, 3)", "INVALID_OPERATION"},
      {"an offset near the largest int64",
       "gl.bindBuffer(gl.ARRAY_BUFFER, positions); gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 9.2e18);"
       "gl.drawArrays(gl.TRIANGLES, 0, 3)",
       "INVALID_OPERATION"},
      {"indices within the buffers", "gl.drawElements(gl.TRIANGLES, 6, gl.UNSIGNED_SHORT, 0)", "NO_ERROR"},
      {"more indices than the index buffer holds", "gl.drawElements(gl.TRIANGLES, 9, gl.UNSIGNED_SHORT, 0)",
       "INVALID_OPERATION"},
      {"an offset past the index buffer", "gl.drawElements(gl.TRIANGLES, 3, gl.UNSIGNED_SHORT, 12)",
       "INVALID_OPERATION"},
      {"an index past the vertex buffers",
       "gl.bufferSubData(gl.ELEMENT_ARRAY_BUFFER, 0, new Uint16Array([7]));"
       "gl.drawElements(gl.TRIANGLES, 3, gl.UNSIGNED_SHORT, 0)",
       "INVALID_OPERATION"},
      {"an index past the vertex buffers in a byte-offset range",
       "gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, new Uint8Array([0, 1, 2, 200]), gl.STATIC_DRAW);"
       "gl.drawElements(gl.TRIANGLES, 3, gl.UNSIGNED_BYTE, 1)",
       "INVALID_OPERATION"},
      {"an odd offset for short indices", "gl.drawElements(gl.TRIANGLES, 2, gl.UNSIGNED_SHORT, 1)",
       "INVALID_OPERATION"},
      {"32-bit indices", "gl.drawElements(gl.TRIANGLES, 3, gl.UNSIGNED_INT, 0)", "INVALID_ENUM"},
      {"no index buffer",
       "gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, null); gl.drawElements(gl.TRIANGLES, 3, gl.UNSIGNED_SHORT, 0)",
       "INVALID_OPERATION"},
      {"no program", "gl.useProgram(null); gl.drawArrays(gl.TRIANGLES, 0, 3)", "INVALID_OPERATION"},
      {"a deleted buffer", "gl.deleteBuffer(positions); gl.drawArrays(gl.TRIANGLES, 0, 3)", "INVALID_OPERATION"},
  };
  for (const Case& row : cases) {
    // Adds the case's label to failures reported inside this iteration, including those from the
    // shared SETUP script, which do not name the case themselves.
    SCOPED_TRACE(row.label);
    // Run for every case because the scripts rebind, overwrite or delete the objects it makes. It
    // does not disable attribute 1, so the closing script of each pass has to; left enabled with a
    // short buffer, it would make the next case's valid draws fail too.
    check(SETUP);
    // The first row becomes "gl.drawArrays(gl.TRIANGLES, 0, 3); expectError(gl.NO_ERROR, 'within
    // the buffers');". Reading the error also clears it, so it does not reach the next SETUP,
    // which expects none.
    check(std::string(row.script) + "; expectError(gl." + row.error + ", '" + row.label + "');");
    // Every case starts from the same state.
    check("gl.disableVertexAttribArray(1); gl.useProgram(null);");
  }
}

// Covers arrays, indices and locations that do not fit the call. Queries that fail must both
// answer null, asserted inside the script, and leave the error. In the getUniform case both
// programs have the same shaders, so the location is refused for belonging to the other program,
// not for being unknown there.
TEST_F(WebGLValidationTest, ArgumentsTooShortForTheCallGiveWebGLErrors) {
  struct Case {
    const char* label;
    const char* script;
    const char* error;
  };
  // Six values are no multiple of the 4 that uniform4fv takes. Writing 8 bytes at offset 4 ends at
  // 12, past a buffer of 8. A 4 x 4 RGBA image needs 64 bytes, so 63 is one short. RGB rows of 3
  // pixels take 9 bytes, padded to 12 at the default alignment of 4, but the last row is not
  // padded: 12 + 9 = 21 is enough and 20 is not. A 2 x 2 region of 4-4-4-4 needs four 16-bit
  // elements, and reading back 2 x 2 RGBA pixels needs 16 bytes.
  const Case cases[] = {
      {"vertexAttrib4fv with two values", "gl.vertexAttrib4fv(0, [1, 2])", "INVALID_VALUE"},
      {"vertexAttrib3fv with a short typed array", "gl.vertexAttrib3fv(0, new Float32Array(2))", "INVALID_VALUE"},
      {"vertexAttrib2fv with enough values", "gl.vertexAttrib2fv(0, new Float32Array(2))", "NO_ERROR"},
      {"uniform4fv with six values", "gl.uniform4fv(gl.getUniformLocation(p, 'u_v'), new Float32Array(6))",
       "INVALID_VALUE"},
      {"getActiveAttrib past the active count", "assert(gl.getActiveAttrib(p, 99) === null, 'null')", "INVALID_VALUE"},
      {"getActiveUniform past the active count", "assert(gl.getActiveUniform(p, 99) === null, 'null')",
       "INVALID_VALUE"},
      {"getVertexAttrib past the attribute count",
       "assert(gl.getVertexAttrib(gl.getParameter(gl.MAX_VERTEX_ATTRIBS), gl.CURRENT_VERTEX_ATTRIB) === null, 'null')",
       "INVALID_VALUE"},
      {"getUniform at a location of another program",
       "var other = gl.createProgram(); gl.attachShader(other, gl.getAttachedShaders(p)[0]);"
       "gl.attachShader(other, gl.getAttachedShaders(p)[1]); gl.linkProgram(other);"
       "assert(gl.getUniform(other, gl.getUniformLocation(p, 'u_v')) === null, 'null')",
       "INVALID_OPERATION"},
      {"bufferSubData past the buffer",
       "gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer()); gl.bufferData(gl.ARRAY_BUFFER, 8, gl.STATIC_DRAW);"
       "gl.bufferSubData(gl.ARRAY_BUFFER, 4, new Float32Array(2))",
       "INVALID_VALUE"},
      {"texImage2D without a bound texture",
       "gl.bindTexture(gl.TEXTURE_2D, null);"
       "gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 1, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4))",
       "INVALID_OPERATION"},
      {"texImage2D from a short array",
       "gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());"
       "gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 4, 4, 0, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(63))",
       "INVALID_OPERATION"},
      {"texImage2D whose rows are padded to the unpack alignment",
       "gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());"
       "gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGB, 3, 2, 0, gl.RGB, gl.UNSIGNED_BYTE, new Uint8Array(20))",
       "INVALID_OPERATION"},
      {"texImage2D with the padded size",
       "gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());"
       "gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGB, 3, 2, 0, gl.RGB, gl.UNSIGNED_BYTE, new Uint8Array(21))",
       "NO_ERROR"},
      {"texSubImage2D from a short array",
       "gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());"
       "gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 4, 4, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);"
       "gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 2, 2, gl.RGBA, gl.UNSIGNED_SHORT_4_4_4_4, new Uint16Array(3))",
       "INVALID_OPERATION"},
      {"readPixels into a short array", "gl.readPixels(0, 0, 2, 2, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(15))",
       "INVALID_OPERATION"},
      {"readPixels into enough", "gl.readPixels(0, 0, 2, 2, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(16))",
       "NO_ERROR"},
      {"an unknown getParameter name", "assert(gl.getParameter(0x1234) === null, 'null')", "INVALID_ENUM"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    // Builds a new program per row, as some rows attach or bind other objects. `u_v` feeds the
    // fragment color, so the linker cannot drop it and its location exists for the uniform rows.
    // The loop empties the error state, so that the row's own error is the one read next.
    check(R"JS(
      var p = buildProgram('attribute vec2 a_position; attribute vec4 a_color; uniform vec4 u_v; varying vec4 c;' +
          'void main() { c = a_color + u_v; gl_Position = vec4(a_position, 0.0, 1.0); }',
          'precision mediump float; varying vec4 c; void main() { gl_FragColor = c; }', ['a_position', 'a_color']);
      gl.useProgram(p);
      while (gl.getError() !== gl.NO_ERROR) {}
    )JS");
    check(std::string(row.script) + "; expectError(gl." + row.error + ", '" + row.label + "');");
  }
}

// Checks the size calculation by itself. It is a static call that needs no GL context, hence TEST
// without the fixture.
TEST(WebGLResourcesTest, ImageSizesFollowFormatTypeAndAlignment) {
  // `bytes` is the size expected, or -1 where the arguments describe no valid image.
  struct Case {
    const char* label;
    GLsizei width;
    GLsizei height;
    GLenum format;
    GLenum type;
    GLint alignment;
    int64_t bytes;
  };
  // Rows are padded up to the alignment except the last. Alpha at width 3 and alignment 8 gives 8
  // + 8 + 3 = 19. Packed types take 2 bytes per pixel whatever the format, so 4-4-4-4 at width 3
  // has 6-byte rows: 8 + 6 = 14. Float luminance-alpha takes 2 * 4 = 8 bytes per pixel, 32 for
  // four pixels. An empty image is valid and needs 0 bytes, which callers must keep apart from the
  // -1 of a refused one.
  const Case cases[] = {
      {"RGBA bytes", 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, 4, 64},
      {"RGB rows padded to 4, the last unpadded", 3, 2, GL_RGB, GL_UNSIGNED_BYTE, 4, 12 + 9},
      {"RGB rows at alignment 1", 3, 2, GL_RGB, GL_UNSIGNED_BYTE, 1, 18},
      {"alpha rows padded to 8", 3, 3, GL_ALPHA, GL_UNSIGNED_BYTE, 8, 8 + 8 + 3},
      {"5-6-5", 2, 2, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 4, 8},
      {"4-4-4-4 with an odd width", 3, 2, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 4, 8 + 6},
      {"float luminance-alpha", 2, 2, GL_LUMINANCE_ALPHA, GL_FLOAT, 4, 32},
      {"an empty image", 0, 5, GL_RGBA, GL_UNSIGNED_BYTE, 4, 0},
      {"5-6-5 needs RGB", 2, 2, GL_RGBA, GL_UNSIGNED_SHORT_5_6_5, 4, -1},
      {"an unknown format", 2, 2, 0x1234, GL_UNSIGNED_BYTE, 4, -1},
      {"a negative width", -1, 2, GL_RGBA, GL_UNSIGNED_BYTE, 4, -1},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(WebGLResources::imageByteSize(row.width, row.height, row.format, row.type, row.alignment), row.bytes);
  }
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
