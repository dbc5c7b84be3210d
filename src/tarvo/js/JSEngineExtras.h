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
