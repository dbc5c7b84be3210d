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

// The part of the heap advised for huge pages by adviseHugePagesForHeap.
constexpr size_t HUGE_PAGE_HEAP_RESERVE = 16u * 1024u * 1024u;
// glibc's own growth step of the heap beyond what is asked.
constexpr size_t DEFAULT_TOP_PAD = 128u * 1024u;

// A start touches thousands of fresh heap pages on the main thread (the
// shader compiler's allocations, the driver's texture storage, the code the
// driver compiles), each a page fault; on a virtual machine a fault of a
// 4 KiB page costs about 10 us. adviseHugePagesForHeap grows the heap's
// free top by HUGE_PAGE_HEAP_RESERVE of address space (nothing of it is
// touched) and advises the kernel to back it with transparent huge pages,
// so that those pages fault 2 MiB at a time. It does so only where the
// kernel gives huge pages on advice ("madvise" mode: with "always" it gives
// them anyway), unless the user asked glibc for its own (GLIBC_TUNABLES
// glibc.malloc.hugetlb) or set the heap's padding (MALLOC_TOP_PAD_), and
// only with glibc's allocator (the sanitizers' refuses the padding).
// Answers whether the heap was advised. The memory it costs is what a
// huge page holds beyond what is used: at most a huge page at the heap's
// top. Meant for start-up, after applyAllocatorSettings (whose trim
// threshold keeps the reserve from going back at the next free).
bool adviseHugePagesForHeap();

// Sets the thresholds above, each unless the user's environment sets it.
// Answers how many of the two were set here. Any thread; meant for start-up.
int applyAllocatorSettings();

}  // namespace util
}  // namespace tarvo
