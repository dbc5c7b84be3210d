// Native bytes shown to scripts without a copy: objects of the class
// "MirethJSExternalArray" answer "length" and the indices 0 to length - 1
// from and into a native buffer, and keep the buffer's owner alive while
// they live. Other names (and indices outside the buffer) fall through to
// the ordinary property lookup. A written value is stored as the low 8 bits
// of its number truncated toward zero (a non-number stores 0).
//
// The class object is made on first use and kept for the process. The
// finalizer only releases the owner and frees plain memory, so it is safe on
// any thread as long as the owner's destructor is.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "tarvo/js/core/JSAbstractObject.h"
#include "tarvo/js/utils/JSUtilities.h"

namespace tarvo {
namespace js {

template <class T, class Owner>
class JSExternalArray : public core::JSClassSingleton<JSExternalArray<T, Owner>> {
  typedef core::JSClassSingleton<JSExternalArray<T, Owner>> Base;

 public:
  struct PrivateData {
    T* data;
    int32_t length;
    std::shared_ptr<Owner> owner;
  };

  void init() override {
    JSClassDefinition definition = kJSClassDefinitionEmpty;
    definition.className = "MirethJSExternalArray";
    definition.finalize = Finalize;
    definition.getProperty = GetProperty;
    definition.setProperty = SetProperty;
    this->createClass(definition);
  }

  using core::JSAbstractObject::makeObject;
  JSObjectRef makeObject(JSContextRef ctx, T* data, int32_t length, const std::shared_ptr<Owner>& owner) {
    return core::JSAbstractObject::makeObject(ctx, new PrivateData{data, length, owner});
  }

  // The index a property name stands for, or -1: the decimal number at the
  // start of the name (its first 14 characters; leading blanks and a sign
  // allowed, anything after the digits ignored), where a number 0 counts
  // only for the name "0".
  static int64_t indexOf(JSStringRef name) {
    char text[15];
    JSStringGetUTF8CString(name, text, sizeof text);
    const long long index = std::strtoll(text, nullptr, 10);
    if (index == 0 && std::strcmp(text, "0") != 0) return -1;
    return index;
  }

  static JSValueRef GetProperty(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef*) {
    PrivateData* array = static_cast<PrivateData*>(JSObjectGetPrivate(object));
    if (array == nullptr) return nullptr;
    if (JSStringIsEqualToUTF8CString(name, "length")) return JSValueMakeNumber(ctx, array->length);
    const int64_t index = indexOf(name);
    if (index < 0 || index >= array->length || array->data == nullptr) return nullptr;
    return JSValueMakeNumber(ctx, array->data[index]);
  }

  static bool SetProperty(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef value, JSValueRef*) {
    PrivateData* array = static_cast<PrivateData*>(JSObjectGetPrivate(object));
    if (array == nullptr) return false;
    const int64_t index = indexOf(name);
    if (index < 0 || index >= array->length || array->data == nullptr) return false;
    const double number = utils::JSUtilities::ValueToNumber(ctx, value, 0);
    // Truncated toward zero, then the low 8 bits (NaN and values beyond
    // 64 bits store 0).
    int64_t whole = 0;
    if (number > -9.2e18 && number < 9.2e18) whole = static_cast<int64_t>(number);
    array->data[index] = static_cast<T>(static_cast<uint64_t>(whole) & 0xFF);
    return true;
  }

  static void Finalize(JSObjectRef object) { delete static_cast<PrivateData*>(JSObjectGetPrivate(object)); }
};

}  // namespace js
}  // namespace tarvo
