// The JavaScript class "LocalStorage" behind the global `localStorage`.
//
// A thin binding over LocalStorageManager: `length`, `setItem`, `getItem`,
// `removeItem`, `clear` and `key`, and every other property name read or
// written as an item (a name never set reads undefined through the ordinary
// lookup; `delete` and enumeration do not reach items). Values go to the
// store as their string conversion; text with NUL bytes and any other
// character comes back unchanged. Publishing the class (once per global
// context) sets `localStorage` and reloads the store from its file. The
// members go through the checked entry (JSBinding.h): called on another
// object as `this` they neither read nor change the store.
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
};

}  // namespace core
}  // namespace js
}  // namespace tarvo
