// Counts the calls that native code of the program makes into the engine's
// public functions that take the engine's lock (every one given a context),
// while counting is on. The program that links EngineCallCounter.cpp
// defines those functions itself, ahead of the engine's library, and
// forwards each to the library's own after counting it; only calls from
// outside the library are seen.
#pragma once

#include <atomic>

namespace tarvo {
namespace testing {

extern std::atomic<bool> countingEngineCalls;
extern std::atomic<long> engineCalls;

}  // namespace testing
}  // namespace tarvo
