#include "tarvo/graphics/gles2/PointCoordCorrection.h"

#include <GLES3/gl3.h>

#include <cctype>
#include <cmath>
#include <vector>

namespace tarvo {
namespace graphics {
namespace gles2 {

const char POINT_COORD_SHIFT_UNIFORM[] = "webgl_pointCoordShift";

namespace {

// Shader text.

const char POINT_COORD[] = "gl_PointCoord";
const char DERIVATIVES[] = "GL_OES_standard_derivatives";
// What a page's own derivative calls become when it did not enable them:
// names no function has, so the compiler refuses them as before.
const char NOT_ENABLED_SUFFIX[] = "_not_enabled";

bool isIdentifierStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isIdentifierPart(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
bool isDerivative(const std::string& word) { return word == "dFdx" || word == "dFdy" || word == "fwidth"; }

// An identifier the correction rewrites, at offset.
struct Rewrite {
  size_t offset;
  size_t length;
  bool pointCoord;
};

// What correctPointCoord needs to know of a source: where its leading
// #version line ends, where the first declaration starts, and the
// identifiers to rewrite (in the code and in macro definitions; never in
// comments or other directives).
struct Scan {
  size_t afterVersion = 0;
  int versionLine = 0;
  size_t firstToken = std::string::npos;
  size_t firstTopLevelToken = std::string::npos;
  // Whether gl_PointCoord is named before the first token outside every
  // conditional block.
  bool pointCoordBeforeTopLevel = false;
  bool enablesDerivatives = false;
  bool readsPointCoord = false;
  std::vector<Rewrite> rewrites;
};

std::string wordAt(const std::string& text, size_t& at) {
  const size_t start = at;
  while (at < text.size() && isIdentifierPart(text[at])) ++at;
  return text.substr(start, at - start);
}

void skipBlanks(const std::string& text, size_t& at) {
  while (at < text.size() && isBlank(text[at])) ++at;
}

Scan scan(const std::string& text) {
  Scan result;
  int line = 1;
  int depth = 0;
  bool lineHasToken = false;
  bool sawToken = false;
  // Within a directive: whether its identifiers are rewritten (a macro
  // definition's are).
  bool inDirective = false;
  bool rewriteInDirective = false;
  size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (c == '\n') {
      ++line;
      lineHasToken = false;
      inDirective = false;
      ++at;
      continue;
    }
    if (isBlank(c)) {
      ++at;
      continue;
    }
    if (c == '/' && at + 1 < text.size() && text[at + 1] == '/') {
      while (at < text.size() && text[at] != '\n') ++at;
      continue;
    }
    if (c == '/' && at + 1 < text.size() && text[at + 1] == '*') {
      const size_t end = text.find("*/", at + 2);
      const size_t stop = end == std::string::npos ? text.size() : end + 2;
      for (size_t i = at; i < stop; ++i) {
        if (text[i] == '\n') {
          ++line;
          lineHasToken = false;
          inDirective = false;
        }
      }
      at = stop;
      continue;
    }
    if (c == '#' && !lineHasToken) {
      lineHasToken = true;
      inDirective = true;
      ++at;
      skipBlanks(text, at);
      const std::string directive = wordAt(text, at);
      rewriteInDirective = directive == "define";
      if (directive == "if" || directive == "ifdef" || directive == "ifndef") {
        ++depth;
      } else if (directive == "endif") {
        depth = depth > 0 ? depth - 1 : 0;
      } else if (directive == "version" && !sawToken) {
        result.versionLine = line;
        const size_t end = text.find('\n', at);
        result.afterVersion = end == std::string::npos ? text.size() : end + 1;
      } else if (directive == "extension") {
        skipBlanks(text, at);
        const std::string name = wordAt(text, at);
        skipBlanks(text, at);
        if (at < text.size() && text[at] == ':') ++at;
        skipBlanks(text, at);
        const std::string behaviour = wordAt(text, at);
        if (name == DERIVATIVES) result.enablesDerivatives = behaviour != "disable";
      }
      sawToken = true;
      continue;
    }
    lineHasToken = true;
    sawToken = true;
    if (!inDirective) {
      if (result.firstToken == std::string::npos) result.firstToken = at;
      if (depth == 0 && result.firstTopLevelToken == std::string::npos) result.firstTopLevelToken = at;
    }
    if (isIdentifierStart(c)) {
      const size_t start = at;
      const std::string word = wordAt(text, at);
      if (inDirective && !rewriteInDirective) continue;
      const bool pointCoord = word == POINT_COORD;
      if (pointCoord || isDerivative(word)) result.rewrites.push_back({start, word.size(), pointCoord});
      if (pointCoord) {
        result.readsPointCoord = true;
        if (!inDirective && result.firstTopLevelToken == std::string::npos) result.pointCoordBeforeTopLevel = true;
      }
      continue;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) ||
        (c == '.' && at + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[at + 1])))) {
      // A number, suffixes and exponents included, is never an identifier.
      while (at < text.size() && (isIdentifierPart(text[at]) || text[at] == '.')) ++at;
      continue;
    }
    ++at;
  }
  return result;
}

}  // namespace

std::string correctPointCoord(const std::string& source) {
  const Scan found = scan(source);
  if (!found.readsPointCoord || found.firstToken == std::string::npos) return source;
  // The declaration goes before the first token outside every conditional
  // block, which every compilation reaches, unless the coordinate is read
  // before it; then before the first token of all.
  const size_t declarationAt = found.firstTopLevelToken != std::string::npos && !found.pointCoordBeforeTopLevel
                                   ? found.firstTopLevelToken
                                   : found.firstToken;
  const std::string corrected =
      std::string("(") + POINT_COORD + " - " + POINT_COORD_SHIFT_UNIFORM + " * fwidth(" + POINT_COORD + "))";

  std::string result;
  result.reserve(source.size() + 256);
  result.append(source, 0, found.afterVersion);
  // Directives may not follow declarations, so the extension is enabled
  // before the page's code; the line after it is numbered as the page
  // numbers it.
  result += std::string("#extension ") + DERIVATIVES + " : enable\n#line " + std::to_string(found.versionLine + 1) +
            "\n";
  size_t copied = found.afterVersion;
  bool declared = false;
  auto copyUpTo = [&](size_t offset) {
    if (!declared && declarationAt <= offset) {
      result.append(source, copied, declarationAt - copied);
      result += std::string("uniform mediump vec2 ") + POINT_COORD_SHIFT_UNIFORM + "; ";
      copied = declarationAt;
      declared = true;
    }
    result.append(source, copied, offset - copied);
    copied = offset;
  };
  for (const Rewrite& rewrite : found.rewrites) {
    if (!rewrite.pointCoord && found.enablesDerivatives) continue;
    copyUpTo(rewrite.offset);
    if (rewrite.pointCoord) {
      result += corrected;
    } else {
      result.append(source, rewrite.offset, rewrite.length);
      result += NOT_ENABLED_SUFFIX;
    }
    copied = rewrite.offset + rewrite.length;
  }
  copyUpTo(source.size());
  return result;
}

// The probe.

namespace {

const GLsizei PROBE_SIDE = 32;
const float PROBE_POINT_SIZE = 16;
// The pixel read: inside the sprite, which covers pixels 8 to 23 each way.
const GLint PROBE_PIXEL = 12;

const char* const PROBE_VERTEX_SHADER =
    "void main() { gl_Position = vec4(0.0, 0.0, 0.0, 1.0); gl_PointSize = 16.0; }";
const char* const PROBE_FRAGMENT_SHADER =
    "precision mediump float; void main() { gl_FragColor = vec4(gl_PointCoord, 0.0, 1.0); }";

GLint integer(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

// The GL state the probe changes, read when it starts and written back when
// it ends.
class SavedState {
 public:
  SavedState()
      : drawFramebuffer(integer(GL_DRAW_FRAMEBUFFER_BINDING)),
        readFramebuffer(integer(GL_READ_FRAMEBUFFER_BINDING)),
        renderbuffer(integer(GL_RENDERBUFFER_BINDING)),
        program(integer(GL_CURRENT_PROGRAM)),
        vertexArray(integer(GL_VERTEX_ARRAY_BINDING)),
        packBuffer(integer(GL_PIXEL_PACK_BUFFER_BINDING)),
        packAlignment(integer(GL_PACK_ALIGNMENT)),
        packRowLength(integer(GL_PACK_ROW_LENGTH)),
        packSkipRows(integer(GL_PACK_SKIP_ROWS)),
        packSkipPixels(integer(GL_PACK_SKIP_PIXELS)) {
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
    glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
    for (size_t i = 0; i < CAPABILITY_COUNT; ++i) enabled[i] = glIsEnabled(CAPABILITIES[i]);
  }
  ~SavedState() {
    for (size_t i = 0; i < CAPABILITY_COUNT; ++i) {
      if (enabled[i]) {
        glEnable(CAPABILITIES[i]);
      } else {
        glDisable(CAPABILITIES[i]);
      }
    }
    glColorMask(colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
    glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    glPixelStorei(GL_PACK_ROW_LENGTH, packRowLength);
    glPixelStorei(GL_PACK_SKIP_ROWS, packSkipRows);
    glPixelStorei(GL_PACK_SKIP_PIXELS, packSkipPixels);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer));
    glBindVertexArray(static_cast<GLuint>(vertexArray));
    // A program deleted while it was current went when the probe's own
    // program took its place.
    const GLuint previousProgram = static_cast<GLuint>(program);
    glUseProgram(previousProgram == 0 || glIsProgram(previousProgram) ? previousProgram : 0);
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(renderbuffer));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
  }
  SavedState(const SavedState&) = delete;
  SavedState& operator=(const SavedState&) = delete;

  // Turns off what would change the probe's pixels.
  static void neutralise() {
    for (size_t i = 0; i < CAPABILITY_COUNT; ++i) {
      if (CAPABILITIES[i] != GL_DITHER) glDisable(CAPABILITIES[i]);
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  }

 private:
  // Depth and stencil tests pass without those buffers, which the probe's
  // target has none of; the rest would change its pixels.
  static constexpr size_t CAPABILITY_COUNT = 6;
  static constexpr GLenum CAPABILITIES[CAPABILITY_COUNT] = {GL_SCISSOR_TEST,           GL_BLEND,
                                                            GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SAMPLE_COVERAGE,
                                                            GL_RASTERIZER_DISCARD,     GL_DITHER};
  const GLint drawFramebuffer;
  const GLint readFramebuffer;
  const GLint renderbuffer;
  const GLint program;
  const GLint vertexArray;
  const GLint packBuffer;
  const GLint packAlignment;
  const GLint packRowLength;
  const GLint packSkipRows;
  const GLint packSkipPixels;
  GLint viewport[4] = {0, 0, 0, 0};
  GLfloat clearColor[4] = {0, 0, 0, 0};
  GLboolean colorMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
  GLboolean enabled[CAPABILITY_COUNT] = {};
};

constexpr GLenum SavedState::CAPABILITIES[];

// The GL objects the probe makes, deleted when it ends.
struct ProbeObjects {
  GLuint renderbuffers[2] = {0, 0};
  GLuint framebuffers[2] = {0, 0};
  GLuint shaders[2] = {0, 0};
  GLuint program = 0;
  GLuint vertexArray = 0;
  ~ProbeObjects() {
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteProgram(program);
    for (GLuint shader : shaders) glDeleteShader(shader);
    glDeleteFramebuffers(2, framebuffers);
    glDeleteRenderbuffers(2, renderbuffers);
  }
};

bool compile(GLuint shader, const char* source) {
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint compiled = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  return compiled != 0;
}

// A framebuffer with a colour renderbuffer of samples (single-sampled below
// 2); false when it is not complete.
bool makeTarget(GLuint framebuffer, GLuint renderbuffer, int32_t samples) {
  glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
  if (samples >= 2) {
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, PROBE_SIDE, PROBE_SIDE);
  } else {
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, PROBE_SIDE, PROBE_SIDE);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
  return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// A measured offset in pixels, to the nearest eighth (the read-back's 8 bits
// of a 16-pixel sprite's coordinate are good to a thirtieth of a pixel).
float toEighths(float pixels) { return std::round(pixels * 8) / 8; }

}  // namespace

PointCoordShift measurePointCoordShift(int32_t samples) {
  PointCoordShift shift;
  if (samples < 2) return shift;
  SavedState saved;
  ProbeObjects objects;
  glGenRenderbuffers(2, objects.renderbuffers);
  glGenFramebuffers(2, objects.framebuffers);
  if (!makeTarget(objects.framebuffers[1], objects.renderbuffers[1], 0) ||
      !makeTarget(objects.framebuffers[0], objects.renderbuffers[0], samples)) {
    return shift;
  }
  objects.shaders[0] = glCreateShader(GL_VERTEX_SHADER);
  objects.shaders[1] = glCreateShader(GL_FRAGMENT_SHADER);
  objects.program = glCreateProgram();
  if (!compile(objects.shaders[0], PROBE_VERTEX_SHADER) || !compile(objects.shaders[1], PROBE_FRAGMENT_SHADER)) {
    return shift;
  }
  glAttachShader(objects.program, objects.shaders[0]);
  glAttachShader(objects.program, objects.shaders[1]);
  glLinkProgram(objects.program);
  GLint linked = 0;
  glGetProgramiv(objects.program, GL_LINK_STATUS, &linked);
  if (linked == 0) return shift;

  SavedState::neutralise();
  // A vertex array object of its own: no array of the page's is read.
  glGenVertexArrays(1, &objects.vertexArray);
  glBindVertexArray(objects.vertexArray);
  glUseProgram(objects.program);
  glViewport(0, 0, PROBE_SIDE, PROBE_SIDE);
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDrawArrays(GL_POINTS, 0, 1);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, objects.framebuffers[0]);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, objects.framebuffers[1]);
  glBlitFramebuffer(0, 0, PROBE_SIDE, PROBE_SIDE, 0, 0, PROBE_SIDE, PROBE_SIDE, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, objects.framebuffers[1]);
  GLubyte pixel[4] = {0, 0, 255, 255};
  glReadPixels(PROBE_PIXEL, PROBE_PIXEL, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  // The clear colour still there: the sprite was not drawn.
  if (pixel[2] != 0) return shift;
  // The sprite spans pixels 8 to 24 each way; gl_PointCoord's y runs down
  // from its top edge.
  const float left = (PROBE_SIDE - PROBE_POINT_SIZE) / 2;
  const float top = (PROBE_SIDE + PROBE_POINT_SIZE) / 2;
  const float centre = PROBE_PIXEL + 0.5f;
  const float expectedX = (centre - left) / PROBE_POINT_SIZE;
  const float expectedY = (top - centre) / PROBE_POINT_SIZE;
  shift.x = toEighths((pixel[0] / 255.0f - expectedX) * PROBE_POINT_SIZE);
  shift.y = toEighths((pixel[1] / 255.0f - expectedY) * PROBE_POINT_SIZE);
  return shift;
}

}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo
