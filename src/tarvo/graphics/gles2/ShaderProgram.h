// One linked OpenGL ES 2 program of the 2D back end, with a table of its
// uniform locations and a byte cache of the value last sent to each.
//
// Callers follow a fixed order: initWithString, glBindAttribLocation for the
// program's attributes, link, make it current, addUniform for each uniform
// it has, then setUniform1i(UNIFORM_TEXTURE0, 0) for a program that
// samples. A setter
// issues its glUniform call only when the value's bytes differ from those
// last sent through the same slot, so an unchanged projection or colour
// costs a memory comparison and no GL call. The cache belongs to the object:
// after a GL context reset the renderer builds new objects, which start
// empty.
//
// A program whose compile or link fails keeps no GL object: its shaders and
// program are deleted and getName() answers 0. Main thread only, inside the
// GL context.
#pragma once

#include <GLES2/gl2.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvo {
namespace graphics {
namespace gles2 {

// One uniform slot of a program: where the uniform lives and what was last
// sent to it.
class ShaderProgramUniformData {
 public:
  ShaderProgramUniformData() : location(-1) {}
  explicit ShaderProgramUniformData(GLint location) : location(location) {}

  // True, keeping a copy of the value, when the value's bytes differ from
  // the last ones kept (or nothing was kept yet); false when they are equal.
  bool update(const void* value, size_t size);

  GLint getLocation() const { return location; }

 private:
  // As glGetUniformLocation answered it; -1 for a uniform the program does
  // not have, which GL ignores.
  GLint location;
  // The bytes last sent; empty until the first upload.
  std::vector<uint8_t> value;
};

class ShaderProgram {
 public:
  // Uniform slots, shared by every program of the back end, and the name of
  // the uniform in each.
  enum Uniform {
    UNIFORM_PROJECTION = 0,    // "projection", mat4
    UNIFORM_COLOR = 1,         // "color", vec4
    UNIFORM_TEXTURE0 = 2,      // "texture0", sampler2D, always unit 0
    UNIFORM_ALPHA_VALUE = 3,   // "alphaValue", float: the alpha-test threshold
    UNIFORM_PATTERN = 4,       // "pattern", vec2
    UNIFORM_COORD_BOUNDS = 5,  // "coordBounds", vec2
    UNIFORM_MODEL_MATRIX = 6,  // "modelMatrix", mat4
    UNIFORM_SMOOTHING = 7,     // "smoothing", float: 1 filters linearly, 0 takes the nearest texel
    UNIFORM_GRADIENT_POINTS = 8,  // "gradientPoints", vec4
    UNIFORM_GRADIENT_SHAPE = 9,   // "gradientShape", vec4
    UNIFORM_STOP_COUNT = 10,      // "stopCount", int
    UNIFORM_STOP_OFFSETS = 11,    // "stopOffsets", float array
    UNIFORM_STOP_COLORS = 12,     // "stopColors", vec4 array
  };

  // Attribute locations, bound before linking.
  enum Attribute {
    ATTRIBUTE_POSITION = 0,  // "position"
    ATTRIBUTE_COLOR = 1,     // "color"
    ATTRIBUTE_TEXCOORD = 2,  // "texCoord"
  };

  ShaderProgram();
  // Leaves the GL objects alone: GL names are released by deleteProgram, or
  // die with their context.
  ~ShaderProgram();
  ShaderProgram(const ShaderProgram&) = delete;
  ShaderProgram& operator=(const ShaderProgram&) = delete;

  // Creates the program and compiles both shaders. Throws
  // IllegalArgumentException for a null source ("Received a NULL
  // vertexShader", "Received a NULL fragmentShader") and for a shader that
  // does not compile ("Error compiling shader: " <info log> " Source: "
  // <source>); IllegalStateException with the bare message "OpenGL error
  // '<code>'" when GL reports an error afterwards (logged as "OpenGL error
  // 0x%04X"). Every failure is logged with the driver's log and leaves no GL
  // object behind. Without checkGLErrors GL's error flag is not read (it
  // may hold an error of other code that shares the context): the compile
  // status alone tells a failure.
  void initWithString(const GLchar* vertexShaderSource, const GLchar* fragmentShaderSource,
                      bool checkGLErrors = true);
  // Compiles source as a shader of type; the new shader's name is stored in
  // shader at once. Throws as initWithString for a compile failure, after
  // deleting the shader (shader := 0).
  void compileShader(GLuint& shader, GLenum type, const GLchar* source);
  // Attaches both shaders, links and validates. Throws
  // IllegalArgumentException ("Error linking program: " <info log>) when
  // linking fails and IllegalStateException when GL reports an error; either
  // way the program and its shaders are deleted and the name becomes 0.
  // Linked, the program keeps no shader: both are detached and deleted.
  // Without checkGLErrors only the link status tells a failure.
  void link(bool checkGLErrors = true);

  // Looks the uniform up and keeps its location in slot, with an empty value
  // cache. The table grows to slot + 2 entries when slot is beyond it.
  void addUniform(const GLchar* name, unsigned slot);
  GLint getUniformLocation(unsigned slot) const;

  // Send a value through slot's cache. A slot never registered has location
  // -1, so GL ignores the value.
  void setUniform1i(unsigned slot, GLint value);
  void setUniform1f(unsigned slot, GLfloat value);
  void setUniform2f(unsigned slot, GLfloat x, GLfloat y);
  void setUniform4f(unsigned slot, GLfloat x, GLfloat y, GLfloat z, GLfloat w);
  // count floats, or count vec4s, from the array's first element on.
  void setUniform1fv(unsigned slot, const GLfloat* values, GLsizei count);
  void setUniform4fv(unsigned slot, const GLfloat* values, GLsizei count);
  // count column-major 4x4 matrices, not transposed.
  void setUniformMatrix4fv(unsigned slot, const GLfloat* matrices, GLsizei count);

  // The GL program name; 0 for none. Which program GL has current is GL
  // context state: the draw state of the context binds it
  // (GLDrawState::bindProgram).
  GLuint getName() const { return program; }

  // Deletes the program (and its shaders, before a link) in GL when the
  // program exists; all names become 0.
  void deleteProgram();
  // Forgets the GL names without deleting them: they died with their
  // context.
  void abandon();

 private:
  ShaderProgramUniformData& uniform(unsigned slot);
  void deleteObjects();

  GLuint program;
  GLuint vertexShader;
  GLuint fragmentShader;
  std::vector<ShaderProgramUniformData> uniforms;
};

}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo
