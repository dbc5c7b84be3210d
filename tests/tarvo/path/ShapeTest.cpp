#include "tarvo/path/Shape.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "MessageForm.h"
#include "path/TriangleCoverage.h"
#include "tarvo/Exception.h"

namespace tarvo {
namespace path {
namespace {

uint32_t bytes(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
  unsigned char channels[4] = {r, g, b, a};
  uint32_t packed;
  std::memcpy(&packed, channels, sizeof(packed));
  return packed;
}

SPPath square(float x, float y, const char* fill, const char* stroke, const char* width) {
  SPPath path = std::make_shared<Path>();
  path->rect(x, y, 10, 10);
  path->fillStyle = fill;
  path->strokeStyle = stroke;
  path->lineWidth = width;
  return path;
}

// The colours of the vertices of one coat.
std::set<uint32_t> coatColors(const TessellationData& data, uint32_t coat) {
  std::set<uint32_t> colors;
  for (const auto& batch : data.getBatches()) {
    if (batch.coat != coat) continue;
    for (uint32_t i = 0; i < batch.vertexCount; ++i) colors.insert(data.getColoredVertices()[batch.firstVertex + i].color);
  }
  return colors;
}

TEST(ShapeTest, EachPathAddsItsFillAndStrokeAsCoats) {
  Shape shape;
  // Fill and stroke; then a stroke alone of the default width; then a fill
  // whose text is no colour.
  shape.addPath(square(0, 0, "rgba(255,0,0,0.5)", "blue", "4"));
  shape.addPath(square(20, 0, "", "#00ff00", ""));
  shape.addPath(square(40, 0, "no colour", "", ""));
  const SPTessellationData& data = shape.getTessellation();

  ASSERT_EQ(data->getBatches().size(), 4u);
  EXPECT_TRUE(data->getVertices().empty()) << "a shape holds coloured vertices only";
  // Colours are premultiplied by their alpha, as the renderer blends them
  // (alpha 0.5 reads as 127).
  EXPECT_EQ(coatColors(*data, 0), std::set<uint32_t>{bytes(127, 0, 0, 127)});
  EXPECT_EQ(coatColors(*data, 1), std::set<uint32_t>{bytes(0, 0, 255, 255)});
  EXPECT_EQ(coatColors(*data, 2), std::set<uint32_t>{bytes(0, 255, 0, 255)});
  EXPECT_EQ(coatColors(*data, 3), std::set<uint32_t>{bytes(0, 0, 0, 0)});
  EXPECT_FALSE(data->getBatches()[0].overlapping);
  EXPECT_TRUE(data->getBatches()[1].overlapping) << "a stroke's joints cover its quads";

  coverage::expectCoverage(*data, {
                                     {5, 5, 1},    // the first fill
                                     {1, 5, 2},    // under its stroke of width 4
                                     {20.2f, 5, 1},  // the second stroke, width 1
                                     {25, 5, 0},   // inside the unfilled square
                                     {45, 5, 1},
                                 });
}

TEST(ShapeTest, RebuildsOnlyAfterAddPath) {
  Shape shape;
  SPPath path = square(0, 0, "red", "", "");
  shape.addPath(path);
  SPTessellationData first = shape.getTessellation();
  EXPECT_TRUE(first->isChanged());
  coverage::expectCoverage(*first, {{5, 5, 1}});

  path->rect(20, 0, 10, 10);
  EXPECT_EQ(shape.getTessellation(), first);
  EXPECT_FALSE(first->isChanged());
  coverage::expectCoverage(*first, {{25, 5, 0}});  // later changes of a path show after addPath

  shape.addPath(square(40, 0, "red", "", ""));
  EXPECT_EQ(shape.getTessellation(), first);
  EXPECT_TRUE(first->isChanged());
  coverage::expectCoverage(*first, {{5, 5, 1}, {25, 5, 1}, {45, 5, 1}});
}

TEST(ShapeTest, NullPathIsRefused) {
  Shape shape;
  try {
    shape.addPath(nullptr);
    FAIL() << "no exception";
  } catch (const NullPointerException& e) {
    EXPECT_TRUE(tarvo::testing::HasMessageForm(e.what(), "NullPointerException", "path is null"));
  }
  EXPECT_TRUE(shape.getPaths().empty());
}

}  // namespace
}  // namespace path
}  // namespace tarvo
