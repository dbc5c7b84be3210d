// Waits that run the main loop from inside a call (a synchronous script
// evaluation in the web view waits for the page's answer this way).
//
// While one is open, the runtime's own frame and timer sources hold still:
// the frame driver skips its frames and the scheduler keeps its due calls
// until the outermost wait has ended, so no frame or timer of the
// application runs in the middle of the call that waits. Main thread only.
#pragma once

#include <functional>

namespace tarvo {
namespace framework {

class NestedWait {
 public:
  NestedWait();
  ~NestedWait();
  NestedWait(const NestedWait&) = delete;
  NestedWait& operator=(const NestedWait&) = delete;

  // Whether a wait is open.
  static bool active();
  // Keeps resume until the outermost wait ends, then calls it; called at
  // once when no wait is open.
  static void defer(const std::function<void()>& resume);
};

}  // namespace framework
}  // namespace tarvo
