// The record of one OpenGL ES context's limits and extensions that the 2D
// back end consults (each graphics device holds the one of its GL context): the largest multisample count, the largest
// supersampling factor a canvas may ask for, the largest texture side, and
// whether packed depth-stencil renderbuffers exist, whether framebuffers
// can be blitted, and whether textures can be stored as BGRA.
//
// Multisampled render targets use the OpenGL ES 3 entry points
// (glRenderbufferStorageMultisample, glBlitFramebuffer), which stand in for
// the multisample extension that Mesa does not offer. The maximum
// multisample count is therefore read only from a context whose version is
// OpenGL ES 3 or later; on a plain OpenGL ES 2 context it stays 0 and no
// target is multisampled, and pixels are not blitted between framebuffers.
//
// init reads the limits with the GL context current; getInstance is a thin
// wrapper onto the current graphics device's record. Main thread only.
#pragma once

#include <cstdint>
#include <string>

namespace tarvo {
namespace graphics {
namespace gles2 {

class ExtensionManager {
 public:
  // The current graphics device's record (Device::current, which throws
  // IllegalStateException when no device lives).
  static const ExtensionManager& getInstance();

  // Every limit 0 and every extension absent until init.
  ExtensionManager();
  ExtensionManager(const ExtensionManager&) = delete;
  ExtensionManager& operator=(const ExtensionManager&) = delete;

  // Reads the limits and extensions of the GL context current on the thread.
  void init();

  int32_t getMaxSamples() const { return maxSamples; }
  float getMaxSuperSampling() const { return maxSuperSampling; }
  int32_t getMaxTextureSize() const { return maxTextureSize; }
  bool isPackedDepthStencilSupported() const { return packedDepthStencilSupported; }
  // Whether glBlitFramebuffer and separate read and draw framebuffer
  // bindings exist (an OpenGL ES 3 context).
  bool isFramebufferBlitSupported() const { return framebufferBlitSupported; }
  // Whether textures can be stored as BGRA (GL_EXT_texture_format_BGRA8888).
  bool isBGRATextureSupported() const { return bgraTextureSupported; }

  // Whether a GL_VERSION text names OpenGL ES 3 or later ("OpenGL ES 3.2
  // Mesa ...").
  static bool isES3OrLater(const std::string& versionText);

 private:
  int32_t maxSamples;
  const float maxSuperSampling;
  int32_t maxTextureSize;
  bool packedDepthStencilSupported;
  bool framebufferBlitSupported;
  bool bgraTextureSupported;
};

}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo
