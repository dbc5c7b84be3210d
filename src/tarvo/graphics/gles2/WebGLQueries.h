// The queries of a WebGL context, answered in plain C++ values.
//
// Each query decides which names WebGL 1 (and the extensions the context
// offers) knows, asks OpenGL ES only for those, and gives the answer the
// kind a page sees for that name: a boolean, a number, a string, a typed
// array of floats, integers or 0/1 bytes, an array of booleans, or null. A
// name outside WebGL 1 queues INVALID_ENUM and answers null without a call
// to OpenGL ES; an object of another context queues INVALID_OPERATION and
// answers null. The values WebGL adds to OpenGL ES (the unpack settings,
// the colour-space conversion) come from the context, not from the driver.
// The script binding only turns these answers into JavaScript values.
//
// It also reads a canvas's drawing back (readDrawingBuffer), for uploads
// from a canvas and for drawing a WebGL canvas with the 2D engine.
//
// A view over one WebGLContext, made per call; it keeps nothing. Main
// thread only, with the OpenGL ES context current.
#pragma once

#include <GLES2/gl2.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tarvo/graphics/gles2/WebGLContext.h"

namespace tarvo {

class Image;

namespace graphics {
namespace gles2 {

// One answer of a query. number holds NUMBER, and BOOLEAN as 0 or 1; text
// holds STRING; elements hold the arrays' items (0 or 1 for the byte and
// boolean arrays).
struct WebGLValue {
  enum class Kind {
    NONE,  // null
    UNDEFINED,
    BOOLEAN,
    NUMBER,
    STRING,
    FLOAT32_ARRAY,
    INT32_ARRAY,
    // 0 or 1 a byte.
    UINT8_ARRAY,
    // An array of booleans.
    BOOLEAN_ARRAY
  };

  Kind kind = Kind::NONE;
  double number = 0;
  std::string text;
  std::vector<double> elements;

  static WebGLValue null() { return WebGLValue(); }
  static WebGLValue undefined();
  static WebGLValue boolean(bool value);
  static WebGLValue of(double value);
  static WebGLValue string(const std::string& value);
  static WebGLValue floats(const GLfloat* values, size_t count);
  static WebGLValue ints(const GLint* values, size_t count);
  // Each value as 0 or 1, in a byte array (UINT8_ARRAY) or as booleans.
  static WebGLValue bytes(const GLboolean* values, size_t count);
  static WebGLValue booleans(const GLint* values, size_t count);

  bool isNull() const { return kind == Kind::NONE; }
};

// What getActiveAttrib and getActiveUniform answer.
struct WebGLActiveInfo {
  GLint size = 0;
  GLenum type = 0;
  std::string name;
};

// What getShaderPrecisionFormat answers.
struct WebGLPrecisionFormat {
  GLint rangeMin = 0;
  GLint rangeMax = 0;
  GLint precision = 0;
};

// What the drawing buffer has, asked of OpenGL ES, rather than what the
// page asked for, so a page never relies on antialiasing or a stencil that
// is not there.
struct WebGLDrawingBufferAttributes {
  bool alpha = false;
  bool antialias = false;
  bool depth = false;
  bool stencil = false;
  bool preserveDrawingBuffer = false;
};

class WebGLQueries {
 public:
  explicit WebGLQueries(WebGLContext& context) : context(context) {}

  // By name: see the table in the source for the kind of each.
  WebGLValue getParameter(GLenum name);
  // Numbers, or null with INVALID_ENUM.
  WebGLValue getBufferParameter(GLenum target, GLenum name);
  // For a DEPTH_STENCIL renderbuffer the format is DEPTH_STENCIL and the
  // stencil size that of its stencil storage, packed or emulated.
  WebGLValue getRenderbufferParameter(GLenum target, GLenum name);
  WebGLValue getTexParameter(GLenum target, GLenum name);
  WebGLValue getFramebufferAttachmentParameter(GLenum target, GLenum attachment, GLenum name);
  // Booleans for the status names, numbers otherwise. A null or deleted
  // object reaches OpenGL ES as name 0, which refuses it (false or 0).
  WebGLValue getProgramParameter(const WebGLObject* program, GLenum name);
  WebGLValue getShaderParameter(const WebGLObject* shader, GLenum name);
  // CURRENT_VERTEX_ATTRIB: four floats; any other name one number. An
  // index past MAX_VERTEX_ATTRIBS is null with INVALID_VALUE.
  WebGLValue getVertexAttrib(GLuint index, GLenum name);
  // 0 with INVALID_ENUM for a name other than VERTEX_ATTRIB_ARRAY_POINTER,
  // and with INVALID_VALUE for an index past MAX_VERTEX_ATTRIBS.
  int64_t getVertexAttribOffset(GLuint index, GLenum name);
  // The value of the uniform at location of program, by its type; null
  // for a null or deleted program, and with INVALID_OPERATION for a
  // location of another program. A null location stands for location 0.
  WebGLValue getUniform(const WebGLObject* program, const WebGLUniformLocation* location);
  // False (null for the page) for an index past the active count, with
  // INVALID_VALUE, and for an object of another context.
  bool getActiveAttrib(const WebGLObject* program, GLuint index, WebGLActiveInfo& info);
  bool getActiveUniform(const WebGLObject* program, GLuint index, WebGLActiveInfo& info);
  // The shaders attached to program, as objects that do not own their
  // names (the page's own shader objects do). False for an object of
  // another context.
  bool getAttachedShaders(const WebGLObject* program, std::vector<WebGLObject>& shaders);
  bool getShaderPrecisionFormat(GLenum shaderType, GLenum precisionType, WebGLPrecisionFormat& format);
  // The drawing buffer framebuffer's bits; the binding the page had stays.
  WebGLDrawingBufferAttributes getContextAttributes(GLuint framebuffer, bool preserveDrawingBuffer);
  // The shader's source, the shader's or the program's log; null for an
  // object of another context.
  WebGLValue getShaderSource(const WebGLObject* shader);
  WebGLValue getShaderInfoLog(const WebGLObject* shader);
  WebGLValue getProgramInfoLog(const WebGLObject* program);

  // The colour of framebuffer (width x height at its origin) as
  // premultiplied RGBA rows in OpenGL ES's order, bottom row first, read
  // through the screen's resolve buffer where framebuffer is the
  // multisampled screen. Null for an empty or oversized size and when
  // OpenGL ES refused the read. The framebuffer binding and the pack
  // alignment are left as they were.
  static std::shared_ptr<Image> readDrawingBuffer(GLuint framebuffer, int32_t width, int32_t height);

 private:
  bool activeInfo(const WebGLObject* program, GLuint index, bool attribute, WebGLActiveInfo& info);
  // The compressed formats the context takes, of those OpenGL ES lists.
  std::vector<GLint> compressedFormats();

  WebGLContext& context;
};

}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo
