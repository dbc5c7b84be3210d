#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "path/TriangleCoverage.h"
#include "tarvo/Log.h"
#include "tarvo/path/Tessellator.h"

namespace tarvo {
namespace path {
namespace {

using coverage::expectCoverage;
using coverage::Sample;

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float INF = std::numeric_limits<float>::infinity();
const uint32_t RED = 0xFF0000FF;

SPPolyline polyline(std::initializer_list<Point3D> points) { return std::make_shared<Polyline>(points); }

// A closed square, corners in the given turning order.
SPPolyline square(float x, float y, float size, bool clockwise) {
  if (clockwise) return polyline({{x, y, 0}, {x + size, y, 0}, {x + size, y + size, 0}, {x, y + size, 0}, {x, y, 0}});
  return polyline({{x, y, 0}, {x, y + size, 0}, {x + size, y + size, 0}, {x + size, y, 0}, {x, y, 0}});
}

// n points on a circle, the first repeated at the end.
SPPolyline circle(float cx, float cy, float r, int n) {
  SPPolyline points = std::make_shared<Polyline>();
  for (int i = 0; i <= n; ++i) {
    double a = 2 * M_PI * (i % n) / n;
    points->push_back(Point3D(cx + r * std::cos(a), cy + r * std::sin(a), 0));
  }
  return points;
}

// The star polygon {n/k}: n points on a circle, each joined to the k-th
// next. Its edges cross n x (k - 1) times.
SPPolyline star(int n, int k, float r) {
  SPPolyline points = std::make_shared<Polyline>();
  for (int i = 0; i <= n; ++i) {
    double a = 2 * M_PI * ((static_cast<long>(i) * k) % n) / n;
    points->push_back(Point3D(r * std::cos(a), r * std::sin(a), 0));
  }
  return points;
}

bool allFinite(const TessellationData& data) {
  for (const Point2D& v : data.getVertices()) {
    if (!std::isfinite(v.x) || !std::isfinite(v.y)) return false;
  }
  return true;
}

TEST(FillQuadTest, RectangleIsTwoTriangles) {
  TessellationData data;
  Tessellator::fillQuad(*square(0, 0, 10, true), data, &RED);
  EXPECT_EQ(data.getColoredVertices().size(), 4u);
  EXPECT_EQ(data.getIndices(), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
  expectCoverage(data, {{5, 5, 1}, {11, 5, 0}});

  Tessellator::fillQuad(*polyline({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}), data, &RED);
  EXPECT_EQ(data.getIndexCount(), 6u) << "three points are no rectangle";
}

// Pies: moveTo the centre (100, 100), then an arc of radius 50 from angle 0
// (y down, clockwise), flattened as a path does: centre, arc points, arc end.
SPPolyline pie(double degrees, int points) {
  SPPolyline pie = polyline({{100, 100, 0}});
  for (int i = 0; i <= points; ++i) {
    double a = degrees * M_PI / 180 * i / points;
    pie->push_back(Point3D(100 + 50 * std::cos(a), 100 + 50 * std::sin(a), 0));
  }
  return pie;
}

// A point of the pie's disc at radius 30 and the given angle.
Sample onDisc(double degrees, int covers) {
  double a = degrees * M_PI / 180;
  return Sample{static_cast<float>(100 + 30 * std::cos(a)), static_cast<float>(100 + 30 * std::sin(a)), covers};
}

TEST(FillConvexFanTest, FanCoversEachPointOnce) {
  struct Row {
    const char* label;
    SPPolyline contour;
    uint32_t vertices;  // 0: not checked
    uint32_t indices;
    std::vector<Sample> samples;
  };
  std::vector<Row> rows = {
      // A convex contour is a polygon instead: n vertices, 3 (n - 2)
      // indices, the repeated first point dropped.
      {"full circle", circle(100, 100, 50, 64), 64, 186, {{100, 100, 1}, {140, 100, 1}, {100, 60, 1}, {151, 100, 0}}},
      {"half disc closed by its chord", pie(180, 16), 0, 0, {onDisc(45, 1), onDisc(135, 1), onDisc(-90, 0)}},
      {"pie of 90 degrees", pie(90, 16), 18, 48, {onDisc(10, 1), onDisc(45, 1), onDisc(80, 1), onDisc(135, 0),
                                                  onDisc(225, 0), onDisc(315, 0)}},
      // The midpoint of the centre and the arc's end lies in the mouth: the
      // fan starts at the first point, the centre (n vertices, 3 (n - 2)).
      {"pie of 300 degrees", pie(300, 40), 42, 120,
       {onDisc(10, 1), onDisc(150, 1), onDisc(290, 1), onDisc(310, 0), onDisc(330, 0), onDisc(350, 0)}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    TessellationData data;
    EXPECT_TRUE(Tessellator::fillConvexFan(*row.contour, data, nullptr));
    if (row.vertices != 0) {
      EXPECT_EQ(data.getVertexCount(), row.vertices);
      EXPECT_EQ(data.getIndexCount(), row.indices);
    }
    expectCoverage(data, row.samples);
  }
}

TEST(FillConvexFanTest, RefusesContourNoFanCovers) {
  // moveTo far outside the arc's mouth: seen from neither the midpoint nor
  // the first point is the whole boundary visible.
  SPPolyline contour = polyline({{300, 100, 0}});
  for (int i = 0; i <= 40; ++i) {
    double a = (30 + 300.0 * i / 40) * M_PI / 180;
    contour->push_back(Point3D(100 + 50 * std::cos(a), 100 + 50 * std::sin(a), 0));
  }
  TessellationData data;
  EXPECT_FALSE(Tessellator::fillConvexFan(*contour, data, nullptr));
  EXPECT_TRUE(data.isEmpty());

  EXPECT_TRUE(Tessellator::fillConvexFan(*polyline({{0, 0, 0}, {1, 1, 0}}), data, nullptr));
  EXPECT_TRUE(data.isEmpty()) << "two points have no area";
}

TEST(FillConvexFanTest, FanLargerThanOneBatchKeepsItsCentre) {
  // A pie of 300 degrees is not convex: a fan from its first point, the
  // centre.
  TessellationData data;
  ASSERT_TRUE(Tessellator::fillConvexFan(*pie(300, 70000), data, nullptr));
  ASSERT_EQ(data.getBatches().size(), 2u);
  // The second batch starts with copies of the centre and the last vertex.
  EXPECT_EQ(data.getVertexCount(), 70002u + 2u);
  expectCoverage(data, {onDisc(10, 1), onDisc(150, 1), onDisc(290, 1), onDisc(330, 0), {151, 100, 0}});
}

// A star of n points whose corners alternate between the outer and the
// inner radius, around (cx, cy), not closed: star-shaped from its centre,
// not convex.
SPPolyline spikyStar(float cx, float cy, int n, float outer, float inner) {
  SPPolyline points = std::make_shared<Polyline>();
  for (int i = 0; i < 2 * n; ++i) {
    double a = M_PI * i / n;
    double r = i % 2 == 0 ? outer : inner;
    points->push_back(Point3D(cx + r * std::cos(a), cy + r * std::sin(a), 0));
  }
  return points;
}

SPPolyline reversed(const Polyline& points) { return std::make_shared<Polyline>(points.rbegin(), points.rend()); }

TEST(FillStarShapedTest, ConvexAndStarShapedContoursAreCutBetweenTheirCornersOrFanned) {
  struct Row {
    const char* label;
    SPPolyline contour;
    uint32_t vertices;
    uint32_t indices;
    std::vector<Sample> samples;
  };
  // The last point of a full circle as an arc gives it: the first, moved by
  // rounding.
  SPPolyline roundedCircle = circle(100, 100, 50, 40);
  roundedCircle->back().x += 2e-5f;
  roundedCircle->back().y -= 1e-5f;
  std::vector<Row> rows = {
      // n corners give n vertices and n - 2 triangles.
      {"square closed by its implicit edge", polyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}), 4, 6,
       {{1, 9, 1}, {9, 1, 1}, {5, 5, 1}, {11, 5, 0}}},
      {"clockwise square closed by its first point again", square(0, 0, 10, true), 4, 6,
       {{1, 9, 1}, {9, 1, 1}, {5, 5, 1}, {-1, 5, 0}}},
      {"anticlockwise square", square(0, 0, 10, false), 4, 6, {{1, 9, 1}, {9, 1, 1}, {5, 5, 1}}},
      {"circle whose last point is its first rounded", roundedCircle, 40, 114,
       {{100, 100, 1}, {149, 100, 1}, {51, 100, 1}, {100, 51, 1}, {100, 149, 1}, {136, 136, 0}}},
      {"collinear corners inside an edge are kept", polyline({{0, 0, 0}, {5, 0, 0}, {10, 0, 0}, {10, 10, 0}}), 4, 6,
       {{9, 1, 1}, {6, 2, 1}, {2, 8, 0}}},
      // Star-shaped, cut between its corners like a convex contour where
      // the triangles fit inside.
      {"star of five points", spikyStar(0, 0, 5, 50, 20), 10, 24,
       {{0, 0, 1}, {45, 0, 1}, {0, -19, 1}, {30, 15, 0}, {-45, 0, 0}}},
      {"clockwise star", reversed(*spikyStar(0, 0, 5, 50, 20)), 10, 24, {{0, 0, 1}, {45, 0, 1}, {30, 15, 0}}},
      // Its points so sharp that no first triangle a third of the way round
      // fits: the fan from the centre, corners, first corner again.
      {"star of sharp points fanned from its centre", spikyStar(0, 0, 5, 50, 10), 12, 30,
       {{0, 0, 1}, {45, 0, 1}, {0, -5, 1}, {30, 15, 0}, {-45, 0, 0}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    TessellationData data;
    ASSERT_TRUE(Tessellator::fillStarShaped(*row.contour, data, &RED));
    EXPECT_EQ(data.getVertexCount(), row.vertices);
    EXPECT_EQ(data.getIndexCount(), row.indices);
    expectCoverage(data, row.samples);
  }
}

// Cuts are kept by the contour's exact points: a contour filled again gets
// the triangles of its first fill, offset to where its vertices land, and a
// contour that differs in one point is cut for itself.
TEST(FillStarShapedTest, ContourFilledAgainIsCutAsBeforeAndOnlyByItsOwnPoints) {
  const std::vector<SPPolyline> contours = {square(0, 0, 10, true), spikyStar(0, 0, 5, 50, 20),
                                            spikyStar(0, 0, 5, 50, 10), circle(100, 100, 50, 40)};
  for (const SPPolyline& contour : contours) {
    TessellationData first;
    ASSERT_TRUE(Tessellator::fillStarShaped(*contour, first, &RED));
    TessellationData again;
    ASSERT_TRUE(Tessellator::fillStarShaped(*square(500, 500, 4, false), again, &RED));
    const uint32_t offset = again.getVertexCount();
    const uint32_t indexOffset = again.getIndexCount();
    ASSERT_TRUE(Tessellator::fillStarShaped(*contour, again, &RED));
    ASSERT_EQ(again.getVertexCount(), offset + first.getVertexCount());
    ASSERT_EQ(again.getIndexCount(), indexOffset + first.getIndexCount());
    for (uint32_t i = 0; i < first.getVertexCount(); ++i) {
      EXPECT_EQ(again.getColoredVertices()[offset + i].x, first.getColoredVertices()[i].x);
      EXPECT_EQ(again.getColoredVertices()[offset + i].y, first.getColoredVertices()[i].y);
    }
    for (uint32_t i = 0; i < first.getIndexCount(); ++i) {
      EXPECT_EQ(again.getIndices()[indexOffset + i], first.getIndices()[i] + offset);
    }
  }
  // The square again with one corner pushed in: the same number of points,
  // no longer convex, and its notch is left empty.
  SPPolyline dented = square(0, 0, 10, true);
  (*dented)[2] = Point3D(4, 4, 0);
  TessellationData data;
  ASSERT_TRUE(Tessellator::fillStarShaped(*dented, data, &RED));
  expectCoverage(data, {{1, 1, 1}, {8, 0.5, 1}, {0.5, 8, 1}, {3, 3, 1}, {8, 8, 0}, {6, 6, 0}});
  // A star cut between its corners by fillStarShaped is no convex polygon to
  // fillConvexFan, which refuses it: no fan from its first point or the
  // middle of its closing edge covers it.
  const SPPolyline star = spikyStar(0, 0, 5, 50, 20);
  TessellationData cut;
  ASSERT_TRUE(Tessellator::fillStarShaped(*star, cut, &RED));
  TessellationData fan;
  EXPECT_FALSE(Tessellator::fillConvexFan(*star, fan, &RED));
  EXPECT_TRUE(fan.isEmpty());
}

TEST(FillStarShapedTest, RefusesContoursThatAreNotConvexNorStarShapedFromTheMean) {
  struct Row {
    const char* label;
    SPPolyline contour;
  };
  std::vector<Row> rows = {
      // The mean of its corners lies in the notch, outside the L.
      {"L shape", polyline({{0, 0, 0}, {100, 0, 0}, {100, 40, 0}, {40, 40, 0}, {40, 100, 0}, {0, 100, 0}})},
      // Every corner turns the same way, but the boundary goes twice around.
      {"pentagram", star(5, 2, 50)},
      {"circle gone round twice", std::make_shared<Polyline>()},
      {"bow tie", polyline({{0, 0, 0}, {100, 100, 0}, {100, 0, 0}, {0, 100, 0}, {0, 0, 0}})},
      {"collinear points", polyline({{0, 0, 0}, {50, 0, 0}, {100, 0, 0}, {0, 0, 0}})},
      {"two points", polyline({{0, 0, 0}, {10, 10, 0}})},
      {"three points, two of them the same", polyline({{0, 0, 0}, {10, 10, 0}, {0, 0, 0}})},
      {"not finite", polyline({{0, 0, 0}, {10, 0, 0}, {10, NaN, 0}, {0, 10, 0}})},
  };
  for (int i = 0; i < 2 * 16; ++i) {
    double a = 2 * M_PI * i / 16;
    rows[2].contour->push_back(Point3D(50 * std::cos(a), 50 * std::sin(a), 0));
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    TessellationData data;
    EXPECT_FALSE(Tessellator::fillStarShaped(*row.contour, data, &RED));
    EXPECT_TRUE(data.isEmpty());
    EXPECT_EQ(data.getVertexCount(), 0u);
  }
}

// A convex contour of more corners than a batch holds is a strip, which goes
// on in the next batch from copies of the two vertices its next triangle
// shares.
TEST(FillStarShapedTest, StripLargerThanOneBatchIsContinued) {
  // A square of side 17500 with a corner at every unit of its sides (a
  // circle as fine is not convex in float coordinates).
  const float side = 17500;
  SPPolyline square = std::make_shared<Polyline>();
  for (int i = 0; i < side; ++i) square->push_back(Point3D(i, 0, 0));
  for (int i = 0; i < side; ++i) square->push_back(Point3D(side, i, 0));
  for (int i = 0; i < side; ++i) square->push_back(Point3D(side - i, side, 0));
  for (int i = 0; i < side; ++i) square->push_back(Point3D(0, side - i, 0));
  TessellationData data;
  ASSERT_TRUE(Tessellator::fillStarShaped(*square, data, nullptr));
  ASSERT_EQ(data.getBatches().size(), 2u);
  EXPECT_EQ(data.getVertexCount(), 70000u + 2u);
  EXPECT_EQ(data.getIndexCount(), 3u * 69998u);
  expectCoverage(data, {{8750, 8750, 1}, {100, 17000, 1}, {17000, 100, 1}, {17400, 17400, 1}, {50, 50, 1},
                        {17600, 100, 0}, {100, -100, 0}});
}

struct FillCase {
  const char* label;
  Polylines contours;
  std::vector<Sample> samples;
};

TEST(TessellateFillTest, NonzeroWindingCoversEachPointOnce) {
  std::vector<FillCase> rows = {
      // The two lobes of a bow tie meet where its edges cross, at a vertex
      // made by the combine callback.
      {"bow tie", {polyline({{0, 0, 0}, {100, 100, 0}, {100, 0, 0}, {0, 100, 0}, {0, 0, 0}})},
       {{10, 50, 1}, {90, 50, 1}, {50, 10, 0}, {50, 90, 0}}},
      {"opposite squares leave the inner one empty", {square(0, 0, 100, true), square(25, 25, 50, false)},
       {{10, 10, 1}, {90, 50, 1}, {50, 50, 0}, {30, 70, 0}}},
      {"same-way squares are filled once where they overlap", {square(0, 0, 60, true), square(40, 40, 60, true)},
       {{10, 10, 1}, {50, 50, 1}, {90, 90, 1}, {90, 10, 0}}},
      {"separator z of stroked lines does not disturb the fill",
       {polyline({{0, 0, Tessellator::LINE_SEPARATOR_Z}, {100, 0, 0}, {100, 100, Tessellator::LINE_SEPARATOR_Z},
                  {0, 100, 0}})},
       {{50, 50, 1}, {99, 1, 1}, {101, 50, 0}}},
      {"collinear points enclose nothing", {polyline({{0, 0, 0}, {50, 0, 0}, {100, 0, 0}, {0, 0, 0}})}, {}},
      {"one-point contours are skipped", {polyline({{5, 5, 0}}), square(0, 0, 10, true)}, {{5, 5, 1}}},
  };
  for (const FillCase& row : rows) {
    SCOPED_TRACE(row.label);
    TessellationData data;
    Tessellator::getInstance().tessellateFill(row.contours, data, nullptr);
    expectCoverage(data, row.samples);
    ASSERT_LE(data.getBatches().size(), 1u);
    for (const auto& batch : data.getBatches()) EXPECT_FALSE(batch.overlapping);
  }
}

TEST(TessellateFillTest, StarWithThousandsOfCrossings) {
  // {2000/7} crosses itself 12000 times; the crossings' coordinates must
  // stay where GLU was told they are until the polygon ends.
  TessellationData data;
  Tessellator::getInstance().tessellateFill({star(2000, 7, 1000)}, data, &RED);
  EXPECT_GT(data.getVertexCount(), 12000u);
  for (const auto& vertex : data.getColoredVertices()) {
    ASSERT_TRUE(std::isfinite(vertex.x) && std::isfinite(vertex.y));
    ASSERT_LE(std::hypot(vertex.x, vertex.y), 1000.5f);
  }
  expectCoverage(data, {{0, 0, 1}, {500, 500, 1}, {-990, 0, 1}, {0, 990, 1}, {1001, 0, 0}, {710, 710, 0}});

  // The pools are reused: the same fill again gives the same triangles.
  TessellationData again;
  Tessellator::getInstance().tessellateFill({star(2000, 7, 1000)}, again, &RED);
  EXPECT_EQ(again.getIndices(), data.getIndices());
}

TEST(TessellateFillTest, LargePolygonIsSplitIntoBatches) {
  TessellationData data;
  Tessellator::getInstance().tessellateFill({circle(0, 0, 1000, 70000)}, data, nullptr);
  EXPECT_GE(data.getBatches().size(), 2u);
  EXPECT_GE(data.getVertexCount(), 70000u);
  expectCoverage(data, {{0, 0, 1}, {999, 0, 1}, {0, 999, 1}, {-999, 1, 1}, {0, -999, 1}, {700, -700, 1},
                        {1001, 0, 0}});
}

TEST(TessellateFillTest, ContoursWithNonFiniteCoordinatesAreRefused) {
  struct Row {
    const char* label;
    Point3D bad;
  };
  Row rows[] = {{"NaN x", {NaN, 5, 0}}, {"infinite y", {5, INF, 0}}, {"negative infinity", {-INF, 0, 0}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    tarvo::testing::LogCaptureScope errors(VREK_LOG_LEVEL_ERROR);
    TessellationData data;
    Polylines contours = {polyline({{0, 0, 0}, {10, 0, 0}, row.bad, {0, 10, 0}}), square(20, 20, 10, true)};
    Tessellator::getInstance().tessellateFill(contours, data, nullptr);
    EXPECT_TRUE(allFinite(data));
    expectCoverage(data, {{25, 25, 1}, {2, 2, 0}});
    EXPECT_EQ(errors.messages().size(), 1u);

    TessellationData quick;
    Tessellator::fillQuad(*contours[0], quick, nullptr);
    EXPECT_TRUE(Tessellator::fillConvexFan(*contours[0], quick, nullptr));
    EXPECT_TRUE(quick.isEmpty());
  }
}

}  // namespace
}  // namespace path
}  // namespace tarvo
