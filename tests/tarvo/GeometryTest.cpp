/*
 * Checks the plain geometry types: lengths and text of points and sizes, the union of rectangles,
 * and the bounding rectangle of four-cornered shapes. Rectangles are compared field by field
 * through expectRect, with a small float tolerance.
 */
#include "tarvo/Geometry.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

void expectRect(const Rect& got, const Rect& expected) {
  EXPECT_FLOAT_EQ(got.x, expected.x);
  EXPECT_FLOAT_EQ(got.y, expected.y);
  EXPECT_FLOAT_EQ(got.width, expected.width);
  EXPECT_FLOAT_EQ(got.height, expected.height);
}

TEST(GeometryTest, ValuesAndText) {
  EXPECT_FLOAT_EQ(Point2D(3, 4).length(), 5);
  EXPECT_FLOAT_EQ(Point2D().length(), 0);
  EXPECT_EQ(Dimension2D(320, 240.5f).toString(), "(width = 320, height = 240.5)");
  EXPECT_EQ(Dimension2D().toString(), "(width = 0, height = 0)");
  expectRect(Rect(Point2D(1, 2), Dimension2D(3, 4)), Rect(1, 2, 3, 4));
  expectRect(Rect(), Rect(0, 0, 0, 0));
}

TEST(GeometryTest, UnionRectangle) {
  struct Row {
    const char* label;
    Rect self;
    Rect other;
    Rect expected;
  } rows[] = {
      {"empty this takes the other", Rect(), Rect(1, 1, 2, 2), Rect(1, 1, 2, 2)},
      {"disjoint rectangles", Rect(0, 0, 1, 1), Rect(2, 2, 1, 1), Rect(0, 0, 3, 3)},
      {"other of height 0 changes nothing", Rect(0, 0, 1, 1), Rect(5, 5, 4, 0), Rect(0, 0, 1, 1)},
      {"other of negative width changes nothing", Rect(0, 0, 1, 1), Rect(-5, -5, -1, 3), Rect(0, 0, 1, 1)},
      {"contained other changes nothing", Rect(0, 0, 10, 10), Rect(2, 2, 3, 3), Rect(0, 0, 10, 10)},
      {"other reaching left and above", Rect(0, 0, 10, 10), Rect(-5, -2, 3, 4), Rect(-5, -2, 15, 12)},
      {"this of width 0 becomes the other", Rect(7, 7, 0, 5), Rect(1, 2, 3, 4), Rect(1, 2, 3, 4)},
  };
  // The union covers both rectangles unless one is empty, meaning a width or height of 0 or less.
  // For (0, 0, 10, 10) and (-5, -2, 3, 4) the edges are left -5, top -2, right 10 and bottom 10,
  // so the size is 15 by 12.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Works on a copy, since unionRectangle changes the rectangle it is called on.
    Rect rect = row.self;
    rect.unionRectangle(row.other);
    expectRect(rect, row.expected);
  }
}

TEST(GeometryTest, QuadOfRectAndBoundingRect) {
  // Corners run around the rectangle from (1, 2): next x + width = 4, then y + height = 6, then
  // back to x = 1.
  Quad quad(Rect(1, 2, 3, 4));
  EXPECT_FLOAT_EQ(quad.corners[1].x, 4);
  EXPECT_FLOAT_EQ(quad.corners[1].y, 2);
  EXPECT_FLOAT_EQ(quad.corners[2].x, 4);
  EXPECT_FLOAT_EQ(quad.corners[2].y, 6);
  EXPECT_FLOAT_EQ(quad.corners[3].x, 1);
  EXPECT_FLOAT_EQ(quad.corners[3].y, 6);
  expectRect(quad.boundingRect(), Rect(1, 2, 3, 4));

  // A rotated diamond: the extremes come from different corners.
  Quad diamond(Point2D(0, -2), Point2D(3, 0), Point2D(0, 5), Point2D(-1, 0));
  // x runs from -1 to 3 and y from -2 to 5, hence 4 by 7.
  expectRect(diamond.boundingRect(), Rect(-1, -2, 4, 7));
}

}  // namespace
}  // namespace tarvo
