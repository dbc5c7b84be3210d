/*
 * Carries out the WebGL 1 calls of a page on the OpenGL ES context that is current. A call
 * typically passes through the checks first (enums, the owner of an object, sizes, memory), where
 * a refusal is queued as an error for getError and OpenGL ES is not called. What passes goes to
 * OpenGL ES, and the outcome is then written into the bookkeeping later checks rest on: the
 * resources tables, the memory account, the state recorder and the per-shader maps. Objects carry
 * the id of their context, so a registry lookup still works after that context has gone. Shader
 * texts are rewritten before compiling, and long draws are cut into pieces.
 */
#include "tarvo/graphics/gles2/WebGLContext.h"

#include <GLES2/gl2ext.h>
#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <unordered_map>

#include "tarvo/Image.h"
#include "tarvo/Log.h"
#include "tarvo/PixelConversion.h"
#include "tarvo/graphics/gles2/WebGLEnums.h"
#include "tarvo/util/ScreenCapturer.h"
#include "tarvo/util/Timer.h"

namespace tarvo {
namespace graphics {
namespace gles2 {

using namespace webgl;

namespace {

// A piece of a long draw that took less than this grows for the next.
const int64_t QUICK_PIECE_NANOSECONDS = 20000000;

// The process-wide registry of live contexts by id. Ids are never reused,
// so an object of a destroyed context can never pass for one of a new
// context.
std::unordered_map<uint64_t, WebGLContext*>& registry() {
  // Built at the first call, so a context made while other globals are still being set up already
  // finds the map.
  static std::unordered_map<uint64_t, WebGLContext*> contexts;
  return contexts;
}

// Counts up from 1, so 0 is the id of no context. Each constructor takes a new number, and the
// registry and the ownership checks both compare by it.
uint64_t nextContextId() {
  static uint64_t last = 0;
  return ++last;
}

// The WebGL extensions by the GL extension that provides each, in offering
// order.
struct ExtensionRow {
  // The name to look for in the GL_EXTENSIONS string, beside the name the page is given when it is
  // there.
  const char* glName;
  const char* webglName;
};
// readExtensions walks this table from top to bottom, so the order of the rows is the order of the
// extension list. A new row is all an extension needs to be listed, but its enums must also pass
// the checks of the calls that use them.
const ExtensionRow EXTENSIONS[] = {
    {"GL_OES_vertex_array_object", "OES_vertex_array_object"},
    {"GL_EXT_texture_compression_s3tc", "WEBGL_compressed_texture_s3tc"},
    {"GL_IMG_texture_compression_pvrtc", "WEBGL_compressed_texture_pvrtc"},
    {"GL_AMD_compressed_ATC_texture", "WEBGL_compressed_texture_atc"},
    {"GL_OES_texture_float", "OES_texture_float"},
    {"GL_OES_texture_half_float", "OES_texture_half_float"},
    {"GL_OES_texture_float_linear", "OES_texture_float_linear"},
    {"GL_OES_texture_half_float_linear", "OES_texture_half_float_linear"},
    {"GL_EXT_texture_filter_anisotropic", "EXT_texture_filter_anisotropic"},
};

// The start value 4 is OpenGL ES's own default, which is what remains if the query writes nothing.
GLint alignment(GLenum name) {
  GLint value = 4;
  glGetIntegerv(name, &value);
  return value;
}

// While it lives, the framebuffer reads go to is the page's bound one, or,
// where that is the multisampled screen, the screen resolved: a page reads
// and copies its drawing buffer whatever its samples.
class ReadableBinding {
 public:
  // Only the read binding is moved, so draws keep going to the page's framebuffer. When
  // readableFramebuffer gives back the same name nothing is bound, and the destructor, testing the
  // same condition, restores nothing.
  ReadableBinding() {
    GLint name = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &name);
    bound = static_cast<GLuint>(name);
    readable = util::ScreenCapturer::readableFramebuffer(bound);
    if (readable != bound) glBindFramebuffer(GL_READ_FRAMEBUFFER, readable);
  }
  ~ReadableBinding() {
    if (readable != bound) glBindFramebuffer(GL_READ_FRAMEBUFFER, bound);
  }
  ReadableBinding(const ReadableBinding&) = delete;
  ReadableBinding& operator=(const ReadableBinding&) = delete;

 private:
  GLuint bound = 0;
  GLuint readable = 0;
};

// Rows of 3-byte pixels are packed tightly: an image upload reads them with
// an unpack alignment of 1 and puts the page's alignment back afterwards.
class TightUnpack {
 public:
  // With an alignment of 4, OpenGL ES would step 12 bytes between rows of 3 RGB pixels, although
  // the image stores them 9 bytes apart, and each row after the first would be read from the wrong
  // place. The object must live until the upload call has returned.
  TightUnpack() {
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &saved);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  }
  ~TightUnpack() { glPixelStorei(GL_UNPACK_ALIGNMENT, saved); }
  TightUnpack(const TightUnpack&) = delete;
  TightUnpack& operator=(const TightUnpack&) = delete;

 private:
  GLint saved = 4;
};

// Returns without a change for an image that has no alpha, no pixels or is premultiplied already.
// Multiplying twice would darken translucent pixels: 200 at alpha 128 becomes about 100, and a
// second pass would make it about 50. The result is written to a new array of 4 bytes a pixel,
// which the image then takes over.
void premultiply(Image& image) {
  if (!image.hasAlphaChannel() || image.isPremultiplied() || image.getPixels() == nullptr) return;
  // Widened before the multiplication so that the product is not computed in 32 bits.
  const size_t count = static_cast<size_t>(image.getWidth()) * image.getHeight();
  std::unique_ptr<uint8_t[]> pixels(new uint8_t[count * 4]);
  premultiplyRGBA(image.getPixels(), pixels.get(), count);
  image.setRawData(std::move(pixels), image.getWidth(), image.getHeight(), true, true);
}

// The enum's own value is the index into live, so live needs one set for every kind, and a new
// kind needs room there as well as a case in each switch over the kinds.
size_t kindIndex(WebGLObjectKind kind) { return static_cast<size_t>(kind); }

}  // namespace

// The context can be found by its id from here until its destructor runs. The registry holds a
// plain pointer and does not own the context.
WebGLContext::WebGLContext() : id(nextContextId()) { registry()[id] = this; }

// Makes no OpenGL ES call itself. Objects of this context that are released later find no entry
// for the id and skip the bookkeeping.
WebGLContext::~WebGLContext() { registry().erase(id); }

// Null means that the context has been destroyed, or that the id was never given out.
WebGLContext* WebGLContext::find(uint64_t id) {
  auto it = registry().find(id);
  return it != registry().end() ? it->second : nullptr;
}

// Needs the OpenGL ES context current. The string is split into words and compared whole, because
// one name can begin another: a search for GL_OES_texture_float in the text would also succeed
// where only GL_OES_texture_float_linear is listed. Without a string the list ends up empty and
// packed depth-stencil counts as absent.
void WebGLContext::readExtensions() {
  extensions.clear();
  const GLubyte* text = glGetString(GL_EXTENSIONS);
  std::unordered_set<std::string> available;
  if (text != nullptr) {
    std::istringstream words(reinterpret_cast<const char*>(text));
    std::string word;
    while (words >> word) available.insert(word);
  }
  for (const ExtensionRow& row : EXTENSIONS) {
    if (available.count(row.glName) != 0) extensions.push_back(row.webglName);
  }
  // Decides for framebufferRenderbuffer and renderbufferStorage alike whether a depth-stencil
  // renderbuffer is one object or a depth one with a stencil companion. Both must see the same
  // value for a given renderbuffer, so this is read before the page makes any.
  packedDepthStencil = available.count("GL_OES_packed_depth_stencil") != 0;
}

// The extension is given by its WebGL name, not by the GL name it was found under.
bool WebGLContext::offers(const std::string& extension) const {
  return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

// Only takes note of the values: nothing is bound or cleared here. bindFramebuffer puts this name
// in place of 0, and clearDrawingBufferIfPending uses both values.
void WebGLContext::setDrawingBuffer(GLuint framebuffer, GLbitfield clearMask) {
  drawingBuffer = framebuffer;
  frameClearMask = clearMask;
}

// Leaves the drawing buffer bound, the scissor test off, the write masks open and the clear values
// at their defaults. The page's own settings of these are not put back here, so a caller that goes
// on with the page's drawing has to restore them.
void WebGLContext::clearDrawingBufferIfPending() {
  const bool pending = frameClearPending;
  // Lowered before the early return, so a request made while the clear mask is 0 is used up and
  // does not clear a later frame.
  frameClearPending = false;
  if (!pending || frameClearMask == 0) return;
  glBindFramebuffer(GL_FRAMEBUFFER, drawingBuffer);
  // glClear obeys the scissor rectangle and the write masks, so each must be opened first. A page
  // that left a small scissor rectangle or depthMask(false) behind would otherwise keep old
  // contents in the rest of the buffer.
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glStencilMask(0xFFFFFFFFu);
  glClearColor(0, 0, 0, 0);
  glClearDepthf(1);
  glClearStencil(0);
  glClear(frameClearMask);
}

// Errors.

void WebGLContext::synthesizeError(GLenum error) {
  // Each code is queued at most once until it is read, like the error flags of OpenGL ES. Two bad
  // enums in a row give the page one INVALID_ENUM.
  if (std::find(errors.begin(), errors.end(), error) == errors.end()) errors.push_back(error);
}

// Queued errors come first, oldest first, one a call, and OpenGL ES's own flag is asked only when
// the queue is empty. With INVALID_ENUM and then INVALID_VALUE queued, a page gets those two from
// its first two calls and what OpenGL ES holds from the third.
GLenum WebGLContext::getError() {
  if (errors.empty()) return glGetError();
  const GLenum error = errors.front();
  errors.erase(errors.begin());
  return error;
}

// Moves an error left by an earlier call out of OpenGL ES into the queue. It comes before a call
// whose success glAccepted tests, since an old error would otherwise be read as the failure of the
// new call. The page still gets the error through getError.
void WebGLContext::queueGLError() {
  const GLenum error = glGetError();
  if (error != GL_NO_ERROR) synthesizeError(error);
}

// Must follow the tested call with no other OpenGL ES call between them, and needs queueGLError
// before it. Reading the flag clears it, so a failure is queued here to reach the page all the
// same.
bool WebGLContext::glAccepted() {
  const GLenum error = glGetError();
  if (error == GL_NO_ERROR) return true;
  synthesizeError(error);
  return false;
}

// Checks a rectangle against what textureLevelDefined recorded for that level, so an upload has to
// be recorded before parts of the level can be replaced.
bool WebGLContext::regionWithinLevel(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height) {
  const GLenum error = resources.checkTextureRegion(target, level, x, y, width, height);
  if (error == GL_NO_ERROR) return true;
  synthesizeError(error);
  return false;
}

// Negative sizes are refused before regionEndFits sees them. An empty rectangle is not refused for
// its size, and nothing here compares the rectangle with the framebuffer.
bool WebGLContext::readRegionFits(GLint x, GLint y, GLsizei width, GLsizei height) {
  if (width >= 0 && height >= 0 && WebGLResources::regionEndFits(x, y, width, height)) return true;
  synthesizeError(GL_INVALID_VALUE);
  return false;
}

// Gives its argument back, so that a caller can test and queue INVALID_ENUM in one condition. When
// several tests are joined in one call, a failure of any of them queues a single error.
bool WebGLContext::accepts(bool known) {
  if (!known) synthesizeError(GL_INVALID_ENUM);
  return known;
}

// Null passes, because binding null means unbinding in WebGL. An object of another context is
// refused: its name is just a number, and here the same number could belong to something else.
bool WebGLContext::usable(const WebGLObject* object) {
  if (object == nullptr || object->context == id) return true;
  synthesizeError(GL_INVALID_OPERATION);
  return false;
}

// Null passes here too, but a null location must not be read afterwards, so the uniform calls test
// for it separately.
bool WebGLContext::usable(const WebGLUniformLocation* location) {
  if (location == nullptr || location->context == id) return true;
  synthesizeError(GL_INVALID_OPERATION);
  return false;
}

// Objects.

WebGLObject WebGLContext::create(WebGLObjectKind kind) {
  // The context id is set before anything can fail, so even an object that got no name is known as
  // this context's and passes usable.
  WebGLObject object;
  object.context = id;
  switch (kind) {
    case WebGLObjectKind::BUFFER:
      glGenBuffers(1, &object.name);
      break;
    case WebGLObjectKind::FRAMEBUFFER:
      glGenFramebuffers(1, &object.name);
      break;
    case WebGLObjectKind::RENDERBUFFER:
      glGenRenderbuffers(1, &object.name);
      break;
    case WebGLObjectKind::TEXTURE:
      glGenTextures(1, &object.name);
      break;
    case WebGLObjectKind::VERTEX_ARRAY:
      glGenVertexArrays(1, &object.name);
      break;
    case WebGLObjectKind::PROGRAM:
      object.name = glCreateProgram();
      break;
    case WebGLObjectKind::SHADER:
      // A shader needs its type: createShader.
      synthesizeError(GL_INVALID_ENUM);
      return object;
  }
  // An object returned from here has the name 0: it is not entered in live, remove ignores it and
  // isObject answers false.
  if (object.name == 0) {
    // OpenGL ES refused: its error becomes the page's.
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
      VREK_LOG_ERROR_TAG("JS", "OpenGL error 0x%04X", error);
      synthesizeError(error);
    }
    return object;
  }
  // Entered only once OpenGL ES has given a name. forget takes it out again, which keeps liveCount
  // right.
  live[kindIndex(kind)].insert(object.name);
  return object;
}

// Separate from create because OpenGL ES fixes the stage when the shader is made. A type outside
// WebGL's gives an object with the name 0 and queues INVALID_ENUM.
WebGLObject WebGLContext::createShader(GLenum type) {
  WebGLObject object;
  object.context = id;
  if (!accepts(isShaderType(type))) return object;
  object.name = glCreateShader(type);
  if (object.name == 0) {
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
      VREK_LOG_ERROR_TAG("JS", "OpenGL error 0x%04X", error);
      synthesizeError(error);
    }
    return object;
  }
  live[kindIndex(WebGLObjectKind::SHADER)].insert(object.name);
  // shaderSource has only the shader's name to go by, and looks here to learn whether the text may
  // need the point coordinate correction and which leading comment it gets.
  if (type == GL_FRAGMENT_SHADER) fragmentShaders.insert(object.name);
  return object;
}

