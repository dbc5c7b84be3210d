#include "tarvo/path/BezierSegment.h"

#include <cmath>
#include <cstdio>

namespace tarvo {
namespace path {
namespace {

// Below this a distance from the chord counts as collinear.
const float COLLINEARITY_EPSILON = 1e-30f;
// Flatness limit, compared with squared distances.
const float FLATNESS = 0.5f;
// Deepest subdivision level; bounds the work for any input, NaN included.
const int LEVEL_LIMIT = 16;

float squaredDistance(float ax, float ay, float bx, float by) {
  float dx = ax - bx;
  float dy = ay - by;
  return dx * dx + dy * dy;
}

}  // namespace

BezierSegment::BezierSegment(float x0, float y0, float cpx, float cpy, float x, float y) {
  set(x0, y0, cpx, cpy, x, y);
}

BezierSegment::BezierSegment(float x0, float y0, float cp1x, float cp1y, float cp2x, float cp2y, float x, float y) {
  set(x0, y0, cp1x, cp1y, cp2x, cp2y, x, y);
}

void BezierSegment::set(float x0, float y0, float cpx, float cpy, float x, float y) {
  cubic = false;
  p0 = Point3D(x0, y0, 0);
  p1 = Point3D(cpx, cpy, 0);
  p2 = Point3D(x, y, 0);
  p3 = Point3D();
  buildPoints();
}

void BezierSegment::set(float x0, float y0, float cp1x, float cp1y, float cp2x, float cp2y, float x, float y) {
  cubic = true;
  p0 = Point3D(x0, y0, 0);
  p1 = Point3D(cp1x, cp1y, 0);
  p2 = Point3D(cp2x, cp2y, 0);
  p3 = Point3D(x, y, 0);
  buildPoints();
}

void BezierSegment::buildPoints() {
  points.clear();
  points.push_back(p0);
  if (cubic) {
    subdivideCubic(p0.x, p0.y, p1.x, p1.y, p2.x, p2.y, p3.x, p3.y, 0);
  } else {
    subdivideQuadratic(p0.x, p0.y, p1.x, p1.y, p2.x, p2.y, 0);
  }
  points.push_back(getEndPoint());
  update();
}

void BezierSegment::subdivideQuadratic(float x1, float y1, float x2, float y2, float x3, float y3, int level) {
  if (level > LEVEL_LIMIT) return;

  float x12 = (x1 + x2) / 2, y12 = (y1 + y2) / 2;
  float x23 = (x2 + x3) / 2, y23 = (y2 + y3) / 2;
  float x123 = (x12 + x23) / 2, y123 = (y12 + y23) / 2;

  float dx = x3 - x1;
  float dy = y3 - y1;
  float d = std::fabs((x2 - x3) * dy - (y2 - y3) * dx);
  float k = dx * dx + dy * dy;

  if (d > COLLINEARITY_EPSILON) {
    if (d * d <= FLATNESS * k) {
      points.push_back(Point3D(x123, y123, 0));
      return;
    }
  } else {
    if (k == 0) {
      d = squaredDistance(x2, y2, x1, y1);
    } else {
      float s = ((x2 - x1) * dx + (y2 - y1) * dy) / k;
      // The control point lies on the chord between the ends: the curve is
      // that straight piece.
      if (s > 0 && s < 1) return;
      if (s <= 0) {
        d = squaredDistance(x2, y2, x1, y1);
      } else if (s >= 1) {
        d = squaredDistance(x2, y2, x3, y3);
      } else {
        d = squaredDistance(x2, y2, x1 + s * dx, y1 + s * dy);
      }
    }
    if (d < FLATNESS) {
      points.push_back(Point3D(x2, y2, 0));
      return;
    }
  }

  subdivideQuadratic(x1, y1, x12, y12, x123, y123, level + 1);
  subdivideQuadratic(x123, y123, x23, y23, x3, y3, level + 1);
}

void BezierSegment::subdivideCubic(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                   int level) {
  if (level > LEVEL_LIMIT) return;

  float x12 = (x1 + x2) / 2, y12 = (y1 + y2) / 2;
  float x23 = (x2 + x3) / 2, y23 = (y2 + y3) / 2;
  float x34 = (x3 + x4) / 2, y34 = (y3 + y4) / 2;
  float x123 = (x12 + x23) / 2, y123 = (y12 + y23) / 2;
  float x234 = (x23 + x34) / 2, y234 = (y23 + y34) / 2;
  float x1234 = (x123 + x234) / 2, y1234 = (y123 + y234) / 2;

  float dx = x4 - x1;
  float dy = y4 - y1;
  float d2 = std::fabs((x2 - x4) * dy - (y2 - y4) * dx);
  float d3 = std::fabs((x3 - x4) * dy - (y3 - y4) * dx);
  float k = dx * dx + dy * dy;
  bool farFromChord2 = d2 > COLLINEARITY_EPSILON;
  bool farFromChord3 = d3 > COLLINEARITY_EPSILON;

  if (farFromChord2 && farFromChord3) {
    if ((d2 + d3) * (d2 + d3) <= FLATNESS * k) {
      points.push_back(Point3D(x23, y23, 0));
      return;
    }
  } else if (farFromChord2) {
    if (d2 * d2 <= FLATNESS * k) {
      points.push_back(Point3D(x23, y23, 0));
      return;
    }
  } else if (farFromChord3) {
    if (d3 * d3 <= FLATNESS * k) {
      points.push_back(Point3D(x23, y23, 0));
      return;
    }
  } else {
    if (k == 0) {
      d2 = squaredDistance(x2, y2, x1, y1);
      d3 = squaredDistance(x3, y3, x4, y4);
    } else {
      float s2 = ((x2 - x1) * dx + (y2 - y1) * dy) / k;
      float s3 = ((x3 - x1) * dx + (y3 - y1) * dy) / k;
      // Both controls lie on the chord between the ends: the curve is that
      // straight piece.
      if (s2 > 0 && s2 < 1 && s3 > 0 && s3 < 1) return;
      if (s2 <= 0) {
        d2 = squaredDistance(x2, y2, x1, y1);
      } else if (s2 >= 1) {
        d2 = squaredDistance(x2, y2, x4, y4);
      } else {
        d2 = squaredDistance(x2, y2, x1 + s2 * dx, y1 + s2 * dy);
      }
      if (s3 <= 0) {
        d3 = squaredDistance(x3, y3, x1, y1);
      } else if (s3 >= 1) {
        d3 = squaredDistance(x3, y3, x4, y4);
      } else {
        d3 = squaredDistance(x3, y3, x1 + s3 * dx, y1 + s3 * dy);
      }
    }
    if (d2 > d3) {
      if (d2 < FLATNESS) {
        points.push_back(Point3D(x2, y2, 0));
        return;
      }
    } else {
      if (d3 < FLATNESS) {
        points.push_back(Point3D(x3, y3, 0));
        return;
      }
    }
  }

  subdivideCubic(x1, y1, x12, y12, x123, y123, x1234, y1234, level + 1);
  subdivideCubic(x1234, y1234, x234, y234, x34, y34, x4, y4, level + 1);
}

void BezierSegment::getPointAt(float out[2], float t) const {
  if (t < 0) t += 1;
  float u = 1 - t;
  if (cubic) {
    float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    out[0] = a * p0.x + b * p1.x + c * p2.x + d * p3.x;
    out[1] = a * p0.y + b * p1.y + c * p2.y + d * p3.y;
  } else {
    float a = u * u, b = 2 * u * t, c = t * t;
    out[0] = a * p0.x + b * p1.x + c * p2.x;
    out[1] = a * p0.y + b * p1.y + c * p2.y;
  }
}

void BezierSegment::getPointAtLength(float out[2], float distance) const {
  getPointAt(out, length > 0 ? distance / length : 0);
}

void BezierSegment::flatten(std::vector<Point3D>& polyline, float) const {
  const size_t first = polyline.size();
  polyline.insert(polyline.end(), points.begin(), points.end() - 1);
  for (size_t i = first + 1; i < polyline.size(); ++i) polyline[i].z = CURVE_POINT_Z;
}

void BezierSegment::update() {
  boundingBox.setEmpty();
  boundingBox.unite(p0.x, p0.y);
  length = 0;
  const Point3D* previous = &p0;
  for (const Point3D& point : points) {
    boundingBox.unite(point.x, point.y);
    float dx = point.x - previous->x;
    float dy = point.y - previous->y;
    length += std::sqrt(dx * dx + dy * dy);
    previous = &point;
  }
}

SPPathSegment BezierSegment::clone() const { return std::make_shared<BezierSegment>(*this); }

void BezierSegment::translate(float dx, float dy) {
  for (Point3D* point : {&p0, &p1, &p2, &p3}) {
    point->x -= dx;
    point->y -= dy;
  }
  if (!cubic) p3 = Point3D();
  for (Point3D& point : points) {
    point.x -= dx;
    point.y -= dy;
  }
  boundingBox.offset(-dx, -dy);
}

Point3D BezierSegment::getControlPoint(int index) const {
  switch (index) {
    case 1:
      return p1;
    case 2:
      return p2;
    case 3:
      return p3;
    default:
      return p0;
  }
}

void BezierSegment::printPathBuilderScript() const {
  if (cubic) {
    std::printf("    .addCubicTo( %f,%f, %f,%f, %f,%f )\n", p1.x, p1.y, p2.x, p2.y, p3.x, p3.y);
  } else {
    std::printf("    .addQuadricTo( %f,%f, %f,%f )\n", p1.x, p1.y, p2.x, p2.y);
  }
}

void BezierSegment::printCanvasScript() const {
  if (cubic) {
    std::printf("  ctx.bezierCurveTo(%f,%f,%f,%f,%f,%f);\n", p1.x, p1.y, p2.x, p2.y, p3.x, p3.y);
  } else {
    std::printf("  ctx.quadraticCurveTo(%f,%f,%f,%f);\n", p1.x, p1.y, p2.x, p2.y);
  }
}

}  // namespace path
}  // namespace tarvo
