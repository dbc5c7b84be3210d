// The ten GLSL ES 1.00 programs of the 2D back end: what each is built from,
// which attributes it binds and which uniform slots it registers.
//
// The sources are the files of resources/shaders/, embedded into the
// library at build time. The batch renderer creates each on its first use,
// and again on its first use after a GL context reset.
// Main thread only, inside the GL context.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tarvo/graphics/gles2/GLDrawState.h"
#include "tarvo/graphics/gles2/ShaderProgram.h"

namespace tarvo {
namespace graphics {
namespace gles2 {

enum ShaderProgramKind {
  // The uniform colour.
  PROGRAM_SOLID_COLOR = 0,
  // The vertex colour.
  PROGRAM_VERTEX_COLOR,
  // The vertex colour where the vertex's unit point, as interpolated, lies
  // within 1 of the origin; nothing elsewhere (the renderer's discs).
  PROGRAM_VERTEX_COLOR_DISC,
  // The texel: the batched quads when all of them are white.
  PROGRAM_TEXTURE,
  // The texel times the uniform colour.
  PROGRAM_TEXTURE_COLOR,
  // The vertex colour times the texel.
  PROGRAM_TEXTURE_VERTEX_COLOR,
  // The texel times the vertex colour; texels whose alpha is at or below the
  // threshold are discarded.
  PROGRAM_ALPHA_TEST,
  // Patterns: texture coordinates come from the position through the model
  // matrix; the texel times the uniform colour, repeated on both axes, on x
  // only, on y only or not at all. Outside the copies nothing shows.
  PROGRAM_PATTERN_REPEAT,
  PROGRAM_PATTERN_REPEAT_X,
  PROGRAM_PATTERN_REPEAT_Y,
  PROGRAM_PATTERN_NO_REPEAT,
  // Gradients evaluated at each pixel: the texture coordinates are the
  // point in the gradient's space; its colour from the stops, times the
  // uniform colour; transparent where a radial gradient has no circle.
  PROGRAM_GRADIENT,
  PROGRAM_COUNT
};

struct ShaderProgramDescription {
  // The program's name, as its source files are named.
  std::string name;
  std::string vertexShaderSource;
  std::string fragmentShaderSource;
  // The attribute locations bound before linking (ShaderProgram::Attribute).
  std::vector<unsigned> attributes;
  // The uniform slots registered after linking (ShaderProgram::Uniform), in
  // registration order.
  std::vector<unsigned> uniforms;
};

// The description of a kind; kind must be below PROGRAM_COUNT.
const ShaderProgramDescription& getShaderProgramDescription(ShaderProgramKind kind);

// The GLSL name of an attribute location or a uniform slot.
const char* getAttributeName(unsigned attribute);
const char* getUniformName(unsigned slot);

// Builds the program of kind in the fixed order (compile, bind attributes,
// link, make current through drawState, register uniforms, sampler on
// texture unit 0) and leaves it current. Throws as
// ShaderProgram::initWithString and link do; checkGLErrors is passed to
// both.
std::unique_ptr<ShaderProgram> createShaderProgram(ShaderProgramKind kind, GLDrawState& drawState,
                                                   bool checkGLErrors = true);

}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo
