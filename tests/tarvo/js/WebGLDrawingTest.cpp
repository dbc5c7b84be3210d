// WebGL drawing read back from the drawing buffer: the main kinds of draw a
// game makes, and a scene drawn with and without 2D drawing interleaved on
// the same OpenGL ES context, which must give the same pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "WebGLTestFixture.h"
#include "graphics/gles2/GLCallRecorder.h"
#include "tarvo/graphics/ImageData.h"
#include "tarvo/graphics/Texture2D.h"
#include "tarvo/graphics/TextureFrame.h"
#include "tarvo/graphics/gles2/WebGLStateDefender.h"
#include "tarvo/js/core/JSWebGLRenderingContext.h"
#include "tarvo/js/dom/WebKitSceneRenderer.h"
#include "tarvo/js/page/PageRealm.h"
#include "tarvo/js/utils/JSUtilities.h"

namespace tarvo {
namespace testing {
namespace {

class WebGLDrawingTest : public WebGLTest {};

TEST_F(WebGLDrawingTest, ATriangleFillsItsHalfOfTheDrawingBuffer) {
  check(R"JS(
    var p = buildProgram(COLOR_VS, COLOR_FS, ['a_position']);
    gl.useProgram(p);
    var b = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, b);
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1]), gl.STATIC_DRAW);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
    gl.uniform4f(gl.getUniformLocation(p, 'u_color'), 1, 0, 0, 1);
    gl.clearColor(0, 0, 1, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
    gl.drawArrays(gl.TRIANGLES, 0, 3);
    expectError(gl.NO_ERROR, 'triangle');
    expectPixel(4, 4, [255, 0, 0, 255], 'inside');
    expectPixel(28, 28, [0, 0, 255, 255], 'outside');
  )JS");
}

TEST_F(WebGLDrawingTest, AnIndexedMeshDrawsEachQuadWithItsVertexColours) {
  check(R"JS(
    var p = buildProgram(
        'attribute vec2 a_position; attribute vec3 a_color; varying vec3 v_color;' +
        'void main() { v_color = a_color; gl_Position = vec4(a_position, 0.0, 1.0); }',
        'precision mediump float; varying vec3 v_color; void main() { gl_FragColor = vec4(v_color, 1.0); }',
        ['a_position', 'a_color']);
    gl.useProgram(p);
    // Two quads sharing one buffer of interleaved position and colour: the
    // left half red, the right half green.
    var vertices = new Float32Array([
      -1, -1, 1, 0, 0,   0, -1, 1, 0, 0,   -1, 1, 1, 0, 0,   0, 1, 1, 0, 0,
       0, -1, 0, 1, 0,   1, -1, 0, 1, 0,    0, 1, 0, 1, 0,   1, 1, 0, 1, 0]);
    var vb = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, vb);
    gl.bufferData(gl.ARRAY_BUFFER, vertices, gl.STATIC_DRAW);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 20, 0);
    gl.enableVertexAttribArray(1);
    gl.vertexAttribPointer(1, 3, gl.FLOAT, false, 20, 8);
    var ib = gl.createBuffer();
    gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, ib);
    gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, new Uint16Array([0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7]), gl.STATIC_DRAW);
    gl.clearColor(0, 0, 0, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
    gl.drawElements(gl.TRIANGLES, 12, gl.UNSIGNED_SHORT, 0);
    expectError(gl.NO_ERROR, 'mesh');
    expectPixel(4, 16, [255, 0, 0, 255], 'left quad');
    expectPixel(28, 16, [0, 255, 0, 255], 'right quad');
    // The second quad alone, by a byte offset into the index buffer.
    gl.clear(gl.COLOR_BUFFER_BIT);
    gl.drawElements(gl.TRIANGLES, 6, gl.UNSIGNED_SHORT, 12);
    expectPixel(4, 16, [0, 0, 0, 255], 'left quad not drawn');
    expectPixel(28, 16, [0, 255, 0, 255], 'right quad by offset');
  )JS");
}

// A 2x2 texture from a typed array: red, green on the first row (the bottom
// of the drawing buffer), blue, white on the second.
const char* const TEXTURED_QUAD = R"JS(
  function drawTexturedQuad(setup) {
    var p = buildProgram(TEXTURE_VS, TEXTURE_FS, ['a_position', 'a_uv']);
    gl.useProgram(p);
    fullQuad();
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
    var uv = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, uv);
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([0, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 1]), gl.STATIC_DRAW);
    gl.enableVertexAttribArray(1);
    gl.vertexAttribPointer(1, 2, gl.FLOAT, false, 0, 0);
    var t = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, t);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    setup();
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 2, 2, 0, gl.RGBA, gl.UNSIGNED_BYTE,
                  new Uint8Array([255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255]));
    expectError(gl.NO_ERROR, 'upload');
    gl.uniform1i(gl.getUniformLocation(p, 'u_texture'), 0);
    gl.drawArrays(gl.TRIANGLES, 0, 6);
    expectError(gl.NO_ERROR, 'draw');
  }
)JS";

TEST_F(WebGLDrawingTest, ATexturedQuadShowsEveryTexelOfATypedArrayUpload) {
  check(TEXTURED_QUAD);
  check(R"JS(
    drawTexturedQuad(function() {});
    expectPixel(4, 4, [255, 0, 0, 255], 'first texel');
    expectPixel(28, 4, [0, 255, 0, 255], 'second texel');
    expectPixel(4, 28, [0, 0, 255, 255], 'third texel');
    expectPixel(28, 28, [255, 255, 255, 255], 'fourth texel');
  )JS");
}

TEST_F(WebGLDrawingTest, UnpackFlagsApplyToTypedArrayUploads) {
  check(TEXTURED_QUAD);
  check(R"JS(
    drawTexturedQuad(function() { gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, true); });
    expectPixel(4, 4, [0, 0, 255, 255], 'rows swapped');
    expectPixel(4, 28, [255, 0, 0, 255], 'rows swapped, top');
    assert(gl.getParameter(gl.UNPACK_FLIP_Y_WEBGL) === true, 'flag read back');
    gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
    gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, true);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 1, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array([200, 100, 50, 128]));
    gl.disable(gl.BLEND);
    gl.drawArrays(gl.TRIANGLES, 0, 6);
    expectPixel(16, 16, [100, 50, 25, 128], 'premultiplied');
  )JS");
}

TEST_F(WebGLDrawingTest, AFramebufferRendersIntoATextureThatIsThenDrawn) {
  check(R"JS(
    var target = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, target);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 16, 16, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
    var fb = gl.createFramebuffer();
    gl.bindFramebuffer(gl.FRAMEBUFFER, fb);
    gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, target, 0);
    assert(gl.checkFramebufferStatus(gl.FRAMEBUFFER) === gl.FRAMEBUFFER_COMPLETE, 'complete');
    gl.viewport(0, 0, 16, 16);
    gl.clearColor(0, 1, 0, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
    var p = buildProgram(COLOR_VS, COLOR_FS, ['a_position']);
    gl.useProgram(p);
    var b = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, b);
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1]), gl.STATIC_DRAW);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
    gl.uniform4f(gl.getUniformLocation(p, 'u_color'), 1, 0, 0, 1);
    gl.drawArrays(gl.TRIANGLES, 0, 3);
    expectPixel(2, 2, [255, 0, 0, 255], 'texture, drawn half');
    expectPixel(14, 14, [0, 255, 0, 255], 'texture, cleared half');
    // Null is the canvas's drawing buffer, not framebuffer 0.
    gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    gl.viewport(0, 0, 32, 32);
    var q = buildProgram(TEXTURE_VS, TEXTURE_FS, ['a_position', 'a_uv']);
    gl.useProgram(q);
    fullQuad();
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
    var uv = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, uv);
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([0, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 1]), gl.STATIC_DRAW);
    gl.enableVertexAttribArray(1);
    gl.vertexAttribPointer(1, 2, gl.FLOAT, false, 0, 0);
    gl.drawArrays(gl.TRIANGLES, 0, 6);
    expectError(gl.NO_ERROR, 'draws');
    expectPixel(4, 4, [255, 0, 0, 255], 'screen, drawn half');
    expectPixel(28, 28, [0, 255, 0, 255], 'screen, cleared half');
  )JS");
}

