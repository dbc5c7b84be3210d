#include "tarvo/js/page/PixelArrays.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <mutex>

#include "tarvo/js/page/JSEngineExtras.h"

namespace tarvo {
namespace js {

namespace EngineTypedArrayAllocator {

namespace {

enum Kind { Primitive, JSValue };
typedef void* (*TryMalloc)(Kind, size_t);
typedef void (*Free)(Kind, void*);
typedef void (*AddDisableCallback)(void (*)(void*), void*);

struct EntryPoints {
  TryMalloc tryMalloc = nullptr;
  Free free = nullptr;
  AddDisableCallback addDisableCallback = nullptr;
};

// Looked up once in the libraries the process has loaded (the engine's
// among them, as this library links it).
const EntryPoints& entryPoints() {
  static const EntryPoints points = [] {
    EntryPoints found;
    found.tryMalloc = reinterpret_cast<TryMalloc>(dlsym(RTLD_DEFAULT, "_ZN8Gigacage9tryMallocENS_4KindEm"));
    found.free = reinterpret_cast<Free>(dlsym(RTLD_DEFAULT, "_ZN8Gigacage4freeENS_4KindEPv"));
    found.addDisableCallback =
        reinterpret_cast<AddDisableCallback>(dlsym(RTLD_DEFAULT, "_ZN8Gigacage27addPrimitiveDisableCallbackEPFvPvES0_"));
    return found;
  }();
  return points;
}

}  // namespace

bool available() {
  const EntryPoints& points = entryPoints();
  return points.tryMalloc != nullptr && points.free != nullptr && points.addDisableCallback != nullptr;
}

void* tryMalloc(size_t size) { return available() ? entryPoints().tryMalloc(Primitive, size) : nullptr; }

void free(void* block) {
  if (block != nullptr && available()) entryPoints().free(Primitive, block);
}

void addDisableCallback(void (*callback)(void*), void* argument) {
  if (available()) entryPoints().addDisableCallback(callback, argument);
}

}  // namespace EngineTypedArrayAllocator

namespace {

// Pooled blocks are sized in pages, and from this size on in steps of it,
// so that arrays of nearly the same size share blocks.
constexpr size_t PAGE_BYTES = 4096;
constexpr size_t LARGE_STEP = 64 * 1024;

size_t capacityFor(size_t byteCount) {
  if (byteCount < PixelArrays::MIN_POOLED_BYTES) return std::max<size_t>(16, (byteCount + 15) / 16 * 16);
  const size_t step = byteCount >= LARGE_STEP ? LARGE_STEP : PAGE_BYTES;
  return (byteCount + step - 1) / step * step;
}

struct Pool {
  std::mutex mutex;
  // Idle blocks by capacity.
  std::multimap<size_t, uint8_t*> idle;
  size_t idleBytes = 0;
  size_t liveBytes = 0;
  // 0: not checked yet, 1: shared blocks, -1: the engine's own arrays.
  int state = 0;
};

// Process-wide by nature: an allocator's idle blocks, zero-filled before
// they serve another array, so no page reads another's bytes. Never
// destroyed: blocks are released until the engine's heap is gone, which may
// be after static destructors ran.
Pool& pool() {
  static Pool* instance = new Pool();
  return *instance;
}

void release(uint8_t* bytes, size_t capacity) {
  Pool& p = pool();
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    p.liveBytes -= capacity;
    if (capacity >= PixelArrays::MIN_POOLED_BYTES && p.idleBytes + capacity <= PixelArrays::MAX_IDLE_BYTES) {
      p.idle.emplace(capacity, bytes);
      p.idleBytes += capacity;
      return;
    }
  }
  EngineTypedArrayAllocator::free(bytes);
}

// A block whose last owner returns it to the pool.
struct Block {
  uint8_t* bytes;
  size_t capacity;
  ~Block() { release(bytes, capacity); }
};
typedef std::shared_ptr<Block> SPBlock;

// An idle block of byteCount's capacity or at most a quarter more, else a
// new one; empty when the engine's allocator refuses.
SPBlock acquire(size_t byteCount) {
  Pool& p = pool();
  const size_t capacity = capacityFor(byteCount);
  if (capacity >= PixelArrays::MIN_POOLED_BYTES) {
    std::lock_guard<std::mutex> lock(p.mutex);
    auto found = p.idle.lower_bound(capacity);
    if (found != p.idle.end() && found->first <= capacity + capacity / 4) {
      SPBlock block(new Block{found->second, found->first});
      p.idle.erase(found);
      p.idleBytes -= block->capacity;
      p.liveBytes += block->capacity;
      return block;
    }
  }
  uint8_t* bytes = static_cast<uint8_t*>(EngineTypedArrayAllocator::tryMalloc(capacity));
  if (bytes == nullptr) return SPBlock();
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    p.liveBytes += capacity;
  }
  return SPBlock(new Block{bytes, capacity});
}

// The engine's deallocator: the array's share of its block.
void releaseShare(void*, void* context) { delete static_cast<SPBlock*>(context); }

// An array over block, which from here on it shares: the engine calls
// releaseShare when the array goes, also when making it fails.
JSObjectRef arrayOver(JSContextRef ctx, const SPBlock& block, size_t byteCount, JSValueRef* exception) {
  return JSObjectMakeTypedArrayWithBytesNoCopy(ctx, kJSTypedArrayTypeUint8ClampedArray, block->bytes, byteCount,
                                               releaseShare, new SPBlock(block), exception);
}

// Set by the engine, possibly on another thread.
std::atomic<bool> confinementGivenUp(false);
void onConfinementGivenUp(void*) { confinementGivenUp = true; }

// Makes one array over a block and checks that the engine kept its
// confinement of typed-array accesses. When it was in force before and gone
// after, the blocks do not come from where the engine's arrays live, and
// arrays are the engine's own from then on.
bool checkSharing(JSContextRef ctx) {
  if (!EngineTypedArrayAllocator::available()) return false;
  EngineTypedArrayAllocator::addDisableCallback(onConfinementGivenUp, nullptr);
  const bool before = confinementGivenUp;
  SPBlock block = acquire(16);
  if (!block) return false;
  JSValueRef thrown = nullptr;
  if (arrayOver(ctx, block, 16, &thrown) == nullptr || thrown != nullptr) return false;
  return before || !confinementGivenUp;
}

}  // namespace

JSObjectRef PixelArrays::make(JSContextRef ctx, size_t byteCount, uint8_t** bytes, std::shared_ptr<void>* block,
                              JSValueRef* exception) {
  *bytes = nullptr;
  block->reset();
  JSValueRef thrown = nullptr;
  JSObjectRef array = nullptr;
  Pool& p = pool();
  if (p.state == 0) p.state = checkSharing(ctx) ? 1 : -1;
  if (p.state > 0) {
    SPBlock shared = acquire(byteCount);
    if (shared) {
      std::memset(shared->bytes, 0, byteCount);
      array = arrayOver(ctx, shared, byteCount, &thrown);
      // The engine counts the bytes of such an array like those of its
      // own, so a page's dropped arrays are collected and their blocks come
      // back without a report of ours.
      if (array != nullptr && thrown == nullptr) *block = shared;
    }
  }
  if (array == nullptr && thrown == nullptr) {
    array = JSObjectMakeTypedArray(ctx, kJSTypedArrayTypeUint8ClampedArray, byteCount, &thrown);
  }
  if (thrown != nullptr || array == nullptr) {
    block->reset();
    if (exception != nullptr) *exception = thrown;
    return nullptr;
  }
  *bytes = static_cast<uint8_t*>(JSObjectGetTypedArrayBytesPtr(ctx, array, nullptr));
  if (*bytes == nullptr && byteCount > 0) return nullptr;
  return array;
}

size_t PixelArrays::idleBytes() {
  std::lock_guard<std::mutex> lock(pool().mutex);
  return pool().idleBytes;
}

size_t PixelArrays::liveBytes() {
  std::lock_guard<std::mutex> lock(pool().mutex);
  return pool().liveBytes;
}

bool PixelArrays::isSharing() { return pool().state >= 0; }

void PixelArrays::trim() {
  std::multimap<size_t, uint8_t*> blocks;
  {
    std::lock_guard<std::mutex> lock(pool().mutex);
    blocks.swap(pool().idle);
    pool().idleBytes = 0;
  }
  for (const auto& block : blocks) EngineTypedArrayAllocator::free(block.second);
}

}  // namespace js
}  // namespace tarvo
