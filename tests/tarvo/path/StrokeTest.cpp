#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <memory>
#include <vector>

#include "path/TriangleCoverage.h"
#include "tarvo/path/ArcSegment.h"
#include "tarvo/path/Path.h"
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
const int MITER = Tessellator::LINE_JOIN_MITER;
const int ROUND_JOIN = Tessellator::LINE_JOIN_ROUND;
const int BEVEL = Tessellator::LINE_JOIN_BEVEL;

SPPolyline polyline(std::initializer_list<Point3D> points) { return std::make_shared<Polyline>(points); }

TessellationData stroke(const Polylines& lines, int cap, float width, int join = BEVEL,
                        const std::vector<bool>* closed = nullptr, float miterLimit = 10) {
  TessellationData data;
  Tessellator::getInstance().tessellateStroke(lines, data, cap, join, nullptr, width, miterLimit, closed);
  return data;
}

TEST(StrokeTest, VertexAndIndexCounts) {
  struct Row {
    const char* label;
    Polylines lines;
    int cap;
    int join;
    uint32_t vertices;
    uint32_t indices;
  };
  SPPolyline line = polyline({{0, 0, 0}, {100, 0, 0}});
  SPPolyline corner = polyline({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}});
  SPPolyline straight = polyline({{0, 0, 0}, {50, 0, 0}, {100, 0, 0}});
  std::vector<Row> rows = {
      {"one line, butt caps", {line}, BUTT, MITER, 4, 6},
      // Two half-disc fans of 22 vertices and 20 triangles each.
      {"one line, round caps", {line}, ROUND, MITER, 48, 126},
      // A quad of its own at each end.
      {"one line, square caps", {line}, SQUARE, MITER, 12, 18},
      // Two quads, the corner point and the bevel triangle on the outer side.
      {"right angle, bevel", {corner}, BUTT, BEVEL, 9, 15},
      // The bevel and the triangle out to the tip.
      {"right angle, miter", {corner}, BUTT, MITER, 10, 18},
      // The bevel and a fan of 10 steps per quarter turn from the outer
      // corner of the first quad: 9 arc points, 9 triangles.
      {"right angle, round", {corner}, BUTT, ROUND_JOIN, 18, 42},
      {"a straight joint needs no more than the bevel", {straight}, BUTT, MITER, 9, 15},
      {"an unknown join bevels", {corner}, BUTT, 7, 9, 15},
      {"repeated points add nothing and keep the joint",
       {polyline({{0, 0, 0}, {0, 0, 0}, {100, 0, 0}, {100, 0, 0}, {100, 100, 0}, {100, 100, 0}})}, BUTT, BEVEL, 9,
       15},
      {"points that all coincide add nothing", {polyline({{5, 5, 0}, {5, 5, 0}, {5, 5, 0}})}, BUTT, MITER, 0, 0},
      {"a zero-length line gets no round caps", {polyline({{5, 5, 0}, {5, 5, 0}})}, ROUND, MITER, 0, 0},
      {"a single point is skipped", {polyline({{5, 5, 0}})}, ROUND, MITER, 0, 0},
      // Four sides, three joints: an open line is not joined where its last
      // side meets the first.
      {"open rectangle outline",
       {polyline({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}, {0, 0, 0}})}, BUTT, BEVEL, 19, 33},
      {"two lines are stroked independently", {line, corner}, ROUND, BEVEL, 4 + 9 + 4 * 22, 6 + 15 + 4 * 60},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    TessellationData data = stroke(row.lines, row.cap, 10, row.join);
    EXPECT_EQ(data.getVertexCount(), row.vertices);
    EXPECT_EQ(data.getIndexCount(), row.indices);
    coverage::trianglesOf(data);
  }
}

TEST(StrokeTest, QuadsJointsAndCapsCoverTheLine) {
  // A right angle of width 10: the quads cover the line's width, the joint
  // bevels the outer corner, a round cap rounds the far end.
  TessellationData data = stroke({polyline({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}})}, ROUND, 10, BEVEL);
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
    int join;
    bool closed;
    bool overlapping;
  };
  SPPolyline square = polyline({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}, {0, 0, 0}});
  std::vector<Row> rows = {
      {"one quad and its caps", {polyline({{0, 0, 0}, {100, 0, 0}})}, MITER, false, false},
      {"joint over two quads", {polyline({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}})}, BEVEL, false, true},
      {"miter joint over two quads", {polyline({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}})}, MITER, false, true},
      {"crossing lines", {polyline({{0, 0, 0}, {100, 100, 0}}), polyline({{100, 0, 0}, {0, 100, 0}})}, BEVEL, false,
       true},
      // The closing joint lies over the first and the last quad.
      {"closed square, miter", {square}, MITER, true, true},
      {"closed square, round", {square}, ROUND_JOIN, true, true},
      {"closed square, bevel", {square}, BEVEL, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    std::vector<bool> closed = {row.closed};
    TessellationData data = stroke(row.lines, ROUND, 10, row.join, &closed);
    ASSERT_EQ(data.getBatches().size(), 1u);
    EXPECT_EQ(data.getBatches()[0].overlapping, row.overlapping);
  }
  // On the inner side of the turn the two quads overlap (the joint stays on
  // the outer side): the reason the renderer must blend such a coat once
  // per pixel.
  TessellationData turn = stroke(rows[1].lines, BUTT, 10);
  EXPECT_EQ(coverage::coverCount(coverage::trianglesOf(turn), 99.01f, 3.02f), 2);
}

TEST(StrokeTest, EachCapCoversItsOwnShapeBeyondTheEnds) {
  // A line from (0, 0) to (100, 0), 10 wide; beyond its ends: the butt cap
  // stops, the square cap goes on by 5 to square corners, the round cap by
  // 5 along a half disc.
  struct Row {
    const char* label;
    int cap;
    std::vector<Sample> samples;
    float reach;
  } rows[] = {
      {"butt", BUTT, {{-1, 0, 0}, {101, 0, 0}, {50, 4, 1}}, 5},
      {"square", SQUARE, {{-4.5f, 0, 1}, {-4.5f, 4.5f, 1}, {104.5f, -4.5f, 1}, {-5.5f, 0, 0}, {50, 4, 1}}, 7.07f},
      {"round", ROUND, {{-4.5f, 0, 1}, {-4.5f, 4.5f, 0}, {104.5f, 0, 1}, {-5.5f, 0, 0}}, 5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    TessellationData data;
    const float reach = Tessellator::getInstance().tessellateStroke({polyline({{0, 0, 0}, {100, 0, 0}})}, data,
                                                                    row.cap, BEVEL, nullptr, 10, 10, nullptr);
    expectCoverage(data, row.samples);
    EXPECT_NEAR(row.reach, reach, 0.01f);
    EXPECT_FALSE(data.getBatches()[0].overlapping) << "caps only touch their line";
  }
}

// The flat caps of a stroked arc stand along its radii at the end angles:
// they used to stand square to the first and last chord of the flattened
// arc, tilted by half a step, so that one corner of each cap reached past
// the end angle and the other fell short of it. A quarter of a circle of
// radius 50 around the origin, clockwise from (50, 0) to (0, 50), 40 wide:
// the flattening takes 8 points, a step of pi / 16, which tilted the caps'
// corners by about two pixels.
TEST(StrokeTest, FlatCapsOfAnArcStandAlongItsRadii) {
  ArcSegment arc(0, 0, 50, 0, static_cast<float>(M_PI / 2), true);
  SPPolyline points = std::make_shared<Polyline>();
  arc.flatten(*points, 20);
  ASSERT_EQ(points->size(), 8u);
  points->push_back(arc.getEndPoint());
  struct Row {
    const char* label;
    int cap;
    // How far the cap reaches beyond the end along the arc's tangent.
    float reach;
  } rows[] = {{"butt", BUTT, 0}, {"square", SQUARE, 20}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const std::vector<coverage::Triangle> triangles = coverage::trianglesOf(stroke({points}, row.cap, 40));
    // Across the whole width, just short of the inner and outer edge.
    for (float across : {-19.5f, -10.0f, 0.0f, 10.0f, 19.5f}) {
      SCOPED_TRACE(across);
      const float beyond = row.reach + 0.15f;
      const float within = row.reach - 0.15f;
      // The start, (50, 0): the arc leaves it downwards, its cap points up.
      EXPECT_EQ(coverage::coverCount(triangles, 50 + across, -beyond), 0) << "beyond the start";
      EXPECT_GT(coverage::coverCount(triangles, 50 + across, -within), 0) << "short of the start";
      // The end, (0, 50): the arc reaches it going left.
      EXPECT_EQ(coverage::coverCount(triangles, -beyond, 50 + across), 0) << "beyond the end";
      EXPECT_GT(coverage::coverCount(triangles, -within, 50 + across), 0) << "short of the end";
    }
  }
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

  // A closed sub-path has no caps where it returns to its start, but a
  // fourth joint: its corner point and the four quad corners added again,
  // and its bevel triangle.
  SPPolyline closedSquare = polyline({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}, {0, 0, 0}});
  std::vector<bool> closed = {true};
  TessellationData square = stroke({closedSquare}, ROUND, 10, BEVEL, &closed);
  EXPECT_EQ(square.getVertexCount(), 24u);
  EXPECT_EQ(square.getIndexCount(), 36u);
  // Split by a separator, it is a set of open lines, each with its caps.
  SPPolyline splitSquare = polyline({{0, 0, 0}, {100, 0, 0}, {100, 100, SEP}, {0, 100, 0}, {0, 0, 0}});
  EXPECT_EQ(stroke({splitSquare}, ROUND, 10, BEVEL, &closed).getVertexCount(), 4u + 9u + 4 * 22u);

  // Caps turn the way of the first and last drawn segment, even after
  // repeated points.
  TessellationData repeated = stroke({polyline({{0, 0, 0}, {0, 0, 0}, {100, 0, 0}, {100, 0, 0}})}, ROUND, 10);
  expectCoverage(repeated, {{-3, 0, 1}, {103, 0, 1}, {0, 6, 0}});
}

TEST(StrokeTest, LongPolylineIsSplitIntoBatchesWithoutLosingJoints) {
  // 20000 segments of a zigzag: 80000 quad vertices; right-angled turns.
  SPPolyline zigzag = std::make_shared<Polyline>();
  for (int i = 0; i <= 20000; ++i) zigzag->push_back(Point3D(i * 10.0f, (i % 2) * 10.0f, 0));
  struct Row {
    const char* label;
    int join;
    uint32_t jointIndices;
    // Outside each corner, on the bisector of the turn, past the ends of
    // both quads: the bevel covers 0.5 (its chord lies r cos 45 deg = 0.71
    // out), the miter up to its tip at r / cos 45 deg = 1.41.
    float covered;
    float uncovered;
  };
  std::vector<Row> rows = {
      {"bevel", BEVEL, 3, 0.5f, 1.2f},
      {"miter", MITER, 6, 1.2f, 1.6f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    TessellationData data = stroke({zigzag}, BUTT, 2, row.join);
    ASSERT_GE(data.getBatches().size(), 2u);
    for (const auto& batch : data.getBatches()) EXPECT_TRUE(batch.overlapping);
    EXPECT_EQ(data.getIndexCount(), 20000u * 6 + 19999u * row.jointIndices);
    // Every corner, those next to a batch boundary included. Triangles are
    // binned by the corners they reach, so that each sample is tested
    // against its neighbours only.
    std::vector<std::vector<coverage::Triangle>> bins(20002);
    for (const coverage::Triangle& t : coverage::trianglesOf(data)) {
      float low = std::min({t.a.x, t.b.x, t.c.x});
      float high = std::max({t.a.x, t.b.x, t.c.x});
      for (int bin = std::max(0, static_cast<int>(std::floor(low / 10)));
           bin <= static_cast<int>(high / 10) && bin < 20002; ++bin) {
        bins[bin].push_back(t);
      }
    }
    int missing = 0;
    int extra = 0;
    for (int i = 1; i < 20000; ++i) {
      float out = (i % 2) ? 1.0f : -1.0f;
      float edge = (i % 2) ? 10.0f : 0.0f;
      if (coverage::coverCount(bins[i], i * 10.0f + 0.013f, edge + out * row.covered) != 1) ++missing;
      if (coverage::coverCount(bins[i], i * 10.0f + 0.013f, edge + out * row.uncovered) != 0) ++extra;
    }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(extra, 0);
  }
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

// A corner of a stroked outline: the points before, at and after it.
struct Corner {
  Point2D before;
  Point2D at;
  Point2D after;
};

// Samples on the outer bisector of a corner stroked with r = width / 2. With
// t the angle the line turns by, the bevel's chord lies r cos(t / 2) out, a
// round join reaches r, a miter r / cos(t / 2). One sample inside each band
// and one beyond the tip; each band is covered by exactly one triangle of
// the joint (the quads end at the corner), and nothing else may cover it: a
// cap there would add a second triangle.
std::vector<Sample> cornerSamples(const Corner& c, float r, int join, bool mitred) {
  double ux = c.at.x - c.before.x;
  double uy = c.at.y - c.before.y;
  double u = std::hypot(ux, uy);
  double vx = c.after.x - c.at.x;
  double vy = c.after.y - c.at.y;
  double v = std::hypot(vx, vy);
  double ox = ux / u - vx / v;
  double oy = uy / u - vy / v;
  double o = std::hypot(ox, oy);
  double halfCos = std::sqrt((1 + (ux * vx + uy * vy) / (u * v)) / 2);
  double chord = r * halfCos;
  double tip = r / halfCos;
  bool round = join == Tessellator::LINE_JOIN_ROUND;
  bool miter = join == Tessellator::LINE_JOIN_MITER && mitred;
  std::vector<Sample> samples;
  auto at = [&](double distance, bool covered) {
    samples.push_back(Sample{static_cast<float>(c.at.x + ox / o * distance),
                             static_cast<float>(c.at.y + oy / o * distance), covered ? 1 : 0});
  };
  at(chord / 2, true);
  at((chord + r) / 2, round || miter);
  at((r + tip) / 2, miter);
  at(tip + 0.5, false);
  return samples;
}

TEST(StrokeTest, ClosedOutlinesJoinEveryCornerAndOpenOnesCapTheirEnds) {
  struct Shape {
    const char* label;
    std::function<void(Path&)> build;
    std::vector<Corner> corners;
    // For open outlines: (point before, end point) of each end, which a
    // round cap must cover out to r.
    std::vector<std::pair<Point2D, Point2D>> ends;
  };
  // The corners are listed starting with the one the outline starts at.
  std::vector<Shape> shapes = {
      {"rect",
       [](Path& p) { p.rect(100, 100, 100, 60); },
       {{{100, 160}, {100, 100}, {200, 100}},
        {{100, 100}, {200, 100}, {200, 160}},
        {{200, 100}, {200, 160}, {100, 160}},
        {{200, 160}, {100, 160}, {100, 100}}},
       {}},
      // Starts at a 45-degree corner: its miter reaches 2.6 r out.
      {"triangle closed by closePath",
       [](Path& p) {
         p.moveTo(200, 100);
         p.lineTo(100, 200);
         p.lineTo(100, 100);
         p.closePath();
       },
       {{{100, 100}, {200, 100}, {100, 200}},
        {{200, 100}, {100, 200}, {100, 100}},
        {{100, 200}, {100, 100}, {200, 100}}},
       {}},
      {"polyline drawn back to its start, then closed",
       [](Path& p) {
         p.moveTo(100, 100);
         p.lineTo(200, 100);
         p.lineTo(200, 160);
         p.lineTo(100, 100);
         p.closePath();
       },
       {{{200, 160}, {100, 100}, {200, 100}},
        {{100, 100}, {200, 100}, {200, 160}},
        {{200, 100}, {200, 160}, {100, 100}}},
       {}},
      {"open polyline with the rect's corners",
       [](Path& p) {
         p.moveTo(100, 160);
         p.lineTo(100, 100);
         p.lineTo(200, 100);
         p.lineTo(200, 160);
       },
       {{{100, 160}, {100, 100}, {200, 100}}, {{100, 100}, {200, 100}, {200, 160}}},
       {{{100, 100}, {100, 160}}, {{200, 100}, {200, 160}}}},
  };
  struct Join {
    const char* label;
    int join;
  };
  const std::vector<Join> joins = {{"miter", MITER}, {"round", ROUND_JOIN}, {"bevel", BEVEL}};
  const float width = 8;
  const float r = width / 2;
  for (const Shape& shape : shapes) {
    for (const Join& join : joins) {
      SCOPED_TRACE(std::string(shape.label) + ", " + join.label);
      Path path;
      shape.build(path);
      // Round caps, so that a cap drawn on a closed outline shows.
      const SPTessellationData& data = path.getStrokeTessellation(ROUND, join.join, nullptr, width, 10);
      std::vector<Sample> samples;
      for (const Corner& corner : shape.corners) {
        std::vector<Sample> more = cornerSamples(corner, r, join.join, true);
        samples.insert(samples.end(), more.begin(), more.end());
      }
      for (const auto& end : shape.ends) {
        float dx = end.second.x - end.first.x;
        float dy = end.second.y - end.first.y;
        float d = std::hypot(dx, dy);
        samples.push_back(Sample{end.second.x + dx / d * r * 0.9f, end.second.y + dy / d * r * 0.9f, 1});
        samples.push_back(Sample{end.second.x + dx / d * (r + 0.5f), end.second.y + dy / d * (r + 0.5f), 0});
      }
      expectCoverage(*data, samples);
      EXPECT_TRUE(data->getBatches().back().overlapping);
    }
  }
}

TEST(StrokeTest, MiterLimitBoundsTheTip) {
  // The tip of a turn by t lies r / cos(t / 2) from the corner: 1.414 r for
  // a right angle, 2.613 r for a turn of 135 degrees (a 45-degree corner).
  struct Row {
    const char* label;
    float limit;
    bool rightAngleMitred;
    bool sharpMitred;
  };
  std::vector<Row> rows = {
      {"default limit", 10, true, true},
      {"between the two ratios", 2, true, false},
      {"just above a right angle's ratio", 1.42f, true, false},
      {"just below it", 1.41f, false, false},
      {"a limit below 1 bevels every turn", 0.5f, false, false},
      {"a negative limit bevels every turn", -10, false, false},
      {"NaN bevels every turn", NaN, false, false},
      {"an infinite limit mitres every turn", std::numeric_limits<float>::infinity(), true, true},
  };
  const Corner rightAngle = {{0, 0}, {100, 0}, {100, 100}};
  const Corner sharp = {{100, 100}, {200, 100}, {100, 200}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    TessellationData data = stroke({polyline({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}}),
                                    polyline({{100, 100, 0}, {200, 100, 0}, {100, 200, 0}})},
                                   BUTT, 8, MITER, nullptr, row.limit);
    std::vector<Sample> samples = cornerSamples(rightAngle, 4, MITER, row.rightAngleMitred);
    std::vector<Sample> more = cornerSamples(sharp, 4, MITER, row.sharpMitred);
    samples.insert(samples.end(), more.begin(), more.end());
    expectCoverage(data, samples);
  }
}

TEST(StrokeTest, ReversalsAndStraightJointsStayFinite) {
  // The line turns back on itself: a miter would reach infinity, so even an
  // infinite limit bevels; a round join draws the half disc beyond the turn.
  SPPolyline back = polyline({{0, 0, 0}, {100, 0, 0}, {0, 0, 0}});
  SPPolyline straight = polyline({{0, 0, 0}, {50, 0, 0}, {100, 0, 0}});
  struct Row {
    const char* label;
    SPPolyline line;
    int join;
    std::vector<Sample> samples;
  };
  std::vector<Row> rows = {
      {"reversal, miter", back, MITER, {{101, 0, 0}, {103, 3, 0}}},
      {"reversal, bevel", back, BEVEL, {{101, 0, 0}}},
      {"reversal, round", back, ROUND_JOIN, {{103, 0, 1}, {102, 3, 1}, {102, -3, 1}, {104.5f, 0, 0}}},
      {"straight, miter", straight, MITER, {{50, 3, 1}, {50, 4.5f, 0}, {50, -4.5f, 0}}},
      {"straight, round", straight, ROUND_JOIN, {{50, 3, 1}, {50, 4.5f, 0}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    TessellationData data = stroke({row.line}, BUTT, 8, row.join, nullptr, std::numeric_limits<float>::infinity());
    for (const Point2D& v : data.getVertices()) EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
    expectCoverage(data, row.samples);
  }
}

// A curve as a function of t in [0, 1]: its point and its unit normal.
typedef std::function<void(double, double[2], double[2])> CurveAt;

CurveAt arcAt(double cx, double cy, double radius, double start, double sweep) {
  return [=](double t, double point[2], double normal[2]) {
    const double angle = start + t * sweep;
    normal[0] = std::cos(angle);
    normal[1] = std::sin(angle);
    point[0] = cx + radius * normal[0];
    point[1] = cy + radius * normal[1];
  };
}

// Control points p[0..degree]; the normal is the tangent turned a quarter
// (not finite where the tangent vanishes, at a cusp).
CurveAt bezierAt(std::vector<Point2D> p) {
  return [p](double t, double point[2], double normal[2]) {
    const double u = 1 - t;
    double x, y, dx, dy;
    if (p.size() == 3) {
      x = u * u * p[0].x + 2 * u * t * p[1].x + t * t * p[2].x;
      y = u * u * p[0].y + 2 * u * t * p[1].y + t * t * p[2].y;
      dx = u * (p[1].x - p[0].x) + t * (p[2].x - p[1].x);
      dy = u * (p[1].y - p[0].y) + t * (p[2].y - p[1].y);
    } else {
      x = u * u * u * p[0].x + 3 * u * u * t * p[1].x + 3 * u * t * t * p[2].x + t * t * t * p[3].x;
      y = u * u * u * p[0].y + 3 * u * u * t * p[1].y + 3 * u * t * t * p[2].y + t * t * t * p[3].y;
      dx = u * u * (p[1].x - p[0].x) + 2 * u * t * (p[2].x - p[1].x) + t * t * (p[3].x - p[2].x);
      dy = u * u * (p[1].y - p[0].y) + 2 * u * t * (p[2].y - p[1].y) + t * t * (p[3].y - p[2].y);
    }
    const double length = std::hypot(dx, dy);
    point[0] = x;
    point[1] = y;
    normal[0] = dy / length;
    normal[1] = -dx / length;
  };
}

// The stroke of a curve is the line's width swept along it: every point r
// from the curve square to it, on either side, is stroked. A line much
// wider than a curve is tight passes beyond the curve's centre, and there
// the stroker closes each point between two chords with one bevel: with
// the chords of the curve alone (a sixteenth of a turn on an arc of radius
// 4, 53 degrees at the tip of a quadratic of radius 1) a line 100 wide fell
// a pixel short of the swept edge, one 80 wide 4 pixels. Now the chords
// turn little enough for the width: the swept segments are covered to
// within half a pixel of their ends, and the outer edge stays within a
// pixel of the swept edge. Curves as drawn at a scale keep the same
// margins on the screen.
TEST(StrokeTest, WideStrokeOfATightCurveCoversTheSweptLine) {
  struct Row {
    const char* label;
    // Builds the path in its own units.
    std::function<void(Path&)> build;
    // The curve's point and its unit normal at parameter t in [0, 1].
    CurveAt at;
    float width;
    float scale;
  };
  const std::vector<Row> rows = {
      {"three quarters of a circle of radius 4, 100 wide",
       [](Path& path) { path.arc(true, 100, 100, 4, 0, static_cast<float>(1.5 * M_PI)); },
       arcAt(100, 100, 4, 0, 1.5 * M_PI), 100, 1},
      {"a circle of radius 3, 30 wide",
       [](Path& path) { path.arc(true, 100, 100, 3, 0.3f, 5.5f); }, arcAt(100, 100, 3, 0.3, 5.2), 30, 1},
      {"a quadratic with a tip of radius 1, 80 wide",
       [](Path& path) {
         path.moveTo(60, 290);
         path.quadraticCurveTo(160, 300, 60, 310);
       },
       bezierAt({Point2D(60, 290), Point2D(160, 300), Point2D(60, 310)}), 80, 1},
      {"a cubic bent tight, 60 wide",
       [](Path& path) {
         path.moveTo(240, 250);
         path.bezierCurveTo(380, 240, 380, 260, 240, 262);
       },
       bezierAt({Point2D(240, 250), Point2D(380, 240), Point2D(380, 260), Point2D(240, 262)}), 60, 1},
      {"the quadratic at a tenth of the size, drawn 10 times as large",
       [](Path& path) {
         path.moveTo(6, 29);
         path.quadraticCurveTo(16, 30, 6, 31);
       },
       bezierAt({Point2D(6, 29), Point2D(16, 30), Point2D(6, 31)}), 8, 10},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Path path;
    path.setFlatteningScale(row.scale);
    row.build(path);
    const std::vector<coverage::Triangle> triangles =
        coverage::trianglesOf(*path.getStrokeTessellation(BUTT, MITER, nullptr, row.width));
    const double r = row.width / 2;
    // Half a pixel and a pixel on the screen, in the path's units. The
    // samples keep off the centre line, where the triangles meet.
    const double half = 0.5 / row.scale;
    const double pixel = 1 / row.scale;
    int shortfalls = 0;
    int beyond = 0;
    // Samples keep off the curve's flattened points too, on whose normals
    // the triangles meet.
    for (int i = 1; i < 400 && shortfalls + beyond < 5; ++i) {
      double point[2];
      double normal[2];
      row.at((i + 0.37) / 400.0, point, normal);
      for (double across : {r - half, r - 4 * half, r / 2, 0.3 * half, -r / 2, -(r - 4 * half), -(r - half)}) {
        const float x = static_cast<float>(point[0] + across * normal[0]);
        const float y = static_cast<float>(point[1] + across * normal[1]);
        if (coverage::coverCount(triangles, x, y) == 0) {
          ADD_FAILURE() << "not stroked: " << across << " across at t = " << (i + 0.37) / 400.0 << ", (" << x << ", " << y
                        << ")";
          ++shortfalls;
        }
      }
    }
    // Beyond the outer edge: the side the curve bends away from, where
    // nothing else of the sweep reaches.
    for (int i = 1; i < 400 && beyond < 5; ++i) {
      double point[2];
      double normal[2];
      double ahead[2];
      double behind[2];
      double unused[2];
      row.at(i / 400.0, point, normal);
      row.at(i / 400.0 + 1e-3, ahead, unused);
      row.at(i / 400.0 - 1e-3, behind, unused);
      // The curve bends towards ahead + behind - 2 point.
      const double bend = (ahead[0] + behind[0] - 2 * point[0]) * normal[0] +
                          (ahead[1] + behind[1] - 2 * point[1]) * normal[1];
      const double outward = bend > 0 ? -1 : 1;
      const float x = static_cast<float>(point[0] + outward * (r + pixel) * normal[0]);
      const float y = static_cast<float>(point[1] + outward * (r + pixel) * normal[1]);
      if (coverage::coverCount(triangles, x, y) != 0) {
        ADD_FAILURE() << "stroked a pixel beyond the outer edge at t = " << i / 400.0 << ", (" << x << ", " << y
                      << ")";
        ++beyond;
      }
    }
  }
}

// A butt-capped line wider than its arc's diameter sweeps the arc's sector
// out to the outer edge and, through the centre, the opposite sector out to
// r - radius; the two sectors beside them stay empty, up to the normals at
// the arc's ends (the canvas conformance case strokes a quarter circle 200
// wide round a corner of the canvas and expects the canvas untouched).
// Points within half a pixel of the end normals or of the edges are left
// out; the grid covers the stroke's box.
TEST(StrokeTest, ALineWiderThanItsArcsDiameterSweepsTwoSectorsThroughTheCentre) {
  struct Row {
    const char* label;
    float radius;
    float width;
    double start;
    // Signed: positive turns the way angles grow.
    double sweep;
    float scale;
  };
  const std::vector<Row> rows = {
      {"a quarter turn back, radius 25, 200 wide", 25, 200, 0, -M_PI / 2, 1},
      {"a quarter turn, radius 10, 60 wide", 10, 60, 0, M_PI / 2, 1},
      {"a third of a turn, radius 8, 40 wide", 8, 40, 0.3, 2 * M_PI / 3, 1},
      {"an eighth, radius 30, 100 wide", 30, 100, 1, -M_PI / 4, 1},
      {"just wider than the diameter", 20, 42, 0, M_PI / 2, 1},
      {"drawn 4 times as large", 2.5f, 20, 2, -M_PI / 2, 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Path path;
    path.setFlatteningScale(row.scale);
    path.arc(row.sweep > 0, 0, 0, row.radius, static_cast<float>(row.start),
             static_cast<float>(row.start + row.sweep));
    const std::vector<coverage::Triangle> triangles =
        coverage::trianglesOf(*path.getStrokeTessellation(BUTT, MITER, nullptr, row.width));
    const double r = row.width / 2;
    const double margin = 0.5 / row.scale;
    const double turn = row.sweep > 0 ? 1 : -1;
    const double u0[2] = {std::cos(row.start), std::sin(row.start)};
    const double u1[2] = {std::cos(row.start + row.sweep), std::sin(row.start + row.sweep)};
    // How far along the sweep the direction angle lies, in [0, 2 pi).
    const auto along = [&](double angle) {
      const double d = std::fmod(turn * (angle - row.start), 2 * M_PI);
      return d < 0 ? d + 2 * M_PI : d;
    };
    int wrong = 0;
    const double extent = row.radius + r + 1;
    const double step = extent / 100;
    for (double y = -extent + 0.37 * step; y < extent && wrong < 5; y += step) {
      for (double x = -extent + 0.61 * step; x < extent && wrong < 5; x += step) {
        if (std::fabs(x * u0[1] - y * u0[0]) < margin || std::fabs(x * u1[1] - y * u1[0]) < margin) continue;
        const double distance = std::hypot(x, y);
        const double angle = std::atan2(y, x);
        const bool inSector = along(angle) <= std::fabs(row.sweep);
        const bool inOpposite = along(angle + M_PI) <= std::fabs(row.sweep);
        const int covers = coverage::coverCount(triangles, static_cast<float>(x), static_cast<float>(y));
        if (!inSector && !inOpposite && covers != 0) {
          ADD_FAILURE() << "stroked beside the sectors: (" << x << ", " << y << ")";
          ++wrong;
        }
        const bool within = inSector ? distance < row.radius + r - margin : distance < r - row.radius - margin;
        if ((inSector || inOpposite) && within && covers == 0) {
          ADD_FAILURE() << "not stroked: (" << x << ", " << y << ")";
          ++wrong;
        }
      }
    }
  }
}

// Checks a curve's stroke against the line of half width r swept along it,
// in the curve's units, where a pixel on the screen is at most pixel long:
// points up to r - half a pixel across the curve are covered, and a point
// that is covered lies within r + 0.3 pixel of the curve (the chords lie up
// to a quarter pixel inside the curve, and shared corners stand as far
// beyond the round joins). Samples are taken between the curve's points, not
// on the edges where quads meet. Distances to the
// curve are measured on 2000 of its points, so that near a cusp or
// beyond the centre of a tight bend, where other parts of the line reach,
// a point counts as beyond the stroke only when no part of the curve is
// within r of it.
void expectSweptLine(const std::vector<coverage::Triangle>& triangles, const CurveAt& at, double r, double pixel) {
  std::vector<std::pair<double, double>> curve;
  for (int i = 0; i <= 2000; ++i) {
    double point[2];
    double normal[2];
    at(i / 2000.0, point, normal);
    curve.emplace_back(point[0], point[1]);
  }
  const auto distanceToCurve = [&curve](double x, double y) {
    double best = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i + 1 < curve.size(); ++i) {
      const double ax = curve[i].first, ay = curve[i].second;
      const double dx = curve[i + 1].first - ax, dy = curve[i + 1].second - ay;
      const double lengths = dx * dx + dy * dy;
      const double t = lengths > 0 ? std::min(1.0, std::max(0.0, ((x - ax) * dx + (y - ay) * dy) / lengths)) : 0;
      best = std::min(best, std::hypot(x - ax - t * dx, y - ay - t * dy));
    }
    return best;
  };
  const double half = pixel / 2;
  int shortfalls = 0;
  int beyond = 0;
  for (int i = 0; i < 400 && shortfalls + beyond < 5; ++i) {
    const double t = (i + 0.37) / 400;
    double point[2];
    double normal[2];
    at(t, point, normal);
    if (!std::isfinite(normal[0]) || !std::isfinite(normal[1])) continue;
    for (double across : {r - half, r / 2, 0.3 * half, -r / 2, -(r - half)}) {
      const float x = static_cast<float>(point[0] + across * normal[0]);
      const float y = static_cast<float>(point[1] + across * normal[1]);
      if (coverage::coverCount(triangles, x, y) == 0) {
        ADD_FAILURE() << "not stroked: " << across << " across at t = " << t << ", (" << x << ", " << y << ")";
        ++shortfalls;
      }
    }
    for (double out : {0.35, 1.0, 3.0}) {
      for (double side : {-1.0, 1.0}) {
        const double across = side * (r + out * pixel);
        const float x = static_cast<float>(point[0] + across * normal[0]);
        const float y = static_cast<float>(point[1] + across * normal[1]);
        if (coverage::coverCount(triangles, x, y) == 0) continue;
        const double distance = distanceToCurve(x, y);
        if (distance > r + 0.3 * pixel) {
          ADD_FAILURE() << "stroked " << (distance - r) / pixel << " pixel beyond the swept line at t = " << t << ", ("
                        << x << ", " << y << ")";
          ++beyond;
        }
      }
    }
  }
}

// Inside a smooth curve whose chords are long against the width, the quads
// of two chords share their corners where their offset edges meet, rather
// than being joined: the outer edge then stands at most the flattening's
// deviation (a quarter pixel) beyond the round join. Short chords against
// the width (a line that passes the centre of its bend), cusps and large
// turns keep their joints. Either way the stroke keeps to the swept line,
// on both sides, through inflections, cusps and tight bends, at the sizes
// it is drawn at and under a non-uniform scale.
TEST(StrokeTest, CurvesKeepToTheSweptLineWhereTheirPointsShareCornersAndWhereTheyMustNot) {
  struct Row {
    const char* label;
    std::function<void(Path&)> build;
    CurveAt at;
    float width;
    float scale;
    // The path's matrix: x is stretched by this.
    float stretch;
  };
  const auto quadratic = [](Point2D a, Point2D b, Point2D c) {
    return [=](Path& path) {
      path.moveTo(a.x, a.y);
      path.quadraticCurveTo(b.x, b.y, c.x, c.y);
    };
  };
  const auto cubic = [](Point2D a, Point2D b, Point2D c, Point2D d) {
    return [=](Path& path) {
      path.moveTo(a.x, a.y);
      path.bezierCurveTo(b.x, b.y, c.x, c.y, d.x, d.y);
    };
  };
  const Point2D q0(300, 200), q1(345, 160), q2(320, 240);
  const Point2D s0(100, 300), s1(160, 200), s2(200, 400), s3(260, 300);
  const Point2D c0(100, 100), c1(200, 200), c2(100, 200), c3(200, 100);
  const Point2D t0(60, 290), t1(160, 300), t2(60, 310);
  const std::vector<Row> rows = {
      {"a quadratic, 8 wide", quadratic(q0, q1, q2), bezierAt({q0, q1, q2}), 8, 1, 1},
      {"a quadratic, 1 wide", quadratic(q0, q1, q2), bezierAt({q0, q1, q2}), 1, 1, 1},
      {"an arc of radius 30, 8 wide", [](Path& path) { path.arc(true, 100, 100, 30, 0.5f, 4.0f); },
       arcAt(100, 100, 30, 0.5, 3.5), 8, 1, 1},
      {"an arc of radius 12, 8 wide", [](Path& path) { path.arc(true, 100, 100, 12, 0.5f, 4.0f); },
       arcAt(100, 100, 12, 0.5, 3.5), 8, 1, 1},
      {"an S-shaped cubic, 6 wide", cubic(s0, s1, s2, s3), bezierAt({s0, s1, s2, s3}), 6, 1, 1},
      {"chords about as long as the width: an arc of radius 5, 9 wide",
       [](Path& path) { path.arc(true, 100, 100, 5, 0.5f, 4.0f); }, arcAt(100, 100, 5, 0.5, 3.5), 9, 1, 1},
      {"a line that passes the centre: an arc of radius 4, 10 wide",
       [](Path& path) { path.arc(true, 100, 100, 4, 0.5f, 4.0f); }, arcAt(100, 100, 4, 0.5, 3.5), 10, 1, 1},
      {"a tip of radius 1, 8 wide", quadratic(t0, t1, t2), bezierAt({t0, t1, t2}), 8, 1, 1},
      {"a cubic with a cusp, 4 wide", cubic(c0, c1, c2, c3), bezierAt({c0, c1, c2, c3}), 4, 1, 1},
      {"a cubic with a cusp, 1 wide", cubic(c0, c1, c2, c3), bezierAt({c0, c1, c2, c3}), 1, 1, 1},
      {"the quadratic at a tenth of the size, drawn 10 times as large, 0.6 wide",
       quadratic(Point2D(30, 20), Point2D(34.5f, 16), Point2D(32, 24)),
       bezierAt({Point2D(30, 20), Point2D(34.5f, 16), Point2D(32, 24)}), 0.6f, 10, 1},
      {"the quadratic stretched 3 times along x, 6 wide", quadratic(q0, q1, q2), bezierAt({q0, q1, q2}), 6, 1, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Path path;
    path.setFlatteningScale(row.scale);
    path.setMatrix(std::make_shared<TransformationMatrix>(row.stretch, 0, 0, 1, 0, 0));
    row.build(path);
    // The triangles taken back to the curve's units.
    std::vector<coverage::Triangle> triangles =
        coverage::trianglesOf(*path.getTransformedStrokeTessellation(BUTT, MITER, nullptr, row.width, 10));
    for (coverage::Triangle& t : triangles) {
      for (Point2D* v : {&t.a, &t.b, &t.c}) v->x /= row.stretch;
    }
    // A pixel on the screen is 1 / stretch to 1 long in the curve's units
    // (times 1 / scale): a chord a quarter pixel inside a curve along y is a
    // quarter of the curve's unit inside it.
    expectSweptLine(triangles, row.at, row.width / 2.0, 1.0 / row.scale);
  }
}

// Away from its ends a smooth curve's stroke costs two vertices and two
// triangles a point where its chords share their corners; with a joint at
// every point it cost five vertices and four triangles or more. Closed, a
// circle keeps one joint where it returns to its start.
TEST(StrokeTest, SmoothCurvesStrokeWithTwoVerticesAPoint) {
  struct Row {
    const char* label;
    std::function<void(Path&)> build;
    float width;
    float stretch;
    // Vertices and indices beyond 2 and 6 a chord: the first quad's start
    // corners, and a closing joint.
    uint32_t extraVertices;
    uint32_t extraIndices;
  };
  const std::vector<Row> rows = {
      {"an arc of radius 100, 8 wide", [](Path& path) { path.arc(true, 200, 200, 100, 0, 3); }, 8, 1, 2, 0},
      {"a quadratic, 4 wide",
       [](Path& path) {
         path.moveTo(300, 200);
         path.quadraticCurveTo(345, 160, 320, 240);
       },
       4, 1, 2, 0},
      {"an S-shaped cubic, 6 wide",
       [](Path& path) {
         path.moveTo(100, 300);
         path.bezierCurveTo(160, 200, 200, 400, 260, 300);
       },
       6, 1, 2, 0},
      {"an S-shaped cubic stretched twice along x, 3 wide",
       [](Path& path) {
         path.moveTo(100, 300);
         path.bezierCurveTo(160, 200, 200, 400, 260, 300);
       },
       3, 2, 2, 0},
      // The closing joint: the corner and its start corners again, a bevel
      // on each side and a round fan of one step.
      {"a closed circle of radius 100, 8 wide",
       [](Path& path) {
         path.arc(true, 200, 200, 100, 0, static_cast<float>(2 * M_PI));
         path.closePath();
       },
       8, 1, 7, 12},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Path path;
    path.setMatrix(std::make_shared<TransformationMatrix>(row.stretch, 0, 0, 1, 0, 0));
    row.build(path);
    uint32_t chords = 0;
    for (const SPPolyline& line : *path.getPolylines()) chords += static_cast<uint32_t>(line->size() - 1);
    ASSERT_GT(chords, 10u);
    const TessellationData& stroke = *path.getTransformedStrokeTessellation(BUTT, MITER, nullptr, row.width, 10);
    EXPECT_LE(stroke.getVertexCount(), 2 * chords + row.extraVertices);
    EXPECT_LE(stroke.getIndexCount(), 6 * chords + row.extraIndices);
  }
}

// The stroker's own rule, on polylines marked as flattened curves (points
// on a circle at equal steps; the ends marked too, so that the caps stand
// square to the end chords rather than to a curve's tangent): two chords share their corners when the
// corner stands within the deviation beyond the round join, the turn is 45
// degrees at most and both chords are long against the width, or the line
// is wider than the curve's diameter and folds through its centre; otherwise
// the point keeps its joint. With round caps the stroke is every point
// within r of the polyline: what lies within r - 0.05 is covered, and
// nothing lies beyond r + the corners' reach (0 where the joints stay).
TEST(StrokeTest, CurvePointsShareCornersOnlyWhereTurnWidthAndChordsAllow) {
  struct Row {
    const char* label;
    double radius;
    double stepDegrees;
    int chords;
    float r;
    float deviation;
    bool shares;
    // Wider than the curve's diameter: the quads fold through the centre,
    // each adding the point where its edges cross.
    bool folds;
  };
  const std::vector<Row> rows = {
      // The corner stands r (1 / cos 10 deg - 1) = 0.06 beyond the join.
      {"gentle turns, long chords", 50, 20, 6, 4, 0.25f, true, false},
      // 0.31 beyond the join: more than the deviation allows.
      {"corners beyond the deviation", 50, 44, 4, 4, 0.25f, false, false},
      {"the same turns, a deviation that allows them", 50, 44, 4, 4, 0.5f, true, false},
      // 0.08 beyond the join, but a turn of 60 degrees is no smooth curve.
      {"a thin line turning 60 degrees", 50, 60, 4, 0.5f, 0.25f, false, false},
      // Chords 1.40 long: the inner corners would lie 0.71 back along each,
      // and the line is not wider than the diameter.
      {"short chords against the width", 4.02, 20, 8, 4, 0.25f, false, false},
      // Chords 1.04 long, the line 8 wide on a diameter of 6.
      {"a line wider than the diameter", 3, 20, 8, 4, 0.25f, true, true},
      {"no deviation allowed", 50, 20, 6, 4, 0, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    SPPolyline line = std::make_shared<Polyline>();
    const double step = row.stepDegrees * M_PI / 180;
    for (int i = 0; i <= row.chords; ++i) {
      line->push_back(Point3D(static_cast<float>(100 + row.radius * std::cos(i * step)),
                              static_cast<float>(100 + row.radius * std::sin(i * step)), PathSegment::CURVE_POINT_Z));
    }
    TessellationData data;
    Tessellator::getInstance().tessellateStroke({line}, data, ROUND, ROUND_JOIN, nullptr, 2 * row.r, 10, nullptr,
                                                row.deviation);
    TessellationData joined;
    Tessellator::getInstance().tessellateStroke({line}, joined, ROUND, ROUND_JOIN, nullptr, 2 * row.r, 10, nullptr, 0);
    const uint32_t caps = 2 * (Tessellator::ROUND_CAP_SEGMENTS + 2);
    if (row.folds) {
      EXPECT_GE(data.getVertexCount(), 2 * (row.chords + 1) + caps);
      EXPECT_LE(data.getVertexCount(), 3 * (row.chords + 1) + caps);
    } else if (row.shares) {
      EXPECT_EQ(data.getVertexCount(), 2 * (row.chords + 1) + caps);
    } else {
      EXPECT_EQ(data.getVertexCount(), joined.getVertexCount());
    }
    const double reach = row.shares ? row.r * (1 / std::cos(step / 2) - 1) : 0;
    const std::vector<coverage::Triangle> triangles = coverage::trianglesOf(data);
    const auto distanceToLine = [&line](double x, double y) {
      double best = std::numeric_limits<double>::infinity();
      for (size_t i = 0; i + 1 < line->size(); ++i) {
        const double ax = (*line)[i].x, ay = (*line)[i].y;
        const double dx = (*line)[i + 1].x - ax, dy = (*line)[i + 1].y - ay;
        const double t = std::min(1.0, std::max(0.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)));
        const double ex = x - ax - t * dx, ey = y - ay - t * dy;
        best = std::min(best, ex * ex + ey * ey);
      }
      return std::sqrt(best);
    };
    // The band round the stroke's edge, on a grid over the line's box.
    float low[2] = {line->front().x, line->front().y};
    float high[2] = {low[0], low[1]};
    for (const Point3D& point : *line) {
      low[0] = std::min(low[0], point.x);
      low[1] = std::min(low[1], point.y);
      high[0] = std::max(high[0], point.x);
      high[1] = std::max(high[1], point.y);
    }
    int missing = 0;
    int beyond = 0;
    const double margin = row.r + 1;
    for (double y = low[1] - margin + 0.0371; y < high[1] + margin; y += 0.07) {
      for (double x = low[0] - margin + 0.0173; x < high[0] + margin; x += 0.07) {
        const double distance = distanceToLine(x, y);
        const bool inside = distance <= row.r - 0.05 && distance > row.r - 0.3;
        const bool outside = distance > row.r + reach + 0.02 && distance < row.r + 1;
        if (!inside && !outside) continue;
        const int covers = coverage::coverCount(triangles, static_cast<float>(x), static_cast<float>(y));
        if (inside && covers == 0 && ++missing <= 3) {
          ADD_FAILURE() << "not stroked: (" << x << ", " << y << "), " << distance << " from the line";
        }
        if (outside && covers != 0 && ++beyond <= 3) {
          ADD_FAILURE() << "stroked beyond: (" << x << ", " << y << "), " << distance << " from the line";
        }
      }
    }
  }
}

// A curve of more points than a batch holds: the quads that start a batch
// take their shared corners again, at the same place, so the stroke goes
// on without a gap or a stray index at the boundary.
TEST(StrokeTest, SharedCornersCarryAcrossBatches) {
  // 40000 chords 5 long turning 10 degrees one way and back: 80000
  // vertices, in two batches.
  SPPolyline wave = std::make_shared<Polyline>();
  const double step = 5 * M_PI / 180;
  double x = 0;
  double y = 0;
  for (int i = 0; i <= 40000; ++i) {
    wave->push_back(Point3D(static_cast<float>(x), static_cast<float>(y),
                            i == 0 || i == 40000 ? 0.0f : PathSegment::CURVE_POINT_Z));
    const double heading = i % 2 ? step : -step;
    x += 5 * std::cos(heading);
    y += 5 * std::sin(heading);
  }
  TessellationData data;
  Tessellator::getInstance().tessellateStroke({wave}, data, BUTT, MITER, nullptr, 2, 10, nullptr, 0.25f);
  ASSERT_EQ(data.getBatches().size(), 2u);
  EXPECT_EQ(data.getVertexCount(), 2 * 40001u + 2) << "the first batch's last corners again";
  EXPECT_EQ(data.getIndexCount(), 6 * 40000u);
  // Triangles binned by the points they reach along x.
  const double binWidth = 5 * std::cos(step);
  std::vector<std::vector<coverage::Triangle>> bins(40002);
  for (const coverage::Triangle& t : coverage::trianglesOf(data)) {
    const float low = std::min({t.a.x, t.b.x, t.c.x});
    const float high = std::max({t.a.x, t.b.x, t.c.x});
    for (int bin = std::max(0, static_cast<int>(std::floor(low / binWidth)));
         bin <= static_cast<int>(high / binWidth) && bin < 40002; ++bin) {
      bins[bin].push_back(t);
    }
  }
  int missing = 0;
  int extra = 0;
  for (int i = 1; i < 40000; ++i) {
    // Across each chord's middle, where the offset edges lie r from it.
    const Point3D& a = (*wave)[i];
    const Point3D& b = (*wave)[i + 1];
    const double mx = (static_cast<double>(a.x) + b.x) / 2, my = (static_cast<double>(a.y) + b.y) / 2;
    const double length = std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y);
    const double nx = (static_cast<double>(b.y) - a.y) / length, ny = -(static_cast<double>(b.x) - a.x) / length;
    const std::vector<coverage::Triangle>& near = bins[static_cast<size_t>(mx / binWidth)];
    for (double side : {-1.0, 1.0}) {
      if (coverage::coverCount(near, static_cast<float>(mx + side * 0.9 * nx), static_cast<float>(my + side * 0.9 * ny)) != 1) {
        ++missing;
      }
      if (coverage::coverCount(near, static_cast<float>(mx + side * 1.1 * nx), static_cast<float>(my + side * 1.1 * ny)) != 0) {
        ++extra;
      }
    }
  }
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(extra, 0);
}

TEST(StrokeTest, PathKeysItsStrokeOnTheMiterLimitAndBoxesTheTips) {
  // A sharp corner: the miter tip lies 2.613 r = 10.45 beyond (200, 100).
  Path path;
  path.moveTo(100, 100);
  path.lineTo(200, 100);
  path.lineTo(100, 200);
  SPTessellationData mitred = path.getStrokeTessellation(BUTT, MITER, nullptr, 8, 10);
  uint32_t mitredIndices = mitred->getIndexCount();
  Rect box = path.getStrokeBoundingBox(8);
  EXPECT_NEAR(box.x + box.width, 200 + 4 * 2.6131f, 1e-3f) << "the box holds the miter tip";
  EXPECT_NEAR(box.y, 100 - 4 * 2.6131f, 1e-3f);

  EXPECT_EQ(path.getStrokeTessellation(BUTT, MITER, nullptr, 8, 10), mitred);
  EXPECT_FALSE(mitred->isChanged()) << "the same limit hands the stroke out as it is";
  path.getStrokeTessellation(BUTT, MITER, nullptr, 8, 2);
  EXPECT_TRUE(mitred->isChanged()) << "another limit rebuilds it";
  EXPECT_EQ(mitred->getIndexCount(), mitredIndices - 3) << "the tip is cut off";
  Rect bevelled = path.getStrokeBoundingBox(8);
  EXPECT_FLOAT_EQ(bevelled.x + bevelled.width, 204);

  path.getStrokeTessellation(BUTT, BEVEL, nullptr, 8, 2);
  path.getStrokeTessellation(BUTT, BEVEL, nullptr, 8, 10);
  EXPECT_FALSE(mitred->isChanged()) << "the limit does not matter to bevel joins";
}

}  // namespace
}  // namespace path
}  // namespace tarvo
