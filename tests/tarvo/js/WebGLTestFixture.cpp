/*
 * Brings up what a WebGL page script needs without a page: a GL context, an application that hands
 * it out, a page host with a fresh global context, and a `gl` object drawing into a render
 * texture. SetUp builds these in dependency order and TearDown releases script objects before the
 * GL context they draw with. Scripts go through eval, which turns an exception into a test
 * failure, or through check, which also reports failed `assert` calls. The native assert callback
 * and the fixture share the failure list through a file-level pointer that is set between SetUp
 * and TearDown.
 */
#include "WebGLTestFixture.h"

#include <glib.h>
#include <unistd.h>

#include "tarvo/graphics/GradientTextureCache.h"
#include "tarvo/graphics/TextTextureCache.h"
#include "tarvo/js/core/JSWebGLRenderingContext.h"
#include "tarvo/js/utils/JSUtilities.h"

namespace tarvo {
namespace testing {

namespace {

// Assert is a plain C callback with no user data, so it finds the running fixture's list through
// this pointer. While it is null, failed asserts are dropped.
std::vector<std::string>* currentFailures = nullptr;

// Records a failure instead of throwing, so the script runs on after a failed assert and one check
// can report several. The condition follows JavaScript truthiness, and a call without arguments
// counts as failed.
JSValueRef Assert(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argumentCount, const JSValueRef arguments[],
                  JSValueRef*) {
  const bool passed = argumentCount > 0 && JSValueToBoolean(ctx, arguments[0]);
  if (!passed && currentFailures != nullptr) {
    currentFailures->push_back(argumentCount > 1 ? js::utils::JSUtilities::ValueToString(ctx, arguments[1])
                                                 : std::string("assert"));
  }
  return JSValueMakeUndefined(ctx);
}

// Helpers every WebGL test script may use.
const char* const PRELUDE = R"JS(
function buildProgram(vertexSource, fragmentSource, attributes) {
  var vs = gl.createShader(gl.VERTEX_SHADER);
  gl.shaderSource(vs, vertexSource);
  gl.compileShader(vs);
  assert(gl.getShaderParameter(vs, gl.COMPILE_STATUS), 'vertex shader: ' + gl.getShaderInfoLog(vs));
  var fs = gl.createShader(gl.FRAGMENT_SHADER);
  gl.shaderSource(fs, fragmentSource);
  gl.compileShader(fs);
  assert(gl.getShaderParameter(fs, gl.COMPILE_STATUS), 'fragment shader: ' + gl.getShaderInfoLog(fs));
  var p = gl.createProgram();
  gl.attachShader(p, vs);
  gl.attachShader(p, fs);
  for (var i = 0; attributes && i < attributes.length; ++i) gl.bindAttribLocation(p, i, attributes[i]);
  gl.linkProgram(p);
  assert(gl.getProgramParameter(p, gl.LINK_STATUS), 'link: ' + gl.getProgramInfoLog(p));
  return p;
}
// A program drawing a_position (vec2) in u_color.
var COLOR_VS = 'attribute vec2 a_position; void main() { gl_Position = vec4(a_position, 0.0, 1.0); }';
var COLOR_FS = 'precision mediump float; uniform vec4 u_color; void main() { gl_FragColor = u_color; }';
// A program drawing a_position (vec2) textured by u_texture at a_uv.
var TEXTURE_VS = 'attribute vec2 a_position; attribute vec2 a_uv; varying vec2 v_uv;' +
    'void main() { v_uv = a_uv; gl_Position = vec4(a_position, 0.0, 1.0); }';
var TEXTURE_FS = 'precision mediump float; uniform sampler2D u_texture; varying vec2 v_uv;' +
    'void main() { gl_FragColor = texture2D(u_texture, v_uv); }';
function readPixel(x, y) {
  var p = new Uint8Array(4);
  gl.readPixels(x, y, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, p);
  return [p[0], p[1], p[2], p[3]];
}
function expectPixel(x, y, expected, label) {
  var got = readPixel(x, y);
  var same = true;
  for (var i = 0; i < 4; ++i) if (Math.abs(got[i] - expected[i]) > 1) same = false;
  assert(same, label + ' at (' + x + ', ' + y + '): expected ' + expected + ', got ' + got);
}
function expectError(expected, label) {
  var got = gl.getError();
  assert(got === expected, label + ': expected error ' + expected + ', got ' + got);
}
// A buffer with a quad of two triangles covering the drawing buffer.
function fullQuad() {
  var b = gl.createBuffer();
  gl.bindBuffer(gl.ARRAY_BUFFER, b);
  gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, -1, 1, 1, -1, 1, 1]), gl.STATIC_DRAW);
  return b;
}
)JS";

}  // namespace

// The order matters: the application must hold the GL context before it becomes the instance, and
// the global context must exist before `assert` and `gl` can be stored in it.
void WebGLTest::SetUp() {
  GLTest::SetUp();
  // A fatal failure in the base SetUp returns from that function alone, so without this test the
  // code below would run with no GL context.
  if (HasFatalFailure()) return;
  application = std::make_shared<WebGLApplication>();
  application->setGLContext(context);
  framework::Application::setInstance(application);
  js::PageHost* documentContext = js::PageHost::getInstance();
  documentContext->initGlobalContext();
  ctx = documentContext->getGlobalContext();
  currentFailures = &assertFailures;
  JSStringRef name = JSStringCreateWithUTF8CString("assert");
  JSObjectSetProperty(ctx, JSContextGetGlobalObject(ctx), name, JSObjectMakeFunctionWithCallback(ctx, name, Assert),
                      kJSPropertyAttributeNone, nullptr);
  // JavaScriptCore does not take over the string passed as property and function name, so its
  // creator releases it after both uses.
  JSStringRelease(name);
  canvas = makeCanvas(SIZE, SIZE, true, true, false);
  makeContext(canvas, "gl");
  // Goes through check so that a syntax error in the prelude fails the test here. Its functions
  // look up `gl` and `assert` when called, and as globals they stay visible to later scripts.
  check(PRELUDE);
}

// Undoes SetUp from the script side down to GL: wrappers and the canvas go while the GL context
// still exists, which GLTest::TearDown ends last.
void WebGLTest::TearDown() {
  currentFailures = nullptr;
  // Asks for the existing instance so that none is created just to be destroyed. A test may
  // already have ended the global context itself, and ending it twice raises, hence the
  // isInitialised test.
  if (js::PageHost* documentContext = js::PageHost::getExistingInstance()) {
    if (documentContext->isInitialised()) documentContext->endGlobalContext();
    js::PageHost::destroyInstance();
  }
  canvas.reset();
  graphics::GradientTextureCache::clear();
  graphics::TextTextureCache::clearTextCache();
  framework::Application::setInstance(nullptr);
  application.reset();
  GLTest::TearDown();
}

graphics::SPGraphicsContext WebGLTest::makeCanvas(uint32_t width, uint32_t height, bool depth, bool stencil,
                                                  bool preserveDrawingBuffer) {
  graphics::SPGraphicsContext made = graphics::GraphicsContext::createGraphicsContext();
  graphics::GraphicsContext::InitializationOptions options;
  options.antialias = 0;
  options.multisampling = 0;
  // A factor of 1 keeps one texel per requested pixel, so the coordinates scripts pass to
  // readPixels match the given width and height.
  options.supersampling = 1.0f;
  options.depth = depth;
  options.stencil = stencil;
  options.preserveDrawingBuffer = preserveDrawingBuffer;
  made->initRenderToTexture(width, height, options);
  return made;
}

JSObjectRef WebGLTest::makeContext(const graphics::SPGraphicsContext& graphicsContext, const std::string& name) {
  JSObjectRef object = js::core::JSWebGLRenderingContext::JSClass()->makeObject(ctx, graphicsContext);
  // The global property also keeps the object reachable for the garbage collector; the returned
  // reference alone does not protect it.
  js::utils::JSUtilities::SetPropertyAsJSObject(ctx, JSContextGetGlobalObject(ctx), name, object, false);
  return object;
}

// Null stands for an exception alone: a script without a value gives a non-null reference to
// `undefined`. The value is not protected from garbage collection, so protect it before storing it
// anywhere off the stack.
JSValueRef WebGLTest::eval(const std::string& script) {
  JSStringRef source = JSStringCreateWithUTF8CString(script.c_str());
  JSValueRef exception = nullptr;
  // The null this-object means the global object, so a top-level `var` in one script is visible to
  // the next.
  JSValueRef value = JSEvaluateScript(ctx, source, nullptr, nullptr, 0, &exception);
  JSStringRelease(source);
  if (exception != nullptr) {
    ADD_FAILURE() << "script threw " << js::utils::JSUtilities::ValueToString(ctx, exception) << ": " << script;
    return nullptr;
  }
  return value;
}

// An empty string can also be a real result; after an exception the failure has already been
// recorded by eval.
std::string WebGLTest::evalText(const std::string& script) {
  JSValueRef value = eval(script);
  return value != nullptr ? js::utils::JSUtilities::ValueToString(ctx, value) : std::string();
}

// Gives -1 after an exception and NaN for a value that is no number, so a test expecting -1 cannot
// tell it from a throw by the result alone.
double WebGLTest::evalNumber(const std::string& script) {
  JSValueRef value = eval(script);
  return value != nullptr ? JSValueToNumber(ctx, value, nullptr) : -1;
}

void WebGLTest::check(const std::string& script) {
  // Drops asserts left over from eval, thrown or a callback, so that the failures reported below
  // belong to this script. Those earlier ones are never reported.
  assertFailures.clear();
  eval(script);
  for (const std::string& failure : assertFailures) ADD_FAILURE() << "assert failed: " << failure;
  assertFailures.clear();
}

// Unlike eval, an exception here is the expected answer and does not fail the test.
std::string WebGLTest::thrown(const std::string& script) {
  JSStringRef source = JSStringCreateWithUTF8CString(script.c_str());
  JSValueRef exception = nullptr;
  JSEvaluateScript(ctx, source, nullptr, nullptr, 0, &exception);
  JSStringRelease(source);
  return exception != nullptr ? js::utils::JSUtilities::ValueToString(ctx, exception) : std::string();
}

void WebGLTest::frame() {
  // FALSE makes the iteration non-blocking, so the loop ends once no source is ready.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  // Waits about one frame at 60 per second. Timers that come due during the sleep run at the next
  // call's loop, not in this one.
  usleep(16000);
  if (js::PageHost* documentContext = js::PageHost::getExistingInstance()) documentContext->frameEnded();
}

void WebGLTest::endGlobalContext() { js::PageHost::getInstance()->endGlobalContext(); }

}  // namespace testing
}  // namespace tarvo
