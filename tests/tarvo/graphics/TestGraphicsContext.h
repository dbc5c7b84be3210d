// A graphics context with no back end, for tests of the portable state
// machine: every operation a back end must implement does nothing (or
// answers nothing), and the protected state is opened up for inspection.
#pragma once

#include <string>
#include <vector>

#include "tarvo/graphics/AbstractGraphicsContext.h"
#include "tarvo/graphics/ImageData.h"

namespace tarvo {
namespace graphics {
namespace testing {

// Overrides the operations with empty bodies so that the class is concrete and a test can build it
// without a GL context. What a test sees change in the path or the states is therefore the work of
// the base class alone.
class TestGraphicsContext : public AbstractGraphicsContext {
 public:
  using AbstractGraphicsContext::syncPathWithState;

  // A reference to the object the context points to now; fetch it again after a call that may
  // replace that object. The same goes for currentState.
  path::Path& currentPath() { return *path; }
  GraphicsContextState& currentState() { return *state; }
  // The pool owns its states through unique_ptr, so it can be looked at but not copied.
  const std::vector<std::unique_ptr<GraphicsContextState>>& pool() const { return statePool; }
  // Raw pointers, which own nothing: do not delete them.
  const std::vector<GraphicsContextState*>& saved() const { return savedStates; }

  void initRenderToScreen(uint32_t, uint32_t, uint32_t, const InitializationOptions&) override {}
  // The answer is a null frame, so a caller must not dereference it; copyFrame does the same.
  SPTextureFrame initRenderToTexture(uint32_t, uint32_t, const InitializationOptions&) override { return nullptr; }
  void resize(uint32_t, uint32_t, uint32_t) override {}
  void applyInitializationOptions(const InitializationOptions&) override {}
  uint32_t getFramebuffer() const override { return 0; }
  bool hasRenderStateChanged() override { return false; }
  void drawImage(const SPTextureFrame&, bool, float, float) override {}
  void drawImage(const SPTextureFrame&, float, float, float, float) override {}
  void drawImage(const SPTextureFrame&, bool, float, float, float, float, float, float, float, float) override {}
  // The allocator is ignored and is not asked for memory.
  SPImageData getImageData(uint32_t, uint32_t, uint32_t, uint32_t, bool, ImageDataAllocator*) override {
    return nullptr;
  }
  void putImageData(uint32_t, uint32_t, const SPImageData&) override {}
  void flush() override {}
  SPTextureFrame copyFrame(const SPTextureFrame&) override { return nullptr; }
  void fillText(const std::string&, float, float) override {}
  void strokeText(const std::string&, float, float) override {}
  Dimension2D measureText(const std::string&) override { return Dimension2D(); }
  // Neither stroke nor fill touches the current path, so currentPath reads the same before and
  // after.
  void stroke() override {}
  void fill() override {}
  void strokeRect(float, float, float, float) override {}
  void fillRect(float, float, float, float) override {}
  void clearRect(float, float, float, float) override {}
  void clear(const Color4<float>&) override {}
  void clearWithinScissor(const Color4<float>&) override {}
  void clearDepthAndStencil() override {}
  void fillPath(const path::SPPath&) override {}
  void strokePath(const path::SPPath&) override {}
  void fillShape(const path::SPShape&) override {}
  // Leaves the clip of the current state as it was.
  void clip() override {}
  void applyClip() override {}
  // Zero is no usable limit: any non-empty size compared with it is too large.
  uint32_t getMaxTextureSize() override { return 0; }
};

}  // namespace testing
}  // namespace graphics
}  // namespace tarvo
