// The WebGL context object: its calling convention, constants, parameters,
// extensions, and the hand-over of the GL state to and from the 2D renderer.
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <gtest/gtest.h>

#include <string>

#include "WebGLTestFixture.h"
#include "tarvo/graphics/gles2/WebGLStateDefender.h"
#include "tarvo/js/core/JSWebGLBinding.h"
#include "tarvo/js/page/PageRealm.h"

namespace tarvo {
namespace testing {
namespace {

using graphics::gles2::WebGLStateDefender;

class WebGLContextTest : public WebGLTest {};

TEST_F(WebGLContextTest, ArgumentErrorsReachThePageAsStrings) {
  // gl and the program p are globals that outlive this script, so the rows below can look up m and
  // u_color in it. The fragment shader multiplies the two, since GL gives no location for a
  // uniform that the linker finds unused.
  check(
      "var p = buildProgram(COLOR_VS, 'precision mediump float; uniform mat4 m; uniform vec4 u_color;"
      "void main() { gl_FragColor = m * u_color; }', ['a_position']); gl.useProgram(p);");
  struct Case {
    const char* label;
    const char* script;
    const char* exception;
  };
  // An empty exception means that nothing is thrown, as for a vector setter given only its
  // location. The texts come in two forms, with and without the method's name in front, and are
  // compared whole, so a change of wording that a page could notice fails here.
  const Case cases[] = {
      {"too few arguments", "gl.clear()", "TypeError: Not enough arguments"},
      {"too few for a vector setter, which stays silent", "gl.uniform4fv(gl.getUniformLocation(p, 'u_color'))", ""},
      {"a typed array of another kind",
       "gl.uniformMatrix4fv(gl.getUniformLocation(p, 'm'), false, new Float64Array(16))",
       "uniformMatrix4fv Invalid Typed Array Or Sequence"},
      {"a number where an array belongs", "gl.uniform4fv(gl.getUniformLocation(p, 'u_color'), 4)",
       "uniform4fv Invalid Typed Array Or Sequence"},
      {"null buffer data", "gl.bufferData(gl.ARRAY_BUFFER, null, gl.STATIC_DRAW)",
       "bufferData Invalid ArrayBuffer, not and object."},
      {"a plain object as bytes", "gl.bufferSubData(gl.ARRAY_BUFFER, 0, {})", "bufferSubData Invalid ArrayBuffer"},
      {"texImage2D with seven arguments", "gl.texImage2D(0, 0, 0, 0, 0, 0, 0)",
       "texImage2D TypeError: Not enough arguments"},
      {"the context constructor", "new WebGLRenderingContext()", "Illegal constructor"},
      {"a wrapper constructor", "new WebGLBuffer()", "Illegal constructor"},
      {"a foreign this does nothing", "gl.clear.call({}, gl.COLOR_BUFFER_BIT)", ""},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(thrown(row.script), row.exception);
  }
}

TEST_F(WebGLContextTest, ArgumentsUseTheFastNumberConversionAndArraysTheFullOne) {
  // Direct arguments and array elements are converted by different rules: the string '2' gives 0
  // as an argument of uniform3f(), which reads back as 1,0,3, but 2 as an element given to
  // uniform3fv(), which reads back as 1,2,3. For the scissor box 4294967297 is 2^32 + 1 and wraps
  // to 1, and -4294967294 is 2 - 2^32 and wraps to 2. Eight floats make two vec4 values, more than
  // a uniform that is no array can take, hence INVALID_OPERATION.
  check(R"JS(
    gl.clearColor('1', true, 0.5, null);
    var c = gl.getParameter(gl.COLOR_CLEAR_VALUE);
    assert(c instanceof Float32Array && c[0] === 0 && c[1] === 1 && c[2] === 0.5 && c[3] === 0,
           'strings and null give 0, true 1: ' + Array.prototype.join.call(c));
    // Integers wrap modulo 2^32 as in JavaScript; NaN and the infinities
    // give 0.
    gl.scissor(NaN, Infinity, 4294967297, -4294967294);
    assert(gl.getParameter(gl.SCISSOR_BOX).join() === '0,0,1,2', 'scissor: ' + gl.getParameter(gl.SCISSOR_BOX).join());
    var p = buildProgram(COLOR_VS, 'precision mediump float; uniform vec3 v; uniform vec4 u_color;' +
                         'void main() { gl_FragColor = vec4(v, 1.0) + u_color; }', ['a_position']);
    gl.useProgram(p);
    var v = gl.getUniformLocation(p, 'v');
    gl.uniform3fv(v, [1, '2', 3]);
    assert(gl.getUniform(p, v).join() === '1,2,3', 'array elements: ' + gl.getUniform(p, v).join());
    gl.uniform3f(v, 1, '2', 3);
    assert(gl.getUniform(p, v).join() === '1,0,3', 'arguments: ' + gl.getUniform(p, v).join());
    gl.uniform4fv(gl.getUniformLocation(p, 'u_color'), new Float32Array(8));
    expectError(gl.INVALID_OPERATION, 'two vec4 values for a single vec4');
    gl.uniform3fv(null, [1, 2, 3]);
    expectError(gl.NO_ERROR, 'a null location does nothing');
  )JS");
}

TEST_F(WebGLContextTest, GetUniformAnswersByTheUniformsType) {
  // The answer follows the declared type: nine floats for mat3, an Int32Array for ivec2, a plain
  // array of booleans for bvec3 and a bare number for one element of arr. The shader's sum uses
  // all five uniforms, because an unused one may be dropped at link time and then has no location.
  // bv is set with the integers 1, 0, 1 and comes back as true, false, true.
  check(R"JS(
    var p = buildProgram(COLOR_VS,
        'precision mediump float; uniform mat3 m; uniform ivec2 iv; uniform bvec3 bv; uniform float arr[3];' +
        'uniform vec4 u_color; void main() {' +
        '  gl_FragColor = vec4(m[0][0] + float(iv.x) + arr[2], float(bv.y), arr[1], 1.0) + u_color; }',
        ['a_position']);
    gl.useProgram(p);
    var m = gl.getUniformLocation(p, 'm');
    gl.uniformMatrix3fv(m, false, [1, 2, 3, 4, 5, 6, 7, 8, 9]);
    var mv = gl.getUniform(p, m);
    assert(mv instanceof Float32Array && mv.length === 9 && mv[8] === 9, 'mat3');
    var iv = gl.getUniformLocation(p, 'iv');
    gl.uniform2i(iv, 4, -5);
    var ivv = gl.getUniform(p, iv);
    assert(ivv instanceof Int32Array && ivv.length === 2 && ivv[1] === -5, 'ivec2');
    var bv = gl.getUniformLocation(p, 'bv');
    gl.uniform3i(bv, 1, 0, 1);
    var bvv = gl.getUniform(p, bv);
    assert(Array.isArray(bvv) && bvv.join() === 'true,false,true', 'bvec3: ' + bvv);
    // An element of an array is found by its own location.
    var second = gl.getUniformLocation(p, 'arr[1]');
    gl.uniform1f(second, 2.5);
    assert(gl.getUniform(p, second) === 2.5, 'array element: ' + gl.getUniform(p, second));
    assert(gl.getUniformLocation(p, 'absent') === null, 'absent uniform');
    assert(gl.getAttribLocation(p, 'absent') === -1, 'absent attribute');
    var info = gl.getActiveUniform(p, 0);
    assert(info instanceof WebGLActiveInfo && typeof info.name === 'string' && info.size >= 1, 'active info');
  )JS");
}

TEST_F(WebGLContextTest, ConstantsAreTheInterfacesNamesAndValues) {
  using js::core::webgl::CONSTANT_COUNT;
  using js::core::webgl::CONSTANTS;
  // The count is pinned so that a constant added or lost is noticed; the script below expects the
  // same 295 names on the context.
  EXPECT_EQ(CONSTANT_COUNT, 295u);
  // Values against the OpenGL ES headers, for the names both define.
  struct Row {
    const char* name;
    uint32_t value;
  };
  // Numbers stand where the OpenGL ES 2 headers define no macro of that name, as for the names
  // ending in _WEBGL.
  const Row rows[] = {
      {"DEPTH_BUFFER_BIT", GL_DEPTH_BUFFER_BIT},
      {"COLOR_BUFFER_BIT", GL_COLOR_BUFFER_BIT},
      {"TRIANGLE_FAN", GL_TRIANGLE_FAN},
      {"ONE_MINUS_CONSTANT_ALPHA", GL_ONE_MINUS_CONSTANT_ALPHA},
      {"BLEND_EQUATION", GL_BLEND_EQUATION},
      {"BLEND_EQUATION_ALPHA", GL_BLEND_EQUATION_ALPHA},
      {"STREAM_DRAW", GL_STREAM_DRAW},
      {"CURRENT_VERTEX_ATTRIB", GL_CURRENT_VERTEX_ATTRIB},
      {"SAMPLE_COVERAGE", GL_SAMPLE_COVERAGE},
      {"OUT_OF_MEMORY", GL_OUT_OF_MEMORY},
      {"ALIASED_LINE_WIDTH_RANGE", GL_ALIASED_LINE_WIDTH_RANGE},
      {"STENCIL_BACK_WRITEMASK", GL_STENCIL_BACK_WRITEMASK},
      {"COMPRESSED_TEXTURE_FORMATS", GL_COMPRESSED_TEXTURE_FORMATS},
      {"GENERATE_MIPMAP_HINT", GL_GENERATE_MIPMAP_HINT},
      {"UNSIGNED_SHORT_5_6_5", GL_UNSIGNED_SHORT_5_6_5},
      {"MAX_FRAGMENT_UNIFORM_VECTORS", GL_MAX_FRAGMENT_UNIFORM_VECTORS},
      {"SHADING_LANGUAGE_VERSION", GL_SHADING_LANGUAGE_VERSION},
      {"DECR_WRAP", GL_DECR_WRAP},
      {"LINEAR_MIPMAP_LINEAR", GL_LINEAR_MIPMAP_LINEAR},
      {"TEXTURE_CUBE_MAP_NEGATIVE_Z", GL_TEXTURE_CUBE_MAP_NEGATIVE_Z},
      {"TEXTURE31", GL_TEXTURE31},
      {"ACTIVE_TEXTURE", GL_ACTIVE_TEXTURE},
      {"MIRRORED_REPEAT", GL_MIRRORED_REPEAT},
      {"SAMPLER_CUBE", GL_SAMPLER_CUBE},
      {"VERTEX_ATTRIB_ARRAY_BUFFER_BINDING", GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING},
      {"HIGH_INT", GL_HIGH_INT},
      {"RGB565", GL_RGB565},
      {"STENCIL_INDEX8", GL_STENCIL_INDEX8},
      {"DEPTH_STENCIL", 0x84F9},
      {"DEPTH_STENCIL_ATTACHMENT", 0x821A},
      {"RENDERBUFFER_STENCIL_SIZE", GL_RENDERBUFFER_STENCIL_SIZE},
      {"FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE", GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE},
      {"FRAMEBUFFER_INCOMPLETE_DIMENSIONS", GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS},
      {"MAX_RENDERBUFFER_SIZE", GL_MAX_RENDERBUFFER_SIZE},
      {"INVALID_FRAMEBUFFER_OPERATION", GL_INVALID_FRAMEBUFFER_OPERATION},
      {"UNPACK_FLIP_Y_WEBGL", 0x9240},
      {"UNPACK_PREMULTIPLY_ALPHA_WEBGL", 0x9241},
      {"CONTEXT_LOST_WEBGL", 0x9242},
      {"UNPACK_COLORSPACE_CONVERSION_WEBGL", 0x9243},
      {"BROWSER_DEFAULT_WEBGL", 0x9244},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(evalNumber(std::string("gl.") + row.name), row.value);
    EXPECT_EQ(evalNumber(std::string("WebGLRenderingContext.") + row.name), row.value);
  }
  // Every name once; each on the context and the constructor.
  check(R"JS(
    var own = Object.getOwnPropertyNames(gl).filter(function(n) { return /^[A-Z0-9_]+$/.test(n); });
    assert(own.length === 295, 'own constants: ' + own.length);
    assert(gl.IMPLEMENTATION_COLOR_READ_TYPE === undefined, 'no IMPLEMENTATION_COLOR_READ_TYPE');
    assert(gl.IMPLEMENTATION_COLOR_READ_FORMAT === undefined, 'no IMPLEMENTATION_COLOR_READ_FORMAT');
    assert(gl.drawingBufferWidth === undefined, 'no drawing-buffer width');
  )JS");
  // Each pair is compared once, 43365 pairs for 295 names. A name listed twice would end up as one
  // property in the page, so the table itself is searched. EXPECT_STRNE compares the characters;
  // comparing the pointers would miss equal text at different addresses.
  for (size_t i = 0; i < CONSTANT_COUNT; ++i) {
    for (size_t j = i + 1; j < CONSTANT_COUNT; ++j) {
      EXPECT_STRNE(CONSTANTS[i].name, CONSTANTS[j].name);
    }
  }
}

TEST_F(WebGLContextTest, ParametersAnswerStringsTypedArraysAndNumbersByKind) {
  // Each row of kinds holds a parameter, the array type and the length; the number of compressed
  // formats is queried, as it differs between drivers. 0x8B9B is written as a number because the
  // context has no constant for it, yet the query is answered. The error is read once before the
  // unknown name 0x1234 is asked for, so the INVALID_ENUM after it can only come from that call,
  // which also returns null.
  check(R"JS(
    var version = gl.getParameter(gl.VERSION);
    assert(typeof version === 'string' && version.indexOf('WebGL 1.0') === 0, 'VERSION: ' + version);
    var glsl = gl.getParameter(gl.SHADING_LANGUAGE_VERSION);
    assert(typeof glsl === 'string' && glsl.indexOf('WebGL GLSL ES 1.0') === 0, 'GLSL: ' + glsl);
    assert(typeof gl.getParameter(gl.VENDOR) === 'string' && gl.getParameter(gl.VENDOR).length > 0, 'VENDOR');
    assert(typeof gl.getParameter(gl.RENDERER) === 'string' && gl.getParameter(gl.RENDERER).length > 0, 'RENDERER');
    var kinds = [
      [gl.VIEWPORT, Int32Array, 4], [gl.SCISSOR_BOX, Int32Array, 4], [gl.MAX_VIEWPORT_DIMS, Int32Array, 2],
      [gl.DEPTH_RANGE, Float32Array, 2], [gl.ALIASED_LINE_WIDTH_RANGE, Float32Array, 2],
      [gl.BLEND_COLOR, Float32Array, 4], [gl.COLOR_WRITEMASK, Uint8Array, 4],
      [gl.COMPRESSED_TEXTURE_FORMATS, Int32Array, gl.getParameter(0x86A2 /* NUM_COMPRESSED_TEXTURE_FORMATS */)]];
    for (var i = 0; i < kinds.length; ++i) {
      var value = gl.getParameter(kinds[i][0]);
      assert(value instanceof kinds[i][1] && value.length === kinds[i][2],
             'pname ' + kinds[i][0] + ': ' + value + ' (' + value.length + ', expected ' + kinds[i][2] + ')');
    }
    assert(gl.getParameter(gl.VIEWPORT).join() === '0,0,32,32', 'viewport of the canvas');
    assert(gl.getParameter(gl.BLEND) === false, 'BLEND is a boolean');
    assert(gl.getParameter(gl.MAX_TEXTURE_SIZE) >= 2048, 'MAX_TEXTURE_SIZE is a number');
    assert(typeof gl.getParameter(0x8B9B) === 'number', 'IMPLEMENTATION_COLOR_READ_FORMAT');
    expectError(gl.NO_ERROR, 'known names');
    assert(gl.getParameter(0x1234) === null, 'unknown name');
    expectError(gl.INVALID_ENUM, 'unknown name');
    var attributes = gl.getContextAttributes();
    assert(attributes.depth === true && attributes.stencil === true && attributes.alpha === true &&
           attributes.preserveDrawingBuffer === false && attributes.premultipliedAlpha === true &&
           attributes.antialias === false, 'attributes: ' + JSON.stringify(attributes));
    assert(gl.isContextLost() === false, 'never lost');
  )JS");
}

TEST_F(WebGLContextTest, ExtensionsComeFromTheExtensionTable) {
  // Two calls for the same extension give different objects, so a property that a page sets on one
  // is not found on the next. The loop asks for each offered name, so one that is listed but has
  // no object fails here. OES_texture_float is checked only where it is offered, since that
  // depends on the driver.
  check(R"JS(
    var names = gl.getSupportedExtensions();
    assert(names.indexOf('OES_vertex_array_object') >= 0, 'vertex arrays offered: ' + names);
    var a = gl.getExtension('OES_vertex_array_object');
    var b = gl.getExtension('OES_vertex_array_object');
    assert(a !== b && typeof a.createVertexArrayOES === 'function', 'a new object every call');
    assert(gl.getExtension('oes_vertex_array_object') === null, 'exact case');
    assert(gl.getExtension('WEBGL_not_an_extension') === null, 'unknown');
    for (var i = 0; i < names.length; ++i) assert(gl.getExtension(names[i]) !== null, names[i]);
    if (names.indexOf('OES_texture_float') >= 0) {
      assert(Object.keys(gl.getExtension('OES_texture_float')).length === 0, 'OES_texture_float is empty');
    }
  )JS");
  // A missing name throws, while an unknown one only gives null.
  EXPECT_EQ(thrown("gl.getExtension()"), "TypeError: Not enough arguments");
}

// The 2D renderer takes the GL state over and WebGL takes it back: while
// the 2D renderer holds it, it finds what it expects; afterwards WebGL
// finds everything as the page left it.
TEST_F(WebGLContextTest, TheGuardHandsTheStateToThe2DRendererAndBack) {
  // Values such as GREATER for the depth function differ from the GL defaults, so one that is not
  // put back shows up. Attribute 0 reads from b at offset 8 with a stride of 12, and other is
  // bound afterwards, so the attribute's buffer and the current binding are two things to restore.
  // The texture is bound on unit 0 while unit 2 ends up active, which tests both. The array object
  // is bound last: the attributes set before belong to the default one.
  check(R"JS(
    var ext = gl.getExtension('OES_vertex_array_object');
    var b = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, b);
    gl.bufferData(gl.ARRAY_BUFFER, 256, gl.STATIC_DRAW);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 3, gl.FLOAT, false, 12, 8);
    gl.disableVertexAttribArray(1);
    gl.enableVertexAttribArray(5);
    gl.vertexAttribPointer(5, 2, gl.FLOAT, false, 0, 0);
    var other = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, other);
    gl.enable(gl.BLEND);
    gl.blendFunc(gl.SRC_ALPHA, gl.ONE);
    gl.enable(gl.DEPTH_TEST);
    gl.enable(gl.CULL_FACE);
    gl.enable(gl.SCISSOR_TEST);
    gl.scissor(1, 2, 3, 4);
    gl.colorMask(true, false, true, false);
    gl.depthMask(false);
    gl.depthFunc(gl.GREATER);
    gl.depthRange(0.25, 0.75);
    gl.viewport(2, 2, 20, 20);
    gl.activeTexture(gl.TEXTURE2);
    var unit0 = gl.createTexture();
    gl.activeTexture(gl.TEXTURE0);
    gl.bindTexture(gl.TEXTURE_2D, unit0);
    gl.activeTexture(gl.TEXTURE2);
    var vao = ext.createVertexArrayOES();
    ext.bindVertexArrayOES(vao);
  )JS");
  WebGLStateDefender& defender = js::PageRealm::current().getWebGLStateDefender();
  ASSERT_TRUE(defender.ownsGLState());
  // Plays the part of the 2D renderer about to draw. From here the raw GL queries see the
  // renderer's state, not the page's.
  defender.restoreRendererState();
  EXPECT_FALSE(defender.ownsGLState());
  // What the 2D renderer relies on.
  GLint vertexArray = -1, arrayBuffer = -1, activeTexture = 0, enabled5 = 1, enabled1 = 0;
  // The starting values, such as -1 for the bindings, 1 for enabled5 and a mask of GL_FALSE, are
  // ones the expectations reject, so a query that writes nothing cannot pass.
  GLboolean mask[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING_OES, &vertexArray);
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
  glGetVertexAttribiv(5, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled5);
  glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled1);
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  // 0 is the default vertex array object. The page's own is unbound, so the attribute calls made
  // below do not change it.
  EXPECT_EQ(vertexArray, 0);
  EXPECT_EQ(arrayBuffer, 0);
  EXPECT_EQ(activeTexture, GL_TEXTURE0);
  // The page enabled attribute 5 and disabled attribute 1; the renderer finds both the other way
  // round.
  EXPECT_EQ(enabled5, 0);
  EXPECT_EQ(enabled1, 1);
  EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  // The 2D renderer changes what it uses.
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  // Unit 0 is active now, so this takes away the very texture the page bound there. These are
  // plain GL calls that bypass the page's context object.
  glBindTexture(GL_TEXTURE_2D, 0);
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LESS);
  glDepthRangef(0, 1);
  glViewport(0, 0, 16, 16);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(0);
  // The next WebGL call takes it back.
  check(R"JS(
    assert(gl.getParameter(gl.VERTEX_ARRAY_BINDING_OES) !== 0, 'array object bound again');
    ext.bindVertexArrayOES(null);
    assert(gl.getVertexAttrib(0, gl.VERTEX_ATTRIB_ARRAY_ENABLED) === 1, 'attribute 0 enabled');
    assert(gl.getVertexAttrib(0, gl.VERTEX_ATTRIB_ARRAY_SIZE) === 3, 'attribute 0 size');
    assert(gl.getVertexAttrib(0, gl.VERTEX_ATTRIB_ARRAY_STRIDE) === 12, 'attribute 0 stride');
    assert(gl.getVertexAttribOffset(0, gl.VERTEX_ATTRIB_ARRAY_POINTER) === 8, 'attribute 0 offset');
    assert(gl.getVertexAttrib(0, gl.VERTEX_ATTRIB_ARRAY_BUFFER_BINDING) !== gl.getParameter(gl.ARRAY_BUFFER_BINDING),
           'attribute 0 kept its own buffer');
    assert(gl.getVertexAttrib(1, gl.VERTEX_ATTRIB_ARRAY_ENABLED) === 0, 'attribute 1 disabled again');
    assert(gl.getVertexAttrib(5, gl.VERTEX_ATTRIB_ARRAY_ENABLED) === 1, 'attribute 5 enabled again');
    assert(gl.isEnabled(gl.BLEND) && gl.isEnabled(gl.DEPTH_TEST) && gl.isEnabled(gl.CULL_FACE) &&
           gl.isEnabled(gl.SCISSOR_TEST), 'capabilities');
    assert(gl.getParameter(gl.BLEND_SRC_RGB) === gl.SRC_ALPHA && gl.getParameter(gl.BLEND_DST_RGB) === gl.ONE,
           'blend function');
    assert(gl.getParameter(gl.SCISSOR_BOX).join() === '1,2,3,4', 'scissor box');
    assert(Array.prototype.join.call(gl.getParameter(gl.COLOR_WRITEMASK)) === '1,0,1,0', 'colour mask');
    assert(gl.getParameter(gl.DEPTH_WRITEMASK) === false, 'depth mask');
    assert(gl.getParameter(gl.DEPTH_FUNC) === gl.GREATER, 'depth function');
    assert(Array.prototype.join.call(gl.getParameter(gl.DEPTH_RANGE)) === '0.25,0.75', 'depth range');
    assert(gl.getParameter(gl.VIEWPORT).join() === '2,2,20,20', 'viewport');
    assert(gl.getParameter(gl.ACTIVE_TEXTURE) === gl.TEXTURE2, 'active unit');
    gl.activeTexture(gl.TEXTURE0);
    assert(gl.getParameter(gl.TEXTURE_BINDING_2D) !== 0, 'texture of unit 0');
  )JS");
  // The script's own gl calls took the state back, with no explicit request. It could read the
  // attributes only after binding null, as they belong to the default array object and not to vao.
  EXPECT_TRUE(defender.ownsGLState());
}

