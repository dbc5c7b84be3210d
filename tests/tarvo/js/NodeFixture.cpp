/*
 * Lets scripts make node, text and event objects, and lets tests get from a script value back to
 * its node. SetUp() puts the maker functions on the global object of the context, where scripts
 * run by eval() find them. collect() brings garbage collection and the release of native objects
 * to a known point of the test.
 */
#include "NodeFixture.h"

#include "tarvo/js/core/JSEvent.h"
#include "tarvo/js/core/JSNode.h"
#include "tarvo/js/dom/WebKitTextNode.h"
#include "tarvo/js/page/FinalizationQueue.h"
#include "tarvo/js/utils/JSUtilities.h"

// The engine's synchronous full collection; exported, not in its headers.
extern "C" JS_EXPORT void JSSynchronousGarbageCollectForDebugging(JSContextRef ctx);

namespace tarvo {
namespace testing {

namespace {

using js::utils::JSUtilities;

JSValueRef MakeNode(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argumentCount, const JSValueRef arguments[],
                    JSValueRef*) {
  return js::core::JSNode::JSClass()->makeNodeObject(ctx, JSUtilities::ArgToString(ctx, argumentCount, arguments, 0));
}

JSValueRef MakeText(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argumentCount, const JSValueRef arguments[],
                    JSValueRef*) {
  return js::core::JSNode::JSClass()->makeNodeObject(
      ctx, std::make_shared<js::WebKitTextNode>(ctx, JSUtilities::ArgToString(ctx, argumentCount, arguments, 0)));
}

JSValueRef MakeEvent(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
  return js::core::JSEvent::JSClass()->makeObject(ctx);
}

// The string is both the function's name and the property's key, so it is released only after both
// uses. The global object then keeps the function alive.
void install(JSContextRef ctx, const char* name, JSObjectCallAsFunctionCallback callback) {
  JSStringRef string = JSStringCreateWithUTF8CString(name);
  JSObjectRef function = JSObjectMakeFunctionWithCallback(ctx, string, callback);
  JSObjectSetProperty(ctx, JSContextGetGlobalObject(ctx), string, function, kJSPropertyAttributeNone, nullptr);
  JSStringRelease(string);
}

}  // namespace

void NodeFixture::SetUp() {
  JSContextTest::SetUp();
  install(ctx, "makeNode", MakeNode);
  install(ctx, "makeText", MakeText);
  install(ctx, "makeEvent", MakeEvent);
}

js::SPWebKitNode NodeFixture::nodeOf(const std::string& script) {
  return js::core::JSNode::getWebKitNode(ctx, eval(script));
}

// The queue is drained last, because the finalizers that fill it run as part of the collections
// before it.
void NodeFixture::collect() {
  JSGarbageCollect(ctx);
  JSSynchronousGarbageCollectForDebugging(ctx);
  js::FinalizationQueue::drain();
}

}  // namespace testing
}  // namespace tarvo
