// The WebGL functions that set state, draw, and make, bind and feed GL
// objects. Each converts its arguments and calls OpenGL ES; what WebGL adds
// is written out where it happens: wrapper objects, refused out-of-range
// draws and uploads (WebGL errors for getError), and the drawing buffer in
// place of framebuffer 0.
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <GLES3/gl3.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/JSTypedArrayFunctions.h"
#include "tarvo/Log.h"
#include "tarvo/PixelConversion.h"
#include "tarvo/js/JSTypedArrayWrapper.h"
#include "tarvo/Image.h"
#include "tarvo/js/WebKitContext.h"
#include "tarvo/js/WebKitTexture.h"
#include "tarvo/js/core/JSImage.h"
#include "tarvo/js/core/JSImageData.h"
#include "tarvo/js/core/JSWebGLBinding.h"
#include "tarvo/js/core/WebGLResources.h"
#include "tarvo/js/core/WebGLStateDefender.h"
#include "tarvo/net/LoadLimits.h"
#include "tarvo/util/ScreenCapturer.h"

namespace tarvo {
namespace js {
namespace core {
namespace webgl {

// Argument helpers.

template <class T>
std::shared_ptr<TypedArrayOrSequence<T>> TypedArrayOrSequence<T>::FromJSValue(JSContextRef ctx, JSValueRef value) {
  if (value == nullptr || !JSValueIsObject(ctx, value)) throw BindingError("Invalid Typed Array Or Sequence");
  JSObjectRef object = JSValueToObject(ctx, value, nullptr);
  auto result = std::make_shared<TypedArrayOrSequence<T>>();
  uint32_t byteLength = 0;
  void* data = nullptr;
  const bool inPlace = std::is_same<T, float>::value ? JSTypedArrayGetFloat32Bytes(ctx, object, &byteLength, &data)
                                                     : JSTypedArrayGetInt32Bytes(ctx, object, &byteLength, &data);
  if (inPlace) {
    result->data = static_cast<T*>(data);
    result->count = data != nullptr ? byteLength / sizeof(T) : 0;
    return result;
  }
  if (!JSArrayIsArray(ctx, object)) throw BindingError("Invalid Typed Array Or Sequence");
  const uint32_t count = JSArrayGetLength(ctx, object);
  // A sparse array may claim billions of elements it does not hold.
  if (static_cast<uint64_t>(count) * sizeof(T) > net::LoadLimits::maxArrayCopyBytes()) {
    throw BindingError("Invalid Typed Array Or Sequence: the array is too long to copy");
  }
  result->data = new T[count == 0 ? 1 : count];
  result->owned = true;
  result->count = count;
  for (uint32_t i = 0; i < count; ++i) {
    const double number = JSValueToNumber(ctx, JSObjectGetPropertyAtIndex(ctx, object, i, nullptr), nullptr);
    result->data[i] = std::is_same<T, float>::value ? static_cast<T>(number) : static_cast<T>(toInt32(number));
  }
  return result;
}

template class TypedArrayOrSequence<float>;
template class TypedArrayOrSequence<int>;

void getArrayBufferBytes(JSContextRef ctx, JSValueRef value, void*& data, int64_t& byteLength) {
  if (value == nullptr || !JSValueIsObject(ctx, value)) throw BindingError("Invalid ArrayBuffer, not and object.");
  uint32_t length = 0;
  void* bytes = nullptr;
  if (!JSTypedArrayGetBytes(ctx, JSValueToObject(ctx, value, nullptr), &length, &bytes)) {
    throw BindingError("Invalid ArrayBuffer");
  }
  data = bytes;
  // A detached buffer has no bytes at all.
  byteLength = bytes != nullptr ? length : 0;
}

namespace {

JSValueRef undefined(const Call& call) { return JSValueMakeUndefined(call.ctx); }

// The location held by a WebGLUniformLocation; false for anything else.
// ForeignObject for a location of another context.
bool uniformLocation(const Call& call, size_t index, GLint& location) {
  WebGLLocation held;
  if (index >= call.argc || !JSWebGLUniformLocation::valueOf(call.ctx, call.argv[index], held)) return false;
  if (held.context != call.record->id) throw ForeignObject();
  location = held.location;
  return true;
}

template <class T>
std::shared_ptr<TypedArrayOrSequence<T>> arrayArgument(const Call& call, size_t index) {
  return TypedArrayOrSequence<T>::FromJSValue(call.ctx, call.arg(index));
}

void setNumber(JSContextRef ctx, JSObjectRef object, const char* name, double value) {
  utils::JSUtilities::SetPropertyAsJSValue(ctx, object, name, JSValueMakeNumber(ctx, value), false);
}

// texParameteri and texParameterf: the target, the parameter and, for the
// parameters that take an enum, the value.
bool textureParameterAccepted(const Call& call) {
  return call.accepts(isTextureBindTarget(call.u(0)) && isTextureParameter(*call.record, call.u(1)) &&
                      isTextureParameterValue(call.u(1), call.i(2)));
}

// A constant colour factor with a constant alpha factor is
// INVALID_OPERATION in WebGL.
bool constantFactorsCompatible(const Call& call, GLenum source, GLenum destination) {
  auto colour = [](GLenum f) { return f == GL_CONSTANT_COLOR || f == GL_ONE_MINUS_CONSTANT_COLOR; };
  auto alpha = [](GLenum f) { return f == GL_CONSTANT_ALPHA || f == GL_ONE_MINUS_CONSTANT_ALPHA; };
  if ((colour(source) && alpha(destination)) || (alpha(source) && colour(destination))) {
    call.error(GL_INVALID_OPERATION);
    return false;
  }
  return true;
}

}  // namespace

// Family 1: state setters.

JSValueRef activeTexture(Call& call) {
  glActiveTexture(call.u(0));
  WebGLStateDefender::getInstance().recordActiveTexture(call.u(0));
  return undefined(call);
}
JSValueRef blendColor(Call& call) {
  glBlendColor(call.f(0), call.f(1), call.f(2), call.f(3));
  return undefined(call);
}
JSValueRef blendEquation(Call& call) {
  if (!call.accepts(isBlendEquation(call.u(0)))) return undefined(call);
  glBlendEquation(call.u(0));
  return undefined(call);
}
JSValueRef blendEquationSeparate(Call& call) {
  if (!call.accepts(isBlendEquation(call.u(0)) && isBlendEquation(call.u(1)))) return undefined(call);
  glBlendEquationSeparate(call.u(0), call.u(1));
  return undefined(call);
}
JSValueRef blendFunc(Call& call) {
  if (!call.accepts(isBlendFactor(call.u(0), true) && isBlendFactor(call.u(1), false))) return undefined(call);
  if (!constantFactorsCompatible(call, call.u(0), call.u(1))) return undefined(call);
  glBlendFunc(call.u(0), call.u(1));
  return undefined(call);
}
JSValueRef blendFuncSeparate(Call& call) {
  if (!call.accepts(isBlendFactor(call.u(0), true) && isBlendFactor(call.u(1), false) &&
                    isBlendFactor(call.u(2), true) && isBlendFactor(call.u(3), false))) {
    return undefined(call);
  }
  if (!constantFactorsCompatible(call, call.u(0), call.u(1))) return undefined(call);
  glBlendFuncSeparate(call.u(0), call.u(1), call.u(2), call.u(3));
  return undefined(call);
}
JSValueRef clearColor(Call& call) {
  glClearColor(call.f(0), call.f(1), call.f(2), call.f(3));
  return undefined(call);
}
JSValueRef clearDepth(Call& call) {
  glClearDepthf(call.f(0));
  return undefined(call);
}
JSValueRef clearStencil(Call& call) {
  glClearStencil(call.i(0));
  return undefined(call);
}
JSValueRef colorMask(Call& call) {
  glColorMask(call.b(0), call.b(1), call.b(2), call.b(3));
  return undefined(call);
}
JSValueRef cullFace(Call& call) {
  if (!call.accepts(isFace(call.u(0)))) return undefined(call);
  glCullFace(call.u(0));
  return undefined(call);
}
JSValueRef depthFunc(Call& call) {
  if (!call.accepts(isCompareFunction(call.u(0)))) return undefined(call);
  glDepthFunc(call.u(0));
  return undefined(call);
}
JSValueRef depthMask(Call& call) {
  glDepthMask(call.b(0));
  return undefined(call);
}
JSValueRef depthRange(Call& call) {
  glDepthRangef(call.f(0), call.f(1));
  return undefined(call);
}
JSValueRef disable(Call& call) {
  if (!call.accepts(isCapability(call.u(0)))) return undefined(call);
  glDisable(call.u(0));
  return undefined(call);
}
JSValueRef enable(Call& call) {
  if (!call.accepts(isCapability(call.u(0)))) return undefined(call);
  glEnable(call.u(0));
  return undefined(call);
}
JSValueRef frontFace(Call& call) {
  if (!call.accepts(call.u(0) == GL_CW || call.u(0) == GL_CCW)) return undefined(call);
  glFrontFace(call.u(0));
  return undefined(call);
}
JSValueRef hint(Call& call) {
  if (!call.accepts(call.u(0) == GL_GENERATE_MIPMAP_HINT && isHintMode(call.u(1)))) return undefined(call);
  glHint(call.u(0), call.u(1));
  return undefined(call);
}
JSValueRef lineWidth(Call& call) {
  glLineWidth(call.f(0));
  return undefined(call);
}
JSValueRef polygonOffset(Call& call) {
  glPolygonOffset(call.f(0), call.f(1));
  return undefined(call);
}
JSValueRef sampleCoverage(Call& call) {
  glSampleCoverage(call.f(0), call.b(1));
  return undefined(call);
}
JSValueRef scissor(Call& call) {
  glScissor(call.i(0), call.i(1), call.i(2), call.i(3));
  return undefined(call);
}
JSValueRef stencilFunc(Call& call) {
  if (!call.accepts(isCompareFunction(call.u(0)))) return undefined(call);
  glStencilFunc(call.u(0), call.i(1), call.u(2));
  return undefined(call);
}
JSValueRef stencilFuncSeparate(Call& call) {
  if (!call.accepts(isFace(call.u(0)) && isCompareFunction(call.u(1)))) return undefined(call);
  glStencilFuncSeparate(call.u(0), call.u(1), call.i(2), call.u(3));
  return undefined(call);
}
JSValueRef stencilMask(Call& call) {
  glStencilMask(call.u(0));
  return undefined(call);
}
JSValueRef stencilMaskSeparate(Call& call) {
  if (!call.accepts(isFace(call.u(0)))) return undefined(call);
  glStencilMaskSeparate(call.u(0), call.u(1));
  return undefined(call);
}
JSValueRef stencilOp(Call& call) {
  if (!call.accepts(isStencilOperation(call.u(0)) && isStencilOperation(call.u(1)) && isStencilOperation(call.u(2)))) {
    return undefined(call);
  }
  glStencilOp(call.u(0), call.u(1), call.u(2));
  return undefined(call);
}
JSValueRef stencilOpSeparate(Call& call) {
  if (!call.accepts(isFace(call.u(0)) && isStencilOperation(call.u(1)) && isStencilOperation(call.u(2)) &&
                    isStencilOperation(call.u(3)))) {
    return undefined(call);
  }
  glStencilOpSeparate(call.u(0), call.u(1), call.u(2), call.u(3));
  return undefined(call);
}
JSValueRef viewport(Call& call) {
  glViewport(call.i(0), call.i(1), call.i(2), call.i(3));
  return undefined(call);
}
JSValueRef texParameteri(Call& call) {
  if (!textureParameterAccepted(call)) return undefined(call);
  glTexParameteri(call.u(0), call.u(1), call.i(2));
  return undefined(call);
}
JSValueRef texParameterf(Call& call) {
  if (!textureParameterAccepted(call)) return undefined(call);
  glTexParameterf(call.u(0), call.u(1), call.f(2));
  return undefined(call);
}
JSValueRef generateMipmap(Call& call) {
  if (!call.accepts(isTextureBindTarget(call.u(0)))) return undefined(call);
  glGenerateMipmap(call.u(0));
  return undefined(call);
}
// While it lives, the framebuffer reads go to is the page's bound one, or,
// where that is the multisampled screen, the screen resolved: a page reads
// and copies its drawing buffer whatever its samples.
class ReadableBinding {
 public:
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

JSValueRef copyTexImage2D(Call& call) {
  if (!call.accepts(isTextureImageTarget(call.u(0)) && isTextureFormat(call.u(2)))) return undefined(call);
  ReadableBinding binding;
  glCopyTexImage2D(call.u(0), call.i(1), call.u(2), call.i(3), call.i(4), call.i(5), call.i(6), call.i(7));
  return undefined(call);
}
JSValueRef copyTexSubImage2D(Call& call) {
  if (!call.accepts(isTextureImageTarget(call.u(0)))) return undefined(call);
  ReadableBinding binding;
  glCopyTexSubImage2D(call.u(0), call.i(1), call.i(2), call.i(3), call.i(4), call.i(5), call.i(6), call.i(7));
  return undefined(call);
}
JSValueRef finish(Call& call) {
  glFinish();
  return undefined(call);
}
JSValueRef flush(Call& call) {
  glFlush();
  return undefined(call);
}

// Family 2: drawing. A draw that would read past a buffer, or from client
// memory, is refused with the WebGL error and never reaches the driver.

JSValueRef clear(Call& call) {
  glClear(call.u(0));
  WebGLStateDefender::webglDrewThisFrame = true;
  return undefined(call);
}

JSValueRef drawArrays(Call& call) {
  if (!call.accepts(isDrawMode(call.u(0)))) return undefined(call);
  const GLint first = call.i(1);
  const GLsizei count = call.i(2);
  const GLenum error = WebGLResources::checkDrawArrays(first, count);
  if (error != GL_NO_ERROR) {
    call.error(error);
    return undefined(call);
  }
  glDrawArrays(call.u(0), first, count);
  WebGLStateDefender::webglDrewThisFrame = true;
  return undefined(call);
}

JSValueRef drawElements(Call& call) {
  if (!call.accepts(isDrawMode(call.u(0)))) return undefined(call);
  const GLsizei count = call.i(1);
  const GLenum type = call.u(2);
  const int64_t offset = call.i64(3);
  const GLenum error = WebGLResources::checkDrawElements(count, type, offset);
  if (error != GL_NO_ERROR) {
    call.error(error);
    return undefined(call);
  }
  glDrawElements(call.u(0), count, type, reinterpret_cast<const void*>(static_cast<intptr_t>(offset)));
  WebGLStateDefender::webglDrewThisFrame = true;
  return undefined(call);
}

// Family 3: vertex attributes.

JSValueRef enableVertexAttribArray(Call& call) {
  glEnableVertexAttribArray(call.u(0));
  return undefined(call);
}
JSValueRef disableVertexAttribArray(Call& call) {
  glDisableVertexAttribArray(call.u(0));
  return undefined(call);
}

JSValueRef vertexAttribPointer(Call& call) {
  if (!call.accepts(isVertexAttributeType(call.u(2)))) return undefined(call);
  const int64_t offset = call.i64(5);
  if (offset < 0) {
    call.error(GL_INVALID_VALUE);
    return undefined(call);
  }
  GLint buffer = 0;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer);
  // Without a buffer the offset would become a pointer into client memory.
  if (buffer == 0 && offset != 0) {
    call.error(GL_INVALID_OPERATION);
    return undefined(call);
  }
  glVertexAttribPointer(call.u(0), call.i(1), call.u(2), call.b(3), call.i(4),
                        reinterpret_cast<const void*>(static_cast<intptr_t>(offset)));
  return undefined(call);
}

JSValueRef vertexAttrib1f(Call& call) {
  glVertexAttrib1f(call.u(0), call.f(1));
  return undefined(call);
}
JSValueRef vertexAttrib2f(Call& call) {
  glVertexAttrib2f(call.u(0), call.f(1), call.f(2));
  return undefined(call);
}
JSValueRef vertexAttrib3f(Call& call) {
  glVertexAttrib3f(call.u(0), call.f(1), call.f(2), call.f(3));
  return undefined(call);
}
JSValueRef vertexAttrib4f(Call& call) {
  glVertexAttrib4f(call.u(0), call.f(1), call.f(2), call.f(3), call.f(4));
  return undefined(call);
}

namespace {

// vertexAttrib1fv ... 4fv: an array shorter than the call reads is refused.
JSValueRef vertexAttribVector(Call& call, uint32_t size) {
  auto values = arrayArgument<float>(call, 1);
  if (values->count < size) {
    call.error(GL_INVALID_VALUE);
    return undefined(call);
  }
  const GLuint index = call.u(0);
  switch (size) {
    case 1:
      glVertexAttrib1fv(index, values->data);
      break;
    case 2:
      glVertexAttrib2fv(index, values->data);
      break;
    case 3:
      glVertexAttrib3fv(index, values->data);
      break;
    default:
      glVertexAttrib4fv(index, values->data);
      break;
  }
  return undefined(call);
}

}  // namespace

JSValueRef vertexAttrib1fv(Call& call) { return vertexAttribVector(call, 1); }
JSValueRef vertexAttrib2fv(Call& call) { return vertexAttribVector(call, 2); }
JSValueRef vertexAttrib3fv(Call& call) { return vertexAttribVector(call, 3); }
JSValueRef vertexAttrib4fv(Call& call) { return vertexAttribVector(call, 4); }

// Family 4: creation, deletion and tests.

namespace {

template <class Wrapper>
JSValueRef wrap(const Call& call, GLuint name) {
  if (name == 0) return JSValueMakeNull(call.ctx);
  WebGLName value;
  value.name = name;
  value.context = call.record->id;
  return Wrapper::JSClass()->makeObjectWithTypedData(call.ctx, value);
}

// createShader and createProgram: a 0 name means OpenGL ES refused; its
// error becomes the page's WebGL error.
JSValueRef failedCreation(const Call& call) {
  const GLenum error = glGetError();
  if (error != GL_NO_ERROR) {
    VREK_LOG_ERROR_TAG("JS", "OpenGL error 0x%04X", error);
    call.error(error);
  }
  return JSValueMakeNull(call.ctx);
}

template <class Wrapper>
WebGLName* deletable(const Call& call) {
  WebGLName* held = call.object<Wrapper>(0);
  return held != nullptr && held->name != 0 ? held : nullptr;
}

}  // namespace

JSValueRef createBuffer(Call& call) {
  GLuint name = 0;
  glGenBuffers(1, &name);
  return wrap<JSWebGLBuffer>(call, name);
}
JSValueRef createFramebuffer(Call& call) {
  GLuint name = 0;
  glGenFramebuffers(1, &name);
  return wrap<JSWebGLFramebuffer>(call, name);
}
JSValueRef createRenderbuffer(Call& call) {
  GLuint name = 0;
  glGenRenderbuffers(1, &name);
  return wrap<JSWebGLRenderbuffer>(call, name);
}
JSValueRef createTexture(Call& call) {
  GLuint name = 0;
  glGenTextures(1, &name);
  return wrap<JSWebGLTexture>(call, name);
}
JSValueRef createProgram(Call& call) {
  const GLuint name = glCreateProgram();
  return name != 0 ? wrap<JSWebGLProgram>(call, name) : failedCreation(call);
}
JSValueRef createShader(Call& call) {
  if (!call.accepts(isShaderType(call.u(0)))) return JSValueMakeNull(call.ctx);
  if (JSWebGLRenderingContext::sceneRendererWebGLInUse) JSWebGLRenderingContext::sceneRendererWebGLInUse(true);
  const GLuint name = glCreateShader(call.u(0));
  return name != 0 ? wrap<JSWebGLShader>(call, name) : failedCreation(call);
}

JSValueRef deleteBuffer(Call& call) {
  if (WebGLName* held = deletable<JSWebGLBuffer>(call)) {
    glDeleteBuffers(1, &held->name);
    WebGLResources::bufferDeleted(held->name);
    WebGLStateDefender::getInstance().bufferDeleted(held->name);
    held->name = 0;
  }
  return undefined(call);
}
JSValueRef deleteFramebuffer(Call& call) {
  if (WebGLName* held = deletable<JSWebGLFramebuffer>(call)) {
    glDeleteFramebuffers(1, &held->name);
    WebGLStateDefender::getInstance().framebufferDeleted(held->name);
    held->name = 0;
  }
  return undefined(call);
}
JSValueRef deleteRenderbuffer(Call& call) {
  if (WebGLName* held = deletable<JSWebGLRenderbuffer>(call)) {
    glDeleteRenderbuffers(1, &held->name);
    WebGLStateDefender::getInstance().renderbufferDeleted(held->name);
    WebGLResources::renderbufferDeleted(held->name);
    held->name = 0;
  }
  return undefined(call);
}
JSValueRef deleteTexture(Call& call) {
  if (WebGLName* held = deletable<JSWebGLTexture>(call)) {
    glDeleteTextures(1, &held->name);
    WebGLStateDefender::getInstance().textureDeleted(held->name);
    held->name = 0;
  }
  return undefined(call);
}
JSValueRef deleteProgram(Call& call) {
  if (WebGLName* held = deletable<JSWebGLProgram>(call)) {
    glDeleteProgram(held->name);
    WebGLResources::programChanged(held->name);
    held->name = 0;
  }
  return undefined(call);
}
JSValueRef deleteShader(Call& call) {
  if (WebGLName* held = deletable<JSWebGLShader>(call)) {
    glDeleteShader(held->name);
    held->name = 0;
  }
  return undefined(call);
}

JSValueRef isBuffer(Call& call) { return call.boolean(glIsBuffer(call.ownName<JSWebGLBuffer>(0))); }
JSValueRef isFramebuffer(Call& call) { return call.boolean(glIsFramebuffer(call.ownName<JSWebGLFramebuffer>(0))); }
JSValueRef isProgram(Call& call) { return call.boolean(glIsProgram(call.ownName<JSWebGLProgram>(0))); }
JSValueRef isRenderbuffer(Call& call) { return call.boolean(glIsRenderbuffer(call.ownName<JSWebGLRenderbuffer>(0))); }
JSValueRef isShader(Call& call) { return call.boolean(glIsShader(call.ownName<JSWebGLShader>(0))); }
JSValueRef isTexture(Call& call) { return call.boolean(glIsTexture(call.ownName<JSWebGLTexture>(0))); }

// Family 5: bindings and attachments.

JSValueRef bindBuffer(Call& call) {
  const GLenum target = call.u(0);
  if (!call.accepts(isBufferTarget(target))) return undefined(call);
  const GLuint name = call.name<JSWebGLBuffer>(1);
  glBindBuffer(target, name);
  if (target == GL_ARRAY_BUFFER) WebGLStateDefender::getInstance().recordArrayBuffer(name);
  return undefined(call);
}

JSValueRef bindFramebuffer(Call& call) {
  if (!call.accepts(call.u(0) == GL_FRAMEBUFFER)) return undefined(call);
  GLuint name = call.name<JSWebGLFramebuffer>(1);
  // Framebuffer 0 of a page is its canvas's drawing buffer.
  if (name == 0 && call.record->graphicsContext) name = call.record->graphicsContext->getFramebuffer();
  glBindFramebuffer(call.u(0), name);
  if (call.u(0) == GL_FRAMEBUFFER) WebGLStateDefender::getInstance().recordFramebuffer(name);
  return undefined(call);
}

JSValueRef bindRenderbuffer(Call& call) {
  if (!call.accepts(call.u(0) == GL_RENDERBUFFER)) return undefined(call);
  const GLuint name = call.name<JSWebGLRenderbuffer>(1);
  glBindRenderbuffer(call.u(0), name);
  if (call.u(0) == GL_RENDERBUFFER) WebGLStateDefender::getInstance().recordRenderbuffer(name);
  return undefined(call);
}
JSValueRef bindTexture(Call& call) {
  if (!call.accepts(isTextureBindTarget(call.u(0)))) return undefined(call);
  const GLuint name = call.name<JSWebGLTexture>(1);
  glBindTexture(call.u(0), name);
  WebGLStateDefender::getInstance().recordTexture(call.u(0), name);
  return undefined(call);
}
JSValueRef useProgram(Call& call) {
  const GLuint name = call.name<JSWebGLProgram>(0);
  glUseProgram(name);
  WebGLStateDefender::getInstance().recordProgram(name);
  return undefined(call);
}
JSValueRef framebufferTexture2D(Call& call) {
  if (!call.accepts(call.u(0) == GL_FRAMEBUFFER && isFramebufferAttachment(call.u(1)) &&
                    isTextureImageTarget(call.u(2)))) {
    return undefined(call);
  }
  glFramebufferTexture2D(call.u(0), call.u(1), call.u(2), call.name<JSWebGLTexture>(3), call.i(4));
  return undefined(call);
}

JSValueRef framebufferRenderbuffer(Call& call) {
  const GLenum target = call.u(0);
  const GLenum attachment = call.u(1);
  const GLenum renderbufferTarget = call.u(2);
  if (!call.accepts(target == GL_FRAMEBUFFER && isFramebufferAttachment(attachment) &&
                    renderbufferTarget == GL_RENDERBUFFER)) {
    return undefined(call);
  }
  const GLuint renderbuffer = call.name<JSWebGLRenderbuffer>(3);
  if (attachment != 0x821A /* DEPTH_STENCIL_ATTACHMENT */) {
    glFramebufferRenderbuffer(target, attachment, renderbufferTarget, renderbuffer);
  } else if (JSWebGLRenderingContext::packedDepthStencilAvailable) {
    glFramebufferRenderbuffer(target, GL_DEPTH_ATTACHMENT, renderbufferTarget, renderbuffer);
    glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, renderbufferTarget, renderbuffer);
  } else {
    // The emulated pair: the depth renderbuffer and its stencil companion.
    // Detaching (renderbuffer null) detaches both.
    glFramebufferRenderbuffer(target, GL_DEPTH_ATTACHMENT, renderbufferTarget, renderbuffer);
    const GLuint companion = renderbuffer == 0 ? 0 : WebGLResources::stencilCompanion(renderbuffer);
    if (companion != 0 || renderbuffer == 0) {
      glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, renderbufferTarget, companion);
    }
  }
  return undefined(call);
}

JSValueRef renderbufferStorage(Call& call) {
  const GLenum target = call.u(0);
  const GLenum format = call.u(1);
  const GLsizei width = call.i(2);
  const GLsizei height = call.i(3);
  if (!call.accepts(target == GL_RENDERBUFFER && isRenderbufferFormat(format))) return undefined(call);
  const GLuint bound = WebGLStateDefender::getInstance().getRecordedRenderbuffer();
  if (format != 0x84F9 /* DEPTH_STENCIL */) {
    glRenderbufferStorage(target, format, width, height);
    // New storage of another kind: a stencil companion of the old size
    // would no longer match it.
    if (bound != 0 && target == GL_RENDERBUFFER) WebGLResources::renderbufferDeleted(bound);
    return undefined(call);
  }
  if (JSWebGLRenderingContext::packedDepthStencilAvailable) {
    glRenderbufferStorage(target, GL_DEPTH24_STENCIL8_OES, width, height);
    return undefined(call);
  }
  // Only a storage that OpenGL ES accepted gets its companion (no bound
  // renderbuffer, a wrong target or a bad size leave the error to getError);
  // an error pending from an earlier call is kept for getError first.
  const GLenum pending = glGetError();
  if (pending != GL_NO_ERROR) call.error(pending);
  glRenderbufferStorage(target, GL_DEPTH_COMPONENT16, width, height);
  const GLenum error = glGetError();
  if (error != GL_NO_ERROR) {
    call.error(error);
    return undefined(call);
  }
  GLuint companion = 0;
  glGenRenderbuffers(1, &companion);
  glBindRenderbuffer(GL_RENDERBUFFER, companion);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, bound);
  WebGLResources::setStencilCompanion(bound, companion);
  return undefined(call);
}

// Family 6: shaders and programs.

namespace {

std::string shaderInfoLog(GLuint shader) {
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  if (length <= 0) return std::string();
  std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
  glGetShaderInfoLog(shader, length, nullptr, text.data());
  return std::string(text.data());
}

std::string programInfoLog(GLuint program) {
  GLint length = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  if (length <= 0) return std::string();
  std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
  glGetProgramInfoLog(program, length, nullptr, text.data());
  return std::string(text.data());
}

}  // namespace

JSValueRef shaderSource(Call& call) {
  const std::string source = call.s(1);
  const char* text = source.c_str();
  glShaderSource(call.name<JSWebGLShader>(0), 1, &text, nullptr);
  return undefined(call);
}

JSValueRef compileShader(Call& call) {
  const GLuint shader = call.name<JSWebGLShader>(0);
  glCompileShader(shader);
  GLint status = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
  if (status == 0) {
    VREK_LOG_ERROR_TAG("JS", "Found an error when compiling a GLSL shader: %s", shaderInfoLog(shader).c_str());
  }
  return undefined(call);
}

JSValueRef getShaderSource(Call& call) {
  std::vector<char> text(10000, '\0');
  GLsizei length = 0;
  glGetShaderSource(call.name<JSWebGLShader>(0), static_cast<GLsizei>(text.size()), &length, text.data());
  return utils::JSUtilities::StringToJSValue(call.ctx, std::string(text.data()));
}

JSValueRef getShaderInfoLog(Call& call) {
  return utils::JSUtilities::StringToJSValue(call.ctx, shaderInfoLog(call.name<JSWebGLShader>(0)));
}

JSValueRef attachShader(Call& call) {
  glAttachShader(call.name<JSWebGLProgram>(0), call.name<JSWebGLShader>(1));
  return undefined(call);
}
JSValueRef detachShader(Call& call) {
  glDetachShader(call.name<JSWebGLProgram>(0), call.name<JSWebGLShader>(1));
  return undefined(call);
}

JSValueRef linkProgram(Call& call) {
  const GLuint program = call.name<JSWebGLProgram>(0);
  glLinkProgram(program);
  WebGLResources::programChanged(program);
  GLint status = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &status);
  if (status == 0) {
    VREK_LOG_ERROR_TAG("JS", "Found an error when linking a GLSL program: %s", programInfoLog(program).c_str());
  }
  return undefined(call);
}

JSValueRef validateProgram(Call& call) {
  glValidateProgram(call.name<JSWebGLProgram>(0));
  return undefined(call);
}
JSValueRef getProgramInfoLog(Call& call) {
  return utils::JSUtilities::StringToJSValue(call.ctx, programInfoLog(call.name<JSWebGLProgram>(0)));
}
JSValueRef bindAttribLocation(Call& call) {
  const std::string name = call.s(2);
  glBindAttribLocation(call.name<JSWebGLProgram>(0), call.u(1), name.c_str());
  return undefined(call);
}
JSValueRef getAttribLocation(Call& call) {
  const std::string name = call.s(1);
  return JSValueMakeNumber(call.ctx, glGetAttribLocation(call.name<JSWebGLProgram>(0), name.c_str()));
}

JSValueRef getUniformLocation(Call& call) {
  const std::string name = call.s(1);
  const GLint location = glGetUniformLocation(call.name<JSWebGLProgram>(0), name.c_str());
  if (location < 0) return JSValueMakeNull(call.ctx);
  WebGLLocation held;
  held.location = location;
  held.context = call.record->id;
  return JSWebGLUniformLocation::JSClass()->makeObjectWithTypedData(call.ctx, held);
}

namespace {

// getActiveAttrib and getActiveUniform: an index past the program's active
// count gives INVALID_VALUE and null, never a name from an unfilled buffer.
JSValueRef activeInfo(Call& call, bool attribute) {
  const GLuint program = call.name<JSWebGLProgram>(0);
  const GLuint index = call.u(1);
  GLint count = 0;
  if (program != 0) glGetProgramiv(program, attribute ? GL_ACTIVE_ATTRIBUTES : GL_ACTIVE_UNIFORMS, &count);
  if (program == 0 || index >= static_cast<GLuint>(count)) {
    call.error(GL_INVALID_VALUE);
    return JSValueMakeNull(call.ctx);
  }
  char name[500] = {0};
  GLsizei length = 0;
  GLint size = 0;
  GLenum type = 0;
  if (attribute) {
    glGetActiveAttrib(program, index, sizeof name, &length, &size, &type, name);
  } else {
    glGetActiveUniform(program, index, sizeof name, &length, &size, &type, name);
  }
  name[sizeof name - 1] = '\0';
  JSObjectRef info = JSWebGLActiveInfo::JSClass()->makeObject(call.ctx);
  setNumber(call.ctx, info, "size", size);
  setNumber(call.ctx, info, "type", type);
  utils::JSUtilities::SetPropertyAsString(call.ctx, info, "name", name, false);
  return info;
}

}  // namespace

JSValueRef getActiveAttrib(Call& call) { return activeInfo(call, true); }
JSValueRef getActiveUniform(Call& call) { return activeInfo(call, false); }

JSValueRef getAttachedShaders(Call& call) {
  GLuint names[1000];
  GLsizei count = 0;
  glGetAttachedShaders(call.name<JSWebGLProgram>(0), 1000, &count, names);
  std::vector<JSValueRef> shaders;
  for (GLsizei i = 0; i < count && i < 1000; ++i) {
    // The page's own shader objects own these names.
    WebGLName value;
    value.name = names[i];
    value.owned = false;
    value.context = call.record->id;
    shaders.push_back(JSWebGLShader::JSClass()->makeObjectWithTypedData(call.ctx, value));
  }
  return utils::JSUtilities::CreateJSArrayFromVector(call.ctx, shaders);
}

JSValueRef getShaderPrecisionFormat(Call& call) {
  if (!call.accepts(isShaderType(call.u(0)) && isPrecisionType(call.u(1)))) return JSValueMakeNull(call.ctx);
  GLint range[2] = {0, 0};
  GLint precision = 0;
  glGetShaderPrecisionFormat(call.u(0), call.u(1), range, &precision);
  JSObjectRef format = JSWebGLShaderPrecisionFormat::JSClass()->makeObject(call.ctx);
  setNumber(call.ctx, format, "rangeMin", range[0]);
  setNumber(call.ctx, format, "rangeMax", range[1]);
  setNumber(call.ctx, format, "precision", precision);
  return format;
}

