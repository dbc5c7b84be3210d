/*
 * Keeps a CPU-side record of buffer sizes, index bytes, texture level sizes and consumed attribute
 * locations, and answers from it whether a draw or a partial update stays inside its storage.
 * Uploads and deletions feed the record; the checks read it and return a GL error code without
 * drawing or uploading. Record calls that take a target find the object through the binding in
 * force, so they must run while that binding still stands. checkDrawArrays and checkDrawElements
 * both reduce a draw to a vertex count and end in checkAttributes.
 */
#include "tarvo/graphics/gles2/WebGLResources.h"

#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace tarvo {
namespace graphics {
namespace gles2 {


namespace {

// Bytes of one component. checkAttributes multiplies it by the component count: three FLOATs make
// 12 bytes per vertex.
int64_t typeSize(GLenum type) {
  switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE:
      return 1;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
      return 2;
    case GL_FLOAT:
    case GL_FIXED:
    case GL_INT:
    case GL_UNSIGNED_INT:
      return 4;
    default:
      return 0;
  }
}

}  // namespace

GLuint WebGLResources::boundBuffer(GLenum target) {
  GLint name = 0;
  if (target == GL_ARRAY_BUFFER) {
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &name);
  } else if (target == GL_ELEMENT_ARRAY_BUFFER) {
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &name);
  }
  return static_cast<GLuint>(name);
}

// The latest target decides whether bytes are kept: refilling an index buffer through ARRAY_BUFFER
// drops its copy, and checkDrawElements then refuses it.
void WebGLResources::bufferData(GLenum target, int64_t size, const void* data) {
  const GLuint name = boundBuffer(target);
  if (name == 0 || size < 0) return;
  Buffer& buffer = buffers[name];
  buffer.size = size;
  // No count that reaches the cache test equals -1, so the next checkDrawElements scans the
  // indices again.
  buffer.cachedCount = -1;
  buffer.keepsBytes = target == GL_ELEMENT_ARRAY_BUFFER;
  if (buffer.keepsBytes) {
    // Zeroed first, so that with null data the copy holds the zeros WebGL gives to fresh storage.
    buffer.bytes.assign(static_cast<size_t>(size), 0);
    if (data != nullptr && size > 0) std::memcpy(buffer.bytes.data(), data, static_cast<size_t>(size));
  } else {
    buffer.bytes.clear();
    buffer.bytes.shrink_to_fit();
  }
}

GLenum WebGLResources::checkBufferSubData(GLenum target, int64_t offset, int64_t size) {
  if (offset < 0) return GL_INVALID_VALUE;
  const GLuint name = boundBuffer(target);
  if (name == 0) return GL_INVALID_OPERATION;
  auto it = buffers.find(name);
  const int64_t bufferSize = it != buffers.end() ? it->second.size : 0;
  // Subtracting avoids the sum offset + size, which could overflow. With 100 bytes, offset 90 and
  // size 20 are refused, as 90 > 80.
  if (size > bufferSize || offset > bufferSize - size) return GL_INVALID_VALUE;
  return GL_NO_ERROR;
}

void WebGLResources::bufferSubData(GLenum target, int64_t offset, int64_t size, const void* data) {
  auto it = buffers.find(boundBuffer(target));
  if (it == buffers.end() || data == nullptr) return;
  Buffer& buffer = it->second;
  // The cached maximum may come from indices that are overwritten below.
  buffer.cachedCount = -1;
  if (buffer.keepsBytes && offset >= 0 && size >= 0 && offset + size <= static_cast<int64_t>(buffer.bytes.size())) {
    std::memcpy(buffer.bytes.data() + offset, data, static_cast<size_t>(size));
  }
}

void WebGLResources::bufferDeleted(GLuint name) { buffers.erase(name); }

int64_t WebGLResources::bufferSize(GLuint name) {
  auto it = buffers.find(name);
  return it != buffers.end() ? it->second.size : 0;
}

// consumedAttributes asks the driver once per program name; without this erase a relinked program
// would keep its old locations.
void WebGLResources::programChanged(GLuint name) { programAttributes.erase(name); }

// The cube faces have consecutive enum values, so the subtraction gives an index: POSITIVE_X is 1,
// NEGATIVE_Z is 6. TEXTURE_CUBE_MAP names a binding and not an image, hence -1.
int WebGLResources::faceOf(GLenum target) {
  if (target == GL_TEXTURE_2D) return 0;
  if (target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z) {
    return 1 + static_cast<int>(target - GL_TEXTURE_CUBE_MAP_POSITIVE_X);
  }
  return -1;
}

// Cube faces have no binding of their own and share the cube map's. TEXTURE_CUBE_MAP is tested
// apart because faceOf answers -1 for it and mipmapsGenerated passes it.
GLuint WebGLResources::boundTexture(GLenum target) {
  GLint name = 0;
  const int face = faceOf(target);
  if (face == 0) {
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
  } else if (face > 0 || target == GL_TEXTURE_CUBE_MAP) {
    glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &name);
  }
  return static_cast<GLuint>(name);
}

void WebGLResources::textureLevelDefined(GLenum target, GLint level, GLsizei width, GLsizei height) {
  const int face = faceOf(target);
  const GLuint name = boundTexture(target);
  // Tested before textures[name], which would create an entry even for a call that defines
  // nothing.
  if (face < 0 || name == 0 || level < 0 || level >= MAX_LEVELS || width < 0 || height < 0) return;
  std::vector<Levels>& faces = textures[name];
  // An entry gets all its faces at once, so mipmapsGenerated and checkTextureRegion can index them
  // without a bounds test.
  faces.resize(TEXTURE_FACES);
  Levels& levels = faces[static_cast<size_t>(face)];
  // Levels may arrive in any order. Defining level 2 first leaves 0 and 1 at 0x0, where no region
  // with an area fits.
  if (levels.size() <= static_cast<size_t>(level)) levels.resize(static_cast<size_t>(level) + 1);
  levels[static_cast<size_t>(level)] = Level{width, height};
}

void WebGLResources::mipmapsGenerated(GLenum target) {
  const GLuint name = boundTexture(target);
  auto it = textures.find(name);
  if (name == 0 || it == textures.end()) return;
  const int first = target == GL_TEXTURE_2D ? 0 : 1;
  const int last = target == GL_TEXTURE_2D ? 0 : TEXTURE_FACES - 1;
  for (int face = first; face <= last; ++face) {
    Levels& levels = it->second[static_cast<size_t>(face)];
    if (levels.empty()) continue;
    Level size = levels[0];
    // Old smaller levels go first, since a smaller base may have fewer. A 5x3 base then gives 2x1
    // and 1x1: halves round down, and a side stays at 1 once there.
    levels.resize(1);
    while ((size.width > 1 || size.height > 1) && levels.size() < static_cast<size_t>(MAX_LEVELS)) {
      size.width = std::max<GLsizei>(1, size.width / 2);
      size.height = std::max<GLsizei>(1, size.height / 2);
      levels.push_back(size);
    }
  }
}

void WebGLResources::textureDeleted(GLuint name) { textures.erase(name); }

GLenum WebGLResources::checkTextureRegion(GLenum target, GLint level, int64_t x, int64_t y, int64_t width,
                                          int64_t height) {
  if (level < 0 || level >= MAX_LEVELS || x < 0 || y < 0 || width < 0 || height < 0) return GL_INVALID_VALUE;
  const int face = faceOf(target);
  // Name 0 is never stored, so a target without a texture ends in INVALID_OPERATION.
  auto it = textures.find(boundTexture(target));
  if (face < 0 || it == textures.end()) return GL_INVALID_OPERATION;
  const Levels& levels = it->second[static_cast<size_t>(face)];
  if (static_cast<size_t>(level) >= levels.size()) return GL_INVALID_OPERATION;
  const Level& defined = levels[static_cast<size_t>(level)];
  if (x + width > defined.width || y + height > defined.height) return GL_INVALID_VALUE;
  return GL_NO_ERROR;
}

// x 2147483640 with width 10 ends at 2147483650, past the 32-bit maximum of 2147483647, and is
// refused. A negative x passes as long as the end is in range.
bool WebGLResources::regionEndFits(int64_t x, int64_t y, int64_t width, int64_t height) {
  const int64_t most = std::numeric_limits<int32_t>::max();
  const int64_t least = std::numeric_limits<int32_t>::min();
  const int64_t right = x + width;
  const int64_t top = y + height;
  return right <= most && right >= least && top <= most && top >= least;
}

WebGLResources::~WebGLResources() { reset(); }

// The stencil companions are GL objects, so their OpenGL ES context must be current here, and in
// the destructor too. The other maps hold plain records.
void WebGLResources::reset() {
  buffers.clear();
  programAttributes.clear();
  textures.clear();
  for (const auto& entry : stencilCompanions) glDeleteRenderbuffers(1, &entry.second);
  stencilCompanions.clear();
}