// A frame of filter passes (a texture target cleared and drawn, then the
// drawing buffer cleared and drawn with it, three times) hands the GL no
// flush and no finish: Mesa's software rasteriser would wait at each one
// for the drawing queued before it. The frame begins as a page's animation
// frame does, after the host's frame: the 2D renderer held the state and
// the drawing buffer's frame clear is pending, so the page's first call
// takes the state back and clears the drawing buffer once. Each of the
// page's clears reaches the GL as one glClear. The page's own flush and
// finish go through.
TEST_F(WebGLDrawingTest, ClearsAndDrawsOfFilterPassesAddNoFlushOrFinish) {
  check(R"JS(
    window.pass = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, pass);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 16, 16, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
    window.passTarget = gl.createFramebuffer();
    gl.bindFramebuffer(gl.FRAMEBUFFER, passTarget);
    gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, pass, 0);
    assert(gl.checkFramebufferStatus(gl.FRAMEBUFFER) === gl.FRAMEBUFFER_COMPLETE, 'complete');
    gl.useProgram(buildProgram(COLOR_VS, COLOR_FS, ['a_position']));
    fullQuad();
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
  )JS");
  js::core::JSWebGLRenderingContext::recordOf(ctx, eval("gl"))->gl.setFrameClearPending(true);
  js::PageRealm::current().getWebGLStateDefender().restoreRendererState();
  resetGLCalls();
  check(R"JS(
    for (var i = 0; i < 3; ++i) {
      gl.bindFramebuffer(gl.FRAMEBUFFER, passTarget);
      gl.viewport(0, 0, 16, 16);
      gl.clearColor(0, 0, 1, 1);
      gl.clear(gl.COLOR_BUFFER_BIT);
      gl.drawArrays(gl.TRIANGLES, 0, 6);
      gl.bindFramebuffer(gl.FRAMEBUFFER, null);
      gl.viewport(0, 0, 32, 32);
      gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
      gl.drawArrays(gl.TRIANGLES, 0, 6);
    }
    expectError(gl.NO_ERROR, 'passes');
  )JS");
  EXPECT_EQ(glCalls().flush, 0);
  EXPECT_EQ(glCalls().finish, 0);
  // The frame clear and the page's six.
  EXPECT_EQ(std::count(glCalls().sequence.begin(), glCalls().sequence.end(), "clear"), 7);
  check("gl.flush(); gl.finish();");
  EXPECT_EQ(glCalls().flush, 1);
  EXPECT_EQ(glCalls().finish, 1);
}

// Once a frame the scene renderer learns whether the page's WebGL drew
// (clear or a draw) since the frame before. When WebGL owns the screen and
// drew, the next frame starts cleared: without a screen canvas the page's
// first WebGL call after the 2D renderer had the state clears the drawing
// buffer of the last context set up by its frame clear mask, once; on the
// screen canvas the renderer clears the screen's depth and stencil itself.
// A frame without WebGL drawing, or a context that preserves its drawing
// buffer, is not cleared.
// A quad drawn by the context "target" (the prelude's helpers draw with
// the global gl).
const char* const DRAW_WITH_TARGET = R"JS(
  var page = gl;
  gl = target;
  gl.useProgram(buildProgram(COLOR_VS, COLOR_FS, ['a_position']));
  fullQuad();
  gl.enableVertexAttribArray(0);
  gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
  gl.drawArrays(gl.TRIANGLES, 0, 6);
  expectError(gl.NO_ERROR, 'the draw');
  gl = page;
)JS";

