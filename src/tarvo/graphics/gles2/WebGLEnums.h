// The enumerated values a WebGL 1 context accepts, by the role they play in
// a call.
//
// The OpenGL ES context under the binding may speak a later version than 2.0
// and then accepts names that WebGL 1 does not know: pixel-store settings
// that make uploads and read-backs reach past the page's array, buffer
// targets that turn client pointers into buffer offsets, sized texture
// formats, parameters that answer several values into storage for one, and
// so on. Every enum-taking function of the WebGL context asks these tables first
// and answers INVALID_ENUM without calling OpenGL ES for a name outside
// WebGL 1 and the extensions the context offers.
#pragma once

#include <GLES2/gl2.h>

namespace tarvo {
namespace graphics {
namespace gles2 {

class WebGLContext;

namespace webgl {

// WebGL's own enum values, which no OpenGL ES 2 header names.
constexpr GLenum DEPTH_STENCIL_ATTACHMENT = 0x821A;
constexpr GLenum DEPTH_STENCIL = 0x84F9;
constexpr GLenum UNPACK_FLIP_Y_WEBGL = 0x9240;
constexpr GLenum UNPACK_PREMULTIPLY_ALPHA_WEBGL = 0x9241;
constexpr GLenum UNPACK_COLORSPACE_CONVERSION_WEBGL = 0x9243;
constexpr GLenum BROWSER_DEFAULT_WEBGL = 0x9244;

bool isBufferTarget(GLenum target);
bool isBufferUsage(GLenum usage);
bool isBufferParameter(GLenum name);
// TEXTURE_2D and TEXTURE_CUBE_MAP: what bindTexture, texParameter and
// generateMipmap take.
bool isTextureBindTarget(GLenum target);
// TEXTURE_2D and the six cube faces: what image uploads and
// framebufferTexture2D take.
bool isTextureImageTarget(GLenum target);
bool isTextureParameter(const WebGLContext& context, GLenum name);
// The value a texture parameter may take; anisotropy is a number, checked by
// OpenGL ES.
bool isTextureParameterValue(GLenum name, GLint value);
// ALPHA, LUMINANCE, LUMINANCE_ALPHA, RGB, RGBA.
bool isTextureFormat(GLenum format);
// UNSIGNED_BYTE, the packed 16-bit types, and FLOAT and HALF_FLOAT_OES with
// their extensions.
bool isTextureType(const WebGLContext& context, GLenum type);
bool isCompressedTextureFormat(const WebGLContext& context, GLenum format);
bool isCapability(GLenum capability);
bool isCompareFunction(GLenum function);
bool isStencilOperation(GLenum operation);
bool isFace(GLenum face);
bool isBlendEquation(GLenum mode);
bool isBlendFactor(GLenum factor, bool source);
bool isDrawMode(GLenum mode);
bool isVertexAttributeType(GLenum type);
bool isVertexAttributeParameter(GLenum name);
bool isShaderType(GLenum type);
bool isPrecisionType(GLenum type);
bool isProgramParameter(GLenum name);
bool isShaderParameter(GLenum name);
bool isFramebufferAttachment(GLenum attachment);
bool isFramebufferAttachmentParameter(GLenum name);
bool isRenderbufferFormat(GLenum format);
bool isRenderbufferParameter(GLenum name);
bool isHintMode(GLenum mode);
// The WebGL 1 pixel-store names: the two alignments and the three WebGL
// unpack flags.
bool isPixelStoreName(GLenum name);
// Whether the context offers the extension (by its WebGL name).
bool offers(const WebGLContext& context, const char* extension);

}  // namespace webgl
}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo
