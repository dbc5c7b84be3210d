#include "tarvo/js/core/JSDOMTokenList.h"

namespace tarvo {
namespace js {
namespace core {

JSObjectRef JSDOMTokenList::makeTokenList(JSContextRef ctx) { return JSClass()->makeObject(ctx); }

JSValueRef JSDOMTokenList::Ignore(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[],
                                  JSValueRef*) {
  return JSValueMakeUndefined(ctx);
}

namespace {

const JSStaticFunction kStaticFunctions[] = {
    {"add", JSDOMTokenList::Ignore, kJSPropertyAttributeNone},
    {"remove", JSDOMTokenList::Ignore, kJSPropertyAttributeNone},
    {nullptr, nullptr, 0},
};

}  // namespace

void JSDOMTokenList::init() {
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = "DOMTokenList";
  definition.staticFunctions = kStaticFunctions;
  createClass(definition);
  className = "DOMTokenList";
}

}  // namespace core
}  // namespace js
}  // namespace tarvo
