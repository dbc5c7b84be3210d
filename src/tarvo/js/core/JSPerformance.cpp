/*
 * Gives pages a clock: now() finds the timer through the private data of `this`, brings it up to
 * date and answers its time in milliseconds.
 */
#include "tarvo/js/core/JSPerformance.h"

#include "tarvo/js/utils/JSBinding.h"

namespace tarvo {
namespace js {
namespace core {

namespace {

// An object's private data is a single raw pointer, so the shared timer pointer is wrapped in a
// heap object.
struct Holder {
  util::SPTimer timer;
};

// The holder of `this` when it is a Performance object with a timer.
Holder* holderOf(JSContextRef ctx, JSValueRef value) {
  Holder* holder = JSPerformance::privateOf<Holder>(ctx, value);
  return holder != nullptr && holder->timer ? holder : nullptr;
}

JSValueRef Now(JSContextRef ctx, Holder& holder, size_t, const JSValueRef[], JSValueRef*) {
  // The update comes first so that the time read next reaches up to this call. 1500000 nanoseconds
  // are answered as 1.5.
  holder.timer->update();
  return JSValueMakeNumber(ctx, JSPerformance::millisecondsOf(holder.timer->getAccumulatedTime().getNanoseconds()));
}

VREK_JS_FUNCTION(NowEntry, Performance, holderOf, now, Now, 0, SILENT)

const JSStaticFunction staticFunctions[] = {
    {"now", NowEntry, kJSPropertyAttributeNone},
    {nullptr, nullptr, 0},
};

}  // namespace

JSObjectRef JSPerformance::makeObject(JSContextRef ctx) { return makeObjectWithTimer(ctx, util::Timer::New()); }

JSObjectRef JSPerformance::makeObjectWithTimer(JSContextRef ctx, const util::SPTimer& timer) {
  // The timer is shared with the caller. Finalize deletes this Holder, which drops only the
  // object's own reference.
  return JSAbstractObject::makeObject(ctx, new Holder{timer});
}

// Plain memory only: safe on any thread.
void JSPerformance::Finalize(JSObjectRef object) { delete static_cast<Holder*>(JSObjectGetPrivate(object)); }

void JSPerformance::init() {
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = "Performance";
  definition.staticFunctions = staticFunctions;
  definition.finalize = Finalize;
  createClass(definition);
}

}  // namespace core
}  // namespace js
}  // namespace tarvo
