#include "tarvo/path/ArcSegment.h"

#include <cmath>

#include "tarvo/util/MathUtils.h"

namespace tarvo {
namespace path {

ArcSegment::ArcSegment(float centreX, float centreY, float radius, float startAngle, float sweep, bool clockwise) {
  set(centreX, centreY, radius, startAngle, sweep, clockwise);
}

void ArcSegment::set(float centreX, float centreY, float radius, float startAngle, float sweep, bool clockwise) {
  centre = Point3D(centreX, centreY, 0);
  this->radius = radius;
  this->startAngle = startAngle;
  this->sweep = sweep;
  this->clockwise = clockwise;
  setup();
}

void ArcSegment::setup() {
  startPoint = Point3D(centre.x + radius * std::cos(startAngle), centre.y + radius * std::sin(startAngle), 0);
  float endAngle = startAngle + sweep;
  endPoint = Point3D(centre.x + radius * std::cos(endAngle), centre.y + radius * std::sin(endAngle), 0);
  length = std::fabs(sweep) * radius;

  boundingBox.setEmpty();
  boundingBox.unite(startPoint.x, startPoint.y);
  boundingBox.unite(endPoint.x, endPoint.y);
  if (!isFinite()) return;
  static const float extremes[] = {0.0f, static_cast<float>(M_PI / 2), static_cast<float>(M_PI),
                                   static_cast<float>(3 * M_PI / 2)};
  for (float angle : extremes) {
    if (util::MathUtils::isAngleInArc(!clockwise, angle, startAngle, endAngle)) {
      boundingBox.unite(centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle));
    }
  }
}

bool ArcSegment::isFinite() const {
  return std::isfinite(centre.x) && std::isfinite(centre.y) && std::isfinite(radius) && std::isfinite(startAngle) &&
         std::isfinite(sweep);
}

void ArcSegment::getPointAt(float out[2], float t) const {
  if (t < 0) t += 1;
  float angle = startAngle + t * sweep;
  out[0] = centre.x + radius * std::cos(angle);
  out[1] = centre.y + radius * std::sin(angle);
}

void ArcSegment::getPointAtLength(float out[2], float distance) const {
  getPointAt(out, length > 0 ? std::fmod(distance, length) / length : 0);
}

int ArcSegment::getFlattenedPointCount(float tolerance) const {
  if (!isFinite()) return 0;
  // About one point per tolerance of length; NaN or negative quotients (a
  // tolerance that is not positive) fall to the per-quarter count.
  float perTolerance = length / tolerance;
  int n = 0;
  if (perTolerance >= MAX_FLATTENED_POINTS) {
    n = MAX_FLATTENED_POINTS;
  } else if (perTolerance >= 16) {
    n = static_cast<int>(perTolerance);
  }
  if (n < 16) {
    double quarters = std::fabs(static_cast<double>(sweep)) / (M_PI / 2) + 1.0;
    if (quarters < 1) return 0;
    if (quarters >= MAX_FLATTENED_POINTS / 8) return MAX_FLATTENED_POINTS;
    n = 8 * static_cast<int>(quarters);
  }
  return n;
}

void ArcSegment::flatten(std::vector<Point3D>& polyline, float tolerance) const {
  int n = getFlattenedPointCount(tolerance);
  for (int i = 0; i < n; ++i) {
    float point[2];
    getPointAt(point, static_cast<float>(i) / n);
    polyline.push_back(Point3D(point[0], point[1], 0));
  }
}

SPPathSegment ArcSegment::clone() const { return std::make_shared<ArcSegment>(*this); }

void ArcSegment::translate(float dx, float dy) {
  for (Point3D* point : {&centre, &startPoint, &endPoint}) {
    point->x -= dx;
    point->y -= dy;
  }
  boundingBox.offset(-dx, -dy);
}

}  // namespace path
}  // namespace tarvo