TEST_F(WebGLContextTest, APendingFrameClearClearsTheDrawingBufferUnlessItIsPreserved) {
  check(R"JS(
    gl.clearColor(1, 0, 0, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
    gl.depthMask(false);
  )JS");
  // recordOf() leads from the script's gl object to the native context behind it, where the frame
  // flags are kept.
  graphics::gles2::WebGLContext& native = js::core::JSWebGLRenderingContext::recordOf(ctx, eval("gl"))->gl;
  EXPECT_TRUE(native.hasDrawnThisFrame());
  WebGLStateDefender& defender = js::PageRealm::current().getWebGLStateDefender();
  // The scene renderer's end of a frame in which WebGL drew, and the 2D
  // renderer drawing the scene.
  native.setFrameClearPending(true);
  // With the state given up, the next gl call in the script has to take it back, and by the time
  // the pixel is read the red is gone. The clear to transparent black must not show in the page's
  // own settings, which is why the first script set a red clear colour and a depth mask of false.
  defender.restoreRendererState();
  check(R"JS(
    expectPixel(4, 4, [0, 0, 0, 0], 'cleared before the new frame');
    assert(gl.getParameter(gl.DEPTH_WRITEMASK) === false, 'the page keeps its depth mask');
    var clear = gl.getParameter(gl.COLOR_CLEAR_VALUE);
    assert(clear[0] === 1 && clear[3] === 1, 'and its clear colour');
  )JS");
  // Were the flag still set, a later hand-over could wipe what the page has drawn since.
  EXPECT_FALSE(native.isFrameClearPending());

  // A context that preserves its drawing buffer is never cleared.
  graphics::SPGraphicsContext preserved = makeCanvas(16, 16, true, false, true);
  // The new context becomes the global kept while gl lives on, so the page has two contexts here,
  // each with a viewport of its own canvas: 16 by 16 for this one.
  makeContext(preserved, "kept");
  check(R"JS(
    assert(kept.getParameter(kept.VIEWPORT).join() === '0,0,16,16', 'its own viewport');
    kept.bindFramebuffer(kept.FRAMEBUFFER, null);
    kept.clearColor(0, 1, 0, 1);
    kept.clear(kept.COLOR_BUFFER_BIT);
  )JS");
  // The flag is set just as on the first context, so what saves the green pixel is that this one
  // preserves its drawing buffer.
  js::core::JSWebGLRenderingContext::recordOf(ctx, eval("kept"))->gl.setFrameClearPending(true);
  defender.restoreRendererState();
  // Reading is the first WebGL call after the hand-over, the point by which the pending clear had
  // taken effect on the first context. Opaque green reads back as 0,255,0,255.
  check(
      "var p = new Uint8Array(4); kept.readPixels(2, 2, 1, 1, kept.RGBA, kept.UNSIGNED_BYTE, p);"
      "assert(p.join() === '0,255,0,255', 'preserved: ' + p.join());");
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
