// The JavaScript class "DOMTokenList" of every node's `classList`.
//
// Its `add` and `remove` accept any arguments and change nothing: a node's
// classes live in its "class" attribute (`className`). The class is not
// among the registered classes: it is made on first use, by the first Node
// object, and kept for the life of the process, so every global context
// shares its engine class.
#pragma once

#include "tarvo/js/core/JSAbstractObject.h"

namespace tarvo {
namespace js {
namespace core {

class JSDOMTokenList : public JSClassSingleton<JSDOMTokenList> {
 public:
  void init() override;

  // A new token list object.
  static JSObjectRef makeTokenList(JSContextRef ctx);

  // add and remove.
  static JSValueRef Ignore(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject, size_t argumentCount,
                           const JSValueRef arguments[], JSValueRef* exception);
};

}  // namespace core
}  // namespace js
}  // namespace tarvo
