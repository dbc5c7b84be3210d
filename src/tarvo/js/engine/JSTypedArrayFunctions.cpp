/*
 * Gives native code typed arrays, DataViews and direct access to their bytes through the
 * JavaScriptCore C API, answering null, false or 0 where the engine reports an exception.
 * JSTypedArrayContextCreated stores the DataView constructor and getter in a map keyed by global
 * context. Making and recognising a DataView both look there, so they fail before that call and
 * after JSTypedArrayContextWillEnd, while the nine typed-array kinds need no entry. The byte
 * readers first sort an object by kind, then use viewBytes or bufferBytes, which set the outputs
 * only after every query has succeeded.
 */
#include "tarvo/js/engine/JSTypedArrayFunctions.h"

#include <limits>
#include <map>

namespace {

// Either pointer may stay null when its lookup failed. Without the constructor no DataView can be
// made; without the getter none is recognised.
struct Captured {
  JSObjectRef dataViewConstructor = nullptr;
  JSObjectRef byteLengthGetter = nullptr;
};

// What was captured for each live global context.
std::map<JSContextRef, Captured>& capturedContexts() {
  static std::map<JSContextRef, Captured> contexts;
  return contexts;
}

// ctx may be a context other than the global one, so it is mapped to its global context, which is
// the key. The pointer holds until that entry is erased.
const Captured* capturedFor(JSContextRef ctx) {
  auto it = capturedContexts().find(JSContextGetGlobalContext(ctx));
  return it != capturedContexts().end() ? &it->second : nullptr;
}

// A bare cast with no check: the caller must have seen JSValueIsObject succeed for the value
// first.
JSObjectRef asObject(JSValueRef value) { return const_cast<JSObjectRef>(reinterpret_cast<const OpaqueJSValue*>(value)); }

// Null means that the read threw. A property that does not exist comes back as the undefined
// value, which is not a null pointer, so callers still test the type.
JSValueRef property(JSContextRef ctx, JSObjectRef object, const char* name) {
  JSStringRef string = JSStringCreateWithUTF8CString(name);
  JSValueRef exception = nullptr;
  JSValueRef value = JSObjectGetProperty(ctx, object, string, &exception);
  JSStringRelease(string);
  return exception != nullptr ? nullptr : value;
}

// Held in 64 bits so that a size can be compared with it before being narrowed to uint32_t.
const uint64_t MAX_BYTES = std::numeric_limits<uint32_t>::max();

// The kind number given to JSTypedArrayMake indexes both this table and BYTES_PER_ELEMENT, so the
// two must keep the same order and length, and the kind < 9 test there must match.
const JSTypedArrayType KINDS[] = {kJSTypedArrayTypeInt8Array,   kJSTypedArrayTypeUint8Array,
                                  kJSTypedArrayTypeUint8ClampedArray, kJSTypedArrayTypeInt16Array,
                                  kJSTypedArrayTypeUint16Array, kJSTypedArrayTypeInt32Array,
                                  kJSTypedArrayTypeUint32Array, kJSTypedArrayTypeFloat32Array,
                                  kJSTypedArrayTypeFloat64Array};
const uint32_t BYTES_PER_ELEMENT[] = {1, 1, 1, 2, 2, 4, 4, 4, 8};

bool isTypedArrayKind(JSTypedArrayType type) {
  for (JSTypedArrayType kind : KINDS) {
    if (kind == type) return true;
  }
  return false;
}

JSTypedArrayType typeOf(JSContextRef ctx, JSObjectRef object) {
  JSValueRef exception = nullptr;
  JSTypedArrayType type = JSValueGetTypedArrayType(ctx, object, &exception);
  return exception != nullptr ? kJSTypedArrayTypeNone : type;
}

// True when the captured DataView byteLength getter accepts object as its
// receiver, which only a real DataView does.
bool isDataView(JSContextRef ctx, JSObjectRef object) {
  const Captured* captured = capturedFor(ctx);
  if (captured == nullptr || captured->byteLengthGetter == nullptr) return false;
  // Typed arrays and ArrayBuffers are ruled out before the getter is called. A DataView has no
  // type of its own in this API and reports none, like a plain object.
  if (typeOf(ctx, object) != kJSTypedArrayTypeNone) return false;
  JSValueRef exception = nullptr;
  // The object is passed as the receiver. The returned length is not used: the getter throws a
  // TypeError for a foreign receiver, and that alone decides the answer.
  JSObjectCallAsFunction(ctx, captured->byteLengthGetter, object, 0, nullptr, &exception);
  return exception == nullptr;
}

// A view's bytes: its buffer's storage plus its byte offset.
bool viewBytes(JSContextRef ctx, JSObjectRef object, uint32_t* byteLength, void** data) {
  JSValueRef exception = nullptr;
  const size_t length = JSObjectGetTypedArrayByteLength(ctx, object, &exception);
  // Tested before the cast below, which would otherwise cut a larger length down to its low 32
  // bits.
  if (exception != nullptr || length > MAX_BYTES) return false;
  const size_t offset = JSObjectGetTypedArrayByteOffset(ctx, object, &exception);
  if (exception != nullptr) return false;
  // This pointer is the start of the whole buffer, not of the view. An Int32Array over elements 2
  // to 5 of a buffer has offset 8 and length 16, so its data is base + 8. The offset is added only
  // to a non-null base, so a null stays null for the caller to test.
  void* base = JSObjectGetTypedArrayBytesPtr(ctx, object, &exception);
  if (exception != nullptr) return false;
  *byteLength = static_cast<uint32_t>(length);
  *data = base != nullptr ? static_cast<char*>(base) + offset : nullptr;
  return true;
}

// An ArrayBuffer has its own API calls and no offset, so its storage pointer is already the first
// byte.
bool bufferBytes(JSContextRef ctx, JSObjectRef object, uint32_t* byteLength, void** data) {
  JSValueRef exception = nullptr;
  const size_t length = JSObjectGetArrayBufferByteLength(ctx, object, &exception);
  if (exception != nullptr || length > MAX_BYTES) return false;
  void* base = JSObjectGetArrayBufferBytesPtr(ctx, object, &exception);
  if (exception != nullptr) return false;
  *byteLength = static_cast<uint32_t>(length);
  *data = base;
  return true;
}

// The kind must match exactly: a Uint8ClampedArray is refused where a Uint8Array is asked for,
// though both hold single bytes.
bool bytesOfKind(JSContextRef ctx, JSObjectRef object, JSTypedArrayType kind, uint32_t* byteLength, void** data) {
  if (object == nullptr || typeOf(ctx, object) != kind) return false;
  return viewBytes(ctx, object, byteLength, data);
}

}  // namespace

void JSTypedArrayContextCreated(JSGlobalContextRef ctx) {
  Captured captured;
  JSObjectRef global = JSContextGetGlobalObject(ctx);
  JSValueRef constructor = property(ctx, global, "DataView");
  if (constructor != nullptr && JSValueIsObject(ctx, constructor)) {
    captured.dataViewConstructor = asObject(constructor);
    JSValueProtect(ctx, constructor);
    // Object.getOwnPropertyDescriptor(DataView.prototype, "byteLength").get
    JSStringRef script = JSStringCreateWithUTF8CString(
        "(function(c){return Object.getOwnPropertyDescriptor(c.prototype,'byteLength').get;})");
    // Shared by the two calls below; the second runs only if the first left it null.
    JSValueRef exception = nullptr;
    JSValueRef lookup = JSEvaluateScript(ctx, script, nullptr, nullptr, 0, &exception);
    JSStringRelease(script);
    if (exception == nullptr && lookup != nullptr && JSValueIsObject(ctx, lookup)) {
      // The script above only yields a function; this call hands it the constructor already
      // captured, so the getter comes from that same object and not from a second global lookup.
      JSValueRef getter = JSObjectCallAsFunction(ctx, asObject(lookup), nullptr, 1, &constructor, &exception);
      if (exception == nullptr && getter != nullptr && JSValueIsObject(ctx, getter)) {
        captured.byteLengthGetter = asObject(getter);
        JSValueProtect(ctx, getter);
      }
    }
  }
  // Stored even when a lookup failed, so the fields may be null and each user tests them. The key
  // must be the global context itself, as capturedFor searches by it.
  capturedContexts()[ctx] = captured;
}

// Unprotecting needs a live context. Erasing the entry keeps a later context at the same address
// from finding these old objects; a second call finds no entry and returns.
void JSTypedArrayContextWillEnd(JSGlobalContextRef ctx) {
  auto it = capturedContexts().find(ctx);
  if (it == capturedContexts().end()) return;
  if (it->second.dataViewConstructor != nullptr) JSValueUnprotect(ctx, it->second.dataViewConstructor);
  if (it->second.byteLengthGetter != nullptr) JSValueUnprotect(ctx, it->second.byteLengthGetter);
  capturedContexts().erase(it);
}

JSObjectRef JSTypedArrayMake(JSContextRef ctx, uint32_t kind, uint32_t count) {
  JSValueRef exception = nullptr;
  if (kind < 9) {
    // The product is taken in 64 bits, as 32 would wrap. For Float64Array, 536870911 elements make
    // 4294967288 bytes and pass, while 536870912 make 4294967296 and are refused.
    if (static_cast<uint64_t>(count) * BYTES_PER_ELEMENT[kind] > MAX_BYTES) return nullptr;
    JSObjectRef array = JSObjectMakeTypedArray(ctx, KINDS[kind], count, &exception);
    return exception != nullptr ? nullptr : array;
  }
  const Captured* captured = capturedFor(ctx);
  if (captured == nullptr || captured->dataViewConstructor == nullptr) return nullptr;
  // JSArrayBufferMake takes a signed size, so a larger count would turn negative in the cast.
  if (count > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) return nullptr;
  JSObjectRef buffer = JSArrayBufferMake(ctx, static_cast<int32_t>(count));
  if (buffer == nullptr) return nullptr;
  JSValueRef argument = buffer;
  JSObjectRef view = JSObjectCallAsConstructor(ctx, captured->dataViewConstructor, 1, &argument, &exception);
  return exception != nullptr ? nullptr : view;
}

// The result is not protected; a caller that stores it beyond its own stack must protect it.
JSObjectRef JSArrayBufferMake(JSContextRef ctx, int32_t byteCount) {
  if (byteCount < 0) return nullptr;
  // An Uint8Array's buffer is a new zeroed ArrayBuffer of its own.
  JSValueRef exception = nullptr;
  JSObjectRef bytes = JSObjectMakeTypedArray(ctx, kJSTypedArrayTypeUint8Array, static_cast<size_t>(byteCount),
                                             &exception);
  if (exception != nullptr || bytes == nullptr) return nullptr;
  JSObjectRef buffer = JSObjectGetTypedArrayBuffer(ctx, bytes, &exception);
  return exception != nullptr ? nullptr : buffer;
}

bool JSTypedArrayIsViewOrBuffer(JSContextRef ctx, JSObjectRef object) {
  if (object == nullptr) return false;
  // The type test comes first, so the getter call inside isDataView is made only for objects that
  // are neither typed array nor ArrayBuffer.
  const JSTypedArrayType type = typeOf(ctx, object);
  if (isTypedArrayKind(type) || type == kJSTypedArrayTypeArrayBuffer) return true;
  return isDataView(ctx, object);
}

bool JSArrayIsArray(JSContextRef ctx, JSObjectRef object) {
  return object != nullptr && JSValueIsArray(ctx, object);
}

uint32_t JSArrayGetLength(JSContextRef ctx, JSObjectRef object) {
  if (!JSArrayIsArray(ctx, object)) return 0;
  JSValueRef length = property(ctx, object, "length");
  if (length == nullptr || !JSValueIsNumber(ctx, length)) return 0;
  const double value = JSValueToNumber(ctx, length, nullptr);
  // The comparisons also turn away NaN, for which both are false, and so keep the cast in range.
  // The limit equals the greatest length a JavaScript array can have, 2^32 - 1.
  return value >= 0 && value <= MAX_BYTES ? static_cast<uint32_t>(value) : 0;
}

bool JSTypedArrayGetBytes(JSContextRef ctx, JSObjectRef object, uint32_t* byteLength, void** data) {
  if (object == nullptr) return false;
  const JSTypedArrayType type = typeOf(ctx, object);
  // Buffers are split off first because the view queries do not apply to them.
  if (type == kJSTypedArrayTypeArrayBuffer) return bufferBytes(ctx, object, byteLength, data);
  if (isTypedArrayKind(type) || isDataView(ctx, object)) return viewBytes(ctx, object, byteLength, data);
  return false;
}

bool JSTypedArrayGetUint8Bytes(JSContextRef ctx, JSObjectRef object, uint32_t* byteLength, void** data) {
  return bytesOfKind(ctx, object, kJSTypedArrayTypeUint8Array, byteLength, data);
}

bool JSTypedArrayGetUint8ClampedBytes(JSContextRef ctx, JSObjectRef object, uint32_t* byteLength, void** data) {
  return bytesOfKind(ctx, object, kJSTypedArrayTypeUint8ClampedArray, byteLength, data);
}

bool JSTypedArrayGetInt32Bytes(JSContextRef ctx, JSObjectRef object, uint32_t* byteLength, void** data) {
  return bytesOfKind(ctx, object, kJSTypedArrayTypeInt32Array, byteLength, data);
}

bool JSTypedArrayGetFloat32Bytes(JSContextRef ctx, JSObjectRef object, uint32_t* byteLength, void** data) {
  return bytesOfKind(ctx, object, kJSTypedArrayTypeFloat32Array, byteLength, data);
}
