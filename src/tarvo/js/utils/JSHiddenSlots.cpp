/*
 * Stores values for native code as properties of a keeper object that hangs on the owner under a
 * symbol key. Each operation first finds the keeper through keeperOf, and only Set lets it make
 * one. The key comes from the context's PageRuntime; without it, writes do nothing and reads
 * answer null.
 */
#include "tarvo/js/utils/JSHiddenSlots.h"

#include "tarvo/js/page/PageRuntime.h"

namespace tarvo {
namespace js {
namespace utils {

namespace {

// Owns one engine string for the length of a scope, so that every return path releases it. Copying
// is deleted because two owners would release the same string twice.
class ScopedName {
 public:
  explicit ScopedName(const std::string& text) : string(JSStringCreateWithUTF8CString(text.c_str())) {}
  ~ScopedName() { JSStringRelease(string); }
  ScopedName(const ScopedName&) = delete;
  ScopedName& operator=(const ScopedName&) = delete;
  JSStringRef get() const { return string; }

 private:
  JSStringRef string;
};

// Answers the keeper found under the key, or, when create is true, a new one attached to the
// owner. A lookup that throws or finds something other than an object counts as no keeper.
JSObjectRef keeperOf(JSContextRef ctx, JSObjectRef owner, bool create) {
  if (ctx == nullptr || owner == nullptr) return nullptr;
  PageRuntime* context = PageRuntime::of(ctx);
  JSValueRef key = context != nullptr ? context->getHiddenSlotKey() : nullptr;
  if (key == nullptr) return nullptr;
  JSValueRef exception = nullptr;
  JSValueRef value = JSObjectGetPropertyForKey(ctx, owner, key, &exception);
  if (exception == nullptr && value != nullptr && JSValueIsObject(ctx, value)) {
    return JSValueToObject(ctx, value, nullptr);
  }
  if (!create) return nullptr;
  JSObjectRef keeper = JSObjectMake(ctx, nullptr, nullptr);
  exception = nullptr;
  // The attributes keep the keeper from being reassigned, deleted or listed by enumeration. They
  // cover only the link from the owner: the slots inside stay writable, which Set and Remove rely
  // on.
  JSObjectSetPropertyForKey(ctx, owner, key, keeper,
                            kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontEnum |
                                kJSPropertyAttributeDontDelete,
                            &exception);
  // A keeper that could not be attached is not handed out, since nothing would keep it or its
  // slots alive.
  return exception == nullptr ? keeper : nullptr;
}

}  // namespace

void JSHiddenSlots::Set(JSContextRef ctx, JSObjectRef owner, const std::string& slot, JSValueRef value) {
  JSObjectRef keeper = keeperOf(ctx, owner, true);
  if (keeper == nullptr) return;
  ScopedName name(slot);
  JSObjectSetProperty(ctx, keeper, name.get(), value != nullptr ? value : JSValueMakeUndefined(ctx),
                      kJSPropertyAttributeNone, nullptr);
}

JSValueRef JSHiddenSlots::Get(JSContextRef ctx, JSObjectRef owner, const std::string& slot) {
  JSObjectRef keeper = keeperOf(ctx, owner, false);
  if (keeper == nullptr) return nullptr;
  ScopedName name(slot);
  JSValueRef exception = nullptr;
  JSValueRef value = JSObjectGetProperty(ctx, keeper, name.get(), &exception);
  // Setting a slot to a null pointer stores undefined, which reads back as null here, like a slot
  // never set. The script value null is different: it comes back as a non-null reference.
  if (exception != nullptr || value == nullptr || JSValueIsUndefined(ctx, value)) return nullptr;
  return value;
}

JSObjectRef JSHiddenSlots::GetObject(JSContextRef ctx, JSObjectRef owner, const std::string& slot) {
  JSValueRef value = Get(ctx, owner, slot);
  if (value == nullptr || !JSValueIsObject(ctx, value)) return nullptr;
  return JSValueToObject(ctx, value, nullptr);
}

void JSHiddenSlots::Remove(JSContextRef ctx, JSObjectRef owner, const std::string& slot) {
  // Passing false means that removing from an owner without a keeper does not create one.
  JSObjectRef keeper = keeperOf(ctx, owner, false);
  if (keeper == nullptr) return;
  ScopedName name(slot);
  JSObjectDeleteProperty(ctx, keeper, name.get(), nullptr);
}

}  // namespace utils
}  // namespace js
}  // namespace tarvo
