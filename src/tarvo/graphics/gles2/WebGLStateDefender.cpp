/*
 * Lets WebGL and the 2D renderer take turns on one OpenGL ES context by switching its state
 * between them. webglOwnsState tells whose state is in force: restoreRendererState records the
 * page's state in saved and sets what the 2D renderer expects, and restoreWebGLState puts the
 * record back. What the snapshot does not read, such as the bound framebuffer, program, textures
 * and pixel alignments, is kept in bindings, which has to follow the page's own calls.
 * beginExternalRendering comes first, since it finds the version and the attribute limit that the
 * other steps use.
 */
#include "tarvo/graphics/gles2/WebGLStateDefender.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace tarvo {
namespace graphics {
namespace gles2 {

namespace {

// The attribute arrays that the 2D renderer uses and keeps enabled.
constexpr GLuint RENDERER_ATTRIBUTES = 3;

// The 11 characters compared end with the major version, so "OpenGL ES 3.2" matches and "OpenGL ES
// 2.0" goes on to the extension list. Without a current context both strings are null and the
// answer is false.
bool hasVertexArrays() {
  const GLubyte* version = glGetString(GL_VERSION);
  if (version != nullptr && std::strncmp(reinterpret_cast<const char*>(version), "OpenGL ES 3", 11) == 0) {
    return true;
  }
  const GLubyte* extensions = glGetString(GL_EXTENSIONS);
  return extensions != nullptr &&
         std::strstr(reinterpret_cast<const char*>(extensions), "GL_OES_vertex_array_object") != nullptr;
}

// Kept apart from hasVertexArrays: an OpenGL ES 2 context may offer vertex arrays by extension and
// still reject the pixel-store names of version 3.
bool speaksVersion3() {
  const GLubyte* version = glGetString(GL_VERSION);
  return version != nullptr && std::strncmp(reinterpret_cast<const char*>(version), "OpenGL ES 3", 11) == 0;
}

// The pixel-store settings beyond the two alignments, which OpenGL ES 3
// adds: the 2D engine's uploads and read-backs size their arrays for rows
// packed by alignment alone, from the start of the image, into client
// memory. Puts back any that differ from that.
void resetVersion3PixelStore() {
  static const GLenum names[] = {GL_PACK_ROW_LENGTH,     GL_PACK_SKIP_PIXELS,  GL_PACK_SKIP_ROWS,
                                 GL_UNPACK_ROW_LENGTH,   GL_UNPACK_SKIP_PIXELS, GL_UNPACK_SKIP_ROWS,
                                 GL_UNPACK_IMAGE_HEIGHT, GL_UNPACK_SKIP_IMAGES};
  for (GLenum name : names) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    if (value != 0) glPixelStorei(name, 0);
  }
  GLint buffer = 0;
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &buffer);
  // While a buffer is bound here, the pointer given to glReadPixels is taken as an offset into it
  // and not as an address.
  if (buffer != 0) glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &buffer);
  if (buffer != 0) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
}

void setCapability(GLenum capability, GLboolean on) {
  if (on) {
    glEnable(capability);
  } else {
    glDisable(capability);
  }
}

}  // namespace

// Without vertex array objects there is just the one default attribute state, so doing nothing is
// the same as binding 0.
void WebGLStateDefender::bindVertexArray(GLuint name) {
  if (vertexArraysSupported) glBindVertexArray(name);
}