void WebGLResources::setStencilCompanion(GLuint renderbuffer, GLuint companion) {
  // A renderbuffer seen for the first time gets slot 0, so nothing is deleted. Setting the same
  // companion again must not delete it, hence the second comparison below.
  GLuint& slot = stencilCompanions[renderbuffer];
  if (slot != 0 && slot != companion) glDeleteRenderbuffers(1, &slot);
  slot = companion;
}

GLuint WebGLResources::stencilCompanion(GLuint renderbuffer) const {
  auto it = stencilCompanions.find(renderbuffer);
  return it == stencilCompanions.end() ? 0 : it->second;
}

void WebGLResources::renderbufferDeleted(GLuint name) {
  auto it = stencilCompanions.find(name);
  if (it == stencilCompanions.end()) return;
  glDeleteRenderbuffers(1, &it->second);
  stencilCompanions.erase(it);
}

// Cached until programChanged. The reference points into the map and holds until the entry is
// erased; adding other programs does not move it.
const std::vector<GLint>& WebGLResources::consumedAttributes(GLuint program) {
  auto it = programAttributes.find(program);
  if (it != programAttributes.end()) return it->second;
  std::vector<GLint>& locations = programAttributes[program];
  GLint count = 0;
  GLint maxLength = 0;
  glGetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &count);
  glGetProgramiv(program, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &maxLength);
  std::vector<char> name(static_cast<size_t>(std::max(maxLength, 1)) + 1, '\0');
  for (GLint i = 0; i < count; ++i) {
    GLsizei length = 0;
    GLint size = 0;
    GLenum type = 0;
    glGetActiveAttrib(program, static_cast<GLuint>(i), static_cast<GLsizei>(name.size()), &length, &size, &type,
                      name.data());
    name[std::min<size_t>(static_cast<size_t>(std::max(length, 0)), name.size() - 1)] = '\0';
    // A built-in attribute has location -1 and adds nothing below. A mat4 at location 2 adds 2, 3,
    // 4 and 5.
    const GLint location = glGetAttribLocation(program, name.data());
    // A matrix attribute takes one location per column.
    GLint columns = 1;
    if (type == GL_FLOAT_MAT2) columns = 2;
    if (type == GL_FLOAT_MAT3) columns = 3;
    if (type == GL_FLOAT_MAT4) columns = 4;
    for (GLint c = 0; location >= 0 && c < columns; ++c) locations.push_back(location + c);
  }
  return locations;
}

// vertexCount is the highest vertex index read plus one. With 0 nothing is fetched, yet a missing
// program or an enabled array without a buffer is still an error.
GLenum WebGLResources::checkAttributes(int64_t vertexCount) {
  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  if (program == 0) return GL_INVALID_OPERATION;
  GLint linked = 0;
  glGetProgramiv(static_cast<GLuint>(program), GL_LINK_STATUS, &linked);
  if (!linked) return GL_INVALID_OPERATION;
  const std::vector<GLint>& consumed = consumedAttributes(static_cast<GLuint>(program));
  GLint maxAttributes = 0;
  glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &maxAttributes);
  for (GLint index = 0; index < maxAttributes; ++index) {
    const GLuint i = static_cast<GLuint>(index);
    GLint enabled = 0;
    glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    if (!enabled) continue;
    GLint buffer = 0;
    glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
    // Without a buffer the pointer would be read as client memory.
    if (buffer == 0) return GL_INVALID_OPERATION;
    // An array the program does not consume may be too short, since the draw takes nothing from
    // it.
    if (vertexCount == 0 || std::find(consumed.begin(), consumed.end(), index) == consumed.end()) continue;
    GLint components = 0, type = 0, stride = 0;
    void* pointer = nullptr;
    glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_SIZE, &components);
    glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
    glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
    glGetVertexAttribPointerv(i, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    const int64_t elementBytes = static_cast<int64_t>(components) * typeSize(static_cast<GLenum>(type));
    // Stride 0 means tightly packed elements.
    const int64_t step = stride != 0 ? stride : elementBytes;
    const int64_t offset = static_cast<int64_t>(reinterpret_cast<intptr_t>(pointer));
    const int64_t size = bufferSize(static_cast<GLuint>(buffer));
    // Strides are at most MAX_VERTEX_ATTRIB_STRIDE and counts 32-bit, so
    // only the page's offset could overflow the sum.
    if (offset < 0 || offset > size) return GL_INVALID_OPERATION;
    // The last vertex needs just its element, not a whole step. Offset 12, stride 16, two floats
    // and 3 vertices need 12 + 2 * 16 + 8 = 52 bytes.
    if (offset + (vertexCount - 1) * step + elementBytes > size) return GL_INVALID_OPERATION;
  }
  return GL_NO_ERROR;
}

GLenum WebGLResources::checkDrawArrays(GLint first, GLsizei count) {
  if (first < 0 || count < 0) return GL_INVALID_VALUE;
  // Vertices are counted from 0, so first 10 with count 5 checks 15. The widened sum cannot wrap.
  return checkAttributes(count == 0 ? 0 : static_cast<int64_t>(first) + count);
}

GLenum WebGLResources::checkDrawElements(GLsizei count, GLenum type, int64_t offset) {
  if (count < 0 || offset < 0) return GL_INVALID_VALUE;
  const int64_t indexSize = type == GL_UNSIGNED_BYTE ? 1 : type == GL_UNSIGNED_SHORT ? 2 : 0;
  if (indexSize == 0) return GL_INVALID_ENUM;
  if (offset % indexSize != 0) return GL_INVALID_OPERATION;
  const GLuint name = boundBuffer(GL_ELEMENT_ARRAY_BUFFER);
  if (name == 0) return GL_INVALID_OPERATION;
  auto it = buffers.find(name);
  if (it == buffers.end()) return GL_INVALID_OPERATION;
  Buffer& buffer = it->second;
  const int64_t bytes = static_cast<int64_t>(count) * indexSize;
  // The first test keeps buffer.size - offset from going negative in the second.
  if (offset > buffer.size || bytes > buffer.size - offset) return GL_INVALID_OPERATION;
  if (count == 0) return checkAttributes(0);
  // Indices that never went through an element array binding are unknown.
  if (!buffer.keepsBytes || static_cast<int64_t>(buffer.bytes.size()) < offset + bytes) return GL_INVALID_OPERATION;
  // One range per buffer is remembered, so repeating the same draw skips the scan.
  if (buffer.cachedType != type || buffer.cachedOffset != offset || buffer.cachedCount != count) {
    uint32_t largest = 0;
    const uint8_t* start = buffer.bytes.data() + offset;
    if (indexSize == 1) {
      for (GLsizei i = 0; i < count; ++i) largest = std::max<uint32_t>(largest, start[i]);
    } else {
      for (GLsizei i = 0; i < count; ++i) {
        uint16_t index;
        std::memcpy(&index, start + 2 * static_cast<int64_t>(i), sizeof index);
        largest = std::max<uint32_t>(largest, index);
      }
    }
    buffer.cachedType = type;
    buffer.cachedOffset = offset;
    buffer.cachedCount = count;
    buffer.cachedMax = largest;
  }
  // Indices 0, 2 and 5 need 6 vertices.
  return checkAttributes(static_cast<int64_t>(buffer.cachedMax) + 1);
}

int64_t WebGLResources::imageByteSize(GLsizei width, GLsizei height, GLenum format, GLenum type, GLint alignment) {
  if (width < 0 || height < 0) return -1;
  int64_t components = 0;
  switch (format) {
    case GL_ALPHA:
    case GL_LUMINANCE:
      components = 1;
      break;
    case GL_LUMINANCE_ALPHA:
      components = 2;
      break;
    case GL_RGB:
      components = 3;
      break;
    case GL_RGBA:
      components = 4;
      break;
    default:
      return -1;
  }
  int64_t pixelBytes = 0;
  switch (type) {
    case GL_UNSIGNED_BYTE:
      pixelBytes = components;
      break;
    case GL_FLOAT:
      pixelBytes = components * 4;
      break;
    case GL_HALF_FLOAT_OES:
      pixelBytes = components * 2;
      break;
    case GL_UNSIGNED_SHORT_5_6_5:
      // Packed types hold a whole pixel in 2 bytes, so each fits one format.
      if (format != GL_RGB) return -1;
      pixelBytes = 2;
      break;
    case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_5_5_5_1:
      if (format != GL_RGBA) return -1;
      pixelBytes = 2;
      break;
    default:
      return -1;
  }
  // Placed after the format tests, so an empty image with an unaccepted pair still gives -1.
  if (width == 0 || height == 0) return 0;
  if (alignment != 1 && alignment != 2 && alignment != 4 && alignment != 8) alignment = 4;
  const int64_t rowBytes = pixelBytes * width;
  // Rounds the row up to the alignment. RGB bytes at 3x2 and alignment 4: 9 becomes 12, and the
  // total is 12 + 9 = 21.
  const int64_t paddedRow = (rowBytes + alignment - 1) / alignment * alignment;
  return paddedRow * (height - 1) + rowBytes;
}

}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo
