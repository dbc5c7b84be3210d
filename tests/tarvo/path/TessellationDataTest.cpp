/*
 * Checks the container that collects triangles for a renderer: its vertices, indices, batches,
 * stroke key, buffer handles and changed flag. Tests fill it through addVertex and addTriangle and
 * read it back through the getters. The flag is lowered by hand before a step, so that finding it
 * raised afterwards proves that step raised it. The later tests follow how vertices are divided
 * into batches and batches into coats.
 */
#include "tarvo/path/TessellationData.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace path {
namespace {

const uint32_t RED = 0xFF0000FF;
const uint32_t BLUE = 0xFFFF0000;

// One triangle, plain or coloured.
void addTriangle(TessellationData& data, const uint32_t* color) {
  // Indices count from the start of a batch, so all three vertices must land in the same one.
  // Reserving first guarantees that v + 1 and v + 2 belong to the batch of v.
  data.reserveBatchVertices(3);
  uint16_t v = data.addVertex(0, 0, color);
  data.addVertex(10, 0, color);
  data.addVertex(0, 10, color);
  data.addTriangle(v, v + 1, v + 2);
}

TEST(TessellationDataTest, ClearKeepsStrokeKeyAndBuffers) {
  TessellationData data;
  EXPECT_TRUE(data.isChanged());
  EXPECT_FLOAT_EQ(data.getStrokeWidth(), 1.0f);
  addTriangle(data, nullptr);
  // Width, cap and join, in that order; all differ so that swapped values would show.
  data.setStrokeKey(4, 1, 2);
  data.vertexBuffer = 7;
  data.setChanged(false);

  data.clear();
  EXPECT_TRUE(data.isEmpty());
  EXPECT_EQ(data.getVertexCount(), 0u);
  EXPECT_TRUE(data.getBatches().empty());
  EXPECT_TRUE(data.isChanged());
  EXPECT_FLOAT_EQ(data.getStrokeWidth(), 4);
  EXPECT_EQ(data.getLineCap(), 1);
  EXPECT_EQ(data.getLineJoin(), 2);
  EXPECT_EQ(data.vertexBuffer, 7u);
}

TEST(TessellationDataTest, SetColorConvertsAndRecolours) {
  TessellationData data;
  addTriangle(data, nullptr);
  data.setChanged(false);

  data.setColor(nullptr);  // already plain
  EXPECT_FALSE(data.isChanged());
  EXPECT_TRUE(data.getColoredVertices().empty());

  data.setColor(&RED);
  ASSERT_EQ(data.getColoredVertices().size(), 3u);
  // Conversion keeps positions: vertex 1 was added at (10, 0).
  EXPECT_EQ(data.getColoredVertices()[1].x, 10);
  EXPECT_EQ(data.getColoredVertices()[1].color, RED);
  EXPECT_TRUE(data.isChanged()) << "the renderer must upload the new vertices";

  data.setChanged(false);
  // The same colour again changes no vertex, so no new upload is asked for.
  data.setColor(&RED);
  EXPECT_FALSE(data.isChanged());
  data.setColor(&BLUE);
  for (const auto& vertex : data.getColoredVertices()) EXPECT_EQ(vertex.color, BLUE);
  EXPECT_TRUE(data.isChanged());
  EXPECT_EQ(data.getIndices(), (std::vector<uint16_t>{0, 1, 2}));

  TessellationData coloured;
  addTriangle(coloured, &RED);
  EXPECT_TRUE(coloured.getVertices().empty());
  coloured.setColor(nullptr);
  ASSERT_EQ(coloured.getVertices().size(), 3u);
  EXPECT_EQ(coloured.getVertices()[2].y, 10);

  TessellationData empty;
  empty.setColor(&RED);
  EXPECT_TRUE(empty.getColoredVertices().empty());
}

TEST(TessellationDataTest, CopyOwnsNoBuffersAndIsUploadedAgain) {
  TessellationData data;
  addTriangle(data, &RED);
  data.setStrokeKey(3, 1, 0);
  data.vertexBuffer = 5;
  data.vertexBufferSize = 120;
  data.indexBuffer = 6;
  data.indexBufferSize = 12;
  data.setChanged(false);

  TessellationData copy(data);
  // Handles 5 and 6 stay with the source alone; the copy starts from zero and must raise its own
  // flag to get buffers.
  EXPECT_EQ(copy.vertexBuffer, 0u);
  EXPECT_EQ(copy.vertexBufferSize, 0u);
  EXPECT_EQ(copy.indexBuffer, 0u);
  EXPECT_EQ(copy.indexBufferSize, 0u);
  EXPECT_TRUE(copy.isChanged());
  EXPECT_EQ(copy.getIndices(), data.getIndices());
  EXPECT_EQ(copy.getColoredVertices().size(), 3u);
  EXPECT_EQ(copy.getBatches().size(), 1u);
  EXPECT_FLOAT_EQ(copy.getStrokeWidth(), 3);
}

TEST(TessellationDataTest, BatchesStayBelowSixteenBitIndices) {
  TessellationData data;
  data.beginCoat();
  for (uint32_t i = 0; i < TessellationData::MAX_BATCH_VERTICES; ++i) data.addVertex(0, 0, nullptr);
  // The batch is exactly full: zero more vertices still fit, one more opens a new batch, which the
  // return value reports.
  EXPECT_FALSE(data.reserveBatchVertices(0));
  EXPECT_TRUE(data.reserveBatchVertices(1));
  EXPECT_EQ(data.addVertex(1, 1, nullptr), 0) << "the first vertex of a new batch has index 0";
  ASSERT_EQ(data.getBatches().size(), 2u);
  // firstVertex counts over the whole vertex vector, although indices restart at 0.
  EXPECT_EQ(data.getBatches()[1].firstVertex, TessellationData::MAX_BATCH_VERTICES);
  EXPECT_EQ(data.getBatches()[1].coat, data.getBatches()[0].coat);
  EXPECT_EQ(data.getVertexCount(), TessellationData::MAX_BATCH_VERTICES + 1);
}

TEST(TessellationDataTest, CoatsAndTheirOverlapFlag) {
  TessellationData data;
  addTriangle(data, nullptr);  // the first vertex begins coat 0
  data.beginCoat();
  addTriangle(data, nullptr);
  // Coat 1 already holds 3 vertices, so a full batch more cannot fit. The triangle's own
  // reservation then fits the fresh batch, giving three batches in all.
  data.reserveBatchVertices(TessellationData::MAX_BATCH_VERTICES);  // coat 1 spills into a second batch
  addTriangle(data, nullptr);
  data.markCoatOverlapping();

  const auto& batches = data.getBatches();
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_EQ(batches[0].coat, 0u);
  EXPECT_FALSE(batches[0].overlapping);
  EXPECT_EQ(batches[1].coat, 1u);
  EXPECT_TRUE(batches[1].overlapping);
  EXPECT_EQ(batches[2].coat, 1u);
  EXPECT_TRUE(batches[2].overlapping);
  // The two earlier triangles took 3 indices each.
  EXPECT_EQ(batches[2].firstIndex, 6u);

  // Vertices and indices go with their batches: 9 of each shrink to the 3 of batch 0.
  data.removeBatchesFrom(1);
  EXPECT_EQ(data.getBatches().size(), 1u);
  EXPECT_EQ(data.getVertices().size(), 3u);
  EXPECT_EQ(data.getIndexCount(), 3u);
}

}  // namespace
}  // namespace path
}  // namespace tarvo