void WebGLStateDefender::beginExternalRendering(GLuint framebuffer, const Rect& rect) {
  begun = true;
  // Comes before any state changes, so that what the 2D renderer has batched is drawn with its own
  // state.
  GraphicsContext::notifyGLStateDirty();
  GraphicsContext::setExternalRendererDelegate(this);
  // A new global context may run on a new GL context: nothing recorded for
  // the old one holds.
  haveSnapshot = false;
  vertexArraysSupported = hasVertexArrays();
  version3 = speaksVersion3();
  if (version3) resetVersion3PixelStore();
  glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &maxVertexAttributes);
  // enabledHighAttributes is filled with 1u << index, which is defined for indices 0 to 31 alone.
  if (maxVertexAttributes > 32) maxVertexAttributes = 32;
  bindings = Bindings();
  bindings.framebuffer = framebuffer;

  // The element array binding and the enabled attribute arrays belong to the bound vertex array
  // object, so the default one must be in place before they are reset below.
  bindVertexArray(0);
  glViewport(static_cast<GLint>(rect.x), static_cast<GLint>(rect.y), static_cast<GLsizei>(rect.width),
             static_cast<GLsizei>(rect.height));
  // From here on the state becomes what a page expects of a new context: tests and blending off,
  // all colour channels writable, alignments of 4. The viewport and framebuffer are the caller's.
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_SCISSOR_TEST);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBlendEquation(GL_FUNC_ADD);
  glBlendFunc(GL_ONE, GL_ZERO);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(0, 0, 0, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  for (GLint index = 0; index < maxVertexAttributes; ++index) glDisableVertexAttribArray(static_cast<GLuint>(index));
  // From now on the state in force is the page's, so the next restoreRendererState records it.
  webglOwnsState = true;
}

void WebGLStateDefender::setFramebuffer(GLuint framebuffer, const Rect& rect) {
  // The viewport is kept in the snapshot alone. Set while the 2D renderer holds the state, it
  // would be overwritten by the next applySnapshot, so the page's state comes back first.
  if (!webglOwnsState) restoreWebGLState();
  bindings.framebuffer = framebuffer;
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glViewport(static_cast<GLint>(rect.x), static_cast<GLint>(rect.y), static_cast<GLsizei>(rect.width),
             static_cast<GLsizei>(rect.height));
}

// Reads the page's state from OpenGL ES. It must run before the 2D renderer changes anything, and
// it leaves the default vertex array object bound.
void WebGLStateDefender::takeSnapshot() {
  Snapshot& s = saved;
  glGetIntegerv(GL_VIEWPORT, s.viewport);
  glGetIntegerv(GL_SCISSOR_BOX, s.scissorBox);
  s.scissorTest = glIsEnabled(GL_SCISSOR_TEST);
  s.depthTest = glIsEnabled(GL_DEPTH_TEST);
  s.cullFace = glIsEnabled(GL_CULL_FACE);
  s.blend = glIsEnabled(GL_BLEND);
  s.stencilTest = glIsEnabled(GL_STENCIL_TEST);
  glGetIntegerv(GL_BLEND_SRC_RGB, &s.blendSrcRGB);
  glGetIntegerv(GL_BLEND_DST_RGB, &s.blendDstRGB);
  glGetIntegerv(GL_BLEND_SRC_ALPHA, &s.blendSrcAlpha);
  glGetIntegerv(GL_BLEND_DST_ALPHA, &s.blendDstAlpha);
  glGetIntegerv(GL_BLEND_EQUATION_RGB, &s.blendEquationRGB);
  glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &s.blendEquationAlpha);
  glGetBooleanv(GL_COLOR_WRITEMASK, s.colorMask);
  glGetBooleanv(GL_DEPTH_WRITEMASK, &s.depthMask);
  glGetIntegerv(GL_DEPTH_FUNC, &s.depthFunc);
  glGetFloatv(GL_DEPTH_RANGE, s.depthRange);
  glGetFloatv(GL_COLOR_CLEAR_VALUE, s.clearColor);
  glGetFloatv(GL_DEPTH_CLEAR_VALUE, &s.clearDepth);
  glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &s.clearStencil);
  // The order of each row is the order in which applySnapshot reads f[0] to f[6]: function,
  // reference, value mask, write mask, then the three operations.
  static const GLenum stencilNames[2][7] = {
      {GL_STENCIL_FUNC, GL_STENCIL_REF, GL_STENCIL_VALUE_MASK, GL_STENCIL_WRITEMASK, GL_STENCIL_FAIL,
       GL_STENCIL_PASS_DEPTH_FAIL, GL_STENCIL_PASS_DEPTH_PASS},
      {GL_STENCIL_BACK_FUNC, GL_STENCIL_BACK_REF, GL_STENCIL_BACK_VALUE_MASK, GL_STENCIL_BACK_WRITEMASK,
       GL_STENCIL_BACK_FAIL, GL_STENCIL_BACK_PASS_DEPTH_FAIL, GL_STENCIL_BACK_PASS_DEPTH_PASS}};
  for (int face = 0; face < 2; ++face) {
    for (int i = 0; i < 7; ++i) glGetIntegerv(stencilNames[face][i], &s.stencil[face][i]);
  }
  glGetIntegerv(GL_ACTIVE_TEXTURE, &s.activeTexture);
  glActiveTexture(GL_TEXTURE0);
  s.vertexArray = 0;
  // Asked only where supported, because the name is an invalid enum elsewhere; 0 then stands for
  // the default object.
  if (vertexArraysSupported) glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &s.vertexArray);
  // The 2D renderer draws with the default vertex array object: what is
  // recorded and restored below is that object's state.
  if (s.vertexArray != 0) bindVertexArray(0);
  glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &s.elementArrayBuffer);
  for (GLuint index = 0; index < RENDERER_ATTRIBUTES; ++index) {
    Attribute& a = s.attributes[index];
    glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &a.enabled);
    glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &a.buffer);
    glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_SIZE, &a.size);
    glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_TYPE, &a.type);
    glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &a.normalized);
    glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &a.stride);
    glGetVertexAttribPointerv(index, GL_VERTEX_ATTRIB_ARRAY_POINTER, &a.pointer);
  }
  // One bit per enabled array from index 3 up: arrays 4 and 6 give 16 + 64 = 80. Their pointers
  // are not recorded, because the switch changes nothing but whether they are enabled.
  s.enabledHighAttributes = 0;
  for (GLint index = RENDERER_ATTRIBUTES; index < maxVertexAttributes; ++index) {
    GLint enabled = 0;
    glGetVertexAttribiv(static_cast<GLuint>(index), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    if (enabled) s.enabledHighAttributes |= 1u << index;
  }
  haveSnapshot = true;
}

