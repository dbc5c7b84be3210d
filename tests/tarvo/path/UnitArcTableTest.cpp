#include "tarvo/path/UnitArcTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "tarvo/path/ArcSegment.h"

namespace tarvo {
namespace path {
namespace {

const float PI = static_cast<float>(M_PI);

// The points an arc flattens to, computed point by point with the
// trigonometry the table saves.
std::vector<Point3D> directPoints(const ArcSegment& arc, float tolerance) {
  const int n = arc.getFlattenedPointCount(tolerance);
  std::vector<Point3D> points;
  for (int i = 0; i < n; ++i) {
    const float angle = arc.getStartAngle() + static_cast<float>(i) / n * arc.getSweep();
    points.emplace_back(arc.getCentre().x + arc.getRadius() * std::cos(angle),
                        arc.getCentre().y + arc.getRadius() * std::sin(angle),
                        i == 0 ? 0.0f : PathSegment::CURVE_POINT_Z);
  }
  return points;
}

TEST(UnitArcTableTest, ArcsFlattenToTheSameBitsAsPointByPoint) {
  struct Row {
    const char* label;
    float radius;
    float startAngle;
    float sweep;
    float tolerance;
  };
  const Row rows[] = {
      {"small circle", 4, 0, 2 * PI, 20},
      {"circle of radius 40", 40, 0, 2 * PI, 20},
      {"circle drawn 8 times larger", 40, 0, 2 * PI, 20.0f / 8},
      {"anticlockwise half turn from an odd angle", 17.5f, 1.3f, -PI, 20},
      {"short arc", 250, -0.4f, 0.3f, 20},
      {"more points than a table holds", 20000, 0, 2 * PI, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const ArcSegment arc(123.25f, -7.5f, row.radius, row.startAngle, row.sweep, row.sweep > 0);
    const std::vector<Point3D> expected = directPoints(arc, row.tolerance);
    ASSERT_FALSE(expected.empty());
    // Twice: the first flattening fills the table, the second reads it.
    for (int pass = 0; pass < 2; ++pass) {
      std::vector<Point3D> got;
      arc.flatten(got, row.tolerance);
      ASSERT_EQ(got.size(), expected.size());
      EXPECT_EQ(0, std::memcmp(got.data(), expected.data(), got.size() * sizeof(Point3D)))
          << "pass " << pass << ", " << got.size() << " points";
    }
  }
}

TEST(UnitArcTableTest, CirclesOfOnePointCountShareATableAndOthersReplaceIt) {
  // Radii 10 and 10.1 give the same count; both circles read one table.
  const ArcSegment small(0, 0, 10, 0, 2 * PI, true);
  const ArcSegment larger(50, 50, 10.1f, 0, 2 * PI, true);
  ASSERT_EQ(small.getFlattenedPointCount(20), larger.getFlattenedPointCount(20));
  const float* first = UnitArcTable::unitPoints(small.getFlattenedPointCount(20), 0, 2 * PI);
  std::vector<Point3D> points;
  larger.flatten(points, 20);
  EXPECT_EQ(first, UnitArcTable::unitPoints(small.getFlattenedPointCount(20), 0, 2 * PI));
  // A table is only read until the next call: the same key found again
  // after others have taken the slots still has the right values.
  for (int n = 1; n <= 600; ++n) UnitArcTable::unitPoints(n, 0.25f, PI);
  const float* again = UnitArcTable::unitPoints(16, 0, 2 * PI);
  EXPECT_EQ(again[0], std::cos(0.0f));
  EXPECT_EQ(again[2 * 4 + 1], std::sin(0.0f + 4.0f / 16 * (2 * PI)));
}

TEST(UnitArcTableTest, KeepsAtMostItsSlotsOfBoundedTables) {
  // Far more keys than slots, of every size up to past the largest kept:
  // the tables stay within their bound, and a count past the largest is
  // left to the caller.
  for (int n = 1; n <= 4000; n += 7) {
    for (float start : {0.0f, 0.5f, 1.0f}) UnitArcTable::unitPoints(n, start, 2 * PI);
  }
  EXPECT_LE(UnitArcTable::keptTables(), UnitArcTable::SLOTS);
  EXPECT_LE(UnitArcTable::keptPoints(), UnitArcTable::SLOTS * UnitArcTable::MAX_POINTS);
  EXPECT_GT(UnitArcTable::keptTables(), UnitArcTable::SLOTS / 2);
  EXPECT_EQ(nullptr, UnitArcTable::unitPoints(UnitArcTable::MAX_POINTS + 1, 0, 2 * PI));
  EXPECT_EQ(nullptr, UnitArcTable::unitPoints(0, 0, 2 * PI));
  // Another thread has tables of its own.
  size_t otherThreadTables = 1;
  std::thread([&otherThreadTables]() { otherThreadTables = UnitArcTable::keptTables(); }).join();
  EXPECT_EQ(0u, otherThreadTables);
}

}  // namespace
}  // namespace path
}  // namespace tarvo
