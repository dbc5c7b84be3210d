// Plain geometric values: points, sizes, rectangles and quadrilaterals.
//
// All coordinates and sizes are 32-bit floats. These are value types copied
// by value; none of them is a tarvo::Object and none takes a lock.
#pragma once

#include <string>

namespace tarvo {

struct Point2D {
  float x;
  float y;

  constexpr Point2D() : x(0), y(0) {}
  constexpr Point2D(float x, float y) : x(x), y(y) {}

  // The distance from the origin, computed in 32-bit floats.
  float length() const;
};

struct Point3D {
  float x;
  float y;
  float z;

  constexpr Point3D() : x(0), y(0), z(0) {}
  constexpr Point3D(float x, float y, float z) : x(x), y(y), z(z) {}
};

struct Dimension2D {
  float width;
  float height;

  constexpr Dimension2D() : width(0), height(0) {}
  constexpr Dimension2D(float width, float height) : width(width), height(height) {}

  // "(width = 320, height = 240.5)": each value as StringUtils::toString
  // writes a float.
  std::string toString() const;
};

struct Rect {
  float x;
  float y;
  float width;
  float height;

  constexpr Rect() : x(0), y(0), width(0), height(0) {}
  constexpr Rect(float x, float y, float width, float height) : x(x), y(y), width(width), height(height) {}
  constexpr Rect(const Point2D& origin, const Dimension2D& size)
      : x(origin.x), y(origin.y), width(size.width), height(size.height) {}

  // Grows this rectangle to the bounding rectangle of both. A rectangle
  // whose width or height is <= 0 counts as empty: an empty other changes
  // nothing, and an empty this becomes a copy of other.
  void unionRectangle(const Rect& other);
};

// Four corners in drawing order. A rectangle's quad runs (x, y),
// (x + width, y), (x + width, y + height), (x, y + height).
struct Quad {
  Point2D corners[4];

  constexpr Quad() : corners{} {}
  constexpr Quad(const Point2D& p0, const Point2D& p1, const Point2D& p2, const Point2D& p3)
      : corners{p0, p1, p2, p3} {}
  constexpr explicit Quad(const Rect& rect)
      : corners{Point2D(rect.x, rect.y), Point2D(rect.x + rect.width, rect.y),
                Point2D(rect.x + rect.width, rect.y + rect.height), Point2D(rect.x, rect.y + rect.height)} {}

  // The smallest axis-aligned rectangle that holds the four corners.
  Rect boundingRect() const;
};

}  // namespace tarvo
