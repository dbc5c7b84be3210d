/*
 * Checks what a newly built drawing state holds and what a copy has in common with its source. The
 * first two tests only read default-constructed states. The last one fills a state, copies it by
 * construction and by assignment, changes the copies, and then looks back at the source.
 */
#include "tarvo/graphics/GraphicsContextState.h"

#include <gtest/gtest.h>

#include <memory>

#include "tarvo/graphics/Texture2D.h"
#include "tarvo/graphics/TextureFrame.h"

namespace tarvo {
namespace graphics {
namespace {

typedef GraphicsContext GC;

TEST(GraphicsContextStateTest, StartsWithTheCanvasDefaults) {
  GraphicsContextState state;
  EXPECT_TRUE(state.transform.isIdentity());
  EXPECT_EQ(state.fillStyleType, GC::FILL_STYLE_COLOR);
  EXPECT_EQ(state.strokeStyleType, GC::FILL_STYLE_COLOR);
  for (const Color4<uint8_t>* color : {&state.strokeColor, &state.fillColor, &state.shadowColor}) {
    // The 8-bit components are promoted to int before they are added, so the sum cannot wrap at
    // 256: it is 0 only if all four are 0, which is transparent black.
    EXPECT_EQ(color->r + color->g + color->b + color->a, 0);
  }
  EXPECT_TRUE(state.fillGradient.getColorStops().empty());
  EXPECT_FALSE(state.strokeGradient.isRadial());
  EXPECT_EQ(state.lineWidth, 1.0f);
  EXPECT_EQ(state.lineCap, GC::LINE_CAP_BUTT);
  EXPECT_EQ(state.lineJoin, GC::LINE_JOIN_MITER);
  EXPECT_EQ(state.lineDash.offset, 0);
  EXPECT_TRUE(state.lineDash.segments.empty());
  EXPECT_EQ(state.miterLimit, 10.0f);
  EXPECT_EQ(state.globalAlpha, 1.0f);
  EXPECT_EQ(state.stateInt, 0);
  EXPECT_EQ(state.globalCompositeOperation, GC::BLEND_SOURCE_OVER);
  EXPECT_EQ(state.shadowOffset.x, 0);
  EXPECT_EQ(state.shadowOffset.y, 0);
  EXPECT_EQ(state.fillPattern.getFrame(), nullptr);
  EXPECT_EQ(state.strokePattern.getRepeat(), GC::PATTERN_REPEAT);
  EXPECT_EQ(state.clip, nullptr);
  EXPECT_EQ(state.textAlign, GC::TEXT_ALIGN_START);
  EXPECT_EQ(state.textBaseline, GC::TEXT_BASELINE_ALPHABETIC);
  // Fatal on failure, because the lines below dereference the font.
  ASSERT_NE(state.font, nullptr);
  EXPECT_EQ(state.font->getFamily(), "Sans-Serif");
  EXPECT_EQ(state.font->getSize(), 10.0f);
  EXPECT_TRUE(state.font->isNormal());
}

TEST(GraphicsContextStateTest, EachStateHasAFontOfItsOwn) {
  GraphicsContextState a;
  GraphicsContextState b;
  // Compares the pointers, not the fonts: equal fonts in two objects pass, one shared default
  // object would fail.
  EXPECT_NE(a.font, b.font);
}

// Copies duplicate the vectors and share what shared pointers hold, whether
// made by the copy constructor or by assignment into an existing state.
TEST(GraphicsContextStateTest, CopiesDuplicateVectorsAndShareObjects) {
  GraphicsContextState original;
  original.fillGradient = Gradient(Point2D(0, 0), Point2D(1, 0));
  original.fillGradient.addColorStop(0, Color4<float>(1, 0, 0, 1));
  original.lineDash.segments = {1, 2};
  original.fillPattern = Pattern(std::make_shared<TextureFrame>(std::make_shared<Texture2D>()), GC::PATTERN_REPEAT_Y);
  original.clip = std::make_shared<path::Path>();
  original.transform.translate(4, 5);

  GraphicsContextState constructed(original);
  GraphicsContextState assigned;
  // Longer than the source's two segments, so an assignment that appended or left the tail in
  // place would show a 9 in the comparison with {1, 2}.
  assigned.lineDash.segments = {9, 9, 9};
  assigned = original;
  for (GraphicsContextState* copy : {&constructed, &assigned}) {
    SCOPED_TRACE(copy == &constructed ? "copy constructor" : "copy assignment");
    EXPECT_EQ(copy->fillPattern.getFrame(), original.fillPattern.getFrame());
    EXPECT_EQ(copy->fillPattern.getRepeat(), GC::PATTERN_REPEAT_Y);
    EXPECT_EQ(copy->clip, original.clip);
    EXPECT_EQ(copy->font, original.font);
    // Element 12 holds the x translation, so translate(4, 5) on the identity leaves 4 there.
    EXPECT_EQ(copy->transform.m[12], 4);
    EXPECT_EQ(copy->lineDash.segments, std::vector<float>({1, 2}));
    // The changes come after this copy's comparisons. Each copy gains one stop and one segment; if
    // the vectors were shared, the source would end with 3 stops and 4 segments instead of 1 and
    // 2.
    copy->fillGradient.addColorStop(1, Color4<float>(0, 0, 1, 1));
    copy->lineDash.segments.push_back(3);
  }
  EXPECT_EQ(original.fillGradient.getColorStops().size(), 1u);
  EXPECT_EQ(original.lineDash.segments.size(), 2u);
}

}  // namespace
}  // namespace graphics
}  // namespace tarvo