TEST_F(WebGLDrawingTest, TheFrameAfterWebGLDrewStartsClearedOnce) {
  const js::SPWebKitSceneRenderer renderer = js::PageHost::getInstance()->getSceneRenderer();
  ASSERT_TRUE(renderer);
  renderer->init(SIZE, SIZE);
  renderer->setWebGLInUse(true);
  graphics::gles2::WebGLStateDefender& defender = js::PageRealm::current().getWebGLStateDefender();
  const GLbitfield ALL = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
  const GLbitfield DEPTH_AND_STENCIL = GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
  struct Case {
    const char* label;
    bool screenCanvas;
    bool preserveDrawingBuffer;
    const char* frame;
    std::vector<GLbitfield> renderClears;
    std::vector<GLbitfield> handOverClears;
  };
  const Case cases[] = {
      {"a canvas of its own, drawn", false, false, DRAW_WITH_TARGET, {}, {ALL}},
      {"a canvas of its own, only cleared", false, false, "target.clear(target.COLOR_BUFFER_BIT);", {}, {ALL}},
      {"a canvas of its own, not drawn", false, false, "target.getError();", {}, {}},
      {"a canvas of its own, another context of the page drew", false, false, "gl.clear(gl.COLOR_BUFFER_BIT);",
       {}, {ALL}},
      {"a canvas of its own, a draw refused (no program)", false, false,
       "target.drawArrays(target.TRIANGLES, 0, 3); target.getError();", {}, {}},
      {"a canvas of its own, preserved", false, true, DRAW_WITH_TARGET, {}, {}},
      {"the screen canvas, drawn", true, false, DRAW_WITH_TARGET, {DEPTH_AND_STENCIL}, {}},
      {"the screen canvas, not drawn", true, false, "target.getError();", {}, {}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    renderer->setScreenCanvasEnabled(row.screenCanvas);
    // A context set up last: the one the frame clear is for.
    makeContext(makeCanvas(SIZE, SIZE, true, true, row.preserveDrawingBuffer), "target");
    // A frame forgets what was drawn before it.
    renderer->renderScene();
    check(row.frame);
    resetGLCalls();
    renderer->renderScene();
    EXPECT_EQ(glCalls().clearMasks, row.renderClears) << "while the frame renders";
    // The 2D renderer had the state; the page's next call takes it back.
    defender.restoreRendererState();
    resetGLCalls();
    check("target.getError();");
    EXPECT_EQ(glCalls().clearMasks, row.handOverClears) << "at the first hand-over";
    // Once only.
    defender.restoreRendererState();
    resetGLCalls();
    check("target.getError();");
    EXPECT_TRUE(glCalls().clearMasks.empty()) << "at the second hand-over";
  }
}

// A WebGL canvas drawing to the screen keeps what the page asked of its
// drawing buffer: getContextAttributes reports preserveDrawingBuffer, and the
// frame after WebGL drew clears the screen's depth and stencil only for a
// page that does not preserve its buffer.
TEST_F(WebGLDrawingTest, AScreenCanvasRecordsPreserveDrawingBuffer) {
  const js::SPWebKitSceneRenderer renderer = js::PageHost::getInstance()->getSceneRenderer();
  ASSERT_TRUE(renderer);
  renderer->init(SIZE, SIZE);
  const GLbitfield DEPTH_AND_STENCIL = GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
  struct Case {
    bool preserveDrawingBuffer;
    std::vector<GLbitfield> renderClears;
  };
  const Case cases[] = {{true, {}}, {false, {DEPTH_AND_STENCIL}}, {true, {}}};
  for (const Case& row : cases) {
    const std::string preserve = row.preserveDrawingBuffer ? "true" : "false";
    SCOPED_TRACE("preserveDrawingBuffer " + preserve);
    check(R"JS(
      var screen = document.createElement('canvas');
      screen.width = 32;
      screen.height = 32;
      document.body.appendChild(screen);
      var target = screen.getContext('webgl', {preserveDrawingBuffer: )JS" +
          preserve + R"JS(});
      assert(target instanceof WebGLRenderingContext, 'a screen WebGL context');
      var attributes = target.getContextAttributes();
      assert(attributes.preserveDrawingBuffer === )JS" +
          preserve + R"JS(, 'attributes: ' + JSON.stringify(attributes));
    )JS");
    ASSERT_TRUE(assertFailures.empty());
    renderer->renderScene();
    ASSERT_TRUE(renderer->isWebGLInUse() && renderer->isScreenCanvasEnabled());
    check(DRAW_WITH_TARGET);
    resetGLCalls();
    renderer->renderScene();
    EXPECT_EQ(glCalls().clearMasks, row.renderClears) << "while the frame renders";
    js::PageRealm::current().getWebGLStateDefender().restoreRendererState();
  }
}

// A DEPTH_STENCIL renderbuffer: packed storage where the driver has it,
// else a 16-bit depth renderbuffer with an 8-bit stencil companion. Either
// way the page's stencil test masks its drawing, and the companion goes
// with its renderbuffer.
TEST_F(WebGLDrawingTest, ADepthStencilRenderbufferMasksDrawingWithOrWithoutPackedStorage) {
  graphics::gles2::WebGLContext& native = js::core::JSWebGLRenderingContext::recordOf(ctx, eval("gl"))->gl;
  const bool packed = native.hasPackedDepthStencil();
  for (bool emulated : {false, true}) {
    SCOPED_TRACE(emulated ? "emulated" : "packed");
    if (!emulated && !packed) continue;
    native.setPackedDepthStencil(!emulated);
    check(R"JS(
      var target = gl.createTexture();
      gl.bindTexture(gl.TEXTURE_2D, target);
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 16, 16, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
      var fb = gl.createFramebuffer();
      gl.bindFramebuffer(gl.FRAMEBUFFER, fb);
      gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, target, 0);
      var rb = gl.createRenderbuffer();
      gl.bindRenderbuffer(gl.RENDERBUFFER, rb);
      gl.renderbufferStorage(gl.RENDERBUFFER, gl.DEPTH_STENCIL, 16, 16);
      gl.framebufferRenderbuffer(gl.FRAMEBUFFER, gl.DEPTH_STENCIL_ATTACHMENT, gl.RENDERBUFFER, rb);
      expectError(gl.NO_ERROR, 'storage and attachment');
      window.depthStencil = rb;
    )JS");
    // The page's renderbuffer is bound again after the companion was made.
    GLint bound = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &bound);
    GLint depthName = 0, stencilName = 0, depthBits = 0, stencilBits = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                          &depthName);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &stencilName);
    glBindRenderbuffer(GL_RENDERBUFFER, stencilName);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_STENCIL_SIZE, &stencilBits);
    glBindRenderbuffer(GL_RENDERBUFFER, depthName);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_DEPTH_SIZE, &depthBits);
    ASSERT_NE(depthName, 0);
    EXPECT_EQ(bound, depthName);
    EXPECT_EQ(stencilBits, 8);
    EXPECT_GE(depthBits, 16);
    if (emulated) {
      EXPECT_NE(stencilName, depthName) << "a companion of its own";
      EXPECT_EQ(native.stencilCompanion(static_cast<GLuint>(depthName)),
                static_cast<GLuint>(stencilName));
    } else {
      EXPECT_EQ(stencilName, depthName) << "one packed renderbuffer";
    }
    check(R"JS(
      var status = gl.checkFramebufferStatus(gl.FRAMEBUFFER);
      window.complete = status === gl.FRAMEBUFFER_COMPLETE;
      assert(window.complete || status === gl.FRAMEBUFFER_UNSUPPORTED, 'status ' + status);
      if (window.complete) {
        gl.viewport(0, 0, 16, 16);
        gl.clearColor(0, 0, 1, 1);
        gl.clearStencil(0);
        gl.clear(gl.COLOR_BUFFER_BIT | gl.STENCIL_BUFFER_BIT);
        var p = buildProgram(COLOR_VS, COLOR_FS, ['a_position']);
        gl.useProgram(p);
        var b = gl.createBuffer();
        gl.bindBuffer(gl.ARRAY_BUFFER, b);
        // The left half writes stencil 1 and no colour.
        gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 0, -1, -1, 1, -1, 1, 0, -1, 0, 1]), gl.STATIC_DRAW);
        gl.enableVertexAttribArray(0);
        gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
        gl.enable(gl.STENCIL_TEST);
        gl.stencilFunc(gl.ALWAYS, 1, 0xFF);
        gl.stencilOp(gl.KEEP, gl.KEEP, gl.REPLACE);
        gl.colorMask(false, false, false, false);
        gl.drawArrays(gl.TRIANGLES, 0, 6);
        // A full red quad where stencil is 1.
        gl.colorMask(true, true, true, true);
        gl.stencilFunc(gl.EQUAL, 1, 0xFF);
        gl.stencilOp(gl.KEEP, gl.KEEP, gl.KEEP);
        fullQuad();
        gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
        gl.uniform4f(gl.getUniformLocation(p, 'u_color'), 1, 0, 0, 1);
        gl.drawArrays(gl.TRIANGLES, 0, 6);
        gl.disable(gl.STENCIL_TEST);
        expectError(gl.NO_ERROR, 'draws');
        expectPixel(2, 8, [255, 0, 0, 255], 'stencil 1');
        expectPixel(13, 8, [0, 0, 255, 255], 'stencil 0');
      }
      gl.deleteRenderbuffer(window.depthStencil);
      gl.bindFramebuffer(gl.FRAMEBUFFER, null);
      gl.viewport(0, 0, 32, 32);
    )JS");
    // Packed storage always completes; separate depth and stencil
    // renderbuffers are the driver's choice (Mesa refuses them).
    if (!emulated) {
      EXPECT_EQ(evalText("String(window.complete)"), "true");
    }
    EXPECT_EQ(native.stencilCompanion(static_cast<GLuint>(depthName)), 0u);
    if (emulated) {
      EXPECT_FALSE(glIsRenderbuffer(static_cast<GLuint>(stencilName)));
    }
  }
  native.setPackedDepthStencil(packed);
}

