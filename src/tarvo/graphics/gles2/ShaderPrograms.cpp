/*
 * Holds a table with the sources, attributes and uniform slots of each program, and builds a ready
 * program from one row of it. A kind indexes the table, and the row's numbers index the name
 * arrays, so the enums, the rows and the names must stay in the same order. Building compiles,
 * binds attributes, links, makes the program current and then registers uniforms; each step relies
 * on the ones before it. The table is made once and shared by later builds, including those after
 * a context reset.
 */
#include "tarvo/graphics/gles2/ShaderPrograms.h"

#include <array>

// The shader files, embedded by the build as byte arrays without a
// terminating zero.
#define VREK_SHADER_SOURCE(symbol)                \
  extern const unsigned char shader_##symbol[];    \
  extern const unsigned int shader_##symbol##_size;
// Each line declares a pair, here shader_solid_color_vert and shader_solid_color_vert_size. They
// stand outside the namespaces because the embedded arrays are global symbols.
VREK_SHADER_SOURCE(solid_color_vert)
VREK_SHADER_SOURCE(solid_color_frag)
VREK_SHADER_SOURCE(vertex_color_vert)
VREK_SHADER_SOURCE(vertex_color_frag)
VREK_SHADER_SOURCE(vertex_color_disc_frag)
VREK_SHADER_SOURCE(texture_vert)
VREK_SHADER_SOURCE(texture_frag)
VREK_SHADER_SOURCE(texture_color_frag)
VREK_SHADER_SOURCE(texture_vertex_color_vert)
VREK_SHADER_SOURCE(texture_vertex_color_frag)
VREK_SHADER_SOURCE(alpha_test_frag)
VREK_SHADER_SOURCE(pattern_vert)
VREK_SHADER_SOURCE(pattern_repeat_frag)
VREK_SHADER_SOURCE(pattern_repeat_x_frag)
VREK_SHADER_SOURCE(pattern_repeat_y_frag)
VREK_SHADER_SOURCE(pattern_no_repeat_frag)
VREK_SHADER_SOURCE(gradient_vert)
VREK_SHADER_SOURCE(gradient_frag)
#undef VREK_SHADER_SOURCE

