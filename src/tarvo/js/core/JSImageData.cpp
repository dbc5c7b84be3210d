#include "tarvo/js/core/JSImageData.h"

#include <limits>
#include <memory>

#include "tarvo/js/core/JSExternalArray.h"
#include "tarvo/js/page/FinalizationQueue.h"
#include "tarvo/js/page/JSProtectedObject.h"
#include "tarvo/js/page/NativeMemory.h"
#include "tarvo/js/page/PixelArrays.h"

namespace tarvo {
namespace js {
namespace core {

using graphics::ImageData;
using graphics::SPImageData;

namespace {

// An image data's size and array are fixed: assignments are ignored (a
// TypeError in strict code), as a browser's getters without setters are.
const JSPropertyAttributes READ_ONLY = kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontDelete;

// What an ImageData object owns: its native image data and what keeps its
// bytes valid, a share of the block under the array or the array protected
// from collection. Shared, so that an image data handed out by getImageData
// keeps them alive.
struct ImageDataHolder {
  SPImageData imageData;
  std::shared_ptr<void> storage;
  SPJSProtectedObject dataArray;
  // The queue of the page it was made in.
  FinalizationQueue::Target page;
};
typedef std::shared_ptr<ImageDataHolder> SPImageDataHolder;

// Byte counts for the native memory accounting, which counts in 32 bits.
int32_t clampedBytes(uint64_t bytes) {
  const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
  return static_cast<int32_t>(bytes > limit ? limit : bytes);
}

}  // namespace

JSImageData::JSImageData() : JSClassSingleton(false) { className = "ImageData"; }

void JSImageData::init() {
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = "ImageData";
  definition.initialize = Initialize;
  definition.finalize = Finalize;
  createClass(definition);
}

JSObjectRef JSImageData::makeObject(JSContextRef ctx, const SPImageData& imageData, JSObjectRef array,
                                    const std::shared_ptr<void>& storage) {
  if (!imageData) return nullptr;
  SPImageDataHolder* holder = new SPImageDataHolder(std::make_shared<ImageDataHolder>());
  (*holder)->imageData = imageData;
  (*holder)->storage = storage;
  (*holder)->page = FinalizationQueue::targetOf(ctx);
  if (array != nullptr && !storage) {
    (*holder)->dataArray = std::make_shared<JSProtectedObject>(ctx, array);
    (*holder)->dataArray->registerContextDestroy();
  }
  JSObjectRef object = JSAbstractObject::makeObject(ctx, holder);
  if (array != nullptr) {
    static const JSStringRef dataName = JSStringCreateWithUTF8CString("data");
    JSObjectSetProperty(ctx, object, dataName, array, READ_ONLY, nullptr);
  } else {
    // Script arrays' bytes are the engine's to count; only bytes it cannot
    // see are reported.
    NativeMemory::reportExternalMemory(ctx, clampedBytes(imageData->getByteCount()));
  }
  return object;
}

SPImageData JSImageData::getImageData(JSContextRef ctx, JSValueRef object) {
  SPImageDataHolder* holder = privateOf<SPImageDataHolder>(ctx, object);
  if (holder == nullptr || !*holder || !(*holder)->imageData) return SPImageData();
  // Shares ownership of the holder: the pixel storage lives as long as the
  // image data is held.
  return SPImageData(*holder, (*holder)->imageData.get());
}

JSObjectRef JSImageData::makePixelArray(JSContextRef ctx, uint64_t byteCount, uint8_t** bytes,
                                        std::shared_ptr<void>* storage, JSValueRef* exception) {
  *bytes = nullptr;
  storage->reset();
  if (byteCount > ImageData::MAX_BYTE_COUNT) return nullptr;
  return PixelArrays::make(ctx, static_cast<size_t>(byteCount), bytes, storage, exception);
}

void JSImageData::Initialize(JSContextRef ctx, JSObjectRef object) {
  SPImageDataHolder* holder = static_cast<SPImageDataHolder*>(JSObjectGetPrivate(object));
  if (holder == nullptr || !*holder || !(*holder)->imageData) return;
  // The property names, made once for the process: every getImageData
  // makes one of these objects.
  static const JSStringRef widthName = JSStringCreateWithUTF8CString("width");
  static const JSStringRef heightName = JSStringCreateWithUTF8CString("height");
  static const JSStringRef lengthName = JSStringCreateWithUTF8CString("length");
  const SPImageData& imageData = (*holder)->imageData;
  JSObjectSetProperty(ctx, object, widthName, JSValueMakeNumber(ctx, imageData->getWidth()), READ_ONLY, nullptr);
  JSObjectSetProperty(ctx, object, heightName, JSValueMakeNumber(ctx, imageData->getHeight()), READ_ONLY, nullptr);
  JSObjectSetProperty(ctx, object, lengthName, JSValueMakeNumber(ctx, static_cast<double>(imageData->getByteCount())),
                      kJSPropertyAttributeNone, nullptr);
  // A script array is set by makeObject, which has it at hand.
  if (!(*holder)->storage && !(*holder)->dataArray) {
    static const JSStringRef dataName = JSStringCreateWithUTF8CString("data");
    JSValueRef data = JSExternalArray<unsigned char, ImageData>::JSClass()->makeObject(
        ctx, imageData->getData(), clampedBytes(imageData->getByteCount()), imageData);
    if (data != nullptr) JSObjectSetProperty(ctx, object, dataName, data, READ_ONLY, nullptr);
  }
}

// Unprotecting an array and leaving the listener set are for the main
// thread only; a holder without a protected array (shares of blocks and
// plain memory) goes at once.
void JSImageData::Finalize(JSObjectRef object) {
  SPImageDataHolder* holder = static_cast<SPImageDataHolder*>(JSObjectGetPrivate(object));
  if (holder == nullptr) return;
  if (!*holder || !(*holder)->dataArray) {
    delete holder;
    return;
  }
  FinalizationQueue::post((*holder)->page, [holder]() { delete holder; });
}

}  // namespace core
}  // namespace js
}  // namespace tarvo
