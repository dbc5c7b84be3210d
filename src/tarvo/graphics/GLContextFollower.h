// Keeps a process-wide cache of GL objects with the GL context they were made
// in.
//
// GL names belong to one GL context. When that context is created anew
// (GraphicsContext::notifyContextReset) or the application's GL context is
// another one than the cached objects were made in (a new context made
// without a reset being announced), a cache's names may already name the new
// context's objects, so it must forget them without deleting them (for a
// texture, Texture2D::abandon). A follower calls its cache's abandon function
// at those moments:
// - follow(), which the cache calls before every use of its objects, calls
//   it when the application's GL context differs from the one seen at the
//   previous call (a weak pointer, so that a later context made where an
//   ended one lived is still told apart from it), and from its first call on
//   listens for announced resets;
// - an announced reset calls it at once.
//
// Followers belong to caches that live for the whole process: they are never
// destroyed while registered. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "tarvo/graphics/GraphicsContext.h"

namespace tarvo {
namespace util {
class GLContext;
}  // namespace util

namespace graphics {

class GLContextFollower : private GraphicsContext::DirtyListener {
 public:
  explicit GLContextFollower(std::function<void()> abandon);

  // Calls abandon when the application's GL context is not the one seen at
  // the previous call; the first call also starts listening for resets.
  void follow();

 private:
  void restoreGLState() override {}
  void onTextureDirty() override {}
  void onGLStateDirty() override {}
  void onContextReset() override;

  const std::function<void()> abandon;
  std::weak_ptr<util::GLContext> madeIn;
  bool listening = false;
};

}  // namespace graphics
}  // namespace tarvo
