/*
 * Wraps an integer id in a script object that owns a heap copy of it, read by idOf and freed by
 * Finalize.
 */
#include "tarvo/js/core/JSTimer.h"

namespace tarvo {
namespace js {
namespace core {

JSObjectRef JSTimer::makeObjectWithId(JSContextRef ctx, int32_t id) { return makeObject(ctx, new int32_t(id)); }

bool JSTimer::idOf(JSContextRef ctx, JSValueRef value, int32_t& id) {
  int32_t* held = privateOf<int32_t>(ctx, value);
  // On failure id is left untouched, so callers must check the result first.
  if (held == nullptr) return false;
  id = *held;
  return true;
}

// Plain memory only: safe on any thread.
void JSTimer::Finalize(JSObjectRef object) { delete static_cast<int32_t*>(JSObjectGetPrivate(object)); }

void JSTimer::init() {
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = "Timer";
  definition.finalize = Finalize;
  createClass(definition);
}

}  // namespace core
}  // namespace js
}  // namespace tarvo
