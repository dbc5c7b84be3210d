// The Uint8ClampedArrays of image data: made through the engine's API,
// zero-filled (transparent black), their bytes open to native code.
//
// An array's bytes are a block of native memory that the array and the
// block's other owners (an ImageData object's native side) share: the block
// stays while any of them holds it, so native code reads the bytes without
// keeping the script array itself alive (which would take a protected value
// per array and keep the array from being collected together with its
// ImageData). Blocks come from the engine's own typed-array allocator, so
// its confinement of typed-array accesses stays in force; that is checked
// once at first use, and when it fails arrays are the engine's own and
// their callers protect them.
//
// Blocks of a page or more are kept for reuse. A getImageData +
// putImageData every frame otherwise takes fresh blocks each time (the
// engine's allocator hands freed pages back to the system), whose pages the
// kernel maps in one fault at a time as the pixels are written, at several
// times the cost of the copy itself. A block goes back to the pool when its
// last owner lets go (for the array, when a collection frees it) and serves
// the next array of about its size with its pages in place.
//
// make and the statistics are for the main thread; a block's release (the
// engine's deallocator, an owner's destructor) may come from any thread.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tarvo {
namespace js {

class PixelArrays {
 public:
  // Blocks below this size (less than a page) are freed at once: they come
  // from pages the allocator shares between blocks, which stay mapped.
  static constexpr size_t MIN_POOLED_BYTES = 4 * 1024;
  // Idle blocks kept at most; a block released beyond that is freed.
  static constexpr size_t MAX_IDLE_BYTES = 64 * 1024 * 1024;

  // A zero-filled Uint8ClampedArray of byteCount bytes, its bytes, and in
  // *block a share of the block under them (empty when the array is the
  // engine's own: the caller then keeps the array alive while it uses the
  // bytes). Null with *exception set (when not null) when the engine
  // refuses it.
  static JSObjectRef make(JSContextRef ctx, size_t byteCount, uint8_t** bytes, std::shared_ptr<void>* block,
                          JSValueRef* exception);

  // Bytes of blocks waiting for reuse, and of blocks in use.
  static size_t idleBytes();
  static size_t liveBytes();
  // Whether arrays are made over shared blocks (false once the check at
  // first use failed).
  static bool isSharing();
  // Frees the idle blocks.
  static void trim();
};

}  // namespace js
}  // namespace tarvo
