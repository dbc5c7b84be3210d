// The JavaScript class "Timer": the handle that setTimeout and setInterval
// return, carrying the id of a timer of the virtual timeline. Finalizing a
// handle frees the id only; the timer still fires.
#pragma once

#include <cstdint>

#include "tarvo/js/core/JSAbstractObject.h"

namespace tarvo {
namespace js {
namespace core {

class JSTimer : public JSClassSingleton<JSTimer> {
 public:
  void init() override;
  using JSAbstractObject::makeObject;
  JSObjectRef makeObjectWithId(JSContextRef ctx, int32_t id);
  // The id of a Timer object; false for any other value.
  static bool idOf(JSContextRef ctx, JSValueRef value, int32_t& id);

  static void Finalize(JSObjectRef object);
};

}  // namespace core
}  // namespace js
}  // namespace tarvo
