// The WebGL queries: getParameter and the other getters, which ask OpenGL
// ES and convert its answer by the kind of the parameter. A name that no
// table knows answers null with INVALID_ENUM; multi-valued answers are the
// typed arrays WebGL names, each filled into storage of its own size.
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstring>
#include <string>

#include "tarvo/js/JSTypedArrayWrapper.h"
#include "tarvo/js/core/JSWebGLBinding.h"
#include "tarvo/js/core/WebGLStateDefender.h"

namespace tarvo {
namespace js {
namespace core {
namespace webgl {

namespace {

enum class Kind {
  FLOAT,
  BOOLEAN,
  FLOATS2,
  FLOATS4,
  INTS4,
  INTS2,
  BOOLEANS4,
  INTEGER,
  COMPRESSED_FORMATS,
  BINARY_FORMATS,
  STRING
};

struct Parameter {
  GLenum name;
  Kind kind;
};

const Parameter PARAMETERS[] = {
    {GL_LINE_WIDTH, Kind::FLOAT},
    {GL_DEPTH_CLEAR_VALUE, Kind::FLOAT},
    {GL_POLYGON_OFFSET_FACTOR, Kind::FLOAT},
    {GL_POLYGON_OFFSET_UNITS, Kind::FLOAT},
    {GL_SAMPLE_COVERAGE_VALUE, Kind::FLOAT},
    {GL_CULL_FACE, Kind::BOOLEAN},
    {GL_DEPTH_TEST, Kind::BOOLEAN},
    {GL_DEPTH_WRITEMASK, Kind::BOOLEAN},
    {GL_STENCIL_TEST, Kind::BOOLEAN},
    {GL_DITHER, Kind::BOOLEAN},
    {GL_BLEND, Kind::BOOLEAN},
    {GL_SCISSOR_TEST, Kind::BOOLEAN},
    {GL_POLYGON_OFFSET_FILL, Kind::BOOLEAN},
    {GL_SAMPLE_ALPHA_TO_COVERAGE, Kind::BOOLEAN},
    {GL_SAMPLE_COVERAGE, Kind::BOOLEAN},
    {GL_SAMPLE_COVERAGE_INVERT, Kind::BOOLEAN},
    {GL_SHADER_COMPILER, Kind::BOOLEAN},
    {GL_DEPTH_RANGE, Kind::FLOATS2},
    {GL_ALIASED_POINT_SIZE_RANGE, Kind::FLOATS2},
    {GL_ALIASED_LINE_WIDTH_RANGE, Kind::FLOATS2},
    {GL_COLOR_CLEAR_VALUE, Kind::FLOATS4},
    {GL_BLEND_COLOR, Kind::FLOATS4},
    {GL_VIEWPORT, Kind::INTS4},
    {GL_SCISSOR_BOX, Kind::INTS4},
    {GL_MAX_VIEWPORT_DIMS, Kind::INTS2},
    {GL_COLOR_WRITEMASK, Kind::BOOLEANS4},
    {GL_COMPRESSED_TEXTURE_FORMATS, Kind::COMPRESSED_FORMATS},
    {GL_SHADER_BINARY_FORMATS, Kind::BINARY_FORMATS},
    {GL_VENDOR, Kind::STRING},
    {GL_RENDERER, Kind::STRING},
    {GL_VERSION, Kind::STRING},
    {GL_SHADING_LANGUAGE_VERSION, Kind::STRING},
    {GL_CULL_FACE_MODE, Kind::INTEGER},
    {GL_FRONT_FACE, Kind::INTEGER},
    {GL_DEPTH_FUNC, Kind::INTEGER},
    {GL_STENCIL_CLEAR_VALUE, Kind::INTEGER},
    {GL_STENCIL_FUNC, Kind::INTEGER},
    {GL_STENCIL_VALUE_MASK, Kind::INTEGER},
    {GL_STENCIL_FAIL, Kind::INTEGER},
    {GL_STENCIL_PASS_DEPTH_FAIL, Kind::INTEGER},
    {GL_STENCIL_PASS_DEPTH_PASS, Kind::INTEGER},
    {GL_STENCIL_REF, Kind::INTEGER},
    {GL_STENCIL_WRITEMASK, Kind::INTEGER},
    {GL_STENCIL_BACK_FUNC, Kind::INTEGER},
    {GL_STENCIL_BACK_FAIL, Kind::INTEGER},
    {GL_STENCIL_BACK_PASS_DEPTH_FAIL, Kind::INTEGER},
    {GL_STENCIL_BACK_PASS_DEPTH_PASS, Kind::INTEGER},
    {GL_STENCIL_BACK_REF, Kind::INTEGER},
    {GL_STENCIL_BACK_VALUE_MASK, Kind::INTEGER},
    {GL_STENCIL_BACK_WRITEMASK, Kind::INTEGER},
    {GL_UNPACK_ALIGNMENT, Kind::INTEGER},
    {GL_PACK_ALIGNMENT, Kind::INTEGER},
    {GL_MAX_TEXTURE_SIZE, Kind::INTEGER},
    {GL_SUBPIXEL_BITS, Kind::INTEGER},
    {GL_RED_BITS, Kind::INTEGER},
    {GL_GREEN_BITS, Kind::INTEGER},
    {GL_BLUE_BITS, Kind::INTEGER},
    {GL_ALPHA_BITS, Kind::INTEGER},
    {GL_DEPTH_BITS, Kind::INTEGER},
    {GL_STENCIL_BITS, Kind::INTEGER},
    {GL_BLEND_EQUATION_RGB, Kind::INTEGER},
    {GL_BLEND_EQUATION_ALPHA, Kind::INTEGER},
    {GL_BLEND_SRC_RGB, Kind::INTEGER},
    {GL_BLEND_DST_RGB, Kind::INTEGER},
    {GL_BLEND_SRC_ALPHA, Kind::INTEGER},
    {GL_BLEND_DST_ALPHA, Kind::INTEGER},
    {GL_GENERATE_MIPMAP_HINT, Kind::INTEGER},
    {GL_SAMPLE_BUFFERS, Kind::INTEGER},
    {GL_SAMPLES, Kind::INTEGER},
    {GL_ACTIVE_TEXTURE, Kind::INTEGER},
    {GL_MAX_RENDERBUFFER_SIZE, Kind::INTEGER},
    {GL_MAX_CUBE_MAP_TEXTURE_SIZE, Kind::INTEGER},
    {GL_MAX_VERTEX_ATTRIBS, Kind::INTEGER},
    {GL_MAX_TEXTURE_IMAGE_UNITS, Kind::INTEGER},
    {GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS, Kind::INTEGER},
    {GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, Kind::INTEGER},
    {GL_MAX_VERTEX_UNIFORM_VECTORS, Kind::INTEGER},
    {GL_MAX_VARYING_VECTORS, Kind::INTEGER},
    {GL_MAX_FRAGMENT_UNIFORM_VECTORS, Kind::INTEGER},
    {GL_NUM_COMPRESSED_TEXTURE_FORMATS, Kind::INTEGER},
    {GL_NUM_SHADER_BINARY_FORMATS, Kind::INTEGER},
    {GL_IMPLEMENTATION_COLOR_READ_TYPE, Kind::INTEGER},
    {GL_IMPLEMENTATION_COLOR_READ_FORMAT, Kind::INTEGER},
    {GL_TEXTURE_MAX_ANISOTROPY_EXT, Kind::INTEGER},
    {GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, Kind::INTEGER},
    {GL_ARRAY_BUFFER_BINDING, Kind::INTEGER},
    {GL_ELEMENT_ARRAY_BUFFER_BINDING, Kind::INTEGER},
    {GL_CURRENT_PROGRAM, Kind::INTEGER},
    {GL_FRAMEBUFFER_BINDING, Kind::INTEGER},
    {GL_RENDERBUFFER_BINDING, Kind::INTEGER},
    {GL_TEXTURE_BINDING_2D, Kind::INTEGER},
    {GL_TEXTURE_BINDING_CUBE_MAP, Kind::INTEGER},
};

const Parameter* findParameter(GLenum name) {
  for (const Parameter& parameter : PARAMETERS) {
    if (parameter.name == name) return &parameter;
  }
  return nullptr;
}

std::string glString(GLenum name) {
  const GLubyte* text = glGetString(name);
  return text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

JSValueRef floatArray(JSContextRef ctx, const GLfloat* values, uint32_t count) {
  JSObjectRef array = makeJSFloat32Array(ctx, count);
  uint32_t bytes = 0;
  void* data = nullptr;
  if (array == nullptr || !getJSFloat32ArrayData(ctx, array, bytes, data)) return JSValueMakeNull(ctx);
  std::memcpy(data, values, count * sizeof(GLfloat));
  return array;
}

JSValueRef intArray(JSContextRef ctx, const GLint* values, uint32_t count) {
  JSObjectRef array = makeJSInt32Array(ctx, count);
  uint32_t bytes = 0;
  void* data = nullptr;
  if (array == nullptr || !getJSInt32ArrayData(ctx, array, bytes, data)) return JSValueMakeNull(ctx);
  if (count > 0) std::memcpy(data, values, count * sizeof(GLint));
  return array;
}

// COMPRESSED_TEXTURE_FORMATS and SHADER_BINARY_FORMATS: as many values as
// their count parameter says.
JSValueRef formatList(JSContextRef ctx, GLenum countName, GLenum listName) {
  GLint count = 0;
  glGetIntegerv(countName, &count);
  std::vector<GLint> values(static_cast<size_t>(count > 0 ? count : 0) + 1, 0);
  if (count > 0) glGetIntegerv(listName, values.data());
  return intArray(ctx, values.data(), static_cast<uint32_t>(count > 0 ? count : 0));
}

}  // namespace

JSValueRef getParameter(Call& call) {
  const GLenum name = call.u(0);
  JSContextRef ctx = call.ctx;
  switch (name) {
    case UNPACK_FLIP_Y_WEBGL:
      return JSValueMakeBoolean(ctx, call.gl().isUnpackFlipY());
    case UNPACK_PREMULTIPLY_ALPHA_WEBGL:
      return JSValueMakeBoolean(ctx, call.gl().isUnpackPremultiplyAlpha());
    case UNPACK_COLORSPACE_CONVERSION_WEBGL:
      return JSValueMakeNumber(ctx, BROWSER_DEFAULT_WEBGL);
    case 0x85B5:  // VERTEX_ARRAY_BINDING_OES, with the extension
      if (call.gl().offers("OES_vertex_array_object")) {
        GLint value = 0;
        glGetIntegerv(name, &value);
        return JSValueMakeNumber(ctx, value);
      }
      break;
    default:
      break;
  }
  const Parameter* parameter = findParameter(name);
  const bool anisotropy = name == GL_TEXTURE_MAX_ANISOTROPY_EXT || name == GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT;
  if (parameter == nullptr || (anisotropy && !offers(call.gl(), "EXT_texture_filter_anisotropic"))) {
    call.error(GL_INVALID_ENUM);
    return JSValueMakeNull(ctx);
  }
  GLfloat floats[4] = {0, 0, 0, 0};
  GLint ints[4] = {0, 0, 0, 0};
  GLboolean booleans[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
  switch (parameter->kind) {
    case Kind::FLOAT:
      glGetFloatv(name, floats);
      return JSValueMakeNumber(ctx, floats[0]);
    case Kind::BOOLEAN:
      glGetBooleanv(name, booleans);
      return JSValueMakeBoolean(ctx, booleans[0] != GL_FALSE);
    case Kind::FLOATS2:
      glGetFloatv(name, floats);
      return floatArray(ctx, floats, 2);
    case Kind::FLOATS4:
      glGetFloatv(name, floats);
      return floatArray(ctx, floats, 4);
    case Kind::INTS2:
      glGetIntegerv(name, ints);
      return intArray(ctx, ints, 2);
    case Kind::INTS4:
      glGetIntegerv(name, ints);
      return intArray(ctx, ints, 4);
    case Kind::BOOLEANS4: {
      glGetBooleanv(name, booleans);
      JSObjectRef array = makeJSUint8Array(ctx, 4);
      uint32_t bytes = 0;
      void* data = nullptr;
      if (array == nullptr || !getJSUint8ArrayData(ctx, array, bytes, data)) return JSValueMakeNull(ctx);
      for (int i = 0; i < 4; ++i) static_cast<uint8_t*>(data)[i] = booleans[i] != GL_FALSE ? 1 : 0;
      return array;
    }
    case Kind::COMPRESSED_FORMATS:
      return formatList(ctx, GL_NUM_COMPRESSED_TEXTURE_FORMATS, GL_COMPRESSED_TEXTURE_FORMATS);
    case Kind::BINARY_FORMATS:
      return formatList(ctx, GL_NUM_SHADER_BINARY_FORMATS, GL_SHADER_BINARY_FORMATS);
    case Kind::STRING:
      // Engines read these to tell WebGL versions apart.
      if (name == GL_VERSION) return utils::JSUtilities::StringToJSValue(ctx, "WebGL 1.0 (" + glString(name) + ")");
      if (name == GL_SHADING_LANGUAGE_VERSION) {
        return utils::JSUtilities::StringToJSValue(ctx, "WebGL GLSL ES 1.0 (" + glString(name) + ")");
      }
      return utils::JSUtilities::StringToJSValue(ctx, glString(name));
    case Kind::INTEGER:
      glGetIntegerv(name, ints);
      return JSValueMakeNumber(ctx, ints[0]);
  }
  return JSValueMakeNull(ctx);
}

JSValueRef getBufferParameter(Call& call) {
  if (!call.accepts(isBufferTarget(call.u(0)) && isBufferParameter(call.u(1)))) return JSValueMakeNull(call.ctx);
  GLint value = 0;
  glGetBufferParameteriv(call.u(0), call.u(1), &value);
  return JSValueMakeNumber(call.ctx, value);
}

JSValueRef getRenderbufferParameter(Call& call) {
  if (!call.accepts(call.u(0) == GL_RENDERBUFFER && isRenderbufferParameter(call.u(1)))) {
    return JSValueMakeNull(call.ctx);
  }
  GLint value = 0;
  glGetRenderbufferParameteriv(call.u(0), call.u(1), &value);
  return JSValueMakeNumber(call.ctx, value);
}

JSValueRef getTexParameter(Call& call) {
  if (!call.accepts(isTextureBindTarget(call.u(0)) && isTextureParameter(call.gl(), call.u(1)))) {
    return JSValueMakeNull(call.ctx);
  }
  GLint value = 0;
  glGetTexParameteriv(call.u(0), call.u(1), &value);
  return JSValueMakeNumber(call.ctx, value);
}

JSValueRef getFramebufferAttachmentParameter(Call& call) {
  if (!call.accepts(call.u(0) == GL_FRAMEBUFFER && isFramebufferAttachment(call.u(1)) &&
                    isFramebufferAttachmentParameter(call.u(2)))) {
    return JSValueMakeNull(call.ctx);
  }
  GLint value = 0;
  glGetFramebufferAttachmentParameteriv(call.u(0), call.u(1), call.u(2), &value);
  return JSValueMakeNumber(call.ctx, value);
}

JSValueRef getProgramParameter(Call& call) {
  const GLenum name = call.u(1);
  if (!call.accepts(isProgramParameter(name))) return JSValueMakeNull(call.ctx);
  GLint value = 0;
  glGetProgramiv(call.name<JSWebGLProgram>(0), name, &value);
  if (name == GL_DELETE_STATUS || name == GL_LINK_STATUS || name == GL_VALIDATE_STATUS) {
    return JSValueMakeBoolean(call.ctx, value != 0);
  }
  return JSValueMakeNumber(call.ctx, value);
}

JSValueRef getShaderParameter(Call& call) {
  const GLenum name = call.u(1);
  if (!call.accepts(isShaderParameter(name))) return JSValueMakeNull(call.ctx);
  GLint value = 0;
  glGetShaderiv(call.name<JSWebGLShader>(0), name, &value);
  if (name == GL_DELETE_STATUS || name == GL_COMPILE_STATUS) return JSValueMakeBoolean(call.ctx, value != 0);
  return JSValueMakeNumber(call.ctx, value);
}

JSValueRef getVertexAttrib(Call& call) {
  const GLuint index = call.u(0);
  const GLenum name = call.u(1);
  if (!call.accepts(isVertexAttributeParameter(name))) return JSValueMakeNull(call.ctx);
  if (name == GL_CURRENT_VERTEX_ATTRIB) {
    GLfloat values[4] = {0, 0, 0, 0};
    glGetVertexAttribfv(index, name, values);
    return floatArray(call.ctx, values, 4);
  }
  // Every other name answers one value.
  GLint values[4] = {0, 0, 0, 0};
  glGetVertexAttribiv(index, name, values);
  return JSValueMakeNumber(call.ctx, values[0]);
}

JSValueRef getVertexAttribOffset(Call& call) {
  if (!call.accepts(call.u(1) == GL_VERTEX_ATTRIB_ARRAY_POINTER)) return JSValueMakeNumber(call.ctx, 0);
  void* pointer = nullptr;
  glGetVertexAttribPointerv(call.u(0), call.u(1), &pointer);
  return JSValueMakeNumber(call.ctx, static_cast<double>(reinterpret_cast<intptr_t>(pointer)));
}

JSValueRef isEnabled(Call& call) { return JSValueMakeBoolean(call.ctx, call.gl().isEnabled(call.u(0))); }

JSValueRef checkFramebufferStatus(Call& call) {
  return JSValueMakeNumber(call.ctx, call.gl().checkFramebufferStatus(call.u(0)));
}

JSValueRef getError(Call& call) { return JSValueMakeNumber(call.ctx, call.gl().getError()); }

JSValueRef isContextLost(Call& call) { return JSValueMakeBoolean(call.ctx, false); }

// The attributes of what the drawing buffer has (its samples, depth,
// stencil and alpha bits, asked of OpenGL ES with the drawing buffer bound)
// rather than what the page asked for, so a page never relies on
// antialiasing or a stencil that is not there.
JSValueRef getContextAttributes(Call& call) {
  JSContextRef ctx = call.ctx;
  const graphics::GraphicsContext::InitializationOptions& options =
      call.record->graphicsContext->getInitializationOptions();
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  glBindFramebuffer(GL_FRAMEBUFFER, call.record->graphicsContext->getFramebuffer());
  GLint samples = 0, depthBits = 0, stencilBits = 0, alphaBits = 0;
  glGetIntegerv(GL_SAMPLES, &samples);
  glGetIntegerv(GL_DEPTH_BITS, &depthBits);
  glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
  glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  JSObjectRef attributes = JSObjectMake(ctx, nullptr, nullptr);
  utils::JSUtilities::SetPropertyAsBool(ctx, attributes, "alpha", alphaBits > 0, false);
  utils::JSUtilities::SetPropertyAsBool(ctx, attributes, "antialias", samples > 0, false);
  utils::JSUtilities::SetPropertyAsBool(ctx, attributes, "depth", depthBits > 0, false);
  utils::JSUtilities::SetPropertyAsBool(ctx, attributes, "failIfMajorPerformanceCaveat", false, false);
  utils::JSUtilities::SetPropertyAsString(ctx, attributes, "powerPreference", "default", false);
  utils::JSUtilities::SetPropertyAsBool(ctx, attributes, "premultipliedAlpha", true, false);
  utils::JSUtilities::SetPropertyAsBool(ctx, attributes, "preserveDrawingBuffer", options.preserveDrawingBuffer, false);
  utils::JSUtilities::SetPropertyAsBool(ctx, attributes, "stencil", stencilBits > 0, false);
  utils::JSUtilities::SetPropertyAsBool(ctx, attributes, "desynchronized", false, false);
  return attributes;
}

}  // namespace webgl
}  // namespace core
}  // namespace js
}  // namespace tarvo
