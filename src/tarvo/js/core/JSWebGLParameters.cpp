// The WebGL queries: getParameter and the other getters. The native
// context's queries (graphics::gles2::WebGLQueries) decide the names, ask
// OpenGL ES and give each answer its kind; the binding makes the
// JavaScript value of that kind.
#include <GLES2/gl2.h>

#include <string>
#include <vector>

#include "tarvo/js/core/JSWebGLBinding.h"
#include "tarvo/js/page/JSTypedArrayWrapper.h"

namespace tarvo {
namespace js {
namespace core {
namespace webgl {

using graphics::gles2::WebGLValue;

namespace {

// A new typed array of the answer's elements as Element; null when the
// engine made none.
template <typename Element>
JSValueRef typedArray(JSContextRef ctx, const std::vector<double>& elements,
                      JSObjectRef (*make)(JSContextRef, uint32_t),
                      bool (*dataOf)(JSContextRef, JSObjectRef, uint32_t&, void*&)) {
  // Counts elements, not bytes: four floats give a count of 4 for 16 bytes of data.
  const uint32_t count = static_cast<uint32_t>(elements.size());
  JSObjectRef array = make(ctx, count);
  uint32_t bytes = 0;
  void* data = nullptr;
  // The order matters: dataOf is asked just for an array that was made. Failure of either step
  // gives the script null.
  if (array == nullptr || !dataOf(ctx, array, bytes, data)) return JSValueMakeNull(ctx);
  // An empty answer skips the copy and still returns an array of length 0, not null.
  if (count > 0 && data != nullptr) {
    Element* out = static_cast<Element*>(data);
    // Each double is narrowed to the element type. For the integer types the conversion is defined
    // only within their range, 0 to 255 for uint8_t.
    for (uint32_t i = 0; i < count; ++i) out[i] = static_cast<Element>(elements[i]);
  }
  return array;
}

}  // namespace

// The switch has no default, so a compiler that checks enum switches can point out a kind added
// without a case here.
JSValueRef toJSValue(JSContextRef ctx, const WebGLValue& value) {
  switch (value.kind) {
    case WebGLValue::Kind::NONE:
      return JSValueMakeNull(ctx);
    case WebGLValue::Kind::UNDEFINED:
      return JSValueMakeUndefined(ctx);
    case WebGLValue::Kind::BOOLEAN:
      // Truth values travel in the number field, where 0 is false and anything else is true.
      return JSValueMakeBoolean(ctx, value.number != 0);
    case WebGLValue::Kind::NUMBER:
      return JSValueMakeNumber(ctx, value.number);
    case WebGLValue::Kind::STRING:
      return utils::JSUtilities::StringToJSValue(ctx, value.text);
    case WebGLValue::Kind::FLOAT32_ARRAY:
      // The element type, the maker and the data getter must name the same array type, as
      // typedArray writes through an untyped pointer. Writing four floats into a Uint8Array of
      // length 4 would put 16 bytes into 4.
      return typedArray<float>(ctx, value.elements, makeJSFloat32Array, getJSFloat32ArrayData);
    case WebGLValue::Kind::INT32_ARRAY:
      return typedArray<int32_t>(ctx, value.elements, makeJSInt32Array, getJSInt32ArrayData);
    case WebGLValue::Kind::UINT8_ARRAY:
      return typedArray<uint8_t>(ctx, value.elements, makeJSUint8Array, getJSUint8ArrayData);
    case WebGLValue::Kind::BOOLEAN_ARRAY: {
      // Becomes an ordinary JavaScript array of booleans, not a typed array: the elements 1, 0, 1
      // give [true, false, true].
      std::vector<JSValueRef> items;
      for (double element : value.elements) items.push_back(JSValueMakeBoolean(ctx, element != 0));
      return utils::JSUtilities::CreateJSArrayFromVector(ctx, items);
    }
  }
  // Reached just when kind holds a value outside the cases above.
  return JSValueMakeNull(ctx);
}

// The argument is converted first, the native query then picks the kind of the answer, and
// toJSValue follows that kind. One getter can thus return a number, a string or an array depending
// on the name asked for.
JSValueRef getParameter(Call& call) { return toJSValue(call.ctx, call.queries().getParameter(call.u(0))); }

JSValueRef getBufferParameter(Call& call) {
  return toJSValue(call.ctx, call.queries().getBufferParameter(call.u(0), call.u(1)));
}

JSValueRef getRenderbufferParameter(Call& call) {
  return toJSValue(call.ctx, call.queries().getRenderbufferParameter(call.u(0), call.u(1)));
}

JSValueRef getTexParameter(Call& call) {
  return toJSValue(call.ctx, call.queries().getTexParameter(call.u(0), call.u(1)));
}

JSValueRef getFramebufferAttachmentParameter(Call& call) {
  return toJSValue(call.ctx, call.queries().getFramebufferAttachmentParameter(call.u(0), call.u(1), call.u(2)));
}

// The first argument is a wrapper object rather than a number, so it is read with held for the
// class JSWebGLProgram; the name after it is a number like those of the other getters.
JSValueRef getProgramParameter(Call& call) {
  return toJSValue(call.ctx, call.queries().getProgramParameter(call.held<JSWebGLProgram>(0), call.u(1)));
}

JSValueRef getShaderParameter(Call& call) {
  return toJSValue(call.ctx, call.queries().getShaderParameter(call.held<JSWebGLShader>(0), call.u(1)));
}

JSValueRef getVertexAttrib(Call& call) {
  return toJSValue(call.ctx, call.queries().getVertexAttrib(call.u(0), call.u(1)));
}

// The answer is a plain offset and needs no WebGLValue. A JavaScript number is a double, which
// holds integers exactly up to 2^53.
JSValueRef getVertexAttribOffset(Call& call) {
  return JSValueMakeNumber(call.ctx, static_cast<double>(call.queries().getVertexAttribOffset(call.u(0), call.u(1))));
}

// This and the next two functions ask the native context itself, not its queries, and get plain
// values that need no toJSValue.
JSValueRef isEnabled(Call& call) { return JSValueMakeBoolean(call.ctx, call.gl().isEnabled(call.u(0))); }

JSValueRef checkFramebufferStatus(Call& call) {
  return JSValueMakeNumber(call.ctx, call.gl().checkFramebufferStatus(call.u(0)));
}

// Reads the native context's error queue, so errors recorded by synthesizeError are reported too,
// which a direct glGetError would not know of.
JSValueRef getError(Call& call) { return JSValueMakeNumber(call.ctx, call.gl().getError()); }

// A constant answer: neither the driver nor the record is asked.
JSValueRef isContextLost(Call& call) { return JSValueMakeBoolean(call.ctx, false); }

JSValueRef getContextAttributes(Call& call) {
  JSContextRef ctx = call.ctx;
  // Read from the record on each call because a resize replaces it. It is dereferenced without a
  // check, so the record must not have ended: both contextDestroyed and detach reset it.
  const graphics::SPGraphicsContext& graphicsContext = call.record->graphicsContext;
  const graphics::gles2::WebGLDrawingBufferAttributes drawn = call.queries().getContextAttributes(
      graphicsContext->getFramebuffer(), graphicsContext->getInitializationOptions().preserveDrawingBuffer);
  // A new object for each call, so a script that changes it does not change the context or later
  // answers.
  JSObjectRef attributes = JSObjectMake(ctx, nullptr, nullptr);
  utils::JSUtilities::SetPropertyAsBool(ctx, attributes, "alpha", drawn.alpha, false);
  utils::JSUtilities::SetPropertyAsBool(ctx, attributes, "antialias", drawn.antialias, false);
  utils::JSUtilities::SetPropertyAsBool(ctx, attributes, "depth", drawn.depth, false);
  // This value, powerPreference, premultipliedAlpha and desynchronized are fixed; the other five
  // come from the query made above with the current framebuffer and the preserveDrawingBuffer
  // option.
  utils::JSUtilities::SetPropertyAsBool(ctx, attributes, "failIfMajorPerformanceCaveat", false, false);
  utils::JSUtilities::SetPropertyAsString(ctx, attributes, "powerPreference", "default", false);
  utils::JSUtilities::SetPropertyAsBool(ctx, attributes, "premultipliedAlpha", true, false);
  utils::JSUtilities::SetPropertyAsBool(ctx, attributes, "preserveDrawingBuffer", drawn.preserveDrawingBuffer,
                                        false);
  utils::JSUtilities::SetPropertyAsBool(ctx, attributes, "stencil", drawn.stencil, false);
  utils::JSUtilities::SetPropertyAsBool(ctx, attributes, "desynchronized", false, false);
  return attributes;
}

}  // namespace webgl
}  // namespace core
}  // namespace js
}  // namespace tarvo
