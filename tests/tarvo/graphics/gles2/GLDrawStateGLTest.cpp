// The draw-state object: a value GL already holds costs no GL call, a
// changed part costs only its own call, and a forgotten part is set in full
// again. GL calls are counted by the recording sink (GLCallRecorder).
#include "tarvo/graphics/gles2/GLDrawState.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gl/GLTest.h"
#include "graphics/gles2/GLCallRecorder.h"
#include "tarvo/TransformationMatrix.h"
#include "tarvo/graphics/gles2/ShaderPrograms.h"

namespace tarvo {
namespace graphics {
namespace gles2 {
namespace {

using testing::glCalls;
using testing::resetGLCalls;

std::string joined(const std::vector<std::string>& calls) {
  std::string text;
  for (const std::string& call : calls) text += (text.empty() ? "" : ", ") + call;
  return "[" + text + "]";
}

class GLDrawStateGLTest : public testing::GLTest {
 protected:
  GLDrawStateGLTest() : GLTest(8, 8) {}

  void TearDown() override {
    for (std::unique_ptr<ShaderProgram>& program : programs) program->deleteProgram();
    programs.clear();
    GLTest::TearDown();
  }

  ShaderProgram& program(ShaderProgramKind kind) {
    programs.push_back(createShaderProgram(kind, builder));
    return *programs.back();
  }

  // Makes the programs current while they are built; the tests' own draw
  // states do not know of it.
  GLDrawState builder;
  std::vector<std::unique_ptr<ShaderProgram>> programs;
};

// Each row sets a part once (GL is called, the part was unknown), then sets
// the same value again (no GL call), then changes one thing in it (only the
// GL call for that thing).
TEST_F(GLDrawStateGLTest, SetsOnlyWhatDiffersFromWhatGLHolds) {
  GLDrawState state;
  BlendState additive;
  additive.source = GL_ONE;
  additive.destination = GL_ONE;
  StencilMode marking;
  marking.test = true;
  marking.function = GL_EQUAL;
  marking.reference = 1;
  StencilMode marked = marking;
  marked.writeMask = 0x1u;
  struct Row {
    const char* label;
    std::function<void()> first;
    std::function<void()> again;
    std::function<void()> changed;
    // The sequence of the change (GLCallRecorder's names).
    std::vector<std::string> changeCalls;
  };
  const Row rows[] = {
      {"blending: factors change, the enable stays",
       [&] { state.applyBlend(BlendState(), !state.isBlendKnown()); },
       [&] { state.applyBlend(BlendState(), false); },
       [&] { state.applyBlend(additive, false); },
       {"blendFunc"}},
      {"stencil: only the write mask changes",
       [&] { state.applyStencil(marking, !state.isStencilKnown()); },
       [&] { state.applyStencil(marking, false); },
       [&] { state.applyStencil(marked, false); },
       {"stencilMask"}},
      {"scissor: the box moves, the test stays on",
       [&] { state.applyScissor(Rect(0, 0, 4, 4)); },
       [&] {
         if (!state.hasScissor(Rect(0, 0, 4, 4))) state.applyScissor(Rect(0, 0, 4, 4));
       },
       [&] { state.applyScissor(Rect(1, 1, 4, 4)); },
       {"scissor"}},
      {"framebuffer: bound again only when forced",
       [&] { state.bindFramebuffer(0, false); },
       [&] { EXPECT_FALSE(state.bindFramebuffer(0, false)); },
       [&] { EXPECT_TRUE(state.bindFramebuffer(0, true)); },
       {"bindFramebuffer"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    resetGLCalls();
    row.first();
    EXPECT_FALSE(glCalls().sequence.empty()) << "an unknown part is set";
    resetGLCalls();
    row.again();
    EXPECT_EQ(joined(glCalls().sequence), "[]") << "the same value again";
    resetGLCalls();
    row.changed();
    EXPECT_EQ(joined(glCalls().sequence), joined(row.changeCalls));
  }
}

TEST_F(GLDrawStateGLTest, BindsATextureAndAProgramOnceAndLoadsTheProjectionWhenItChanges) {
  GLDrawState state;
  GLuint textures[2] = {0, 0};
  glGenTextures(2, textures);
  ShaderProgram& colors = program(PROGRAM_VERTEX_COLOR);
  ShaderProgram& solid = program(PROGRAM_SOLID_COLOR);

  resetGLCalls();
  state.bindTexture(textures[0]);
  state.bindTexture(textures[0]);
  EXPECT_EQ(glCalls().bindTexture, 1);
  state.bindTexture(textures[1]);
  EXPECT_EQ(glCalls().bindTexture, 2);

  resetGLCalls();
  state.useProgram(colors);
  state.useProgram(colors);
  EXPECT_EQ(glCalls().useProgram, 1);
  EXPECT_EQ(glCalls().uniformMatrix4fv, 1) << "the program holds the projection after its first use";
  TransformationMatrix shifted;
  shifted.translate(2, 0);
  state.setProjection(shifted);
  EXPECT_FALSE(state.hasProjection(TransformationMatrix()));
  state.useProgram(colors);
  EXPECT_EQ(glCalls().useProgram, 1);
  EXPECT_EQ(glCalls().uniformMatrix4fv, 2) << "a new projection is loaded";
  state.useProgram(solid);
  EXPECT_EQ(glCalls().useProgram, 2);
  glDeleteTextures(2, textures);
}

// After forgetAll nothing is taken for granted: the same values reach GL
// again, in full.
TEST_F(GLDrawStateGLTest, AForgottenStateIsSetInFull) {
  GLDrawState state;
  GLuint texture = 0;
  glGenTextures(1, &texture);
  state.applyBlend(BlendState(), true);
  state.applyStencil(StencilMode(), true);
  state.applyScissor(Rect(0, 0, 4, 4));
  state.bindFramebuffer(0, false);
  state.bindTexture(texture);

  state.forgetAll();
  EXPECT_EQ(state.getBoundFramebuffer(), -1);
  EXPECT_EQ(state.getBoundTexture(), -1);
  resetGLCalls();
  state.applyBlend(BlendState(), !state.isBlendKnown());
  state.applyStencil(StencilMode(), !state.isStencilKnown());
  if (!state.hasScissor(Rect(0, 0, 4, 4))) state.applyScissor(Rect(0, 0, 4, 4));
  state.bindFramebuffer(0, false);
  state.bindTexture(texture);
  EXPECT_EQ(joined(glCalls().sequence),
            "[enable BLEND, blendFunc, disable STENCIL_TEST, stencilFunc, stencilMask, stencilOp, colorMask, "
            "enable SCISSOR_TEST, scissor, bindFramebuffer]");
  EXPECT_EQ(glCalls().bindTexture, 1);
  glDeleteTextures(1, &texture);
}

}  // namespace
}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo
