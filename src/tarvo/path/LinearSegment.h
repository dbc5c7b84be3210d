// A straight line from a start point to an end point.
#pragma once

#include "tarvo/path/PathSegment.h"

namespace tarvo {
namespace path {

class LinearSegment : public PathSegment {
 public:
  LinearSegment(float x0, float y0, float x1, float y1);
  // Re-initialises a pooled segment as a new line.
  void set(float x0, float y0, float x1, float y1);

  const Point3D& getEndPoint() const override { return end; }
  const Point3D& getStartPoint() const override { return start; }
  void getPointAt(float out[2], float t) const override;
  // A zero-length line answers its start point.
  void getPointAtLength(float out[2], float distance) const override;
  // Appends the start point.
  void flatten(std::vector<Point3D>& polyline, float tolerance, float halfWidth = 0) const override;
  void update() override;
  int getType() const override { return TYPE_LINEAR; }
  SPPathSegment clone() const override;
  int getOrientation() const override { return ORIENTATION_NONE; }
  void translate(float dx, float dy) override;
  void printPathBuilderScript() const override;
  void printCanvasScript() const override;

 private:
  Point3D start;
  Point3D end;
};

}  // namespace path
}  // namespace tarvo
