// Gradients as the canvas draws them, checked on read-back pixels: linear
// gradients in the four axis directions and at 30 degrees, radial gradients
// of radius 10 and 100 and one with an offset inner circle, and reference
// images of two whole scenes.
//
// Expected colours come from the canvas definitions: a linear gradient's
// colour at a point is that of t, the point's projection onto the axis
// (0 at the start point, 1 at the end point); a radial gradient's is that
// of the largest w whose circle (centre and radius interpolated between the
// two circles, radius not negative) passes through the point. Stops are
// interpolated linearly and padded: before 0 the first colour, after 1 the
// last. Points are pixel centres.
//
// Tolerances: the gradient is rasterised into a 64 x 64 texture stretched
// over the gradient and sampled bilinearly, and its bytes are truncated:
// colours stay within 3 of the definition, except at a radial gradient's
// centre, where the cone's tip is averaged over a texel. Padded colours are
// exact.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/gles2/CanvasGLTest.h"
#include "tarvo/graphics/Gradient.h"

namespace tarvo {
namespace graphics {
namespace gles2 {
namespace {

const int32_t SIZE = 64;
// Reference scenes come from the same renderer; this only absorbs float
// rounding between driver builds.
const int REFERENCE_TOLERANCE = 2;

struct Stop {
  double offset;
  double r, g, b, a;
};

// Red, green at a quarter, blue: two segments of different lengths.
const std::vector<Stop> THREE_STOPS = {{0, 1, 0, 0, 1}, {0.25, 0, 1, 0, 1}, {1, 0, 0, 1, 1}};
const std::vector<Stop> RED_TO_BLUE = {{0, 1, 0, 0, 1}, {1, 0, 0, 1, 1}};

// The premultiplied bytes of the stops' colour at t (stops sorted, from 0
// to 1).
RGBA colorAt(const std::vector<Stop>& stops, double t) {
  Stop c = stops.front();
  if (t >= stops.back().offset) {
    c = stops.back();
  } else if (t > stops.front().offset) {
    size_t next = 1;
    while (stops[next].offset <= t) ++next;
    const Stop& s = stops[next - 1];
    const Stop& e = stops[next];
    const double f = (t - s.offset) / (e.offset - s.offset);
    c = {t, s.r + (e.r - s.r) * f, s.g + (e.g - s.g) * f, s.b + (e.b - s.b) * f, s.a + (e.a - s.a) * f};
  }
  auto byte = [](double value) { return static_cast<uint8_t>(std::lround(value * 255)); };
  return RGBA(byte(c.r * c.a), byte(c.g * c.a), byte(c.b * c.a), byte(c.a));
}

struct Point {
  double x;
  double y;
};

double linearT(const Point& start, const Point& end, const Point& p) {
  const double dx = end.x - start.x;
  const double dy = end.y - start.y;
  return ((p.x - start.x) * dx + (p.y - start.y) * dy) / (dx * dx + dy * dy);
}

// The largest w with radius r0 + w (r1 - r0) >= 0 whose circle passes
// through p; false when there is none (the pixel is transparent).
bool radialT(const Point& c0, double r0, const Point& c1, double r1, const Point& p, double& w) {
  const double cdx = c1.x - c0.x;
  const double cdy = c1.y - c0.y;
  const double dr = r1 - r0;
  const double px = p.x - c0.x;
  const double py = p.y - c0.y;
  // |p - c0 - w cd| = r0 + w dr, squared: a w^2 - 2 b w + c = 0.
  const double a = cdx * cdx + cdy * cdy - dr * dr;
  const double b = px * cdx + py * cdy + r0 * dr;
  const double c = px * px + py * py - r0 * r0;
  std::vector<double> roots;
  if (std::fabs(a) < 1e-9) {
    roots.push_back(c / (2 * b));
  } else {
    const double discriminant = b * b - a * c;
    if (discriminant < 0) return false;
    roots.push_back((b + std::sqrt(discriminant)) / a);
    roots.push_back((b - std::sqrt(discriminant)) / a);
  }
  std::sort(roots.rbegin(), roots.rend());
  for (const double root : roots) {
    if (r0 + root * dr >= 0) {
      w = root;
      return true;
    }
  }
  return false;
}

Point center(int32_t x, int32_t y) { return Point{x + 0.5, y + 0.5}; }

// A 64 x 64 canvas texture, read back with getImageData, top row first.
class GradientDrawingGLTest : public CanvasGLTest {
 protected:
  GradientDrawingGLTest() : CanvasGLTest(SIZE, SIZE) {}

  static void addStops(Gradient& gradient, const std::vector<Stop>& stops) {
    for (const Stop& stop : stops) {
      gradient.addColorStop(static_cast<float>(stop.offset),
                            Color4<float>(static_cast<float>(stop.r), static_cast<float>(stop.g),
                                          static_cast<float>(stop.b), static_cast<float>(stop.a)));
    }
  }

  // Fills the whole canvas with the gradient.
  void fillCanvas(const Gradient& gradient) {
    canvas->clear(Color4<float>(0, 0, 0, 0));
    canvas->setFillGradient(gradient);
    canvas->setFillStyleType(GraphicsContext::FILL_STYLE_GRADIENT);
    canvas->fillRect(0, 0, SIZE, SIZE);
  }

  Pixels linearScene(const Point& start, const Point& end, const std::vector<Stop>& stops) {
    Gradient gradient(Point2D(static_cast<float>(start.x), static_cast<float>(start.y)),
                      Point2D(static_cast<float>(end.x), static_cast<float>(end.y)));
    addStops(gradient, stops);
    fillCanvas(gradient);
    return read();
  }

  Pixels radialScene(const Point& c0, double r0, const Point& c1, double r1, const std::vector<Stop>& stops) {
    Gradient gradient(Point2D(static_cast<float>(c0.x), static_cast<float>(c0.y)),
                      Point2D(static_cast<float>(c1.x), static_cast<float>(c1.y)), static_cast<float>(r0),
                      static_cast<float>(r1));
    addStops(gradient, stops);
    fillCanvas(gradient);
    return read();
  }

  // The linear gradient's colour at each pixel of probes.
  void expectLinear(const Pixels& pixels, const Point& start, const Point& end, const std::vector<Stop>& stops,
                    const std::vector<std::pair<int32_t, int32_t>>& probes, int tolerance) {
    for (const auto& probe : probes) {
      const double t = linearT(start, end, center(probe.first, probe.second));
      SCOPED_TRACE("t = " + std::to_string(t));
      EXPECT_TRUE(pixelIs(pixels, probe.first, probe.second, colorAt(stops, t), tolerance));
    }
  }

  void expectRadial(const Pixels& pixels, const Point& c0, double r0, const Point& c1, double r1,
                    const std::vector<Stop>& stops, const std::vector<std::pair<int32_t, int32_t>>& probes,
                    int tolerance) {
    for (const auto& probe : probes) {
      double w = 0;
      ASSERT_TRUE(radialT(c0, r0, c1, r1, center(probe.first, probe.second), w));
      SCOPED_TRACE("t = " + std::to_string(w));
      EXPECT_TRUE(pixelIs(pixels, probe.first, probe.second, colorAt(stops, w), tolerance));
    }
  }
};

// The 30-degree scene: from (8, 12), 40 pixels long.
const Point SLANTED_START{8, 12};
const Point SLANTED_END{8 + 40 * std::cos(M_PI / 6), 12 + 40 * std::sin(M_PI / 6)};

// The offset scene: the inner circle left of the outer circle's centre.
const Point INNER_CENTER{24.5, 32.5};
const double INNER_RADIUS = 4;
const Point OUTER_CENTER{32.5, 32.5};
const double OUTER_RADIUS = 24;

TEST_F(GradientDrawingGLTest, LinearGradientsInTheFourAxisDirections) {
  struct Row {
    const char* label;
    Point start;
    Point end;
    // Pixels along the axis, from before the start point to beyond the end.
    std::vector<std::pair<int32_t, int32_t>> probes;
    // The padded ends, exact: the first colour, then the last.
    std::pair<int32_t, int32_t> beforeStart;
    std::pair<int32_t, int32_t> afterEnd;
  };
  const int tolerance = 3;
  const std::vector<Row> rows = {
      {"left to right", {8, 20}, {56, 20}, {{8, 32}, {14, 32}, {20, 32}, {32, 32}, {44, 32}, {55, 32}}, {3, 40},
       {60, 5}},
      {"right to left", {56, 20}, {8, 20}, {{55, 32}, {49, 32}, {43, 32}, {32, 32}, {20, 32}, {8, 32}}, {60, 40},
       {3, 5}},
      {"top to bottom", {20, 8}, {20, 56}, {{32, 8}, {32, 14}, {32, 20}, {32, 32}, {32, 44}, {32, 55}}, {40, 3},
       {5, 60}},
      {"bottom to top", {20, 56}, {20, 8}, {{32, 55}, {32, 49}, {32, 43}, {32, 32}, {32, 20}, {32, 8}}, {40, 60},
       {5, 3}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const Pixels pixels = linearScene(row.start, row.end, THREE_STOPS);
    expectLinear(pixels, row.start, row.end, THREE_STOPS, row.probes, tolerance);
    EXPECT_TRUE(pixelIs(pixels, row.beforeStart.first, row.beforeStart.second, RGBA(255, 0, 0, 255), 1))
        << "before the start point";
    EXPECT_TRUE(pixelIs(pixels, row.afterEnd.first, row.afterEnd.second, RGBA(0, 0, 255, 255), 1))
        << "beyond the end point";
  }
}

// The colour is constant across the axis: points beside the axis, even
// outside the rectangle the gradient spans, take the colour of their
// projection.
TEST_F(GradientDrawingGLTest, LinearGradientAtThirtyDegrees) {
  const Pixels pixels = linearScene(SLANTED_START, SLANTED_END, THREE_STOPS);
  const double dx = SLANTED_END.x - SLANTED_START.x;
  const double dy = SLANTED_END.y - SLANTED_START.y;
  std::vector<std::pair<int32_t, int32_t>> probes;
  for (const double f : {0.1, 0.25, 0.5, 0.75, 0.9}) {
    probes.emplace_back(static_cast<int32_t>(SLANTED_START.x + f * dx), static_cast<int32_t>(SLANTED_START.y + f * dy));
  }
  // 18 pixels to either side of the middle of the axis.
  const Point middle{SLANTED_START.x + dx / 2, SLANTED_START.y + dy / 2};
  probes.emplace_back(static_cast<int32_t>(middle.x - 9), static_cast<int32_t>(middle.y + 15.6));
  probes.emplace_back(static_cast<int32_t>(middle.x + 9), static_cast<int32_t>(middle.y - 15.6));
  expectLinear(pixels, SLANTED_START, SLANTED_END, THREE_STOPS, probes, 3);
  EXPECT_TRUE(pixelIs(pixels, 2, 2, RGBA(255, 0, 0, 255), 1)) << "before the start point";
  EXPECT_TRUE(pixelIs(pixels, 60, 50, RGBA(0, 0, 255, 255), 1)) << "beyond the end point";
  EXPECT_TRUE(pixelIs(pixels, 30, 62, RGBA(0, 0, 255, 255), 1)) << "beyond the end point, below the axis";
  EXPECT_TRUE(matchesReference(pixels, "linear-gradient-30-degrees", REFERENCE_TOLERANCE));
}

TEST_F(GradientDrawingGLTest, RadialGradientsReachEachRadius) {
  struct Row {
    const char* label;
    Point c0;
    double r0;
    Point c1;
    double r1;
    std::vector<std::pair<int32_t, int32_t>> probes;
    // A pixel beyond the outer circle: the last colour, exact.
    std::pair<int32_t, int32_t> outside;
    int tolerance;
  };
  const Point middle{32.5, 32.5};
  const Point corner{0.5, 0.5};
  // Radius 10: 3.2 texels per pixel, the centre pixel within 7.
  const std::vector<Row> rows = {
      // Distances 0, 2, 5, 5 (diagonally), 8 and 10: the last stop at 10.
      {"radius 10", middle, 0, middle, 10, {{32, 32}, {34, 32}, {37, 32}, {35, 36}, {32, 24}, {42, 32}}, {46, 32}, 7},
      // Distances 10, 25, 50 (twice), 60 and 89.
      {"radius 100", corner, 0, corner, 100, {{10, 0}, {25, 0}, {50, 0}, {30, 40}, {0, 60}, {63, 63}}, {63, 63}, 3},
      // On the centre line: t 0.5 both 10 pixels right of the outer centre
      // and 18 pixels left of it; inside the inner circle the first colour.
      {"offset inner circle", INNER_CENTER, INNER_RADIUS, OUTER_CENTER, OUTER_RADIUS,
       {{24, 32}, {42, 32}, {14, 32}, {32, 20}, {50, 32}, {32, 50}},
       {62, 62},
       3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const Pixels pixels = radialScene(row.c0, row.r0, row.c1, row.r1, RED_TO_BLUE);
    expectRadial(pixels, row.c0, row.r0, row.c1, row.r1, RED_TO_BLUE, row.probes, row.tolerance);
    if (row.r1 < 50) {
      EXPECT_TRUE(pixelIs(pixels, row.outside.first, row.outside.second, RGBA(0, 0, 255, 255), 1))
          << "beyond the outer circle";
    }
  }
}

TEST_F(GradientDrawingGLTest, RadialGradientWithAnOffsetInnerCircleMatchesItsReference) {
  const Pixels pixels = radialScene(INNER_CENTER, INNER_RADIUS, OUTER_CENTER, OUTER_RADIUS, THREE_STOPS);
  EXPECT_TRUE(matchesReference(pixels, "radial-gradient-offset-circles", REFERENCE_TOLERANCE));
}

// With the inner circle outside the outer one the gradient is a cone from
// the tip beyond the inner circle out past the outer one: transparent
// outside it, also where the texture's box would clamp a colour (a block of
// the first colour at the tip, the cone cut straight at the box's edges).
// Every pixel two pixels or more from the cone's edge is checked.
TEST_F(GradientDrawingGLTest, RadialGradientWithTheInnerCircleOutsideTheOuterPaintsOnlyItsCone) {
  const Point c0{9, 9};
  const Point c1{36, 36};
  const double r0 = 3;
  const double r1 = 15;
  const Pixels pixels = radialScene(c0, r0, c1, r1, RED_TO_BLUE);
  const auto inCone = [&](double x, double y) {
    double w = 0;
    return radialT(c0, r0, c1, r1, Point{x, y}, w);
  };
  int checked = 0;
  for (int32_t y = 0; y < SIZE; ++y) {
    for (int32_t x = 0; x < SIZE; ++x) {
      const Point p = center(x, y);
      const bool inside = inCone(p.x, p.y);
      bool interior = true;
      for (const double dx : {-2.0, 0.0, 2.0}) {
        for (const double dy : {-2.0, 0.0, 2.0}) interior = interior && inCone(p.x + dx, p.y + dy) == inside;
      }
      if (!interior) continue;
      ++checked;
      double w = 0;
      const RGBA expected = inside && radialT(c0, r0, c1, r1, p, w) ? colorAt(RED_TO_BLUE, w) : CLEAR;
      const ::testing::AssertionResult result = pixelIs(pixels, x, y, expected, 6);
      if (!result) {
        ADD_FAILURE() << (inside ? "inside" : "outside") << " the cone: " << result.message();
        return;
      }
    }
  }
  EXPECT_GT(checked, SIZE * SIZE / 2);
  EXPECT_TRUE(matchesReference(pixels, "radial-gradient-inner-circle-outside", REFERENCE_TOLERANCE));
}

// The comparison's failure report: the first pixel off by more than the
// tolerance, the count, and the actual and difference images.
TEST_F(GradientDrawingGLTest, ReferenceMismatchNamesTheFirstDifferenceAndWritesBothImages) {
  const char* update = std::getenv("MIRETHJS_UPDATE_REFERENCES");
  if (update != nullptr && std::string(update) == "1") GTEST_SKIP() << "would overwrite the reference";
  Pixels pixels = linearScene(SLANTED_START, SLANTED_END, THREE_STOPS);
  ASSERT_TRUE(matchesReference(pixels, "linear-gradient-30-degrees", REFERENCE_TOLERANCE));
  const size_t off = (7 * SIZE + 5) * 4;
  const size_t within = (7 * SIZE + 9) * 4;
  pixels.rgba[off + 1] = static_cast<uint8_t>(pixels.rgba[off + 1] ^ 0x40);
  pixels.rgba[within + 1] = static_cast<uint8_t>(pixels.rgba[within + 1] ^ 0x01);

  const std::filesystem::path folder(imageFolder());
  const std::filesystem::path actualPath = folder / "linear-gradient-30-degrees-actual.png";
  const std::filesystem::path differencePath = folder / "linear-gradient-30-degrees-difference.png";
  std::filesystem::remove(actualPath);
  std::filesystem::remove(differencePath);

  const ::testing::AssertionResult result =
      matchesReference(pixels, "linear-gradient-30-degrees", REFERENCE_TOLERANCE);
  ASSERT_FALSE(result);
  const std::string message = result.message();
  EXPECT_NE(message.find("1 of 4096 pixels differ by more than 2"), std::string::npos) << message;
  EXPECT_NE(message.find("first at (5, 7)"), std::string::npos) << message;
  EXPECT_NE(message.find(actualPath.string()), std::string::npos) << message;
  EXPECT_NE(message.find(differencePath.string()), std::string::npos) << message;
  EXPECT_TRUE(std::filesystem::exists(actualPath));
  ASSERT_TRUE(std::filesystem::exists(differencePath));
  // Each channel's difference scaled so that the largest (64) shows as 255;
  // alpha opaque.
  const Pixels difference = readPNG(differencePath.string());
  EXPECT_TRUE(pixelIs(difference, 5, 7, RGBA(0, 255, 0, 255)));
  EXPECT_TRUE(pixelIs(difference, 9, 7, RGBA(0, 3, 0, 255)));
  EXPECT_TRUE(regionIs(difference, 0, 20, SIZE, 44, RGBA(0, 0, 0, 255)));
  std::filesystem::remove(actualPath);
  std::filesystem::remove(differencePath);
}

}  // namespace
}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo
