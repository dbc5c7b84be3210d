/*
 * Gives each test a running script context and turns what scripts report into GoogleTest failures.
 * SetUp starts the page host's global context and installs assert, whose callback appends messages
 * to the running test's list; check empties that list, runs the script and reports what was
 * gathered. TearDown undoes this in reverse and copes with tests that ended the context
 * themselves.
 */
#include "JSTestFixture.h"

#include <glib.h>
#include <unistd.h>

#include <cstdlib>

#include "tarvo/js/utils/JSUtilities.h"

namespace tarvo {
namespace testing {

namespace {

// The engine calls Assert as a plain function without the test object, so the running test's list
// is found through this pointer. It is null outside a test, and failures are then dropped.
std::vector<std::string>* currentFailures = nullptr;

JSValueRef Assert(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argumentCount, const JSValueRef arguments[],
                  JSValueRef*) {
  const bool passed = argumentCount > 0 && JSValueToBoolean(ctx, arguments[0]);
  if (!passed && currentFailures != nullptr) {
    currentFailures->push_back(argumentCount > 1 ? js::utils::JSUtilities::ValueToString(ctx, arguments[1])
                                                 : std::string("assert"));
  }
  // A failed assert does not throw, so the script goes on and one check can report several
  // failures.
  return JSValueMakeUndefined(ctx);
}

}  // namespace

void JSContextTest::SetUp() {
  context = js::PageHost::getInstance();
  context->initGlobalContext();
  ctx = context->getGlobalContext();
  installAssert();
}

void JSContextTest::TearDown() {
  currentFailures = nullptr;
  // A test may already have destroyed the host, which leaves the member context dangling; it is
  // used only after this test.
  if (js::PageHost::getExistingInstance() != nullptr) {
    if (context->isInitialised()) context->endGlobalContext();
    js::PageHost::destroyInstance();
  }
}

void JSContextTest::installAssert() {
  currentFailures = &assertFailures;
  JSStringRef name = JSStringCreateWithUTF8CString("assert");
  JSObjectRef function = JSObjectMakeFunctionWithCallback(ctx, name, Assert);
  JSObjectSetProperty(ctx, JSContextGetGlobalObject(ctx), name, function, kJSPropertyAttributeNone, nullptr);
  JSStringRelease(name);
}

JSValueRef JSContextTest::eval(const std::string& script) {
  JSStringRef source = JSStringCreateWithUTF8CString(script.c_str());
  JSValueRef exception = nullptr;
  JSValueRef value = JSEvaluateScript(ctx, source, nullptr, nullptr, 0, &exception);
  JSStringRelease(source);
  if (exception != nullptr) {
    ADD_FAILURE() << "script threw " << js::utils::JSUtilities::ValueToString(ctx, exception) << ": " << script;
    return nullptr;
  }
  return value;
}

std::string JSContextTest::evalText(const std::string& script) {
  JSValueRef value = eval(script);
  return value != nullptr ? js::utils::JSUtilities::ValueToString(ctx, value) : std::string();
}

void JSContextTest::check(const std::string& script) {
  assertFailures.clear();
  eval(script);
  for (const std::string& failure : assertFailures) ADD_FAILURE() << "assert failed: " << failure;
}

void JSContextTest::frame() {
  // Dispatches whatever is ready without blocking; the sleep then lets further timers fall due for
  // the next frame.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  usleep(16000);
  if (js::PageHost* context = js::PageHost::getExistingInstance()) context->frameEnded();
}

}  // namespace testing
}  // namespace tarvo
