// The JavaScript class "ImageData": a block of straight (not premultiplied)
// RGBA pixels whose bytes live in a Uint8ClampedArray, the object's `data`.
//
// The native tarvo::graphics::ImageData points into that array's storage,
// so what a page writes into `data` is what putImageData reads, without a
// copy. The storage stays valid for as long as the native image data can be
// used: the object's private data holds a share of the block under the
// array (or, for an array the engine allocated itself, the array protected
// from collection), and the image data handed out by getImageData shares
// ownership of that private data, so neither a replaced `data` property nor
// a collected object leaves a dangling pointer behind.
//
// There is no global constructor; the 2D context makes the objects
// (getImageData, createImageData). width, height and length are ordinary
// properties: a page may change them without changing the native size.
//
// Main thread only; the finalizer hands a protected array's release to the
// main thread.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>
#include <memory>

#include "tarvo/graphics/ImageData.h"
#include "tarvo/js/core/JSAbstractObject.h"

namespace tarvo {
namespace js {
namespace core {

class JSImageData : public JSClassSingleton<JSImageData> {
 public:
  JSImageData();

  void init() override;

  using JSAbstractObject::makeObject;
  // An ImageData object over imageData. With an array (the Uint8ClampedArray
  // whose bytes imageData points into) that array is the object's data, and
  // the object keeps storage (the block under the array, from
  // makePixelArray) or, when storage is empty, the array itself alive;
  // without an array, data is an external byte array over the image data's
  // bytes that keeps the image data alive, and the bytes are reported as
  // native memory.
  JSObjectRef makeObject(JSContextRef ctx, const graphics::SPImageData& imageData, JSObjectRef array,
                         const std::shared_ptr<void>& storage);

  // The image data of an ImageData object; empty for any other value. The
  // result keeps the object's pixel storage alive while it is held.
  static graphics::SPImageData getImageData(JSContextRef ctx, JSValueRef object);

  // A new zero-filled Uint8ClampedArray of byteCount bytes made through the
  // engine's API (never by a script a page can redirect), its bytes and the
  // storage under them (see PixelArrays); null with *exception set when the
  // engine refuses it.
  static JSObjectRef makePixelArray(JSContextRef ctx, uint64_t byteCount, uint8_t** bytes,
                                    std::shared_ptr<void>* storage, JSValueRef* exception);

  static void Initialize(JSContextRef ctx, JSObjectRef object);
  static void Finalize(JSObjectRef object);
};

}  // namespace core
}  // namespace js
}  // namespace tarvo