// Family 7: uniforms. A null (or foreign) location does nothing.

#define VREK_WEBGL_UNIFORM(name, call_expression) \
  JSValueRef name(Call& call) {                   \
    GLint location = 0;                           \
    if (uniformLocation(call, 0, location)) {     \
      call_expression;                            \
    }                                             \
    return undefined(call);                       \
  }

VREK_WEBGL_UNIFORM(uniform1f, glUniform1f(location, call.f(1)))
VREK_WEBGL_UNIFORM(uniform2f, glUniform2f(location, call.f(1), call.f(2)))
VREK_WEBGL_UNIFORM(uniform3f, glUniform3f(location, call.f(1), call.f(2), call.f(3)))
VREK_WEBGL_UNIFORM(uniform4f, glUniform4f(location, call.f(1), call.f(2), call.f(3), call.f(4)))
VREK_WEBGL_UNIFORM(uniform1i, glUniform1i(location, call.i(1)))
VREK_WEBGL_UNIFORM(uniform2i, glUniform2i(location, call.i(1), call.i(2)))
VREK_WEBGL_UNIFORM(uniform3i, glUniform3i(location, call.i(1), call.i(2), call.i(3)))
VREK_WEBGL_UNIFORM(uniform4i, glUniform4i(location, call.i(1), call.i(2), call.i(3), call.i(4)))
#undef VREK_WEBGL_UNIFORM