namespace tarvo {
namespace graphics {
namespace gles2 {

namespace {

// The size is passed because the arrays have no terminating zero to stop at. The string adds its
// own, which the c_str() calls in createShaderProgram need.
#define VREK_SHADER_TEXT(symbol) \
  std::string(reinterpret_cast<const char*>(shader_##symbol), shader_##symbol##_size)

typedef ShaderProgram P;

// Rows are matched to ShaderProgramKind by position alone. A row too many doesn't compile, but a
// missing one does: the array then ends in an empty description, and rows after the gap serve the
// wrong kind.
std::array<ShaderProgramDescription, PROGRAM_COUNT> makeDescriptions() {
  const std::vector<unsigned> patternUniforms = {P::UNIFORM_PROJECTION, P::UNIFORM_COLOR,
                                                 P::UNIFORM_PATTERN,    P::UNIFORM_COORD_BOUNDS,
                                                 P::UNIFORM_MODEL_MATRIX, P::UNIFORM_TEXTURE0};
  // The repeating patterns filter across their seams themselves.
  std::vector<unsigned> repeatingUniforms = patternUniforms;
  // Added to the copy only, so pattern_no_repeat registers six uniforms and the three repeating
  // patterns seven.
  repeatingUniforms.push_back(P::UNIFORM_SMOOTHING);
  // Some rows share a vertex shader and so need the same attributes: vertex_color_disc and
  // alpha_test both use the one of texture_vertex_color and bind all three. The gradient row binds
  // texture coordinates but lists no UNIFORM_TEXTURE0, so no sampler is set for it.
  return {{
      {"solid_color", VREK_SHADER_TEXT(solid_color_vert), VREK_SHADER_TEXT(solid_color_frag),
       {P::ATTRIBUTE_POSITION},
       {P::UNIFORM_PROJECTION, P::UNIFORM_COLOR}},
      {"vertex_color", VREK_SHADER_TEXT(vertex_color_vert), VREK_SHADER_TEXT(vertex_color_frag),
       {P::ATTRIBUTE_POSITION, P::ATTRIBUTE_COLOR},
       {P::UNIFORM_PROJECTION}},
      {"vertex_color_disc", VREK_SHADER_TEXT(texture_vertex_color_vert), VREK_SHADER_TEXT(vertex_color_disc_frag),
       {P::ATTRIBUTE_POSITION, P::ATTRIBUTE_COLOR, P::ATTRIBUTE_TEXCOORD},
       {P::UNIFORM_PROJECTION}},
      {"texture", VREK_SHADER_TEXT(texture_vert), VREK_SHADER_TEXT(texture_frag),
       {P::ATTRIBUTE_POSITION, P::ATTRIBUTE_TEXCOORD},
       {P::UNIFORM_PROJECTION, P::UNIFORM_TEXTURE0}},
      {"texture_color", VREK_SHADER_TEXT(texture_vert), VREK_SHADER_TEXT(texture_color_frag),
       {P::ATTRIBUTE_POSITION, P::ATTRIBUTE_TEXCOORD},
       {P::UNIFORM_PROJECTION, P::UNIFORM_COLOR, P::UNIFORM_TEXTURE0}},
      {"texture_vertex_color", VREK_SHADER_TEXT(texture_vertex_color_vert),
       VREK_SHADER_TEXT(texture_vertex_color_frag),
       {P::ATTRIBUTE_POSITION, P::ATTRIBUTE_COLOR, P::ATTRIBUTE_TEXCOORD},
       {P::UNIFORM_PROJECTION, P::UNIFORM_TEXTURE0}},
      {"alpha_test", VREK_SHADER_TEXT(texture_vertex_color_vert), VREK_SHADER_TEXT(alpha_test_frag),
       {P::ATTRIBUTE_POSITION, P::ATTRIBUTE_COLOR, P::ATTRIBUTE_TEXCOORD},
       {P::UNIFORM_PROJECTION, P::UNIFORM_ALPHA_VALUE, P::UNIFORM_TEXTURE0}},
      {"pattern_repeat", VREK_SHADER_TEXT(pattern_vert), VREK_SHADER_TEXT(pattern_repeat_frag),
       {P::ATTRIBUTE_POSITION}, repeatingUniforms},
      {"pattern_repeat_x", VREK_SHADER_TEXT(pattern_vert), VREK_SHADER_TEXT(pattern_repeat_x_frag),
       {P::ATTRIBUTE_POSITION}, repeatingUniforms},
      {"pattern_repeat_y", VREK_SHADER_TEXT(pattern_vert), VREK_SHADER_TEXT(pattern_repeat_y_frag),
       {P::ATTRIBUTE_POSITION}, repeatingUniforms},
      {"pattern_no_repeat", VREK_SHADER_TEXT(pattern_vert), VREK_SHADER_TEXT(pattern_no_repeat_frag),
       {P::ATTRIBUTE_POSITION}, patternUniforms},
      {"gradient", VREK_SHADER_TEXT(gradient_vert), VREK_SHADER_TEXT(gradient_frag),
       {P::ATTRIBUTE_POSITION, P::ATTRIBUTE_TEXCOORD},
       {P::UNIFORM_PROJECTION, P::UNIFORM_COLOR, P::UNIFORM_GRADIENT_POINTS, P::UNIFORM_GRADIENT_SHAPE,
        P::UNIFORM_STOP_COUNT, P::UNIFORM_STOP_OFFSETS, P::UNIFORM_STOP_COLORS}},
  }};
}

#undef VREK_SHADER_TEXT

}  // namespace

// The table is built on the first call, and the returned reference stays valid across later calls.
// PROGRAM_COUNT or above makes at() throw std::out_of_range.
const ShaderProgramDescription& getShaderProgramDescription(ShaderProgramKind kind) {
  static const std::array<ShaderProgramDescription, PROGRAM_COUNT> descriptions = makeDescriptions();
  return descriptions.at(kind);
}

// Indexed by ShaderProgram::Attribute; a new attribute needs both a name and a higher limit here.
// Location 3 answers null.
const char* getAttributeName(unsigned attribute) {
  static const char* const names[] = {"position", "color", "texCoord"};
  return attribute < 3 ? names[attribute] : nullptr;
}

// Indexed by ShaderProgram::Uniform. The limit follows the array's length: with 13 names, slot 12
// gives "stopColors" and slot 13 null.
const char* getUniformName(unsigned slot) {
  static const char* const names[] = {"projection",     "color",         "texture0",   "alphaValue",
                                      "pattern",        "coordBounds",   "modelMatrix", "smoothing",
                                      "gradientPoints", "gradientShape", "stopCount",  "stopOffsets",
                                      "stopColors"};
  return slot < sizeof(names) / sizeof(names[0]) ? names[slot] : nullptr;
}

// A failed compile or link throws out of here before drawState is touched, so the program bound
// before stays bound.
std::unique_ptr<ShaderProgram> createShaderProgram(ShaderProgramKind kind, GLDrawState& drawState,
                                                   bool checkGLErrors) {
  const ShaderProgramDescription& description = getShaderProgramDescription(kind);
  std::unique_ptr<ShaderProgram> program(new ShaderProgram());
  program->initWithString(description.vertexShaderSource.c_str(), description.fragmentShaderSource.c_str(),
                          checkGLErrors);
  for (unsigned attribute : description.attributes) {
    // Locations take effect at the next link, so binding them after link would leave the ones GL
    // chose.
    glBindAttribLocation(program->getName(), attribute, getAttributeName(attribute));
  }
  program->link(checkGLErrors);
  // The sampler upload below acts on the current program, so this comes before it.
  drawState.bindProgram(program->getName());
  bool samples = false;
  for (unsigned slot : description.uniforms) {
    // Slots beyond the table grow it as they come: for the gradient, slot 8 makes 10 entries, slot
    // 10 makes 12 and slot 12 makes 14.
    program->addUniform(getUniformName(slot), slot);
    samples = samples || slot == ShaderProgram::UNIFORM_TEXTURE0;
  }
  // The slot's cache is still empty, so this first value is sent even though it is 0; setting 0
  // again costs no GL call.
  if (samples) program->setUniform1i(ShaderProgram::UNIFORM_TEXTURE0, 0);
  return program;
}

}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo
