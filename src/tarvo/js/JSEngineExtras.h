// Entry points that the engine library exports without declaring them in
// its public headers.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>

extern "C" {
// Tells the engine's collector that a script object holds size bytes of
// memory it cannot see, so that it schedules collections for them.
JS_EXPORT void JSReportExtraMemoryCost(JSContextRef ctx, size_t size);
}

// The engine's allocator for the bytes of typed arrays. Memory from the
// Primitive kind lies inside the region the engine's compiled code confines
// typed-array accesses to, so an array made over it with
// JSObjectMakeTypedArrayWithBytesNoCopy keeps that confinement in force;
// memory from anywhere else makes the engine give it up for the process.
namespace Gigacage {
enum Kind { Primitive, JSValue };
JS_EXPORT void* tryMalloc(Kind kind, size_t size);
JS_EXPORT void free(Kind kind, void* block);
// Calls callback(argument) when the confinement is given up (at once when
// it already is).
JS_EXPORT void addPrimitiveDisableCallback(void (*callback)(void*), void* argument);
}  // namespace Gigacage
