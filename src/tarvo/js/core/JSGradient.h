// The JavaScript class "CanvasGradient": one gradient of the graphics
// engine (its geometry and colour stops), made by the 2D context's
// createLinearGradient and createRadialGradient and used as a fill or
// stroke style. The object owns its own copy of the gradient; a style set
// from it keeps the graphics context's copy, so stops added later change
// only what is assigned afterwards.
//
// addColorStop (offset, colour): an offset that is not a finite number
// within 0 to 1 throws the string "IndexSizeError"; a colour that does not
// parse gives a transparent black stop. There is no global constructor.
//
// Main thread only.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include "tarvo/graphics/Gradient.h"
#include "tarvo/js/core/JSAbstractObject.h"

namespace tarvo {
namespace js {
namespace core {

class JSGradient : public JSClassSingleton<JSGradient> {
 public:
  JSGradient();

  void init() override;

  using JSAbstractObject::makeObject;
  // A new CanvasGradient object over a copy of gradient.
  virtual JSObjectRef makeObject(JSContextRef ctx, const graphics::Gradient& gradient);
  // The gradient of a CanvasGradient object; null for any other value.
  static const graphics::Gradient* getGradient(JSContextRef ctx, JSValueRef object);

  static JSValueRef AddColorStop(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject, size_t argc,
                                 const JSValueRef argv[], JSValueRef* exception);
  static void Finalize(JSObjectRef object);
};

}  // namespace core
}  // namespace js
}  // namespace tarvo
