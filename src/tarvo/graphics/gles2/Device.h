// Everything the 2D graphics engine keeps for one OpenGL ES context: its
// batch renderer, its limits and extensions, the point sprite shift of its
// multisampled targets (measured when first asked), its text and gradient
// texture caches (with their textures), whether code outside the engine has
// touched the GL state since the engine last set it, and the renderer that
// takes the GL state over from the engine (WebGL's state guard).
//
// GL names belong to one GL context, so each GL context has a device of its
// own: a second GL context starts with empty caches and a renderer of its
// own, and nothing has to watch for the GL context changing. Devices are
// found by their GL context (forGLContext); graphics contexts made for one
// GL context share its device, which lives while one of them (or another
// holder) does and goes with the last.
//
// The current device is the one whose GL context the engine draws with now:
// a graphics context makes its device current when it binds its target, and
// so does forGLContext for the device it makes or finds. The engine's
// process-wide entry points (TextTextureCache's and GradientTextureCache's
// functions, BatchRenderer::getInstance, ExtensionManager::getInstance) are
// thin wrappers onto it.
//
// The devices and the current one are the process-wide registry of this
// unit. Main thread only, with the device's GL context current while it is
// made and while it goes.
#pragma once

#include <map>
#include <memory>

#include "tarvo/graphics/GradientTextureStore.h"
#include "tarvo/graphics/GraphicsContext.h"
#include "tarvo/graphics/TextRunCache.h"
#include "tarvo/graphics/gles2/ExtensionManager.h"
#include "tarvo/graphics/gles2/PointCoordCorrection.h"

namespace tarvo {
namespace util {
class GLContext;
typedef std::shared_ptr<GLContext> SPGLContext;
}  // namespace util

namespace graphics {
namespace gles2 {

class BatchRenderer;

class Device : public std::enable_shared_from_this<Device>, private GraphicsContext::DirtyListener {
 public:
  // The live device of glContext, or a new one made current (which reads the
  // GL limits, builds the renderer's programs and may throw as
  // ShaderProgram does). A null glContext stands for the GL context current
  // on the thread when no GL context service names it; such a device cannot
  // tell that its context went, so only an announced reset
  // (GraphicsContext::notifyContextReset) empties its caches.
  static std::shared_ptr<Device> forGLContext(const util::SPGLContext& glContext);

  // The current device, or null when no device lives.
  static Device* getCurrent();
  // The current device; IllegalStateException when no device lives.
  static Device& current();

  // Use forGLContext: one device a GL context.
  explicit Device(const util::SPGLContext& glContext);
  // A device whose GL context is gone lets go of its textures, programs and
  // buffers without deleting them (their names may name another context's
  // objects by now); otherwise they are deleted with it.
  ~Device() override;
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  void makeCurrent() { currentDevice = this; }
  // Whether the device was made for a GL context service that has ended.
  bool isGLContextGone() const { return hasGLContext && glContext.expired(); }

  BatchRenderer& getRenderer() { return *renderer; }
  const ExtensionManager& getExtensions() const { return extensions; }
  // Where gl_PointCoord sits from the pixel centres on a target of samples
  // samples (measurePointCoordShift, run once a sample count with the
  // device's GL context current).
  PointCoordShift getPointCoordShift(int32_t samples);
  TextRunCache& getTextCache() { return textCache; }
  GradientTextureStore& getGradientCache() { return gradientCache; }

  // Whether code outside the engine may have changed the GL state since the
  // engine last set it in full. True for a new device; set on every device
  // by GraphicsContext::notifyGLStateDirty, the one call that says so,
  // before any listener hears of it.
  bool isExternalGLStateTouched() const { return externalGLStateTouched; }
  void setExternalGLStateTouched(bool touched) { externalGLStateTouched = touched; }

  // The renderer that takes the GL state over from the engine; the engine
  // asks it for the state back when it binds a target after outside code
  // touched the state. Null: none. A delegate that ends is taken out of
  // every device (ExternalRendererDelegate's destructor).
  GraphicsContext::ExternalRendererDelegate* getExternalRenderer() const { return externalRenderer; }
  void setExternalRenderer(GraphicsContext::ExternalRendererDelegate* delegate) { externalRenderer = delegate; }
  // Marks every live device's GL state touched.
  static void markExternalGLStateTouched();
  // Takes delegate out of every live device.
  static void forgetExternalRenderer(const GraphicsContext::ExternalRendererDelegate* delegate);

 private:
  void restoreGLState() override {}
  void onTextureDirty() override {}
  void onGLStateDirty() override {}
  // The GL context was made anew: the cached textures' names are gone.
  void onContextReset() override;

  static Device* currentDevice;

  const bool hasGLContext;
  const std::weak_ptr<util::GLContext> glContext;
  ExtensionManager extensions;
  std::map<int32_t, PointCoordShift> pointCoordShifts;
  bool externalGLStateTouched = true;
  GraphicsContext::ExternalRendererDelegate* externalRenderer = nullptr;
  TextRunCache textCache;
  GradientTextureStore gradientCache;
  // Made last: it reads the extensions.
  std::unique_ptr<BatchRenderer> renderer;
};

}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo
