// What a WebGL context knows of the GL objects it made, so that no call
// reaches the driver with out-of-range data.
//
// OpenGL ES reads vertex and index data wherever the bound buffers and the
// given offsets point; a draw that reaches past a buffer reads foreign
// memory or crashes the driver. The binding therefore keeps, per buffer
// name, the size given to bufferData, and for buffers filled while bound as
// element array buffers a copy of their bytes (indices are read on the CPU
// to find the largest one). checkDrawArrays and checkDrawElements answer the
// WebGL error a draw must give (GL_NO_ERROR when it may go ahead), looking
// at the attribute arrays the current program consumes. Pixel sizes of
// uploads and read-backs are computed here too.
//
// Queried state comes from OpenGL ES at the call, so bindings and vertex
// array objects are always those in force. One per WebGL context (owned by
// WebGLContext): nothing is shared between two contexts or two pages. Main
// thread only.
#pragma once

#include <GLES2/gl2.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace tarvo {
namespace graphics {
namespace gles2 {

class WebGLResources {
 public:
  WebGLResources() = default;
  // Deletes the stencil companions still held.
  ~WebGLResources();
  WebGLResources(const WebGLResources&) = delete;
  WebGLResources& operator=(const WebGLResources&) = delete;

  // bufferData on target with the buffer bound to it: size bytes, data may
  // be null (zero-filled storage).
  void bufferData(GLenum target, int64_t size, const void* data);
  // bufferSubData after OpenGL ES accepted it.
  void bufferSubData(GLenum target, int64_t offset, int64_t size, const void* data);
  // GL_NO_ERROR when bufferSubData fits the buffer bound to target;
  // INVALID_VALUE for a negative offset, INVALID_OPERATION without a buffer
  // or past its end.
  GLenum checkBufferSubData(GLenum target, int64_t offset, int64_t size);
  void bufferDeleted(GLuint name);
  // The size given to the last bufferData of name; 0 when none.
  int64_t bufferSize(GLuint name);
  // The program was linked again or deleted: its consumed attributes change.
  void programChanged(GLuint name);
  // The buffer bound to ARRAY_BUFFER or ELEMENT_ARRAY_BUFFER now; 0 for
  // none or another target.
  static GLuint boundBuffer(GLenum target);
  // Forgets every buffer and program and deletes the stencil companions.
  void reset();

  GLenum checkDrawArrays(GLint first, GLsizei count);
  GLenum checkDrawElements(GLsizei count, GLenum type, int64_t offset);

  // The texture levels OpenGL ES accepted: a sub-image upload or copy is
  // checked against the level it writes to, so that no region reaches the
  // driver outside the texture's storage. target is TEXTURE_2D or a cube
  // face, with the texture bound to it now.
  void textureLevelDefined(GLenum target, GLint level, GLsizei width, GLsizei height);
  // generateMipmap succeeded on target (TEXTURE_2D or TEXTURE_CUBE_MAP):
  // every level below the base one is defined, halving down to 1x1.
  void mipmapsGenerated(GLenum target);
  void textureDeleted(GLuint name);
  // GL_NO_ERROR when the region of width x height at (x, y) lies within
  // level of the texture bound to target; INVALID_VALUE for a negative or
  // too large level or a region that leaves the level; INVALID_OPERATION
  // for a level never defined. Arithmetic in 64 bits, so no offset wraps.
  GLenum checkTextureRegion(GLenum target, GLint level, int64_t x, int64_t y, int64_t width, int64_t height);
  // Whether x + width and y + height stay within 32-bit integers, as the
  // driver computes a read region's end.
  static bool regionEndFits(int64_t x, int64_t y, int64_t width, int64_t height);

  // Bytes that width x height pixels of format and type take with the row
  // alignment given, the last row unpadded; -1 for a format and type that
  // WebGL 1 does not accept together, or a negative size.
  static int64_t imageByteSize(GLsizei width, GLsizei height, GLenum format, GLenum type, GLint alignment);

  // OpenGL ES 2 without packed depth-stencil storage gives a DEPTH_STENCIL
  // renderbuffer as a 16-bit depth renderbuffer plus a companion 8-bit
  // stencil renderbuffer that is attached beside it. The companion lives as
  // long as its depth renderbuffer: replaced, it is deleted; it goes with
  // the depth renderbuffer and with the context.
  void setStencilCompanion(GLuint renderbuffer, GLuint companion);
  // 0 when the renderbuffer has none.
  GLuint stencilCompanion(GLuint renderbuffer) const;
  void renderbufferDeleted(GLuint name);

 private:
  struct Buffer {
    int64_t size = 0;
    // Kept for element array buffers only.
    std::vector<uint8_t> bytes;
    bool keepsBytes = false;
    // Largest index of the last range asked for.
    GLenum cachedType = 0;
    int64_t cachedOffset = -1;
    int64_t cachedCount = -1;
    uint32_t cachedMax = 0;
  };

  // The sizes of a texture's levels, per image target (TEXTURE_2D, then the
  // six cube faces).
  struct Level {
    GLsizei width = 0;
    GLsizei height = 0;
  };
  static constexpr int TEXTURE_FACES = 7;
  static constexpr GLint MAX_LEVELS = 32;
  typedef std::vector<Level> Levels;
  // The face index of an image target; -1 for another target.
  static int faceOf(GLenum target);
  static GLuint boundTexture(GLenum target);

  // Checks every enabled attribute array against vertexCount vertices.
  GLenum checkAttributes(int64_t vertexCount);
  const std::vector<GLint>& consumedAttributes(GLuint program);

  std::unordered_map<GLuint, Buffer> buffers;
  std::unordered_map<GLuint, std::vector<GLint>> programAttributes;
  std::unordered_map<GLuint, std::vector<Levels>> textures;
  std::unordered_map<GLuint, GLuint> stencilCompanions;
};

}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo
