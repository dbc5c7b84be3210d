// Running work inside the application's OpenGL ES context.
//
// Every platform callback that touches the framework (scheduled main-thread
// and delayed calls, lifecycle, input, HTTP callbacks) runs through
// runInGLContext, so that it may use OpenGL ES like the frame tick does. The
// GL view installs a context runner once it has its EGL context: the runner
// makes that context current, runs the call synchronously and restores the
// context that was current before. Until a runner is installed, and after it
// is removed, calls run as they are.
//
// Threads: meant for the main thread. Installing and running are guarded by a
// lock, so a runner may be installed or removed from any thread; the runner
// itself is called without that lock held.
#pragma once

#include <functional>

namespace tarvo {
namespace framework {

// Runs the given call synchronously inside the context; must not keep it.
typedef std::function<void(const std::function<void()>&)> GLContextRunner;

// Installs runner for every later runInGLContext; an empty runner removes it.
void setGLContextRunner(const GLContextRunner& runner);

// Runs block synchronously on the calling thread through the installed
// runner, or directly when none is installed. Exceptions from block or from
// the runner reach the caller.
void runInGLContext(const std::function<void()>& block);

}  // namespace framework
}  // namespace tarvo
