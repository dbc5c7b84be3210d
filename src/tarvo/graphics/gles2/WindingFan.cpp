/*
 * Turns polylines into two triangle lists for counting winding numbers. The constructor fans each
 * line from its first point, sorts the triangles by the sign of their area and grows one box
 * around them all; draw then hands one of the two lists to the batch renderer in indexed runs.
 */
#include "tarvo/graphics/gles2/WindingFan.h"

#include <algorithm>
#include <cmath>

#include "tarvo/graphics/gles2/BatchRenderer.h"

namespace tarvo {
namespace graphics {
namespace gles2 {

WindingFan::WindingFan(const path::Polylines& lines) : left(INFINITY), top(INFINITY), right(-INFINITY), bottom(-INFINITY) {
  for (const path::SPPolyline& line : lines) {
    if (!line || line->size() < 3) continue;
    const Point3D& pivot = line->front();
    if (!std::isfinite(pivot.x) || !std::isfinite(pivot.y)) continue;
    for (size_t i = 1; i + 1 < line->size(); ++i) {
      const Point3D& a = (*line)[i];
      const Point3D& b = (*line)[i + 1];
      if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) continue;
      // Doubles keep rounding from flipping the sign of a thin triangle. Pivot (0,0), a (1,0), b
      // (0,1) gives 1*1 - 0*0 = 1, positive; with a and b swapped it is -1.
      const double area = (static_cast<double>(a.x) - pivot.x) * (static_cast<double>(b.y) - pivot.y) -
                          (static_cast<double>(a.y) - pivot.y) * (static_cast<double>(b.x) - pivot.x);
      if (area == 0) continue;
      std::vector<Point2D>& side = area > 0 ? positive : negative;
      side.emplace_back(pivot.x, pivot.y);
      side.emplace_back(a.x, a.y);
      side.emplace_back(b.x, b.y);
      for (const Point3D* p : {&pivot, &a, &b}) {
        left = std::min(left, p->x);
        right = std::max(right, p->x);
        top = std::min(top, p->y);
        bottom = std::max(bottom, p->y);
      }
    }
  }
  // Without a triangle the box is still inverted and infinite, so check empty() before using the
  // corners.
  corners[0] = Point2D(left, top);
  corners[1] = Point2D(right, top);
  corners[2] = Point2D(left, bottom);
  corners[3] = Point2D(right, bottom);
}

void WindingFan::draw(BatchRenderer& renderer, bool positiveSide) const {
  // 0, 1, 2, ... for one run: a process-wide table, made on first use and
  // never changed afterwards; client memory, so it serves every GL context.
  static std::vector<uint16_t> indices;
  // Rounded down to a multiple of 3 so that no triangle is split between runs.
  constexpr size_t RUN = BatchRenderer::MAX_BATCH_VERTICES / 3 * 3;
  if (indices.empty()) {
    indices.resize(RUN);
    for (size_t i = 0; i < RUN; ++i) indices[i] = static_cast<uint16_t>(i);
  }
  // This local hides the member corners, which holds the box.
  const std::vector<Point2D>& corners = positiveSide ? positive : negative;
  for (size_t start = 0; start < corners.size(); start += RUN) {
    const size_t count = std::min(RUN, corners.size() - start);
    renderer.drawSolidTriangles(corners.data() + start, indices.data(), static_cast<uint32_t>(count), nullptr);
  }
}

}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo
