/*
 * Remembers which GL context a cache was last used in and runs the cache's callback when that
 * changes or a reset is announced.
 */
#include "tarvo/graphics/GLContextFollower.h"

#include <utility>

#include "tarvo/framework/Application.h"
#include "tarvo/util/GLContext.h"

namespace tarvo {
namespace graphics {

GLContextFollower::GLContextFollower(std::function<void()> abandon) : abandon(std::move(abandon)) {}

void GLContextFollower::follow() {
  if (!listening) {
    GraphicsContext::addDirtyListener(this);
    listening = true;
  }
  const framework::SPApplication application = framework::Application::getInstance();
  const util::SPGLContext current = application ? application->getGLContext() : util::SPGLContext();
  // An empty madeIn matches a missing context but not a real one, so the first call with a context
  // also abandons.
  if (madeIn.owner_before(current) || current.owner_before(madeIn)) {
    abandon();
    madeIn = current;
  }
}

void GLContextFollower::onContextReset() { abandon(); }

}  // namespace graphics
}  // namespace tarvo