// Does the OpenGL ES side alone and touches no member, so it also serves releaseObject when the
// owning context has gone. The bookkeeping is the work of forget.
void WebGLContext::deleteGLObject(WebGLObjectKind kind, GLuint name) {
  switch (kind) {
    case WebGLObjectKind::BUFFER:
      glDeleteBuffers(1, &name);
      break;
    case WebGLObjectKind::FRAMEBUFFER:
      glDeleteFramebuffers(1, &name);
      break;
    case WebGLObjectKind::RENDERBUFFER:
      glDeleteRenderbuffers(1, &name);
      break;
    case WebGLObjectKind::TEXTURE:
      glDeleteTextures(1, &name);
      break;
    case WebGLObjectKind::VERTEX_ARRAY:
      glDeleteVertexArrays(1, &name);
      break;
    case WebGLObjectKind::PROGRAM:
      glDeleteProgram(name);
      break;
    case WebGLObjectKind::SHADER:
      glDeleteShader(name);
      break;
  }
}

// Must run for each name deleted. OpenGL ES may hand the same number out again, and an entry left
// behind would then describe the new object: an old buffer size, an old shader text or an old
// uniform location.
void WebGLContext::forget(WebGLObjectKind kind, GLuint name) {
  live[kindIndex(kind)].erase(name);
  switch (kind) {
    case WebGLObjectKind::BUFFER:
      resources.bufferDeleted(name);
      memory.bufferDeleted(name);
      if (stateRecorder != nullptr) stateRecorder->bufferDeleted(name);
      break;
    case WebGLObjectKind::FRAMEBUFFER:
      if (stateRecorder != nullptr) stateRecorder->framebufferDeleted(name);
      break;
    case WebGLObjectKind::RENDERBUFFER:
      resources.renderbufferDeleted(name);
      memory.renderbufferDeleted(name);
      if (stateRecorder != nullptr) stateRecorder->renderbufferDeleted(name);
      break;
    case WebGLObjectKind::TEXTURE:
      memory.textureDeleted(name);
      resources.textureDeleted(name);
      if (stateRecorder != nullptr) stateRecorder->textureDeleted(name);
      break;
    case WebGLObjectKind::PROGRAM:
      // There is no call for a deleted program: the same one that follows a new link drops what
      // was known of it.
      resources.programChanged(name);
      shiftUniforms.erase(name);
      break;
    case WebGLObjectKind::SHADER:
      shaderSources.erase(name);
      fragmentShaders.erase(name);
      correctedShaders.erase(name);
      break;
    case WebGLObjectKind::VERTEX_ARRAY:
      break;
  }
}

// Deleting null, or an object that was deleted before, does nothing and is no error, while an
// object of another context queues INVALID_OPERATION. The checks stand in that order because
// usable lets null through.
void WebGLContext::remove(WebGLObjectKind kind, WebGLObject* object) {
  if (!usable(object) || object == nullptr || object->name == 0) return;
  deleteGLObject(kind, object->name);
  forget(kind, object->name);
  // Marks the page's object as deleted: a second remove stops at the test above, isObject answers
  // false, and a later release deletes nothing.
  object->name = 0;
}

// Unlike usable, this queues no error for an object of another context and simply answers false.
// The last word is with OpenGL ES, where a buffer name, for one, counts as a buffer only after it
// was first bound.
bool WebGLContext::isObject(WebGLObjectKind kind, const WebGLObject* object) const {
  if (object == nullptr || object->context != id || object->name == 0) return false;
  const GLuint name = object->name;
  switch (kind) {
    case WebGLObjectKind::BUFFER:
      return glIsBuffer(name);
    case WebGLObjectKind::FRAMEBUFFER:
      return glIsFramebuffer(name);
    case WebGLObjectKind::RENDERBUFFER:
      return glIsRenderbuffer(name);
    case WebGLObjectKind::TEXTURE:
      return glIsTexture(name);
    case WebGLObjectKind::VERTEX_ARRAY:
      return glIsVertexArray(name);
    case WebGLObjectKind::PROGRAM:
      return glIsProgram(name);
    case WebGLObjectKind::SHADER:
      return glIsShader(name);
  }
  // Reached only with a value outside the enum, as each case above returns.
  return false;
}

size_t WebGLContext::liveCount(WebGLObjectKind kind) const { return live[kindIndex(kind)].size(); }

// For an object that is dropped without the page deleting it. The context is looked up by id,
// since it may be gone by now: the name is deleted either way, and the bookkeeping follows only
// while the context lives. The object is const and keeps its name, so it may be released once
// only. The right OpenGL ES context must be current.
void WebGLContext::releaseObject(WebGLObjectKind kind, const WebGLObject& object) {
  if (object.name == 0 || !object.owned) return;
  deleteGLObject(kind, object.name);
  if (WebGLContext* context = find(object.context)) context->forget(kind, object.name);
}

// Bindings.