TEST_F(WebGLDrawingTest, AVertexArrayObjectKeepsItsAttributesAcrossBindings) {
  check(R"JS(
    var ext = gl.getExtension('OES_vertex_array_object');
    assert(ext !== null, 'extension offered');
    var p = buildProgram(COLOR_VS, COLOR_FS, ['a_position']);
    gl.useProgram(p);
    gl.uniform4f(gl.getUniformLocation(p, 'u_color'), 0, 1, 0, 1);
    var vao = ext.createVertexArrayOES();
    ext.bindVertexArrayOES(vao);
    var b = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, b);
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1]), gl.STATIC_DRAW);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
    ext.bindVertexArrayOES(null);
    gl.bindBuffer(gl.ARRAY_BUFFER, null);
    assert(gl.getVertexAttrib(0, gl.VERTEX_ATTRIB_ARRAY_ENABLED) === 0, 'default object untouched');
    gl.clearColor(0, 0, 0, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
    ext.bindVertexArrayOES(vao);
    gl.drawArrays(gl.TRIANGLES, 0, 3);
    expectError(gl.NO_ERROR, 'draw with the array object');
    expectPixel(4, 4, [0, 255, 0, 255], 'drawn through the array object');
    expectPixel(28, 28, [0, 0, 0, 255], 'outside');
    assert(ext.isVertexArrayOES(vao), 'is an array object');
    ext.bindVertexArrayOES(null);
    ext.deleteVertexArrayOES(vao);
    assert(!ext.isVertexArrayOES(vao), 'deleted');
  )JS");
}

