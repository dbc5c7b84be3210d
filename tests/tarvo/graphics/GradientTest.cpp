/*
 * Checks what a Gradient stores and which bounds it reports, without drawing anything. One table
 * compares getBounds with literal rectangles, negative sizes included. The last test shows why
 * those signs matter: it lays the linear texture formula over the same bounds and compares the
 * result with a direct projection on the gradient line. The tests build their own gradients and
 * share no state.
 */
#include "tarvo/graphics/Gradient.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarvo {
namespace graphics {
namespace {

// The constructor decides the kind: the form taking two radii makes a radial gradient, the other
// two make linear ones.
TEST(GradientTest, ConstructorsAndStops) {
  Gradient none;
  EXPECT_FALSE(none.isRadial());
  EXPECT_TRUE(none.getColorStops().empty());
  EXPECT_EQ(none.getEndRadius(), 0);

  Gradient linear(Point2D(1, 2), Point2D(3, 4));
  EXPECT_FALSE(linear.isRadial());
  EXPECT_EQ(linear.getStartPoint().x, 1);
  EXPECT_EQ(linear.getEndPoint().y, 4);
  EXPECT_EQ(linear.getStartRadius(), 0);

  Gradient radial(Point2D(1, 2), Point2D(3, 4), 5, 6);
  EXPECT_TRUE(radial.isRadial());
  EXPECT_EQ(radial.getStartRadius(), 5);
  EXPECT_EQ(radial.getEndRadius(), 6);

  // Stops keep the order they were added in; offsets are not checked.
  radial.addColorStop(0.75f, Color4<float>(1, 0, 0, 1));
  radial.addColorStop(0.25f, Color4<float>(0, 0, 1, 1));
  radial.addColorStop(-2.0f, Color4<float>(0, 1, 0, 0.5f));
  const std::vector<Gradient::ColorStop>& stops = radial.getColorStops();
  // Fatal on a mismatch, because the lines below index three stops.
  ASSERT_EQ(stops.size(), 3u);
  EXPECT_EQ(stops[0].offset, 0.75f);
  EXPECT_EQ(stops[1].offset, 0.25f);
  EXPECT_EQ(stops[1].color.b, 1.0f);
  EXPECT_EQ(stops[2].offset, -2.0f);
  EXPECT_EQ(stops[2].color.a, 0.5f);
}

// For a linear gradient the expected rectangle starts at the start point, and its width or height
// is negative where the end lies to the left or above.
struct BoundsRow {
  const char* label;
  Gradient gradient;
  Rect expected;
};

TEST(GradientTest, Bounds) {
  // A horizontal or vertical line has no extent across itself, so that side takes the length of
  // the line: (10, 10) to (30, 10) gives 20 x 20, not 20 x 0. In the first radial row the circles
  // span x 5 to 15 and 30 to 50, y 5 to 15 and 0 to 20, hence (5, 0, 45, 20).
  const BoundsRow rows[] = {
      {"linear to the right", Gradient(Point2D(10, 10), Point2D(30, 10)), Rect(10, 10, 20, 20)},
      {"linear to the left: laid mirrored from the start point", Gradient(Point2D(30, 10), Point2D(10, 10)),
       Rect(30, 10, -20, 20)},
      {"linear downwards", Gradient(Point2D(10, 10), Point2D(10, 40)), Rect(10, 10, 30, 30)},
      {"linear upwards", Gradient(Point2D(10, 40), Point2D(10, 10)), Rect(10, 40, 30, -30)},
      {"linear diagonal down-right", Gradient(Point2D(10, 10), Point2D(30, 20)), Rect(10, 10, 20, 10)},
      {"linear diagonal up-left", Gradient(Point2D(30, 20), Point2D(10, 10)), Rect(30, 20, -20, -10)},
      {"linear diagonal down-left", Gradient(Point2D(30, 10), Point2D(10, 20)), Rect(30, 10, -20, 10)},
      {"linear diagonal up-right", Gradient(Point2D(10, 20), Point2D(30, 10)), Rect(10, 20, 20, -10)},
      {"linear with coinciding points paints nothing", Gradient(Point2D(5, 5), Point2D(5, 5)), Rect(5, 5, 0, 0)},
      {"radial: union of the two circles' squares", Gradient(Point2D(10, 10), Point2D(40, 10), 5, 10),
       Rect(5, 0, 45, 20)},
      {"radial from a point", Gradient(Point2D(10, 10), Point2D(10, 10), 0, 8), Rect(2, 2, 16, 16)},
  };
  for (const BoundsRow& row : rows) {
    SCOPED_TRACE(row.label);
    Rect bounds = row.gradient.getBounds();
    EXPECT_EQ(bounds.x, row.expected.x);
    EXPECT_EQ(bounds.y, row.expected.y);
    EXPECT_EQ(bounds.width, row.expected.width);
    EXPECT_EQ(bounds.height, row.expected.height);
  }
}

// The linear texture holds at texture coordinate (u, v) the gradient
// position (dx^2 u + dy^2 v) / (dx^2 + dy^2), d = end - start. Laid over
// getBounds (u = (px - x) / width, v = (py - y) / height) it must give every
// point the position of its projection on the gradient line, whatever the
// direction.
TEST(GradientTest, LinearBoundsLayTheTextureOnTheGradientLine) {
  const std::vector<Gradient> gradients = {
      Gradient(Point2D(10, 10), Point2D(30, 10)), Gradient(Point2D(30, 10), Point2D(10, 10)),
      Gradient(Point2D(10, 10), Point2D(10, 30)), Gradient(Point2D(10, 30), Point2D(10, 10)),
      Gradient(Point2D(10, 10), Point2D(30, 20)), Gradient(Point2D(30, 20), Point2D(10, 10)),
      Gradient(Point2D(30, 10), Point2D(10, 20)), Gradient(Point2D(10, 20), Point2D(30, 10)),
  };
  // Some points fall outside some of the bounds, where u or v leaves 0 to 1; the equality has to
  // hold there too.
  const Point2D points[] = {Point2D(10, 10), Point2D(30, 20), Point2D(20, 15), Point2D(12, 27), Point2D(25, 11)};
  for (const Gradient& gradient : gradients) {
    const Point2D& s = gradient.getStartPoint();
    const Point2D& e = gradient.getEndPoint();
    SCOPED_TRACE(::testing::Message() << "from (" << s.x << ", " << s.y << ") to (" << e.x << ", " << e.y << ")");
    const double dx = e.x - s.x;
    const double dy = e.y - s.y;
    const double length2 = dx * dx + dy * dy;
    const Rect bounds = gradient.getBounds();
    for (const Point2D& p : points) {
      // Needs sides other than 0, so no gradient in the list has coinciding points.
      const double u = (p.x - bounds.x) / bounds.width;
      const double v = (p.y - bounds.y) / bounds.height;
      // From (30, 20) to (10, 10) the bounds are (30, 20, -20, -10). The point (20, 15) gives u =
      // v = 0.5, so laid is (400 x 0.5 + 100 x 0.5) / 500 = 0.5, and projected is (-10 x -20 + -5
      // x -10) / 500 = 0.5.
      const double laid = (dx * dx * u + dy * dy * v) / length2;
      const double projected = ((p.x - s.x) * dx + (p.y - s.y) * dy) / length2;
      EXPECT_NEAR(laid, projected, 1e-6) << "at (" << p.x << ", " << p.y << ")";
    }
  }
}

}  // namespace
}  // namespace graphics
}  // namespace tarvo
