#include "linux/framework/NestedWait.h"

#include <utility>
#include <vector>

namespace tarvo {
namespace framework {

namespace {

// Process-wide by nature, both: they follow the main thread's GLib loop,
// whose nested waits belong to no page or device. The waits in progress,
// and the calls put off until the outermost one ends.
int depth = 0;

std::vector<std::function<void()>>& deferred() {
  static std::vector<std::function<void()>> calls;
  return calls;
}

}  // namespace

NestedWait::NestedWait() { ++depth; }

NestedWait::~NestedWait() {
  if (--depth > 0) return;
  std::vector<std::function<void()>> calls;
  calls.swap(deferred());
  for (const auto& call : calls) call();
}

bool NestedWait::active() { return depth > 0; }

void NestedWait::defer(const std::function<void()>& resume) {
  if (depth > 0) {
    deferred().push_back(resume);
  } else {
    resume();
  }
}

}  // namespace framework
}  // namespace tarvo
