/*
 * Answers whether an enum value is one that WebGL 1 knows in a given role, such as a bind target,
 * a blend factor or a texture type. The functions hold no state, call no OpenGL ES and queue no
 * error: a caller turns a false answer into one, as WebGLContext::accepts does with INVALID_ENUM.
 * Roles that extensions widen also take the context and ask it what it offers. Each value is
 * judged alone, so combinations, sizes and bindings remain for the caller to check.
 */
#include "tarvo/graphics/gles2/WebGLEnums.h"

#include <GLES2/gl2ext.h>

#include <initializer_list>

#include "tarvo/graphics/gles2/WebGLContext.h"

namespace tarvo {
namespace graphics {
namespace gles2 {
namespace webgl {

namespace {

bool oneOf(GLenum value, std::initializer_list<GLenum> accepted) {
  for (GLenum candidate : accepted) {
    if (candidate == value) return true;
  }
  return false;
}

constexpr GLenum TEXTURE_MAX_ANISOTROPY = 0x84FE;
// The OES extension's value, which differs from the GL_HALF_FLOAT (0x140B) of later OpenGL ES
// versions.
constexpr GLenum HALF_FLOAT_OES = 0x8D61;

}  // namespace

bool offers(const WebGLContext& context, const char* extension) { return context.offers(extension); }

bool isBufferTarget(GLenum target) { return oneOf(target, {GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER}); }

bool isBufferUsage(GLenum usage) { return oneOf(usage, {GL_STREAM_DRAW, GL_STATIC_DRAW, GL_DYNAMIC_DRAW}); }

bool isBufferParameter(GLenum name) { return oneOf(name, {GL_BUFFER_SIZE, GL_BUFFER_USAGE}); }

bool isTextureBindTarget(GLenum target) { return oneOf(target, {GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP}); }

// Cube map images are uploaded face by face, so the six face targets, which have consecutive
// values, pass here while GL_TEXTURE_CUBE_MAP itself, a bind target, does not.
bool isTextureImageTarget(GLenum target) {
  return target == GL_TEXTURE_2D || (target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z);
}

bool isTextureParameter(const WebGLContext& context, GLenum name) {
  if (oneOf(name, {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER, GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T})) return true;
  return name == TEXTURE_MAX_ANISOTROPY && offers(context, "EXT_texture_filter_anisotropic");
}

// Call after isTextureParameter: a name without a case here answers true, whether it is the
// anisotropy, whose value is a number and no enum, or an unknown name.
bool isTextureParameterValue(GLenum name, GLint value) {
  // A negative value wraps to a large unsigned one, which matches no accepted enum: -1 becomes
  // 0xFFFFFFFF and is refused.
  const GLenum v = static_cast<GLenum>(value);
  switch (name) {
    case GL_TEXTURE_MIN_FILTER:
      return oneOf(v, {GL_NEAREST, GL_LINEAR, GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST,
                       GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_LINEAR});
    case GL_TEXTURE_MAG_FILTER:
      return oneOf(v, {GL_NEAREST, GL_LINEAR});
    case GL_TEXTURE_WRAP_S:
    case GL_TEXTURE_WRAP_T:
      return oneOf(v, {GL_REPEAT, GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT});
    default:
      return true;
  }
}

bool isTextureFormat(GLenum format) {
  return oneOf(format, {GL_ALPHA, GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA});
}

// Says nothing of the format the type goes with: GL_ALPHA and GL_UNSIGNED_SHORT_5_6_5 each pass
// their own check though OpenGL ES refuses the pair.
bool isTextureType(const WebGLContext& context, GLenum type) {
  if (oneOf(type, {GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT_5_6_5, GL_UNSIGNED_SHORT_4_4_4_4, GL_UNSIGNED_SHORT_5_5_5_1})) {
    return true;
  }
  if (type == GL_FLOAT) return offers(context, "OES_texture_float");
  if (type == HALF_FLOAT_OES) return offers(context, "OES_texture_half_float");
  return false;
}

// The value picks the extension, and the context's offer decides. 0x83F2 lies in the first range,
// so it passes where the s3tc extension is offered; 0x83F4 lies in no range and is refused
// whatever is offered.
bool isCompressedTextureFormat(const WebGLContext& context, GLenum format) {
  if (format >= 0x83F0 && format <= 0x83F3) return offers(context, "WEBGL_compressed_texture_s3tc");
  if (format >= 0x8C00 && format <= 0x8C03) return offers(context, "WEBGL_compressed_texture_pvrtc");
  if (oneOf(format, {0x8C92, 0x8C93, 0x87EE})) return offers(context, "WEBGL_compressed_texture_atc");
  return false;
}

bool isCapability(GLenum capability) {
  return oneOf(capability, {GL_BLEND, GL_CULL_FACE, GL_DEPTH_TEST, GL_DITHER, GL_POLYGON_OFFSET_FILL,
                            GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SAMPLE_COVERAGE, GL_SCISSOR_TEST, GL_STENCIL_TEST});
}

// The eight comparison functions have consecutive values, GL_NEVER (0x0200) to GL_ALWAYS (0x0207).
bool isCompareFunction(GLenum function) { return function >= GL_NEVER && function <= GL_ALWAYS; }

bool isStencilOperation(GLenum operation) {
  return oneOf(operation, {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP});
}

bool isFace(GLenum face) { return oneOf(face, {GL_FRONT, GL_BACK, GL_FRONT_AND_BACK}); }

bool isBlendEquation(GLenum mode) { return oneOf(mode, {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT}); }

// source tells which side of the blend the factor is for: GL_SRC_ALPHA_SATURATE passes as a source
// factor and fails as a destination. The constant factors pass one by one; their forbidden pairing
// needs both factors, so the caller must check it.
bool isBlendFactor(GLenum factor, bool source) {
  if (factor == GL_SRC_ALPHA_SATURATE) return source;
  return oneOf(factor, {GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR,
                        GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_CONSTANT_COLOR,
                        GL_ONE_MINUS_CONSTANT_COLOR, GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA});
}

// The modes run from GL_POINTS (0) to GL_TRIANGLE_FAN (6), and GLenum is unsigned, so no lower
// bound is needed.
bool isDrawMode(GLenum mode) { return mode <= GL_TRIANGLE_FAN; }

// GL_FIXED is left out: OpenGL ES 2 takes it, WebGL 1 does not.
bool isVertexAttributeType(GLenum type) {
  return oneOf(type, {GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_UNSIGNED_SHORT, GL_FLOAT});
}

bool isVertexAttributeParameter(GLenum name) {
  return oneOf(name, {GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, GL_VERTEX_ATTRIB_ARRAY_ENABLED,
                      GL_VERTEX_ATTRIB_ARRAY_SIZE, GL_VERTEX_ATTRIB_ARRAY_STRIDE, GL_VERTEX_ATTRIB_ARRAY_TYPE,
                      GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, GL_CURRENT_VERTEX_ATTRIB});
}

bool isShaderType(GLenum type) { return oneOf(type, {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER}); }

bool isPrecisionType(GLenum type) { return type >= GL_LOW_FLOAT && type <= GL_HIGH_INT; }

// Narrower than OpenGL ES, which also answers lengths such as GL_INFO_LOG_LENGTH that WebGL does
// not expose.
bool isProgramParameter(GLenum name) {
  return oneOf(name, {GL_DELETE_STATUS, GL_LINK_STATUS, GL_VALIDATE_STATUS, GL_ATTACHED_SHADERS,
                      GL_ACTIVE_ATTRIBUTES, GL_ACTIVE_UNIFORMS});
}

bool isShaderParameter(GLenum name) { return oneOf(name, {GL_SHADER_TYPE, GL_DELETE_STATUS, GL_COMPILE_STATUS}); }

bool isFramebufferAttachment(GLenum attachment) {
  return oneOf(attachment, {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT, DEPTH_STENCIL_ATTACHMENT});
}

bool isFramebufferAttachmentParameter(GLenum name) {
  return oneOf(name, {GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                      GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE});
}

// DEPTH_STENCIL passes whether or not the context has packed storage, since it emulates the format
// with two renderbuffers otherwise.
bool isRenderbufferFormat(GLenum format) {
  return oneOf(format, {GL_RGBA4, GL_RGB565, GL_RGB5_A1, GL_DEPTH_COMPONENT16, GL_STENCIL_INDEX8, DEPTH_STENCIL});
}

bool isRenderbufferParameter(GLenum name) {
  return oneOf(name, {GL_RENDERBUFFER_WIDTH, GL_RENDERBUFFER_HEIGHT, GL_RENDERBUFFER_INTERNAL_FORMAT,
                      GL_RENDERBUFFER_RED_SIZE, GL_RENDERBUFFER_GREEN_SIZE, GL_RENDERBUFFER_BLUE_SIZE,
                      GL_RENDERBUFFER_ALPHA_SIZE, GL_RENDERBUFFER_DEPTH_SIZE, GL_RENDERBUFFER_STENCIL_SIZE});
}

bool isHintMode(GLenum mode) { return oneOf(mode, {GL_FASTEST, GL_NICEST, GL_DONT_CARE}); }

// The three WEBGL names are unknown to glPixelStorei, so a true answer does not mean that the name
// may be handed on to OpenGL ES.
bool isPixelStoreName(GLenum name) {
  return oneOf(name, {GL_PACK_ALIGNMENT, GL_UNPACK_ALIGNMENT, UNPACK_FLIP_Y_WEBGL, UNPACK_PREMULTIPLY_ALPHA_WEBGL,
                      UNPACK_COLORSPACE_CONVERSION_WEBGL});
}

}  // namespace webgl
}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo
