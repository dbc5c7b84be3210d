/*
 * Builds shader programs on a GL context and checks them through GL's own queries, through counts
 * of recorded GL calls and through pixels read back. Programs come either from
 * createShaderProgram, which leaves the new program current in the fixture's GLDrawState, or from
 * initWithString followed by link when a failure is wanted. Uniform setters act on the current
 * program, so the tests set uniforms right after building one. The pattern fixture extends the
 * basic one with a texture and a full-screen draw. Tests that build programs delete them
 * themselves, before the context goes away.
 */
#include "tarvo/graphics/gles2/ShaderProgram.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MessageForm.h"
#include "gl/GLTest.h"
#include "graphics/gles2/GLCallRecorder.h"
#include "tarvo/Exception.h"
#include "tarvo/TransformationMatrix.h"
#include "tarvo/graphics/gles2/GLDrawState.h"
#include "tarvo/graphics/gles2/ShaderPrograms.h"

namespace tarvo {
namespace graphics {
namespace gles2 {
namespace {

using testing::GLTest;
using testing::Pixels;
using testing::RGBA;

// A valid vertex stage shared by the failure rows, so that the fragment stage or a null pointer is
// what makes each of them fail.
const char* const VERTEX_SOURCE =
    "attribute vec4 position;\n"
    "void main() { gl_Position = position; }\n";
const char* const FRAGMENT_SOURCE =
    "precision lowp float;\n"
    "void main() { gl_FragColor = vec4(1.0); }\n";
// The semicolon after vec4(1.0) is left out on purpose, which is a syntax error at compile time.
const char* const BROKEN_FRAGMENT_SOURCE =
    "precision lowp float;\n"
    "void main() { gl_FragColor = vec4(1.0) }\n";
// Reads a varying that the vertex stage above never writes: compiles, does
// not link.
const char* const UNLINKABLE_FRAGMENT_SOURCE =
    "precision lowp float;\n"
    "varying vec4 v_missing;\n"
    "void main() { gl_FragColor = v_missing; }\n";

class ShaderProgramTest : public GLTest {
 protected:
  ShaderProgramTest() : GLTest(8, 8) {}

  // Makes the programs current while they are built.
  GLDrawState drawState;

