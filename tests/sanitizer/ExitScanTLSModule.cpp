// A thread-local block of a module opened at run time: the C library gives
// each thread its own on the first access, from the heap, through
// __tls_get_addr.
#include <cstddef>

namespace {

struct alignas(16) Block {
  char bytes[24];
};

}  // namespace

// Global-dynamic, as in a module that any program may open.
__attribute__((tls_model("global-dynamic"))) thread_local Block exitScanBlock;

// The calling thread's block, made on the first call.
extern "C" __attribute__((visibility("default"))) void* exitScanTLSBlock() { return &exitScanBlock; }

// The block's size, which is what the C library allocates for it.
extern "C" __attribute__((visibility("default"))) size_t exitScanTLSBlockSize() { return sizeof(Block); }