// The 2D engine draws into its own canvas while a WebGL scene is half
// drawn: a clear, a fill, and an image, whose texture the 2D renderer binds on
// texture unit 0, in a canvas of another size (another viewport).
graphics::GraphicsContext* twoDCanvas = nullptr;
SPTextureFrame twoDImage;

JSValueRef Draw2D(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
  // Clearing writes depth, whatever depth mask the page set.
  twoDCanvas->clear(Color4<float>(0, 0, 0, 0));
  twoDCanvas->setFillStyleType(graphics::GraphicsContext::FILL_STYLE_COLOR);
  twoDCanvas->setFillColor(Color4<uint8_t>(255, 128, 0, 255));
  twoDCanvas->fillRect(0, 0, 8, 8);
  twoDCanvas->drawImage(twoDImage, 8, 8, 8, 8);
  twoDCanvas->flush();
  return JSValueMakeUndefined(ctx);
}

// Two texture units, two buffers, depthMask(false), a bound vertex array
// object, the active unit left at 1 and BLEND, DEPTH_TEST and CULL_FACE on:
// each is what the 2D renderer changes for itself. The second quad only
// shows when depth writes stayed off, unit 1 stayed active and unit 0 kept
// the page's texture.
const char* const INTERLEAVED_SCENE = R"JS(
  function texture(unit, rgba) {
    var t = gl.createTexture();
    gl.activeTexture(gl.TEXTURE0 + unit);
    gl.bindTexture(gl.TEXTURE_2D, t);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 1, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(rgba));
    return t;
  }
  function scene(interleave) {
    var ext = gl.getExtension('OES_vertex_array_object');
    var p = buildProgram(
        'attribute vec2 a_position; attribute vec2 a_uv; uniform float u_z; varying vec2 v_uv;' +
        'void main() { v_uv = a_uv; gl_Position = vec4(a_position, u_z, 1.0); }',
        'precision mediump float; uniform sampler2D u0; uniform sampler2D u1; varying vec2 v_uv;' +
        'void main() { vec4 a = texture2D(u0, v_uv); vec4 b = texture2D(u1, v_uv);' +
        '  gl_FragColor = vec4(a.r, b.g, b.b, 1.0); }',
        ['a_position', 'a_uv']);
    gl.useProgram(p);
    gl.uniform1i(gl.getUniformLocation(p, 'u0'), 0);
    gl.uniform1i(gl.getUniformLocation(p, 'u1'), 1);
    var zLocation = gl.getUniformLocation(p, 'u_z');
    var vao = ext.createVertexArrayOES();
    ext.bindVertexArrayOES(vao);
    fullQuad();
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
    var uv = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, uv);
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([0, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 1]), gl.STATIC_DRAW);
    gl.enableVertexAttribArray(1);
    gl.vertexAttribPointer(1, 2, gl.FLOAT, false, 0, 0);
    texture(0, [255, 0, 0, 255]);
    texture(1, [0, 255, 0, 255]);
    gl.enable(gl.DEPTH_TEST);
    gl.depthFunc(gl.LESS);
    gl.enable(gl.CULL_FACE);
    gl.enable(gl.BLEND);
    gl.blendFunc(gl.ONE, gl.ZERO);
    gl.viewport(0, 0, 32, 32);
    gl.clearColor(0, 0, 0, 1);
    gl.clearDepth(1);
    gl.depthMask(true);
    gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
    gl.depthMask(false);
    gl.uniform1f(zLocation, 0.0);
    gl.drawArrays(gl.TRIANGLES, 0, 6);
    if (interleave) draw2D();
    // Unit 1 is still active: this replaces its green with blue.
    gl.bindTexture(gl.TEXTURE_2D, texture(1, [0, 0, 255, 255]));
    gl.uniform1f(zLocation, 0.5);
    gl.drawArrays(gl.TRIANGLES, 0, 6);
    if (interleave) draw2D();
    var pixels = new Uint8Array(32 * 32 * 4);
    gl.readPixels(0, 0, 32, 32, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
    var state = [gl.getParameter(gl.DEPTH_WRITEMASK), gl.getParameter(gl.ACTIVE_TEXTURE),
                 gl.isEnabled(gl.BLEND), gl.isEnabled(gl.DEPTH_TEST), gl.isEnabled(gl.CULL_FACE),
                 gl.getParameter(gl.VERTEX_ARRAY_BINDING_OES) !== 0].join();
    ext.bindVertexArrayOES(null);
    gl.disable(gl.DEPTH_TEST);
    gl.disable(gl.CULL_FACE);
    gl.depthMask(true);
    gl.activeTexture(gl.TEXTURE0);
    return { pixels: pixels, state: state };
  }
)JS";