void WebGLContext::bindBuffer(GLenum target, const WebGLObject* buffer) {
  // The target is tested first and the owner only if that passes, so a call that is wrong in both
  // ways queues one error.
  if (!accepts(isBufferTarget(target)) || !usable(buffer)) return;
  const GLuint name = nameOf(buffer);
  glBindBuffer(target, name);
  // Only the array buffer is a plain binding of the context. The element array buffer belongs to
  // the vertex array object that is bound, so it is not recorded here.
  if (target == GL_ARRAY_BUFFER && stateRecorder != nullptr) stateRecorder->recordArrayBuffer(name);
}

void WebGLContext::bindFramebuffer(GLenum target, const WebGLObject* framebuffer) {
  if (!accepts(target == GL_FRAMEBUFFER) || !usable(framebuffer)) return;
  GLuint name = nameOf(framebuffer);
  // Framebuffer 0 of a page is its canvas's drawing buffer.
  if (name == 0) name = drawingBuffer;
  glBindFramebuffer(target, name);
  // Records the name that was really bound, so after a page binds null this is the drawing buffer
  // and not 0.
  if (stateRecorder != nullptr) stateRecorder->recordFramebuffer(name);
}

void WebGLContext::bindRenderbuffer(GLenum target, const WebGLObject* renderbuffer) {
  if (!accepts(target == GL_RENDERBUFFER) || !usable(renderbuffer)) return;
  const GLuint name = nameOf(renderbuffer);
  glBindRenderbuffer(target, name);
  if (stateRecorder != nullptr) stateRecorder->recordRenderbuffer(name);
}

void WebGLContext::bindTexture(GLenum target, const WebGLObject* texture) {
  if (!accepts(isTextureBindTarget(target)) || !usable(texture)) return;
  const GLuint name = nameOf(texture);
  glBindTexture(target, name);
  if (stateRecorder != nullptr) stateRecorder->recordTexture(target, name);
}

void WebGLContext::useProgram(const WebGLObject* program) {
  if (!usable(program)) return;
  const GLuint name = nameOf(program);
  glUseProgram(name);
  if (stateRecorder != nullptr) stateRecorder->recordProgram(name);
}

void WebGLContext::bindVertexArray(const WebGLObject* vertexArray) {
  if (!usable(vertexArray)) return;
  glBindVertexArray(nameOf(vertexArray));
}

void WebGLContext::activeTexture(GLenum unit) {
  glActiveTexture(unit);
  if (stateRecorder != nullptr) stateRecorder->recordActiveTexture(unit);
}

// The steps build on each other: link, forget what was known of the program, read the status, and
// only then look the correction's uniform up again. A failed link leaves no entry, so draws and
// location queries treat the program as one without a correction.
void WebGLContext::linkProgram(const WebGLObject* program) {
  if (!usable(program)) return;
  const GLuint name = nameOf(program);
  glLinkProgram(name);
  // The attributes it consumes change.
  resources.programChanged(name);
  GLint status = 0;
  glGetProgramiv(name, GL_LINK_STATUS, &status);
  // A link may give uniforms other locations and sets their values to 0, so the remembered
  // location, index and value all end here. Keeping the old value would make applyPointCoordShift
  // skip an upload that is needed.
  shiftUniforms.erase(name);
  if (status != 0 && hasCorrectedShader(name)) {
    const GLint location = glGetUniformLocation(name, POINT_COORD_SHIFT_UNIFORM);
    GLint count = 0;
    glGetProgramiv(name, GL_ACTIVE_UNIFORMS, &count);
    // Searches for the uniform's index, which is a different number from its location: draws set
    // it by location, while a list of the active uniforms goes by index and leaves it out through
    // hiddenUniformIndex. A location of -1, given when the shader does not really use the uniform,
    // keeps the loop from running and no entry is made.
    for (GLint index = 0; location >= 0 && index < count; ++index) {
      char text[64] = {0};
      GLsizei length = 0;
      GLint size = 0;
      GLenum type = 0;
      glGetActiveUniform(name, static_cast<GLuint>(index), sizeof text, &length, &size, &type, text);
      // OpenGL ES cuts a longer name to 63 characters and ends it with a zero, so the text always
      // ends within the array.
      if (std::strncmp(text, POINT_COORD_SHIFT_UNIFORM, sizeof text) == 0) {
        ShiftUniform& uniform = shiftUniforms[name];
        uniform.location = location;
        uniform.index = index;
        break;
      }
    }
  }
  if (status == 0) {
    GLint length = 0;
    glGetProgramiv(name, GL_INFO_LOG_LENGTH, &length);
    // One byte more than the log's length, all zero, so that the text is a valid empty string when
    // there is no log.
    std::vector<char> text(static_cast<size_t>(std::max(length, 0)) + 1, '\0');
    if (length > 0) glGetProgramInfoLog(name, length, nullptr, text.data());
    VREK_LOG_ERROR_TAG("JS", "Found an error when linking a GLSL program: %s", text.data());
  }
}

// Buffers.

void WebGLContext::bufferData(GLenum target, int64_t size, const void* data, GLenum usage) {
  if (!accepts(isBufferTarget(target) && isBufferUsage(usage))) return;
  // Tested before the size is turned into an unsigned number, where -1 would become a huge one.
  if (size < 0) {
    synthesizeError(GL_INVALID_VALUE);
    return;
  }
  // Element array buffers keep a copy of their bytes for the index checks.
  const uint64_t held = static_cast<uint64_t>(size) * (target == GL_ELEMENT_ARRAY_BUFFER ? 2u : 1u);
  // Charged before OpenGL ES allocates, so a refused request leaves the buffer and its contents as
  // they were.
  if (!memory.buffer(WebGLResources::boundBuffer(target), held)) {
    synthesizeError(GL_OUT_OF_MEMORY);
    return;
  }
  glBufferData(target, static_cast<GLsizeiptr>(size), data, usage);
  // What OpenGL ES allocated, so that a refused allocation never widens
  // what draws may read.
  GLint allocated = 0;
  glGetBufferParameteriv(target, GL_BUFFER_SIZE, &allocated);
  // The bytes are passed on only when the whole size was allocated. If 4096 bytes were asked for
  // and the buffer still reports 1024, then 1024 is recorded without contents. With no buffer
  // bound the query writes nothing and the size stays 0.
  resources.bufferData(target, allocated, allocated == size ? data : nullptr);
}

void WebGLContext::bufferSubData(GLenum target, int64_t offset, const void* data, int64_t size) {
  if (!accepts(isBufferTarget(target))) return;
  // The check has to come before both the upload and the copy below it: a range past the end would
  // otherwise be written into the recorded bytes too.
  const GLenum error = resources.checkBufferSubData(target, offset, size);
  if (error != GL_NO_ERROR) {
    synthesizeError(error);
    return;
  }
  glBufferSubData(target, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size), data);
  // Keeps the recorded bytes equal to the buffer's. The index checks read those, so a change that
  // went only to OpenGL ES would let draws be judged by old indices.
  resources.bufferSubData(target, offset, size, data);
}

// Drawing.

void WebGLContext::clear(GLbitfield mask) {
  glClear(mask);
  // A clear counts as drawing, so a frame in which the page only clears is still marked as drawn.
  drewThisFrame = true;
}

void WebGLContext::drawArrays(GLenum mode, GLint first, GLsizei count) {
  if (!accepts(isDrawMode(mode))) return;
  // Runs before anything is sent, against the recorded sizes. It covers the whole range at once,
  // so the pieces drawn below need no check of their own.
  const GLenum error = resources.checkDrawArrays(first, count);
  if (error != GL_NO_ERROR) {
    synthesizeError(error);
    return;
  }
  // The value depends on the program and the framebuffer bound at this moment, and the page may
  // change either between two draws, so it is brought up to date directly before each one.
  applyPointCoordShift();
  if (!drawInPieces(mode, first, count, [mode](int64_t from, int64_t vertices) {
        glDrawArrays(mode, static_cast<GLint>(from), static_cast<GLsizei>(vertices));
      })) {
    return;
  }
  drewThisFrame = true;
}

// Returns at once when no linked program has the uniform, which spares other pages the two queries
// a draw. The uniform call acts on the current program, so the location used must be that
// program's.
void WebGLContext::applyPointCoordShift() {
  if (shiftUniforms.empty()) return;
  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  auto found = shiftUniforms.find(static_cast<GLuint>(program));
  if (found == shiftUniforms.end()) return;
  GLint framebuffer = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
  // The page's framebuffers are single-sampled: only the drawing buffer has
  // the shift.
  const PointCoordShift shift =
      static_cast<GLuint>(framebuffer) == drawingBuffer ? pointCoordShift : PointCoordShift();
  ShiftUniform& uniform = found->second;
  // A uniform keeps its value in the program, so the upload is skipped while the shift stays the
  // same. When a program draws to the screen, then into a page's framebuffer, then to the screen
  // again, each change uploads anew. The set flag covers the first draw after a link, when nothing
  // is known to be uploaded.
  if (uniform.set && uniform.value.x == shift.x && uniform.value.y == shift.y) return;
  glUniform2f(uniform.location, shift.x, shift.y);
  uniform.value = shift;
  uniform.set = true;
}

bool WebGLContext::hasCorrectedShader(GLuint program) const {
  if (correctedShaders.empty()) return false;
  // OpenGL ES lets a program hold at most one shader of each type, so eight places are more than
  // can be attached.
  GLuint shaders[8] = {0};
  GLsizei count = 0;
  glGetAttachedShaders(program, 8, &count, shaders);
  for (GLsizei i = 0; i < count; ++i) {
    if (correctedShaders.count(shaders[i]) != 0) return true;
  }
  return false;
}

// -1 matches no index, so a program without the correction hides nothing.
GLint WebGLContext::hiddenUniformIndex(GLuint program) const {
  auto found = shiftUniforms.find(program);
  return found != shiftUniforms.end() ? found->second.index : -1;
}

