// What the GL objects of one WebGL context hold of their page's memory
// budget: each buffer its size (twice for an element array buffer, whose
// bytes are also kept for index checks), each texture the sum of its
// images (per face and level), each renderbuffer its storage at four bytes
// a pixel. A request the budget refuses leaves the object as it was, and
// the context answers OUT_OF_MEMORY; a deleted object gives its bytes back.
//
// The budget is the page's (set by the binding that made the context); it
// is held weakly, so a context that outlives its page charges nothing.
// Main thread only.
#pragma once

#include <GLES2/gl2.h>

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

#include "tarvo/util/MemoryBudget.h"

namespace tarvo {
namespace graphics {
namespace gles2 {

class WebGLMemory {
 public:
  void setBudget(const util::SPMemoryBudget& value) { budget = value; }

  // False when the budget refuses the new size. Name 0 (nothing bound) is
  // granted without a charge: OpenGL ES refuses the call itself.
  bool buffer(GLuint name, uint64_t bytes);
  bool textureImage(GLuint name, GLenum target, GLint level, uint64_t bytes);
  bool renderbuffer(GLuint name, uint64_t bytes);

  void bufferDeleted(GLuint name) { buffers.erase(name); }
  void textureDeleted(GLuint name) { textures.erase(name); }
  void renderbufferDeleted(GLuint name) { renderbuffers.erase(name); }
  // Everything given back (the context's objects went).
  void reset();

 private:
  struct Texture {
    util::MemoryBudget::Charge charge;
    std::map<std::pair<GLenum, GLint>, uint64_t> images;
  };
  bool request(util::MemoryBudget::Charge& charge, uint64_t bytes, const std::string& what);

  std::weak_ptr<util::MemoryBudget> budget;
  std::unordered_map<GLuint, util::MemoryBudget::Charge> buffers;
  std::unordered_map<GLuint, Texture> textures;
  std::unordered_map<GLuint, util::MemoryBudget::Charge> renderbuffers;
};

}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo
