// Turns the polylines of paths into triangles: fills and strokes.
//
// Fills come in three kinds. fillQuad and fillConvexFan are the quick fills
// of the simple contours a path recognises (a rectangle, an arc contour);
// tessellateFill is the general fill of any set of polylines through the GLU
// polygon tessellator with the nonzero winding rule, which also resolves
// self-intersections and overlaps (the crossing points it makes live in
// storage that never moves while GLU holds them). None of them produces
// triangles that overlap each other. tessellateStroke turns polylines into
// stroke quads with miter, round or bevel joints and optional round caps;
// its coat is marked overlapping when it holds more than one quad
// (TessellationData explains what the renderer does with that).
//
// Polylines are flattened contours in device space. A point whose z is
// LINE_SEPARATOR_Z starts an independent line in a stroke (the pairs of
// addLines); fills ignore z. Polylines holding a coordinate that is not
// finite are refused: they add nothing, and the refusal is logged as an
// error.
//
// The cuts of fillStarShaped and fillConvexFan between a contour's own
// corners are kept by the contour's exact points in a bounded cache, so a
// contour filled again (a page redrawing its shapes every frame) skips the
// corners, the convexity test and the cut, with the same triangles. The
// cut of a convex polygon depends on its corner count alone and is kept by
// that count too, so a convex shape drawn somewhere new (a moving ball) is
// tested and its corners taken, but not cut again.
//
// One tessellator per process, created on first use and never destroyed.
// Main thread only: the GLU tessellator, the output of the fill in progress
// and the coordinate storage are shared and unlocked.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tarvo/Geometry.h"
#include "tarvo/path/TessellationData.h"

struct GLUtesselator;

namespace tarvo {
namespace path {

typedef std::vector<Point3D> Polyline;
typedef std::shared_ptr<Polyline> SPPolyline;
typedef std::vector<SPPolyline> Polylines;
typedef std::shared_ptr<Polylines> SPPolylines;

class Tessellator {
 public:
  // The z that marks a point starting an independent stroked line.
  static constexpr float LINE_SEPARATOR_Z = 2415155216384.0f;

  // lineCap codes.
  static constexpr int LINE_CAP_BUTT = 0;
  static constexpr int LINE_CAP_ROUND = 1;
  static constexpr int LINE_CAP_SQUARE = 2;

  // lineJoin codes, those of the graphics state; other values bevel.
  static constexpr int LINE_JOIN_MITER = 0;
  static constexpr int LINE_JOIN_ROUND = 1;
  static constexpr int LINE_JOIN_BEVEL = 2;

  // The miter limit a canvas starts with.
  static constexpr float DEFAULT_MITER_LIMIT = 10.0f;

  // Segments of a round cap's half disc.
  static constexpr int ROUND_CAP_SEGMENTS = 20;

  // The process's tessellator: a GL-independent worker (its GLU
  // tessellator object and scratch buffers) whose results depend only on
  // the input of each call, so devices and pages share it. Main thread
  // only; made on first use and never destroyed.
  static Tessellator& getInstance();

  // Adds one coat: the polylines with at least two points, as contours of
  // one polygon, filled by the nonzero rule. GLU sees z = 0 and the normal
  // (0, 0, 1) whatever the points carry. An error of the GLU tessellator is
  // logged and removes the coat again.
  void tessellateFill(const Polylines& polylines, TessellationData& output, const uint32_t* color);
  // How many times tessellateFill has run in this process: the general fill
  // is the one whose time a page's path can blow up, so callers that must
  // avoid it (the fills and clips past the budget) can be checked by it.
  uint64_t getGeneralFillCount() const { return generalFillCount; }

  // Adds one coat: the stroke of every polyline with at least two points, r
  // = width / 2 on each side. Each segment of non-zero length is a quad; two
  // consecutive quads of one line are bridged by two joint triangles (a
  // bevel on the outer side), which lineJoin extends on the outer side of
  // the turn: a miter out to where the outer edges meet, as long as that
  // tip lies at most miterLimit x r from the corner (else the joint stays a
  // bevel), or a round join of radius r. At a point marked
  // PathSegment::CURVE_POINT_Z (inside a flattened curve or arc) the join
  // is round whatever lineJoin says. Zero-length segments are skipped
  // and do not break the joints around them. A line starts anew at every
  // separator point. With round caps each open line gets a half disc at its
  // two ends, turned the way of its first and last non-zero segment; butt
  // and square caps add nothing. closed, when given, tells per polyline that
  // it is a closed sub-path (its last point is its first): it gets no caps,
  // and its last segment is joined to its first like any other two. A
  // closed polyline split by separators is stroked as open lines. Lines
  // without a segment of non-zero length add nothing, caps included. A
  // width that is not positive adds nothing; one that is not finite is
  // refused; both answer 0. Otherwise answers how far the stroke reaches
  // from its polylines' points: r, or the distance of the farthest miter tip
  // or shared corner from its point.
  // curveDeviation, when positive, is how far (in the polylines' units) the
  // stroke may stand beyond the round join at a point inside a flattened
  // curve: where a curve point turns the line little enough for that, and
  // both chords are long enough against the width, the two quads share
  // their corners there (where their offset edges meet, on the turn's
  // bisector) instead of being joined, two vertices a point rather than a
  // joint's five or more. Cusps, large turns, short chords and the path's
  // own corners keep their joints. 0 joins every point.
  float tessellateStroke(const Polylines& polylines, TessellationData& output, int lineCap, int lineJoin,
                         const uint32_t* color, float width, float miterLimit = DEFAULT_MITER_LIMIT,
                         const std::vector<bool>* closed = nullptr, float curveDeviation = 0);

  // A rectangle contour: the first four points as two triangles (4 vertices,
  // 6 indices). Fewer than four points add nothing.
  static void fillQuad(const Polyline& polyline, TessellationData& output, const uint32_t* color);

  // An arc contour as a convex polygon when it is convex (as
  // fillStarShaped), else as one triangle fan, when a fan covers it exactly
  // once: from the midpoint of its first and last point (n + 1 vertices,
  // 3 x (n - 1) indices) when the contour is star-shaped from there, else
  // from its first point (n vertices) when it is star-shaped from that (a
  // pie: moveTo the centre, then the arc). False,
  // with nothing added, when neither holds; the caller then fills the
  // contour through tessellateFill. Fewer than three points add nothing.
  static bool fillConvexFan(const Polyline& polyline, TessellationData& output, const uint32_t* color);

  // One contour, closed by the edge from its last point to its first, filled
  // by the nonzero rule without the general fill where a simple
  // triangulation is exact. When the contour is convex: its n corners as
  // n - 2 triangles, one between three corners a third of the way round from
  // each other and the rest halving the arcs between them, so triangles
  // shrink towards the boundary (a contour of more corners than a batch
  // holds is a strip zig-zagging between its sides instead, corner 0, 1,
  // n - 1, 2, n - 2, ...). Else, when it is star-shaped from the mean of its
  // corners, a fan from there (n + 2 vertices). Points within 1/1000 pixel
  // of the one before them do not count as corners.
  // False, with nothing added, when neither holds or a coordinate is not
  // finite; the caller then fills the contour through tessellateFill.
  static bool fillStarShaped(const Polyline& polyline, TessellationData& output, const uint32_t* color);

  // Whether every coordinate of the polyline is finite.
  static bool isFinite(const Polyline& polyline);

 private:
  class CoordinateStore;
  class PrimitiveWriter;

  Tessellator();
  ~Tessellator();
  Tessellator(const Tessellator&) = delete;
  Tessellator& operator=(const Tessellator&) = delete;

  // Corners of the contour in hand, kept from fill to fill.
  static std::vector<Point2D>& cornerScratch();
  // The convex polygon of the corners (at least three) as n - 2 triangles
  // (see fillStarShaped).
  static void fillConvexCorners(const std::vector<Point2D>& corners, TessellationData& output,
                                const uint32_t* color);
  // fillConvexCorners of the contour's corners, its cut kept for the next
  // fill of the same points (key is the cache's hash of them).
  static void fillAndKeepConvex(const Polyline& polyline, uint64_t key, const std::vector<Point2D>& corners,
                                TessellationData& output, const uint32_t* color);

  // Hands count points to GLU as the vertices of the current contour, their
  // coordinates kept in the vertex store. Contour 0 of a fill resets the
  // store.
  void gluTessVertices(const Point3D* points, unsigned count, int contourIndex);
  // Appends the cap at b pointing away from a: a half disc for the round cap,
  // a half square (the line going on by half its width) for the square cap,
  // nothing for the butt cap.
  static void emitRoundFan(TessellationData& output, const Point2D& a, const Point2D& b, int lineCap,
                           const uint32_t* color, float width);

  static void tessBegin(unsigned type, void* tessellator);
  static void tessVertex(void* vertexData, void* tessellator);
  static void tessCombine(double coordinates[3], void* neighbours[4], float weights[4], void** outData,
                          void* tessellator);
  static void tessEnd(void* tessellator);
  static void tessError(unsigned code, void* tessellator);

  GLUtesselator* tess;
  std::unique_ptr<PrimitiveWriter> writer;
  // Coordinates of the given points, and of the crossings GLU makes.
  std::unique_ptr<CoordinateStore> vertexStore;
  std::unique_ptr<CoordinateStore> combineStore;
  // Set by a GLU error or a failed allocation during the fill in progress.
  bool failed;
  uint64_t generalFillCount;
};

}  // namespace path
}  // namespace tarvo
