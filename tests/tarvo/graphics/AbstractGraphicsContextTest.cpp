/*
 * Checks the drawing state that graphics contexts share, apart from real drawing: the save and
 * restore stack, setter validation, transforms, path building and premultiplied colours. The tests
 * work on a TestGraphicsContext, which gives access to the current state, the pool of states and
 * the current path. Save moves to the next pooled state and copies the current one into it, except
 * for the clip; restore moves back. The path lies outside that stack, and its points are mapped by
 * the transform in force when they are added. Most tests are tables of rows, each run on a fresh
 * context.
 */
#include "tarvo/graphics/AbstractGraphicsContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "graphics/TestGraphicsContext.h"
#include "tarvo/Font.h"
#include "tarvo/graphics/Gradient.h"
#include "tarvo/graphics/Pattern.h"
#include "tarvo/graphics/Texture2D.h"
#include "tarvo/graphics/TextureFrame.h"

namespace tarvo {
namespace graphics {
namespace {

using testing::TestGraphicsContext;
typedef GraphicsContext GC;

const float PI = static_cast<float>(M_PI);
const float NaN = std::numeric_limits<float>::quiet_NaN();
const float INF = std::numeric_limits<float>::infinity();

// Each call gives a distinct frame, so the pattern rows can tell frames apart by pointer alone.
SPTextureFrame newFrame() { return std::make_shared<TextureFrame>(std::make_shared<Texture2D>()); }

bool sameColor(const Color4<uint8_t>& a, const Color4<uint8_t>& b) {
  return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// One field of the state: change sets a value other than the default,
// changed tells whether the context shows that value.
struct FieldRow {
  const char* label;
  std::function<void(GC&)> change;
  std::function<bool(GC&)> changed;
};

// Table shared by the two save and restore tests; a new state field needs a row here to be covered
// by both. The font and frames are static so that the lambdas can use them without a capture, and
// so that change and changed see the same objects on each call.
std::vector<FieldRow> fieldRows() {
  static const SPFont font = std::make_shared<Font>("Serif", Font::BOLD, 22.0f);
  static const SPTextureFrame fillFrame = newFrame();
  static const SPTextureFrame strokeFrame = newFrame();
  return {
      {"line width", [](GC& c) { c.setLineWidth(3); }, [](GC& c) { return c.getLineWidth() == 3; }},
      {"line cap", [](GC& c) { c.setLineCap(GC::LINE_CAP_ROUND); },
       [](GC& c) { return c.getLineCap() == GC::LINE_CAP_ROUND; }},
      {"line join", [](GC& c) { c.setLineJoin(GC::LINE_JOIN_BEVEL); },
       [](GC& c) { return c.getLineJoin() == GC::LINE_JOIN_BEVEL; }},
      {"line dash",
       [](GC& c) {
         GC::LineDash dash;
         dash.offset = 2.5f;
         dash.segments = {4, 2};
         c.setLineDash(dash);
       },
       [](GC& c) {
         GC::LineDash dash = c.getLineDash();
         return dash.offset == 2.5f && dash.segments == std::vector<float>({4, 2});
       }},
      {"miter limit", [](GC& c) { c.setMiterLimit(4); }, [](GC& c) { return c.getMiterLimit() == 4; }},
      {"global alpha", [](GC& c) { c.setGlobalAlpha(0.25f); }, [](GC& c) { return c.getGlobalAlpha() == 0.25f; }},
      {"state int", [](GC& c) { c.setStateInt(7); }, [](GC& c) { return c.getStateInt() == 7; }},
      {"composite operation", [](GC& c) { c.setGlobalCompositeOperation(GC::BLEND_XOR); },
       [](GC& c) { return c.getGlobalCompositeOperation() == GC::BLEND_XOR; }},
      {"stroke colour", [](GC& c) { c.setStrokeColor(Color4<uint8_t>(1, 2, 3, 4)); },
       [](GC& c) { return sameColor(c.getStrokeColor(), Color4<uint8_t>(1, 2, 3, 4)); }},
      {"fill colour", [](GC& c) { c.setFillColor(Color4<uint8_t>(255, 0, 0, 255)); },
       [](GC& c) { return sameColor(c.getFillColor(), Color4<uint8_t>(255, 0, 0, 255)); }},
      {"shadow offset", [](GC& c) { c.setShadowOffset(Point2D(3, -4)); },
       [](GC& c) { return c.getShadowOffset().x == 3 && c.getShadowOffset().y == -4; }},
      {"shadow colour", [](GC& c) { c.setShadowColor(Color4<uint8_t>(9, 8, 7, 6)); },
       [](GC& c) { return sameColor(c.getShadowColor(), Color4<uint8_t>(9, 8, 7, 6)); }},
      {"fill gradient",
       [](GC& c) {
         Gradient gradient(Point2D(1, 2), Point2D(3, 4));
         gradient.addColorStop(0.5f, Color4<float>(1, 0, 0, 1));
         c.setFillGradient(gradient);
       },
       [](GC& c) {
         Gradient gradient = c.getFillGradient();
         // Two properties are enough to tell this gradient from the default one: a single colour
         // stop and an end point with y 4.
         return gradient.getColorStops().size() == 1 && gradient.getEndPoint().y == 4;
       }},
      {"stroke gradient", [](GC& c) { c.setStrokeGradient(Gradient(Point2D(), Point2D(), 1, 9)); },
       [](GC& c) { return c.getStrokeGradient().isRadial() && c.getStrokeGradient().getEndRadius() == 9; }},
      {"fill pattern", [](GC& c) { c.setFillPattern(Pattern(fillFrame, GC::PATTERN_REPEAT_X)); },
       [](GC& c) {
         Pattern pattern = c.getFillPattern();
         return pattern.getFrame() == fillFrame && pattern.getRepeat() == GC::PATTERN_REPEAT_X;
       }},
      {"stroke pattern", [](GC& c) { c.setStrokePattern(Pattern(strokeFrame, GC::PATTERN_NO_REPEAT)); },
       [](GC& c) {
         Pattern pattern = c.getStrokePattern();
         return pattern.getFrame() == strokeFrame && pattern.getRepeat() == GC::PATTERN_NO_REPEAT;
       }},
      {"text baseline", [](GC& c) { c.setTextBaseline(GC::TEXT_BASELINE_MIDDLE); },
       [](GC& c) { return c.getTextBaseline() == GC::TEXT_BASELINE_MIDDLE; }},
      {"text align", [](GC& c) { c.setTextAlign(GC::TEXT_ALIGN_CENTER); },
       [](GC& c) { return c.getTextAlign() == GC::TEXT_ALIGN_CENTER; }},
      {"font", [](GC& c) { c.setFont(font); }, [](GC& c) { return c.getFont() == font; }},
      {"fill style type", [](GC& c) { c.setFillStyleType(GC::FILL_STYLE_GRADIENT); },
       [](GC& c) { return c.getFillStyleType() == GC::FILL_STYLE_GRADIENT; }},
      {"stroke style type", [](GC& c) { c.setStrokeStyleType(GC::FILL_STYLE_PATTERN); },
       [](GC& c) { return c.getStrokeStyleType() == GC::FILL_STYLE_PATTERN; }},
      {"transform", [](GC& c) { c.translate(5, 6); },
       [](GC& c) { return c.getTransform().m[12] == 5 && c.getTransform().m[13] == 6; }},
  };
}

TEST(AbstractGraphicsContextTest, RestoreGivesBackEveryFieldOfTheSavedState) {
  for (const FieldRow& row : fieldRows()) {
    SCOPED_TRACE(row.label);
    TestGraphicsContext context;
    // Without this check a row whose value equals the default would prove nothing, since a setter
    // or a restore that did no work could go unnoticed.
    ASSERT_FALSE(row.changed(context)) << "the default already holds the changed value";
    context.save();
    row.change(context);
    EXPECT_TRUE(row.changed(context));
    context.restore();
    EXPECT_FALSE(row.changed(context));
  }
}

TEST(AbstractGraphicsContextTest, SaveStartsTheNewLevelAsACopyOfEveryField) {
  for (const FieldRow& row : fieldRows()) {
    SCOPED_TRACE(row.label);
    TestGraphicsContext context;
    // The change is made before save here, so the value has to be carried into the new level and
    // still be there once that level is left.
    row.change(context);
    context.save();
    EXPECT_TRUE(row.changed(context)) << "after save";
    context.restore();
    EXPECT_TRUE(row.changed(context)) << "after restore";
  }
}

// Traces the depth 0, 1, 2, 1, 0: the red set at depth 1 survives the inner pair and disappears
// with the outer restore, which brings back the default transparent colour.
TEST(AbstractGraphicsContextTest, NestedSavesAndUnmatchedRestores) {
  TestGraphicsContext context;
  context.save();
  context.setFillColor(Color4<uint8_t>(255, 0, 0, 255));
  context.save();
  context.restore();
  EXPECT_TRUE(sameColor(context.getFillColor(), Color4<uint8_t>(255, 0, 0, 255)));
  context.restore();
  EXPECT_TRUE(sameColor(context.getFillColor(), Color4<uint8_t>(0, 0, 0, 0)));
  context.setLineWidth(4);
  // This restore has no matching save. It must leave depth 0 and its state alone, so the line
  // width of 4 stays and the depth does not wrap below zero.
  context.restore();
  EXPECT_EQ(context.getSaveDepth(), 0u);
  EXPECT_EQ(context.getLineWidth(), 4);
  EXPECT_EQ(&context.currentState(), context.pool()[0].get());
}

// The pool holds one state per depth reached so far and does not shrink on restore. A reused state
// still has the values of its last use, so save must overwrite them: here the old width 5 has to
// give way to 2.
TEST(AbstractGraphicsContextTest, PooledStatesAreReusedAndRefreshedOnEverySave) {
  TestGraphicsContext context;
  context.save();
  const GraphicsContextState* levelOne = &context.currentState();
  context.setLineWidth(5);
  context.restore();
  context.setLineWidth(2);
  context.save();
  EXPECT_EQ(&context.currentState(), levelOne) << "the state of depth 1 is reused";
  EXPECT_EQ(context.getLineWidth(), 2) << "the reused state was refreshed from the current one";
  // Starting at depth 1, three saves reach depth 4 and so need five states. Four restores go back
  // to depth 0, and four more saves climb to depth 4 again without adding to the pool.
  for (int i = 0; i < 3; ++i) context.save();
  for (int i = 0; i < 4; ++i) context.restore();
  for (int i = 0; i < 4; ++i) context.save();
  EXPECT_EQ(context.pool().size(), 5u);
  EXPECT_EQ(context.getSaveDepth(), 4u);
  EXPECT_EQ(&context.currentState(), context.pool()[4].get());
}

// The clip is the exception to the copy made by save: each level holds just its own, and hasClip
// looks through the levels from the bottom up to the current one.
TEST(AbstractGraphicsContextTest, ClipBelongsToItsSaveLevel) {
  TestGraphicsContext context;
  EXPECT_FALSE(context.hasClip());
  path::SPPath clip = std::make_shared<path::Path>();
  context.currentState().clip = clip;
  EXPECT_TRUE(context.hasClip());
  context.save();
  EXPECT_EQ(context.currentState().clip, nullptr) << "the new level has no clip of its own";
  EXPECT_TRUE(context.hasClip()) << "a saved level's clip still counts";
  context.currentState().clip = std::make_shared<path::Path>();
  context.restore();
  EXPECT_EQ(context.currentState().clip, clip);
  // With the clip of depth 0 removed, the one set next at depth 1 is the only clip, so hasClip
  // must not look at pooled states above the current depth.
  context.currentState().clip.reset();
  context.save();
  context.currentState().clip = clip;
  context.restore();
  EXPECT_FALSE(context.hasClip()) << "a clip set at a level that was left is gone";
}

TEST(AbstractGraphicsContextTest, GlobalAlphaIgnoresValuesOutsideTheUnitInterval) {
  struct Row {
    const char* label;
    float value;
    float expected;
  };
  const Row rows[] = {
      {"above 1", 1.5f, 0.5f},    {"below 0", -0.1f, 0.5f}, {"not a number", NaN, 0.5f},
      {"infinite", INF, 0.5f},    {"-infinite", -INF, 0.5f}, {"0 is stored", 0.0f, 0.0f},
      {"1 is stored", 1.0f, 1.0f}, {"inside", 0.75f, 0.75f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    TestGraphicsContext context;
    // A starting value of 0.5 separates ignoring from clamping: 1.5 would read back as 1 and -0.1
    // as 0 if the setter clamped. NaN compares false with everything, so a test written as "below
    // 0 or above 1" would let it through.
    context.setGlobalAlpha(0.5f);
    context.setGlobalAlpha(row.value);
    EXPECT_EQ(context.getGlobalAlpha(), row.expected);
  }
}

// As on a canvas, a line width that is not a positive finite number is
// ignored.
TEST(AbstractGraphicsContextTest, LineWidthKeepsItsValueForWidthsThatAreNotPositiveNumbers) {
  for (float value : {-1.0f, 0.0f, NaN, std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(value);
    TestGraphicsContext context;
    context.setLineWidth(3);
    context.setLineWidth(value);
    EXPECT_EQ(context.getLineWidth(), 3);
  }
  TestGraphicsContext context;
  // Widths below 1 are valid; the limit is zero itself, not one unit.
  context.setLineWidth(0.25f);
  EXPECT_EQ(context.getLineWidth(), 0.25f);
}

// The blend mode and the miter limit have no range check, in contrast to the line width and the
// global alpha. Code that reads them must cope with values such as 99 or -3.
TEST(AbstractGraphicsContextTest, OtherValuesAreStoredAsTheyCome) {
  TestGraphicsContext context;
  context.setGlobalCompositeOperation(static_cast<GC::BlendMode>(99));
  EXPECT_EQ(context.getGlobalCompositeOperation(), 99);
  context.setMiterLimit(-3);
  EXPECT_EQ(context.getMiterLimit(), -3);
}

// The point in is mapped through the context's transform after apply has run, and must land on
// expected.
struct TransformRow {
  const char* label;
  std::function<void(GC&)> apply;
  Point2D in;
  Point2D expected;
};

TEST(AbstractGraphicsContextTest, TransformsComposeLikeCanvasTransforms) {
  const TransformationMatrix scale2(2, 0, 0, 2, 0, 0);
  // Each new transform is multiplied on the right, so the last call acts first on a point. In the
  // first row (1, 1) is scaled to (2, 3) and then moved to (12, 23). The base transform acts last:
  // with scale2 as base, an x shift of 5 takes (0, 0) to (5, 0) and then (10, 0). In the last row
  // the argument may be the very matrix being updated, so the product must not read entries it has
  // already overwritten; two shifts of 1 give 2.
  const std::vector<TransformRow> rows = {
      {"translate then scale: the scale acts first",
       [](GC& c) { c.translate(10, 20); c.scale(2, 3); }, Point2D(1, 1), Point2D(12, 23)},
      {"rotate a quarter turn then translate",
       [](GC& c) { c.rotate(PI / 2); c.translate(10, 0); }, Point2D(0, 0), Point2D(0, 10)},
      {"transform multiplies on the right",
       [](GC& c) { c.translate(10, 0); c.transform(TransformationMatrix(2, 0, 0, 2, 0, 0)); }, Point2D(1, 1),
       Point2D(12, 2)},
      {"setTransform replaces without a base transform",
       [](GC& c) { c.translate(50, 50); c.setTransform(TransformationMatrix(1, 0, 0, 1, 3, 4)); }, Point2D(0, 0),
       Point2D(3, 4)},
      {"setTransform of the identity keeps the base transform",
       [=](GC& c) { c.setBaseTransform(scale2); c.setTransform(TransformationMatrix()); }, Point2D(1, 1),
       Point2D(2, 2)},
      {"setTransform goes under the base transform",
       [=](GC& c) { c.setBaseTransform(scale2); c.setTransform(TransformationMatrix(1, 0, 0, 1, 5, 0)); },
       Point2D(0, 0), Point2D(10, 0)},
      {"setBaseTransform resets the state transform",
       [=](GC& c) { c.translate(7, 7); c.setBaseTransform(scale2); }, Point2D(1, 1), Point2D(2, 2)},
      {"later transforms act before the base transform",
       [=](GC& c) { c.setBaseTransform(scale2); c.translate(1, 0); }, Point2D(0, 0), Point2D(2, 0)},
      {"a transform that aliases the state transform",
       [](GC& c) { c.translate(1, 0); c.transform(c.getTransform()); }, Point2D(0, 0), Point2D(2, 0)},
  };
  for (const TransformRow& row : rows) {
    SCOPED_TRACE(row.label);
    TestGraphicsContext context;
    row.apply(context);
    float x = 0;
    float y = 0;
    context.getTransform().mapPoint(&x, &y, row.in.x, row.in.y);
    // The tolerance absorbs rounding, as the float PI / 2 is not an exact quarter turn.
    EXPECT_NEAR(x, row.expected.x, 1e-4) << "y " << y;
    EXPECT_NEAR(y, row.expected.y, 1e-4) << "x " << x;
  }
}

TEST(AbstractGraphicsContextTest, BaseTransformIsACopyThatASecondCallReplaces) {
  TestGraphicsContext context;
  EXPECT_EQ(context.getBaseTransform(), nullptr);
  TransformationMatrix base(2, 0, 0, 2, 0, 0);
  context.setBaseTransform(base);
  // Changes the caller's matrix after the call; the x shift, held in m[12], must not show up in
  // the context.
  base.translate(100, 0);
  ASSERT_NE(context.getBaseTransform(), nullptr);
  EXPECT_EQ(context.getBaseTransform()->m[12], 0) << "the context keeps its own copy";
  context.setBaseTransform(TransformationMatrix(3, 0, 0, 3, 0, 0));
  EXPECT_EQ(context.getBaseTransform()->m[0], 3);
  // Reads 3 and not 6: the second base replaces the first scale of 2 instead of being multiplied
  // with it.
  EXPECT_EQ(context.getTransform().m[0], 3);
}

// Joins the contours into one list for comparison. The separator keeps the contour breaks visible;
// without it two contours of two points would look the same as one contour of four.
std::vector<Point3D> flattened(path::Path& path) {
  std::vector<Point3D> points;
  for (const path::SPPolyline& polyline : *path.getPolylines()) {
    points.insert(points.end(), polyline->begin(), polyline->end());
    points.push_back(Point3D(-1, -1, -1));  // contour separator
  }
  return points;
}

void expectSamePoints(const std::vector<Point3D>& actual, const std::vector<Point3D>& expected) {
  // Stops this helper before the loop could index past the shorter list. ASSERT_EQ returns from
  // the helper only, so the calling test carries on.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(actual[i].x, expected[i].x, 1e-4);
    EXPECT_NEAR(actual[i].y, expected[i].y, 1e-4);
    EXPECT_EQ(actual[i].z, expected[i].z);
  }
}

// Points are mapped as they are added, so later transform changes leave them alone. The shift by
// 100 puts the first two at (100, 0) and (110, 0), the extra shift by 50 puts the third at (110,
// 50), and after restore the last is back at (100, 0). Restore brings back the transform but does
// not remove the point added inside the saved level.
TEST(AbstractGraphicsContextTest, PathIsMappedByTheCurrentStatesTransformAcrossSaveAndRestore) {
  TestGraphicsContext context;
  context.translate(100, 0);
  context.beginPath();
  context.moveTo(0, 0);
  context.lineTo(10, 0);
  context.save();
  context.translate(0, 50);
  context.lineTo(10, 0);
  context.restore();
  context.lineTo(0, 0);
  expectSamePoints(flattened(context.currentPath()),
                   {Point3D(100, 0, 0), Point3D(110, 0, 0), Point3D(110, 50, 0), Point3D(100, 0, 0),
                    Point3D(-1, -1, -1)});
}

// The same drawing is described twice, once through the context and once directly on a path, and
// the two results must match.
struct ForwardRow {
  const char* label;
  std::function<void(GC&)> onContext;
  std::function<void(path::Path&)> onPath;
};

TEST(AbstractGraphicsContextTest, PathOperationsAreForwardedToThePath) {
  const std::vector<ForwardRow> rows = {
      {"beginPath (x, y) is beginPath then moveTo",
       [](GC& c) { c.moveTo(0, 0); c.lineTo(5, 5); c.beginPath(1, 2); c.lineTo(3, 4); },
       [](path::Path& p) { p.beginPath(); p.moveTo(1, 2); p.lineTo(3, 4); }},
      {"lines and closePath",
       [](GC& c) { c.moveTo(1, 1); c.lineTo(9, 1); c.lineTo(9, 9); c.closePath(); c.lineTo(4, 4); },
       [](path::Path& p) { p.moveTo(1, 1); p.lineTo(9, 1); p.lineTo(9, 9); p.closePath(); p.lineTo(4, 4); }},
      {"curves",
       [](GC& c) { c.moveTo(0, 0); c.quadraticCurveTo(5, 10, 10, 0); c.bezierCurveTo(12, 5, 15, -5, 20, 0); },
       [](path::Path& p) { p.moveTo(0, 0); p.quadraticCurveTo(5, 10, 10, 0); p.bezierCurveTo(12, 5, 15, -5, 20, 0); }},
      {"rect", [](GC& c) { c.rect(1, 2, 3, 4); }, [](path::Path& p) { p.rect(1, 2, 3, 4); }},
      {"arc", [](GC& c) { c.arc(false, 5, 5, 4, 0, PI); }, [](path::Path& p) { p.arc(false, 5, 5, 4, 0, PI); }},
      {"arcTo", [](GC& c) { c.moveTo(0, 0); c.arcTo(10, 0, 10, 10, 3); },
       [](path::Path& p) { p.moveTo(0, 0); p.arcTo(10, 0, 10, 10, 3); }},
      {"addLines and addLineStrip",
       [](GC& c) {
         // Both sides build their own vectors, because addLines writes the mapped points back into
         // the one it is given.
         std::vector<Point3D> lines = {Point3D(0, 0, 0), Point3D(1, 1, 0)};
         std::vector<Point3D> strip = {Point3D(2, 2, 0), Point3D(3, 2, 0), Point3D(3, 3, 0)};
         c.addLines(lines);
         c.addLineStrip(strip);
       },
       [](path::Path& p) {
         std::vector<Point3D> lines = {Point3D(0, 0, 0), Point3D(1, 1, 0)};
         std::vector<Point3D> strip = {Point3D(2, 2, 0), Point3D(3, 2, 0), Point3D(3, 3, 0)};
         p.addLines(lines);
         p.addLineStrip(strip);
       }},
  };
  for (const ForwardRow& row : rows) {
    SCOPED_TRACE(row.label);
    TestGraphicsContext context;
    // A transform other than the identity shows that forwarded coordinates are mapped once: (1, 2)
    // becomes (2 * 1 + 3, 2 * 2 - 2), which is (5, 2).
    context.translate(3, -2);
    context.scale(2, 2);
    row.onContext(context);
    path::Path expected;
    // The expected path gets a copy of the context's matrix before any point is added, as the
    // mapping happens on adding.
    expected.setMatrix(std::make_shared<TransformationMatrix>(context.getTransform()));
    row.onPath(expected);
    expectSamePoints(flattened(context.currentPath()), flattened(expected));
  }
}

TEST(AbstractGraphicsContextTest, AddLinesMapsThePointsInPlace) {
  TestGraphicsContext context;
  context.translate(10, 0);
  std::vector<Point3D> points = {Point3D(1, 2, 0), Point3D(3, 4, 0)};
  // The vector is both input and output: x goes from 1 to 11 and from 3 to 13. A caller that
  // passes the same vector again would have its points shifted twice.
  context.addLines(points);
  EXPECT_EQ(points[0].x, 11);
  EXPECT_EQ(points[1].x, 13);
}

// The default render quality is static and outlives a test. The destructor puts the old value back
// even when an assertion returns early, so later tests do not start with 7.
class DefaultRenderQualityGuard {
 public:
  DefaultRenderQualityGuard() : saved(GC::getDefaultRenderQuality()) {}
  ~DefaultRenderQualityGuard() { GC::setDefaultRenderQuality(saved); }

 private:
  float saved;
};

TEST(AbstractGraphicsContextTest, RenderQualityReachesThePath) {
  DefaultRenderQualityGuard guard;
  GC::setDefaultRenderQuality(7);
  // Has to be created after the default is set, since the check is on what a new context picks up.
  TestGraphicsContext context;
  EXPECT_EQ(context.getRenderQuality(), 7);
  EXPECT_EQ(context.currentPath().getQuality(), 7) << "a new context's path starts with the default";
  // The setter must update the path that already exists, as well as the value kept by the context.
  context.setRenderQuality(3);
  EXPECT_EQ(context.getRenderQuality(), 3);
  EXPECT_EQ(context.currentPath().getQuality(), 3);
}

// The alpha is scaled by the global alpha first, and the colour channels are then scaled by the
// result. In the last row 200 * 0.75 gives alpha 150, so 100 * 150 / 255 = 58.8 and 50 * 150 / 255
// = 29.4, which are cut to 58 and 29 and not rounded.
TEST(AbstractGraphicsContextTest, PremultipliedColoursApplyTheGlobalAlpha) {
  struct Row {
    const char* label;
    Color4<uint8_t> color;
    float globalAlpha;
    unsigned char expected[4];
  };
  const Row rows[] = {
      {"half red at half alpha", Color4<uint8_t>(255, 0, 0, 128), 0.5f, {64, 0, 0, 64}},
      {"opaque white", Color4<uint8_t>(255, 255, 255, 255), 1.0f, {255, 255, 255, 255}},
      {"transparent colour", Color4<uint8_t>(10, 20, 30, 0), 1.0f, {0, 0, 0, 0}},
      {"global alpha 0", Color4<uint8_t>(200, 100, 50, 255), 0.0f, {0, 0, 0, 0}},
      {"channels truncate", Color4<uint8_t>(100, 50, 0, 200), 0.75f, {58, 29, 0, 150}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    TestGraphicsContext context;
    context.setGlobalAlpha(row.globalAlpha);
    context.setFillColor(row.color);
    // The other colour gets a different value, so a getter that read the wrong one would give
    // other bytes in the rows whose global alpha is not 0.
    context.setStrokeColor(Color4<uint8_t>(1, 1, 1, 1));
    uint32_t fill = context.getPremultipliedFillColor();
    // The packed colour is compared as bytes in memory, in the order red, green, blue, alpha, so
    // the check itself does not depend on the byte order of the machine. The shifts in the message
    // print them in that order on a little-endian one.
    EXPECT_EQ(std::memcmp(&fill, row.expected, 4), 0) << "got bytes " << (fill & 0xFF) << " " << ((fill >> 8) & 0xFF)
                                                      << " " << ((fill >> 16) & 0xFF) << " " << (fill >> 24);
    context.setStrokeColor(row.color);
    context.setFillColor(Color4<uint8_t>(1, 1, 1, 1));
    uint32_t stroke = context.getPremultipliedStrokeColor();
    EXPECT_EQ(std::memcmp(&stroke, row.expected, 4), 0);
  }
}

TEST(AbstractGraphicsContextTest, TargetFieldsBeforeABackEndFillsThemIn) {
  TestGraphicsContext context;
  EXPECT_EQ(context.getWidth(), 0u);
  EXPECT_EQ(context.getHeight(), 0u);
  EXPECT_EQ(context.getRequestedWidth(), 0u);
  EXPECT_EQ(context.getRequestedHeight(), 0u);
  EXPECT_EQ(context.getMultiSampling(), 1);
  EXPECT_EQ(context.getSuperSampling(), 0.0f);
  EXPECT_EQ(context.getRenderTexture(), nullptr);
  // The context counts as antialiased although its multisampling is 1 and it has no render
  // texture, so this answer does not follow from the sample count alone.
  EXPECT_TRUE(context.isAntialiased()) << "a screen target counts as antialiased";
  EXPECT_EQ(context.getInitializationOptions().antialias, -1);
  EXPECT_FALSE(context.isAutoClear());
  context.setAutoClear(true);
  EXPECT_TRUE(context.isAutoClear());
  // The rectangles are stored as given: the target is still 0 by 0 here, yet they are not cut down
  // to its size.
  context.setViewport(Rect(1, 2, 3, 4));
  EXPECT_EQ(context.getViewport().height, 4);
  context.setScissorRect(Rect(5, 6, 7, 8));
  EXPECT_EQ(context.getScissorRect().x, 5);
}

}  // namespace
}  // namespace graphics
}  // namespace tarvo