void WebGLStateDefender::restoreRendererState() {
  // A second call in a row must stop here, or the snapshot would record the 2D renderer's state
  // over the page's.
  if (!webglOwnsState) return;
  webglOwnsState = false;
  takeSnapshot();
  // takeSnapshot left the default vertex array object and unit 0 active.
  for (GLuint index = 0; index < RENDERER_ATTRIBUTES; ++index) {
    if (!saved.attributes[index].enabled) glEnableVertexAttribArray(index);
  }
  for (GLint index = RENDERER_ATTRIBUTES; index < maxVertexAttributes; ++index) {
    if (saved.enabledHighAttributes & (1u << index)) glDisableVertexAttribArray(static_cast<GLuint>(index));
  }
  if (saved.depthTest) glDisable(GL_DEPTH_TEST);
  if (saved.cullFace) glDisable(GL_CULL_FACE);
  if (saved.scissorTest) glDisable(GL_SCISSOR_TEST);
  if (!saved.blend) glEnable(GL_BLEND);
  if (saved.blendEquationRGB != GL_FUNC_ADD || saved.blendEquationAlpha != GL_FUNC_ADD) {
    glBlendEquation(GL_FUNC_ADD);
  }
  // Unconditional, since the snapshot holds no array buffer binding; applySnapshot takes that one
  // from bindings.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  if (saved.elementArrayBuffer != 0) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  if (!saved.colorMask[0] || !saved.colorMask[1] || !saved.colorMask[2] || !saved.colorMask[3]) {
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  }
  if (version3) resetVersion3PixelStore();
}

// The reverse of restoreRendererState, in an order that matters: the default vertex array object
// is filled before the page's own is bound, and the array buffer binding comes after the attribute
// pointers that use it.
void WebGLStateDefender::applySnapshot() {
  const Snapshot& s = saved;
  const Bindings& b = bindings;
  glBindFramebuffer(GL_FRAMEBUFFER, b.framebuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, b.renderbuffer);
  glViewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
  glScissor(s.scissorBox[0], s.scissorBox[1], s.scissorBox[2], s.scissorBox[3]);
  setCapability(GL_SCISSOR_TEST, s.scissorTest);
  setCapability(GL_DEPTH_TEST, s.depthTest);
  setCapability(GL_CULL_FACE, s.cullFace);
  setCapability(GL_BLEND, s.blend);
  setCapability(GL_STENCIL_TEST, s.stencilTest);
  glBlendFuncSeparate(static_cast<GLenum>(s.blendSrcRGB), static_cast<GLenum>(s.blendDstRGB),
                      static_cast<GLenum>(s.blendSrcAlpha), static_cast<GLenum>(s.blendDstAlpha));
  glBlendEquationSeparate(static_cast<GLenum>(s.blendEquationRGB), static_cast<GLenum>(s.blendEquationAlpha));
  glColorMask(s.colorMask[0], s.colorMask[1], s.colorMask[2], s.colorMask[3]);
  glDepthMask(s.depthMask);
  glDepthFunc(static_cast<GLenum>(s.depthFunc));
  glDepthRangef(s.depthRange[0], s.depthRange[1]);
  glClearColor(s.clearColor[0], s.clearColor[1], s.clearColor[2], s.clearColor[3]);
  glClearDepthf(s.clearDepth);
  glClearStencil(s.clearStencil);
  static const GLenum faces[2] = {GL_FRONT, GL_BACK};
  for (int face = 0; face < 2; ++face) {
    const GLint* f = s.stencil[face];
    glStencilFuncSeparate(faces[face], static_cast<GLenum>(f[0]), f[1], static_cast<GLuint>(f[2]));
    glStencilMaskSeparate(faces[face], static_cast<GLuint>(f[3]));
    glStencilOpSeparate(faces[face], static_cast<GLenum>(f[4]), static_cast<GLenum>(f[5]), static_cast<GLenum>(f[6]));
  }
  // A program the page deleted while it was current is gone once the 2D
  // renderer used another one.
  glUseProgram(b.program == 0 || glIsProgram(b.program) ? b.program : 0);
  // The 2D engine binds its textures on unit 0 while it draws, and on the
  // active unit when it makes a texture.
  glActiveTexture(GL_TEXTURE0);
  // With unit 3 active, units 0 and 3 are bound again and the others are left alone. Unit 0 goes
  // first so that the page's active unit is the one left selected.
  glBindTexture(GL_TEXTURE_2D, b.texture2D[0]);
  glBindTexture(GL_TEXTURE_CUBE_MAP, b.textureCube[0]);
  glActiveTexture(GL_TEXTURE0 + b.activeUnit);
  glBindTexture(GL_TEXTURE_2D, b.texture2D[b.activeUnit]);
  glBindTexture(GL_TEXTURE_CUBE_MAP, b.textureCube[b.activeUnit]);
  // The default vertex array object first, then the page's own.
  bindVertexArray(0);
  for (GLuint index = 0; index < RENDERER_ATTRIBUTES; ++index) {
    const Attribute& a = s.attributes[index];
    // glVertexAttribPointer stores the array buffer bound at the call, so each attribute's own
    // buffer has to be bound before it.
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(a.buffer));
    glVertexAttribPointer(index, a.size, static_cast<GLenum>(a.type), static_cast<GLboolean>(a.normalized), a.stride,
                          a.pointer);
    if (a.enabled) {
      glEnableVertexAttribArray(index);
    } else {
      glDisableVertexAttribArray(index);
    }
  }
  for (GLint index = RENDERER_ATTRIBUTES; index < maxVertexAttributes; ++index) {
    // Enabling is enough, because restoreRendererState disabled exactly these.
    if (s.enabledHighAttributes & (1u << index)) glEnableVertexAttribArray(static_cast<GLuint>(index));
  }
  // Still goes to the default vertex array object. After the next line it would replace the
  // element buffer of the page's object instead.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLuint>(s.elementArrayBuffer));
  bindVertexArray(static_cast<GLuint>(s.vertexArray));
  // The loop above left the last attribute's buffer bound.
  glBindBuffer(GL_ARRAY_BUFFER, b.arrayBuffer);
  glPixelStorei(GL_UNPACK_ALIGNMENT, b.unpackAlignment);
  glPixelStorei(GL_PACK_ALIGNMENT, b.packAlignment);
}

// A unit out of range changes nothing, which keeps activeUnit a valid index for recordTexture and
// applySnapshot. GL_TEXTURE0 + 2 is stored as 2.
void WebGLStateDefender::recordActiveTexture(GLenum unit) {
  if (unit >= GL_TEXTURE0 && unit < GL_TEXTURE0 + TEXTURE_UNITS) bindings.activeUnit = unit - GL_TEXTURE0;
}

