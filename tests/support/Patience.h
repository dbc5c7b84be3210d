// How long a test waits for something that should happen before it fails
// instead of hanging. Long on purpose: CI machines are shared and loaded, and
// there a program starting WebKit has been seen to take more than 30 seconds
// to show its first page. Every wait returns as soon as its event comes, so
// the length costs nothing while the code is right.
#pragma once

#include <chrono>

namespace tarvo {
namespace testing {

constexpr std::chrono::seconds PATIENCE{120};

// The moment a wait that starts now gives up.
inline std::chrono::steady_clock::time_point patienceEnds() { return std::chrono::steady_clock::now() + PATIENCE; }

}  // namespace testing
}  // namespace tarvo