  // No program or shader object exists among the first names GL hands out.
  ::testing::AssertionResult noGLObjectsLeft() {
    // Programs and shaders share one name space in GL, so each number is asked about as both.
    // Asking about an unused name returns false and raises no error, which keeps later glGetError
    // checks meaningful.
    for (GLuint name = 1; name <= 16; ++name) {
      if (glIsProgram(name)) return ::testing::AssertionFailure() << "program " << name << " is left";
      if (glIsShader(name)) return ::testing::AssertionFailure() << "shader " << name << " is left";
    }
    return ::testing::AssertionSuccess();
  }
};

// Goes through the kinds by number from 0 up to PROGRAM_COUNT, so a kind added before
// PROGRAM_COUNT is tested without a change here. The description gives the attributes and uniforms
// to expect, and GL is asked whether the linked program really has them.
TEST_F(ShaderProgramTest, EveryProgramCompilesLinksAndFindsItsUniforms) {
  for (int kind = 0; kind < PROGRAM_COUNT; ++kind) {
    const ShaderProgramDescription& description = getShaderProgramDescription(static_cast<ShaderProgramKind>(kind));
    SCOPED_TRACE(description.name);
    std::unique_ptr<ShaderProgram> program = createShaderProgram(static_cast<ShaderProgramKind>(kind), drawState);
    // Fatal, because the queries below would only raise GL errors on program 0.
    ASSERT_NE(0u, program->getName());
    EXPECT_EQ(program->getName(), drawState.getProgram());
    // Linked, the program holds no shader object.
    GLint attached = -1;
    // attached starts at -1, so a query that fails and writes nothing is not taken for a count of
    // 0.
    glGetProgramiv(program->getName(), GL_ATTACHED_SHADERS, &attached);
    EXPECT_EQ(0, attached);
    // A shader that was detached but never deleted is missing from the attached count, so the
    // names are checked as well.
    for (GLuint name = 1; name <= 16; ++name) EXPECT_FALSE(glIsShader(name)) << "shader " << name;

    // The attribute number is also the location expected in the linked program. Draw code relies
    // on this when it passes the ATTRIBUTE_ constants straight to glVertexAttribPointer.
    for (unsigned attribute : description.attributes) {
      EXPECT_EQ(static_cast<GLint>(attribute), glGetAttribLocation(program->getName(), getAttributeName(attribute)))
          << getAttributeName(attribute);
    }
    for (unsigned slot : description.uniforms) {
      // GL answers -1 for a uniform the linked program does not use, so a listed uniform must be
      // in effect in the shader and not merely declared. The next check compares the stored
      // location with GL's own answer.
      EXPECT_NE(-1, program->getUniformLocation(slot)) << getUniformName(slot);
      EXPECT_EQ(glGetUniformLocation(program->getName(), getUniformName(slot)), program->getUniformLocation(slot));
    }
    GLint sampler = -1;
    const GLint samplerLocation = program->getUniformLocation(ShaderProgram::UNIFORM_TEXTURE0);
    // Programs without a texture have no such uniform and are skipped. For the others the sampler
    // must read texture unit 0.
    if (samplerLocation != -1) {
      glGetUniformiv(program->getName(), samplerLocation, &sampler);
      EXPECT_EQ(0, sampler);
    }
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    program->deleteProgram();
    EXPECT_EQ(0u, program->getName());
  }
  EXPECT_TRUE(noGLObjectsLeft());
}

// One way for building a program to fail. The message is judged by a function because the driver's
// log inside it differs between systems.
struct FailureRow {
  const char* label;
  const char* vertexSource;
  const char* fragmentSource;
  // False when initWithString itself must throw, true when it must succeed and the later link()
  // must throw.
  bool link;
  std::function<::testing::AssertionResult(const std::string&)> messageIsRight;
};

::testing::AssertionResult startsWith(const std::string& text, const std::string& head) {
  // compare stops at the end of a text shorter than head and reports a difference, so a short text
  // fails without an exception.
  if (text.compare(0, head.size(), head) == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "'" << text << "' does not start with '" << head << "'";
}

::testing::AssertionResult endsWith(const std::string& text, const std::string& tail) {
  // The size check has to come first: both sizes are unsigned, and the subtraction would wrap
  // around for a text shorter than tail.
  if (text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "'" << text << "' does not end with '" << tail << "'";
}

TEST_F(ShaderProgramTest, FailuresThrowTheirTextAndLeaveNoGLObject) {
  const FailureRow rows[] = {
      {"a null vertex source", nullptr, FRAGMENT_SOURCE, false,
       [](const std::string& message) {
         return testing::HasMessageForm(message, "IllegalArgumentException", "Received a NULL vertexShader");
       }},
      {"a null fragment source", VERTEX_SOURCE, nullptr, false,
       [](const std::string& message) {
         return testing::HasMessageForm(message, "IllegalArgumentException", "Received a NULL fragmentShader");
       }},
      // The driver's log sits between the head and " Source: ".
      {"a fragment shader that does not compile", VERTEX_SOURCE, BROKEN_FRAGMENT_SOURCE, false,
       [](const std::string& message) {
         return startsWith(message, "IllegalArgumentException: Error compiling shader: ");
       }},
      {"stages that do not link", VERTEX_SOURCE, UNLINKABLE_FRAGMENT_SOURCE, true,
       [](const std::string& message) {
         return startsWith(message, "IllegalArgumentException: Error linking program: ");
       }},
  };
  for (const FailureRow& row : rows) {
    SCOPED_TRACE(row.label);
    ShaderProgram program;
    std::string message;
    try {
      program.initWithString(row.vertexSource, row.fragmentSource);
      // Reached only when initWithString returned. For rows that expect it to throw, the assertion
      // fails and ends the test. If it throws for the row meant to fail at link, the catch takes a
      // message that lacks the "Error linking program" head, and the row fails below.
      ASSERT_TRUE(row.link) << "initWithString did not throw";
      program.link();
      FAIL() << "link did not throw";
    } catch (const IllegalArgumentException& exception) {
      message = exception.what();
    }
    EXPECT_TRUE(row.messageIsRight(message));
    // The program object is still in scope here, so its destructor cannot have cleaned up. The
    // method that threw must itself have deleted the GL objects and set the name back to 0.
    EXPECT_EQ(0u, program.getName());
    EXPECT_TRUE(noGLObjectsLeft());
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
  }
}

TEST_F(ShaderProgramTest, CompileFailureMessageEndsWithTheWholeSource) {
  ShaderProgram program;
  try {
    program.initWithString(VERTEX_SOURCE, BROKEN_FRAGMENT_SOURCE);
    FAIL() << "initWithString did not throw";
  } catch (const IllegalArgumentException& exception) {
    const std::string message = exception.what();
    const std::string reasonEnd = std::string(" Source: ") + BROKEN_FRAGMENT_SOURCE;
    // Searches from the end, because the driver's log or the shader text ahead of the suffix may
    // contain " at " too. What comes before this position must end with the source.
    const size_t at = message.rfind(" at ");
    ASSERT_NE(std::string::npos, at);
    EXPECT_TRUE(endsWith(message.substr(0, at), reasonEnd));
    const std::string head = "IllegalArgumentException: ";
    // The reason is cut out of the message itself, from offset 26, the length of the head, up to
    // the last " at ". This makes the check one of the form around the reason, whatever the driver
    // wrote in it.
    EXPECT_TRUE(testing::HasMessageForm(message, "IllegalArgumentException",
                                        message.substr(head.size(), at - head.size())));
  }
}

TEST_F(ShaderProgramTest, UnchangedUniformValuesAreNotSentAgain) {
  std::unique_ptr<ShaderProgram> program = createShaderProgram(PROGRAM_SOLID_COLOR, drawState);
  TransformationMatrix matrix;
  matrix.setOrthographic(0, 8, 8, 0, -1, 1);
  // Creating the program may itself set uniforms, so the counts start again only once it is built.
  testing::resetGLCalls();

  program->setUniformMatrix4fv(ShaderProgram::UNIFORM_PROJECTION, matrix.m, 1);
  program->setUniformMatrix4fv(ShaderProgram::UNIFORM_PROJECTION, matrix.m, 1);
  EXPECT_EQ(1, testing::glCalls().uniformMatrix4fv);

  // One changed element is a new value.
  matrix.m[15] = 2;
  program->setUniformMatrix4fv(ShaderProgram::UNIFORM_PROJECTION, matrix.m, 1);
  EXPECT_EQ(2, testing::glCalls().uniformMatrix4fv);
  GLfloat sent[16] = {};
  // Reads the value back from GL, because a call count alone would not show that the changed
  // element arrived.
  glGetUniformfv(program->getName(), program->getUniformLocation(ShaderProgram::UNIFORM_PROJECTION), sent);
  EXPECT_EQ(2.0f, sent[15]);

  // Each slot keeps its own value.
  program->setUniform4f(ShaderProgram::UNIFORM_COLOR, 1, 0, 0, 1);
  // A different value for the same slot must replace the first one: the colour read back is green,
  // (0, 1, 0, 1), and not red.
  program->setUniform4f(ShaderProgram::UNIFORM_COLOR, 0, 1, 0, 1);
  GLfloat color[4] = {};
  glGetUniformfv(program->getName(), program->getUniformLocation(ShaderProgram::UNIFORM_COLOR), color);
  EXPECT_EQ(0.0f, color[0]);
  EXPECT_EQ(1.0f, color[1]);
  // The colour writes in between must not disturb what is remembered for the projection, so the
  // same matrix is still skipped and the count stays at 2.
  program->setUniformMatrix4fv(ShaderProgram::UNIFORM_PROJECTION, matrix.m, 1);
  EXPECT_EQ(2, testing::glCalls().uniformMatrix4fv);
  program->deleteProgram();
}

// Creating second leaves it current, so binding it again needs no GL call. Binding first needs
// one, and repeating that needs none, which gives the count of 1. GL is then asked directly, so
// that the remembered program and the real one are known to agree.
TEST_F(ShaderProgramTest, UseProgramCallsGLOnlyForAnotherProgram) {
  std::unique_ptr<ShaderProgram> first = createShaderProgram(PROGRAM_SOLID_COLOR, drawState);
  std::unique_ptr<ShaderProgram> second = createShaderProgram(PROGRAM_VERTEX_COLOR, drawState);
  testing::resetGLCalls();
  drawState.bindProgram(second->getName());
  EXPECT_EQ(0, testing::glCalls().useProgram);
  drawState.bindProgram(first->getName());
  drawState.bindProgram(first->getName());
  EXPECT_EQ(1, testing::glCalls().useProgram);
  GLint current = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(static_cast<GLint>(first->getName()), current);
  first->deleteProgram();
  second->deleteProgram();
}

// Pattern programs over a 2 x 2 texture of four colours, nearest filtering,
// on an 8 x 8 screen whose projection puts (0, 0) at the top-left. The model
// matrix moves the pattern's origin to pixel (2, 2), so pixels left of and
// above it have negative pattern coordinates.
class PatternProgramTest : public ShaderProgramTest {
 protected:
  static constexpr int ORIGIN = 2;

  void SetUp() override {
    ShaderProgramTest::SetUp();
    // A failed assertion in the base SetUp returns only from that function. Without this check the
    // GL calls below would run on a setup that failed. texture then stays 0 and TearDown skips it.
    if (HasFatalFailure()) return;
    // Row by row: red and green, then blue and white. The expected colours in the test below use
    // the same order.
    const uint8_t texels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    // GL's default minifying filter needs mipmap levels, which this texture does not have. Nearest
    // filtering also keeps each pixel one pure texel colour.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // With the wrap modes clamped, the sampler repeats nothing, so any repetition on the screen
    // must come from the shader.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }

  void TearDown() override {
    // Runs before the base TearDown, while the GL context the texture belongs to can still be
    // used.
    if (texture != 0) glDeleteTextures(1, &texture);
    ShaderProgramTest::TearDown();
  }

  // Fills the screen with the pattern program of kind over a grey
  // background, blending premultiplied source-over.
  Pixels drawPattern(ShaderProgramKind kind) {
    std::unique_ptr<ShaderProgram> program = createShaderProgram(kind, drawState);
    TransformationMatrix projection;
    projection.setOrthographic(0, 8, 8, 0, -1, 1);
    TransformationMatrix model;
    // The matrix takes screen positions to pattern coordinates, hence the minus sign: pixel 2
    // becomes 0 and pixel 0 becomes -2.
    model.translate(-ORIGIN, -ORIGIN);
    program->setUniformMatrix4fv(ShaderProgram::UNIFORM_PROJECTION, projection.m, 1);
    program->setUniformMatrix4fv(ShaderProgram::UNIFORM_MODEL_MATRIX, model.m, 1);
    program->setUniform2f(ShaderProgram::UNIFORM_PATTERN, 2, 2);
    program->setUniform2f(ShaderProgram::UNIFORM_COORD_BOUNDS, 1, 1);
    program->setUniform4f(ShaderProgram::UNIFORM_COLOR, 1, 1, 1, 1);

    glViewport(0, 0, 8, 8);
    glClearColor(0.5f, 0.5f, 0.5f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    // An opaque texel replaces the grey. For the grey to stay, a fragment outside the copies has
    // to come out with zero colour and zero alpha, because the source colour is added without
    // being multiplied by its alpha.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    const GLfloat corners[] = {0, 0, 8, 0, 0, 8, 8, 8};
    // Two triangles that share the diagonal from corner 1 to corner 2 and together cover the
    // screen.
    const GLushort indices[] = {0, 1, 2, 2, 1, 3};
    glEnableVertexAttribArray(ShaderProgram::ATTRIBUTE_POSITION);
    // GL reads corners from client memory at the draw call, so the array must live until
    // glDrawElements returns.
    glVertexAttribPointer(ShaderProgram::ATTRIBUTE_POSITION, 2, GL_FLOAT, GL_FALSE, 0, corners);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, indices);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    program->deleteProgram();
    return readScreen();
  }

  GLuint texture = 0;
};

// Before C++17, a static constexpr member needs this definition outside the class as soon as
// something binds a reference to it.
constexpr int PatternProgramTest::ORIGIN;

// The % operator keeps the sign of the dividend: -1 % 2 is -1, adding 2 gives 1, and the last %
// leaves 1. Without the correction, negative pattern coordinates would index before the start of
// the texel table. modulus must be positive.
int floorMod(int value, int modulus) { return ((value % modulus) + modulus) % modulus; }

TEST_F(PatternProgramTest, CopiesShowWhereTheirRepetitionPutsThemAndNothingElsewhere) {
  const RGBA texels[2][2] = {{RGBA(255, 0, 0, 255), RGBA(0, 255, 0, 255)},
                             {RGBA(0, 0, 255, 255), RGBA(255, 255, 255, 255)}};
  // Clearing to 0.5 gives 127.5 on a scale of 255, which may be stored as 127 or 128. The
  // tolerance of 1 in the pixel check accepts both.
  const RGBA background(128, 128, 128, 255);
  struct Row {
    const char* label;
    ShaderProgramKind kind;
    bool repeatX;
    bool repeatY;
  } rows[] = {
      {"repeat: copies everywhere, also at negative coordinates", PROGRAM_PATTERN_REPEAT, true, true},
      {"repeat-x: one row of copies, nothing above or below", PROGRAM_PATTERN_REPEAT_X, true, false},
      {"repeat-y: one column of copies, nothing left or right", PROGRAM_PATTERN_REPEAT_Y, false, true},
      // Clamped edge texels would smear to the left of and above the copy.
      {"no-repeat: one copy, nothing at negative coordinates or beyond", PROGRAM_PATTERN_NO_REPEAT, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const Pixels pixels = drawPattern(row.kind);
    int wrong = 0;
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        const int px = x - ORIGIN;
        const int py = y - ORIGIN;
        // An axis that does not repeat must lie within the single copy, 0 or 1. Pixel (0, 3) has
        // px = -2 and py = 1: under repeat-x it is inside and shows texels[1][0], blue, while
        // under repeat-y px is out of range and the background is expected.
        const bool inside = (row.repeatX || (px >= 0 && px < 2)) && (row.repeatY || (py >= 0 && py < 2));
        const RGBA expected = inside ? texels[floorMod(py, 2)][floorMod(px, 2)] : background;
        ::testing::AssertionResult result = pixelIs(pixels, x, y, expected, 1);
        // Every wrong pixel is counted, but only the first three are described, so that a broken
        // program does not flood the log with up to 64 messages.
        if (!result && ++wrong <= 3) ADD_FAILURE() << result.message();
      }
    }
    EXPECT_EQ(0, wrong);
  }
}

}  // namespace
}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo
