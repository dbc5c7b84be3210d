// The JavaScript class "JSFunctionWrapper": callable objects that call a
// native tarvo::Function.
//
// Arguments cross with JSUtilities::JSValueToSPObject, the result with
// SPObjectToJSValue; a native exception becomes a JavaScript exception (a
// string with its text). Each object holds its function until the collector
// finalizes it or the global context ends. Published nowhere.
#pragma once

#include "tarvo/Function.h"
#include "tarvo/js/core/JSAbstractObject.h"
#include "tarvo/js/page/ContextDestroyListener.h"
#include "tarvo/js/page/PageHandle.h"

namespace tarvo {
namespace js {
namespace core {

class JSFunctionWrapper : public JSClassSingleton<JSFunctionWrapper> {
 public:
  void init() override;
  using JSAbstractObject::makeObject;
  JSObjectRef makeObject(JSContextRef ctx, const SPFunction& function);

  // The private data of an object; told when the context ends.
  struct Data : public ContextDestroyListener {
    bool detached = false;
    SPFunction function;
    // The page the wrapper was made in.
    PageTie tie;
    void contextDestroyed() override;
  };

 private:
  static void Finalize(JSObjectRef object);
  static JSValueRef CallAsFunction(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject,
                                   size_t argumentCount, const JSValueRef arguments[], JSValueRef* exception);
};

}  // namespace core
}  // namespace js
}  // namespace tarvo
