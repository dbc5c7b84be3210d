// A WebGL 1 context over the OpenGL ES context of the main thread: what
// WebGL adds to OpenGL ES, in C++ types, with no script engine in sight.
//
// It owns
// - the identity of the objects it makes (WebGLObject: the GL name, 0 once
//   deleted, and the id of the context that made it) and a table of the
//   names still alive per kind; an object of another context is refused with
//   INVALID_OPERATION and changes nothing;
// - the WebGL error queue: each error code is kept once, the oldest is read
//   first, and OpenGL ES's own error is read when the queue is empty;
// - the validation of every call it takes: enums outside WebGL 1 and the
//   offered extensions (INVALID_ENUM), draws and uploads that would reach
//   past a buffer or an array (WebGLResources), sub-image uploads and copies
//   outside the level they write to, uploads without a texture of the page
//   bound;
// - pixel uploads with the page's unpack settings (flip-Y, premultiplied
//   alpha) applied, through the one pixel-conversion unit;
// - the DEPTH_STENCIL renderbuffer: packed storage where the GL offers it,
//   else a 16-bit depth renderbuffer with an 8-bit stencil companion;
// - the correction of gl_PointCoord where the driver misplaces it on the
//   multisampled drawing buffer (PointCoordCorrection): fragment shaders that
//   read it are compiled with a hidden uniform, which each draw sets for the
//   framebuffer it draws into and which no query shows the page;
// - the frame state the scene renderer and the state guard exchange: whether
//   it drew since the frame began, and whether its drawing buffer is to be
//   cleared before it draws again.
//
// Its queries (getParameter and the other getters) are WebGLQueries, a
// view over the context.
//
// Each WebGL canvas context has one; two contexts (of one page or of two)
// share nothing but the GL context. The bindings the 2D engine may change
// while WebGL holds the GL state are reported to a StateRecorder (the page's
// state guard), which puts them back at each hand-over.
//
// Contexts are found by id (find) through a process-wide registry, so that a
// wrapper object finalized after its context ended deletes its GL object
// without reaching a dead context. Main thread only.
#pragma once

#include <GLES2/gl2.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tarvo/graphics/gles2/PointCoordCorrection.h"
#include "tarvo/graphics/gles2/WebGLMemory.h"
#include "tarvo/graphics/gles2/WebGLResources.h"

namespace tarvo {

class Image;

namespace graphics {
namespace gles2 {

// A GL object as a WebGL context hands it out. name is 0 once the object was
// deleted; owned is false for objects that name another object's GL name
// (getAttachedShaders answers them) and never delete it; context is the id
// of the context that made it.
struct WebGLObject {
  GLuint name = 0;
  bool owned = true;
  uint64_t context = 0;
};

// A uniform location, the GL name of the program it is a location of, and
// the id of the context that answered it.
struct WebGLUniformLocation {
  int32_t location = -1;
  GLuint program = 0;
  uint64_t context = 0;
};

enum class WebGLObjectKind { BUFFER, FRAMEBUFFER, PROGRAM, RENDERBUFFER, SHADER, TEXTURE, VERTEX_ARRAY };

// The source OpenGL ES compiles for a page's shader. WebGL 1 shaders are
// GLSL ES 1.00 and enable only the shading extensions the context offers
// (offers takes a WebGL extension name): a "#version" other than 100 and an
// "#extension" of any other extension get names the compiler does not
// know, so the shader fails to compile, or the extension's functions (dFdx,
// gl_FragDepthEXT...) stay undeclared, as in a browser.
std::string webGLShaderSource(const std::string& source, const std::function<bool(const std::string&)>& offers);

class WebGLContext {
 public:
  // The bindings that a context reports as the page sets them.
  class StateRecorder {
   public:
    virtual ~StateRecorder() = default;
    virtual void recordFramebuffer(GLuint name) = 0;
    virtual void recordRenderbuffer(GLuint name) = 0;
    virtual void recordProgram(GLuint name) = 0;
    virtual void recordArrayBuffer(GLuint name) = 0;
    virtual void recordActiveTexture(GLenum unit) = 0;
    virtual void recordTexture(GLenum target, GLuint name) = 0;
    virtual void recordPixelStore(GLenum name, GLint value) = 0;
    virtual void framebufferDeleted(GLuint name) = 0;
    virtual void renderbufferDeleted(GLuint name) = 0;
    virtual void bufferDeleted(GLuint name) = 0;
    virtual void textureDeleted(GLuint name) = 0;
  };

  WebGLContext();
  // Deletes the stencil companions it made; the objects it handed out are
  // deleted by their holders (releaseObject).
  ~WebGLContext();
  WebGLContext(const WebGLContext&) = delete;
  WebGLContext& operator=(const WebGLContext&) = delete;

  // Distinct for every context of the process.
  uint64_t getId() const { return id; }
  // The live context of id; null once it was destroyed.
  static WebGLContext* find(uint64_t id);

  // Set-up from the GL context current now: the WebGL extensions offered (in
  // offering order) and whether packed depth-stencil storage is there.
  void readExtensions();
  const std::vector<std::string>& getExtensions() const { return extensions; }
  bool offers(const std::string& extension) const;
  bool hasPackedDepthStencil() const { return packedDepthStencil; }
  // Whether DEPTH_STENCIL renderbuffers use packed storage (only where the
  // GL offers it) or the emulated pair.
  void setPackedDepthStencil(bool packed) { packedDepthStencil = packed; }

  // The framebuffer the page's framebuffer 0 stands for, and what the frame
  // clear clears of it (colour, depth, stencil bits; 0 when the page
  // preserves its drawing buffer).
  void setDrawingBuffer(GLuint framebuffer, GLbitfield clearMask);
  GLuint getDrawingBuffer() const { return drawingBuffer; }
  GLbitfield getFrameClearMask() const { return frameClearMask; }
  void setStateRecorder(StateRecorder* recorder) { stateRecorder = recorder; }
  // Where the driver evaluates gl_PointCoord on the drawing buffer, away
  // from the pixel centres (Device::getPointCoordShift; zero for a
  // single-sampled buffer). Where it is not zero, the fragment shaders given
  // afterwards that read gl_PointCoord are corrected by it for the draws
  // into the drawing buffer.
  void setPointCoordShift(const PointCoordShift& shift) { pointCoordShift = shift; }
  const PointCoordShift& getPointCoordShift() const { return pointCoordShift; }
  // The index among the active uniforms of program (a linked GL name) of
  // the hidden uniform of the correction; -1 when it has none.
  GLint hiddenUniformIndex(GLuint program) const;

  // The frame state. drewThisFrame is set by clear and the draws.
  bool hasDrawnThisFrame() const { return drewThisFrame; }
  void setDrawnThisFrame(bool drew) { drewThisFrame = drew; }
  bool isFrameClearPending() const { return frameClearPending; }
  void setFrameClearPending(bool pending) { frameClearPending = pending; }
  // With a frame clear pending: clears the drawing buffer with neutral
  // masks and the frame clear mask, then forgets the clear. The caller puts
  // the page's state back afterwards.
  void clearDrawingBufferIfPending();

  // The page's memory budget, which the context's buffers, textures and
  // renderbuffers are charged to (WebGLMemory); past it their storage calls
  // answer OUT_OF_MEMORY.
  void setMemoryBudget(const util::SPMemoryBudget& budget) { memory.setBudget(budget); }

  // The error queue.
  void synthesizeError(GLenum error);
  GLenum getError();
  // INVALID_ENUM unless known; answers known.
  bool accepts(bool known);

  // Whether object may be used by this context: null and objects of this
  // context may; another context's is INVALID_OPERATION.
  bool usable(const WebGLObject* object);
  bool usable(const WebGLUniformLocation* location);
  // The GL name of object, 0 for null or deleted. Call after usable.
  static GLuint nameOf(const WebGLObject* object) { return object != nullptr ? object->name : 0; }

  // Objects. create answers an object of name 0 when OpenGL ES made none
  // (its error is queued). createShader refuses a type that is not a shader
  // type (INVALID_ENUM).
  WebGLObject create(WebGLObjectKind kind);
  WebGLObject createShader(GLenum type);
  // Deletes the GL object once; a null, deleted or foreign object does
  // nothing (the foreign one queues INVALID_OPERATION).
  void remove(WebGLObjectKind kind, WebGLObject* object);
  // Whether object is a live object of this context that OpenGL ES knows as
  // kind; never an error.
  bool isObject(WebGLObjectKind kind, const WebGLObject* object) const;
  // How many names of kind this context made that are still alive.
  size_t liveCount(WebGLObjectKind kind) const;
  // The holder of object goes (a wrapper finalized, or the page's global
  // context ends): an owned live object is deleted, through its context's
  // bookkeeping when that context still lives.
  static void releaseObject(WebGLObjectKind kind, const WebGLObject& object);

