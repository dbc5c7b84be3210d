/*
 * Interpolates points along a straight line between two ends. Setting the ends runs update, which
 * measures the length and box at once, so later queries need no measuring here.
 */
#include "tarvo/path/LinearSegment.h"

#include <cmath>
#include <cstdio>

namespace tarvo {
namespace path {

LinearSegment::LinearSegment(float x0, float y0, float x1, float y1) { set(x0, y0, x1, y1); }

void LinearSegment::set(float x0, float y0, float x1, float y1) {
  start = Point3D(x0, y0, 0);
  end = Point3D(x1, y1, 0);
  update();
}

// A negative t counts from the end (-0.25 is 0.75); t is not clamped, so 1.5 lands beyond the end.
void LinearSegment::getPointAt(float out[2], float t) const {
  if (t < 0) t += 1;
  out[0] = start.x + t * (end.x - start.x);
  out[1] = start.y + t * (end.y - start.y);
}

// A distance of -2 on a line of length 10 becomes t = -0.2, which getPointAt turns into the point
// 8 along.
void LinearSegment::getPointAtLength(float out[2], float distance) const {
  getPointAt(out, length > 0 ? distance / length : 0);
}

void LinearSegment::flatten(std::vector<Point3D>& polyline, float, float) const { polyline.push_back(start); }

void LinearSegment::update() {
  float dx = end.x - start.x;
  float dy = end.y - start.y;
  length = std::sqrt(dx * dx + dy * dy);
  boundingBox.setEmpty();
  boundingBox.unite(start.x, start.y);
  boundingBox.unite(end.x, end.y);
}

SPPathSegment LinearSegment::clone() const { return std::make_shared<LinearSegment>(*this); }

void LinearSegment::translate(float dx, float dy) {
  start.x -= dx;
  start.y -= dy;
  end.x -= dx;
  end.y -= dy;
  // A move leaves the length as it was, so only the box is shifted.
  boundingBox.offset(-dx, -dy);
}

void LinearSegment::printPathBuilderScript() const { std::printf("    .addLineTo( %f,%f )\n", end.x, end.y); }

void LinearSegment::printCanvasScript() const { std::printf("  ctx.lineTo(%f,%f);\n", end.x, end.y); }

}  // namespace path
}  // namespace tarvo
