#include "tarvo/js/ext/SynchronousForward.h"

#include "tarvo/Exception.h"

namespace tarvo {
namespace js {
namespace ext {

// Process-wide by nature: the main thread waits for one forward at a time.
bool SynchronousForward::waiting = false;

SynchronousForward::SynchronousForward() {
  if (waiting) {
    throw IllegalStateException(
        "A synchronous forward cannot wait on a runtime that is waiting on this one: the other runtime is in a "
        "synchronous forward to this page. Use makeCallAsync('forward', script, callback).");
  }
  waiting = true;
}

SynchronousForward::~SynchronousForward() { waiting = false; }

}  // namespace ext
}  // namespace js
}  // namespace tarvo
