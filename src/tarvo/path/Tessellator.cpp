#include "tarvo/path/Tessellator.h"

#include <GL/glu.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <unordered_map>

#include "tarvo/Log.h"
#include "tarvo/path/SlotMemo.h"

namespace tarvo {
namespace path {
namespace {

// A fan triangle whose centre lies this close (in device pixels) to the
// line through its outer edge is a sliver: whichever way rounding turns it,
// it covers nothing visible. Finely flattened arcs give many such slivers
// next to a fan centre on their boundary.
const double FAN_SLIVER = 1e-3;
// Rounding of float points lets the angles of a full turn add up to a
// little more than 2 pi.
const double FAN_TURN_SLACK = 1e-5;

// Whether the fan of triangles (centre, p[j], p[j + 1]) covers every point
// of the polyline's region exactly once: all triangles turn the same way
// around the centre and together sweep at most one turn, so the centre sees
// the whole boundary (the region is star-shaped from it). An edge that runs
// through the centre means the centre lies on the boundary between two
// parts of the region, which a fan cannot fill.
bool fanCoversOnce(const Polyline& polyline, double cx, double cy) {
  int turn = 0;
  double swept = 0;
  for (size_t j = 0; j + 1 < polyline.size(); ++j) {
    double ax = polyline[j].x - cx;
    double ay = polyline[j].y - cy;
    double bx = polyline[j + 1].x - cx;
    double by = polyline[j + 1].y - cy;
    double edge = std::hypot(bx - ax, by - ay);
    if (edge == 0) continue;
    double cross = ax * by - ay * bx;
    double dot = ax * bx + ay * by;
    if (std::fabs(cross) <= FAN_SLIVER * edge) {
      if (dot < 0) return false;
      continue;
    }
    int sign = cross > 0 ? 1 : -1;
    if (turn == 0) {
      turn = sign;
    } else if (sign != turn) {
      return false;
    }
    swept += std::atan2(std::fabs(cross), dot);
  }
  return swept <= 2 * M_PI + FAN_TURN_SLACK;
}

// Points closer than this (in device pixels) to the point kept before them
// are dropped from a contour that is filled as a convex polygon or a star
// fan: the edge to them is shorter than a rasteriser's sub-pixel step, and
// its direction, all rounding, would otherwise decide the contour's shape.
// A closed contour's repeated first point goes the same way.
const double SHORT_EDGE = 1e-3;

// The contour's points without those within SHORT_EDGE of the point kept
// before them, nor a last point within it of the first: the corners of the
// contour closed by the edge from its last point to its first. False, with
// the corners incomplete, when a coordinate is not finite.
bool cornersOf(const Polyline& polyline, std::vector<Point2D>& corners) {
  corners.clear();
  for (const Point3D& point : polyline) {
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) {
      corners.clear();
      return false;
    }
    if (!corners.empty() && std::fabs(point.x - corners.back().x) <= SHORT_EDGE &&
        std::fabs(point.y - corners.back().y) <= SHORT_EDGE) {
      continue;
    }
    corners.emplace_back(point.x, point.y);
  }
  while (corners.size() > 1 && std::fabs(corners.back().x - corners.front().x) <= SHORT_EDGE &&
         std::fabs(corners.back().y - corners.front().y) <= SHORT_EDGE) {
    corners.pop_back();
  }
  return true;
}

// Follows a closed boundary turn by turn: whether every turn goes the same
// way, and how often a sequence of x components around it (of the edges'
// directions, or of the corners seen from a centre) changes sign. A
// boundary that goes once around changes it exactly twice; one that winds
// twice (a pentagram) four times. Zero x components are skipped.
class OnceAround {
 public:
  // False when this turn goes the other way than the ones before.
  bool turn(double cross) {
    const int sign = cross > 0 ? 1 : -1;
    if (turnSign == 0) turnSign = sign;
    return sign == turnSign;
  }
  void x(double value) {
    if (value == 0) return;
    const int sign = value > 0 ? 1 : -1;
    if (firstSign == 0) {
      firstSign = sign;
    } else if (sign != lastSign) {
      ++signChanges;
    }
    lastSign = sign;
  }
  // After the whole boundary: some turn was made and it went once around.
  bool once() const { return turnSign != 0 && signChanges + (lastSign != firstSign ? 1 : 0) == 2; }

