// The page class "VREK_Extension" of the objects `ext.<name>`.
//
// Its functions: makeCall (function name, then the call's arguments; the
// converted result), makeCallAsync (function name, arguments, a callback
// last; null), and the listener functions addEventListener,
// addEventListenerOnce, removeEventListener and removeEventListenerOnce
// (type, function), through which extension events of any name reach the
// page. makeCall or makeCallAsync without any argument returns the
// extension object itself and calls nothing. A function taken off its object
// and called with another `this` finds no proxy and never reaches native
// code: it throws.
//
// The private data of an object holds a shared pointer to its proxy; the
// finalizer only queues its release. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "tarvo/js/core/JSAbstractObject.h"
#include "tarvo/js/ext/JSExtensionInjected.h"
#include "tarvo/js/page/FinalizationQueue.h"

namespace tarvo {
namespace js {
namespace ext {

class JSExtension : public core::JSClassSingleton<JSExtension> {
 public:
  JSExtension();
  void init() override;

  using JSAbstractObject::makeObject;
  // Makes the page object of proxy and publishes it as the property name
  // (writable, enumerable, deletable) of the global object's "ext", which is
  // made as a plain object unless the global object already holds an
  // object under that name. Returns the page object.
  JSObjectRef makeObject(JSContextRef ctx, const std::string& name, const SPJSExtensionInjected& proxy);

  // The proxy of an extension object; null for any other value.
  static SPJSExtensionInjected proxyOf(JSContextRef ctx, JSValueRef value);

 private:
  struct Data {
    SPJSExtensionInjected proxy;
    // The queue of the page it was made in.
    FinalizationQueue::Target page;
  };

  static void Finalize(JSObjectRef object);
  static JSValueRef MakeCall(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject, size_t argumentCount,
                             const JSValueRef arguments[], JSValueRef* exception);
  static JSValueRef MakeCallAsync(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject,
                                  size_t argumentCount, const JSValueRef arguments[], JSValueRef* exception);
  static JSValueRef AddEventListener(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject,
                                     size_t argumentCount, const JSValueRef arguments[], JSValueRef* exception);
  static JSValueRef AddEventListenerOnce(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject,
                                         size_t argumentCount, const JSValueRef arguments[], JSValueRef* exception);
  static JSValueRef RemoveEventListener(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject,
                                        size_t argumentCount, const JSValueRef arguments[], JSValueRef* exception);
  static JSValueRef RemoveEventListenerOnce(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject,
                                            size_t argumentCount, const JSValueRef arguments[],
                                            JSValueRef* exception);
};

}  // namespace ext
}  // namespace js
}  // namespace tarvo
