/*
 * Answers the page's get calls on a WebGL 1 context and hands most results back as a tagged
 * WebGLValue. Names go through context.accepts and objects through context.usable before OpenGL ES
 * is asked about them, and the answer is read into zeroed storage and converted by its kind. Where
 * the implementation differs from what the page asked for, the answer is adjusted: stencil
 * companions are folded into DEPTH_STENCIL, and the hidden uniform is left out of counts and
 * indices. Queries that must bind a renderbuffer or framebuffer put the earlier binding back. The
 * OpenGL ES context concerned must be current.
 */
#include "tarvo/graphics/gles2/WebGLQueries.h"

#include <GLES2/gl2ext.h>
#include <GLES3/gl3.h>

#include <algorithm>
#include <cstring>

#include "tarvo/Image.h"
#include "tarvo/graphics/gles2/WebGLEnums.h"
#include "tarvo/util/ScreenCapturer.h"

namespace tarvo {
namespace graphics {
namespace gles2 {

using namespace webgl;

// Answers.

WebGLValue WebGLValue::undefined() {
  WebGLValue value;
  // Distinct from null, which the queries give for a refused call: getUniform answers this for a
  // uniform type that its switch does not list.
  value.kind = Kind::UNDEFINED;
  return value;
}

// The flag travels in number as 1 or 0, so the kind is what tells true from a numeric 1.
WebGLValue WebGLValue::boolean(bool flag) {
  WebGLValue value;
  value.kind = Kind::BOOLEAN;
  value.number = flag ? 1 : 0;
  return value;
}

// The parameter is a double because a double represents each 32-bit GLint, GLenum and GLfloat
// exactly; callers pass any of them without rounding.
WebGLValue WebGLValue::of(double number) {
  WebGLValue value;
  value.kind = Kind::NUMBER;
  value.number = number;
  return value;
}

WebGLValue WebGLValue::string(const std::string& text) {
  WebGLValue value;
  value.kind = Kind::STRING;
  value.text = text;
  return value;
}

// The values are copied, so callers may pass a local array; it must hold at least count values.
WebGLValue WebGLValue::floats(const GLfloat* values, size_t count) {
  WebGLValue value;
  value.kind = Kind::FLOAT32_ARRAY;
  value.elements.assign(values, values + count);
  return value;
}

// A count of 0 is allowed, as when no compressed format is offered: the page then gets an empty
// array, not null.
WebGLValue WebGLValue::ints(const GLint* values, size_t count) {
  WebGLValue value;
  value.kind = Kind::INT32_ARRAY;
  value.elements.assign(values, values + count);
  return value;
}

WebGLValue WebGLValue::bytes(const GLboolean* values, size_t count) {
  WebGLValue value;
  value.kind = Kind::UINT8_ARRAY;
  for (size_t i = 0; i < count; ++i) value.elements.push_back(values[i] != GL_FALSE ? 1 : 0);
  return value;
}

// Takes GLint because getUniform reads boolean vectors with glGetUniformiv; nonzero becomes 1, so
// 1, 0, 1 stands for true, false, true.
WebGLValue WebGLValue::booleans(const GLint* values, size_t count) {
  WebGLValue value;
  value.kind = Kind::BOOLEAN_ARRAY;
  for (size_t i = 0; i < count; ++i) value.elements.push_back(values[i] != 0 ? 1 : 0);
  return value;
}

namespace {

// How getParameter asks OpenGL ES for a name and what it answers.
enum class Parameter {
  FLOAT,
  BOOLEAN,
  FLOATS2,
  FLOATS4,
  INTS2,
  INTS4,
  // Answered through WebGLValue::bytes, so the color mask reaches the page as an array of bytes
  // and not of booleans.
  BOOLEANS4,
  // One value, which may also be an enum or the name of a bound object; names leave here as plain
  // numbers, 0 when nothing is bound.
  INTEGER,
  // This kind and the next both go through compressedFormats(), so that the count agrees with the
  // filtered list and not with the driver's own number.
  COMPRESSED_FORMATS,
  NUM_COMPRESSED_FORMATS,
  BINARY_FORMATS,
  STRING
};

// The kind picks the glGet call and how many of getParameter's four local slots are answered. A
// name that fills more than four values needs a kind with storage of its own, as the format lists
// have, or OpenGL ES would write past the local arrays.
struct ParameterRow {
  GLenum name;
  Parameter kind;
};

// The names of WebGL 1 that OpenGL ES answers; the anisotropy names only
// with their extension.
const ParameterRow PARAMETERS[] = {
    {GL_LINE_WIDTH, Parameter::FLOAT},
    {GL_DEPTH_CLEAR_VALUE, Parameter::FLOAT},
    {GL_POLYGON_OFFSET_FACTOR, Parameter::FLOAT},
    {GL_POLYGON_OFFSET_UNITS, Parameter::FLOAT},
    {GL_SAMPLE_COVERAGE_VALUE, Parameter::FLOAT},
    {GL_CULL_FACE, Parameter::BOOLEAN},
    {GL_DEPTH_TEST, Parameter::BOOLEAN},
    {GL_DEPTH_WRITEMASK, Parameter::BOOLEAN},
    {GL_STENCIL_TEST, Parameter::BOOLEAN},
    {GL_DITHER, Parameter::BOOLEAN},
    {GL_BLEND, Parameter::BOOLEAN},
    {GL_SCISSOR_TEST, Parameter::BOOLEAN},
    {GL_POLYGON_OFFSET_FILL, Parameter::BOOLEAN},
    {GL_SAMPLE_ALPHA_TO_COVERAGE, Parameter::BOOLEAN},
    {GL_SAMPLE_COVERAGE, Parameter::BOOLEAN},
    {GL_SAMPLE_COVERAGE_INVERT, Parameter::BOOLEAN},
    {GL_SHADER_COMPILER, Parameter::BOOLEAN},
    {GL_DEPTH_RANGE, Parameter::FLOATS2},
    {GL_ALIASED_POINT_SIZE_RANGE, Parameter::FLOATS2},
    {GL_ALIASED_LINE_WIDTH_RANGE, Parameter::FLOATS2},
    {GL_COLOR_CLEAR_VALUE, Parameter::FLOATS4},
    {GL_BLEND_COLOR, Parameter::FLOATS4},
    {GL_VIEWPORT, Parameter::INTS4},
    {GL_SCISSOR_BOX, Parameter::INTS4},
    {GL_MAX_VIEWPORT_DIMS, Parameter::INTS2},
    {GL_COLOR_WRITEMASK, Parameter::BOOLEANS4},
    {GL_COMPRESSED_TEXTURE_FORMATS, Parameter::COMPRESSED_FORMATS},
    {GL_NUM_COMPRESSED_TEXTURE_FORMATS, Parameter::NUM_COMPRESSED_FORMATS},
    {GL_SHADER_BINARY_FORMATS, Parameter::BINARY_FORMATS},
    {GL_VENDOR, Parameter::STRING},
    {GL_RENDERER, Parameter::STRING},
    {GL_VERSION, Parameter::STRING},
    {GL_SHADING_LANGUAGE_VERSION, Parameter::STRING},
    {GL_CULL_FACE_MODE, Parameter::INTEGER},
    {GL_FRONT_FACE, Parameter::INTEGER},
    {GL_DEPTH_FUNC, Parameter::INTEGER},
    {GL_STENCIL_CLEAR_VALUE, Parameter::INTEGER},
    {GL_STENCIL_FUNC, Parameter::INTEGER},
    {GL_STENCIL_VALUE_MASK, Parameter::INTEGER},
    {GL_STENCIL_FAIL, Parameter::INTEGER},
    {GL_STENCIL_PASS_DEPTH_FAIL, Parameter::INTEGER},
    {GL_STENCIL_PASS_DEPTH_PASS, Parameter::INTEGER},
    {GL_STENCIL_REF, Parameter::INTEGER},
    {GL_STENCIL_WRITEMASK, Parameter::INTEGER},
    {GL_STENCIL_BACK_FUNC, Parameter::INTEGER},
    {GL_STENCIL_BACK_FAIL, Parameter::INTEGER},
    {GL_STENCIL_BACK_PASS_DEPTH_FAIL, Parameter::INTEGER},
    {GL_STENCIL_BACK_PASS_DEPTH_PASS, Parameter::INTEGER},
    {GL_STENCIL_BACK_REF, Parameter::INTEGER},
    {GL_STENCIL_BACK_VALUE_MASK, Parameter::INTEGER},
    {GL_STENCIL_BACK_WRITEMASK, Parameter::INTEGER},
    {GL_UNPACK_ALIGNMENT, Parameter::INTEGER},
    {GL_PACK_ALIGNMENT, Parameter::INTEGER},
    {GL_MAX_TEXTURE_SIZE, Parameter::INTEGER},
    {GL_SUBPIXEL_BITS, Parameter::INTEGER},
    {GL_RED_BITS, Parameter::INTEGER},
    {GL_GREEN_BITS, Parameter::INTEGER},
    {GL_BLUE_BITS, Parameter::INTEGER},
    {GL_ALPHA_BITS, Parameter::INTEGER},
    {GL_DEPTH_BITS, Parameter::INTEGER},
    {GL_STENCIL_BITS, Parameter::INTEGER},
    {GL_BLEND_EQUATION_RGB, Parameter::INTEGER},
    {GL_BLEND_EQUATION_ALPHA, Parameter::INTEGER},
    {GL_BLEND_SRC_RGB, Parameter::INTEGER},
    {GL_BLEND_DST_RGB, Parameter::INTEGER},
    {GL_BLEND_SRC_ALPHA, Parameter::INTEGER},
    {GL_BLEND_DST_ALPHA, Parameter::INTEGER},
    {GL_GENERATE_MIPMAP_HINT, Parameter::INTEGER},
    {GL_SAMPLE_BUFFERS, Parameter::INTEGER},
    {GL_SAMPLES, Parameter::INTEGER},
    {GL_ACTIVE_TEXTURE, Parameter::INTEGER},
    {GL_MAX_RENDERBUFFER_SIZE, Parameter::INTEGER},
    {GL_MAX_CUBE_MAP_TEXTURE_SIZE, Parameter::INTEGER},
    {GL_MAX_VERTEX_ATTRIBS, Parameter::INTEGER},
    {GL_MAX_TEXTURE_IMAGE_UNITS, Parameter::INTEGER},
    {GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS, Parameter::INTEGER},
    {GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, Parameter::INTEGER},
    {GL_MAX_VERTEX_UNIFORM_VECTORS, Parameter::INTEGER},
    {GL_MAX_VARYING_VECTORS, Parameter::INTEGER},
    {GL_MAX_FRAGMENT_UNIFORM_VECTORS, Parameter::INTEGER},
    {GL_NUM_SHADER_BINARY_FORMATS, Parameter::INTEGER},
    {GL_IMPLEMENTATION_COLOR_READ_TYPE, Parameter::INTEGER},
    {GL_IMPLEMENTATION_COLOR_READ_FORMAT, Parameter::INTEGER},
    {GL_TEXTURE_MAX_ANISOTROPY_EXT, Parameter::INTEGER},
    {GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, Parameter::INTEGER},
    {GL_ARRAY_BUFFER_BINDING, Parameter::INTEGER},
    {GL_ELEMENT_ARRAY_BUFFER_BINDING, Parameter::INTEGER},
    {GL_CURRENT_PROGRAM, Parameter::INTEGER},
    {GL_FRAMEBUFFER_BINDING, Parameter::INTEGER},
    {GL_RENDERBUFFER_BINDING, Parameter::INTEGER},
    {GL_TEXTURE_BINDING_2D, Parameter::INTEGER},
    {GL_TEXTURE_BINDING_CUBE_MAP, Parameter::INTEGER},
};

// A null result is what makes getParameter refuse a name, so adding a row to the table is enough
// to let a name through.
const ParameterRow* findParameter(GLenum name) {
  for (const ParameterRow& row : PARAMETERS) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

// glGetString answers null when it fails, and a std::string must not be built from null, so a
// failure becomes an empty string.
std::string glString(GLenum name) {
  const GLubyte* text = glGetString(name);
  return text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

// Only for names that answer a single value: GL_VIEWPORT, with four, would write past the one
// GLint. When the call fails, the result stays 0.
GLint glInteger(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

// VERTEX_ARRAY_BINDING_OES, a name of the vertex array object extension.
constexpr GLenum VERTEX_ARRAY_BINDING = 0x85B5;

// Asks for an integer parameter when the names are known; INVALID_ENUM and
// null otherwise.
template <typename Query>
WebGLValue integerIf(WebGLContext& context, bool known, Query query) {
  // The query runs only after the names are accepted, and may write one value. If OpenGL ES then
  // refuses it, for example because no buffer is bound to the target, value keeps its 0 and the
  // page gets 0, not null.
  if (!context.accepts(known)) return WebGLValue::null();
  GLint value = 0;
  query(&value);
  return WebGLValue::of(value);
}

}  // namespace

// Keeps the driver's order and drops the formats that isCompressedTextureFormat refuses for this
// context, so the result can be empty even when the driver lists some.
std::vector<GLint> WebGLQueries::compressedFormats() {
  const GLint count = glInteger(GL_NUM_COMPRESSED_TEXTURE_FORMATS);
  // A negative count is taken as 0, and one spare element keeps the storage from being empty. A
  // count of 3 makes 4 slots, of which 3 are filled and the last is cut off again below.
  std::vector<GLint> listed(static_cast<size_t>(std::max(count, 0)) + 1, 0);
  if (count > 0) glGetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, listed.data());
  listed.resize(static_cast<size_t>(std::max(count, 0)));
  // A later OpenGL ES lists formats of its own (ETC2 and others) that
  // WebGL 1 refuses in its uploads: a page is offered only what it can
  // upload.
  std::vector<GLint> taken;
  for (GLint format : listed) {
    if (isCompressedTextureFormat(context, static_cast<GLenum>(format))) taken.push_back(format);
  }
  return taken;
}

// WebGL's own unpack names are answered first, without OpenGL ES, which does not know them. The
// other names, apart from the vertex array binding, need a row in PARAMETERS, whose kind selects
// the query and the form of the answer.
WebGLValue WebGLQueries::getParameter(GLenum name) {
  switch (name) {
    case UNPACK_FLIP_Y_WEBGL:
      return WebGLValue::boolean(context.isUnpackFlipY());
    case UNPACK_PREMULTIPLY_ALPHA_WEBGL:
      return WebGLValue::boolean(context.isUnpackPremultiplyAlpha());
    case UNPACK_COLORSPACE_CONVERSION_WEBGL:
      return WebGLValue::of(BROWSER_DEFAULT_WEBGL);
    case VERTEX_ARRAY_BINDING:
      if (context.offers("OES_vertex_array_object")) return WebGLValue::of(glInteger(name));
      // Without the extension the name goes on to the table, which has no row for it, and is
      // refused like an unknown one.
      break;
    default:
      break;
  }
  const ParameterRow* row = findParameter(name);
  // The anisotropy rows are in the table whether or not the extension is offered, so that is
  // checked here. The test also keeps a null row from reaching row->kind below.
  const bool anisotropy = name == GL_TEXTURE_MAX_ANISOTROPY_EXT || name == GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT;
  if (!context.accepts(row != nullptr && (!anisotropy || context.offers("EXT_texture_filter_anisotropic")))) {
    return WebGLValue::null();
  }
  // Four slots are the most that the kinds reading into these arrays fill. They start at zero so
  // that a failed query answers zeros and not leftover stack contents.
  GLfloat floats[4] = {0, 0, 0, 0};
  GLint ints[4] = {0, 0, 0, 0};
  GLboolean flags[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
  switch (row->kind) {
    case Parameter::FLOAT:
      glGetFloatv(name, floats);
      return WebGLValue::of(floats[0]);
    case Parameter::BOOLEAN:
      glGetBooleanv(name, flags);
      return WebGLValue::boolean(flags[0] != GL_FALSE);
    case Parameter::FLOATS2:
      glGetFloatv(name, floats);
      return WebGLValue::floats(floats, 2);
    case Parameter::FLOATS4:
      glGetFloatv(name, floats);
      return WebGLValue::floats(floats, 4);
    case Parameter::INTS2:
      glGetIntegerv(name, ints);
      return WebGLValue::ints(ints, 2);
    case Parameter::INTS4:
      glGetIntegerv(name, ints);
      return WebGLValue::ints(ints, 4);
    case Parameter::BOOLEANS4:
      glGetBooleanv(name, flags);
      return WebGLValue::bytes(flags, 4);
    case Parameter::COMPRESSED_FORMATS: {
      const std::vector<GLint> formats = compressedFormats();
      return WebGLValue::ints(formats.data(), formats.size());
    }
    case Parameter::NUM_COMPRESSED_FORMATS:
      return WebGLValue::of(static_cast<double>(compressedFormats().size()));
    case Parameter::BINARY_FORMATS: {
      // The count is raised to at least 0 before the cast, as a negative GLint turned into size_t
      // would ask for an enormous vector.
      const GLint count = std::max(glInteger(GL_NUM_SHADER_BINARY_FORMATS), 0);
      std::vector<GLint> formats(static_cast<size_t>(count) + 1, 0);
      if (count > 0) glGetIntegerv(name, formats.data());
      return WebGLValue::ints(formats.data(), static_cast<size_t>(count));
    }
    // The driver's text is kept in parentheses: "OpenGL ES 2.0" as the version becomes "WebGL 1.0
    // (OpenGL ES 2.0)".
    case Parameter::STRING:
      // Engines read these to tell WebGL versions apart.
      if (name == GL_VERSION) return WebGLValue::string("WebGL 1.0 (" + glString(name) + ")");
      if (name == GL_SHADING_LANGUAGE_VERSION) return WebGLValue::string("WebGL GLSL ES 1.0 (" + glString(name) + ")");
      // Of the table's STRING rows, only the vendor and the renderer get this far, and they pass
      // unchanged.
      return WebGLValue::string(glString(name));
    case Parameter::INTEGER:
      glGetIntegerv(name, ints);
      return WebGLValue::of(ints[0]);
  }
  // Each present kind returns inside the switch; a kind added without a case would end here with
  // null.
  return WebGLValue::null();
}

WebGLValue WebGLQueries::getBufferParameter(GLenum target, GLenum name) {
  return integerIf(context, isBufferTarget(target) && isBufferParameter(name),
                   [&](GLint* value) { glGetBufferParameteriv(target, name, value); });
}

// Asks about the renderbuffer the page has bound, then corrects two answers, the format and the
// stencil size, where DEPTH_STENCIL storage is made of two renderbuffers.
WebGLValue WebGLQueries::getRenderbufferParameter(GLenum target, GLenum name) {
  if (!context.accepts(target == GL_RENDERBUFFER && isRenderbufferParameter(name))) return WebGLValue::null();
  GLint value = 0;
  glGetRenderbufferParameteriv(target, name, &value);
  // DEPTH_STENCIL storage is packed depth-stencil storage or a depth
  // renderbuffer with a stencil companion; the page asked for DEPTH_STENCIL.
  const GLuint bound = static_cast<GLuint>(glInteger(GL_RENDERBUFFER_BINDING));
  const GLuint companion = bound != 0 ? context.stencilCompanion(bound) : 0;
  if (name == GL_RENDERBUFFER_INTERNAL_FORMAT && (value == GL_DEPTH24_STENCIL8_OES || companion != 0)) {
    return WebGLValue::of(DEPTH_STENCIL);
  }
  // The stencil bits are in the companion, so it is bound just long enough to read their number.
  // The page's renderbuffer must be bound again afterwards, or its next storage call would reach
  // the companion. Packed storage has no companion and keeps the value read above.
  if (name == GL_RENDERBUFFER_STENCIL_SIZE && companion != 0) {
    glBindRenderbuffer(GL_RENDERBUFFER, companion);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, name, &value);
    glBindRenderbuffer(GL_RENDERBUFFER, bound);
  }
  return WebGLValue::of(value);
}

WebGLValue WebGLQueries::getTexParameter(GLenum target, GLenum name) {
  return integerIf(context, isTextureBindTarget(target) && isTextureParameter(context, name),
                   [&](GLint* value) { glGetTexParameteriv(target, name, value); });
}

WebGLValue WebGLQueries::getFramebufferAttachmentParameter(GLenum target, GLenum attachment, GLenum name) {
  if (!context.accepts(target == GL_FRAMEBUFFER && isFramebufferAttachment(attachment) &&
                       isFramebufferAttachmentParameter(name))) {
    return WebGLValue::null();
  }
  // The attachment point that OpenGL ES is asked about; it differs from the page's only for the
  // depth-stencil pair.
  GLenum asked = attachment;
  if (attachment == DEPTH_STENCIL_ATTACHMENT) {
    // OpenGL ES 2 has no name for the pair, and the emulated DEPTH_STENCIL
    // storage holds two renderbuffers: the pair answers as its depth
    // attachment when both attachments hold one object, or the depth
    // renderbuffer and its stencil companion.
    auto attached = [&](GLenum at, GLenum what) {
      GLint value = 0;
      glGetFramebufferAttachmentParameteriv(target, at, what, &value);
      return static_cast<GLuint>(value);
    };
    const GLuint depthType = attached(GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE);
    const GLuint stencilType = attached(GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE);
    // The object's name is asked for only where something is attached. On an empty point OpenGL ES
    // 2 answers that query with an error, which the page would later find in getError.
    const GLuint depth = depthType != GL_NONE ? attached(GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME) : 0;
    const GLuint stencil =
        stencilType != GL_NONE ? attached(GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME) : 0;
    const bool companions = depthType == GL_RENDERBUFFER && stencilType == GL_RENDERBUFFER && depth != 0 &&
                            context.stencilCompanion(depth) == stencil;
    // Depth renderbuffer 5 with its companion 6 as stencil passes although the names differ; 5
    // with an unrelated 7 gives INVALID_OPERATION. Two empty points have equal types and names, so
    // they pass too and the depth point answers.
    if (!companions && (depthType != stencilType || depth != stencil)) {
      context.synthesizeError(GL_INVALID_OPERATION);
      return WebGLValue::null();
    }
    asked = GL_DEPTH_ATTACHMENT;
  }
  GLint value = 0;
  glGetFramebufferAttachmentParameteriv(target, asked, name, &value);
  return WebGLValue::of(value);
}

WebGLValue WebGLQueries::getProgramParameter(const WebGLObject* program, GLenum name) {
  // The name is checked first, so usable is asked about the program only when the name is one
  // WebGL knows.
  if (!context.accepts(isProgramParameter(name)) || !context.usable(program)) return WebGLValue::null();
  GLint value = 0;
  glGetProgramiv(WebGLContext::nameOf(program), name, &value);
  // The point sprite correction's uniform is none of the page's.
  if (name == GL_ACTIVE_UNIFORMS && context.hiddenUniformIndex(WebGLContext::nameOf(program)) >= 0) --value;
  // The statuses are GLint in OpenGL ES but booleans in WebGL; counts such as the one adjusted
  // above stay numbers.
  if (name == GL_DELETE_STATUS || name == GL_LINK_STATUS || name == GL_VALIDATE_STATUS) {
    return WebGLValue::boolean(value != 0);
  }
  return WebGLValue::of(value);
}

WebGLValue WebGLQueries::getShaderParameter(const WebGLObject* shader, GLenum name) {
  if (!context.accepts(isShaderParameter(name)) || !context.usable(shader)) return WebGLValue::null();
  GLint value = 0;
  glGetShaderiv(WebGLContext::nameOf(shader), name, &value);
  // An enum answer such as the shader's type must stay a number, so only the two statuses are
  // turned into booleans.
  if (name == GL_DELETE_STATUS || name == GL_COMPILE_STATUS) return WebGLValue::boolean(value != 0);
  return WebGLValue::of(value);
}

namespace {

// An attribute index past the context's count: INVALID_VALUE, as OpenGL ES
// gives, and no answer read from storage it never filled.
bool attributeIndexValid(WebGLContext& context, GLuint index) {
  // With a limit of 16, indices 0 to 15 pass and 16 is refused. If the limit cannot be read it
  // counts as 0, and then no index passes.
  if (index < static_cast<GLuint>(std::max(glInteger(GL_MAX_VERTEX_ATTRIBS), 0))) return true;
  context.synthesizeError(GL_INVALID_VALUE);
  return false;
}

}  // namespace

WebGLValue WebGLQueries::getVertexAttrib(GLuint index, GLenum name) {
  if (!context.accepts(isVertexAttributeParameter(name)) || !attributeIndexValid(context, index)) {
    return WebGLValue::null();
  }
  // This name alone fills four components, and they are floats, so it has its own query and array
  // answer.
  if (name == GL_CURRENT_VERTEX_ATTRIB) {
    GLfloat values[4] = {0, 0, 0, 0};
    glGetVertexAttribfv(index, name, values);
    return WebGLValue::floats(values, 4);
  }
  // Every other name answers one value.
  GLint values[4] = {0, 0, 0, 0};
  glGetVertexAttribiv(index, name, values);
  return WebGLValue::of(values[0]);
}

// OpenGL ES keeps the byte offset given to vertexAttribPointer as a pointer, and this turns it
// back into a number: an offset of 12 answers 12. A refused call answers 0 as well, so only the
// error state tells it from a real offset of 0.
int64_t WebGLQueries::getVertexAttribOffset(GLuint index, GLenum name) {
  if (!context.accepts(name == GL_VERTEX_ATTRIB_ARRAY_POINTER) || !attributeIndexValid(context, index)) return 0;
  void* pointer = nullptr;
  glGetVertexAttribPointerv(index, name, &pointer);
  return static_cast<int64_t>(reinterpret_cast<intptr_t>(pointer));
}

// OpenGL ES reads a uniform by location but does not tell its type, so the type is first found by
// walking the program's active uniforms. It then decides which glGetUniform call is made and how
// many components are answered.
WebGLValue WebGLQueries::getUniform(const WebGLObject* program, const WebGLUniformLocation* location) {
  if (!context.usable(program) || !context.usable(location)) return WebGLValue::null();
  const GLuint name = WebGLContext::nameOf(program);
  if (name == 0) return WebGLValue::null();
  // A location answers for the program that gave it; the same number in
  // another program names another uniform.
  if (location != nullptr && location->program != name) {
    context.synthesizeError(GL_INVALID_OPERATION);
    return WebGLValue::null();
  }
  const GLint at = location != nullptr ? location->location : 0;
  // The uniform whose location (or one of whose array elements' locations)
  // is the one asked for gives the type.
  GLint count = 0;
  glGetProgramiv(name, GL_ACTIVE_UNIFORMS, &count);
  GLenum type = 0;
  bool found = false;
  // The walk must stop at the first match: another glGetActiveUniform would overwrite type with
  // that of the next uniform.
  for (GLint i = 0; i < count && !found; ++i) {
    char text[500] = {0};
    GLsizei length = 0;
    GLint size = 0;
    glGetActiveUniform(name, static_cast<GLuint>(i), sizeof text, &length, &size, &type, text);
    text[sizeof text - 1] = '\0';
    std::string base(text);
    // An array is listed once, as "w[0]" with its size. Cutting the suffix leaves "w", from which
    // the names of the other elements are built.
    if (base.size() > 3 && base.compare(base.size() - 3, 3, "[0]") == 0) base.resize(base.size() - 3);
    // With a size of 3, "w[0]", "w[1]" and "w[2]" are looked up in turn, since the page may hold
    // the location of any element. Each try is a call into OpenGL ES, so large arrays make this
    // query slow.
    for (GLint element = 0; element < size && !found; ++element) {
      const std::string elementName = element == 0 ? std::string(text) : base + "[" + std::to_string(element) + "]";
      found = glGetUniformLocation(name, elementName.c_str()) == at;
    }
  }
  // No active uniform has this location, as can happen when the program was linked again with
  // other uniforms after the location was given out.
  if (!found) {
    context.synthesizeError(GL_INVALID_OPERATION);
    return WebGLValue::null();
  }
  // Room for the largest types the switch reads, a 4 x 4 matrix and a vector of four integers.
  // OpenGL ES writes as many values as the uniform's type has, so a larger type would need more
  // room here.
  GLfloat floats[16] = {0};
  GLint ints[4] = {0};
  // n only limits what is answered, not what OpenGL ES writes, so it has to equal the component
  // count of the type.
  auto floatArray = [&](size_t n) {
    glGetUniformfv(name, at, floats);
    return WebGLValue::floats(floats, n);
  };
  // Gives 2 or 3 on a match and 4 for anything else, so it may be called only for vector types of
  // two to four components.
  auto intCount = [](GLenum vector, GLenum two, GLenum three) -> size_t {
    return vector == two ? 2 : vector == three ? 3 : 4;
  };
  switch (type) {
    case GL_FLOAT:
      glGetUniformfv(name, at, floats);
      return WebGLValue::of(floats[0]);
    case GL_INT:
    // A sampler's value is the index of its texture unit, which is read as an integer.
    case GL_SAMPLER_2D:
    case GL_SAMPLER_CUBE:
      glGetUniformiv(name, at, ints);
      return WebGLValue::of(ints[0]);
    case GL_BOOL:
      glGetUniformiv(name, at, ints);
      return WebGLValue::boolean(ints[0] != 0);
    case GL_FLOAT_VEC2:
      return floatArray(2);
    case GL_FLOAT_VEC3:
      return floatArray(3);
    case GL_FLOAT_VEC4:
    // A 2 x 2 matrix has four components, like a vec4; the matrices below give 9 and 16 in the
    // same way.
    case GL_FLOAT_MAT2:
      return floatArray(4);
    case GL_FLOAT_MAT3:
      return floatArray(9);
    case GL_FLOAT_MAT4:
      return floatArray(16);
    case GL_INT_VEC2:
    case GL_INT_VEC3:
    case GL_INT_VEC4:
      glGetUniformiv(name, at, ints);
      return WebGLValue::ints(ints, intCount(type, GL_INT_VEC2, GL_INT_VEC3));
    case GL_BOOL_VEC2:
    case GL_BOOL_VEC3:
    case GL_BOOL_VEC4:
      glGetUniformiv(name, at, ints);
      return WebGLValue::booleans(ints, intCount(type, GL_BOOL_VEC2, GL_BOOL_VEC3));
    default:
      // Types that a later OpenGL ES adds, such as unsigned integers, are not read at all, as the
      // arrays above are sized for the listed types.
      return WebGLValue::undefined();
  }
}

// Serves both attributes and uniforms. The page's index is checked against the count the page may
// see, and only then translated to the index OpenGL ES uses.
bool WebGLQueries::activeInfo(const WebGLObject* program, GLuint index, bool attribute, WebGLActiveInfo& info) {
  if (!context.usable(program)) return false;
  const GLuint name = WebGLContext::nameOf(program);
  GLint count = 0;
  // Name 0 is no program, so nothing is asked for it; it is refused below with INVALID_VALUE.
  if (name != 0) glGetProgramiv(name, attribute ? GL_ACTIVE_ATTRIBUTES : GL_ACTIVE_UNIFORMS, &count);
  // The point sprite correction's uniform is skipped: the page's uniforms
  // keep indices 0 to count - 1.
  const GLint hidden = attribute || name == 0 ? -1 : context.hiddenUniformIndex(name);
  if (hidden >= 0) --count;
  // Never a name from an unfilled buffer.
  if (name == 0 || index >= static_cast<GLuint>(std::max(count, 0))) {
    context.synthesizeError(GL_INVALID_VALUE);
    return false;
  }
  // With four uniforms and the hidden one at 1, the page sees a count of 3, and its indices 0, 1
  // and 2 become 0, 2 and 3. The shift has to follow the range check, which is made in the page's
  // numbering.
  if (hidden >= 0 && index >= static_cast<GLuint>(hidden)) ++index;
  char text[500] = {0};
  GLsizei length = 0;
  // Cleared so that a query OpenGL ES refuses does not leave the size and type of an earlier call
  // in the caller's struct.
  info.size = 0;
  info.type = 0;
  if (attribute) {
    glGetActiveAttrib(name, index, sizeof text, &length, &info.size, &info.type, text);
  } else {
    glGetActiveUniform(name, index, sizeof text, &length, &info.size, &info.type, text);
  }
  text[sizeof text - 1] = '\0';
  info.name = text;
  return true;
}

// Attributes have no hidden entry, so the page's index goes to OpenGL ES unchanged.
bool WebGLQueries::getActiveAttrib(const WebGLObject* program, GLuint index, WebGLActiveInfo& info) {
  return activeInfo(program, index, true, info);
}

bool WebGLQueries::getActiveUniform(const WebGLObject* program, GLuint index, WebGLActiveInfo& info) {
  return activeInfo(program, index, false, info);
}

bool WebGLQueries::getAttachedShaders(const WebGLObject* program, std::vector<WebGLObject>& shaders) {
  // Emptied before the check, so a refused call does not leave the caller with the shaders of an
  // earlier one.
  shaders.clear();
  if (!context.usable(program)) return false;
  GLuint names[1000];
  GLsizei count = 0;
  glGetAttachedShaders(WebGLContext::nameOf(program), 1000, &count, names);
  // OpenGL ES is given the same limit of 1000; the second test keeps the reads inside the array
  // whatever count says.
  for (GLsizei i = 0; i < count && i < 1000; ++i) {
    WebGLObject shader;
    shader.name = names[i];
    // The entry is a further handle to a shader that already exists, hence not marked as its
    // owner; the id ties it to this context.
    shader.owned = false;
    shader.context = context.getId();
    shaders.push_back(shader);
  }
  return true;
}

// The three numbers are base-2 logarithms: a 32-bit IEEE float gives 127, 127 and 23. A refused
// call returns false and leaves format untouched.
bool WebGLQueries::getShaderPrecisionFormat(GLenum shaderType, GLenum precisionType, WebGLPrecisionFormat& format) {
  if (!context.accepts(isShaderType(shaderType) && isPrecisionType(precisionType))) return false;
  GLint range[2] = {0, 0};
  GLint precision = 0;
  glGetShaderPrecisionFormat(shaderType, precisionType, range, &precision);
  format.rangeMin = range[0];
  format.rangeMax = range[1];
  format.precision = precision;
  return true;
}

WebGLDrawingBufferAttributes WebGLQueries::getContextAttributes(GLuint framebuffer, bool preserveDrawingBuffer) {
  // The sample and bit counts are those of the bound framebuffer, so the given one is bound for
  // the reads and the page's own is restored after them.
  const GLint previous = glInteger(GL_FRAMEBUFFER_BINDING);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  WebGLDrawingBufferAttributes attributes;
  attributes.antialias = glInteger(GL_SAMPLES) > 0;
  attributes.depth = glInteger(GL_DEPTH_BITS) > 0;
  attributes.stencil = glInteger(GL_STENCIL_BITS) > 0;
  attributes.alpha = glInteger(GL_ALPHA_BITS) > 0;
  // OpenGL ES has no state to ask for this, so the caller's value is passed through.
  attributes.preserveDrawingBuffer = preserveDrawingBuffer;
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  return attributes;
}

// Null stands for a shader that is not usable here, while the text itself comes from the context.
// The two info log queries below work the same way.
WebGLValue WebGLQueries::getShaderSource(const WebGLObject* shader) {
  if (!context.usable(shader)) return WebGLValue::null();
  return WebGLValue::string(context.getShaderSource(shader));
}

WebGLValue WebGLQueries::getShaderInfoLog(const WebGLObject* shader) {
  if (!context.usable(shader)) return WebGLValue::null();
  return WebGLValue::string(context.getShaderInfoLog(shader));
}

WebGLValue WebGLQueries::getProgramInfoLog(const WebGLObject* program) {
  if (!context.usable(program)) return WebGLValue::null();
  return WebGLValue::string(context.getProgramInfoLog(program));
}

// Read-back.

std::shared_ptr<Image> WebGLQueries::readDrawingBuffer(GLuint framebuffer, int32_t width, int32_t height) {
  // Checked before any state is changed, so this return has nothing to restore. It also keeps a
  // negative size from becoming a huge one in the size_t cast below.
  if (width <= 0 || height <= 0 || width > Image::MAX_DIMENSION || height > Image::MAX_DIMENSION) return nullptr;
  const GLint previous = glInteger(GL_FRAMEBUFFER_BINDING);
  const GLint packAlignment = glInteger(GL_PACK_ALIGNMENT);
  glBindFramebuffer(GL_FRAMEBUFFER, util::ScreenCapturer::readableFramebuffer(framebuffer));
  // Only a complete framebuffer is read: no error of OpenGL ES is made
  // here, so none that the page has yet to read is taken from it.
  const bool readable = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  // Zeroed: the part of a size larger than the framebuffer is left alone
  // by OpenGL ES and must not show earlier memory.
  std::unique_ptr<uint8_t[]> pixels(readable ? new uint8_t[static_cast<size_t>(width) * height * 4]() : nullptr);
  if (readable) {
    // The page may have set an alignment of 8: a width of 3 gives rows of 12 bytes, which would
    // then start 16 apart and run past the tightly sized array. The page's value is put back right
    // after the read.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.get());
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
  }
  // Done before either return, so an incomplete framebuffer does not stay bound in place of the
  // page's.
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  if (!readable) return nullptr;
  std::shared_ptr<Image> image = std::make_shared<Image>();
  // The image takes over the pixel array. Rows are handed on in the order of glReadPixels, bottom
  // row first; nothing is flipped here.
  image->setRawData(std::move(pixels), width, height, true, true);
  return image;
}

}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo
