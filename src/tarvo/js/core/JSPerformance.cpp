#include "tarvo/js/core/JSPerformance.h"

namespace tarvo {
namespace js {
namespace core {

namespace {

struct Holder {
  util::SPTimer timer;
};

}  // namespace

JSObjectRef JSPerformance::makeObject(JSContextRef ctx) { return makeObjectWithTimer(ctx, util::Timer::New()); }

JSObjectRef JSPerformance::makeObjectWithTimer(JSContextRef ctx, const util::SPTimer& timer) {
  return JSAbstractObject::makeObject(ctx, new Holder{timer});
}

JSValueRef JSPerformance::Now(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t, const JSValueRef[],
                              JSValueRef*) {
  Holder* holder = privateOf<Holder>(ctx, thisObject);
  if (holder == nullptr || !holder->timer) return JSValueMakeUndefined(ctx);
  holder->timer->update();
  return JSValueMakeNumber(ctx, millisecondsOf(holder->timer->getAccumulatedTime().getNanoseconds()));
}

// Plain memory only: safe on any thread.
void JSPerformance::Finalize(JSObjectRef object) { delete static_cast<Holder*>(JSObjectGetPrivate(object)); }

namespace {

const JSStaticFunction staticFunctions[] = {
    {"now", JSPerformance::Now, kJSPropertyAttributeNone},
    {nullptr, nullptr, 0},
};

}  // namespace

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
