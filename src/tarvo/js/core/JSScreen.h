// The JavaScript class "Screen" behind the window's `screen`: the screen
// size in CSS pixels, read anew from the system information on every access
// (device pixels divided by the screen density, in single precision).
#pragma once

#include "tarvo/js/core/JSAbstractObject.h"

namespace tarvo {
namespace js {
namespace core {

class JSScreen : public JSClassSingleton<JSScreen> {
 public:
  void init() override;

  // The static values of the class table.
  static JSValueRef GetWidth(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef* exception);
  static JSValueRef GetHeight(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef* exception);
};

}  // namespace core
}  // namespace js
}  // namespace tarvo
