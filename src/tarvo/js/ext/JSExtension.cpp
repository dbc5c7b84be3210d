/*
 * Defines the JavaScriptCore class of the objects published as `ext.<name>` and forwards page
 * calls to the native proxy each object carries. makeObject ties a proxy to a new object and
 * places it under the page's global `ext`. The callbacks recover that proxy from `this`, read the
 * first argument as a function name or event type, and let the proxy do the work. When the engine
 * collects the object, Finalize passes its private data to a queue for release.
 */
#include "tarvo/js/ext/JSExtension.h"

#include "tarvo/js/page/FinalizationQueue.h"
#include "tarvo/js/utils/JSBinding.h"
#include "tarvo/js/utils/JSUtilities.h"
#include "tarvo/util/Profiler.h"

namespace tarvo {
namespace js {
namespace ext {

using utils::JSUtilities;

namespace {

const char* const NOT_AN_EXTENSION = "TypeError: the function was not called on an extension object";

// The proxy of thisObject, or null after setting the page exception.
SPJSExtensionInjected checkedProxy(JSContextRef ctx, JSObjectRef thisObject, JSValueRef* exception) {
  // A script chooses `this`: after `var f = ext.Store.makeCall`, a plain `f("x")` does not arrive
  // with the extension object. Callers must return at once on a null proxy, as the page exception
  // is already set when there is a place for it.
  SPJSExtensionInjected proxy = JSExtension::proxyOf(ctx, thisObject);
  if (!proxy && exception != nullptr) *exception = JSUtilities::StringToJSValue(ctx, NOT_AN_EXTENSION);
  return proxy;
}

}  // namespace

JSExtension::JSExtension() : JSClassSingleton<JSExtension>(false) { className = "VREK_Extension"; }

void JSExtension::init() {
  // JavaScriptCore is given no count and reads the rows until one with a null name, so the last
  // row must stay last.
  static const JSStaticFunction functions[] = {
      {"makeCall", MakeCall, kJSPropertyAttributeNone},
      {"makeCallAsync", MakeCallAsync, kJSPropertyAttributeNone},
      {"addEventListener", AddEventListener, kJSPropertyAttributeNone},
      {"addEventListenerOnce", AddEventListenerOnce, kJSPropertyAttributeNone},
      {"removeEventListener", RemoveEventListener, kJSPropertyAttributeNone},
      {"removeEventListenerOnce", RemoveEventListenerOnce, kJSPropertyAttributeNone},
      {nullptr, nullptr, 0},
  };
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = "VREK_Extension";
  definition.staticFunctions = functions;
  definition.finalize = Finalize;
  createClass(definition);
}

JSObjectRef JSExtension::makeObject(JSContextRef ctx, const std::string& name, const SPJSExtensionInjected& proxy) {
  JSObjectRef global = JSContextGetGlobalObject(ctx);
  JSValueRef existing = JSUtilities::GetPropertyAsJSValue(ctx, global, "ext");
  JSObjectRef extObject = nullptr;
  // An `ext` object that already exists is reused, so extensions gather in it: making "A" creates
  // `ext`, and making "B" adds to the same object. A global `ext` that is not an object, such as a
  // number, is replaced.
  if (existing != nullptr && JSValueIsObject(ctx, existing)) extObject = JSValueToObject(ctx, existing, nullptr);
  if (extObject == nullptr) {
    extObject = JSObjectMake(ctx, nullptr, nullptr);
    JSUtilities::SetPropertyAsJSObject(ctx, global, "ext", extObject, false);
  }
  // The object carries the Data from here until Finalize. The queue target is taken now because a
  // finalizer receives only the object, no context from which to find it.
  JSObjectRef object = JSAbstractObject::makeObject(ctx, new Data{proxy, FinalizationQueue::targetOf(ctx)});
  // The proxy learns its page object before the object appears under `ext`, where scripts can
  // reach it.
  proxy->setPageObject(ctx, object);
  JSUtilities::SetPropertyAsJSObject(ctx, extObject, name, object, false);
  return object;
}

SPJSExtensionInjected JSExtension::proxyOf(JSContextRef ctx, JSValueRef value) {
  Data* data = privateOf<Data>(ctx, value);
  // Returned as an owning pointer, so the proxy outlives the object if that is collected while a
  // caller still works with it. A value without Data gives null.
  return data != nullptr ? data->proxy : SPJSExtensionInjected();
}

// The proxy may hold engine values; its release runs on the main thread.
void JSExtension::Finalize(JSObjectRef object) {
  Data* data = static_cast<Data*>(JSObjectGetPrivate(object));
  if (data == nullptr) return;
  // JavaScriptCore may finalize on any thread and forbids calls that need a context there, so
  // nothing is deleted here. The posted task takes over the raw pointer and frees it.
  FinalizationQueue::post(data->page, [data]() { delete data; });
}

JSValueRef JSExtension::MakeCall(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argumentCount,
                                 const JSValueRef arguments[], JSValueRef* exception) {
  // A local owner: the call may end the page and with it the object.
  SPJSExtensionInjected proxy = checkedProxy(ctx, thisObject, exception);
  if (!proxy) return JSValueMakeNull(ctx);
  // Without a function name there is nothing to call, and the page gets the extension object
  // itself back: `ext.Store.makeCall()` yields `ext.Store`.
  if (argumentCount == 0) return thisObject;
  return utils::catchScriptException(ctx, exception, JSValueMakeNull, [&]() -> JSValueRef {
    // Converted inside the guarded body, since turning an object into a string can run the page's
    // own toString, which may throw. The name also stays in the array passed on: `makeCall("add",
    // 1, 2)` reaches the proxy with argumentCount 3 and the first real argument at index 1.
    const std::string functionName = JSUtilities::ValueToString(ctx, arguments[0]);
    // Relaxed order is enough for a flag read on its own. The label is built only while profiling,
    // and the return sits inside the block so that the scope spans the whole call.
    if (util::Profiler::enabled.load(std::memory_order_relaxed)) {
      util::ScopeProfilerString scope("makeCall:" + functionName);
      return proxy->makeCall(functionName, ctx, argumentCount, arguments, exception);
    }
    return proxy->makeCall(functionName, ctx, argumentCount, arguments, exception);
  });
}

JSValueRef JSExtension::MakeCallAsync(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argumentCount,
                                      const JSValueRef arguments[], JSValueRef* exception) {
  // Keeps the proxy alive for the length of the call, as in MakeCall; the same guards follow, but
  // no profiler scope is opened.
  SPJSExtensionInjected proxy = checkedProxy(ctx, thisObject, exception);
  if (!proxy) return JSValueMakeNull(ctx);
  if (argumentCount == 0) return thisObject;
  return utils::catchScriptException(ctx, exception, JSValueMakeNull, [&]() -> JSValueRef {
    const std::string functionName = JSUtilities::ValueToString(ctx, arguments[0]);
    return proxy->makeCallAsync(functionName, ctx, argumentCount, arguments, exception);
  });
}

namespace {

JSValueRef changeListener(JSContextRef ctx, JSObjectRef thisObject, size_t argumentCount,
                          const JSValueRef arguments[], JSValueRef* exception, bool add, bool once) {
  SPJSExtensionInjected proxy = checkedProxy(ctx, thisObject, exception);
  // Both cases return undefined, but only the wrong object raises an exception. Too few arguments
  // are ignored quietly: `addEventListener("load")` changes nothing.
  if (!proxy || argumentCount < 2) return JSValueMakeUndefined(ctx);
  return utils::catchScriptException(ctx, exception, JSValueMakeUndefined, [&]() -> JSValueRef {
    const std::string type = JSUtilities::ValueToString(ctx, arguments[0]);
    if (add) {
      proxy->addEventListener(ctx, type, arguments[1], once);
    } else {
      // Removal passes the once flag too, so the proxy is told which of the two kinds of
      // registration is meant.
      proxy->removeEventListener(ctx, type, arguments[1], once);
    }
    return JSValueMakeUndefined(ctx);
  });
}

}  // namespace

JSValueRef JSExtension::AddEventListener(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argumentCount,
                                         const JSValueRef arguments[], JSValueRef* exception) {
  // The last two arguments are add and once. The four callbacks differ only in them: true/false
  // here, then true/true, false/false and false/true.
  return changeListener(ctx, thisObject, argumentCount, arguments, exception, true, false);
}

JSValueRef JSExtension::AddEventListenerOnce(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject,
                                             size_t argumentCount, const JSValueRef arguments[],
                                             JSValueRef* exception) {
  return changeListener(ctx, thisObject, argumentCount, arguments, exception, true, true);
}

JSValueRef JSExtension::RemoveEventListener(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject,
                                            size_t argumentCount, const JSValueRef arguments[],
                                            JSValueRef* exception) {
  return changeListener(ctx, thisObject, argumentCount, arguments, exception, false, false);
}

JSValueRef JSExtension::RemoveEventListenerOnce(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject,
                                                size_t argumentCount, const JSValueRef arguments[],
                                                JSValueRef* exception) {
  return changeListener(ctx, thisObject, argumentCount, arguments, exception, false, true);
}

}  // namespace ext
}  // namespace js
}  // namespace tarvo
