/*
 * Lets scripts add colour stops to a graphics gradient. Each object has a heap copy as its private
 * data: makeObject allocates it, getGradient and addColorStop reach it through privateOf, and
 * Finalize deletes it. A pointer from getGradient is therefore valid only while the JavaScript
 * object lives.
 */
#include "tarvo/js/core/JSGradient.h"

#include <cmath>

#include "tarvo/js/utils/JSBinding.h"
#include "tarvo/js/utils/JSUtilities.h"

namespace tarvo {
namespace js {
namespace core {

using graphics::Gradient;
using utils::JSUtilities;

JSGradient::JSGradient() : JSClassSingleton(false) { className = "CanvasGradient"; }

void JSGradient::init() {
  static const JSStaticFunction functions[] = {
      {"addColorStop", AddColorStop, kJSPropertyAttributeDontDelete},
      {nullptr, nullptr, 0},
  };
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = "CanvasGradient";
  definition.staticFunctions = functions;
  definition.finalize = Finalize;
  createClass(definition);
}

JSObjectRef JSGradient::makeObject(JSContextRef ctx, const Gradient& gradient) {
  return JSAbstractObject::makeObject(ctx, new Gradient(gradient));
}

const Gradient* JSGradient::getGradient(JSContextRef ctx, JSValueRef object) {
  return privateOf<Gradient>(ctx, object);
}

namespace {

Gradient* gradientOf(JSContextRef ctx, JSValueRef value) { return JSGradient::privateOf<Gradient>(ctx, value); }

// An offset outside [0, 1] (or not finite) is an "IndexSizeError"; a value
// that is no colour adds transparent black.
JSValueRef AddColorStop(JSContextRef ctx, Gradient& gradient, size_t, const JSValueRef argv[], JSValueRef* exception) {
  const double offset = JSUtilities::ValueToNumber(ctx, argv[0], 0);
  // Both ends are allowed: 0 and 1 pass, 1.5 throws. NaN needs the isfinite test, since it
  // compares false with both bounds. No stop is added on this path.
  if (!std::isfinite(offset) || offset < 0 || offset > 1) {
    if (exception != nullptr) *exception = JSUtilities::StringToJSValue(ctx, "IndexSizeError");
    return nullptr;
  }
  Color4<unsigned char> color(0, 0, 0, 0);
  if (!JSUtilities::ValueToColor(ctx, argv[1], color)) {
    // Set again so that nothing a failed parse left in color reaches the stop.
    color = Color4<unsigned char>(0, 0, 0, 0);
  }
  // Channels go from 0 to 255 into 0 to 1: 51 becomes 0.2 and 255 becomes 1.
  gradient.addColorStop(static_cast<float>(offset),
                        Color4<float>(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f));
  return nullptr;
}

}  // namespace

// Fewer than 2 arguments do nothing.
VREK_JS_FUNCTION(JSGradient::AddColorStop, CanvasGradient, gradientOf, addColorStop, core::AddColorStop, 2, SILENT)

// Plain memory only: safe on the collector's thread.
void JSGradient::Finalize(JSObjectRef object) { delete static_cast<Gradient*>(JSObjectGetPrivate(object)); }

}  // namespace core
}  // namespace js
}  // namespace tarvo
