// Entry points that the engine library exports without declaring them in
// its public headers.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>

extern "C" {
// Tells the engine's collector that a script object holds size bytes of
// memory it cannot see, so that it schedules collections for them.
JS_EXPORT void JSReportExtraMemoryCost(JSContextRef ctx, size_t size);
// Collects the garbage of ctx's heap now, whatever the collector's own
// schedule.
JS_EXPORT void JSSynchronousGarbageCollectForDebugging(JSContextRef ctx);

// Asked whether to end a script once it has run for the group's time limit
// (and again after each further limit while it answers false); true ends the
// script with an exception no script can catch.
typedef bool (*JSShouldTerminateCallback)(JSContextRef ctx, void* context);
JS_EXPORT void JSContextGroupSetExecutionTimeLimit(JSContextGroupRef group, double limit,
                                                   JSShouldTerminateCallback callback, void* context);
JS_EXPORT void JSContextGroupClearExecutionTimeLimit(JSContextGroupRef group);

// Has the engine call function(promise, reason) for every promise of the
// context rejected without a handler once the microtasks of a turn ran out.
JS_EXPORT void JSGlobalContextSetUnhandledRejectionCallback(JSGlobalContextRef ctx, JSObjectRef function,
                                                           JSValueRef* exception);
}

// The engine's allocator for the bytes of typed arrays. Memory from its
// Primitive kind lies inside the region the engine's compiled code confines
// typed-array accesses to, so an array made over it with
// JSObjectMakeTypedArrayWithBytesNoCopy keeps that confinement in force;
// memory from anywhere else makes the engine give it up for the process.
// These entry points are exported but not declared by the library and may
// go in another version of it, so they are looked up when first needed:
// available() is false when any is missing, and callers then use the
// engine's own arrays.
namespace tarvo {
namespace js {
namespace EngineTypedArrayAllocator {
bool available();
// Null when the allocator refuses (or is not available).
void* tryMalloc(size_t size);
void free(void* block);
// Calls callback(argument) when the confinement is given up (at once when
// it already is).
void addDisableCallback(void (*callback)(void*), void* argument);
}  // namespace EngineTypedArrayAllocator
}  // namespace js
}  // namespace tarvo
