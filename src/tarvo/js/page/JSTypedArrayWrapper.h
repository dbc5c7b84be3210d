// A framework object that owns a JavaScript Float32Array and shows its
// storage to native code, so that native code fills floats the page reads
// without a copy; and the typed-array forwards of the WebGL binding.
//
// The array stays alive while the wrapper lives, or until the global context
// ends, whichever comes first; afterwards getJSValue is null. Main thread
// only.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "tarvo/Object.h"
#include "tarvo/js/page/JSProtectedObject.h"

namespace tarvo {
namespace js {

template <class T>
class JSTypedArrayWrapper : public Object {
 public:
  typedef std::function<void(JSTypedArrayWrapper<T>*)> ReleaseCallback;

  JSTypedArrayWrapper(T* data, int32_t byteLength, SPJSProtectedObject* protectedArray,
                      const ReleaseCallback& releaseCallback)
      : data(data), byteLength(byteLength), protectedArray(protectedArray), releaseCallback(releaseCallback) {}
  ~JSTypedArrayWrapper() override {
    if (releaseCallback) releaseCallback(this);
  }

  JSTypedArrayWrapper(const JSTypedArrayWrapper&) = delete;
  JSTypedArrayWrapper& operator=(const JSTypedArrayWrapper&) = delete;

  T* getData() const { return data; }
  int32_t getByteLength() const { return byteLength; }
  // The array as the page sees it; null once the context ended.
  JSValueRef getJSValue() const {
    return protectedArray != nullptr && *protectedArray ? (*protectedArray)->getValue() : nullptr;
  }
  SPJSProtectedObject* getProtectedArray() const { return protectedArray; }

 private:
  T* data;
  int32_t byteLength;
  SPJSProtectedObject* protectedArray;
  ReleaseCallback releaseCallback;
};

typedef std::shared_ptr<JSTypedArrayWrapper<float>> SPJSTypedArrayWrapper;

// A zero-filled Float32Array of count elements in the global context ctx,
// wrapped; it lives until that global context ends.
SPJSTypedArrayWrapper makeFloat32ArrayWrapper(JSContextRef ctx, uint32_t count);

JSObjectRef makeJSUint8Array(JSContextRef ctx, uint32_t count);
JSObjectRef makeJSInt32Array(JSContextRef ctx, uint32_t count);
JSObjectRef makeJSFloat32Array(JSContextRef ctx, uint32_t count);
bool getJSUint8ArrayData(JSContextRef ctx, JSObjectRef object, uint32_t& byteLength, void*& data);
bool getJSInt32ArrayData(JSContextRef ctx, JSObjectRef object, uint32_t& byteLength, void*& data);
bool getJSFloat32ArrayData(JSContextRef ctx, JSObjectRef object, uint32_t& byteLength, void*& data);

}  // namespace js
}  // namespace tarvo
