/*
 * Builds a GL program from two shader sources and sends uniform values to it, leaving out uploads
 * that would change nothing. Compiling fills the two shader names, linking consumes them, and the
 * uniform table is filled only afterwards, because locations exist only in a linked program. Every
 * setter takes the same path: find the slot, compare bytes with its cache, and call GL on a
 * difference. glUniform calls act on the current program, so this one must be current whenever a
 * setter runs; otherwise the cache would record a value this program never received.
 */
#include "tarvo/graphics/gles2/ShaderProgram.h"

#include <cstring>
#include <string>

#include "tarvo/Exception.h"
#include "tarvo/Log.h"

namespace tarvo {
namespace graphics {
namespace gles2 {

namespace {

// The info log of a shader or program, empty when the driver wrote none.
std::string infoLog(GLuint object, bool isProgram) {
  // The length GL reports counts the terminating zero, while written does not: a log of "abc"
  // gives length 4 and written 3, and the string gets exactly 3 characters.
  GLint length = 0;
  if (isProgram) {
    glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
  } else {
    glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
  }
  if (length <= 0) return std::string();
  std::vector<GLchar> buffer(static_cast<size_t>(length) + 1, 0);
  GLsizei written = 0;
  if (isProgram) {
    glGetProgramInfoLog(object, length, &written, buffer.data());
  } else {
    glGetShaderInfoLog(object, length, &written, buffer.data());
  }
  return written > 0 ? std::string(buffer.data(), static_cast<size_t>(written)) : std::string();
}

}  // namespace

// The size is compared first, so memcmp reads only equal lengths and an array sent with another
// count counts as changed. Comparison is by bytes, not by number: 0.0f and -0.0f differ and are
// sent again.
bool ShaderProgramUniformData::update(const void* bytes, size_t size) {
  if (value.size() == size && std::memcmp(value.data(), bytes, size) == 0) return false;
  const uint8_t* first = static_cast<const uint8_t*>(bytes);
  value.assign(first, first + size);
  return true;
}

ShaderProgram::ShaderProgram() : program(0), vertexShader(0), fragmentShader(0), uniforms(4) {}

ShaderProgram::~ShaderProgram() {}

// Both sources are checked before anything is deleted, so a null argument leaves an earlier
// program in place.
void ShaderProgram::initWithString(const GLchar* vertexShaderSource, const GLchar* fragmentShaderSource,
                                   bool checkGLErrors) {
  if (vertexShaderSource == nullptr) VREK_THROW(IllegalArgumentException, "Received a NULL vertexShader");
  if (fragmentShaderSource == nullptr) VREK_THROW(IllegalArgumentException, "Received a NULL fragmentShader");
  deleteObjects();
  program = glCreateProgram();
  try {
    compileShader(vertexShader, GL_VERTEX_SHADER, vertexShaderSource);
    compileShader(fragmentShader, GL_FRAGMENT_SHADER, fragmentShaderSource);
    // glGetError also returns an error raised earlier in the context, not only by the calls above.
    GLenum error = checkGLErrors ? glGetError() : static_cast<GLenum>(GL_NO_ERROR);
    if (error != GL_NO_ERROR) {
      VREK_LOG_ERROR("OpenGL error 0x%04X", error);
      // The code is decimal here but hexadecimal in the log: GL_INVALID_ENUM appears as 0x0500
      // there and as 1280 in the message.
      throw IllegalStateException("OpenGL error '" + std::to_string(error) + "'");
    }
  } catch (...) {
    // When the fragment shader fails, the program and the compiled vertex shader still exist and
    // are released here.
    deleteObjects();
    throw;
  }
}

void ShaderProgram::compileShader(GLuint& shader, GLenum type, const GLchar* source) {
  shader = glCreateShader(type);
  // The null length array makes GL read source up to its terminating zero.
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint status = 1;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
  if (status != 0) return;
  // The log must be fetched before the shader is deleted, since it goes with the object.
  std::string reason = "Error compiling shader: " + infoLog(shader, false) + " Source: " + source;
  VREK_LOG_ERROR("%s", reason.c_str());
  glDeleteShader(shader);
  // With the name at 0, the deleteObjects call in initWithString's handler skips this shader.
  shader = 0;
  VREK_THROW(IllegalArgumentException, reason);
}

void ShaderProgram::link(bool checkGLErrors) {
  glAttachShader(program, vertexShader);
  glAttachShader(program, fragmentShader);
  glLinkProgram(program);
  // Validation replaces the info log, so a failed link is reported first.
  GLint status = 1;
  glGetProgramiv(program, GL_LINK_STATUS, &status);
  if (status == 0) {
    std::string reason = "Error linking program: " + infoLog(program, true);
    VREK_LOG_ERROR("%s", reason.c_str());
    deleteObjects();
    VREK_THROW(IllegalArgumentException, reason);
  }
  glValidateProgram(program);
  GLenum error = checkGLErrors ? glGetError() : static_cast<GLenum>(GL_NO_ERROR);
  if (error != GL_NO_ERROR) {
    VREK_LOG_ERROR("OpenGL error 0x%04X", error);
    deleteObjects();
    throw IllegalStateException("OpenGL error '" + std::to_string(error) + "'");
  }
  // The linked program runs without its shaders. A shader object keeps its
  // compiled form in the driver for as long as it exists (for the eleven
  // programs of a context that is megabytes), so both go now.
  glDetachShader(program, vertexShader);
  glDetachShader(program, fragmentShader);
  // Detached first, the shaders are freed at once; while attached they would only be flagged for
  // deletion.
  glDeleteShader(vertexShader);
  glDeleteShader(fragmentShader);
  // Zero keeps a later deleteObjects from deleting these names again, which GL may have given to
  // new shaders by then.
  vertexShader = 0;
  fragmentShader = 0;
}

void ShaderProgram::addUniform(const GLchar* name, unsigned slot) {
  // The table starts with 4 entries, so slots 0 to 3 fit; slot 6 grows it to 8, and slot 7 then
  // fits too.
  if (slot >= uniforms.size()) uniforms.resize(slot + 2);
  uniforms[slot] = ShaderProgramUniformData(glGetUniformLocation(program, name));
}

// Reading never grows the table: a slot beyond it answers -1, as an unregistered one does.
GLint ShaderProgram::getUniformLocation(unsigned slot) const {
  return slot < uniforms.size() ? uniforms[slot].getLocation() : -1;
}

// The reference holds only until the table next grows, so setters use it at once and don't keep
// it.
ShaderProgramUniformData& ShaderProgram::uniform(unsigned slot) {
  if (slot >= uniforms.size()) uniforms.resize(slot + 2);
  return uniforms[slot];
}

void ShaderProgram::setUniform1i(unsigned slot, GLint value) {
  ShaderProgramUniformData& data = uniform(slot);
  if (data.update(&value, sizeof(value))) glUniform1i(data.getLocation(), value);
}

void ShaderProgram::setUniform1f(unsigned slot, GLfloat value) {
  ShaderProgramUniformData& data = uniform(slot);
  if (data.update(&value, sizeof(value))) glUniform1f(data.getLocation(), value);
}

void ShaderProgram::setUniform2f(unsigned slot, GLfloat x, GLfloat y) {
  const GLfloat value[2] = {x, y};
  ShaderProgramUniformData& data = uniform(slot);
  if (data.update(value, sizeof(value))) glUniform2f(data.getLocation(), x, y);
}

void ShaderProgram::setUniform4f(unsigned slot, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
  const GLfloat value[4] = {x, y, z, w};
  ShaderProgramUniformData& data = uniform(slot);
  if (data.update(value, sizeof(value))) glUniform4f(data.getLocation(), x, y, z, w);
}

void ShaderProgram::setUniform1fv(unsigned slot, const GLfloat* values, GLsizei count) {
  ShaderProgramUniformData& data = uniform(slot);
  // The cache takes the size in bytes but GL takes the element count: 3 floats are 12 bytes with
  // count 3.
  if (data.update(values, sizeof(GLfloat) * static_cast<size_t>(count))) glUniform1fv(data.getLocation(), count, values);
}

void ShaderProgram::setUniform4fv(unsigned slot, const GLfloat* values, GLsizei count) {
  ShaderProgramUniformData& data = uniform(slot);
  if (data.update(values, sizeof(GLfloat) * 4 * static_cast<size_t>(count))) {
    glUniform4fv(data.getLocation(), count, values);
  }
}

void ShaderProgram::setUniformMatrix4fv(unsigned slot, const GLfloat* matrices, GLsizei count) {
  ShaderProgramUniformData& data = uniform(slot);
  // Each matrix is 16 floats, or 64 bytes, so a change in one element resends all count matrices.
  if (data.update(matrices, sizeof(GLfloat) * 16 * static_cast<size_t>(count))) {
    glUniformMatrix4fv(data.getLocation(), count, GL_FALSE, matrices);
  }
}

void ShaderProgram::deleteProgram() { deleteObjects(); }

void ShaderProgram::deleteObjects() {
  // Shaders still attached are deleted with the program.
  if (vertexShader != 0) glDeleteShader(vertexShader);
  if (fragmentShader != 0) glDeleteShader(fragmentShader);
  if (program != 0) glDeleteProgram(program);
  program = 0;
  vertexShader = 0;
  fragmentShader = 0;
}

// After a context loss the old numbers may name objects of the new context, so deleting them could
// destroy those. With the names at 0, a later deleteProgram makes no GL call.
void ShaderProgram::abandon() {
  program = 0;
  vertexShader = 0;
  fragmentShader = 0;
}

}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo
