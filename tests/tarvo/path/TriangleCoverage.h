// Reads a TessellationData the way a renderer does (batch by batch, each
// batch's indices counting from its first vertex) and answers how many
// triangles cover a point, so tests can check filled, empty and
// doubly-covered places without a GL context.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarvo/Geometry.h"
#include "tarvo/path/TessellationData.h"

namespace tarvo {
namespace path {
namespace coverage {

struct Triangle {
  Point2D a;
  Point2D b;
  Point2D c;
};

inline Point2D vertexAt(const TessellationData& data, uint32_t index) {
  if (!data.getColoredVertices().empty()) {
    const TessellationData::ColoredTriangleVertex& vertex = data.getColoredVertices()[index];
    return Point2D(vertex.x, vertex.y);
  }
  return data.getVertices()[index];
}

// Every triangle of every batch, after checking that the batches tile the
// vectors and that no index leaves its batch.
inline std::vector<Triangle> trianglesOf(const TessellationData& data) {
  std::vector<Triangle> triangles;
  uint32_t nextVertex = 0;
  uint32_t nextIndex = 0;
  for (const TessellationData::Batch& batch : data.getBatches()) {
    EXPECT_EQ(batch.firstVertex, nextVertex);
    EXPECT_EQ(batch.firstIndex, nextIndex);
    EXPECT_LE(batch.vertexCount, TessellationData::MAX_BATCH_VERTICES);
    EXPECT_EQ(batch.indexCount % 3, 0u);
    nextVertex += batch.vertexCount;
    nextIndex += batch.indexCount;
    for (uint32_t i = 0; i + 2 < batch.indexCount; i += 3) {
      const uint16_t* index = &data.getIndices()[batch.firstIndex + i];
      bool inside = index[0] < batch.vertexCount && index[1] < batch.vertexCount && index[2] < batch.vertexCount;
      EXPECT_TRUE(inside) << "triangle " << i / 3 << " of the batch at vertex " << batch.firstVertex;
      if (!inside) continue;
      triangles.push_back(Triangle{vertexAt(data, batch.firstVertex + index[0]),
                                   vertexAt(data, batch.firstVertex + index[1]),
                                   vertexAt(data, batch.firstVertex + index[2])});
    }
  }
  EXPECT_EQ(nextVertex, data.getVertexCount());
  EXPECT_EQ(nextIndex, data.getIndexCount());
  return triangles;
}

// Strictly inside: sample points are chosen away from edges.
inline bool contains(const Triangle& t, float x, float y) {
  double d1 = (static_cast<double>(x) - t.b.x) * (t.a.y - t.b.y) - (static_cast<double>(t.a.x) - t.b.x) * (y - t.b.y);
  double d2 = (static_cast<double>(x) - t.c.x) * (t.b.y - t.c.y) - (static_cast<double>(t.b.x) - t.c.x) * (y - t.c.y);
  double d3 = (static_cast<double>(x) - t.a.x) * (t.c.y - t.a.y) - (static_cast<double>(t.c.x) - t.a.x) * (y - t.a.y);
  return (d1 > 0 && d2 > 0 && d3 > 0) || (d1 < 0 && d2 < 0 && d3 < 0);
}

inline int coverCount(const std::vector<Triangle>& triangles, float x, float y) {
  int count = 0;
  for (const Triangle& triangle : triangles) count += contains(triangle, x, y) ? 1 : 0;
  return count;
}

// A sample point and how many triangles must cover it.
struct Sample {
  float x;
  float y;
  int covers;
};

// Samples are nudged by a small odd offset, so that a sample given on a
// line of symmetry does not fall on the edge between two triangles.
inline void expectCoverage(const TessellationData& data, const std::vector<Sample>& samples) {
  std::vector<Triangle> triangles = trianglesOf(data);
  for (const Sample& sample : samples) {
    EXPECT_EQ(coverCount(triangles, sample.x + 0.01234f, sample.y + 0.00567f), sample.covers)
        << "at (" << sample.x << ", " << sample.y << ")";
  }
}

}  // namespace coverage
}  // namespace path
}  // namespace tarvo