TEST_F(WebGLDrawingTest, TwoDDrawingInterleavedLeavesTheWebGLSceneUnchanged) {
  graphics::SPGraphicsContext canvas2D = makeCanvas(16, 16, false, false, false);
  twoDCanvas = canvas2D.get();
  SPTexture2D texture = std::make_shared<Texture2D>();
  const uint8_t white[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
  ASSERT_TRUE(texture->initWithData(white, Texture2D::RGBA8888, 2, 2, Dimension2D(2, 2)));
  twoDImage = std::make_shared<TextureFrame>(texture);
  JSStringRef name = JSStringCreateWithUTF8CString("draw2D");
  JSObjectSetProperty(ctx, JSContextGetGlobalObject(ctx), name, JSObjectMakeFunctionWithCallback(ctx, name, Draw2D),
                      kJSPropertyAttributeNone, nullptr);
  JSStringRelease(name);
  check(INTERLEAVED_SCENE);

  check(R"JS(
    var alone = scene(false);
    var mixed = scene(true);
    var first = -1;
    for (var i = 0; i < alone.pixels.length && first < 0; ++i) if (alone.pixels[i] !== mixed.pixels[i]) first = i;
    assert(first < 0, 'pixels differ first at byte ' + first + ': ' + alone.pixels[first] + ' alone, ' +
           mixed.pixels[first] + ' with 2D drawing');
    assert(alone.state === mixed.state, 'state ' + alone.state + ' alone, ' + mixed.state + ' with 2D drawing');
    assert(alone.state === 'false,' + gl.TEXTURE1 + ',true,true,true,true', 'state ' + alone.state);
    // Red from unit 0, blue from the texture bound last on unit 1.
    assert(alone.pixels[0] === 255 && alone.pixels[1] === 0 && alone.pixels[2] === 255, 'second quad on top');
  )JS");

  // The 2D canvas got its own drawing, undisturbed by WebGL.
  graphics::SPImageData image = canvas2D->getImageData(0, 0, 16, 16, false, nullptr);
  const uint8_t* at = image->getData();
  EXPECT_EQ(at[0], 255);
  EXPECT_EQ(at[1], 128);
  EXPECT_EQ(at[2], 0);
  const uint8_t* imagePixel = at + (12 * 16 + 12) * 4;
  EXPECT_EQ(imagePixel[0], 255);
  EXPECT_EQ(imagePixel[1], 255);
  EXPECT_EQ(imagePixel[2], 255);
  twoDCanvas = nullptr;
  twoDImage.reset();
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
