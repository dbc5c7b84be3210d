#include "tarvo/js/core/JSImageData.h"

#include <limits>
#include <memory>

#include "tarvo/js/FinalizationQueue.h"
#include "tarvo/js/JSExternalArray.h"
#include "tarvo/js/JSProtectedObject.h"
#include "tarvo/js/NativeMemory.h"
#include "tarvo/js/utils/JSUtilities.h"

namespace tarvo {
namespace js {
namespace core {

using graphics::ImageData;
using graphics::SPImageData;
using utils::JSUtilities;

namespace {

// What an ImageData object owns: its native image data and, when the bytes
// are a script array's, that array protected from collection. Shared, so
// that an image data handed out by getImageData keeps both alive.
struct ImageDataHolder {
  SPImageData imageData;
  SPJSProtectedObject dataArray;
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

JSObjectRef JSImageData::makeObject(JSContextRef ctx, const SPImageData& imageData, JSObjectRef array) {
  if (!imageData) return nullptr;
  SPImageDataHolder* holder = new SPImageDataHolder(std::make_shared<ImageDataHolder>());
  (*holder)->imageData = imageData;
  if (array != nullptr) {
    (*holder)->dataArray = std::make_shared<JSProtectedObject>(ctx, array);
    (*holder)->dataArray->registerContextDestroy();
  }
  NativeMemory::reportExternalMemory(clampedBytes(imageData->getByteCount()));
  return JSAbstractObject::makeObject(ctx, holder);
}

SPImageData JSImageData::getImageData(JSContextRef ctx, JSValueRef object) {
  SPImageDataHolder* holder = privateOf<SPImageDataHolder>(ctx, object);
  if (holder == nullptr || !*holder || !(*holder)->imageData) return SPImageData();
  // Shares ownership of the holder: the protected array lives as long as
  // the image data is held.
  return SPImageData(*holder, (*holder)->imageData.get());
}

JSObjectRef JSImageData::makePixelArray(JSContextRef ctx, uint64_t byteCount, uint8_t** bytes, JSValueRef* exception) {
  *bytes = nullptr;
  if (byteCount > ImageData::MAX_BYTE_COUNT) return nullptr;
  JSValueRef thrown = nullptr;
  JSObjectRef array =
      JSObjectMakeTypedArray(ctx, kJSTypedArrayTypeUint8ClampedArray, static_cast<size_t>(byteCount), &thrown);
  if (thrown != nullptr || array == nullptr) {
    if (exception != nullptr) *exception = thrown;
    return nullptr;
  }
  *bytes = static_cast<uint8_t*>(JSObjectGetTypedArrayBytesPtr(ctx, array, nullptr));
  if (*bytes == nullptr && byteCount > 0) return nullptr;
  return array;
}

void JSImageData::Initialize(JSContextRef ctx, JSObjectRef object) {
  SPImageDataHolder* holder = static_cast<SPImageDataHolder*>(JSObjectGetPrivate(object));
  if (holder == nullptr || !*holder || !(*holder)->imageData) return;
  const SPImageData& imageData = (*holder)->imageData;
  JSUtilities::SetPropertyAsJSValue(ctx, object, "width", JSValueMakeNumber(ctx, imageData->getWidth()), false);
  JSUtilities::SetPropertyAsJSValue(ctx, object, "height", JSValueMakeNumber(ctx, imageData->getHeight()), false);
  JSUtilities::SetPropertyAsJSValue(ctx, object, "length",
                                    JSValueMakeNumber(ctx, static_cast<double>(imageData->getByteCount())), false);
  JSValueRef data = nullptr;
  if ((*holder)->dataArray) {
    data = (*holder)->dataArray->getValue();
  } else {
    data = JSExternalArray<unsigned char, ImageData>::JSClass()->makeObject(
        ctx, imageData->getData(), clampedBytes(imageData->getByteCount()), imageData);
  }
  if (data != nullptr) JSUtilities::SetPropertyAsJSValue(ctx, object, "data", data, false);
}

// The release unprotects the array and leaves the listener set, which only
// the main thread may do.
void JSImageData::Finalize(JSObjectRef object) {
  SPImageDataHolder* holder = static_cast<SPImageDataHolder*>(JSObjectGetPrivate(object));
  if (holder == nullptr) return;
  FinalizationQueue::post([holder]() { delete holder; });
}

}  // namespace core
}  // namespace js
}  // namespace tarvo
