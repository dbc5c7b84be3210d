#include "tarvo/js/core/JSDOMTokenList.h"

#include "tarvo/js/utils/JSBinding.h"

namespace tarvo {
namespace js {
namespace core {

JSObjectRef JSDOMTokenList::makeTokenList(JSContextRef ctx) { return JSClass()->makeObject(ctx); }

namespace {

// The list of `this` when it is a DOMTokenList object (they carry no data
// of their own); null for anything else.
JSDOMTokenList* listOf(JSContextRef ctx, JSValueRef value) {
  JSDOMTokenList* clazz = JSDOMTokenList::existingInstance();
  if (clazz == nullptr || clazz->getClass() == nullptr || value == nullptr) return nullptr;
  return JSValueIsObjectOfClass(ctx, value, clazz->getClass()) ? clazz : nullptr;
}

}  // namespace

JSValueRef JSDOMTokenList::Ignore(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argumentCount,
                                  const JSValueRef[], JSValueRef* exception) {
  return utils::invoke<JSDOMTokenList>("DOMTokenList.add|remove", 0, utils::Arity::SILENT, listOf, ctx, thisObject,
                                       argumentCount, exception, [](JSDOMTokenList&) { return nullptr; });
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
