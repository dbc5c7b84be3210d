#include "tarvo/js/core/JSDOMTokenList.h"

#include "tarvo/js/utils/JSBinding.h"

namespace tarvo {
namespace js {
namespace core {

JSObjectRef JSDOMTokenList::makeTokenList(JSContextRef ctx) { return JSClass()->makeObject(ctx); }

namespace {

// add and remove accept anything and change nothing.
JSValueRef Ignore(JSContextRef, JSDOMTokenList&, size_t, const JSValueRef[], JSValueRef*) { return nullptr; }

}  // namespace

// The objects carry no data of their own: `this` is checked by its class.
VREK_JS_FUNCTION(JSDOMTokenList::Ignore, DOMTokenList, utils::classObjectOf<JSDOMTokenList>, add|remove, core::Ignore,
                 0, SILENT)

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