 private:
  int turnSign = 0;
  int signChanges = 0;
  int firstSign = 0;
  int lastSign = 0;
};

// Whether the closed polygon of the corners is convex with some area: every
// corner turns the same way (or goes straight on, never back), and the
// edges' directions turn once around. Computed in double from the float
// corners.
bool isConvex(const std::vector<Point2D>& corners) {
  const size_t n = corners.size();
  if (n < 3) return false;
  OnceAround around;
  // b and c follow a around the boundary, back to corners 0 and 1 at the end.
  for (size_t i = 0, j = 1, k = 2; i < n; ++i, j = j + 1 == n ? 0 : j + 1, k = k + 1 == n ? 0 : k + 1) {
    const Point2D& a = corners[i];
    const Point2D& b = corners[j];
    const Point2D& c = corners[k];
    const double ex = static_cast<double>(b.x) - a.x;
    const double ey = static_cast<double>(b.y) - a.y;
    const double fx = static_cast<double>(c.x) - b.x;
    const double fy = static_cast<double>(c.y) - b.y;
    const double cross = ex * fy - ey * fx;
    if (cross == 0) {
      if (ex * fx + ey * fy < 0) return false;
    } else if (!around.turn(cross)) {
      return false;
    }
    around.x(ex);
  }
  return around.once();
}

// Whether the fan of triangles (centre, corner i, corner i + 1), closed
// back to corner 0, covers every point of the closed polygon of the corners
// exactly once: every triangle turns the same way around the centre and the
// boundary goes once around it, seen in the x components of the corners
// from the centre. Slivers (see FAN_SLIVER) are allowed as in
// fanCoversOnce.
bool starFanCoversOnce(const std::vector<Point2D>& corners, double cx, double cy) {
  const size_t n = corners.size();
  if (n < 3) return false;
  OnceAround around;
  for (size_t i = 0; i < n; ++i) {
    const Point2D& next = corners[i + 1 == n ? 0 : i + 1];
    const double ax = corners[i].x - cx;
    const double ay = corners[i].y - cy;
    const double bx = next.x - cx;
    const double by = next.y - cy;
    const double cross = ax * by - ay * bx;
    const double ex = bx - ax;
    const double ey = by - ay;
    if (cross * cross <= FAN_SLIVER * FAN_SLIVER * (ex * ex + ey * ey)) {
      if (ax * bx + ay * by < 0) return false;
    } else if (!around.turn(cross)) {
      return false;
    }
    around.x(ax);
  }
  return around.once();
}


// Twice the signed area of the triangle (a, b, c), in double from the float
// corners: positive when it turns counter-clockwise.
double turnOf(const Point2D& a, const Point2D& b, const Point2D& c) {
  return (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
         (static_cast<double>(b.y) - a.y) * (static_cast<double>(c.x) - a.x);
}

// Whether the chord from corner u to corner v (indices taken modulo the
// corner count, u before v in the polygon's turning order) lies inside a
// polygon that is star-shaped from the centre (cx, cy) and turns as sign
// says, touching its boundary only at its ends: the centre lies strictly on
// the inner side of the chord and every corner between u and v strictly on
// the outer side. Each ray from the centre through the chord then meets
// the chord before the boundary (edges between those corners lie wholly
// beyond the chord's line).
bool chordInside(const std::vector<Point2D>& corners, double sign, const Point2D& centre, uint32_t u, uint32_t v) {
  const uint32_t n = static_cast<uint32_t>(corners.size());
  const Point2D& a = corners[u % n];
  const Point2D& b = corners[v % n];
  if (turnOf(a, b, centre) * sign <= 0) return false;
  for (uint32_t i = u + 1; i < v; ++i) {
    if (turnOf(a, b, corners[i % n]) * sign >= 0) return false;
  }
  return true;
}

// A stretch of corners from..to walked forward, closed by the chord from
// `to` back to `from`; indices count on past the last corner (taken modulo
// the corner count) so that a stretch may run through corner 0.
struct CornerArc {
  uint32_t from;
  uint32_t to;
};

// Cuts the closed polygon of the corners, star-shaped from the centre (the
// fan from it covers the polygon once), into triangles (index triples) as
// fillConvexCorners cuts a convex one: one triangle between three corners a
// third of the way round from each other, then each arc between two of them
// closed by the triangle of its ends and its middle corner, halving until
// the arcs are single edges. Each chord is checked to lie inside the
// polygon; where one does not (a concave stretch cuts through it), the first
// triangle starts at a later corner and an arc's triangle takes the corner
// nearest its middle that fits. False, with the triangles left incomplete,
// when none fits or the search has tried a few triangles per corner
// without finishing.
bool halvedTriangles(const std::vector<Point2D>& corners, const Point2D& centre, std::vector<CornerArc>& arcs,
                     std::vector<uint32_t>& triangles) {
  const uint32_t n = static_cast<uint32_t>(corners.size());
  triangles.clear();
  arcs.clear();
  if (n < 3) return false;
  double area = 0;
  for (uint32_t i = 1; i + 1 < n; ++i) area += turnOf(corners[0], corners[i], corners[i + 1]);
  if (area == 0) return false;
  const double sign = area > 0 ? 1 : -1;
  uint32_t tries = 4 * n;
  uint32_t start = 0;
  for (;; ++start) {
    if (start == n || tries == 0) return false;
    --tries;
    const uint32_t b = start + n / 3;
    const uint32_t c = start + 2 * n / 3;
    if (chordInside(corners, sign, centre, start, b) && chordInside(corners, sign, centre, b, c) &&
        chordInside(corners, sign, centre, c, start + n)) {
      break;
    }
  }
  const uint32_t top[3] = {start, start + n / 3, start + 2 * n / 3};
  for (uint32_t corner : top) triangles.push_back(corner % n);
  arcs.push_back(CornerArc{top[0], top[1]});
  arcs.push_back(CornerArc{top[1], top[2]});
  arcs.push_back(CornerArc{top[2], start + n});
  while (!arcs.empty()) {
    const CornerArc arc = arcs.back();
    arcs.pop_back();
    if (arc.to - arc.from < 2) continue;
    const uint32_t middle = (arc.from + arc.to) / 2;
    // Corners nearest the middle first: middle, middle + 1, middle - 1, ...
    uint32_t apex = 0;
    bool found = false;
    for (uint32_t step = 0; !found; ++step) {
      const uint32_t offset = (step + 1) / 2;
      const bool up = step % 2 == 1;
      if (up ? middle + offset >= arc.to : middle - offset <= arc.from) {
        if (middle + offset >= arc.to && middle - offset <= arc.from) return false;
        continue;
      }
      if (tries == 0) return false;
      --tries;
      apex = up ? middle + offset : middle - offset;
      found = chordInside(corners, sign, centre, arc.from, apex) && chordInside(corners, sign, centre, apex, arc.to);
    }
    triangles.push_back(arc.from % n);
    triangles.push_back(apex % n);
    triangles.push_back(arc.to % n);
    arcs.push_back(CornerArc{arc.from, apex});
    arcs.push_back(CornerArc{apex, arc.to});
  }
  return true;
}

// Appends the corners as vertices of one batch (room reserved for them all)
// and answers the index of corner 0 in it.
uint16_t addCornerVertices(const std::vector<Point2D>& corners, TessellationData& output, const uint32_t* color) {
  output.reserveBatchVertices(static_cast<uint32_t>(corners.size()));
  return output.addVertices(corners.data(), corners.size(), color);
}

// Appends the corners as vertices of one batch and the triangles (index
// triples into the corners) between them.
void addCornerTriangles(const std::vector<Point2D>& corners, const uint16_t* triangles, size_t count,
                        TessellationData& output, const uint32_t* color) {
  const uint16_t first = addCornerVertices(corners, output, color);
  output.addTriangles(first, triangles, count - count % 3);
}

// The cut of a convex polygon of n corners (3 <= n <= MAX_BATCH_VERTICES)
// as index triples: one triangle between three corners a third of the way
// round from each other, then each arc between two corners of a triangle
// closed by the triangle of its ends and its middle corner, halving until
// the arcs are single edges. The triangles shrink towards the boundary,
// which each crosses only at its edges: a rasteriser meets far fewer partly
// covered blocks than in a fan or a strip of long slivers, with the same
// pixels.
void convexTriangles(uint32_t n, std::vector<uint16_t>& triangles) {
  struct Arc {
    uint32_t from;
    uint32_t to;  // n stands for corner 0
  };
  triangles.clear();
  Arc stack[64];
  size_t depth = 0;
  const uint32_t a = 0;
  const uint32_t b = n / 3;
  const uint32_t c = 2 * n / 3;
  triangles.push_back(static_cast<uint16_t>(a));
  triangles.push_back(static_cast<uint16_t>(b));
  triangles.push_back(static_cast<uint16_t>(c));
  stack[depth++] = Arc{a, b};
  stack[depth++] = Arc{b, c};
  stack[depth++] = Arc{c, n};
  while (depth > 0) {
    const Arc arc = stack[--depth];
    if (arc.to - arc.from < 2) continue;
    const uint32_t middle = (arc.from + arc.to) / 2;
    triangles.push_back(static_cast<uint16_t>(arc.from));
    triangles.push_back(static_cast<uint16_t>(middle));
    triangles.push_back(static_cast<uint16_t>(arc.to == n ? 0 : arc.to));
    stack[depth++] = Arc{arc.from, middle};
    stack[depth++] = Arc{middle, arc.to};
  }
}

// convexTriangles(n), kept by n: the cut of a convex polygon depends on its
// corner count alone, so polygons of one count (every circle of one point
// count, wherever it is drawn) share one cut. Bounded: CONVEX_CUT_SLOTS
// counts of at most MAX_KEPT_CONVEX_CORNERS corners are kept, larger ones
// are cut anew into a scratch. Main thread only, as every fill; the
// reference is valid until the next call.
const size_t CONVEX_CUT_SLOTS = 64;
const uint32_t MAX_KEPT_CONVEX_CORNERS = 4096;

const std::vector<uint16_t>& convexCut(uint32_t n) {
  static SlotMemo<std::vector<uint16_t>, 1, CONVEX_CUT_SLOTS>* kept =
      new SlotMemo<std::vector<uint16_t>, 1, CONVEX_CUT_SLOTS>();
  static std::vector<uint16_t> scratch;
  if (n > MAX_KEPT_CONVEX_CORNERS) {
    convexTriangles(n, scratch);
    return scratch;
  }
  const uint32_t key[1] = {n};
  if (const std::vector<uint16_t>* cut = kept->find(key)) return *cut;
  std::vector<uint16_t>& cut = kept->replace(key);
  convexTriangles(n, cut);
  return cut;
}

// The cuts of contours filled before, by their exact points: a page redraws
// the same shapes frame after frame, and a contour's corners and triangles
// depend on its points alone. Only cuts into the contour's own corners are
// kept (a convex polygon's, or the halved cut of a star-shaped one), never
// the fans, whose layout depends on the batch they land in. Bounded: a
// contour of more than MAX_POINTS points is not kept, and when the entries
// or their points reach the limits the cache is emptied and starts again.
// Main thread only, as every fill.
class ContourCutCache {
 public:
  struct Cut {
    Polyline points;
    std::vector<Point2D> corners;
    std::vector<uint16_t> triangles;
    // Whether the corners make a convex polygon (the triangles are then
    // convexCut's); else they are the halved cut of a star-shaped one.
    bool convex = false;

    void fill(TessellationData& output, const uint32_t* color) const {
      addCornerTriangles(corners, triangles.data(), triangles.size(), output, color);
    }
  };

  static constexpr size_t MAX_POINTS = 4096;
  static constexpr size_t MAX_ENTRIES = 16384;
  static constexpr size_t MAX_TOTAL_POINTS = 1 << 19;

  static ContourCutCache& instance() {
    static ContourCutCache* cache = new ContourCutCache();
    return *cache;
  }

  // The cut kept for these points, or null.
  const Cut* find(const Polyline& polyline, uint64_t key) const {
    auto found = cuts.find(key);
    if (found == cuts.end()) return nullptr;
    const Polyline& points = found->second.points;
    if (points.size() != polyline.size() ||
        std::memcmp(points.data(), polyline.data(), polyline.size() * sizeof(Point3D)) != 0) {
      return nullptr;
    }
    return &found->second;
  }

  void keep(const Polyline& polyline, uint64_t key, const std::vector<Point2D>& corners, const uint16_t* triangles,
            size_t count, bool convex) {
    if (polyline.size() > MAX_POINTS) return;
    if (cuts.size() >= MAX_ENTRIES || totalPoints + polyline.size() > MAX_TOTAL_POINTS) {
      cuts.clear();
      totalPoints = 0;
    }
    Cut& cut = cuts[key];
    totalPoints -= cut.points.size();
    cut.points.assign(polyline.begin(), polyline.end());
    cut.corners.assign(corners.begin(), corners.end());
    cut.triangles.assign(triangles, triangles + count);
    cut.convex = convex;
    totalPoints += polyline.size();
  }

  // A hash of the bits of the points' x and y, one multiply per point (z
  // only marks curve points; find compares every bit anyway).
  static uint64_t keyOf(const Polyline& polyline) {
    uint64_t hash = 1469598103934665603ull ^ polyline.size();
    for (const Point3D& point : polyline) {
      uint64_t xy;
      std::memcpy(&xy, &point, sizeof(xy));
      hash = (hash ^ xy) * 0x9E3779B97F4A7C15ull;
      hash ^= hash >> 29;
    }
    return hash;
  }

 private:
  std::unordered_map<uint64_t, Cut> cuts;
  size_t totalPoints = 0;
};

static_assert(sizeof(Point3D) == 3 * sizeof(uint32_t) && offsetof(Point3D, y) == sizeof(float),
              "points are compared as their words and hashed by the word pair of x and y");

}  // namespace

// Coordinates handed to GLU by address. GLU keeps those addresses until the
// polygon ends, so storage is in fixed chunks that never move; reset hands
// the same chunks out again.
class Tessellator::CoordinateStore {
 public:
  double* add(double x, double y, double z) {
    if (used == CHUNK_POINTS) {
      ++chunk;
      used = 0;
    }
    if (chunk == chunks.size()) chunks.push_back(std::unique_ptr<double[]>(new double[CHUNK_POINTS * 3]));
    double* slot = &chunks[chunk][used * 3];
    slot[0] = x;
    slot[1] = y;
    slot[2] = z;
    ++used;
    return slot;
  }

