/*
 * Puts the size of each GL object to the page's budget under one charge per object name, so that a
 * new size for the same object is asked against the charge it already has.
 */
#include "tarvo/graphics/gles2/WebGLMemory.h"

namespace tarvo {
namespace graphics {
namespace gles2 {

bool WebGLMemory::request(util::MemoryBudget::Charge& charge, uint64_t bytes, const std::string& what) {
  const util::SPMemoryBudget owner = budget.lock();
  return !owner || owner->request(charge, bytes, what);
}

bool WebGLMemory::buffer(GLuint name, uint64_t bytes) {
  if (name == 0) return true;
  return request(buffers[name], bytes, "a WebGL buffer of " + std::to_string(bytes) + " bytes");
}

bool WebGLMemory::textureImage(GLuint name, GLenum target, GLint level, uint64_t bytes) {
  if (name == 0) return true;
  Texture& texture = textures[name];
  uint64_t total = bytes;
  const std::pair<GLenum, GLint> key(target, level);
  for (const auto& image : texture.images) {
    // The image being replaced is left out of the sum: with level 0 at 64 bytes and level 1 at 16,
    // a new level 0 of 100 asks for 116.
    if (image.first != key) total += image.second;
  }
  if (!request(texture.charge, total, "a WebGL texture image of " + std::to_string(bytes) + " bytes")) return false;
  texture.images[key] = bytes;
  return true;
}

bool WebGLMemory::renderbuffer(GLuint name, uint64_t bytes) {
  if (name == 0) return true;
  return request(renderbuffers[name], bytes, "a WebGL renderbuffer of " + std::to_string(bytes) + " bytes");
}

void WebGLMemory::reset() {
  buffers.clear();
  textures.clear();
  renderbuffers.clear();
}

}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo
