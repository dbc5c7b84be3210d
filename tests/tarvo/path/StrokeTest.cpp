#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "path/TriangleCoverage.h"
#include "tarvo/path/Tessellator.h"

namespace tarvo {
namespace path {
namespace {

using coverage::expectCoverage;
using coverage::Sample;

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float SEP = Tessellator::LINE_SEPARATOR_Z;
const int BUTT = Tessellator::LINE_CAP_BUTT;
const int ROUND = Tessellator::LINE_CAP_ROUND;
const int SQUARE = Tessellator::LINE_CAP_SQUARE;

SPPolyline polyline(std::initializer_list<Point3D> points) { return std::make_shared<Polyline>(points); }

TessellationData stroke(const Polylines& lines, int cap, float width, const std::vector<bool>* closed = nullptr) {
  TessellationData data;
  Tessellator::getInstance().tessellateStroke(lines, data, cap, 0, nullptr, width, closed);
  return data;
}

TEST(StrokeTest, VertexAndIndexCounts) {
  struct Row {
    const char* label;
    Polylines lines;
    int cap;
    uint32_t vertices;
    uint32_t indices;
  };
  SPPolyline line = polyline({{0, 0, 0}, {100, 0, 0}});
  SPPolyline corner = polyline({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}});
  std::vector<Row> rows = {
      {"one line, butt caps", {line}, BUTT, 4, 6},
      // Two half-disc fans of 22 vertices and 20 triangles each.
      {"one line, round caps", {line}, ROUND, 48, 126},
      {"square caps look like butt caps", {line}, SQUARE, 4, 6},
      // Two quads and the two joint triangles between them.
      {"right angle", {corner}, BUTT, 8, 18},
      {"repeated points add nothing and keep the joint",
       {polyline({{0, 0, 0}, {0, 0, 0}, {100, 0, 0}, {100, 0, 0}, {100, 100, 0}, {100, 100, 0}})}, BUTT, 8, 18},
      {"points that all coincide add nothing", {polyline({{5, 5, 0}, {5, 5, 0}, {5, 5, 0}})}, BUTT, 0, 0},
      {"a zero-length line gets no round caps", {polyline({{5, 5, 0}, {5, 5, 0}})}, ROUND, 0, 0},
      {"a single point is skipped", {polyline({{5, 5, 0}})}, ROUND, 0, 0},
      // Four sides, three joints: none where the last side meets the first.
      {"open rectangle outline",
       {polyline({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}, {0, 0, 0}})}, BUTT, 16, 42},
      {"two lines are stroked independently", {line, corner}, ROUND, 4 + 8 + 4 * 22, 6 + 18 + 4 * 60},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    TessellationData data = stroke(row.lines, row.cap, 10);
    EXPECT_EQ(data.getVertexCount(), row.vertices);
    EXPECT_EQ(data.getIndexCount(), row.indices);
    coverage::trianglesOf(data);
  }
}

TEST(StrokeTest, QuadsJointsAndCapsCoverTheLine) {
  // A right angle of width 10: the quads cover the line's width, the joint
  // bevels the outer corner, a round cap rounds the far end.
  TessellationData data = stroke({polyline({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}})}, ROUND, 10);
  expectCoverage(data, {
                           {50, 4, 1},       // inside the first quad
                           {50, 6, 0},       // beyond its half width
                           {102, -2, 1},     // the bevel of the outer corner
                           {104, -4, 0},     // beyond the bevel
                           {100, 103, 1},    // the round cap at the end
                           {-3, 0, 1},       // the round cap at the start
                           {-6, 0, 0},
                       });
}

TEST(StrokeTest, OverlapFlagMarksStrokesThatCoverPointsTwice) {
  struct Row {
    const char* label;
    Polylines lines;
    bool overlapping;
  };
  std::vector<Row> rows = {
      {"one quad and its caps", {polyline({{0, 0, 0}, {100, 0, 0}})}, false},
      {"joint over two quads", {polyline({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}})}, true},
      {"crossing lines", {polyline({{0, 0, 0}, {100, 100, 0}}), polyline({{100, 0, 0}, {0, 100, 0}})}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    TessellationData data = stroke(row.lines, ROUND, 10);
    ASSERT_EQ(data.getBatches().size(), 1u);
    EXPECT_EQ(data.getBatches()[0].overlapping, row.overlapping);
  }
  // On the inner side of the turn the joint lies over both quads: the
  // reason the renderer must blend such a coat once per pixel.
  TessellationData turn = stroke(rows[1].lines, BUTT, 10);
  EXPECT_EQ(coverage::coverCount(coverage::trianglesOf(turn), 99.01f, 3.02f), 3);
}

TEST(StrokeTest, CapsOnlyAtTheEndsOfDrawnLines) {
  // addLines: the path's current point from before (-50, -50), then pairs,
  // the first point of each carrying the separator.
  SPPolyline pairs = polyline({{-50, -50, 0}, {0, 0, SEP}, {100, 0, 0}, {0, 50, SEP}, {100, 50, 0}});
  TessellationData data = stroke({pairs}, ROUND, 10);
  EXPECT_EQ(data.getVertexCount(), 2u * (4 + 2 * 22)) << "two lines, each with two caps";
  expectCoverage(data, {
                           {-50, -50, 0},  // the stale current point gets no cap
                           {-25, -25, 0},  // nor a line to the first pair
                           {50, 25, 0},    // the pairs are not joined
                           {-3, 0, 1},     // but each pair has its caps
                           {103, 0, 1},
                           {-3, 50, 1},
                           {103, 50, 1},
                       });
  EXPECT_TRUE(data.getBatches()[0].overlapping) << "independent lines may cross";

  // A closed sub-path has no caps where it returns to its start.
  SPPolyline closedSquare = polyline({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}, {0, 0, 0}});
  std::vector<bool> closed = {true};
  TessellationData square = stroke({closedSquare}, ROUND, 10, &closed);
  EXPECT_EQ(square.getVertexCount(), 16u);
  EXPECT_EQ(square.getIndexCount(), 42u);

  // Caps turn the way of the first and last drawn segment, even after
  // repeated points.
  TessellationData repeated = stroke({polyline({{0, 0, 0}, {0, 0, 0}, {100, 0, 0}, {100, 0, 0}})}, ROUND, 10);
  expectCoverage(repeated, {{-3, 0, 1}, {103, 0, 1}, {0, 6, 0}});
}

TEST(StrokeTest, LongPolylineIsSplitIntoBatchesWithoutLosingJoints) {
  // 20000 segments of a zigzag: 80000 quad vertices.
  SPPolyline zigzag = std::make_shared<Polyline>();
  for (int i = 0; i <= 20000; ++i) zigzag->push_back(Point3D(i * 10.0f, (i % 2) * 10.0f, 0));
  TessellationData data = stroke({zigzag}, BUTT, 2);
  ASSERT_GE(data.getBatches().size(), 2u);
  for (const auto& batch : data.getBatches()) EXPECT_TRUE(batch.overlapping);
  EXPECT_EQ(data.getIndexCount(), 20000u * 6 + 19999u * 6);
  // The outer bevel of every corner, those next to a batch boundary
  // included. Triangles are binned by the corners they reach, so that each
  // sample is tested against its neighbours only.
  std::vector<std::vector<coverage::Triangle>> bins(20002);
  for (const coverage::Triangle& t : coverage::trianglesOf(data)) {
    float low = std::min({t.a.x, t.b.x, t.c.x});
    float high = std::max({t.a.x, t.b.x, t.c.x});
    for (int bin = std::max(0, static_cast<int>(std::floor(low / 10))); bin <= static_cast<int>(high / 10) && bin < 20002;
         ++bin) {
      bins[bin].push_back(t);
    }
  }
  int uncovered = 0;
  for (int i = 1; i < 20000; ++i) {
    // Half a line width outside corner i, on the bisector of the turn:
    // beyond the ends of both quads, inside the bevel between them.
    float y = (i % 2) ? 10.5f : -0.5f;
    if (coverage::coverCount(bins[i], i * 10.0f + 0.013f, y) == 0) ++uncovered;
  }
  EXPECT_EQ(uncovered, 0);
}

TEST(StrokeTest, MalformedInputIsRefused) {
  SPPolyline line = polyline({{0, 0, 0}, {100, 0, 0}});
  EXPECT_TRUE(stroke({line}, ROUND, NaN).isEmpty());
  EXPECT_TRUE(stroke({line}, ROUND, std::numeric_limits<float>::infinity()).isEmpty());
  EXPECT_TRUE(stroke({line}, ROUND, 0).isEmpty());
  EXPECT_TRUE(stroke({line}, ROUND, -4).isEmpty());

  TessellationData data = stroke({polyline({{0, 0, 0}, {NaN, 5, 0}, {100, 0, 0}}), line}, BUTT, 10);
  EXPECT_EQ(data.getVertexCount(), 4u) << "only the finite line is stroked";
  for (const Point2D& v : data.getVertices()) EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
}

}  // namespace
}  // namespace path
}  // namespace tarvo