  // Bindings. A null framebuffer binds the drawing buffer.
  void bindBuffer(GLenum target, const WebGLObject* buffer);
  void bindFramebuffer(GLenum target, const WebGLObject* framebuffer);
  void bindRenderbuffer(GLenum target, const WebGLObject* renderbuffer);
  void bindTexture(GLenum target, const WebGLObject* texture);
  void useProgram(const WebGLObject* program);
  // With the vertex array object extension.
  void bindVertexArray(const WebGLObject* vertexArray);
  void activeTexture(GLenum unit);
  void linkProgram(const WebGLObject* program);

  // Buffers. data null with size bytes gives zero-filled storage.
  void bufferData(GLenum target, int64_t size, const void* data, GLenum usage);
  void bufferSubData(GLenum target, int64_t offset, const void* data, int64_t size);

  // Drawing; a draw that would read past a buffer or from client memory is
  // refused with its error and never reaches the driver.
  void clear(GLbitfield mask);
  // A draw of more than SPLIT_VERTICES vertices in a mode that can be cut
  // (points, lines, triangles and their strips) is drawn in pieces, each
  // waited for, that grow while they take little time; once the deadline
  // check answers true the rest of the draw is dropped, so one call cannot
  // hold the page past its time limit. A fan or a loop cannot be cut: one
  // of more than MAX_UNCUT_VERTICES vertices answers OUT_OF_MEMORY.
  void drawArrays(GLenum mode, GLint first, GLsizei count);
  void drawElements(GLenum mode, GLsizei count, GLenum type, int64_t offset);
  static constexpr int64_t SPLIT_VERTICES = 1 << 16;
  static constexpr int64_t MAX_UNCUT_VERTICES = 1 << 24;
  // Whether the page's script has run past its time limit.
  void setDeadlineCheck(const std::function<bool()>& check) { deadlineCheck = check; }
  void vertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                           int64_t offset);

  // Framebuffers and renderbuffers.
  void framebufferRenderbuffer(GLenum target, GLenum attachment, GLenum renderbufferTarget,
                               const WebGLObject* renderbuffer);
  void framebufferTexture2D(GLenum target, GLenum attachment, GLenum textureTarget, const WebGLObject* texture,
                            GLint level);
  void renderbufferStorage(GLenum target, GLenum format, GLsizei width, GLsizei height);
  // The stencil companion of an emulated DEPTH_STENCIL renderbuffer; 0 when
  // it has none.
  GLuint stencilCompanion(GLuint renderbuffer) const { return resources.stencilCompanion(renderbuffer); }

  // Pixels. pixelStorei takes the two alignments and the three WebGL unpack
  // settings.
  void pixelStorei(GLenum name, GLint value);
  bool isUnpackFlipY() const { return unpackFlipY; }
  bool isUnpackPremultiplyAlpha() const { return unpackPremultiplyAlpha; }
  // From an array of byteLength bytes (data null: uninitialised storage for
  // texImage2D, refused for texSubImage2D).
  void texImage2D(GLenum target, GLint level, GLenum internalFormat, GLsizei width, GLsizei height, GLint border,
                  GLenum format, GLenum type, const void* data, int64_t byteLength);
  void texSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                     GLenum type, const void* data, int64_t byteLength);
  // Whether a texture of the page is bound for an image upload to target
  // (a target that is neither 2D nor a cube face answers true: OpenGL ES
  // refuses it).
  bool textureBoundFor(GLenum target) const;
  // From the pixels of an image, canvas or ImageData, converted in place
  // (image is the caller's private copy) to RGB or RGBA bytes with the
  // unpack settings applied. Answers false when target is no image target
  // (INVALID_ENUM queued).
  bool texImage2D(GLenum target, GLint level, GLenum format, Image& image);
  bool texSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLenum format, Image& image);
  void readPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* data,
                  int64_t byteLength);
  void copyTexImage2D(GLenum target, GLint level, GLenum internalFormat, GLint x, GLint y, GLsizei width,
                      GLsizei height, GLint border);
  void copyTexSubImage2D(GLenum target, GLint level, GLint xOffset, GLint yOffset, GLint x, GLint y, GLsizei width,
                         GLsizei height);

  // State. An enum outside WebGL 1 is INVALID_ENUM and changes nothing.
  void blendColor(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha);
  void blendEquation(GLenum mode);
  void blendEquationSeparate(GLenum modeRGB, GLenum modeAlpha);
  // A constant colour factor with a constant alpha factor is
  // INVALID_OPERATION.
  void blendFunc(GLenum source, GLenum destination);
  void blendFuncSeparate(GLenum sourceRGB, GLenum destinationRGB, GLenum sourceAlpha, GLenum destinationAlpha);
  void clearColor(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha);
  void clearDepth(GLfloat depth);
  void clearStencil(GLint stencil);
  void colorMask(GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha);
  void cullFace(GLenum face);
  void depthFunc(GLenum function);
  void depthMask(GLboolean write);
  void depthRange(GLfloat nearValue, GLfloat farValue);
  void enable(GLenum capability);
  void disable(GLenum capability);
  bool isEnabled(GLenum capability);
  void frontFace(GLenum mode);
  void hint(GLenum target, GLenum mode);
  void lineWidth(GLfloat width);
  void polygonOffset(GLfloat factor, GLfloat units);
  void sampleCoverage(GLfloat value, GLboolean invert);
  void scissor(GLint x, GLint y, GLsizei width, GLsizei height);
  void stencilFunc(GLenum function, GLint reference, GLuint mask);
  void stencilFuncSeparate(GLenum face, GLenum function, GLint reference, GLuint mask);
  void stencilMask(GLuint mask);
  void stencilMaskSeparate(GLenum face, GLuint mask);
  void stencilOp(GLenum fail, GLenum depthFail, GLenum pass);
  void stencilOpSeparate(GLenum face, GLenum fail, GLenum depthFail, GLenum pass);
  void viewport(GLint x, GLint y, GLsizei width, GLsizei height);
  void texParameteri(GLenum target, GLenum name, GLint value);
  void texParameterf(GLenum target, GLenum name, GLfloat value);
  void generateMipmap(GLenum target);
  void finish();
  void flush();
  // 0 for a target other than FRAMEBUFFER (INVALID_ENUM).
  GLenum checkFramebufferStatus(GLenum target);

  // Vertex attributes. vertexAttrib sets size components (1 to 4) from
  // values, of which count are given: fewer than size is INVALID_VALUE.
  void enableVertexAttribArray(GLuint index);
  void disableVertexAttribArray(GLuint index);
  void vertexAttrib(GLuint index, uint32_t size, const GLfloat* values, uint32_t count);

  // Shaders and programs. A foreign object is INVALID_OPERATION; a null or
  // deleted one reaches OpenGL ES as name 0, which refuses it.
  void shaderSource(const WebGLObject* shader, const std::string& source);
  // Logs the compiler's log when compiling fails.
  void compileShader(const WebGLObject* shader);
  std::string getShaderSource(const WebGLObject* shader);
  std::string getShaderInfoLog(const WebGLObject* shader);
  std::string getProgramInfoLog(const WebGLObject* program);
  void attachShader(const WebGLObject* program, const WebGLObject* shader);
  void detachShader(const WebGLObject* program, const WebGLObject* shader);
  void validateProgram(const WebGLObject* program);
  void bindAttribLocation(const WebGLObject* program, GLuint index, const std::string& name);
  // -1 for a foreign program.
  GLint getAttribLocation(const WebGLObject* program, const std::string& name);
  // A location of no uniform (or a foreign program) answers location -1.
  WebGLUniformLocation getUniformLocation(const WebGLObject* program, const std::string& name);

  // Uniforms. A null location does nothing; a foreign one is
  // INVALID_OPERATION. uniformf and uniformi set size (1 to 4) values; the
  // vector forms take count values, a whole number of items of perItem
  // (else INVALID_VALUE); the matrix form takes columns x columns a matrix.
  void uniformf(const WebGLUniformLocation* location, uint32_t size, const GLfloat* values);
  void uniformi(const WebGLUniformLocation* location, uint32_t size, const GLint* values);
  void uniformfv(const WebGLUniformLocation* location, uint32_t perItem, const GLfloat* values, uint32_t count);
  void uniformiv(const WebGLUniformLocation* location, uint32_t perItem, const GLint* values, uint32_t count);
  void uniformMatrixfv(const WebGLUniformLocation* location, uint32_t columns, GLboolean transpose,
                       const GLfloat* values, uint32_t count);

  // Compressed uploads, in the formats of the offered extensions.
  void compressedTexImage2D(GLenum target, GLint level, GLenum format, GLsizei width, GLsizei height, GLint border,
                            const void* data, int64_t byteLength);
  void compressedTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height,
                               GLenum format, const void* data, int64_t byteLength);

  // The buffers, programs and companions this context knows.
  WebGLResources& getResources() { return resources; }
  // Forgets what the context knows of its objects and deletes its stencil
  // companions: the page's global context ended and took the objects.
  void reset();

 private:
  // Whether a vector or matrix uniform call goes ahead: false for a null or
  // unusable location, and INVALID_VALUE unless count is a whole number of
  // items of perItem values; items is that number.
  bool uniformItems(const WebGLUniformLocation* location, uint32_t perItem, uint32_t count, GLsizei& items);
  // Converts an image for an upload of format; answers the format to
  // upload with.
  GLenum convertForUpload(Image& image, GLenum requested) const;
  // The pixels of an array upload with the unpack settings applied; data
  // itself when none applies.
  const void* unpackPixels(const void* data, GLsizei width, GLsizei height, GLenum format, GLenum type,
                           int64_t byteSize, std::vector<uint8_t>& scratch) const;
  bool checkUploadSize(GLsizei width, GLsizei height, GLenum format, GLenum type, const void* data, int64_t byteLength,
                       int64_t& needed);
  bool pageTextureBound(GLenum target);
  // Moves OpenGL ES's pending error to the page's queue, so that the error
  // of the next call can be told apart.
  void queueGLError();
  // After a call: whether OpenGL ES took it; its error is queued when not.
  bool glAccepted();
  // Whether a sub-image region lies within the level it writes to (else
  // the WebGL error is queued).
  bool regionWithinLevel(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height);
  // Whether a read region has a non-negative size and an end within 32-bit
  // integers (else INVALID_VALUE is queued).
  bool readRegionFits(GLint x, GLint y, GLsizei width, GLsizei height);
  void forget(WebGLObjectKind kind, GLuint name);
  static void deleteGLObject(WebGLObjectKind kind, GLuint name);

  const uint64_t id;
  WebGLResources resources;
  WebGLMemory memory;
  std::function<bool()> deadlineCheck;
  // Draws count vertices from first through draw(first, count) as the
  // comment of drawArrays says; false when the draw was refused.
  bool drawInPieces(GLenum mode, int64_t first, int64_t count, const std::function<void(int64_t, int64_t)>& draw);
  // Charges bytes of an image of the texture bound to target; false (with
  // OUT_OF_MEMORY) when the budget refuses. Sizes OpenGL ES refuses itself
  // charge nothing.
  bool chargeTextureImage(GLenum target, GLint level, GLsizei width, GLsizei height, uint64_t bytes);
  // Before a draw: the hidden uniform of the current program (when it has
  // one) set to the shift of the framebuffer drawn into.
  void applyPointCoordShift();
  // Whether a shader attached to program was given with the correction.
  bool hasCorrectedShader(GLuint program) const;
  std::vector<GLenum> errors;
  std::vector<std::string> extensions;
  // Live names made, per kind (indexed by WebGLObjectKind).
  std::unordered_set<GLuint> live[7];
  // The source each live shader was last given, as the page gave it.
  std::unordered_map<GLuint, std::string> shaderSources;
  std::unordered_set<GLuint> fragmentShaders;
  // The shaders whose last source was given to OpenGL ES corrected.
  std::unordered_set<GLuint> correctedShaders;
  PointCoordShift pointCoordShift;
  // The linked programs that have the hidden uniform: its location, its
  // index among the active uniforms and the value it was last given.
  struct ShiftUniform {
    GLint location = -1;
    GLint index = -1;
    bool set = false;
    PointCoordShift value;
  };
  std::unordered_map<GLuint, ShiftUniform> shiftUniforms;
  StateRecorder* stateRecorder = nullptr;
  GLuint drawingBuffer = 0;
  GLbitfield frameClearMask = 0;
  bool packedDepthStencil = false;
  bool unpackFlipY = false;
  bool unpackPremultiplyAlpha = false;
  bool drewThisFrame = false;
  bool frameClearPending = false;
};

}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo
