// Work that the engine's finalizers hand to the main thread.
//
// Finalize callbacks may run on any thread and must never call the engine
// or OpenGL ES: they free plain native memory themselves and post here
// whatever must be released on the main thread (GL names, protected values,
// entries of the document context's listener set). The queue is drained on
// the main thread at the end of each frame and when the global context ends.
// post is safe from any thread; drain is main thread only.
#pragma once

#include <functional>

namespace tarvo {
namespace js {

class FinalizationQueue {
 public:
  typedef std::function<void()> Work;

  static void post(Work work);
  // Runs every posted item in posting order, including items posted while
  // it runs; an item's exception is logged and the next item runs.
  static void drain();
  static size_t pendingCount();
};

}  // namespace js
}  // namespace tarvo