// Draws in pieces and waits after each, so that a long draw can be stopped on the way. first and
// count are in vertices for drawArrays and in indices for drawElements, where draw turns them into
// bytes. False is returned only where nothing was drawn because the mode cannot be cut and the
// count is too high. True also covers a draw that was stopped early.
bool WebGLContext::drawInPieces(GLenum mode, int64_t first, int64_t count,
                                const std::function<void(int64_t, int64_t)>& draw) {
  // A draw up to this length goes out whole, with no wait and no deadline check.
  if (count <= SPLIT_VERTICES) {
    draw(first, count);
    return true;
  }
  // The vertices a piece's length is a multiple of, and those two pieces
  // share (a strip goes on from the last vertices of the piece before; a
  // triangle strip's pieces start at even vertices, keeping the winding).
  int64_t unit = 1;
  int64_t shared = 0;
  switch (mode) {
    case GL_POINTS:
      break;
    case GL_LINES:
      unit = 2;
      break;
    case GL_TRIANGLES:
      // Triangles must not be split between pieces: 1024 is rounded down to 1023 vertices, which
      // is 341 whole triangles.
      unit = 3;
      break;
    case GL_LINE_STRIP:
      // With a piece of 1024, the first draw takes vertices 0 to 1024 and the next starts at 1024.
      // Without the shared vertex, the line between 1023 and 1024 or the one after it would be
      // missing.
      shared = 1;
      break;
    case GL_TRIANGLE_STRIP:
      unit = 2;
      // With a piece of 1024, the first draw takes 1026 vertices, 0 to 1025, and so 1024
      // triangles. The next starts at vertex 1024, whose triangle is number 1024 of the strip.
      // Starting at an odd vertex would turn the facing of every triangle in the piece, and
      // culling would drop the wrong ones.
      shared = 2;
      break;
    default:
      // A line loop and a triangle fan refer back to their first vertex throughout, so a later
      // range drawn alone would be a different shape. They go out whole up to the limit and are
      // refused above it.
      if (count > MAX_UNCUT_VERTICES) {
        synthesizeError(GL_OUT_OF_MEMORY);
        return false;
      }
      draw(first, count);
      return true;
  }
  // Rounded to whole units like the first piece. Doubling keeps a multiple of the unit, and so
  // does being held to this limit: 1023 grows to 2046, then 4092.
  const int64_t maxPiece = (SPLIT_VERTICES * 16 / unit) * unit;
  int64_t piece = (1024 / unit) * unit;
  const int64_t last = first + count;
  // Ends when only shared vertices are left, since those were drawn already. A strip of 2050
  // vertices takes 0 to 1025 and then 1024 to 2049. start is then 2048, and 2048 + 2 is not below
  // 2050, so no empty third piece follows.
  for (int64_t start = first; start + shared < last;) {
    const int64_t vertices = std::min(piece + shared, last - start);
    const int64_t began = util::Timer::getMonotonicNanoseconds();
    draw(start, vertices);
    // Waits until the piece is really drawn. Without it the calls would only be queued, the time
    // measured would say nothing about the work, and stopping here would come too late to spare
    // any.
    glFinish();
    // Asked after a piece, so at least one is always drawn. What has been drawn stays, and the
    // caller still counts the frame as drawn.
    if (deadlineCheck && deadlineCheck()) break;
    // Pieces that take little time grow, so a long draw of light
    // triangles is not held up by the waits.
    if (util::Timer::getMonotonicNanoseconds() - began < QUICK_PIECE_NANOSECONDS) piece = std::min(piece * 2, maxPiece);
    // Steps back over the shared vertices by using what was really drawn, which is shorter for the
    // last piece.
    start += vertices - shared;
  }
  return true;
}

void WebGLContext::drawElements(GLenum mode, GLsizei count, GLenum type, int64_t offset) {
  if (!accepts(isDrawMode(mode))) return;
  // Checks the type, the range in the element array buffer and what the indices reach, as far as
  // resources judges them, before any OpenGL ES call. The draw below relies on the type being one
  // of the index types.
  const GLenum error = resources.checkDrawElements(count, type, offset);
  if (error != GL_NO_ERROR) {
    synthesizeError(error);
    return;
  }
  applyPointCoordShift();
  // A piece starts this many bytes an index further on. With 2-byte indices and an offset of 100,
  // the piece from index 1023 starts at byte 100 + 2046 = 2146.
  const int64_t indexBytes = type == GL_UNSIGNED_BYTE ? 1 : type == GL_UNSIGNED_SHORT ? 2 : 4;
  // The pieces count from 0 because the page's start is already in the byte offset.
  if (!drawInPieces(mode, 0, count, [mode, type, offset, indexBytes](int64_t from, int64_t indices) {
        glDrawElements(mode, static_cast<GLsizei>(indices), type,
                       reinterpret_cast<const void*>(static_cast<intptr_t>(offset + from * indexBytes)));
      })) {
    return;
  }
  drewThisFrame = true;
}

void WebGLContext::vertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                       int64_t offset) {
  if (!accepts(isVertexAttributeType(type))) return;
  if (offset < 0) {
    synthesizeError(GL_INVALID_VALUE);
    return;
  }
  // Without a buffer the offset would become a pointer into client memory.
  if (WebGLResources::boundBuffer(GL_ARRAY_BUFFER) == 0 && offset != 0) {
    synthesizeError(GL_INVALID_OPERATION);
    return;
  }
  glVertexAttribPointer(index, size, type, normalized, stride,
                        reinterpret_cast<const void*>(static_cast<intptr_t>(offset)));
}

// Framebuffers and renderbuffers.

void WebGLContext::framebufferRenderbuffer(GLenum target, GLenum attachment, GLenum renderbufferTarget,
                                           const WebGLObject* renderbuffer) {
  // All three enums are tested together, so the branches below meet only attachments that WebGL
  // knows.
  if (!accepts(target == GL_FRAMEBUFFER && isFramebufferAttachment(attachment) &&
               renderbufferTarget == GL_RENDERBUFFER)) {
    return;
  }
  if (!usable(renderbuffer)) return;
  const GLuint name = nameOf(renderbuffer);
  if (attachment != DEPTH_STENCIL_ATTACHMENT) {
    glFramebufferRenderbuffer(target, attachment, renderbufferTarget, name);
  } else if (packedDepthStencil) {
    // WebGL 1 has a combined attachment point, while here the same renderbuffer is put on the
    // depth and the stencil point one after the other.
    glFramebufferRenderbuffer(target, GL_DEPTH_ATTACHMENT, renderbufferTarget, name);
    glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, renderbufferTarget, name);
  } else {
    // The emulated pair: the depth renderbuffer and its stencil companion.
    // Detaching (renderbuffer null) detaches both.
    glFramebufferRenderbuffer(target, GL_DEPTH_ATTACHMENT, renderbufferTarget, name);
    const GLuint companion = name == 0 ? 0 : resources.stencilCompanion(name);
    // A renderbuffer has a companion only if renderbufferStorage gave it depth-stencil storage
    // without the packed format. For any other, the stencil attachment is left as it is.
    if (companion != 0 || name == 0) {
      glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, renderbufferTarget, companion);
    }
  }
}

void WebGLContext::framebufferTexture2D(GLenum target, GLenum attachment, GLenum textureTarget,
                                        const WebGLObject* texture, GLint level) {
  if (!accepts(target == GL_FRAMEBUFFER && isFramebufferAttachment(attachment) &&
               isTextureImageTarget(textureTarget))) {
    return;
  }
  if (!usable(texture)) return;
  glFramebufferTexture2D(target, attachment, textureTarget, nameOf(texture), level);
}

void WebGLContext::renderbufferStorage(GLenum target, GLenum format, GLsizei width, GLsizei height) {
  if (!accepts(target == GL_RENDERBUFFER && isRenderbufferFormat(format))) return;
  GLint boundName = 0;
  glGetIntegerv(GL_RENDERBUFFER_BINDING, &boundName);
  const GLuint bound = static_cast<GLuint>(boundName);
  GLint maxSide = 0;
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSide);
  // A size that OpenGL ES will refuse is not charged: it goes on to glRenderbufferStorage, which
  // raises the error. Any other is charged at 4 bytes a pixel whatever the format, so 256 by 128
  // counts as 131072 bytes.
  if (width >= 0 && height >= 0 && width <= maxSide && height <= maxSide &&
      !memory.renderbuffer(bound, static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4u)) {
    synthesizeError(GL_OUT_OF_MEMORY);
    return;
  }
  if (format != DEPTH_STENCIL) {
    glRenderbufferStorage(target, format, width, height);
    // New storage of another kind: a stencil companion of the old size
    // would no longer match it.
    if (bound != 0) resources.renderbufferDeleted(bound);
    return;
  }
  if (packedDepthStencil) {
    glRenderbufferStorage(target, GL_DEPTH24_STENCIL8_OES, width, height);
    return;
  }
  // Only a storage that OpenGL ES accepted gets its companion (no bound
  // renderbuffer or a bad size leave the error to getError); an error
  // pending from an earlier call is kept for getError first.
  const GLenum pending = glGetError();
  if (pending != GL_NO_ERROR) synthesizeError(pending);
  glRenderbufferStorage(target, GL_DEPTH_COMPONENT16, width, height);
  const GLenum error = glGetError();
  if (error != GL_NO_ERROR) {
    synthesizeError(error);
    return;
  }
  GLuint companion = 0;
  glGenRenderbuffers(1, &companion);
  // Storage can be given only to the bound renderbuffer, so the companion takes the page's place
  // for a moment and bound is put back two lines on. The state recorder is not told, because the
  // page's binding ends up unchanged.
  glBindRenderbuffer(GL_RENDERBUFFER, companion);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, bound);
  // From here resources keeps the companion under the page's renderbuffer, where
  // framebufferRenderbuffer finds it. It is not entered in live, so the page's count of
  // renderbuffers does not include it.
  resources.setStencilCompanion(bound, companion);
}

// Pixels.

// Only the WebGL 1 names reach OpenGL ES: a later version's row length and
// skip settings would make uploads and read-backs (the page's and the 2D
// engine's, which share the GL context) reach past their arrays.
void WebGLContext::pixelStorei(GLenum name, GLint value) {
  if (!accepts(isPixelStoreName(name))) return;
  // Tested here although OpenGL ES would refuse other values itself: the state recorder is told
  // further down without asking whether the call succeeded.
  if ((name == GL_PACK_ALIGNMENT || name == GL_UNPACK_ALIGNMENT) && value != 1 && value != 2 && value != 4 &&
      value != 8) {
    synthesizeError(GL_INVALID_VALUE);
    return;
  }
  if (name == UNPACK_COLORSPACE_CONVERSION_WEBGL && value != static_cast<GLint>(BROWSER_DEFAULT_WEBGL) &&
      value != GL_NONE) {
    synthesizeError(GL_INVALID_VALUE);
    return;
  }
  switch (name) {
    case UNPACK_FLIP_Y_WEBGL:
      // The two WebGL upload settings are unknown to OpenGL ES, so they are kept here and applied
      // to the pixels in unpackPixels and convertForUpload.
      unpackFlipY = value != 0;
      break;
    case UNPACK_PREMULTIPLY_ALPHA_WEBGL:
      unpackPremultiplyAlpha = value != 0;
      break;
    case UNPACK_COLORSPACE_CONVERSION_WEBGL:
      // The value has been checked above and changes nothing in the uploads.
      break;
    default:
      glPixelStorei(name, value);
      if (stateRecorder != nullptr) stateRecorder->recordPixelStore(name, value);
      break;
  }
}

// Rows reversed for UNPACK_FLIP_Y_WEBGL, colour multiplied by alpha for
// UNPACK_PREMULTIPLY_ALPHA_WEBGL (8-bit formats with alpha).
const void* WebGLContext::unpackPixels(const void* data, GLsizei width, GLsizei height, GLenum format, GLenum type,
                                       int64_t byteSize, std::vector<uint8_t>& scratch) const {
  // Returns data itself when there is nothing to change, else a pointer into scratch, which must
  // therefore live until the upload is done. The page's array is never written to. byteSize must
  // be the size checkUploadSize worked out, and data must hold at least that much.
  const bool premultiplied =
      unpackPremultiplyAlpha && type == GL_UNSIGNED_BYTE && (format == GL_RGBA || format == GL_LUMINANCE_ALPHA);
  if (data == nullptr || (!unpackFlipY && !premultiplied) || height == 0) return data;
  const GLint align = alignment(GL_UNPACK_ALIGNMENT);
  const int64_t rowBytes = WebGLResources::imageByteSize(width, 1, format, type, align);
  // The distance between rows follows from the whole size, which has no padding after the last
  // row. Two rows of 3 RGB pixels under an alignment of 4 take 21 bytes and one row 9, so the
  // stride is (21 - 9) / 1 = 12. For a single row there is nothing to divide by.
  const int64_t stride = height > 1 ? (byteSize - rowBytes) / (height - 1) : rowBytes;
  // Copies the padding as well, so the layout stays what the unpack alignment expects.
  scratch.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + byteSize);
  if (unpackFlipY) {
    for (GLsizei row = 0; row < height; ++row) {
      // Reads from the page's array and not from scratch, so no row is overwritten before it was
      // read. Of three rows, row 0 receives row 2, row 1 itself and row 2 row 0.
      std::memcpy(scratch.data() + row * stride,
                  static_cast<const uint8_t*>(data) + static_cast<int64_t>(height - 1 - row) * stride,
                  static_cast<size_t>(rowBytes));
    }
  }
  if (premultiplied) {
    // Goes row by row, because padding between the rows would shift the pixels if the block were
    // treated as one run. It works on scratch, after any flipping.
    for (GLsizei row = 0; row < height; ++row) {
      uint8_t* pixels = scratch.data() + row * stride;
      if (format == GL_RGBA) {
        premultiplyRGBA(pixels, pixels, static_cast<size_t>(width));
      } else {
        premultiplyLuminanceAlpha(pixels, static_cast<size_t>(width));
      }
    }
  }
  return scratch.data();
}

// A bad format or type is INVALID_ENUM, a negative size INVALID_VALUE, a
// short array INVALID_OPERATION.
bool WebGLContext::checkUploadSize(GLsizei width, GLsizei height, GLenum format, GLenum type, const void* data,
                                   int64_t byteLength, int64_t& needed) {
  // needed is set for null data too, since the caller charges the memory by it. Null is let
  // through here: in texImage2D it means a level without contents, while texSubImage2D refuses it
  // on its own.
  if (width < 0 || height < 0) {
    synthesizeError(GL_INVALID_VALUE);
    return false;
  }
  needed = WebGLResources::imageByteSize(width, height, format, type, alignment(GL_UNPACK_ALIGNMENT));
  // A negative size is how imageByteSize says that it knows no such format and type.
  if (needed < 0) {
    synthesizeError(GL_INVALID_ENUM);
    return false;
  }
  // A longer array is accepted and only its first needed bytes are used. For 3 by 2 RGB bytes
  // under an alignment of 4, 21 bytes are enough and 20 are not.
  if (data != nullptr && byteLength < needed) {
    synthesizeError(GL_INVALID_OPERATION);
    return false;
  }
  return true;
}

// The six cube faces have consecutive enum values and share one binding, that of the cube map. A
// target that is neither kind gives true, and is left to the enum checks.
bool WebGLContext::textureBoundFor(GLenum target) const {
  GLint name = 0;
  if (target == GL_TEXTURE_2D) {
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
  } else if (target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z) {
    glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &name);
  } else {
    return true;
  }
  return name != 0;
}

// False means that the memory account refused and OUT_OF_MEMORY is queued. A size or level that
// OpenGL ES will refuse gives true without a charge, so that the call goes on and OpenGL ES raises
// the fitting error.
bool WebGLContext::chargeTextureImage(GLenum target, GLint level, GLsizei width, GLsizei height, uint64_t bytes) {
  GLint maxSide = 0;
  glGetIntegerv(target == GL_TEXTURE_2D ? GL_MAX_TEXTURE_SIZE : GL_MAX_CUBE_MAP_TEXTURE_SIZE, &maxSide);
  if (width < 0 || height < 0 || width > maxSide || height > maxSide || level < 0) return true;
  GLint name = 0;
  glGetIntegerv(target == GL_TEXTURE_2D ? GL_TEXTURE_BINDING_2D : GL_TEXTURE_BINDING_CUBE_MAP, &name);
  // Charged by texture, target and level, so that each face and each mipmap level has an entry of
  // its own.
  if (memory.textureImage(static_cast<GLuint>(name), target, level, bytes)) return true;
  synthesizeError(GL_OUT_OF_MEMORY);
  return false;
}

// WebGL uploads only into a texture the page bound: the default texture
// object of a unit is not the page's.
bool WebGLContext::pageTextureBound(GLenum target) {
  if (!accepts(isTextureImageTarget(target))) return false;
  if (textureBoundFor(target)) return true;
  synthesizeError(GL_INVALID_OPERATION);
  return false;
}

void WebGLContext::texImage2D(GLenum target, GLint level, GLenum internalFormat, GLsizei width, GLsizei height,
                              GLint border, GLenum format, GLenum type, const void* data, int64_t byteLength) {
  // The order of the checks decides which error a page gets when several things are wrong, and the
  // memory is charged only after all of them have passed.
  if (!pageTextureBound(target)) return;
  if (!accepts(isTextureFormat(internalFormat) && isTextureFormat(format) && isTextureType(*this, type))) return;
  // WebGL 1 has no sized internal formats: the internal format is the
  // format.
  if (internalFormat != format) {
    synthesizeError(GL_INVALID_OPERATION);
    return;
  }
  int64_t needed = 0;
  if (!checkUploadSize(width, height, format, type, data, byteLength, needed)) return;
  if (!chargeTextureImage(target, level, width, height, static_cast<uint64_t>(needed))) return;
  std::vector<uint8_t> scratch;
  const void* pixels = unpackPixels(data, width, height, format, type, needed, scratch);
  // Together with glAccepted this ties the result to the upload below. A level is recorded only if
  // OpenGL ES took it: recording a refused size would let texSubImage2D accept rectangles outside
  // the real level.
  queueGLError();
  glTexImage2D(target, level, static_cast<GLint>(internalFormat), width, height, border, format, type, pixels);
  if (glAccepted()) resources.textureLevelDefined(target, level, width, height);
}

void WebGLContext::texSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height,
                                 GLenum format, GLenum type, const void* data, int64_t byteLength) {
  if (!pageTextureBound(target)) return;
  if (!accepts(isTextureFormat(format) && isTextureType(*this, type))) return;
  int64_t needed = 0;
  if (!checkUploadSize(width, height, format, type, data, byteLength, needed)) return;
  // The rectangle is checked before the pixels are converted, so a refused call costs no copy.
  if (!regionWithinLevel(target, level, x, y, width, height)) return;
  // An empty rectangle needs no data, so null is an error only when there would be bytes to read.
  if (data == nullptr && needed > 0) {
    synthesizeError(GL_INVALID_OPERATION);
    return;
  }
  std::vector<uint8_t> scratch;
  const void* pixels = unpackPixels(data, width, height, format, type, needed, scratch);
  glTexSubImage2D(target, level, x, y, width, height, format, type, pixels);
}

