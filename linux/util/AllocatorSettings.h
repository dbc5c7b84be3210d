// The C allocator's settings for a process that draws frames.
//
// A frame makes and frees large blocks (vertex and staging buffers in the
// engine, rasteriser scratch in the CPU GL driver). With glibc's defaults a
// block above the mmap threshold is mapped and unmapped every frame, and
// freed memory above the trim threshold goes back to the system after each
// frame, so the next frame faults and zero-fills the same pages again.
// Raising both thresholds keeps that memory in the process across frames.
//
// The host calls applyAllocatorSettings once at start, before the first
// frame. A threshold that the user set through glibc's environment
// variable (MALLOC_TRIM_THRESHOLD_, MALLOC_MMAP_THRESHOLD_) is left as the
// user set it.
#pragma once

#include <cstddef>

namespace tarvo {
namespace util {

// Freed memory kept before the heap is trimmed.
constexpr size_t FRAME_TRIM_THRESHOLD = 64u * 1024u * 1024u;
// Blocks from this size on are mapped on their own.
constexpr size_t FRAME_MMAP_THRESHOLD = 32u * 1024u * 1024u;

// Sets the thresholds above, each unless the user's environment sets it.
// Answers how many of the two were set here. Any thread; meant for start-up.
int applyAllocatorSettings();

}  // namespace util
}  // namespace tarvo
