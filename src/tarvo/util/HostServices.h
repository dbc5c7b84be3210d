// The host's OpenGL ES context and scheduler as the libraries that do not
// know the application (graphics, net) reach them: the application
// framework, which owns the host's services, installs a source that answers
// from the registered application (framework::Application::setInstance
// installs it), and the no-argument entry points of those libraries
// (GraphicsContext::createGraphicsContext, BatchRenderer::getInstance, the
// screen capture) are thin wrappers that ask it. Code that has a GL context
// or a scheduler of its own passes it instead.
//
// Without a source, or when the source has no application to ask, both
// answers are null. The source is process-wide; it is installed on the main
// thread before the libraries are used, and read from any thread.
#pragma once

#include <functional>
#include <memory>

namespace tarvo {
namespace util {

class GLContext;
typedef std::shared_ptr<GLContext> SPGLContext;
class Scheduler;
typedef std::shared_ptr<Scheduler> SPScheduler;

class HostServices {
 public:
  struct Source {
    std::function<SPGLContext()> glContext;
    std::function<SPScheduler()> scheduler;
  };

  HostServices() = delete;

  // Replaces the source; an empty function answers null.
  static void setSource(const Source& source);
  // The host's GL context, or null.
  static SPGLContext getGLContext();
  // The host's scheduler, or null.
  static SPScheduler getScheduler();
};

}  // namespace util
}  // namespace tarvo
