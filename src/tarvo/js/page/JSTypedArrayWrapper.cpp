/*
 * Creates typed arrays through the engine functions and reads out their storage. The plain
 * forwards leave the array's lifetime to the caller, while makeFloat32ArrayWrapper protects its
 * array and ties it to a framework object.
 */
#include "tarvo/js/page/JSTypedArrayWrapper.h"

#include "tarvo/js/engine/JSTypedArrayFunctions.h"

namespace tarvo {
namespace js {

SPJSTypedArrayWrapper makeFloat32ArrayWrapper(JSContextRef ctx, uint32_t count) {
  JSObjectRef array = JSTypedArrayMake(ctx, 7, count);
  uint32_t byteLength = 0;
  void* data = nullptr;
  JSTypedArrayGetFloat32Bytes(ctx, array, &byteLength, &data);
  // The wrapper keeps a plain pointer to this heap-allocated shared pointer, so the release
  // callback below must delete it. That gives up the wrapper's hold, and the protected object
  // unprotects the array when its last holder goes.
  auto* protectedArray = new SPJSProtectedObject(std::make_shared<JSProtectedObject>(ctx, array));
  (*protectedArray)->registerContextDestroy();
  // The length is in bytes, not elements: 4 floats give 16.
  return std::make_shared<JSTypedArrayWrapper<float>>(
      static_cast<float*>(data), static_cast<int32_t>(byteLength), protectedArray,
      [](JSTypedArrayWrapper<float>* wrapper) { delete wrapper->getProtectedArray(); });
}

JSObjectRef makeJSUint8Array(JSContextRef ctx, uint32_t count) { return JSTypedArrayMake(ctx, 1, count); }
JSObjectRef makeJSInt32Array(JSContextRef ctx, uint32_t count) { return JSTypedArrayMake(ctx, 5, count); }
JSObjectRef makeJSFloat32Array(JSContextRef ctx, uint32_t count) { return JSTypedArrayMake(ctx, 7, count); }

bool getJSUint8ArrayData(JSContextRef ctx, JSObjectRef object, uint32_t& byteLength, void*& data) {
  return JSTypedArrayGetUint8Bytes(ctx, object, &byteLength, &data);
}
bool getJSInt32ArrayData(JSContextRef ctx, JSObjectRef object, uint32_t& byteLength, void*& data) {
  return JSTypedArrayGetInt32Bytes(ctx, object, &byteLength, &data);
}
bool getJSFloat32ArrayData(JSContextRef ctx, JSObjectRef object, uint32_t& byteLength, void*& data) {
  return JSTypedArrayGetFloat32Bytes(ctx, object, &byteLength, &data);
}

}  // namespace js
}  // namespace tarvo