// Files the name under the recorded unit, so a change of unit has to be recorded before the
// textures bound on it.
void WebGLStateDefender::recordTexture(GLenum target, GLuint name) {
  if (target == GL_TEXTURE_2D) bindings.texture2D[bindings.activeUnit] = name;
  if (target == GL_TEXTURE_CUBE_MAP) bindings.textureCube[bindings.activeUnit] = name;
}

void WebGLStateDefender::recordPixelStore(GLenum name, GLint value) {
  // OpenGL ES refuses other alignments and keeps the old one, and so does the record.
  if (value != 1 && value != 2 && value != 4 && value != 8) return;
  if (name == GL_UNPACK_ALIGNMENT) bindings.unpackAlignment = value;
  if (name == GL_PACK_ALIGNMENT) bindings.packAlignment = value;
}

// Deleting a bound object resets its binding to 0. Without the same step here, applySnapshot would
// bind the deleted name again.
void WebGLStateDefender::framebufferDeleted(GLuint name) {
  if (bindings.framebuffer == name) bindings.framebuffer = 0;
}

void WebGLStateDefender::renderbufferDeleted(GLuint name) {
  if (bindings.renderbuffer == name) bindings.renderbuffer = 0;
}

void WebGLStateDefender::bufferDeleted(GLuint name) {
  if (bindings.arrayBuffer == name) bindings.arrayBuffer = 0;
}

void WebGLStateDefender::textureDeleted(GLuint name) {
  // One texture may be bound on several units, so the search does not stop at the first match.
  for (int unit = 0; unit < TEXTURE_UNITS; ++unit) {
    if (bindings.texture2D[unit] == name) bindings.texture2D[unit] = 0;
    if (bindings.textureCube[unit] == name) bindings.textureCube[unit] = 0;
  }
}

void WebGLStateDefender::addContext(uint64_t contextId) {
  // Ids of contexts that no longer exist are dropped here, so the list does not grow with pages
  // that come and go. The newest context becomes the one that frame clears go to.
  contexts.erase(std::remove_if(contexts.begin(), contexts.end(),
                                [](uint64_t id) { return WebGLContext::find(id) == nullptr; }),
                 contexts.end());
  contexts.push_back(contextId);
  frameContext = contextId;
}

// Answers whether a live context has drawn since the last call and resets their flags, so a second
// call straight after gives false. Ids of dead contexts are squeezed out on the way: with 7 gone,
// 4, 7, 9 becomes 4, 9. Writing through live is possible during the loop because it never gets
// ahead of the element being read.
bool WebGLStateDefender::takeDrewThisFrame() {
  bool drew = false;
  auto live = contexts.begin();
  for (uint64_t id : contexts) {
    WebGLContext* context = WebGLContext::find(id);
    if (context == nullptr) continue;
    drew = drew || context->hasDrawnThisFrame();
    // A statement of its own, so the flag is reset even after an earlier context has already made
    // drew true.
    context->setDrawnThisFrame(false);
    *live++ = id;
  }
  contexts.erase(live, contexts.end());
  return drew;
}

// Marks the clear as pending and touches no GL state, so it may be called while the 2D renderer
// owns the context. restoreWebGLState carries it out.
void WebGLStateDefender::requestFrameClear() {
  if (WebGLContext* context = WebGLContext::find(frameContext)) {
    context->setFrameClearPending(true);
  }
}

void WebGLStateDefender::restoreWebGLState() {
  // Draws what the 2D renderer has batched while its state still holds; the
  // 2D renderer may take the state back meanwhile, which is why the test of
  // ownership follows.
  GraphicsContext::notifyGLStateDirty();
  if (webglOwnsState) return;
  // The clear runs before the snapshot is applied, so the page's recorded values are the last ones
  // set before it draws again.
  if (WebGLContext* context = WebGLContext::find(frameContext)) {
    context->clearDrawingBufferIfPending();
  }
  if (haveSnapshot) applySnapshot();
  webglOwnsState = true;
}

}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo
