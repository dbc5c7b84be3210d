// Typed arrays and array buffers for native code, in the style of the
// engine's own function API: plain functions that never raise a JavaScript
// exception.
//
// They stand on the engine's public typed-array API. Pointers and lengths are
// read anew on every call (a buffer can be detached or a view made over part
// of a buffer at any time) and a view's pointer is its buffer's storage plus
// the view's byte offset. Byte lengths above 2^32 - 1 are refused. DataView
// objects are made and recognised through the DataView constructor and its
// byteLength getter captured when the context was made, so a page that
// replaces the global DataView changes neither. The data pointers stay valid
// while the object lives and its buffer is not detached; callers keep the
// object alive (protected) while they keep a pointer. Main thread only.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>

// Captures (and protects) what the functions need of ctx's global object:
// DataView and its prototype's byteLength getter. Call once right after the
// global context is made, before any script of the page ran.
void JSTypedArrayContextCreated(JSGlobalContextRef ctx);
// Lets go of what JSTypedArrayContextCreated captured; call before the
// global context is released.
void JSTypedArrayContextWillEnd(JSGlobalContextRef ctx);

// Kinds 0-8: Int8Array, Uint8Array, Uint8ClampedArray, Int16Array,
// Uint16Array, Int32Array, Uint32Array, Float32Array, Float64Array of count
// zeroed elements; any other kind: a DataView over a new ArrayBuffer of count
// zero bytes. Null when the byte size exceeds 2^32 - 1 (2^31 - 1 for a
// DataView) or cannot be allocated.
JSObjectRef JSTypedArrayMake(JSContextRef ctx, uint32_t kind, uint32_t count);
// A new ArrayBuffer of byteCount zero bytes; null for a negative size or a
// failed allocation.
JSObjectRef JSArrayBufferMake(JSContextRef ctx, int32_t byteCount);
// True for typed arrays of the nine kinds, DataView and ArrayBuffer objects.
bool JSTypedArrayIsViewOrBuffer(JSContextRef ctx, JSObjectRef object);
bool JSArrayIsArray(JSContextRef ctx, JSObjectRef object);
// The length of an array; 0 for anything else.
uint32_t JSArrayGetLength(JSContextRef ctx, JSObjectRef object);
// For a typed array, DataView or ArrayBuffer: true with the first byte of
// the view or buffer (null when its buffer is detached) and its length in
// bytes. False with the outputs untouched for anything else.
bool JSTypedArrayGetBytes(JSContextRef ctx, JSObjectRef object, uint32_t* byteLength, void** data);
// As JSTypedArrayGetBytes, only for the one kind each names.
bool JSTypedArrayGetUint8Bytes(JSContextRef ctx, JSObjectRef object, uint32_t* byteLength, void** data);
bool JSTypedArrayGetUint8ClampedBytes(JSContextRef ctx, JSObjectRef object, uint32_t* byteLength, void** data);
bool JSTypedArrayGetInt32Bytes(JSContextRef ctx, JSObjectRef object, uint32_t* byteLength, void** data);
bool JSTypedArrayGetFloat32Bytes(JSContextRef ctx, JSObjectRef object, uint32_t* byteLength, void** data);
