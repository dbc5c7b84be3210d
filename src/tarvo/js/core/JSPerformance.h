// The JavaScript class "Performance" behind the window's `performance`.
//
// Each object owns a monotonic timer started when the object was made; now()
// answers the milliseconds since then in double precision (single precision
// would lose whole milliseconds after a few hours of play). now() called on
// an object of another class answers undefined.
#pragma once

#include "tarvo/js/core/JSAbstractObject.h"
#include "tarvo/util/Timer.h"

namespace tarvo {
namespace js {
namespace core {

class JSPerformance : public JSClassSingleton<JSPerformance> {
 public:
  void init() override;
  using JSAbstractObject::makeObject;
  // An object with a timer of its own, started now.
  JSObjectRef makeObject(JSContextRef ctx) override;
  // An object reading the given timer (tests give one with their own clock).
  JSObjectRef makeObjectWithTimer(JSContextRef ctx, const util::SPTimer& timer);

  // The timer's accumulated nanoseconds as milliseconds.
  static double millisecondsOf(int64_t nanoseconds) { return static_cast<double>(nanoseconds) / 1000000.0; }

  static void Finalize(JSObjectRef object);
};

}  // namespace core
}  // namespace js
}  // namespace tarvo