  // Forgets every point. A few chunks stay for the next fill; the memory of
  // an exceptionally large one is given back.
  void reset() {
    chunk = 0;
    used = 0;
    if (chunks.size() > KEPT_CHUNKS) chunks.resize(KEPT_CHUNKS);
  }

 private:
  static constexpr size_t CHUNK_POINTS = 1024;
  static constexpr size_t KEPT_CHUNKS = 16;

  std::vector<std::unique_ptr<double[]>> chunks;
  size_t chunk = 0;
  size_t used = 0;
};

// Writes GL primitives (independent triangles, strips, fans) into a
// TessellationData as indexed triangles. A strip or fan that outgrows its
// batch continues in a new batch, into which the two vertices that the next
// triangle shares (the fan's centre or the strip's last but one, and the
// last vertex) are copied.
class Tessellator::PrimitiveWriter {
 public:
  enum Mode { TRIANGLES = GL_TRIANGLES, STRIP = GL_TRIANGLE_STRIP, FAN = GL_TRIANGLE_FAN };

  PrimitiveWriter() : output(nullptr), color(nullptr), mode(TRIANGLES), count(0) {}
  PrimitiveWriter(TessellationData& output, const uint32_t* color)
      : output(&output), color(color), mode(TRIANGLES), count(0) {}

  void target(TessellationData* newOutput, const uint32_t* newColor) {
    output = newOutput;
    color = newColor;
  }

  void begin(unsigned primitive) {
    mode = static_cast<Mode>(primitive);
    count = 0;
  }

  void add(float x, float y) {
    if (mode == TRIANGLES) {
      if (count % 3 == 0) output->reserveBatchVertices(3);
      output->addIndex(output->addVertex(x, y, color));
      ++count;
      return;
    }
    if (count == 0) {
      output->reserveBatchVertices(3);
    } else if (count >= 3 && output->reserveBatchVertices(1)) {
      carry(anchor);
      carry(previous);
    }
    Vertex current{x, y, output->addVertex(x, y, color)};
    if (count < 3) {
      output->addIndex(current.index);
    } else {
      output->addTriangle(anchor.index, previous.index, current.index);
    }
    if (mode == STRIP) {
      anchor = previous;
    } else if (count == 0) {
      anchor = current;
    }
    previous = current;
    ++count;
  }

  // Drops the indices of a triangle left unfinished.
  void end() {
    uint32_t dangling = mode == TRIANGLES ? count % 3 : (count < 3 ? count : 0);
    if (dangling != 0) output->removeLastIndices(dangling);
    count = 0;
  }

 private:
  struct Vertex {
    float x;
    float y;
    uint16_t index;
  };

  void carry(Vertex& vertex) { vertex.index = output->addVertex(vertex.x, vertex.y, color); }

  TessellationData* output;
  const uint32_t* color;
  Mode mode;
  uint32_t count;
  // The fan's centre, or the strip's vertex before previous.
  Vertex anchor{0, 0, 0};
  Vertex previous{0, 0, 0};
};

Tessellator& Tessellator::getInstance() {
  // Shared by every device and page: its results depend only on each call.
  static Tessellator* instance = new Tessellator();
  return *instance;
}

Tessellator::Tessellator()
    : tess(gluNewTess()),
      writer(new PrimitiveWriter()),
      vertexStore(new CoordinateStore()),
      combineStore(new CoordinateStore()),
      failed(false),
      generalFillCount(0) {
  if (tess == nullptr) return;
  gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
  gluTessProperty(tess, GLU_TESS_TOLERANCE, 0.5);
  // Every point is given with z = 0 and this normal, so GLU never derives
  // the plane from the points (which degenerate contours leave undefined)
  // and the orientation of the plane is the same for every fill.
  gluTessNormal(tess, 0, 0, 1);
  gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(&Tessellator::tessBegin));
  gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&Tessellator::tessVertex));
  gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(&Tessellator::tessCombine));
  gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<_GLUfuncptr>(&Tessellator::tessEnd));
  gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<_GLUfuncptr>(&Tessellator::tessError));
}

Tessellator::~Tessellator() {
  if (tess != nullptr) gluDeleteTess(tess);
}

bool Tessellator::isFinite(const Polyline& polyline) {
  for (const Point3D& point : polyline) {
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) return false;
  }
  return true;
}

void Tessellator::tessellateFill(const Polylines& polylines, TessellationData& output, const uint32_t* color) {
  ++generalFillCount;
  if (tess == nullptr) {
    VREK_LOG_ERROR("Tessellation Error: %s", "no GLU tessellator");
    return;
  }
  size_t firstBatch = output.getBatches().size();
  output.beginCoat();
  writer->target(&output, color);
  failed = false;
  gluTessBeginPolygon(tess, this);
  try {
    int contourIndex = 0;
    for (const SPPolyline& polyline : polylines) {
      if (!polyline || polyline->size() < 2) continue;
      if (!isFinite(*polyline)) {
        VREK_LOG_ERROR("Tessellation Error: %s", "a contour with a coordinate that is not finite is not filled");
        continue;
      }
      gluTessBeginContour(tess);
      gluTessVertices(polyline->data(), static_cast<unsigned>(polyline->size()), contourIndex++);
      gluTessEndContour(tess);
    }
  } catch (const std::bad_alloc&) {
    failed = true;
  }
  gluTessEndPolygon(tess);
  writer->target(nullptr, nullptr);
  combineStore->reset();
  if (failed) output.removeBatchesFrom(firstBatch);
}

void Tessellator::gluTessVertices(const Point3D* points, unsigned count, int contourIndex) {
  if (contourIndex == 0) vertexStore->reset();
  for (unsigned i = 0; i < count; ++i) {
    double* coordinates = vertexStore->add(points[i].x, points[i].y, 0);
    gluTessVertex(tess, coordinates, coordinates);
  }
}

void Tessellator::tessBegin(unsigned type, void* tessellator) {
  static_cast<Tessellator*>(tessellator)->writer->begin(type);
}

void Tessellator::tessVertex(void* vertexData, void* tessellator) {
  Tessellator* self = static_cast<Tessellator*>(tessellator);
  if (self->failed) return;
  const double* coordinates = static_cast<const double*>(vertexData);
  try {
    self->writer->add(static_cast<float>(coordinates[0]), static_cast<float>(coordinates[1]));
  } catch (const std::bad_alloc&) {
    self->failed = true;
  }
}

