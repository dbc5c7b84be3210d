#include "tarvo/path/ArcSegment.h"

#include <algorithm>
#include <cmath>

#include "tarvo/path/UnitArcTable.h"
#include "tarvo/util/MathUtils.h"

namespace tarvo {
namespace path {

namespace {

const float IDENTITY_AXES[4] = {1, 0, 0, 1};

}  // namespace

ArcSegment::ArcSegment(float centreX, float centreY, float radius, float startAngle, float sweep, bool clockwise) {
  set(centreX, centreY, radius, startAngle, sweep, clockwise);
}

ArcSegment::ArcSegment(float centreX, float centreY, float radius, float startAngle, float sweep, bool clockwise,
                       const float axes[4]) {
  set(centreX, centreY, radius, startAngle, sweep, clockwise, axes);
}

void ArcSegment::set(float centreX, float centreY, float radius, float startAngle, float sweep, bool clockwise) {
  set(centreX, centreY, radius, startAngle, sweep, clockwise, IDENTITY_AXES);
}

void ArcSegment::set(float centreX, float centreY, float radius, float startAngle, float sweep, bool clockwise,
                     const float newAxes[4]) {
  centre = Point3D(centreX, centreY, 0);
  this->radius = radius;
  this->startAngle = startAngle;
  this->sweep = sweep;
  this->clockwise = clockwise;
  std::copy(newAxes, newAxes + 4, axes);
  setup();
}

bool ArcSegment::isCircular() const { return axes[0] == 1 && axes[1] == 0 && axes[2] == 0 && axes[3] == 1; }

int ArcSegment::getOrientation() const {
  const bool mirrored = static_cast<double>(axes[0]) * axes[3] - static_cast<double>(axes[1]) * axes[2] < 0;
  return clockwise != mirrored ? ORIENTATION_CLOCKWISE : ORIENTATION_ANTICLOCKWISE;
}

void ArcSegment::mapFromCentre(float angle, float& x, float& y) const {
  const float u = radius * std::cos(angle);
  const float v = radius * std::sin(angle);
  if (isCircular()) {
    x = centre.x + u;
    y = centre.y + v;
  } else {
    x = centre.x + axes[0] * u + axes[2] * v;
    y = centre.y + axes[1] * u + axes[3] * v;
  }
}

void ArcSegment::setup() {
  float x;
  float y;
  mapFromCentre(startAngle, x, y);
  startPoint = Point3D(x, y, 0);
  const float endAngle = startAngle + sweep;
  mapFromCentre(endAngle, x, y);
  endPoint = Point3D(x, y, 0);
  length = std::fabs(sweep) * radius;
  if (!isCircular()) {
    // The largest stretch of the axes (their largest singular value): the
    // length flattening counts on is never shorter than the ellipse's.
    const double a = axes[0], b = axes[1], c = axes[2], d = axes[3];
    const double sum = a * a + b * b + c * c + d * d;
    const double det = a * d - b * c;
    const double stretch = std::sqrt((sum + std::sqrt(std::max(0.0, sum * sum - 4 * det * det))) / 2);
    length = static_cast<float>(length * stretch);
  }
  boxKnown = false;
}

void ArcSegment::measureBox() const {
  boxKnown = true;
  const float endAngle = startAngle + sweep;
  float x;
  float y;
  boundingBox.setEmpty();
  boundingBox.unite(startPoint.x, startPoint.y);
  boundingBox.unite(endPoint.x, endPoint.y);
  if (!isFinite()) return;
  if (isCircular()) {
    struct Extreme {
      float angle;
      float cosine;
      float sine;
    };
    // The angles where x or y is extreme, with their float cosines and
    // sines worked out once.
    static const Extreme extremes[] = {
        {0.0f, std::cos(0.0f), std::sin(0.0f)},
        {static_cast<float>(M_PI / 2), std::cos(static_cast<float>(M_PI / 2)), std::sin(static_cast<float>(M_PI / 2))},
        {static_cast<float>(M_PI), std::cos(static_cast<float>(M_PI)), std::sin(static_cast<float>(M_PI))},
        {static_cast<float>(3 * M_PI / 2), std::cos(static_cast<float>(3 * M_PI / 2)),
         std::sin(static_cast<float>(3 * M_PI / 2))}};
    // An arc whose angles are a whole turn apart passes every angle.
    const bool wholeTurn =
        std::fabs(util::MathUtils::sweepAngle(!clockwise, startAngle, endAngle)) == 2 * M_PI;
    for (const Extreme& extreme : extremes) {
      if (wholeTurn || util::MathUtils::isAngleInArc(!clockwise, extreme.angle, startAngle, endAngle)) {
        boundingBox.unite(centre.x + radius * extreme.cosine, centre.y + radius * extreme.sine);
      }
    }
    return;
  }
  // x is extreme where -a sin t + c cos t = 0, y where -b sin t + d cos t = 0.
  const double xExtreme = std::atan2(axes[2], axes[0]);
  const double yExtreme = std::atan2(axes[3], axes[1]);
  const double extremes[] = {xExtreme, xExtreme + M_PI, yExtreme, yExtreme + M_PI};
  for (double angle : extremes) {
    if (util::MathUtils::isAngleInArc(!clockwise, angle, startAngle, endAngle)) {
      mapFromCentre(static_cast<float>(angle), x, y);
      boundingBox.unite(x, y);
    }
  }
}

bool ArcSegment::isFinite() const {
  return std::isfinite(centre.x) && std::isfinite(centre.y) && std::isfinite(radius) && std::isfinite(startAngle) &&
         std::isfinite(sweep) && std::isfinite(axes[0]) && std::isfinite(axes[1]) && std::isfinite(axes[2]) &&
         std::isfinite(axes[3]);
}

void ArcSegment::getPointAt(float out[2], float t) const {
  if (t < 0) t += 1;
  mapFromCentre(startAngle + t * sweep, out[0], out[1]);
}

void ArcSegment::getPointAtLength(float out[2], float distance) const {
  getPointAt(out, length > 0 ? std::fmod(distance, length) / length : 0);
}

int ArcSegment::getFlattenedPointCount(float tolerance, float halfWidth) const {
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
  const double turn = std::fabs(static_cast<double>(sweep));
  const double deviation = static_cast<double>(tolerance) / TOLERANCE_PER_DEVIATION;
  if (!(deviation > 0)) {
    // At least 8 points per started quarter turn, for short arcs and long
    // ones alike: otherwise an arc just long enough for 16 points by length
    // would get fewer than a shorter one of the same sweep.
    const double quarters = turn / (M_PI / 2) + 1.0;
    if (quarters >= MAX_FLATTENED_POINTS / 8) return MAX_FLATTENED_POINTS;
    return std::max(n, 8 * static_cast<int>(quarters));
  }
  // Chords that keep within the deviation of the arc: a chord spanning the
  // angle a lies r (1 - cos(a / 2)) from the arc at its middle, where r is
  // the arc's largest radius on the screen (length / sweep). Never fewer
  // than one point per started sixteenth of a turn: a stroke's edges stand
  // square to the chords, half a step off the arc's radii, so a line much
  // wider than the arc's radius needs the steps small whatever the radius
  // (at a sixteenth, an edge 15 from a circle of radius 3 stays within 0.3
  // of the swept edge; at an eighth it fell 1.1 short). Both counts grow
  // with the radius, as the count by length does: a longer arc never gets
  // fewer points than a shorter one of the same sweep.
  // A float full turn is a hair more than 2 pi: it still has 16 sixteenths.
  const double sixteenths = std::ceil(turn / (M_PI / 8) - 1e-4);
  if (sixteenths >= MAX_FLATTENED_POINTS) return MAX_FLATTENED_POINTS;
  double chords = sixteenths;
  const double reach = turn > 0 ? static_cast<double>(length) / turn : 0.0;
  if (reach > deviation) {
    const double span = 2 * std::acos(1 - deviation / reach);
    chords = std::max(chords, std::ceil(turn / span));
  }
  // A stroke wider than the arc's radius: chords that turn little enough for
  // its edges (PathSegment::strokeChordTurn), at most
  // MAX_STROKE_CHORDS_PER_TURN a turn whatever the width. Where the radius
  // is the larger, the count above already turns less.
  if (halfWidth > reach) {
    const double limit = strokeChordTurn(deviation, halfWidth);
    if (limit > 0) {
      const double most = std::ceil(turn / (2 * M_PI) - 1e-4) * MAX_STROKE_CHORDS_PER_TURN;
      chords = std::max(chords, std::min(most, std::ceil(turn / limit)));
    }
  }
  if (!(chords < MAX_FLATTENED_POINTS)) return MAX_FLATTENED_POINTS;
  return std::max(n, std::max(1, static_cast<int>(chords)));
}

void ArcSegment::flatten(std::vector<Point3D>& polyline, float tolerance, float halfWidth) const {
  const int n = getFlattenedPointCount(tolerance, halfWidth);
  if (n <= 0) return;
  // The points of getPointAt(i / n): the unit points of the arc's angles,
  // kept by point count and angles, scaled and moved to the centre.
  polyline.reserve(polyline.size() + static_cast<size_t>(n));
  const bool circular = isCircular();
  const float* unit = UnitArcTable::unitPoints(n, startAngle, sweep);
  for (int i = 0; i < n; ++i) {
    float cosine;
    float sine;
    if (unit != nullptr) {
      cosine = unit[2 * i];
      sine = unit[2 * i + 1];
    } else {
      UnitArcTable::unitPoint(i, n, startAngle, sweep, cosine, sine);
    }
    const float u = radius * cosine;
    const float v = radius * sine;
    const float z = i == 0 ? 0.0f : CURVE_POINT_Z;
    if (circular) {
      polyline.emplace_back(centre.x + u, centre.y + v, z);
    } else {
      polyline.emplace_back(centre.x + axes[0] * u + axes[2] * v, centre.y + axes[1] * u + axes[3] * v, z);
    }
  }
}

SPPathSegment ArcSegment::clone() const { return std::make_shared<ArcSegment>(*this); }

void ArcSegment::translate(float dx, float dy) {
  for (Point3D* point : {&centre, &startPoint, &endPoint}) {
    point->x -= dx;
    point->y -= dy;
  }
  offsetBox(dx, dy);
}

}  // namespace path
}  // namespace tarvo
