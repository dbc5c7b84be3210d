/*
 * Pairs one JSValueProtect with at most one JSValueUnprotect for a value held by native code. A
 * null value marks that the protection was given back, so unprotect may be called repeatedly.
 */
#include "tarvo/js/JSProtectedObject.h"

#include "tarvo/js/WebKitContext.h"

namespace tarvo {
namespace js {

JSProtectedObject::JSProtectedObject(JSContextRef ctx, JSValueRef value) : value(value) {
  if (value != nullptr) JSValueProtect(ctx, value);
}

JSProtectedObject::~JSProtectedObject() {
  unprotect();
  // The listener set refers to this object by its address, so it must leave the set before it
  // goes.
  if (registered) {
    if (WebKitContext* context = WebKitContext::getExistingInstance()) context->removeContextDestroyListener(this);
  }
}

void JSProtectedObject::registerContextDestroy() {
  registered = true;
  WebKitContext::getInstance()->addContextDestroyListener(this);
}

void JSProtectedObject::unprotect() {
  if (value == nullptr) return;
  WebKitContext* context = WebKitContext::getExistingInstance();
  if (context == nullptr || context->getGlobalContext() == nullptr) return;
  JSValueUnprotect(context->getGlobalContext(), value);
  value = nullptr;
}

void JSProtectedObject::contextDestroyed() {
  // Cleared first, so that the destructor does not try to leave the set again.
  registered = false;
  unprotect();
}

JSObjectRef JSProtectedObject::getObject() const {
  if (value == nullptr) return nullptr;
  WebKitContext* context = WebKitContext::getExistingInstance();
  if (context == nullptr || context->getGlobalContext() == nullptr) return nullptr;
  // The cast below holds only for a value that is an object, hence this test.
  if (!JSValueIsObject(context->getGlobalContext(), value)) return nullptr;
  return const_cast<JSObjectRef>(reinterpret_cast<const OpaqueJSValue*>(value));
}

}  // namespace js
}  // namespace tarvo
