/*
 * Ties a protected value to the page and global context it came from. Every release goes through
 * unprotect, which clears the value after letting it go, so the destructor, contextDestroyed and a
 * direct call can follow each other without unprotecting twice.
 */
#include "tarvo/js/page/JSProtectedObject.h"

#include "tarvo/js/page/PageRuntime.h"

namespace tarvo {
namespace js {

JSProtectedObject::JSProtectedObject(JSContextRef ctx, JSValueRef value) : value(value) {
  if (value == nullptr) return;
  JSValueProtect(ctx, value);
  if (PageRuntime* owner = PageRuntime::of(ctx)) {
    page = owner->getHandle();
    global = owner->getGlobalContext();
  }
}

JSProtectedObject::~JSProtectedObject() {
  unprotect();
  if (registered) {
    if (PageRuntime* context = page.existing()) context->removeContextDestroyListener(this);
  }
}

JSGlobalContextRef JSProtectedObject::getContext() const {
  PageRuntime* context = page.existing();
  // A reload gives the page another global context: the value's is gone.
  return context != nullptr && global != nullptr && context->getGlobalContext() == global ? global : nullptr;
}

void JSProtectedObject::registerContextDestroy() {
  PageRuntime* context = page.existing();
  if (context == nullptr) return;
  registered = true;
  context->addContextDestroyListener(this);
}

void JSProtectedObject::unprotect() {
  if (value == nullptr) return;
  JSGlobalContextRef ctx = getContext();
  if (ctx == nullptr) return;
  JSValueUnprotect(ctx, value);
  value = nullptr;
}

void JSProtectedObject::contextDestroyed() {
  // Cleared so that the destructor does not ask the page to remove this listener again.
  registered = false;
  unprotect();
}

JSObjectRef JSProtectedObject::getObject() const {
  if (value == nullptr) return nullptr;
  JSGlobalContextRef ctx = getContext();
  if (ctx == nullptr) return nullptr;
  if (!JSValueIsObject(ctx, value)) return nullptr;
  // JSObjectRef and JSValueRef point to the same opaque type and differ only in const, so after
  // the object check the cast just takes const away.
  return const_cast<JSObjectRef>(reinterpret_cast<const OpaqueJSValue*>(value));
}

}  // namespace js
}  // namespace tarvo