namespace {

typedef void (*MatrixSetter)(GLint, GLsizei, GLboolean, const GLfloat*);

// uniform[1234][fi]v: the values as T (a Float32Array or Int32Array in
// place, a plain array copied); a count that is not a whole number of items
// is INVALID_VALUE.
template <class T>
JSValueRef vector(Call& call, uint32_t perItem, void (*setter)(GLint, GLsizei, const T*)) {
  GLint location = 0;
  if (!uniformLocation(call, 0, location)) return undefined(call);
  auto values = arrayArgument<T>(call, 1);
  GLsizei items = 0;
  if (!values->getArrayCount(perItem, items)) {
    call.error(GL_INVALID_VALUE);
    return undefined(call);
  }
  setter(location, items, values->data);
  return undefined(call);
}

JSValueRef matrix(Call& call, uint32_t perItem, MatrixSetter setter) {
  GLint location = 0;
  if (!uniformLocation(call, 0, location)) return undefined(call);
  auto values = arrayArgument<float>(call, 2);
  GLsizei items = 0;
  if (!values->getArrayCount(perItem, items)) {
    call.error(GL_INVALID_VALUE);
    return undefined(call);
  }
  setter(location, items, call.b(1), values->data);
  return undefined(call);
}

}  // namespace

JSValueRef uniform1fv(Call& call) { return vector<GLfloat>(call, 1, glUniform1fv); }
JSValueRef uniform2fv(Call& call) { return vector<GLfloat>(call, 2, glUniform2fv); }
JSValueRef uniform3fv(Call& call) { return vector<GLfloat>(call, 3, glUniform3fv); }
JSValueRef uniform4fv(Call& call) { return vector<GLfloat>(call, 4, glUniform4fv); }
JSValueRef uniform1iv(Call& call) { return vector<GLint>(call, 1, glUniform1iv); }
JSValueRef uniform2iv(Call& call) { return vector<GLint>(call, 2, glUniform2iv); }
JSValueRef uniform3iv(Call& call) { return vector<GLint>(call, 3, glUniform3iv); }
JSValueRef uniform4iv(Call& call) { return vector<GLint>(call, 4, glUniform4iv); }
JSValueRef uniformMatrix2fv(Call& call) { return matrix(call, 4, glUniformMatrix2fv); }
JSValueRef uniformMatrix3fv(Call& call) { return matrix(call, 9, glUniformMatrix3fv); }
JSValueRef uniformMatrix4fv(Call& call) { return matrix(call, 16, glUniformMatrix4fv); }

JSValueRef getUniform(Call& call) {
  const GLuint program = call.name<JSWebGLProgram>(0);
  GLint location = 0;
  uniformLocation(call, 1, location);
  if (program == 0) return JSValueMakeNull(call.ctx);
  // The uniform whose location (or one of whose array elements' locations)
  // is the one asked for gives the type.
  GLint count = 0;
  glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
  GLenum type = 0;
  bool found = false;
  for (GLint i = 0; i < count && !found; ++i) {
    char name[500] = {0};
    GLsizei length = 0;
    GLint size = 0;
    glGetActiveUniform(program, static_cast<GLuint>(i), sizeof name, &length, &size, &type, name);
    name[sizeof name - 1] = '\0';
    std::string base(name);
    if (base.size() > 3 && base.compare(base.size() - 3, 3, "[0]") == 0) base.resize(base.size() - 3);
    for (GLint element = 0; element < size && !found; ++element) {
      const std::string elementName = element == 0 ? std::string(name) : base + "[" + std::to_string(element) + "]";
      found = glGetUniformLocation(program, elementName.c_str()) == location;
    }
  }
  if (!found) {
    call.error(GL_INVALID_OPERATION);
    return JSValueMakeNull(call.ctx);
  }
  GLfloat floats[16] = {0};
  GLint ints[4] = {0};
  auto floatArray = [&](uint32_t n) -> JSValueRef {
    glGetUniformfv(program, location, floats);
    JSObjectRef array = makeJSFloat32Array(call.ctx, n);
    uint32_t bytes = 0;
    void* data = nullptr;
    if (array != nullptr && getJSFloat32ArrayData(call.ctx, array, bytes, data)) std::memcpy(data, floats, n * 4);
    return array;
  };
  switch (type) {
    case GL_FLOAT:
      glGetUniformfv(program, location, floats);
      return JSValueMakeNumber(call.ctx, floats[0]);
    case GL_INT:
    case GL_SAMPLER_2D:
    case GL_SAMPLER_CUBE:
      glGetUniformiv(program, location, ints);
      return JSValueMakeNumber(call.ctx, ints[0]);
    case GL_BOOL:
      glGetUniformiv(program, location, ints);
      return JSValueMakeBoolean(call.ctx, ints[0] != 0);
    case GL_FLOAT_VEC2:
      return floatArray(2);
    case GL_FLOAT_VEC3:
      return floatArray(3);
    case GL_FLOAT_VEC4:
    case GL_FLOAT_MAT2:
      return floatArray(4);
    case GL_FLOAT_MAT3:
      return floatArray(9);
    case GL_FLOAT_MAT4:
      return floatArray(16);
    case GL_INT_VEC2:
    case GL_INT_VEC3:
    case GL_INT_VEC4: {
      const uint32_t n = type == GL_INT_VEC2 ? 2 : type == GL_INT_VEC3 ? 3 : 4;
      glGetUniformiv(program, location, ints);
      JSObjectRef array = makeJSInt32Array(call.ctx, n);
      uint32_t bytes = 0;
      void* data = nullptr;
      if (array != nullptr && getJSInt32ArrayData(call.ctx, array, bytes, data)) std::memcpy(data, ints, n * 4);
      return array;
    }
    case GL_BOOL_VEC2:
    case GL_BOOL_VEC3:
    case GL_BOOL_VEC4: {
      const uint32_t n = type == GL_BOOL_VEC2 ? 2 : type == GL_BOOL_VEC3 ? 3 : 4;
      glGetUniformiv(program, location, ints);
      std::vector<JSValueRef> values;
      for (uint32_t i = 0; i < n; ++i) values.push_back(JSValueMakeBoolean(call.ctx, ints[i] != 0));
      return utils::JSUtilities::CreateJSArrayFromVector(call.ctx, values);
    }
    default:
      return undefined(call);
  }
}

// Family 8: buffer data and compressed textures.

JSValueRef bufferData(Call& call) {
  const GLenum target = call.u(0);
  const GLenum usage = call.u(2);
  if (!call.accepts(isBufferTarget(target) && isBufferUsage(usage))) return undefined(call);
  const void* data = nullptr;
  int64_t size = 0;
  if (JSValueIsNumber(call.ctx, call.argv[1])) {
    size = call.i64(1);
    if (size < 0) {
      call.error(GL_INVALID_VALUE);
      return undefined(call);
    }
  } else {
    void* bytes = nullptr;
    getArrayBufferBytes(call.ctx, call.argv[1], bytes, size);
    data = bytes;
  }
  glBufferData(target, static_cast<GLsizeiptr>(size), data, usage);
  // What OpenGL ES allocated, so that a refused allocation never widens
  // what draws may read.
  GLint allocated = 0;
  if (target == GL_ARRAY_BUFFER || target == GL_ELEMENT_ARRAY_BUFFER) {
    glGetBufferParameteriv(target, GL_BUFFER_SIZE, &allocated);
    WebGLResources::bufferData(target, allocated, allocated == size ? data : nullptr);
  }
  return undefined(call);
}

JSValueRef bufferSubData(Call& call) {
  const GLenum target = call.u(0);
  if (!call.accepts(isBufferTarget(target))) return undefined(call);
  const int64_t offset = call.i64(1);
  void* data = nullptr;
  int64_t size = 0;
  getArrayBufferBytes(call.ctx, call.argv[2], data, size);
  const GLenum error = WebGLResources::checkBufferSubData(target, offset, size);
  if (error != GL_NO_ERROR) {
    call.error(error);
    return undefined(call);
  }
  glBufferSubData(target, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size), data);
  WebGLResources::bufferSubData(target, offset, size, data);
  return undefined(call);
}

JSValueRef compressedTexImage2D(Call& call) {
  if (!call.accepts(isTextureImageTarget(call.u(0)) && isCompressedTextureFormat(*call.record, call.u(2)))) {
    return undefined(call);
  }
  void* data = nullptr;
  int64_t size = 0;
  getArrayBufferBytes(call.ctx, call.argv[6], data, size);
  glCompressedTexImage2D(call.u(0), call.i(1), call.u(2), call.i(3), call.i(4), call.i(5), static_cast<GLsizei>(size),
                         data);
  return undefined(call);
}

JSValueRef compressedTexSubImage2D(Call& call) {
  if (!call.accepts(isTextureImageTarget(call.u(0)) && isCompressedTextureFormat(*call.record, call.u(6)))) {
    return undefined(call);
  }
  void* data = nullptr;
  int64_t size = 0;
  getArrayBufferBytes(call.ctx, call.argv[7], data, size);
  glCompressedTexSubImage2D(call.u(0), call.i(1), call.i(2), call.i(3), call.i(4), call.i(5), call.u(6),
                            static_cast<GLsizei>(size), data);
  return undefined(call);
}

// Pixels in and out.

// Only the WebGL 1 names reach OpenGL ES: a later version's row length and
// skip settings would make uploads and read-backs (the page's and the 2D
// engine's, which share the GL context) reach past their arrays.
JSValueRef pixelStorei(Call& call) {
  const GLenum name = call.u(0);
  if (!call.accepts(isPixelStoreName(name))) return undefined(call);
  const GLint value = call.i(1);
  if ((name == GL_PACK_ALIGNMENT || name == GL_UNPACK_ALIGNMENT) && value != 1 && value != 2 && value != 4 &&
      value != 8) {
    call.error(GL_INVALID_VALUE);
    return undefined(call);
  }
  // UNPACK_COLORSPACE_CONVERSION_WEBGL: BROWSER_DEFAULT_WEBGL or NONE.
  if (name == 0x9243 && value != 0x9244 && value != GL_NONE) {
    call.error(GL_INVALID_VALUE);
    return undefined(call);
  }
  switch (name) {
    case 0x9240:  // UNPACK_FLIP_Y_WEBGL
      call.record->unpackFlipY = call.b(1) != GL_FALSE;
      break;
    case 0x9241:  // UNPACK_PREMULTIPLY_ALPHA_WEBGL
      call.record->unpackPremultiplyAlpha = call.b(1) != GL_FALSE;
      break;
    case 0x9243:  // UNPACK_COLORSPACE_CONVERSION_WEBGL
      break;
    default:
      glPixelStorei(name, value);
      WebGLStateDefender::getInstance().recordPixelStore(name, value);
      break;
  }
  return undefined(call);
}

namespace {

GLint alignment(GLenum name) {
  GLint value = 4;
  glGetIntegerv(name, &value);
  return value;
}

// The pixels of a typed-array upload with the page's unpack flags applied:
// rows reversed for UNPACK_FLIP_Y_WEBGL, colour multiplied by alpha for
// UNPACK_PREMULTIPLY_ALPHA_WEBGL (8-bit formats with alpha). Answers data
// itself when neither flag applies.
const void* unpackPixels(const Call& call, const void* data, GLsizei width, GLsizei height, GLenum format, GLenum type,
                         int64_t byteSize, std::vector<uint8_t>& scratch) {
  const bool premultiply = call.record->unpackPremultiplyAlpha && type == GL_UNSIGNED_BYTE &&
                           (format == GL_RGBA || format == GL_LUMINANCE_ALPHA);
  if (data == nullptr || (!call.record->unpackFlipY && !premultiply) || height == 0) return data;
  const GLint align = alignment(GL_UNPACK_ALIGNMENT);
  const int64_t rowBytes = WebGLResources::imageByteSize(width, 1, format, type, align);
  const int64_t stride = height > 1 ? (byteSize - rowBytes) / (height - 1) : rowBytes;
  scratch.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + byteSize);
  if (call.record->unpackFlipY) {
    for (GLsizei row = 0; row < height; ++row) {
      std::memcpy(scratch.data() + row * stride,
                  static_cast<const uint8_t*>(data) + static_cast<int64_t>(height - 1 - row) * stride,
                  static_cast<size_t>(rowBytes));
    }
  }
  if (premultiply) {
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

// The bytes an upload of width x height needs, checked against what the
// page gave: a bad format or type is INVALID_ENUM, a negative size
// INVALID_VALUE, a short buffer INVALID_OPERATION. Answers false after
// recording the error.
bool checkUploadSize(const Call& call, GLsizei width, GLsizei height, GLenum format, GLenum type, const void* data,
                     int64_t byteLength, int64_t& needed) {
  if (width < 0 || height < 0) {
    call.error(GL_INVALID_VALUE);
    return false;
  }
  needed = WebGLResources::imageByteSize(width, height, format, type, alignment(GL_UNPACK_ALIGNMENT));
  if (needed < 0) {
    call.error(GL_INVALID_ENUM);
    return false;
  }
  if (data != nullptr && byteLength < needed) {
    call.error(GL_INVALID_OPERATION);
    return false;
  }
  return true;
}

// WebGL uploads only into a texture the page bound: the default texture
// object of a unit is not the page's.
bool textureBound(const Call& call, GLenum target) {
  GLint name = 0;
  if (target == GL_TEXTURE_2D) {
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
  } else if (target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z) {
    glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &name);
  } else {
    call.error(GL_INVALID_ENUM);
    return false;
  }
  if (name == 0) call.error(GL_INVALID_OPERATION);
  return name != 0;
}

[[noreturn]] void noImageSource() { throw BindingError("Invalid Image or Canvas or ImageData in texImage2D"); }

// Whether a texture of the page is bound for target; a target that is
// neither 2D nor a cube face is left to OpenGL ES (INVALID_ENUM).
bool pageTextureBound(GLenum target) {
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

// The current drawing of a canvas with a render target, read back from its
// framebuffer as premultiplied RGBA; the framebuffer bound before is bound
// again, so the page's binding is unchanged.
SPImage readCanvas(const SPWebKitTexture& node) {
  const Dimension2D& size = node->getElementSize();
  const int32_t width = std::max(0, static_cast<int32_t>(size.width));
  const int32_t height = std::max(0, static_cast<int32_t>(size.height));
  SPImage image = std::make_shared<Image>();
  if (width > Image::MAX_DIMENSION || height > Image::MAX_DIMENSION) return image;
  std::unique_ptr<uint8_t[]> pixels(new uint8_t[static_cast<size_t>(width) * height * 4 + 1]);
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  GLint packAlignment = 4;
  glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glBindFramebuffer(GL_FRAMEBUFFER, util::ScreenCapturer::readableFramebuffer(node->getFramebuffer()));
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.get());
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
  image->setRawData(std::move(pixels), width, height, true, true);
  return image;
}

// The source of an image node decoded anew: a data-image source from its
// Base64, any other through the document's loader. A source that cannot be
// loaded or decoded gives an empty image.
SPImage decodeSource(const SPWebKitTexture& node) {
  SPImage image = std::make_shared<Image>();
  SPData data;
  Image::ImageFormat format = Image::IMAGE_FORMAT_OTHER;
  if (node->isDataImageSrc()) {
    io::FileSystem::FileFormat fileFormat = io::FileSystem::FILE_FORMAT_UNKNOWN;
    try {
      data = JSImage::parseBase64Image(node->getSrc(), &fileFormat);
    } catch (const std::exception& e) {
      VREK_LOG_ERROR_TAG("JS", "Cannot decode the image source for a WebGL upload: %s", e.what());
      return image;
    }
    if (fileFormat == io::FileSystem::FILE_FORMAT_JPEG) format = Image::IMAGE_FORMAT_JPEG;
    if (fileFormat == io::FileSystem::FILE_FORMAT_PNG) format = Image::IMAGE_FORMAT_PNG;
    if (fileFormat == io::FileSystem::FILE_FORMAT_GIF) format = Image::IMAGE_FORMAT_GIF;
  } else if (!node->getSrc().empty()) {
    if (WebKitContext* context = WebKitContext::getExistingInstance()) data = context->loadResource(node->getSrc());
    if (data) format = Image::getImageFormat(data);
  }
  if (data && !image->initWithData(data, format)) {
    VREK_LOG_ERROR_TAG("JS", "Cannot decode the image source for a WebGL upload: %s", node->getLogName().c_str());
    image = std::make_shared<Image>();
  }
  return image;
}

// A private copy of an image's pixels, so that converting them for an
// upload never changes an image that its node keeps.
SPImage copyImage(const Image& source) {
  SPImage copy = std::make_shared<Image>();
  const int32_t width = source.getWidth();
  const int32_t height = source.getHeight();
  if (width <= 0 || height <= 0 || source.getPixels() == nullptr) return copy;
  const size_t bytes = static_cast<size_t>(width) * height * (source.hasAlphaChannel() ? 4 : 3);
  std::unique_ptr<uint8_t[]> pixels(new uint8_t[bytes]);
  std::memcpy(pixels.get(), source.getPixels(), bytes);
  copy->setRawData(std::move(pixels), width, height, source.hasAlphaChannel(), source.isPremultiplied());
  return copy;
}

void premultiply(Image& image) {
  if (!image.hasAlphaChannel() || image.isPremultiplied() || image.getPixels() == nullptr) return;
  const size_t count = static_cast<size_t>(image.getWidth()) * image.getHeight();
  std::unique_ptr<uint8_t[]> pixels(new uint8_t[count * 4]);
  premultiplyRGBA(image.getPixels(), pixels.get(), count);
  image.setRawData(std::move(pixels), image.getWidth(), image.getHeight(), true, true);
}

// Converts image, in place, into what an upload of the requested format
// takes: colour premultiplied by alpha or not as UNPACK_PREMULTIPLY_ALPHA_WEBGL
// says, then RGB without alpha or RGBA with alpha (255 where the image had
// none); any other format is logged and becomes RGBA. Rows are reversed for
// UNPACK_FLIP_Y_WEBGL. Answers the format to upload with.
GLenum convertForUpload(const Call& call, Image& image, GLenum requested) {
  GLenum format = requested;
  if (format != GL_RGB && format != GL_RGBA) {
    VREK_LOG_ERROR_TAG("JS", "Warning, using a %d color format in texImage2D or texSubImage2D. Changed to GL_RGBA",
                       static_cast<int>(requested));
    format = GL_RGBA;
  }
  if (call.record->unpackPremultiplyAlpha) {
    premultiply(image);
  } else {
    image.unpremultiplyAlpha();
  }
  if (format == GL_RGB) {
    image.removeAlphaChannel();
  } else {
    image.addAlphaChannel();
  }
  if (call.record->unpackFlipY) image.flipVertically();
  return format;
}

// The pixels of an image, canvas or ImageData source ready for upload, and
// the format to upload them with; null for a value of another class. The
// source itself is left as it is: a canvas keeps showing its drawing and an
// image keeps its texture and kept pixels.
SPImage imageForUpload(const Call& call, JSValueRef source, GLenum& format) {
  SPImage image;
  if (SPWebKitTexture node = JSImage::textureOf(call.ctx, source)) {
    if (node->getFramebuffer() != 0) {
      image = readCanvas(node);
    } else if (node->getKeptImage()) {
      image = copyImage(*node->getKeptImage());
    } else {
      image = decodeSource(node);
    }
  } else if (graphics::SPImageData data = JSImageData::getImageData(call.ctx, source)) {
    image = std::make_shared<Image>();
    const uint64_t bytes = data->getByteCount();
    if (data->getData() != nullptr && bytes > 0 && data->getWidth() <= static_cast<uint32_t>(Image::MAX_DIMENSION) &&
        data->getHeight() <= static_cast<uint32_t>(Image::MAX_DIMENSION)) {
      // ImageData holds straight RGBA.
      std::unique_ptr<uint8_t[]> pixels(new uint8_t[bytes]);
      std::memcpy(pixels.get(), data->getData(), bytes);
      image->setRawData(std::move(pixels), static_cast<int32_t>(data->getWidth()),
                        static_cast<int32_t>(data->getHeight()), true, false);
    }
  } else {
    return nullptr;
  }
  format = convertForUpload(call, *image, format);
  return image;
}

// Rows of 3-byte pixels are packed tightly: the upload reads them with an
// unpack alignment of 1 and puts the page's alignment back afterwards.
class TightUnpack {
 public:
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

}  // namespace

JSValueRef texImage2D(Call& call) {
  if (call.argc == 6) {
    if (!call.accepts(isTextureImageTarget(call.u(0)))) return undefined(call);
    if (!pageTextureBound(call.u(0))) throw BindingError("No binded Texture!");
    GLenum format = call.u(2);
    SPImage image = imageForUpload(call, call.argv[5], format);
    if (!image) noImageSource();
    TightUnpack tight;
    glTexImage2D(call.u(0), call.i(1), static_cast<GLint>(format), image->getWidth(), image->getHeight(), 0, format,
                 GL_UNSIGNED_BYTE, image->getPixels());
    return undefined(call);
  }
  if (call.argc != 9) throw BindingError("TypeError: Not enough arguments");
  const GLsizei width = call.i(3);
  const GLsizei height = call.i(4);
  const GLenum format = call.u(6);
  const GLenum type = call.u(7);
  void* data = nullptr;
  int64_t byteLength = 0;
  if (!call.isNullish(8)) getArrayBufferBytes(call.ctx, call.argv[8], data, byteLength);
  int64_t needed = 0;
  if (!textureBound(call, call.u(0))) return undefined(call);
  if (!call.accepts(isTextureFormat(call.u(2)) && isTextureFormat(format) && isTextureType(*call.record, type))) {
    return undefined(call);
  }
  // WebGL 1 has no sized internal formats: the internal format is the
  // format.
  if (call.u(2) != format) {
    call.error(GL_INVALID_OPERATION);
    return undefined(call);
  }
  if (!checkUploadSize(call, width, height, format, type, data, byteLength, needed)) return undefined(call);
  std::vector<uint8_t> scratch;
  const void* pixels = unpackPixels(call, data, width, height, format, type, needed, scratch);
  glTexImage2D(call.u(0), call.i(1), static_cast<GLint>(call.u(2)), width, height, call.i(5), format, type, pixels);
  return undefined(call);
}

JSValueRef texSubImage2D(Call& call) {
  if (call.argc == 7) {
    if (!call.accepts(isTextureImageTarget(call.u(0)))) return undefined(call);
    if (!pageTextureBound(call.u(0))) throw BindingError("No binded Texture!");
    GLenum format = call.u(4);
    SPImage image = imageForUpload(call, call.argv[6], format);
    if (!image) noImageSource();
    TightUnpack tight;
    glTexSubImage2D(call.u(0), call.i(1), call.i(2), call.i(3), image->getWidth(), image->getHeight(), format,
                    GL_UNSIGNED_BYTE, image->getPixels());
    return undefined(call);
  }
  if (call.argc != 9) throw BindingError("TypeError: Not enough arguments");
  const GLsizei width = call.i(4);
  const GLsizei height = call.i(5);
  const GLenum format = call.u(6);
  const GLenum type = call.u(7);
  void* data = nullptr;
  int64_t byteLength = 0;
  getArrayBufferBytes(call.ctx, call.argv[8], data, byteLength);
  int64_t needed = 0;
  if (!textureBound(call, call.u(0))) return undefined(call);
  if (!call.accepts(isTextureFormat(format) && isTextureType(*call.record, type))) return undefined(call);
  if (!checkUploadSize(call, width, height, format, type, data, byteLength, needed)) return undefined(call);
  if (data == nullptr && needed > 0) {
    call.error(GL_INVALID_OPERATION);
    return undefined(call);
  }
  std::vector<uint8_t> scratch;
  const void* pixels = unpackPixels(call, data, width, height, format, type, needed, scratch);
  glTexSubImage2D(call.u(0), call.i(1), call.i(2), call.i(3), width, height, format, type, pixels);
  return undefined(call);
}

JSValueRef readPixels(Call& call) {
  const GLsizei width = call.i(2);
  const GLsizei height = call.i(3);
  const GLenum format = call.u(4);
  const GLenum type = call.u(5);
  void* data = nullptr;
  int64_t byteLength = 0;
  getArrayBufferBytes(call.ctx, call.argv[6], data, byteLength);
  if (width < 0 || height < 0) {
    call.error(GL_INVALID_VALUE);
    return undefined(call);
  }
  if (!call.accepts((format == GL_ALPHA || format == GL_RGB || format == GL_RGBA) &&
                    (type == GL_UNSIGNED_BYTE || type == GL_UNSIGNED_SHORT_5_6_5 || type == GL_UNSIGNED_SHORT_4_4_4_4 ||
                     type == GL_UNSIGNED_SHORT_5_5_5_1 || type == GL_FLOAT))) {
    return undefined(call);
  }
  // RGBA bytes, or the one other pair the implementation reads.
  if (format != GL_RGBA || type != GL_UNSIGNED_BYTE) {
    GLint readFormat = 0;
    GLint readType = 0;
    glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &readFormat);
    glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &readType);
    if (format != static_cast<GLenum>(readFormat) || type != static_cast<GLenum>(readType)) {
      call.error(GL_INVALID_OPERATION);
      return undefined(call);
    }
  }
  const int64_t needed = WebGLResources::imageByteSize(width, height, format, type, alignment(GL_PACK_ALIGNMENT));
  if (needed < 0) {
    call.error(GL_INVALID_OPERATION);
    return undefined(call);
  }
  if (byteLength < needed || (data == nullptr && needed > 0)) {
    call.error(GL_INVALID_OPERATION);
    return undefined(call);
  }
  ReadableBinding binding;
  glReadPixels(call.i(0), call.i(1), width, height, format, type, data);
  return undefined(call);
}

}  // namespace webgl
}  // namespace core
}  // namespace js
}  // namespace tarvo
