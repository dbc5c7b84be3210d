/*
 * Sets up a page on a 64 x 64 screen with the test images in its folder, then adds native `assert`
 * and `createElement` functions and a few pixel helpers to its global object. A failed assert does
 * not stop its script: it is stored in the running test's list, and check() turns the list into
 * test failures once the script is done. Frames and collections are driven by hand, so a test
 * decides when loads report and when dropped objects go.
 */
#include "ImageCanvasFixture.h"

#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "tarvo/graphics/GraphicsContext.h"
#include "tarvo/js/dom/WebKitTexture.h"
#include "tarvo/js/page/FinalizationQueue.h"
#include "tarvo/js/utils/JSUtilities.h"

// The engine's synchronous collection, exported for debugging.
extern "C" JS_EXPORT void JSSynchronousGarbageCollectForDebugging(JSContextRef ctx);

namespace tarvo {
namespace testing {

namespace {

using js::utils::JSUtilities;

// The callbacks are plain functions without a test object, so they reach the running test's list
// through this pointer. It is null outside SetUp to TearDown, and a failure is then not stored.
std::vector<std::string>* currentFailures = nullptr;

// A call without arguments counts as failed. Nothing is thrown, so one script can report several
// failures.
JSValueRef Assert(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*) {
  if (!(argc > 0 && JSValueToBoolean(ctx, argv[0])) && currentFailures != nullptr) {
    currentFailures->push_back(argc > 1 ? JSUtilities::ValueToString(ctx, argv[1]) : std::string("assert"));
  }
  return JSValueMakeUndefined(ctx);
}

JSValueRef CreateElement(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[],
                         JSValueRef*) {
  if (argc < 1) return JSValueMakeNull(ctx);
  JSObjectRef element = js::PageHost::getInstance()->createElement(ctx, JSUtilities::ValueToString(ctx, argv[0]));
  return element != nullptr ? static_cast<JSValueRef>(element) : JSValueMakeNull(ctx);
}

// The one string names both the function and the property, so it is released after both uses.
void setFunction(JSContextRef ctx, const char* name, JSObjectCallAsFunctionCallback callback) {
  JSStringRef string = JSStringCreateWithUTF8CString(name);
  JSObjectSetProperty(ctx, JSContextGetGlobalObject(ctx), string, JSObjectMakeFunctionWithCallback(ctx, string, callback),
                      kJSPropertyAttributeNone, nullptr);
  JSStringRelease(string);
}

// Helpers of every test script: pixels of a 2D context as [r, g, b, a].
const char* const PRELUDE = R"JS(
function pixel(c, x, y) {
  var d = c.getImageData(x, y, 1, 1).data;
  return [d[0], d[1], d[2], d[3]];
}
function near(got, expected, tolerance) {
  for (var i = 0; i < 4; ++i) if (Math.abs(got[i] - expected[i]) > tolerance) return false;
  return true;
}
function expectPixel(c, x, y, expected, label, tolerance) {
  var got = pixel(c, x, y);
  assert(near(got, expected, tolerance || 2), label + ' at (' + x + ', ' + y + '): expected ' + expected + ', got ' + got);
}
function canvas2d(width, height) {
  var canvas = createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  return canvas.getContext('2d', {antialias: false, multisampling: 0, supersampling: 1});
}
)JS";

}  // namespace

ImageCanvasTest::ImageCanvasTest() : PageApplicationTest("image") {
  screenWidth = 64;
  screenHeight = 64;
  launch = true;
}

void ImageCanvasTest::SetUp() {
  PageApplicationTest::SetUp();
  if (HasFatalFailure()) return;
  // The "/." copies the contents of the fixture folder, hidden files included, and not the folder
  // itself, so scripts can name an image without a path.
  ASSERT_EQ(system(("mkdir -p '" + bundle + "' && cp -R '" VREK_IMAGE_FIXTURES "/.' '" + bundle + "'").c_str()), 0);
  std::ofstream(bundle + "/main.js") << "var loaded = true;\n";
  service->loadFromPath(io::FileSystem::APP_STORAGE, "main.js");
  ctx = context()->getGlobalContext();
  ASSERT_NE(ctx, nullptr);
  // Has to come before the first script that can call assert.
  currentFailures = &assertFailures;
  setFunction(ctx, "assert", Assert);
  setFunction(ctx, "createElement", CreateElement);
  // The helpers become globals that later scripts share, and going through check() makes an
  // exception in them fail the test.
  check(PRELUDE);
}

// Tests change the memory cap and the reducer threshold, so both are put back while the page still
// exists, before the base class takes it down.
void ImageCanvasTest::TearDown() {
  currentFailures = nullptr;
  js::WebKitTexture::setMaxMemory(0);
  graphics::GraphicsContext::setDefaultTextureReducerThreshold(-1);
  PageApplicationTest::TearDown();
}

JSValueRef ImageCanvasTest::eval(const std::string& script) {
  JSStringRef source = JSStringCreateWithUTF8CString(script.c_str());
  JSValueRef exception = nullptr;
  JSValueRef value = JSEvaluateScript(ctx, source, nullptr, nullptr, 0, &exception);
  JSStringRelease(source);
  if (exception != nullptr) {
    ADD_FAILURE() << "script threw " << JSUtilities::ValueToString(ctx, exception) << ": " << script;
    return nullptr;
  }
  return value;
}

std::string ImageCanvasTest::evalText(const std::string& script) {
  JSValueRef value = eval(script);
  return value != nullptr ? JSUtilities::ValueToString(ctx, value) : std::string();
}

// Gives -1 when the script threw, which a script can also return itself; a value that is no
// number, such as undefined, gives NaN.
double ImageCanvasTest::evalNumber(const std::string& script) {
  JSValueRef value = eval(script);
  return value != nullptr ? JSValueToNumber(ctx, value, nullptr) : -1;
}

// The list is emptied before and after, so a call reports only the asserts that ran inside it.
void ImageCanvasTest::check(const std::string& script) {
  assertFailures.clear();
  eval(script);
  for (const std::string& failure : assertFailures) ADD_FAILURE() << failure;
  assertFailures.clear();
}

void ImageCanvasTest::frames(int count) {
  for (int i = 0; i < count; ++i) {
    application->notifyApplicationTick(SPObject());
    // At most 50 turns, so that a source which is always ready cannot keep the frame from ending.
    for (int turn = 0; turn < 50 && g_main_context_iteration(nullptr, FALSE); ++turn) {
    }
    context()->frameEnded();
  }
}

// Lets a test stop between the start of a load and its answer, for instance to assign a second
// source meanwhile.
void ImageCanvasTest::tick() { application->notifyApplicationTick(SPObject()); }

// The queue is drained last, because the finalizers that fill it run during the collection.
void ImageCanvasTest::collect() {
  JSGarbageCollect(ctx);
  JSSynchronousGarbageCollectForDebugging(ctx);
  js::FinalizationQueue::drain();
}

// One collection may not be enough, since the engine scans the stack conservatively and a stale
// pointer there can keep an object alive. The new garbage and the frame help to overwrite such
// leftovers. The condition is tested before each of the 100 rounds and once more after the last.
bool ImageCanvasTest::collectUntil(const std::function<bool()>& done) {
  for (int round = 0; round < 100; ++round) {
    if (done()) return true;
    eval("var garbage = []; for (var i = 0; i < 200; ++i) garbage.push({ i: i, s: 'x' + i }); garbage = null;");
    collect();
    frames(1);
  }
  return done();
}

std::string ImageCanvasTest::storagePath(io::FileSystem::StorageType type, const std::string& name) {
  return application->getFileSystem()->getStoragePath(type) + "/" + name;
}

}  // namespace testing
}  // namespace tarvo