void Tessellator::tessCombine(double coordinates[3], void* /*neighbours*/[4], float /*weights*/[4], void** outData,
                              void* tessellator) {
  Tessellator* self = static_cast<Tessellator*>(tessellator);
  try {
    *outData = self->combineStore->add(coordinates[0], coordinates[1], 0);
  } catch (const std::bad_alloc&) {
    // GLU needs a vertex here; the crossing's own coordinates stay valid
    // until the callback returns, and the fill is discarded anyway.
    self->failed = true;
    *outData = coordinates;
  }
}

void Tessellator::tessEnd(void* tessellator) {
  Tessellator* self = static_cast<Tessellator*>(tessellator);
  if (!self->failed) self->writer->end();
}

void Tessellator::tessError(unsigned code, void* tessellator) {
  // GLU hands over the data of the last polygon begun, none before the
  // first.
  if (tessellator != nullptr) static_cast<Tessellator*>(tessellator)->failed = true;
  VREK_LOG_ERROR("Tessellation Error: %d", static_cast<int>(code));
}

void Tessellator::fillQuad(const Polyline& polyline, TessellationData& output, const uint32_t* color) {
  if (polyline.size() < 4) return;
  if (!isFinite(polyline)) {
    VREK_LOG_ERROR("Tessellation Error: %s", "a rectangle with a coordinate that is not finite is not filled");
    return;
  }
  output.reserveBatchVertices(4);
  uint16_t v = output.addVertex(polyline[0].x, polyline[0].y, color);
  for (int i = 1; i < 4; ++i) output.addVertex(polyline[i].x, polyline[i].y, color);
  output.addTriangle(v, v + 1, v + 2);
  output.addTriangle(v, v + 2, v + 3);
}

// Main thread only, as every fill. A process-wide scratch: every fill
// rewrites it before reading, so nothing passes from one fill to the next.
std::vector<Point2D>& Tessellator::cornerScratch() {
  static std::vector<Point2D> corners;
  return corners;
}

void Tessellator::fillConvexCorners(const std::vector<Point2D>& corners, TessellationData& output,
                                    const uint32_t* color) {
  const size_t n = corners.size();
  if (n > TessellationData::MAX_BATCH_VERTICES) {
    // Too many corners for the indices of one batch: a strip zig-zagging
    // between the two sides (corner 0, 1, n - 1, 2, n - 2, ...), which goes
    // on in the next batch.
    PrimitiveWriter strip(output, color);
    strip.begin(PrimitiveWriter::STRIP);
    strip.add(corners[0].x, corners[0].y);
    size_t low = 1;
    size_t high = n - 1;
    bool fromLow = true;
    while (low <= high) {
      const Point2D& corner = fromLow ? corners[low++] : corners[high--];
      strip.add(corner.x, corner.y);
      fromLow = !fromLow;
    }
    strip.end();
    return;
  }
  const std::vector<uint16_t>& triangles = convexCut(static_cast<uint32_t>(n));
  addCornerTriangles(corners, triangles.data(), triangles.size(), output, color);
}

void Tessellator::fillAndKeepConvex(const Polyline& polyline, uint64_t key, const std::vector<Point2D>& corners,
                                    TessellationData& output, const uint32_t* color) {
  if (corners.size() > TessellationData::MAX_BATCH_VERTICES) {
    fillConvexCorners(corners, output, color);
    return;
  }
  const std::vector<uint16_t>& triangles = convexCut(static_cast<uint32_t>(corners.size()));
  addCornerTriangles(corners, triangles.data(), triangles.size(), output, color);
  ContourCutCache::instance().keep(polyline, key, corners, triangles.data(), triangles.size(), true);
}

bool Tessellator::fillStarShaped(const Polyline& polyline, TessellationData& output, const uint32_t* color) {
  if (polyline.size() < 3) return false;
  ContourCutCache& cache = ContourCutCache::instance();
  const uint64_t key = ContourCutCache::keyOf(polyline);
  if (const ContourCutCache::Cut* cut = cache.find(polyline, key)) {
    cut->fill(output, color);
    return true;
  }
  std::vector<Point2D>& corners = cornerScratch();
  if (!cornersOf(polyline, corners)) return false;
  if (isConvex(corners)) {
    fillAndKeepConvex(polyline, key, corners, output, color);
    return true;
  }
  if (corners.size() < 3) return false;
  double cx = 0;
  double cy = 0;
  for (const Point2D& corner : corners) {
    cx += corner.x;
    cy += corner.y;
  }
  // The fan's centre is a vertex of every triangle: it is taken at the
  // float coordinates the triangles will have.
  const float centreX = static_cast<float>(cx / corners.size());
  const float centreY = static_cast<float>(cy / corners.size());
  if (!starFanCoversOnce(corners, centreX, centreY)) return false;
  // The fan from the centre is a sure cut of a star-shaped polygon, but its
  // thin wedges all meet in the centre's pixels, which a rasteriser then
  // visits once per wedge. The cut of a convex polygon, where it stays
  // inside this one, has triangles that shrink towards the boundary.
  // Process-wide scratch, rewritten by halvedTriangles on every call.
  static std::vector<CornerArc> arcs;
  static std::vector<uint32_t> triangles;
  if (corners.size() <= TessellationData::MAX_BATCH_VERTICES &&
      halvedTriangles(corners, Point2D(centreX, centreY), arcs, triangles)) {
    static std::vector<uint16_t> narrow;
    narrow.assign(triangles.begin(), triangles.end());
    addCornerTriangles(corners, narrow.data(), narrow.size(), output, color);
    cache.keep(polyline, key, corners, narrow.data(), narrow.size(), false);
    return true;
  }
  const size_t n = corners.size();
  const std::vector<TessellationData::Batch>& batches = output.getBatches();
  if (!batches.empty() && batches.back().vertexCount + n + 2 <= TessellationData::MAX_BATCH_VERTICES) {
    // The fan the writer below makes, written at once where it fits in the
    // current batch: the centre, the corners and corner 0 again, with the
    // triangles (centre, corner i, corner i + 1).
    const uint16_t centre = output.addVertex(centreX, centreY, color);
    for (const Point2D& corner : corners) output.addVertex(corner.x, corner.y, color);
    output.addVertex(corners[0].x, corners[0].y, color);
    for (size_t i = 1; i <= n; ++i) {
      output.addTriangle(centre, static_cast<uint16_t>(centre + i), static_cast<uint16_t>(centre + i + 1));
    }
    return true;
  }
  PrimitiveWriter fan(output, color);
  fan.begin(PrimitiveWriter::FAN);
  fan.add(centreX, centreY);
  for (const Point2D& corner : corners) fan.add(corner.x, corner.y);
  fan.add(corners[0].x, corners[0].y);
  fan.end();
  return true;
}

bool Tessellator::fillConvexFan(const Polyline& polyline, TessellationData& output, const uint32_t* color) {
  if (polyline.size() < 3) return true;
  const uint64_t key = ContourCutCache::keyOf(polyline);
  const ContourCutCache::Cut* cut = ContourCutCache::instance().find(polyline, key);
  if (cut != nullptr && cut->convex) {
    cut->fill(output, color);
    return true;
  }
  std::vector<Point2D>& corners = cornerScratch();
  if (!cornersOf(polyline, corners)) {
    VREK_LOG_ERROR("Tessellation Error: %s", "an arc contour with a coordinate that is not finite is not filled");
    return true;
  }
  // The contour's region is that of its points closed by the edge from the
  // last to the first (the midpoint below lies on that edge): a convex one
  // is drawn as fillStarShaped draws it, in triangles fatter than a fan's
  // that cover the same pixels.
  if (isConvex(corners)) {
    fillAndKeepConvex(polyline, key, corners, output, color);
    return true;
  }
  const Point3D& first = polyline.front();
  const Point3D& last = polyline.back();
  double cx = (static_cast<double>(first.x) + last.x) / 2;
  double cy = (static_cast<double>(first.y) + last.y) / 2;
  bool fromMidpoint = fanCoversOnce(polyline, cx, cy);
  if (!fromMidpoint && !fanCoversOnce(polyline, first.x, first.y)) return false;
  PrimitiveWriter fan(output, color);
  fan.begin(PrimitiveWriter::FAN);
  if (fromMidpoint) fan.add(static_cast<float>(cx), static_cast<float>(cy));
  for (const Point3D& point : polyline) fan.add(point.x, point.y);
  fan.end();
  return true;
}

}  // namespace path
}  // namespace tarvo
