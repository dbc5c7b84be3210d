// What the WebGL function files share: the calling convention, argument
// conversions and the table of functions. Included by the binding's own
// sources only.
#pragma once

#include <GLES2/gl2.h>
#include <JavaScriptCore/JavaScript.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "tarvo/graphics/gles2/WebGLEnums.h"
#include "tarvo/graphics/gles2/WebGLQueries.h"
#include "tarvo/js/core/JSWebGLObjects.h"
#include "tarvo/js/core/JSWebGLRenderingContext.h"
#include "tarvo/js/utils/JSBinding.h"
#include "tarvo/js/utils/JSUtilities.h"

namespace tarvo {
namespace js {
namespace core {
namespace webgl {

using namespace graphics::gles2::webgl;

// The shared calling convention, its errors and the integer conversions.
using utils::Arity;
using utils::BindingError;
using utils::toInt32;
using utils::toUint32;

// One call of a WebGL function.
struct Call {
  JSContextRef ctx;
  JSObjectRef thisObject;
  size_t argc;
  const JSValueRef* argv;
  WebGLRenderingContext* record;
  // The function's name, for the messages of its TypeErrors.
  const char* name;

  JSValueRef arg(size_t i) const { return i < argc ? argv[i] : JSValueMakeUndefined(ctx); }
  double number(size_t i) const { return i < argc ? utils::JSUtilities::ValueToNumber(ctx, argv[i], 0) : 0; }
  GLuint u(size_t i) const { return toUint32(number(i)); }
  GLint i(size_t i) const { return toInt32(number(i)); }
  int64_t i64(size_t i) const { return utils::clampToInt64(number(i)); }
  GLfloat f(size_t i) const { return static_cast<GLfloat>(number(i)); }
  GLboolean b(size_t i) const { return i < argc && JSValueToBoolean(ctx, argv[i]) ? GL_TRUE : GL_FALSE; }
  std::string s(size_t i) const { return utils::JSUtilities::ValueToString(ctx, arg(i)); }
  bool isNullish(size_t i) const {
    return i >= argc || JSValueIsNull(ctx, argv[i]) || JSValueIsUndefined(ctx, argv[i]);
  }
  // The wrapper's object, of this context or another (the native context
  // refuses the other's); null for null and undefined. Any other value, an
  // object of another kind included, raises a TypeError.
  template <class Expected>
  WebGLName* held(size_t i) const {
    return webGLArgument<Expected>(ctx, name, i, argc, argv);
  }
  graphics::gles2::WebGLContext& gl() const { return record->gl; }
  graphics::gles2::WebGLQueries queries() const { return graphics::gles2::WebGLQueries(record->gl); }
  void error(GLenum code) const { record->synthesizeError(code); }
  // Whether an enum argument is one WebGL 1 accepts; records INVALID_ENUM
  // when it is not, and the caller then leaves OpenGL ES alone.
  bool accepts(bool known) const {
    if (!known) error(GL_INVALID_ENUM);
    return known;
  }
  JSValueRef boolean(bool value) const { return JSValueMakeBoolean(ctx, value); }
};

// A numeric array argument: a Float32Array (for float) or Int32Array (for
// int) in place, or a plain array copied with the engine's full number
// conversion. BindingError "Invalid Typed Array Or Sequence" otherwise.
template <class T>
class TypedArrayOrSequence {
 public:
  static std::shared_ptr<TypedArrayOrSequence<T>> FromJSValue(JSContextRef ctx, JSValueRef value);
  ~TypedArrayOrSequence() {
    if (owned) delete[] data;
  }
  // count / perItem; false when count is not a multiple of perItem.
  bool getArrayCount(uint32_t perItem, GLsizei& items) const {
    if (perItem == 0 || count % perItem != 0) return false;
    items = static_cast<GLsizei>(count / perItem);
    return true;
  }

  T* data = nullptr;
  uint32_t count = 0;
  bool owned = false;
};

// The bytes of a typed array, DataView or ArrayBuffer. BindingError
// "Invalid ArrayBuffer, not and object." for a non-object and "Invalid
// ArrayBuffer" for another object.
void getArrayBufferBytes(JSContextRef ctx, JSValueRef value, void*& data, int64_t& byteLength);

typedef JSValueRef (*Function)(Call& call);

// A query's answer as the JavaScript value of its kind: null, undefined, a
// boolean, a number, a string, a new Float32Array, Int32Array or Uint8Array,
// or an array of booleans.
JSValueRef toJSValue(JSContextRef ctx, const graphics::gles2::WebGLValue& value);

// The shared checked entry (utils::invoke) for a WebGL function: a `this`
// that is no live context does nothing; before the function runs, the GL
// state is taken from the 2D renderer when needed. (An object of another
// context is refused by the native context, with INVALID_OPERATION.)
// recordOf finds the live context of `this` (by default `this` is the
// context itself; an extension's functions find the context that made the
// extension object); nothing is what the call answers when it does nothing.
JSValueRef invoke(const char* name, size_t minimum, Arity arity, Function function, JSContextRef ctx,
                  JSObjectRef thisObject, size_t argc, const JSValueRef argv[], JSValueRef* exception,
                  utils::RecordLookup<WebGLRenderingContext> recordOf = nullptr,
                  utils::Nothing nothing = JSValueMakeUndefined);

// The 136 functions in the class table's order: name, minimum count, rule.
#define VREK_WEBGL_FUNCTIONS(X)                       \
  X(activeTexture, 1, NOT_ENOUGH)                     \
  X(uniform4i, 5, NOT_ENOUGH)                         \
  X(isProgram, 1, NOT_ENOUGH)                         \
  X(stencilMaskSeparate, 2, NOT_ENOUGH)               \
  X(checkFramebufferStatus, 1, NOT_ENOUGH)            \
  X(uniform4f, 5, NOT_ENOUGH)                         \
  X(pixelStorei, 2, NOT_ENOUGH)                       \
  X(getProgramParameter, 2, NOT_ENOUGH)               \
  X(uniformMatrix3fv, 3, SILENT)                      \
  X(hint, 2, NOT_ENOUGH)                              \
  X(isEnabled, 1, NOT_ENOUGH)                         \
  X(vertexAttrib1fv, 2, SILENT)                       \
  X(validateProgram, 1, NOT_ENOUGH)                   \
  X(attachShader, 2, NOT_ENOUGH)                      \
  X(getExtension, 1, NOT_ENOUGH)                      \
  X(createFramebuffer, 0, NOT_ENOUGH)                 \
  X(frontFace, 1, NOT_ENOUGH)                         \
  X(deleteFramebuffer, 1, NOT_ENOUGH)                 \
  X(uniform3i, 4, NOT_ENOUGH)                         \
  X(depthFunc, 1, NOT_ENOUGH)                         \
  X(isRenderbuffer, 1, NOT_ENOUGH)                    \
  X(disable, 1, NOT_ENOUGH)                           \
  X(uniform1iv, 2, SILENT)                            \
  X(copyTexImage2D, 8, NOT_ENOUGH)                    \
  X(clearDepth, 1, NOT_ENOUGH)                        \
  X(getShaderParameter, 2, NOT_ENOUGH)                \
  X(generateMipmap, 1, NOT_ENOUGH)                    \
  X(disableVertexAttribArray, 1, NOT_ENOUGH)          \
  X(getContextAttributes, 0, NOT_ENOUGH)              \
  X(bufferData, 3, SILENT)                            \
  X(compileShader, 1, NOT_ENOUGH)                     \
  X(getTexParameter, 2, NOT_ENOUGH)                   \
  X(isTexture, 1, NOT_ENOUGH)                         \
  X(blendColor, 4, NOT_ENOUGH)                        \
  X(vertexAttrib3fv, 2, SILENT)                       \
  X(readPixels, 7, NOT_ENOUGH)                        \
  X(finish, 0, NOT_ENOUGH)                            \
  X(enableVertexAttribArray, 1, NOT_ENOUGH)           \
  X(flush, 0, NOT_ENOUGH)                             \
  X(getBufferParameter, 2, NOT_ENOUGH)                \
  X(createProgram, 0, NOT_ENOUGH)                     \
  X(uniform4iv, 2, SILENT)                            \
  X(uniform3iv, 2, SILENT)                            \
  X(drawArrays, 3, NOT_ENOUGH)                        \
  X(getParameter, 1, NOT_ENOUGH)                      \
  X(linkProgram, 1, NOT_ENOUGH)                       \
  X(framebufferTexture2D, 5, NOT_ENOUGH)              \
  X(isBuffer, 1, NOT_ENOUGH)                          \
  X(createTexture, 0, NOT_ENOUGH)                     \
  X(vertexAttrib4f, 5, NOT_ENOUGH)                    \
  X(texImage2D, 0, NOT_ENOUGH)                        \
  X(createShader, 1, NOT_ENOUGH)                      \
  X(getShaderPrecisionFormat, 2, NOT_ENOUGH)          \
  X(isContextLost, 0, NOT_ENOUGH)                     \
  X(bindRenderbuffer, 2, NOT_ENOUGH)                  \
  X(getSupportedExtensions, 0, NOT_ENOUGH)            \
  X(uniform2iv, 2, SILENT)                            \
  X(deleteShader, 1, NOT_ENOUGH)                      \
  X(getShaderInfoLog, 1, NOT_ENOUGH)                  \
  X(renderbufferStorage, 4, NOT_ENOUGH)               \
  X(uniform4fv, 2, SILENT)                            \
  X(lineWidth, 1, NOT_ENOUGH)                         \
  X(copyTexSubImage2D, 8, NOT_ENOUGH)                 \
  X(texSubImage2D, 0, NOT_ENOUGH)                     \
  X(getActiveAttrib, 2, NOT_ENOUGH)                   \
  X(uniformMatrix2fv, 3, SILENT)                      \
  X(getProgramInfoLog, 1, NOT_ENOUGH)                 \
  X(blendFuncSeparate, 4, NOT_ENOUGH)                 \
  X(stencilFuncSeparate, 4, NOT_ENOUGH)               \
  X(stencilOpSeparate, 4, NOT_ENOUGH)                 \
  X(vertexAttrib4fv, 2, SILENT)                       \
  X(blendEquation, 1, NOT_ENOUGH)                     \
  X(stencilFunc, 3, NOT_ENOUGH)                       \
  X(getError, 0, NOT_ENOUGH)                          \
  X(colorMask, 4, NOT_ENOUGH)                         \
  X(getActiveUniform, 2, NOT_ENOUGH)                  \
  X(vertexAttrib3f, 4, NOT_ENOUGH)                    \
  X(polygonOffset, 2, NOT_ENOUGH)                     \
  X(createRenderbuffer, 0, NOT_ENOUGH)                \
  X(bufferSubData, 3, SILENT)                         \
  X(stencilMask, 1, NOT_ENOUGH)                       \
  X(enable, 1, NOT_ENOUGH)                            \
  X(depthMask, 1, NOT_ENOUGH)                         \
  X(isShader, 1, NOT_ENOUGH)                          \
  X(bindFramebuffer, 2, NOT_ENOUGH)                   \
  X(stencilOp, 3, NOT_ENOUGH)                         \
  X(uniform2fv, 2, SILENT)                            \
  X(createBuffer, 0, NOT_ENOUGH)                      \
  X(uniform2i, 3, NOT_ENOUGH)                         \
  X(getAttachedShaders, 1, NOT_ENOUGH)                \
  X(useProgram, 1, NOT_ENOUGH)                        \
  X(viewport, 4, NOT_ENOUGH)                          \
  X(bindBuffer, 2, NOT_ENOUGH)                        \
  X(vertexAttribPointer, 6, NOT_ENOUGH)               \
  X(getAttribLocation, 2, NOT_ENOUGH)                 \
  X(getVertexAttrib, 2, NOT_ENOUGH)                   \
  X(uniformMatrix4fv, 3, SILENT)                      \
  X(vertexAttrib2f, 3, NOT_ENOUGH)                    \
  X(cullFace, 1, NOT_ENOUGH)                          \
  X(compressedTexSubImage2D, 8, NOT_ENOUGH)           \
  X(deleteRenderbuffer, 1, NOT_ENOUGH)                \
  X(vertexAttrib2fv, 2, SILENT)                       \
  X(clearStencil, 1, NOT_ENOUGH)                      \
  X(vertexAttrib1f, 2, NOT_ENOUGH)                    \
  X(getRenderbufferParameter, 2, NOT_ENOUGH)          \
  X(getFramebufferAttachmentParameter, 3, NOT_ENOUGH) \
  X(deleteBuffer, 1, NOT_ENOUGH)                      \
  X(uniform1fv, 2, SILENT)                            \
  X(uniform1f, 2, NOT_ENOUGH)                         \
  X(getShaderSource, 1, NOT_ENOUGH)                   \
  X(getUniform, 2, NOT_ENOUGH)                        \
  X(clearColor, 4, NOT_ENOUGH)                        \
  X(depthRange, 2, NOT_ENOUGH)                        \
  X(uniform2f, 3, NOT_ENOUGH)                         \
  X(deleteProgram, 1, NOT_ENOUGH)                     \
  X(blendEquationSeparate, 2, NOT_ENOUGH)             \
  X(detachShader, 2, NOT_ENOUGH)                      \
  X(uniform3fv, 2, SILENT)                            \
  X(sampleCoverage, 2, NOT_ENOUGH)                    \
  X(blendFunc, 2, NOT_ENOUGH)                         \
  X(deleteTexture, 1, NOT_ENOUGH)                     \
  X(drawElements, 4, NOT_ENOUGH)                      \
  X(compressedTexImage2D, 7, NOT_ENOUGH)              \
  X(texParameteri, 3, NOT_ENOUGH)                     \
  X(getUniformLocation, 2, NOT_ENOUGH)                \
  X(uniform3f, 4, NOT_ENOUGH)                         \
  X(shaderSource, 2, NOT_ENOUGH)                      \
  X(bindAttribLocation, 3, NOT_ENOUGH)                \
  X(clear, 1, NOT_ENOUGH)                             \
  X(getVertexAttribOffset, 2, NOT_ENOUGH)             \
  X(scissor, 4, NOT_ENOUGH)                           \
  X(isFramebuffer, 1, NOT_ENOUGH)                     \
  X(texParameterf, 3, NOT_ENOUGH)                     \
  X(framebufferRenderbuffer, 4, NOT_ENOUGH)           \
  X(bindTexture, 2, NOT_ENOUGH)                       \
  X(uniform1i, 2, NOT_ENOUGH)

#define VREK_WEBGL_DECLARE(name, minimum, arity) JSValueRef name(Call& call);
VREK_WEBGL_FUNCTIONS(VREK_WEBGL_DECLARE)
#undef VREK_WEBGL_DECLARE

// The constants of the context, in the interface's order.
struct Constant {
  const char* name;
  uint32_t value;
};
extern const Constant CONSTANTS[];
extern const size_t CONSTANT_COUNT;
// Sets every constant as a number property of object.
void setConstants(JSContextRef ctx, JSObjectRef object);

// Fills the record's table of extension objects from the extensions its
// native context offers.
void buildExtensionTable(WebGLRenderingContext& record);

}  // namespace webgl
}  // namespace core
}  // namespace js
}  // namespace tarvo