// Colour premultiplied by alpha or not as UNPACK_PREMULTIPLY_ALPHA_WEBGL
// says, then RGB without alpha or RGBA with alpha (255 where the image had
// none); any other format is logged and becomes RGBA. Rows are reversed for
// UNPACK_FLIP_Y_WEBGL.
GLenum WebGLContext::convertForUpload(Image& image, GLenum requested) const {
  GLenum format = requested;
  if (format != GL_RGB && format != GL_RGBA) {
    VREK_LOG_ERROR_TAG("JS", "Warning, using a %d color format in texImage2D or texSubImage2D. Changed to GL_RGBA",
                       static_cast<int>(requested));
    format = GL_RGBA;
  }
  // Alpha has to be dealt with before the channel is removed below, while the values needed for it
  // are still there. The image itself is changed, so a caller that needs the original must pass a
  // copy.
  if (unpackPremultiplyAlpha) {
    premultiply(image);
  } else {
    image.unpremultiplyAlpha();
  }
  if (format == GL_RGB) {
    image.removeAlphaChannel();
  } else {
    image.addAlphaChannel();
  }
  if (unpackFlipY) image.flipVertically();
  // May differ from the format asked for, and the caller must upload with this one, because the
  // pixels now have its layout.
  return format;
}

// The result tells only whether the target was accepted. When memory is refused, the error is
// queued and the answer is still true.
bool WebGLContext::texImage2D(GLenum target, GLint level, GLenum format, Image& image) {
  if (!accepts(isTextureImageTarget(target))) return false;
  // Charged at 4 bytes a pixel for RGB as well: an image of 100 by 50 counts as 20000 bytes. It
  // runs before the conversion, so a refused image is left unchanged.
  if (!chargeTextureImage(target, level, image.getWidth(), image.getHeight(),
                          static_cast<uint64_t>(image.getWidth()) * image.getHeight() * 4u)) {
    return true;
  }
  const GLenum uploaded = convertForUpload(image, format);
  // Set up before the old errors are queued, so that nothing it might raise is taken for a failure
  // of the upload. Its destructor restores the page's alignment on return.
  TightUnpack tight;
  queueGLError();
  glTexImage2D(target, level, static_cast<GLint>(uploaded), image.getWidth(), image.getHeight(), 0, uploaded,
               GL_UNSIGNED_BYTE, image.getPixels());
  if (glAccepted()) resources.textureLevelDefined(target, level, image.getWidth(), image.getHeight());
  return true;
}

bool WebGLContext::texSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLenum format, Image& image) {
  if (!accepts(isTextureImageTarget(target))) return false;
  // A rectangle outside the level queues an error, and true is returned as for an upload, since
  // the target was fine.
  if (!regionWithinLevel(target, level, x, y, image.getWidth(), image.getHeight())) return true;
  const GLenum uploaded = convertForUpload(image, format);
  TightUnpack tight;
  glTexSubImage2D(target, level, x, y, image.getWidth(), image.getHeight(), uploaded, GL_UNSIGNED_BYTE,
                  image.getPixels());
  return true;
}

void WebGLContext::readPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* data,
                              int64_t byteLength) {
  if (!readRegionFits(x, y, width, height)) return;
  if (!accepts((format == GL_ALPHA || format == GL_RGB || format == GL_RGBA) &&
               (type == GL_UNSIGNED_BYTE || type == GL_UNSIGNED_SHORT_5_6_5 || type == GL_UNSIGNED_SHORT_4_4_4_4 ||
                type == GL_UNSIGNED_SHORT_5_5_5_1 || type == GL_FLOAT))) {
    return;
  }
  // RGBA bytes, or the one other pair the implementation reads.
  if (format != GL_RGBA || type != GL_UNSIGNED_BYTE) {
    GLint readFormat = 0;
    GLint readType = 0;
    glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &readFormat);
    glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &readType);
    if (format != static_cast<GLenum>(readFormat) || type != static_cast<GLenum>(readType)) {
      synthesizeError(GL_INVALID_OPERATION);
      return;
    }
  }
  // Uses the pack alignment, which governs reading, and not the unpack alignment of the uploads.
  // The page's array must hold the padding between rows too.
  const int64_t needed = WebGLResources::imageByteSize(width, height, format, type, alignment(GL_PACK_ALIGNMENT));
  if (needed < 0 || byteLength < needed || (data == nullptr && needed > 0)) {
    synthesizeError(GL_INVALID_OPERATION);
    return;
  }
  // Bound only after every check has passed and held until the function returns, so the read goes
  // to the resolved screen and the page's binding comes back by itself.
  ReadableBinding binding;
  glReadPixels(x, y, width, height, format, type, data);
}

void WebGLContext::copyTexImage2D(GLenum target, GLint level, GLenum internalFormat, GLint x, GLint y, GLsizei width,
                                  GLsizei height, GLint border) {
  if (!accepts(isTextureImageTarget(target) && isTextureFormat(internalFormat))) return;
  // Also keeps negative sizes away from the byte count below.
  if (!readRegionFits(x, y, width, height)) return;
  // Four bytes a pixel whatever the internal format: 64 by 64 counts as 16384.
  if (!chargeTextureImage(target, level, width, height,
                          static_cast<uint64_t>(std::max(width, 0)) * static_cast<uint64_t>(std::max(height, 0)) * 4u)) {
    return;
  }
  // Comes before queueGLError so that an error raised while resolving or binding is not read as a
  // failure of the copy.
  ReadableBinding binding;
  queueGLError();
  glCopyTexImage2D(target, level, internalFormat, x, y, width, height, border);
  if (glAccepted()) resources.textureLevelDefined(target, level, width, height);
}

void WebGLContext::copyTexSubImage2D(GLenum target, GLint level, GLint xOffset, GLint yOffset, GLint x, GLint y,
                                     GLsizei width, GLsizei height) {
  if (!accepts(isTextureImageTarget(target))) return;
  // Two rectangles are checked: the source in the framebuffer here, whose end must not overflow,
  // and the destination against the recorded level on the next line.
  if (!readRegionFits(x, y, width, height)) return;
  if (!regionWithinLevel(target, level, xOffset, yOffset, width, height)) return;
  ReadableBinding binding;
  glCopyTexSubImage2D(target, level, xOffset, yOffset, x, y, width, height);
}

// State.

namespace {

// A constant colour factor with a constant alpha factor.
bool constantFactorsClash(GLenum source, GLenum destination) {
  // WebGL forbids the pair in either order. GL_CONSTANT_COLOR with GL_ONE_MINUS_CONSTANT_ALPHA
  // clashes, while GL_CONSTANT_COLOR with GL_ONE_MINUS_CONSTANT_COLOR does not.
  auto colour = [](GLenum f) { return f == GL_CONSTANT_COLOR || f == GL_ONE_MINUS_CONSTANT_COLOR; };
  auto alpha = [](GLenum f) { return f == GL_CONSTANT_ALPHA || f == GL_ONE_MINUS_CONSTANT_ALPHA; };
  return (colour(source) && alpha(destination)) || (alpha(source) && colour(destination));
}

// The length OpenGL ES reports includes the ending zero. The extra byte keeps the text ended
// whatever is written, and an empty log gives an empty string.
std::string shaderLog(GLuint shader) {
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  if (length <= 0) return std::string();
  std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
  glGetShaderInfoLog(shader, length, nullptr, text.data());
  return std::string(text.data());
}

std::string programLog(GLuint program) {
  GLint length = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  if (length <= 0) return std::string();
  std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
  glGetProgramInfoLog(program, length, nullptr, text.data());
  return std::string(text.data());
}

}  // namespace

void WebGLContext::blendColor(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
  glBlendColor(red, green, blue, alpha);
}

void WebGLContext::blendEquation(GLenum mode) {
  if (accepts(isBlendEquation(mode))) glBlendEquation(mode);
}

void WebGLContext::blendEquationSeparate(GLenum modeRGB, GLenum modeAlpha) {
  if (accepts(isBlendEquation(modeRGB) && isBlendEquation(modeAlpha))) glBlendEquationSeparate(modeRGB, modeAlpha);
}

void WebGLContext::blendFunc(GLenum source, GLenum destination) {
  // The flag tells isBlendFactor on which side the factor stands: true for the source, false for
  // the destination.
  if (!accepts(isBlendFactor(source, true) && isBlendFactor(destination, false))) return;
  if (constantFactorsClash(source, destination)) {
    synthesizeError(GL_INVALID_OPERATION);
    return;
  }
  glBlendFunc(source, destination);
}

void WebGLContext::blendFuncSeparate(GLenum sourceRGB, GLenum destinationRGB, GLenum sourceAlpha,
                                     GLenum destinationAlpha) {
  if (!accepts(isBlendFactor(sourceRGB, true) && isBlendFactor(destinationRGB, false) &&
               isBlendFactor(sourceAlpha, true) && isBlendFactor(destinationAlpha, false))) {
    return;
  }
  // Only the colour pair is tested. The alpha factors may mix constant colour and constant alpha,
  // as WebGL allows.
  if (constantFactorsClash(sourceRGB, destinationRGB)) {
    synthesizeError(GL_INVALID_OPERATION);
    return;
  }
  glBlendFuncSeparate(sourceRGB, destinationRGB, sourceAlpha, destinationAlpha);
}

// Setters that take only numbers or booleans hand them straight on, and OpenGL ES raises an error
// for a bad one. Setters that take enums go through accepts first, so a name outside WebGL's does
// not reach OpenGL ES.
void WebGLContext::clearColor(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
  glClearColor(red, green, blue, alpha);
}
void WebGLContext::clearDepth(GLfloat depth) { glClearDepthf(depth); }
void WebGLContext::clearStencil(GLint stencil) { glClearStencil(stencil); }
void WebGLContext::colorMask(GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha) {
  glColorMask(red, green, blue, alpha);
}
void WebGLContext::cullFace(GLenum face) {
  if (accepts(isFace(face))) glCullFace(face);
}
void WebGLContext::depthFunc(GLenum function) {
  if (accepts(isCompareFunction(function))) glDepthFunc(function);
}
void WebGLContext::depthMask(GLboolean write) { glDepthMask(write); }
void WebGLContext::depthRange(GLfloat nearValue, GLfloat farValue) { glDepthRangef(nearValue, farValue); }
void WebGLContext::enable(GLenum capability) {
  if (accepts(isCapability(capability))) glEnable(capability);
}
void WebGLContext::disable(GLenum capability) {
  if (accepts(isCapability(capability))) glDisable(capability);
}
bool WebGLContext::isEnabled(GLenum capability) {
  // An unknown capability queues INVALID_ENUM and answers false without asking OpenGL ES.
  return accepts(isCapability(capability)) && glIsEnabled(capability) != GL_FALSE;
}
void WebGLContext::frontFace(GLenum mode) {
  if (accepts(mode == GL_CW || mode == GL_CCW)) glFrontFace(mode);
}
void WebGLContext::hint(GLenum target, GLenum mode) {
  if (accepts(target == GL_GENERATE_MIPMAP_HINT && isHintMode(mode))) glHint(target, mode);
}
void WebGLContext::lineWidth(GLfloat width) { glLineWidth(width); }
void WebGLContext::polygonOffset(GLfloat factor, GLfloat units) { glPolygonOffset(factor, units); }
void WebGLContext::sampleCoverage(GLfloat value, GLboolean invert) { glSampleCoverage(value, invert); }
void WebGLContext::scissor(GLint x, GLint y, GLsizei width, GLsizei height) { glScissor(x, y, width, height); }
void WebGLContext::stencilFunc(GLenum function, GLint reference, GLuint mask) {
  if (accepts(isCompareFunction(function))) glStencilFunc(function, reference, mask);
}
void WebGLContext::stencilFuncSeparate(GLenum face, GLenum function, GLint reference, GLuint mask) {
  if (accepts(isFace(face) && isCompareFunction(function))) glStencilFuncSeparate(face, function, reference, mask);
}
void WebGLContext::stencilMask(GLuint mask) { glStencilMask(mask); }
void WebGLContext::stencilMaskSeparate(GLenum face, GLuint mask) {
  if (accepts(isFace(face))) glStencilMaskSeparate(face, mask);
}
void WebGLContext::stencilOp(GLenum fail, GLenum depthFail, GLenum pass) {
  // All three operations are tested before the call, so a bad one leaves the earlier setting
  // whole.
  if (accepts(isStencilOperation(fail) && isStencilOperation(depthFail) && isStencilOperation(pass))) {
    glStencilOp(fail, depthFail, pass);
  }
}
void WebGLContext::stencilOpSeparate(GLenum face, GLenum fail, GLenum depthFail, GLenum pass) {
  if (accepts(isFace(face) && isStencilOperation(fail) && isStencilOperation(depthFail) && isStencilOperation(pass))) {
    glStencilOpSeparate(face, fail, depthFail, pass);
  }
}
void WebGLContext::viewport(GLint x, GLint y, GLsizei width, GLsizei height) { glViewport(x, y, width, height); }

void WebGLContext::texParameteri(GLenum target, GLenum name, GLint value) {
  if (accepts(isTextureBindTarget(target) && isTextureParameter(*this, name) && isTextureParameterValue(name, value))) {
    glTexParameteri(target, name, value);
  }
}
void WebGLContext::texParameterf(GLenum target, GLenum name, GLfloat value) {
  // The enum-valued parameters take the value truncated, as a page's
  // integer constants pass through a float.
  const GLint asEnum = std::isfinite(value) && std::fabs(value) < 2.0e9f ? static_cast<GLint>(value) : 0;
  if (accepts(isTextureBindTarget(target) && isTextureParameter(*this, name) &&
              isTextureParameterValue(name, asEnum))) {
    glTexParameterf(target, name, value);
  }
}
void WebGLContext::generateMipmap(GLenum target) {
  if (!accepts(isTextureBindTarget(target))) return;
  queueGLError();
  glGenerateMipmap(target);
  // The smaller levels now exist without having been uploaded. Recording them lets the page
  // replace parts of them, and it happens only if OpenGL ES could make them.
  if (glAccepted()) resources.mipmapsGenerated(target);
}
void WebGLContext::finish() { glFinish(); }
void WebGLContext::flush() { glFlush(); }
GLenum WebGLContext::checkFramebufferStatus(GLenum target) {
  // 0 is none of the status values, so a refused target cannot be mistaken for a complete
  // framebuffer.
  return accepts(target == GL_FRAMEBUFFER) ? glCheckFramebufferStatus(target) : 0;
}

// Vertex attributes.

void WebGLContext::enableVertexAttribArray(GLuint index) { glEnableVertexAttribArray(index); }
void WebGLContext::disableVertexAttribArray(GLuint index) { glDisableVertexAttribArray(index); }

void WebGLContext::vertexAttrib(GLuint index, uint32_t size, const GLfloat* values, uint32_t count) {
  // The OpenGL ES calls below read size floats without knowing the length of the array, so a
  // shorter one is refused here. A longer one is fine.
  if (values == nullptr || count < size) {
    synthesizeError(GL_INVALID_VALUE);
    return;
  }
  switch (size) {
    case 1:
      glVertexAttrib1fv(index, values);
      break;
    case 2:
      glVertexAttrib2fv(index, values);
      break;
    case 3:
      glVertexAttrib3fv(index, values);
      break;
    default:
      glVertexAttrib4fv(index, values);
      break;
  }
}

// Shaders and programs.

namespace {

// The shading-language extensions WebGL offers, by the WebGL extension that
// enables each.
struct ShadingExtension {
  // The name a shader writes in its extension directive, beside the WebGL name that must be
  // offered for it to be allowed.
  const char* glName;
  const char* webglName;
};
const ShadingExtension SHADING_EXTENSIONS[] = {
    {"GL_OES_standard_derivatives", "OES_standard_derivatives"},
    {"GL_EXT_frag_depth", "EXT_frag_depth"},
    {"GL_EXT_shader_texture_lod", "EXT_shader_texture_lod"},
    {"GL_EXT_draw_buffers", "WEBGL_draw_buffers"},
};

// Line ends are not in here, because the text is cut at them before this is asked.
bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// Spoils the directives that WebGL 1 does not allow and leaves the other lines alone, so that the
// compiler itself refuses or ignores them by its own rules. "#version 300 es" becomes "#version
// 300_not_webgl1 es", and "#extension GL_EXT_frag_depth : enable" becomes "#extension
// GL_EXT_frag_depth_not_offered : enable" when offers says no.
std::string webGLShaderSource(const std::string& source, const std::function<bool(const std::string&)>& offers) {
  // Lines joined where a backslash continues them, as the preprocessor
  // joins them, so that no directive hides across lines.
  std::string text;
  text.reserve(source.size());
  for (size_t i = 0; i < source.size(); ++i) {
    if (source[i] == '\\' && i + 1 < source.size() && (source[i + 1] == '\n' || source[i + 1] == '\r')) {
      ++i;
      // A carriage return with a line feed is one line end, so both are skipped. A backslash
      // before anything else is kept as it is.
      if (source[i] == '\r' && i + 1 < source.size() && source[i + 1] == '\n') ++i;
      continue;
    }
    text += source[i];
  }
  std::string result;
  result.reserve(text.size() + 64);
  size_t start = 0;
  // The test includes the end, so a text that closes with a line feed gets its last, empty line,
  // and the line feed is kept. The loop really ends at the break for the last line.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    size_t at = 0;
    while (at < line.size() && isBlank(line[at])) ++at;
    // A directive may have blanks before the hash and after it, so "  #  version 300" is found as
    // well.
    if (at < line.size() && line[at] == '#') {
      ++at;
      while (at < line.size() && isBlank(line[at])) ++at;
      size_t wordEnd = at;
      while (wordEnd < line.size() && std::isalnum(static_cast<unsigned char>(line[wordEnd]))) ++wordEnd;
      const std::string directive = line.substr(at, wordEnd - at);
      size_t nameStart = wordEnd;
      while (nameStart < line.size() && isBlank(line[nameStart])) ++nameStart;
      size_t nameEnd = nameStart;
      while (nameEnd < line.size() &&
             (std::isalnum(static_cast<unsigned char>(line[nameEnd])) || line[nameEnd] == '_')) {
        ++nameEnd;
      }
      const std::string name = line.substr(nameStart, nameEnd - nameStart);
      // A directive without a number has an empty name, which is not "100" either, so it is
      // spoiled too.
      if (directive == "version" && name != "100") {
        line.insert(nameEnd, "_not_webgl1");
      } else if (directive == "extension" && name != "all") {
        bool offered = false;
        for (const ShadingExtension& extension : SHADING_EXTENSIONS) {
          if (name == extension.glName) offered = offers(extension.webglName);
        }
        if (!offered) line.insert(nameEnd, "_not_offered");
      }
    }
    result += line;
    if (end == text.size()) break;
    result += '\n';
    start = end + 1;
  }
  return result;
}

// The text goes through three steps before OpenGL ES gets it: the directives, the point coordinate
// correction for fragment shaders, and the comment that marks the stage. The page's own text is
// kept beside it, because getShaderSource must give back what the page wrote.
void WebGLContext::shaderSource(const WebGLObject* shader, const std::string& source) {
  if (!usable(shader)) return;
  const GLuint name = nameOf(shader);
  std::string compiled =
      webGLShaderSource(source, [this](const std::string& extension) { return offers(extension); });
  // The shader may have been corrected with its earlier text. The mark is set again below only if
  // the new text needs it, and linkProgram looks for the uniform by that mark.
  correctedShaders.erase(name);
  const bool fragment = fragmentShaders.count(name) != 0;
  // Decided when the source is given: a text handed over while the shift is zero goes uncorrected,
  // and a shift set later does not reach it.
  if (!pointCoordShift.isZero() && fragment) {
    std::string corrected = correctPointCoord(compiled);
    // correctPointCoord may give the text back unchanged, so comparing the two tells whether the
    // uniform was added.
    if (corrected != compiled) correctedShaders.insert(name);
    compiled = std::move(corrected);
  }
  // Mesa keeps the texts it compiled in a cache (on disk too) by their text
  // alone, and takes a text it has seen as compiled without compiling it
  // again: a text compiled as one stage counted as compiled for the other,
  // and the link, compiling it then, failed and read memory it had freed.
  // Each stage's text starts with a comment of its own, on the first line
  // so that the log's line numbers stay the page's: a page's vertex and
  // fragment texts never share an entry, nor share one with any other
  // program's.
  compiled.insert(0, fragment ? "/*webgl fragment*/" : "/*webgl vertex*/");
  const char* text = compiled.c_str();
  glShaderSource(name, 1, &text, nullptr);
  if (name != 0) shaderSources[name] = source;
}

void WebGLContext::compileShader(const WebGLObject* shader) {
  if (!usable(shader)) return;
  const GLuint name = nameOf(shader);
  glCompileShader(name);
  GLint status = 0;
  glGetShaderiv(name, GL_COMPILE_STATUS, &status);
  // A failure is only logged: no error is queued, and the page learns of it from the compile
  // status and the info log.
  if (status == 0) VREK_LOG_ERROR_TAG("JS", "Found an error when compiling a GLSL shader: %s", shaderLog(name).c_str());
}

// Answers from the page's own text, without the rewritten directives, the correction and the
// leading comment. OpenGL ES is asked only for a shader whose source was never recorded.
std::string WebGLContext::getShaderSource(const WebGLObject* shader) {
  if (!usable(shader)) return std::string();
  const GLuint name = nameOf(shader);
  auto given = shaderSources.find(name);
  if (given != shaderSources.end()) return given->second;
  GLint length = 0;
  glGetShaderiv(name, GL_SHADER_SOURCE_LENGTH, &length);
  std::vector<char> text(static_cast<size_t>(std::max(length, 0)) + 1, '\0');
  glGetShaderSource(name, static_cast<GLsizei>(text.size()), nullptr, text.data());
  return std::string(text.data());
}

std::string WebGLContext::getShaderInfoLog(const WebGLObject* shader) {
  return usable(shader) ? shaderLog(nameOf(shader)) : std::string();
}

std::string WebGLContext::getProgramInfoLog(const WebGLObject* program) {
  return usable(program) ? programLog(nameOf(program)) : std::string();
}

void WebGLContext::attachShader(const WebGLObject* program, const WebGLObject* shader) {
  // The second test is skipped when the first fails, so two foreign objects in one call queue one
  // error.
  if (usable(program) && usable(shader)) glAttachShader(nameOf(program), nameOf(shader));
}

void WebGLContext::detachShader(const WebGLObject* program, const WebGLObject* shader) {
  if (usable(program) && usable(shader)) glDetachShader(nameOf(program), nameOf(shader));
}

void WebGLContext::validateProgram(const WebGLObject* program) {
  if (usable(program)) glValidateProgram(nameOf(program));
}

void WebGLContext::bindAttribLocation(const WebGLObject* program, GLuint index, const std::string& name) {
  if (usable(program)) glBindAttribLocation(nameOf(program), index, name.c_str());
}

GLint WebGLContext::getAttribLocation(const WebGLObject* program, const std::string& name) {
  // -1 is also OpenGL ES's answer for an attribute that is not there, so a refused program looks
  // the same to the page apart from the queued error.
  return usable(program) ? glGetAttribLocation(nameOf(program), name.c_str()) : -1;
}

WebGLUniformLocation WebGLContext::getUniformLocation(const WebGLObject* program, const std::string& name) {
  WebGLUniformLocation location;
  location.context = id;
  if (!usable(program)) return location;
  location.program = nameOf(program);
  // The correction's uniform is none of the page's.
  if (name == POINT_COORD_SHIFT_UNIFORM && shiftUniforms.count(location.program) != 0) return location;
  location.location = glGetUniformLocation(location.program, name.c_str());
  return location;
}

// Uniforms.

namespace {

// The table's entry for n values an item: 1, 2 or 3, else the last (4).
template <typename Call, size_t N>
Call byItemSize(const Call (&calls)[N], uint32_t size) {
  // A size of 2 takes entry 1. Sizes of 0 or of N and more take the last entry, so no size reads
  // past the table. For the matrices, 4 columns take the last entry and 1 column the first, and
  // both are the 4x4 form.
  return calls[size >= 1 && size < N ? size - 1 : N - 1];
}

void (*const UNIFORM_FV[])(GLint, GLsizei, const GLfloat*) = {glUniform1fv, glUniform2fv, glUniform3fv, glUniform4fv};
void (*const UNIFORM_IV[])(GLint, GLsizei, const GLint*) = {glUniform1iv, glUniform2iv, glUniform3iv, glUniform4iv};
// Indexed by columns - 1: any count of columns but 2 and 3 takes the 4x4
// form (the binding asks only for 2, 3 and 4).
void (*const UNIFORM_MATRIX_FV[])(GLint, GLsizei, GLboolean, const GLfloat*) = {
    glUniformMatrix4fv, glUniformMatrix2fv, glUniformMatrix3fv, glUniformMatrix4fv};

}  // namespace

// Works out how many vectors or matrices an array holds. A null location is ignored without an
// error, as WebGL asks, and items is then left alone. With 3 values an item, 12 values give 4
// items and 10 queue INVALID_VALUE. The test for 0 comes first because the remainder would divide
// by it.
bool WebGLContext::uniformItems(const WebGLUniformLocation* location, uint32_t perItem, uint32_t count,
                                GLsizei& items) {
  if (location == nullptr || !usable(location)) return false;
  if (perItem == 0 || count % perItem != 0) {
    synthesizeError(GL_INVALID_VALUE);
    return false;
  }
  items = static_cast<GLsizei>(count / perItem);
  return true;
}

// A single item of size values is the vector form with one item.
void WebGLContext::uniformf(const WebGLUniformLocation* location, uint32_t size, const GLfloat* values) {
  // values must hold at least as many numbers as the chosen call reads, since no length is passed
  // here. For a size outside 1 to 3 that is four.
  if (location != nullptr && usable(location)) byItemSize(UNIFORM_FV, size)(location->location, 1, values);
}

void WebGLContext::uniformi(const WebGLUniformLocation* location, uint32_t size, const GLint* values) {
  if (location != nullptr && usable(location)) byItemSize(UNIFORM_IV, size)(location->location, 1, values);
}

void WebGLContext::uniformfv(const WebGLUniformLocation* location, uint32_t perItem, const GLfloat* values,
                             uint32_t count) {
  GLsizei items = 0;
  if (uniformItems(location, perItem, count, items)) byItemSize(UNIFORM_FV, perItem)(location->location, items, values);
}

void WebGLContext::uniformiv(const WebGLUniformLocation* location, uint32_t perItem, const GLint* values,
                             uint32_t count) {
  GLsizei items = 0;
  if (uniformItems(location, perItem, count, items)) byItemSize(UNIFORM_IV, perItem)(location->location, items, values);
}

void WebGLContext::uniformMatrixfv(const WebGLUniformLocation* location, uint32_t columns, GLboolean transpose,
                                   const GLfloat* values, uint32_t count) {
  GLsizei items = 0;
  // The matrices are square, so one takes columns times columns values: with 4 columns, 32 values
  // make 2 matrices.
  if (uniformItems(location, columns * columns, count, items)) {
    byItemSize(UNIFORM_MATRIX_FV, columns)(location->location, items, transpose, values);
  }
}

// Compressed uploads.

void WebGLContext::compressedTexImage2D(GLenum target, GLint level, GLenum format, GLsizei width, GLsizei height,
                                        GLint border, const void* data, int64_t byteLength) {
  if (!accepts(isTextureImageTarget(target) && isCompressedTextureFormat(*this, format))) return;
  // OpenGL ES takes the length as a 32-bit number. A longer array is refused, because the cast
  // below would cut its length to another value.
  if (byteLength > std::numeric_limits<GLsizei>::max()) {
    synthesizeError(GL_INVALID_VALUE);
    return;
  }
  // Compressed data is charged by its own length and not by the pixels. A negative length counts
  // as 0, since it would become a huge number as an unsigned one.
  if (!chargeTextureImage(target, level, width, height, static_cast<uint64_t>(std::max<int64_t>(byteLength, 0)))) {
    return;
  }
  queueGLError();
  glCompressedTexImage2D(target, level, format, width, height, border, static_cast<GLsizei>(byteLength), data);
  // Recorded in pixels like any other level, so compressedTexSubImage2D and texSubImage2D check
  // against the same table.
  if (glAccepted()) resources.textureLevelDefined(target, level, width, height);
}

void WebGLContext::compressedTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width,
                                           GLsizei height, GLenum format, const void* data, int64_t byteLength) {
  if (!accepts(isTextureImageTarget(target) && isCompressedTextureFormat(*this, format))) return;
  if (byteLength > std::numeric_limits<GLsizei>::max()) {
    synthesizeError(GL_INVALID_VALUE);
    return;
  }
  if (!regionWithinLevel(target, level, x, y, width, height)) return;
  glCompressedTexSubImage2D(target, level, x, y, width, height, format, static_cast<GLsizei>(byteLength), data);
}

// Forgets every object without deleting one: no OpenGL ES call is made here directly. All tables
// keyed by object name are emptied together, since the same numbers may come back for other
// objects. Queued errors, the extension list, the upload settings and the drawing buffer keep
// their values.
void WebGLContext::reset() {
  resources.reset();
  memory.reset();
  shaderSources.clear();
  fragmentShaders.clear();
  correctedShaders.clear();
  shiftUniforms.clear();
  for (std::unordered_set<GLuint>& names : live) names.clear();
}

}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo
