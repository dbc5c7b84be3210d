// The JavaScript class "LocalStorage" behind the global `localStorage`.
//
// A thin binding over LocalStorageManager: `length`, `setItem`, `getItem`,
// `removeItem`, `clear` and `key`, and every other property name read or
// written as an item (a name never set reads undefined through the ordinary
// lookup; `delete` and enumeration do not reach items). Values go to the
// store as their string conversion; text with NUL bytes and any other
// character comes back unchanged. Publishing the class (once per global
// context) sets `localStorage` and reloads the store from its file.
#pragma once

#include "tarvo/js/core/JSAbstractObject.h"

namespace tarvo {
namespace js {
namespace core {

class JSLocalStorage : public JSClassSingleton<JSLocalStorage> {
 public:
  void init() override;
  // Sets a new LocalStorage object as `localStorage` and loads the store.
  void exposeConstructor(JSContextRef ctx) override;

  static JSValueRef GetLength(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef* exception);
  static JSValueRef SetItem(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject, size_t argumentCount,
                            const JSValueRef arguments[], JSValueRef* exception);
  static JSValueRef GetItem(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject, size_t argumentCount,
                            const JSValueRef arguments[], JSValueRef* exception);
  static JSValueRef RemoveItem(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject, size_t argumentCount,
                               const JSValueRef arguments[], JSValueRef* exception);
  static JSValueRef Clear(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject, size_t argumentCount,
                          const JSValueRef arguments[], JSValueRef* exception);
  static JSValueRef Key(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject, size_t argumentCount,
                        const JSValueRef arguments[], JSValueRef* exception);
  // Item access by property name.
  static JSValueRef GetProperty(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef* exception);
  static bool SetProperty(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef value,
                          JSValueRef* exception);
};

}  // namespace core
}  // namespace js
}  // namespace tarvo
