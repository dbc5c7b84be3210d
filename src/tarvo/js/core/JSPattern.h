// The JavaScript class "CanvasPattern": an image frame and how it repeats,
// made by the 2D context's createPattern and used as a fill or stroke style.
// The object owns its pattern (a frame of its own that shares the image's
// texture, so it shows whatever that texture holds) and keeps the image
// object it was made from reachable through its property "__img".
// Immutable; there is no global constructor.
//
// Main thread only.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <string>

#include "tarvo/graphics/Pattern.h"
#include "tarvo/js/core/JSAbstractObject.h"

namespace tarvo {
namespace js {
namespace core {

class JSPattern : public JSClassSingleton<JSPattern> {
 public:
  JSPattern();

  void init() override;

  using JSAbstractObject::makeObject;
  // A new CanvasPattern object over a copy of pattern.
  virtual JSObjectRef makeObject(JSContextRef ctx, const graphics::Pattern& pattern);
  // The pattern of a CanvasPattern object; null for any other value.
  static const graphics::Pattern* getPattern(JSContextRef ctx, JSValueRef object);

  // The repetition a createPattern word gives: "repeat-x", "repeat-y" and
  // "no-repeat" exactly; every other text repeats in both directions.
  static graphics::GraphicsContext::PatternRepeat repeatOf(const std::string& word);

  static void Finalize(JSObjectRef object);
};

}  // namespace core
}  // namespace js
}  // namespace tarvo
