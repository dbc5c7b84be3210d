// The WebGL functions that set state, draw, and make, bind and feed GL
// objects. Each converts its arguments and calls the native WebGL context
// (graphics::gles2::WebGLContext), which validates, records WebGL errors for
// getError and calls OpenGL ES; the binding makes the wrapper objects and
// reads the pixels of image, canvas and ImageData sources.
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "tarvo/Image.h"
#include "tarvo/Log.h"
#include "tarvo/js/core/JSImage.h"
#include "tarvo/js/core/JSImageData.h"
#include "tarvo/js/core/JSWebGLBinding.h"
#include "tarvo/js/dom/WebKitTexture.h"
#include "tarvo/js/engine/JSTypedArrayFunctions.h"
#include "tarvo/js/page/PageRuntime.h"
#include "tarvo/net/LoadLimits.h"

using tarvo::graphics::gles2::WebGLObjectKind;

namespace tarvo {
namespace js {
namespace core {
namespace webgl {

// Argument helpers.

template <class T>
std::shared_ptr<TypedArrayOrSequence<T>> TypedArrayOrSequence<T>::FromJSValue(JSContextRef ctx, JSValueRef value) {
  // Only objects pass this test, so a lone number or string is refused and never treated as a list
  // of one value.
  if (value == nullptr || !JSValueIsObject(ctx, value)) throw BindingError("Invalid Typed Array Or Sequence");
  JSObjectRef object = JSValueToObject(ctx, value, nullptr);
  auto result = std::make_shared<TypedArrayOrSequence<T>>();
  uint32_t byteLength = 0;
  void* data = nullptr;
  // The getter is picked by T, which is float or int in this file. An object that the chosen
  // getter does not take goes on to the plain-array path below.
  const bool inPlace = std::is_same<T, float>::value ? JSTypedArrayGetFloat32Bytes(ctx, object, &byteLength, &data)
                                                     : JSTypedArrayGetInt32Bytes(ctx, object, &byteLength, &data);
  if (inPlace) {
    // The result borrows the array's own storage here and copies nothing, so the pointer is good
    // only while the script array keeps that storage. The count is in elements: 64 bytes of
    // Float32Array give 16. A null data pointer gives a count of 0, whatever length was reported.
    result->data = static_cast<T*>(data);
    result->count = data != nullptr ? byteLength / sizeof(T) : 0;
    return result;
  }
  // An array-like object, one that merely has a length and numbered properties, is not accepted.
  if (!JSArrayIsArray(ctx, object)) throw BindingError("Invalid Typed Array Or Sequence");
  // The length is widened to 64 bits in the test below because, with a 32-bit size_t, 0x40000000
  // elements of 4 bytes would multiply to 0 and slip under the limit.
  const uint32_t count = JSArrayGetLength(ctx, object);
  // A sparse array may claim billions of elements it does not hold.
  if (static_cast<uint64_t>(count) * sizeof(T) > net::LoadLimits::maxArrayCopyBytes()) {
    throw BindingError("Invalid Typed Array Or Sequence: the array is too long to copy");
  }
  // An empty array still gets a block of one element, while count stays 0 so that nobody reads it.
  // The block starts uninitialised; the loop below fills the elements that count covers.
  result->data = new T[count == 0 ? 1 : count];
  // This marks the block as belonging to the result, in contrast to the borrowed storage of the
  // in-place path, which must not be freed through it.
  result->owned = true;
  result->count = count;
  // The length was read once, before the allocation. Reading an element can run a script getter
  // that changes the array, and the fixed count keeps the writes inside the block even then.
  for (uint32_t i = 0; i < count; ++i) {
    // The null exception pointers mean that an error raised while reading or converting an element
    // is dropped. A hole in the array reads as undefined, which converts to NaN.
    const double number = JSValueToNumber(ctx, JSObjectGetPropertyAtIndex(ctx, object, i, nullptr), nullptr);
    // Integers go through toInt32 first, since casting a double outside the int range straight to
    // int is undefined behaviour in C++. Both branches are compiled for each T, hence the cast on
    // each of them.
    result->data[i] = std::is_same<T, float>::value ? static_cast<T>(number) : static_cast<T>(toInt32(number));
  }
  return result;
}

// The member function is defined in this source file and not in a header, so other sources can
// link only against the element types instantiated here.
template class TypedArrayOrSequence<float>;
template class TypedArrayOrSequence<int>;

// Hands back a borrowed pointer into the script object's memory together with its length in bytes.
// On a throw neither output has been written; on return a detached buffer shows as null with
// length 0. Use the pointer before any script can run again, as script could detach the buffer.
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

// The location held by a WebGLUniformLocation argument, copied into held;
// null for a value that is no object, a TypeError for any other object.
const WebGLLocation* uniformLocation(const Call& call, size_t index, WebGLLocation& held) {
  // The index is compared with argc first because argv has no entry beyond it. A missing argument
  // therefore counts as a null location, as do undefined, numbers and strings.
  if (index >= call.argc || !JSValueIsObject(call.ctx, call.argv[index])) return nullptr;
  if (!JSWebGLUniformLocation::valueOf(call.ctx, call.argv[index], held)) {
    // The message counts parameters from 1, so the location at index 1 of getUniform is reported
    // as parameter 2.
    utils::throwTypeError(call.ctx, std::string("Failed to execute '") + call.name + "': parameter " +
                                        std::to_string(index + 1) + " is not of type 'WebGLUniformLocation'.");
  }
  // The result points at the caller's own variable, so held must live as long as the pointer is
  // used.
  return &held;
}

// Keep the returned pointer in a local variable until the native call is over: for a plain array
// the values exist only in the copy it holds.
template <class T>
std::shared_ptr<TypedArrayOrSequence<T>> arrayArgument(const Call& call, size_t index) {
  return TypedArrayOrSequence<T>::FromJSValue(call.ctx, call.arg(index));
}

void setNumber(JSContextRef ctx, JSObjectRef object, const char* name, double value) {
  utils::JSUtilities::SetPropertyAsJSValue(ctx, object, name, JSValueMakeNumber(ctx, value), false);
}

}  // namespace

// Family 1: state setters.

JSValueRef activeTexture(Call& call) {
  // Like the other setters of this family, this passes the enum on untested. The native context
  // judges it, and a bad one shows up through getError, not as a script exception.
  call.gl().activeTexture(call.u(0));
  return undefined(call);
}
JSValueRef blendColor(Call& call) {
  call.gl().blendColor(call.f(0), call.f(1), call.f(2), call.f(3));
  return undefined(call);
}
JSValueRef blendEquation(Call& call) {
  call.gl().blendEquation(call.u(0));
  return undefined(call);
}
JSValueRef blendEquationSeparate(Call& call) {
  call.gl().blendEquationSeparate(call.u(0), call.u(1));
  return undefined(call);
}
JSValueRef blendFunc(Call& call) {
  call.gl().blendFunc(call.u(0), call.u(1));
  return undefined(call);
}
JSValueRef blendFuncSeparate(Call& call) {
  call.gl().blendFuncSeparate(call.u(0), call.u(1), call.u(2), call.u(3));
  return undefined(call);
}
JSValueRef clearColor(Call& call) {
  call.gl().clearColor(call.f(0), call.f(1), call.f(2), call.f(3));
  return undefined(call);
}
JSValueRef clearDepth(Call& call) {
  call.gl().clearDepth(call.f(0));
  return undefined(call);
}
JSValueRef clearStencil(Call& call) {
  call.gl().clearStencil(call.i(0));
  return undefined(call);
}
JSValueRef colorMask(Call& call) {
  call.gl().colorMask(call.b(0), call.b(1), call.b(2), call.b(3));
  return undefined(call);
}
JSValueRef cullFace(Call& call) {
  call.gl().cullFace(call.u(0));
  return undefined(call);
}
JSValueRef depthFunc(Call& call) {
  call.gl().depthFunc(call.u(0));
  return undefined(call);
}
JSValueRef depthMask(Call& call) {
  call.gl().depthMask(call.b(0));
  return undefined(call);
}
JSValueRef depthRange(Call& call) {
  call.gl().depthRange(call.f(0), call.f(1));
  return undefined(call);
}
JSValueRef disable(Call& call) {
  call.gl().disable(call.u(0));
  return undefined(call);
}
JSValueRef enable(Call& call) {
  call.gl().enable(call.u(0));
  return undefined(call);
}
JSValueRef frontFace(Call& call) {
  call.gl().frontFace(call.u(0));
  return undefined(call);
}
JSValueRef hint(Call& call) {
  call.gl().hint(call.u(0), call.u(1));
  return undefined(call);
}
JSValueRef lineWidth(Call& call) {
  call.gl().lineWidth(call.f(0));
  return undefined(call);
}
JSValueRef polygonOffset(Call& call) {
  call.gl().polygonOffset(call.f(0), call.f(1));
  return undefined(call);
}
JSValueRef sampleCoverage(Call& call) {
  call.gl().sampleCoverage(call.f(0), call.b(1));
  return undefined(call);
}
JSValueRef scissor(Call& call) {
  // The sizes are read as signed numbers so that a width of -1 reaches the native check as -1 and
  // not as a huge unsigned value. The same holds for viewport.
  call.gl().scissor(call.i(0), call.i(1), call.i(2), call.i(3));
  return undefined(call);
}
JSValueRef stencilFunc(Call& call) {
  // The reference value is signed and the mask is an unsigned bit pattern, as in glStencilFunc. In
  // stencilFuncSeparate the leading face argument moves each of them one place along.
  call.gl().stencilFunc(call.u(0), call.i(1), call.u(2));
  return undefined(call);
}
JSValueRef stencilFuncSeparate(Call& call) {
  call.gl().stencilFuncSeparate(call.u(0), call.u(1), call.i(2), call.u(3));
  return undefined(call);
}
JSValueRef stencilMask(Call& call) {
  call.gl().stencilMask(call.u(0));
  return undefined(call);
}
JSValueRef stencilMaskSeparate(Call& call) {
  call.gl().stencilMaskSeparate(call.u(0), call.u(1));
  return undefined(call);
}
JSValueRef stencilOp(Call& call) {
  call.gl().stencilOp(call.u(0), call.u(1), call.u(2));
  return undefined(call);
}
JSValueRef stencilOpSeparate(Call& call) {
  call.gl().stencilOpSeparate(call.u(0), call.u(1), call.u(2), call.u(3));
  return undefined(call);
}
JSValueRef viewport(Call& call) {
  call.gl().viewport(call.i(0), call.i(1), call.i(2), call.i(3));
  return undefined(call);
}
JSValueRef texParameteri(Call& call) {
  call.gl().texParameteri(call.u(0), call.u(1), call.i(2));
  return undefined(call);
}
JSValueRef texParameterf(Call& call) {
  // Enum values given to this form survive the trip through float: GL_LINEAR is 9729, and a float
  // holds every integer up to 16777216 exactly.
  call.gl().texParameterf(call.u(0), call.u(1), call.f(2));
  return undefined(call);
}
JSValueRef generateMipmap(Call& call) {
  call.gl().generateMipmap(call.u(0));
  return undefined(call);
}
JSValueRef copyTexImage2D(Call& call) {
  // Argument 2 is the internal format here, an enum, but the x offset in copyTexSubImage2D, a
  // signed number. The two argument lists look alike and are not interchangeable.
  call.gl().copyTexImage2D(call.u(0), call.i(1), call.u(2), call.i(3), call.i(4), call.i(5), call.i(6), call.i(7));
  return undefined(call);
}
JSValueRef copyTexSubImage2D(Call& call) {
  call.gl().copyTexSubImage2D(call.u(0), call.i(1), call.i(2), call.i(3), call.i(4), call.i(5), call.i(6), call.i(7));
  return undefined(call);
}
JSValueRef finish(Call& call) {
  call.gl().finish();
  return undefined(call);
}
JSValueRef flush(Call& call) {
  call.gl().flush();
  return undefined(call);
}

// Family 2: drawing. A draw that would read past a buffer, or from client
// memory, is refused with the WebGL error and never reaches the driver.

JSValueRef clear(Call& call) {
  // The argument is a combination of buffer bits such as GL_COLOR_BUFFER_BIT, not a single enum.
  call.gl().clear(call.u(0));
  return undefined(call);
}

JSValueRef drawArrays(Call& call) {
  call.gl().drawArrays(call.u(0), call.i(1), call.i(2));
  return undefined(call);
}

JSValueRef drawElements(Call& call) {
  // The last argument is a byte offset into the bound element buffer. It is read with 64 bits so
  // that 4294967296 stays out of range; cut to 32 bits it would become 0 and look valid.
  call.gl().drawElements(call.u(0), call.i(1), call.u(2), call.i64(3));
  return undefined(call);
}

// Family 3: vertex attributes.

JSValueRef enableVertexAttribArray(Call& call) {
  call.gl().enableVertexAttribArray(call.u(0));
  return undefined(call);
}
JSValueRef disableVertexAttribArray(Call& call) {
  call.gl().disableVertexAttribArray(call.u(0));
  return undefined(call);
}

JSValueRef vertexAttribPointer(Call& call) {
  // The stride is a signed int but the offset is 64 bits wide, for the same reason as in
  // drawElements: a large offset must not wrap to a small one that passes the check.
  call.gl().vertexAttribPointer(call.u(0), call.i(1), call.u(2), call.b(3), call.i(4), call.i64(5));
  return undefined(call);
}

namespace {

// vertexAttrib1f ... 4f: size numbers after the index.
JSValueRef vertexAttribNumbers(Call& call, uint32_t size) {
  // All four values are read whatever the size, so for vertexAttrib1f the conversions at 2 to 4
  // also run on arguments the script need not have passed. Giving size as the count as well tells
  // the native side how many of them are meant.
  const GLfloat values[4] = {call.f(1), call.f(2), call.f(3), call.f(4)};
  call.gl().vertexAttrib(call.u(0), size, values, size);
  return undefined(call);
}

// vertexAttrib1fv ... 4fv: an array shorter than the call reads is refused.
JSValueRef vertexAttribVector(Call& call, uint32_t size) {
  auto values = arrayArgument<float>(call, 1);
  // The size is what the call needs and the count is what the array holds, in floats.
  // vertexAttrib3fv with two values passes 3 and 2, which lets the native context see the
  // shortfall before it reads.
  call.gl().vertexAttrib(call.u(0), size, values->data, values->count);
  return undefined(call);
}

}  // namespace

JSValueRef vertexAttrib1f(Call& call) { return vertexAttribNumbers(call, 1); }
JSValueRef vertexAttrib2f(Call& call) { return vertexAttribNumbers(call, 2); }
JSValueRef vertexAttrib3f(Call& call) { return vertexAttribNumbers(call, 3); }
JSValueRef vertexAttrib4f(Call& call) { return vertexAttribNumbers(call, 4); }
JSValueRef vertexAttrib1fv(Call& call) { return vertexAttribVector(call, 1); }
JSValueRef vertexAttrib2fv(Call& call) { return vertexAttribVector(call, 2); }
JSValueRef vertexAttrib3fv(Call& call) { return vertexAttribVector(call, 3); }
JSValueRef vertexAttrib4fv(Call& call) { return vertexAttribVector(call, 4); }

// Family 4: creation, deletion and tests.

namespace {

// GL never gives the name 0 to a created object, so it stands for a failed creation here and the
// script gets null instead of a wrapper around nothing.
template <class Wrapper>
JSValueRef wrap(const Call& call, const WebGLName& object) {
  if (object.name == 0) return JSValueMakeNull(call.ctx);
  return Wrapper::JSClass()->makeObjectWithTypedData(call.ctx, object);
}

// The wrapper class and the kind are given separately and must name the same sort of object. The
// compiler does not check this, so a mismatched pair would put one kind of name into another
// kind's wrapper.
template <class Wrapper>
JSValueRef create(const Call& call, WebGLObjectKind kind) {
  return wrap<Wrapper>(call, call.gl().create(kind));
}

// Only the native context is told here; the script's wrapper object is left as it is and can still
// be passed to later calls.
template <class Wrapper>
JSValueRef remove(const Call& call, WebGLObjectKind kind) {
  call.gl().remove(kind, call.held<Wrapper>(0));
  return undefined(call);
}

template <class Wrapper>
JSValueRef isObject(const Call& call, WebGLObjectKind kind) {
  return call.boolean(call.gl().isObject(kind, call.held<Wrapper>(0)));
}

}  // namespace

JSValueRef createBuffer(Call& call) { return create<JSWebGLBuffer>(call, WebGLObjectKind::BUFFER); }
JSValueRef createFramebuffer(Call& call) { return create<JSWebGLFramebuffer>(call, WebGLObjectKind::FRAMEBUFFER); }
JSValueRef createRenderbuffer(Call& call) {
  return create<JSWebGLRenderbuffer>(call, WebGLObjectKind::RENDERBUFFER);
}
JSValueRef createTexture(Call& call) { return create<JSWebGLTexture>(call, WebGLObjectKind::TEXTURE); }
JSValueRef createProgram(Call& call) { return create<JSWebGLProgram>(call, WebGLObjectKind::PROGRAM); }
// Shaders do not go through create, because the kind SHADER does not say whether a vertex or a
// fragment shader is wanted. The type is tested before anything is made, so a wrong one records
// INVALID_ENUM and leaves no object behind.
JSValueRef createShader(Call& call) {
  if (!isShaderType(call.u(0))) {
    call.error(GL_INVALID_ENUM);
    return JSValueMakeNull(call.ctx);
  }
  return wrap<JSWebGLShader>(call, call.gl().createShader(call.u(0)));
}

JSValueRef deleteBuffer(Call& call) { return remove<JSWebGLBuffer>(call, WebGLObjectKind::BUFFER); }
JSValueRef deleteFramebuffer(Call& call) { return remove<JSWebGLFramebuffer>(call, WebGLObjectKind::FRAMEBUFFER); }
JSValueRef deleteRenderbuffer(Call& call) {
  return remove<JSWebGLRenderbuffer>(call, WebGLObjectKind::RENDERBUFFER);
}
JSValueRef deleteTexture(Call& call) { return remove<JSWebGLTexture>(call, WebGLObjectKind::TEXTURE); }
JSValueRef deleteProgram(Call& call) { return remove<JSWebGLProgram>(call, WebGLObjectKind::PROGRAM); }
// Deleting and testing need no shader type, so the generic helpers serve for shaders here, unlike
// in createShader.
JSValueRef deleteShader(Call& call) { return remove<JSWebGLShader>(call, WebGLObjectKind::SHADER); }

JSValueRef isBuffer(Call& call) { return isObject<JSWebGLBuffer>(call, WebGLObjectKind::BUFFER); }
JSValueRef isFramebuffer(Call& call) { return isObject<JSWebGLFramebuffer>(call, WebGLObjectKind::FRAMEBUFFER); }
JSValueRef isProgram(Call& call) { return isObject<JSWebGLProgram>(call, WebGLObjectKind::PROGRAM); }
JSValueRef isRenderbuffer(Call& call) { return isObject<JSWebGLRenderbuffer>(call, WebGLObjectKind::RENDERBUFFER); }
JSValueRef isShader(Call& call) { return isObject<JSWebGLShader>(call, WebGLObjectKind::SHADER); }
JSValueRef isTexture(Call& call) { return isObject<JSWebGLTexture>(call, WebGLObjectKind::TEXTURE); }

// Family 5: bindings and attachments.

JSValueRef bindBuffer(Call& call) {
  call.gl().bindBuffer(call.u(0), call.held<JSWebGLBuffer>(1));
  return undefined(call);
}

JSValueRef bindFramebuffer(Call& call) {
  // Framebuffer 0 of a page is its canvas's drawing buffer, which a resize
  // replaces.
  graphics::gles2::WebGLContext& gl = call.gl();
  // The refresh comes before the bind so that binding null resolves to the framebuffer the canvas
  // has now, not to one from before a resize. It runs whichever framebuffer is being bound, and is
  // left out when the record has no graphics context.
  if (call.record->graphicsContext) {
    // The current clear mask is handed straight back, so that only the framebuffer changes and a
    // clear still due for this frame is not lost or added.
    gl.setDrawingBuffer(call.record->graphicsContext->getFramebuffer(), gl.getFrameClearMask());
  }
  gl.bindFramebuffer(call.u(0), call.held<JSWebGLFramebuffer>(1));
  return undefined(call);
}

JSValueRef bindRenderbuffer(Call& call) {
  call.gl().bindRenderbuffer(call.u(0), call.held<JSWebGLRenderbuffer>(1));
  return undefined(call);
}
JSValueRef bindTexture(Call& call) {
  call.gl().bindTexture(call.u(0), call.held<JSWebGLTexture>(1));
  return undefined(call);
}
JSValueRef useProgram(Call& call) {
  call.gl().useProgram(call.held<JSWebGLProgram>(0));
  return undefined(call);
}
JSValueRef framebufferTexture2D(Call& call) {
  call.gl().framebufferTexture2D(call.u(0), call.u(1), call.u(2), call.held<JSWebGLTexture>(3), call.i(4));
  return undefined(call);
}

JSValueRef framebufferRenderbuffer(Call& call) {
  call.gl().framebufferRenderbuffer(call.u(0), call.u(1), call.u(2), call.held<JSWebGLRenderbuffer>(3));
  return undefined(call);
}

JSValueRef renderbufferStorage(Call& call) {
  // Width and height stay signed, which leaves negative sizes recognisable to the native check.
  call.gl().renderbufferStorage(call.u(0), call.u(1), call.i(2), call.i(3));
  return undefined(call);
}

// Family 6: shaders and programs.

JSValueRef shaderSource(Call& call) {
  const std::string source = call.s(1);
  call.gl().shaderSource(call.held<JSWebGLShader>(0), source);
  return undefined(call);
}

JSValueRef compileShader(Call& call) {
  call.gl().compileShader(call.held<JSWebGLShader>(0));
  return undefined(call);
}

JSValueRef getShaderSource(Call& call) {
  return toJSValue(call.ctx, call.queries().getShaderSource(call.held<JSWebGLShader>(0)));
}

JSValueRef getShaderInfoLog(Call& call) {
  return toJSValue(call.ctx, call.queries().getShaderInfoLog(call.held<JSWebGLShader>(0)));
}

JSValueRef attachShader(Call& call) {
  call.gl().attachShader(call.held<JSWebGLProgram>(0), call.held<JSWebGLShader>(1));
  return undefined(call);
}
JSValueRef detachShader(Call& call) {
  call.gl().detachShader(call.held<JSWebGLProgram>(0), call.held<JSWebGLShader>(1));
  return undefined(call);
}

JSValueRef linkProgram(Call& call) {
  call.gl().linkProgram(call.held<JSWebGLProgram>(0));
  return undefined(call);
}

JSValueRef validateProgram(Call& call) {
  call.gl().validateProgram(call.held<JSWebGLProgram>(0));
  return undefined(call);
}
JSValueRef getProgramInfoLog(Call& call) {
  return toJSValue(call.ctx, call.queries().getProgramInfoLog(call.held<JSWebGLProgram>(0)));
}
JSValueRef bindAttribLocation(Call& call) {
  const std::string name = call.s(2);
  call.gl().bindAttribLocation(call.held<JSWebGLProgram>(0), call.u(1), name);
  return undefined(call);
}
JSValueRef getAttribLocation(Call& call) {
  const std::string name = call.s(1);
  // The location goes out as a plain number, so a negative result for an unknown name reaches the
  // script as it is. getUniformLocation differs: it turns a negative location into null.
  return JSValueMakeNumber(call.ctx, call.gl().getAttribLocation(call.held<JSWebGLProgram>(0), name));
}

JSValueRef getUniformLocation(Call& call) {
  const std::string name = call.s(1);
  const WebGLLocation location = call.gl().getUniformLocation(call.held<JSWebGLProgram>(0), name);
  // The test is for less than zero because 0 is a valid uniform location.
  if (location.location < 0) return JSValueMakeNull(call.ctx);
  // The whole WebGLLocation goes into the wrapper, not just its number. The uniform functions take
  // it out again and ask the context whether it may use it, which a bare number could not answer.
  return JSWebGLUniformLocation::JSClass()->makeObjectWithTypedData(call.ctx, location);
}

namespace {

JSValueRef activeInfo(const Call& call, bool found, const graphics::gles2::WebGLActiveInfo& active) {
  // The fields of active mean something only when the query succeeded, so this test must stay
  // ahead of the reads below.
  if (!found) return JSValueMakeNull(call.ctx);
  JSObjectRef info = JSWebGLActiveInfo::JSClass()->makeObject(call.ctx);
  // The size counts array elements, not components or bytes: an array of three vec4 that the
  // shader uses in full reports 3, not 12.
  setNumber(call.ctx, info, "size", active.size);
  setNumber(call.ctx, info, "type", active.type);
  utils::JSUtilities::SetPropertyAsString(call.ctx, info, "name", active.name, false);
  return info;
}

}  // namespace

JSValueRef getActiveAttrib(Call& call) {
  graphics::gles2::WebGLActiveInfo active;
  const bool found = call.queries().getActiveAttrib(call.held<JSWebGLProgram>(0), call.u(1), active);
  return activeInfo(call, found, active);
}

JSValueRef getActiveUniform(Call& call) {
  graphics::gles2::WebGLActiveInfo active;
  const bool found = call.queries().getActiveUniform(call.held<JSWebGLProgram>(0), call.u(1), active);
  return activeInfo(call, found, active);
}

JSValueRef getAttachedShaders(Call& call) {
  std::vector<WebGLName> attached;
  // A failed query gives null, while a program with no shaders attached gives an empty array.
  // Scripts can tell the two apart.
  if (!call.queries().getAttachedShaders(call.held<JSWebGLProgram>(0), attached)) return JSValueMakeNull(call.ctx);
  std::vector<JSValueRef> shaders;
  for (const WebGLName& shader : attached) {
    // The wrappers are made here from the names in the list; the ones that createShader returned
    // are not looked up.
    shaders.push_back(JSWebGLShader::JSClass()->makeObjectWithTypedData(call.ctx, shader));
  }
  return utils::JSUtilities::CreateJSArrayFromVector(call.ctx, shaders);
}

JSValueRef getShaderPrecisionFormat(Call& call) {
  graphics::gles2::WebGLPrecisionFormat precision;
  if (!call.queries().getShaderPrecisionFormat(call.u(0), call.u(1), precision)) return JSValueMakeNull(call.ctx);
  JSObjectRef format = JSWebGLShaderPrecisionFormat::JSClass()->makeObject(call.ctx);
  // In OpenGL ES the two range values are base-2 logarithms, not the limits themselves. A float
  // format with IEEE single precision reports 127, 127 and a precision of 23 bits.
  setNumber(call.ctx, format, "rangeMin", precision.rangeMin);
  setNumber(call.ctx, format, "rangeMax", precision.rangeMax);
  setNumber(call.ctx, format, "precision", precision.precision);
  return format;
}

// Family 7: uniforms. A null location does nothing; a foreign one is
// INVALID_OPERATION, before the values are looked at.

namespace {

// The location argument of a uniform setter, when it is one this context
// may use.
const WebGLLocation* settableLocation(const Call& call, WebGLLocation& held) {
  // Null covers both a missing location and one the context may not use, so the setters need a
  // single test. The context is asked only about a real location. A non-null result points into
  // the caller's held.
  const WebGLLocation* location = uniformLocation(call, 0, held);
  return location != nullptr && call.gl().usable(location) ? location : nullptr;
}

JSValueRef floats(Call& call, uint32_t size) {
  WebGLLocation held;
  if (const WebGLLocation* location = settableLocation(call, held)) {
    // The values are converted inside the branch, so a null location also skips any script that a
    // conversion would run. All four are read whatever the size, and size tells the native side
    // how many count.
    const GLfloat values[4] = {call.f(1), call.f(2), call.f(3), call.f(4)};
    call.gl().uniformf(location, size, values);
  }
  return undefined(call);
}

JSValueRef ints(Call& call, uint32_t size) {
  WebGLLocation held;
  if (const WebGLLocation* location = settableLocation(call, held)) {
    // Sampler uniforms are set through this path too: uniform1i gives a sampler the number of its
    // texture unit.
    const GLint values[4] = {call.i(1), call.i(2), call.i(3), call.i(4)};
    call.gl().uniformi(location, size, values);
  }
  return undefined(call);
}

// uniform[1234][fi]v: the values as T (a Float32Array or Int32Array in
// place, a plain array copied).
JSValueRef floatVector(Call& call, uint32_t perItem) {
  WebGLLocation held;
  const WebGLLocation* location = settableLocation(call, held);
  // Returning before the array is read means that a null location with an unusable value list does
  // nothing, whereas the same list with a usable location throws from arrayArgument.
  if (location == nullptr) return undefined(call);
  auto values = arrayArgument<GLfloat>(call, 1);
  // The count is in floats, not in vectors: 12 values with perItem 4 describe three vec4 elements.
  call.gl().uniformfv(location, perItem, values->data, values->count);
  return undefined(call);
}

JSValueRef intVector(Call& call, uint32_t perItem) {
  WebGLLocation held;
  const WebGLLocation* location = settableLocation(call, held);
  if (location == nullptr) return undefined(call);
  // The element type must be GLint here, which makes an Int32Array the kind read in place; a plain
  // array is converted number by number.
  auto values = arrayArgument<GLint>(call, 1);
  call.gl().uniformiv(location, perItem, values->data, values->count);
  return undefined(call);
}

JSValueRef matrix(Call& call, uint32_t columns) {
  WebGLLocation held;
  const WebGLLocation* location = settableLocation(call, held);
  if (location == nullptr) return undefined(call);
  // The values are at index 2 because the transpose flag sits between them and the location. One
  // matrix takes columns times columns floats, so 32 values for uniformMatrix4fv are two matrices
  // of 16.
  auto values = arrayArgument<GLfloat>(call, 2);
  call.gl().uniformMatrixfv(location, columns, call.b(1), values->data, values->count);
  return undefined(call);
}

}  // namespace

JSValueRef uniform1f(Call& call) { return floats(call, 1); }
JSValueRef uniform2f(Call& call) { return floats(call, 2); }
JSValueRef uniform3f(Call& call) { return floats(call, 3); }
JSValueRef uniform4f(Call& call) { return floats(call, 4); }
JSValueRef uniform1i(Call& call) { return ints(call, 1); }
JSValueRef uniform2i(Call& call) { return ints(call, 2); }
JSValueRef uniform3i(Call& call) { return ints(call, 3); }
JSValueRef uniform4i(Call& call) { return ints(call, 4); }
JSValueRef uniform1fv(Call& call) { return floatVector(call, 1); }
JSValueRef uniform2fv(Call& call) { return floatVector(call, 2); }
JSValueRef uniform3fv(Call& call) { return floatVector(call, 3); }
JSValueRef uniform4fv(Call& call) { return floatVector(call, 4); }
JSValueRef uniform1iv(Call& call) { return intVector(call, 1); }
JSValueRef uniform2iv(Call& call) { return intVector(call, 2); }
JSValueRef uniform3iv(Call& call) { return intVector(call, 3); }
JSValueRef uniform4iv(Call& call) { return intVector(call, 4); }
JSValueRef uniformMatrix2fv(Call& call) { return matrix(call, 2); }
JSValueRef uniformMatrix3fv(Call& call) { return matrix(call, 3); }
JSValueRef uniformMatrix4fv(Call& call) { return matrix(call, 4); }

JSValueRef getUniform(Call& call) {
  WebGLLocation held;
  // The location is the second argument here, after the program. It is not put through
  // settableLocation, so the query itself receives the location, or null when the argument is no
  // object.
  const WebGLLocation* location = uniformLocation(call, 1, held);
  return toJSValue(call.ctx, call.queries().getUniform(call.held<JSWebGLProgram>(0), location));
}

// Family 8: buffer data and compressed textures.

JSValueRef bufferData(Call& call) {
  const GLenum target = call.u(0);
  const GLenum usage = call.u(2);
  // An unknown enum is refused before the data is looked at.
  if (!call.accepts(isBufferTarget(target) && isBufferUsage(usage))) return undefined(call);
  // The number form has to be recognised first, because getArrayBufferBytes throws for anything
  // that is not an object. That includes null, which is therefore an error here and not a request
  // for an empty buffer.
  if (JSValueIsNumber(call.ctx, call.argv[1])) {
    // This form only reserves space, hence the null pointer. The size is read with 64 bits so that
    // 4294967296 does not wrap to 0.
    call.gl().bufferData(target, call.i64(1), nullptr, usage);
    return undefined(call);
  }
  void* bytes = nullptr;
  int64_t size = 0;
  getArrayBufferBytes(call.ctx, call.argv[1], bytes, size);
  // A detached or empty buffer arrives as size 0, which sets it apart from the reserving form
  // above even when the pointer is null in both.
  call.gl().bufferData(target, size, bytes, usage);
  return undefined(call);
}

JSValueRef bufferSubData(Call& call) {
  const GLenum target = call.u(0);
  if (!call.accepts(isBufferTarget(target))) return undefined(call);
  // The offset is in bytes and signed, so a negative one stays negative for the native range
  // check.
  const int64_t offset = call.i64(1);
  void* data = nullptr;
  int64_t size = 0;
  getArrayBufferBytes(call.ctx, call.argv[2], data, size);
  call.gl().bufferSubData(target, offset, data, size);
  return undefined(call);
}

JSValueRef compressedTexImage2D(Call& call) {
  // An unknown enum is refused before the data is looked at.
  if (!call.accepts(isTextureImageTarget(call.u(0)) && isCompressedTextureFormat(call.gl(), call.u(2)))) {
    return undefined(call);
  }
  // Level, sizes and border are not tested here. They go to the native context along with the byte
  // length, which it needs to compare the data with what the format and sizes call for.
  void* data = nullptr;
  int64_t size = 0;
  getArrayBufferBytes(call.ctx, call.argv[6], data, size);
  call.gl().compressedTexImage2D(call.u(0), call.i(1), call.u(2), call.i(3), call.i(4), call.i(5), data, size);
  return undefined(call);
}

JSValueRef compressedTexSubImage2D(Call& call) {
  // The two offsets shift the later arguments: the format is at index 6 and the data at 7, against
  // 2 and 6 in compressedTexImage2D.
  if (!call.accepts(isTextureImageTarget(call.u(0)) && isCompressedTextureFormat(call.gl(), call.u(6)))) {
    return undefined(call);
  }
  void* data = nullptr;
  int64_t size = 0;
  getArrayBufferBytes(call.ctx, call.argv[7], data, size);
  call.gl().compressedTexSubImage2D(call.u(0), call.i(1), call.i(2), call.i(3), call.i(4), call.i(5), call.u(6), data,
                                    size);
  return undefined(call);
}

// Pixels in and out.

JSValueRef pixelStorei(Call& call) {
  call.gl().pixelStorei(call.u(0), call.i(1));
  return undefined(call);
}

namespace {

// Both upload functions call this for a null image. Since it never returns, they can dereference
// the image on the next line.
[[noreturn]] void noImageSource() { throw BindingError("Invalid Image or Canvas or ImageData in texImage2D"); }

// The current drawing of a canvas with a render target, read back from its
// framebuffer as premultiplied RGBA; empty when it cannot be read.
SPImage readCanvas(const SPWebKitTexture& node) {
  const Dimension2D& size = node->getElementSize();
  // The order of the arguments to max matters: with 0.0f first, a NaN size gives 0, as does a
  // negative one, and the cast to int stays defined. Fractions are cut off, so a width of 300.5
  // reads 300 pixels.
  SPImage image = graphics::gles2::WebGLQueries::readDrawingBuffer(
      node->getFramebuffer(), static_cast<int32_t>(std::max(0.0f, size.width)),
      static_cast<int32_t>(std::max(0.0f, size.height)));
  // A failed read gives an empty image, not null, because imageForUpload uses null for a value
  // that is no image source at all, and its callers throw on that.
  return image ? image : std::make_shared<Image>();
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
    // A malformed data source is logged and becomes an empty image. The exception stops here, so
    // the script does not see it.
    try {
      data = JSImage::parseBase64Image(node->getSrc(), &fileFormat);
    } catch (const std::exception& e) {
      VREK_LOG_ERROR_TAG("JS", "Cannot decode the image source for a WebGL upload: %s", e.what());
      return image;
    }
    // A file format other than these three leaves the value at IMAGE_FORMAT_OTHER, and
    // initWithData is still tried with it.
    if (fileFormat == io::FileSystem::FILE_FORMAT_JPEG) format = Image::IMAGE_FORMAT_JPEG;
    if (fileFormat == io::FileSystem::FILE_FORMAT_PNG) format = Image::IMAGE_FORMAT_PNG;
    if (fileFormat == io::FileSystem::FILE_FORMAT_GIF) format = Image::IMAGE_FORMAT_GIF;
  } else if (!node->getSrc().empty()) {
    // The node's page can be gone, in which case nothing is loaded and data stays empty. The bytes
    // come back as the return value, so the upload waits for the load.
    if (PageRuntime* context = node->getPage().get()) data = context->getResourceLoader().load(node->getSrc());
    // For a loaded source the format is worked out from the bytes themselves, not from the name in
    // the source.
    if (data) format = Image::getImageFormat(data);
  }
  if (data && !image->initWithData(data, format)) {
    VREK_LOG_ERROR_TAG("JS", "Cannot decode the image source for a WebGL upload: %s", node->getLogName().c_str());
    // A fresh object replaces the failed one so that nothing a partial decode stored in it reaches
    // the upload.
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
  // This relies on tightly packed rows of 4 bytes per pixel with alpha and 3 without: a 2 by 2
  // image takes 16 or 12 bytes. The cast comes first so that the product is formed in size_t and
  // not in int32_t.
  const size_t bytes = static_cast<size_t>(width) * height * (source.hasAlphaChannel() ? 4 : 3);
  std::unique_ptr<uint8_t[]> pixels(new uint8_t[bytes]);
  std::memcpy(pixels.get(), source.getPixels(), bytes);
  // The copy takes over the pixel block and keeps the source's alpha and premultiplied flags,
  // which a later conversion needs to treat the colours correctly.
  copy->setRawData(std::move(pixels), width, height, source.hasAlphaChannel(), source.isPremultiplied());
  return copy;
}

// The pixels of an image, canvas or ImageData source, a private copy for
// the native context to convert; null for a value of another class. The
// source itself is left as it is: a canvas keeps showing its drawing and an
// image keeps its texture and kept pixels.
SPImage imageForUpload(const Call& call, JSValueRef source) {
  SPImage image;
  // Image and canvas values both lead to a node here; the ones below are tried in order. A
  // framebuffer comes first, as it holds the current drawing, then pixels already in memory, and
  // decoding the source again comes last because it costs the most.
  if (SPWebKitTexture node = JSImage::textureOf(call.ctx, source)) {
    if (node->getFramebuffer() != 0) {
      image = readCanvas(node);
    } else if (node->getKeptImage()) {
      image = copyImage(*node->getKeptImage());
    } else {
      image = decodeSource(node);
    }
  } else if (graphics::SPImageData data = JSImageData::getImageData(call.ctx, source)) {
    // The image stays empty if the test below fails, so ImageData without pixels or with a side
    // over the limit is still a valid source and does not count as a wrong type.
    image = std::make_shared<Image>();
    const uint64_t bytes = data->getByteCount();
    // The upper bounds also make the casts from unsigned to int32_t below lossless.
    if (data->getData() != nullptr && bytes > 0 && data->getWidth() <= static_cast<uint32_t>(Image::MAX_DIMENSION) &&
        data->getHeight() <= static_cast<uint32_t>(Image::MAX_DIMENSION)) {
      // ImageData holds straight RGBA.
      std::unique_ptr<uint8_t[]> pixels(new uint8_t[bytes]);
      std::memcpy(pixels.get(), data->getData(), bytes);
      // The last two arguments say that there is alpha and that the colours are not multiplied by
      // it, the opposite of what readCanvas gives for a canvas.
      image->setRawData(std::move(pixels), static_cast<int32_t>(data->getWidth()),
                        static_cast<int32_t>(data->getHeight()), true, false);
    }
  } else {
    // Null is kept for values of a wrong class; each failure to get pixels from a right one gives
    // an empty image.
    return nullptr;
  }
  return image;
}

}  // namespace

JSValueRef texImage2D(Call& call) {
  graphics::gles2::WebGLContext& gl = call.gl();
  // The number of arguments alone picks the form: six means an image, canvas or ImageData source,
  // nine means raw bytes with explicit sizes.
  if (call.argc == 6) {
    // The target and the bound texture are checked before imageForUpload, which may read back a
    // canvas or load and decode a file. A wrong target is refused quietly, but a missing texture
    // throws.
    if (!gl.accepts(isTextureImageTarget(call.u(0)))) return undefined(call);
    if (!gl.textureBoundFor(call.u(0))) throw BindingError("No binded Texture!");
    SPImage image = imageForUpload(call, call.argv[5]);
    if (!image) noImageSource();
    gl.texImage2D(call.u(0), call.i(1), call.u(2), *image);
    return undefined(call);
  }
  // The count must be exactly nine, so seven or eight arguments are refused, and so are ten.
  if (call.argc != 9) throw BindingError("TypeError: Not enough arguments");
  void* data = nullptr;
  int64_t byteLength = 0;
  // Null or undefined data is allowed and leaves the pointer null with length 0, which asks for a
  // texture of the given size without supplying contents.
  if (!call.isNullish(8)) getArrayBufferBytes(call.ctx, call.argv[8], data, byteLength);
  // The byte length goes along so that the data can be measured against the sizes: a 2 by 2 RGBA
  // image of unsigned bytes needs 16.
  gl.texImage2D(call.u(0), call.i(1), call.u(2), call.i(3), call.i(4), call.i(5), call.u(6), call.u(7), data,
                byteLength);
  return undefined(call);
}

JSValueRef texSubImage2D(Call& call) {
  graphics::gles2::WebGLContext& gl = call.gl();
  // The image form has seven arguments here, as two offsets join the list and the internal format
  // drops out. The checks keep the order used in texImage2D.
  if (call.argc == 7) {
    if (!gl.accepts(isTextureImageTarget(call.u(0)))) return undefined(call);
    if (!gl.textureBoundFor(call.u(0))) throw BindingError("No binded Texture!");
    SPImage image = imageForUpload(call, call.argv[6]);
    if (!image) noImageSource();
    gl.texSubImage2D(call.u(0), call.i(1), call.i(2), call.i(3), call.u(4), *image);
    return undefined(call);
  }
  if (call.argc != 9) throw BindingError("TypeError: Not enough arguments");
  void* data = nullptr;
  int64_t byteLength = 0;
  // Unlike in texImage2D, null data is not let through: getArrayBufferBytes throws for it, since
  // an update has to bring pixels.
  getArrayBufferBytes(call.ctx, call.argv[8], data, byteLength);
  gl.texSubImage2D(call.u(0), call.i(1), call.i(2), call.i(3), call.i(4), call.i(5), call.u(6), call.u(7), data,
                   byteLength);
  return undefined(call);
}

JSValueRef readPixels(Call& call) {
  void* data = nullptr;
  int64_t byteLength = 0;
  // Here the script's memory is the destination: the native context writes the pixels straight
  // into it, and byteLength is its only measure of the room there. Reading 2 by 2 RGBA pixels of
  // unsigned bytes takes 16 bytes.
  getArrayBufferBytes(call.ctx, call.argv[6], data, byteLength);
  call.gl().readPixels(call.i(0), call.i(1), call.i(2), call.i(3), call.u(4), call.u(5), data, byteLength);
  return undefined(call);
}

}  // namespace webgl
}  // namespace core
}  // namespace js
}  // namespace tarvo
