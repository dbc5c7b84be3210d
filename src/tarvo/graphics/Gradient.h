// A canvas gradient as a description: its colour stops and geometry.
//
// The back end works a gradient out at each pixel from its stops (the
// gradient program); one with more stops than the program holds is
// rasterised once into a small texture laid over getBounds
// (GradientTextureCache). A plain value type copied with its stops; main thread
// only.
#pragma once

#include <vector>

#include "tarvo/Color4.h"
#include "tarvo/Geometry.h"

namespace tarvo {
namespace graphics {

class Gradient {
 public:
  struct ColorStop {
    float offset;
    // Channels 0.0 to 1.0, not premultiplied.
    Color4<float> color;
  };

  // No stops, linear, both points (0, 0), radii 0.
  Gradient();
  // A linear gradient from start to end.
  Gradient(const Point2D& start, const Point2D& end);
  // A radial gradient between the circle (start, startRadius) and the
  // circle (end, endRadius).
  Gradient(const Point2D& start, const Point2D& end, float startRadius, float endRadius);

  // Appends a stop. Stops keep the order they were added in, offsets and
  // channels as they come.
  void addColorStop(float offset, const Color4<float>& color);

  const std::vector<ColorStop>& getColorStops() const { return colorStops; }
  bool isRadial() const { return radial; }
  const Point2D& getStartPoint() const { return startPoint; }
  const Point2D& getEndPoint() const { return endPoint; }
  float getStartRadius() const { return startRadius; }
  float getEndRadius() const { return endRadius; }

  // Where the gradient's texture is laid: texture coordinate (0, 0) at
  // (x, y) and (1, 1) at (x + width, y + height).
  // - Radial: the union of the bounding squares of the two circles.
  // - Linear: (start x, start y, dx, dy) with d = end - start, so the
  //   texture's first column lies on the start point and its last on the
  //   end point whatever the direction; a width or height is negative when
  //   the gradient runs left or up (the texture is laid mirrored). A zero
  //   dx or dy (an axis-aligned gradient, along which the texture does not
  //   change) takes the length of the other one, so that the rectangle is
  //   never flat. When the points coincide the rectangle is (start, 0, 0):
  //   such a gradient paints nothing.
  Rect getBounds() const;

 private:
  std::vector<ColorStop> colorStops;
  bool radial;
  Point2D startPoint;
  Point2D endPoint;
  float startRadius;
  float endRadius;
};

}  // namespace graphics
}  // namespace tarvo
