/*
 * Puts a script engine on top of the canvas fixture and turns what goes wrong in a script into
 * gtest failures. The assert callback and the image resolver are plain functions that know nothing
 * of the fixture, so SetUp hands them its state through two file-level pointers and TearDown
 * clears them again. Scripts run through evalCatching: eval adds a failure for an exception, and
 * check also reports what the callback has collected in assertFailures.
 */
#include "CanvasScriptFixture.h"

#include "tarvo/js/core/JSCanvasRenderingContext2D.h"
#include "tarvo/js/utils/JSUtilities.h"

namespace tarvo {
namespace testing {

namespace {

using js::core::JSCanvasRenderingContext2D;
using js::utils::JSUtilities;

std::vector<std::string>* failures = nullptr;
JSClassRef imageClass = nullptr;

JSValueRef Assert(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*) {
  // A call without arguments counts as failed: assert() records "assert", while assert(0, 'x')
  // records "x". Failures are collected here and not raised, so the script runs on to its next
  // assert.
  if (!(argc > 0 && JSValueToBoolean(ctx, argv[0])) && failures != nullptr) {
    failures->push_back(argc > 1 ? JSUtilities::ValueToString(ctx, argv[1]) : std::string("assert"));
  }
  return JSValueMakeUndefined(ctx);
}

// The tests' image objects hold a pointer to a frame the fixture owns.
const SPTextureFrame* resolveTestImage(JSContextRef ctx, JSValueRef value) {
  // The class is tested before the private pointer is read, since another object's private data
  // would be cast to a frame it is not.
  if (imageClass == nullptr || !JSValueIsObjectOfClass(ctx, value, imageClass)) return nullptr;
  return static_cast<const SPTextureFrame*>(JSObjectGetPrivate(const_cast<JSObjectRef>(value)));
}

}  // namespace

CanvasScriptTest::CanvasScriptTest(int32_t width, int32_t height, CanvasSetup setup, Texel imageTexel)
    : CanvasGLTest(width, height, setup), imageTexel(std::move(imageTexel)) {}

void CanvasScriptTest::SetUp() {
  CanvasGLTest::SetUp();
  // A fatal failure in the base SetUp returns only from that function, so it has to be asked for
  // here.
  if (HasFatalFailure()) return;
  context = js::PageHost::getInstance();
  context->initGlobalContext();
  ctx = context->getGlobalContext();
  failures = &assertFailures;
  JSStringRef name = JSStringCreateWithUTF8CString("assert");
  setGlobal(ctx, "assert", JSObjectMakeFunctionWithCallback(ctx, name, Assert));
  JSStringRelease(name);

  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = "TestImage";
  imageClass = JSClassCreate(&definition);
  image = makeFrame(4, 4, imageTexel);
  setGlobal(ctx, "img", JSObjectMake(ctx, imageClass, &image));
  JSCanvasRenderingContext2D::setImageSourceResolver(resolveTestImage);

  object = JSCanvasRenderingContext2D::JSClass()->makeObject(ctx, canvas);
  setGlobal(ctx, "c", object);
}

// Has to cope with a SetUp that returned early, when context is still null and imageClass was not
// created. The script context ends before image is reset, because `img` holds a bare pointer to
// that member.
void CanvasScriptTest::TearDown() {
  JSCanvasRenderingContext2D::setImageSourceResolver(nullptr);
  failures = nullptr;
  if (js::PageHost::getExistingInstance() != nullptr) {
    if (context->isInitialised()) context->endGlobalContext();
    js::PageHost::destroyInstance();
  }
  if (imageClass != nullptr) JSClassRelease(imageClass);
  imageClass = nullptr;
  image.reset();
  CanvasGLTest::TearDown();
}

JSValueRef CanvasScriptTest::eval(const std::string& script) {
  JSValueRef exception = nullptr;
  JSValueRef value = evalCatching(script, exception);
  if (exception != nullptr) {
    ADD_FAILURE() << "script threw " << JSUtilities::ValueToString(ctx, exception) << ": " << script;
    return nullptr;
  }
  return value;
}

JSValueRef CanvasScriptTest::evalCatching(const std::string& script, JSValueRef& exception) {
  JSStringRef source = JSStringCreateWithUTF8CString(script.c_str());
  // The engine writes to exception only when the script throws, so callers set it to null
  // beforehand.
  JSValueRef value = JSEvaluateScript(ctx, source, nullptr, nullptr, 0, &exception);
  JSStringRelease(source);
  return value;
}

std::string CanvasScriptTest::evalText(const std::string& script) {
  JSValueRef value = eval(script);
  return value != nullptr ? JSUtilities::ValueToString(ctx, value) : std::string();
}

void CanvasScriptTest::check(const std::string& script) {
  assertFailures.clear();
  eval(script);
  for (const std::string& failure : assertFailures) ADD_FAILURE() << "assert failed: " << failure;
}

graphics::SPGraphicsContext CanvasScriptTest::offscreenCanvas(uint32_t width, uint32_t height, float supersampling) {
  graphics::SPGraphicsContext made = graphics::GraphicsContext::createGraphicsContext();
  graphics::GraphicsContext::InitializationOptions options;
  options.antialias = 0;
  options.multisampling = 0;
  options.supersampling = supersampling;
  made->initRenderToTexture(width, height, options);
  return made;
}

void CanvasScriptTest::setGlobal(JSContextRef ctx, const char* name, JSValueRef value) {
  JSStringRef string = JSStringCreateWithUTF8CString(name);
  JSObjectSetProperty(ctx, JSContextGetGlobalObject(ctx), string, value, kJSPropertyAttributeNone, nullptr);
  JSStringRelease(string);
}

}  // namespace testing
}  // namespace tarvo
