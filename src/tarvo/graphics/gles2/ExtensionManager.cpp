/*
 * Queries the GL context current on the thread for its version, extension list and limits and
 * stores the answers as plain fields, so that later readers reach them through the current device
 * without a GL call.
 */
#include "tarvo/graphics/gles2/ExtensionManager.h"

#include <GLES3/gl3.h>

#include <cstdlib>

#include "tarvo/Log.h"
#include "tarvo/graphics/gles2/Device.h"

namespace tarvo {
namespace graphics {
namespace gles2 {

namespace {

// glGetString answers null on failure, which a std::string must not be built from; the empty text
// then matches no version or extension.
std::string glString(GLenum name) {
  const GLubyte* text = glGetString(name);
  return text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

}  // namespace

const ExtensionManager& ExtensionManager::getInstance() { return Device::current().getExtensions(); }

ExtensionManager::ExtensionManager()
    : maxSamples(0),
      maxSuperSampling(8.0f),
      maxTextureSize(0),
      packedDepthStencilSupported(false),
      framebufferBlitSupported(false),
      bgraTextureSupported(false) {}

bool ExtensionManager::isES3OrLater(const std::string& versionText) {
  static const std::string prefix = "OpenGL ES ";
  if (versionText.compare(0, prefix.size(), prefix) != 0) return false;
  // atoi stops at the dot: "OpenGL ES 3.2 Mesa" leaves "3.2 Mesa", which reads as 3.
  return std::atoi(versionText.c_str() + prefix.size()) >= 3;
}

void ExtensionManager::init() {
  const std::string extensions = glString(GL_EXTENSIONS);
  VREK_LOG_DEBUG("Extensions %s", extensions.c_str());

  // Starts at 0 because a failed query leaves the variable unwritten; a value below 1 then becomes
  // 2048.
  GLint textureSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &textureSize);
  maxTextureSize = textureSize < 1 ? 2048 : textureSize;

  if (isES3OrLater(glString(GL_VERSION))) {
    framebufferBlitSupported = true;
    GLint samples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &samples);
    maxSamples = samples < 1 ? 0 : samples;
  }

  packedDepthStencilSupported = extensions.find("GL_OES_packed_depth_stencil") != std::string::npos;
  bgraTextureSupported = extensions.find("GL_EXT_texture_format_BGRA8888") != std::string::npos;
}

}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo
