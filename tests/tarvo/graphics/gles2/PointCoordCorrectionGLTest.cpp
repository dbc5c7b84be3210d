// The point sprite correction on a headless GL context: the probe leaves
// the GL state and the error a page has pending as it found them, and the
// corrected shaders compile as the page's own do, with the page's line
// numbers, whatever the page puts before its first declaration.
#include "tarvo/graphics/gles2/PointCoordCorrection.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "gl/GLTest.h"
#include "tarvo/graphics/gles2/WebGLContext.h"

namespace tarvo {
namespace graphics {
namespace gles2 {
namespace {

using tarvo::testing::GLTest;

class PointCoordCorrectionGLTest : public GLTest {
 protected:
  // A small 8 x 8 surface is enough, since the tests here look at GL state and compile results and
  // draw no image of their own.
  PointCoordCorrectionGLTest() : GLTest(8, 8) {}
};

// For state that holds a single integer. A query that writes several, such as the viewport, would
// run past value, so the test below reads that one into an array. GL writes nothing when it
// rejects a name, and the result is then 0.
GLint integer(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

TEST_F(PointCoordCorrectionGLTest, TheProbeLeavesTheGLStateAndThePendingErrorAsItFoundThem) {
  // Sizes 0 and 1 must give a zero shift. Both calls come before the state below is set up, so the
  // only probe that runs over that state is the one with size 4.
  EXPECT_TRUE(measurePointCoordShift(0).isZero());
  EXPECT_TRUE(measurePointCoordShift(1).isZero());

  tarvo::testing::RGBA8Framebuffer target(4, 4);
  GLuint renderbuffer = 0;
  glGenRenderbuffers(1, &renderbuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
  GLuint vertexArray = 0;
  glGenVertexArrays(1, &vertexArray);
  glBindVertexArray(vertexArray);
  // A real program is needed because glUseProgram accepts only a linked one. With none in use, the
  // check of the current program could not tell a restored binding from one left at 0.
  const GLuint program = glCreateProgram();
  const GLuint shaders[2] = {glCreateShader(GL_VERTEX_SHADER), glCreateShader(GL_FRAGMENT_SHADER)};
  const char* sources[2] = {"void main() { gl_Position = vec4(0.0); }", "void main() { gl_FragColor = vec4(1.0); }"};
  for (int i = 0; i < 2; ++i) {
    glShaderSource(shaders[i], 1, &sources[i], nullptr);
    glCompileShader(shaders[i]);
    glAttachShader(program, shaders[i]);
  }
  glLinkProgram(program);
  glUseProgram(program);
  // From here on each value differs from GL's default: dithering starts enabled, the pack
  // alignment starts at 4, and the colour mask starts all true. A probe that reset the state to
  // defaults instead of restoring it would therefore fail.
  glViewport(1, 2, 3, 4);
  glEnable(GL_SCISSOR_TEST);
  glEnable(GL_BLEND);
  glEnable(GL_SAMPLE_COVERAGE);
  glDisable(GL_DITHER);
  glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
  glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
  glPixelStorei(GL_PACK_ALIGNMENT, 2);
  // The page's error, not yet read.
  glEnable(0x7FFF);

  // The returned shift is ignored. Only what the call leaves behind matters, and it runs with
  // GL_INVALID_ENUM still pending from the line above.
  measurePointCoordShift(4);

  // glGetError returns a recorded error and clears it, so order matters. The first read must still
  // find the page's error, which shows the probe did not swallow it, and the second must find
  // nothing, which shows the probe added none of its own.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // OpenGL ES 3 binds the draw and the read framebuffer separately, so a probe that restored only
  // one of them would show here.
  EXPECT_EQ(integer(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(target.framebuffer));
  EXPECT_EQ(integer(GL_READ_FRAMEBUFFER_BINDING), static_cast<GLint>(target.framebuffer));
  EXPECT_EQ(integer(GL_RENDERBUFFER_BINDING), static_cast<GLint>(renderbuffer));
  EXPECT_EQ(integer(GL_VERTEX_ARRAY_BINDING), static_cast<GLint>(vertexArray));
  EXPECT_EQ(integer(GL_CURRENT_PROGRAM), static_cast<GLint>(program));
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), std::vector<GLint>({1, 2, 3, 4}));
  EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_TRUE(glIsEnabled(GL_SAMPLE_COVERAGE));
  EXPECT_FALSE(glIsEnabled(GL_DITHER));
  // The test never enables this, so it must still be at its default, off. The check catches a
  // probe that switches it on and leaves it.
  EXPECT_FALSE(glIsEnabled(GL_SAMPLE_ALPHA_TO_COVERAGE));
  GLboolean mask[4] = {0, 0, 0, 0};
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_EQ(std::vector<GLboolean>(mask, mask + 4), std::vector<GLboolean>({GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE}));
  GLfloat clear[4] = {0, 0, 0, 0};
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  EXPECT_EQ(std::vector<GLfloat>(clear, clear + 4), std::vector<GLfloat>({0.25f, 0.5f, 0.75f, 1.0f}));
  EXPECT_EQ(integer(GL_PACK_ALIGNMENT), 2);

  // GL only marks a program for deletion while it is current. Unbinding it first lets the delete
  // take effect at once and release the two attached shaders, which the next line then deletes.
  glUseProgram(0);
  glDeleteProgram(program);
  for (GLuint shader : shaders) glDeleteShader(shader);
  glBindVertexArray(0);
  glDeleteVertexArrays(1, &vertexArray);
  glDeleteRenderbuffers(1, &renderbuffer);
}

// The line numbers the compiler's log names.
std::set<int> loggedLines(const std::string& log) {
  // A set drops the order and the repeats, so two logs that report the same line a different
  // number of times still compare equal.
  std::set<int> lines;
  // Matches the place in a message such as "0:6(61): error", where 0 is the source string and 6
  // the line, and captures the 6. A log without such a place gives an empty set.
  static const std::regex place("0:([0-9]+)\\(");
  for (std::sregex_iterator it(log.begin(), log.end(), place), end; it != end; ++it) {
    lines.insert(std::stoi((*it)[1]));
  }
  return lines;
}

struct Compiled {
  bool compiled = false;
  std::string log;
};

// Compiles the source as a fragment shader and keeps the outcome by value, so no GL object
// outlives the call. The status and the log have to be read before the shader is deleted.
Compiled compileFragment(const std::string& source) {
  const GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint status = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
  // Zero-filled, so a shader without a log gives an empty string. GL cuts a longer log to fit and
  // still ends it with a null.
  char log[4096] = {0};
  glGetShaderInfoLog(shader, sizeof log, nullptr, log);
  glDeleteShader(shader);
  return {status != 0, log};
}

// Each page shader as WebGL hands it to OpenGL ES (no shading extension
// offered), then corrected: both compile, or fail, alike, and the log names
// the same lines.
TEST_F(PointCoordCorrectionGLTest, CorrectedShadersCompileAsThePagesOwnWithItsLineNumbers) {
  const struct {
    const char* label;
    const char* source;
    // Whether both the given and the corrected source are expected to compile.
    bool compiles;
  } cases[] = {
      {"one line", "precision mediump float; void main() { gl_FragColor = vec4(gl_PointCoord, 0.0, 1.0); }", true},
      {"a version after comments, an error on line 6",
       "// sprite\n/* two\n lines */\n#version 100\nprecision mediump float;\n"
       "void main() { gl_FragColor = vec4(gl_PointCoord, 0.0, 1.0); undeclared; }",
       false},
      {"extension directives before the first declaration, an error on line 4",
       "#extension GL_OES_standard_derivatives : enable\n#extension GL_EXT_frag_depth : enable\n"
       "precision mediump float;\nvoid main() { gl_FragColor = vec4(gl_PointCoord, 0.0, 1.0) + undeclared; }",
       false},
      {"the first declaration in a branch not taken",
       "#ifdef SPRITE_HIGH_PRECISION\nprecision highp float;\n#else\nprecision mediump float;\n#endif\n"
       "uniform sampler2D t;\nvoid main() { gl_FragColor = texture2D(t, gl_PointCoord); }",
       true},
      {"the whole shader in a conditional block",
       "#ifdef GL_ES\nprecision mediump float;\nvoid main() { gl_FragColor = vec4(gl_PointCoord, 0.0, 1.0); }\n#endif",
       true},
      {"through a macro, named in comments",
       "#define COORD gl_PointCoord // gl_PointCoord\nprecision mediump float; /* dFdx(gl_PointCoord) */\n"
       "void main() { gl_FragColor = vec4(COORD, 0.0, 1.0); }",
       true},
      {"the page's own function named fwidth",
       "precision mediump float;\nfloat fwidth(float v) { return v; }\n"
       "void main() { gl_FragColor = vec4(fwidth(gl_PointCoord.x)); }",
       true},
      {"derivatives the page did not get, on line 2",
       "precision mediump float;\nvoid main() { gl_FragColor = vec4(dFdx(gl_PointCoord.x)); }", false},
      {"derivatives asked for but not offered, on line 3",
       "#extension GL_OES_standard_derivatives : enable\nprecision mediump float;\n"
       "void main() { gl_FragColor = vec4(fwidth(gl_PointCoord.x)); }",
       false},
  };
  // Answers false for every extension name, so the rows that ask for derivatives do not get them.
  const std::function<bool(const std::string&)> offersNone = [](const std::string&) { return false; };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.label);
    const std::string given = webGLShaderSource(row.source, offersNone);
    const std::string corrected = correctPointCoord(given);
    // Every row reads gl_PointCoord in live code, so the correction has to change the text.
    // Without this check, a correction that did nothing would pass all the comparisons below.
    EXPECT_NE(corrected, given);
    const Compiled plain = compileFragment(given);
    const Compiled fixed = compileFragment(corrected);
    // The uncorrected source is held to the table as well. Comparing the two results only with
    // each other would let a row pass when both went wrong in the same way.
    EXPECT_EQ(plain.compiled, row.compiles) << plain.log;
    EXPECT_EQ(fixed.compiled, row.compiles) << fixed.log << "\n" << corrected;
    EXPECT_EQ(loggedLines(fixed.log), loggedLines(plain.log)) << plain.log << "\n" << fixed.log;
  }
}

TEST_F(PointCoordCorrectionGLTest, ShadersThatDoNotReadTheCoordinateAreLeftAlone) {
  // In turn: derivatives without the coordinate, the coordinate only in a comment, only in a macro
  // that is never used, and an empty source. Nothing is compiled here, so the sources need not be
  // valid shaders.
  for (const char* source : {"precision mediump float; void main() { gl_FragColor = vec4(dFdx(1.0)); }",
                             "// gl_PointCoord\nvoid main() { gl_FragColor = vec4(1.0); }",
                             "#define UNUSED gl_PointCoord\n", ""}) {
    // The corrected text is a std::string, so this compares characters and not pointers: the
    // source must come back unchanged to the last byte.
    EXPECT_EQ(correctPointCoord(source), source);
  }
}

}  // namespace
}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo
