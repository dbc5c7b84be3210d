// The CPU side of gradient textures: stop placement, the texels of linear
// gradients in every direction, of radial gradients (checked against the
// canvas's two-circle definition, solved independently by bisection), hard
// steps, degenerate gradients and the exact-value key. The GL texture and the
// cache are tested in TextAndGradientCacheGLTest.
#include "tarvo/graphics/GradientTextureCache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace tarvo {
namespace graphics {
namespace {

typedef GradientTextureCache GTC;
typedef std::vector<uint8_t> Texels;

const Color4<float> RED(1, 0, 0, 1);
const Color4<float> GREEN(0, 1, 0, 1);
const Color4<float> BLUE(0, 0, 1, 1);
const Color4<float> WHITE(1, 1, 1, 1);
// Texel indices 0 and LAST stand for the two edges of the bounds, so positions are fractions of
// LAST, not of TEXTURE_SIZE.
const int LAST = GTC::TEXTURE_SIZE - 1;

bool sameColor(const Color4<float>& a, const Color4<float>& b) {
  return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// Renders into a buffer filled with 0xAB, so a texel the renderer leaves unwritten shows up as a
// wrong colour instead of passing for transparent black.
Texels render(const Gradient& gradient) {
  Texels texels(GTC::TEXTURE_BYTES, 0xAB);
  if (gradient.isRadial()) {
    GTC::renderRadialGradient(gradient, texels.data());
  } else {
    GTC::renderLinearGradient(gradient, texels.data());
  }
  return texels;
}

// Interpolates the colours before premultiplication; texelIs multiplies by alpha afterwards. A
// quarter of the way from RED to BLUE is (0.75, 0, 0.25, 1), expected as the bytes (191, 0, 63,
// 255).
Color4<float> mix(const Color4<float>& from, const Color4<float>& to, double f) {
  const auto channel = [f](float a, float b) { return static_cast<float>(a + (b - a) * f); };
  return Color4<float>(channel(from.r, to.r), channel(from.g, to.g), channel(from.b, to.b), channel(from.a, to.a));
}

// Expects the texel at (i, j) to hold color premultiplied, each byte within
// tolerance.
::testing::AssertionResult texelIs(const Texels& texels, int i, int j, const Color4<float>& color,
                                   int tolerance = 1) {
  // Texels lie row by row, four bytes each: with 64 texels a side, texel (2, 1) starts at byte (1
  // x 64 + 2) x 4 = 264.
  const uint8_t* texel = &texels[(j * GTC::TEXTURE_SIZE + i) * 4];
  // The casts truncate, so an alpha of 0.5 expects 127, not 128. The default tolerance of 1
  // absorbs a renderer that lands on the neighbouring byte; callers passing 0 demand the truncated
  // value.
  const int expected[] = {static_cast<int>(color.a * color.r * 255), static_cast<int>(color.a * color.g * 255),
                          static_cast<int>(color.a * color.b * 255), static_cast<int>(color.a * 255)};
  for (int c = 0; c < 4; ++c) {
    if (std::abs(texel[c] - expected[c]) > tolerance) {
      return ::testing::AssertionFailure()
             << "texel (" << i << ", " << j << ") is (" << int(texel[0]) << ", " << int(texel[1]) << ", "
             << int(texel[2]) << ", " << int(texel[3]) << "), expected (" << expected[0] << ", " << expected[1]
             << ", " << expected[2] << ", " << expected[3] << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

// The point of the gradient's bounds that texel (i, j) stands for, as the
// back end lays the texture over the bounds.
Point2D texelPoint(const Gradient& gradient, int i, int j) {
  // The multiplication by the float side comes before the division, so i / LAST is never evaluated
  // as an integer division, which would give 0 for every texel but the last.
  const Rect bounds = gradient.getBounds();
  return Point2D(bounds.x + bounds.width * i / LAST, bounds.y + bounds.height * j / LAST);
}

// Checks the stop list the renderers' expectations rest on. A first stop after 0 is repeated at 0
// and a last stop before 1 is repeated at 1, but an empty list stays empty. Sorting has to be
// stable, since stops at one offset form a hard step whose direction depends on their order.
TEST(GradientTextureCacheTest, StopsArePlacedInOffsetOrderFromZeroToOne) {
  struct Stop {
    float offset;
    Color4<float> color;
  };
  struct Row {
    const char* label;
    std::vector<Stop> added;
    std::vector<Stop> expected;
  };
  // In the last row -1 is clamped to 0 and NaN becomes 0, so both stops land on 0 in the order
  // added; 2 is clamped to 1, which leaves no end to add.
  const Row rows[] = {
      {"no stops", {}, {}},
      {"ends added", {{0.25f, RED}, {0.75f, BLUE}}, {{0, RED}, {0.25f, RED}, {0.75f, BLUE}, {1, BLUE}}},
      {"one stop", {{0.5f, GREEN}}, {{0, GREEN}, {0.5f, GREEN}, {1, GREEN}}},
      {"decreasing offsets sorted", {{0, RED}, {0.8f, GREEN}, {0.4f, BLUE}, {1, WHITE}},
       {{0, RED}, {0.4f, BLUE}, {0.8f, GREEN}, {1, WHITE}}},
      {"equal offsets keep the order added", {{0.5f, BLUE}, {0.5f, RED}, {0.2f, GREEN}},
       {{0, GREEN}, {0.2f, GREEN}, {0.5f, BLUE}, {0.5f, RED}, {1, RED}}},
      {"offsets clamped, NaN as 0", {{-1, RED}, {std::nanf(""), GREEN}, {2, BLUE}},
       {{0, RED}, {0, GREEN}, {1, BLUE}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Gradient gradient(Point2D(0, 0), Point2D(10, 0));
    for (const Stop& stop : row.added) gradient.addColorStop(stop.offset, stop.color);
    const std::vector<Gradient::ColorStop> stops = GTC::normalizedColorStops(gradient);
    // Fatal, because the loop below indexes the expected list by the size of the actual one.
    ASSERT_EQ(stops.size(), row.expected.size());
    for (size_t i = 0; i < stops.size(); ++i) {
      EXPECT_EQ(stops[i].offset, row.expected[i].offset) << i;
      EXPECT_TRUE(sameColor(stops[i].color, row.expected[i].color)) << i;
    }
  }
}

TEST(GradientTextureCacheTest, LinearRunsFromStartToEndInEveryDirection) {
  struct Row {
    const char* label;
    Point2D start;
    Point2D end;
  };
  // The vertical rows are 63 units long, so each step of k moves the point by whole units.
  const Row rows[] = {
      {"right", Point2D(0, 0), Point2D(100, 0)},
      {"left", Point2D(100, 0), Point2D(0, 0)},
      {"down", Point2D(20, 10), Point2D(20, 73)},
      {"up", Point2D(20, 73), Point2D(20, 10)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Gradient gradient(row.start, row.end);
    gradient.addColorStop(0, RED);
    gradient.addColorStop(1, BLUE);
    const Texels texels = render(gradient);
    const Rect bounds = gradient.getBounds();
    const bool horizontal = row.start.y == row.end.y;
    // Points on the gradient line at fractions k / 63 from the start, and
    // every texel across the line from them.
    for (int k = 0; k <= LAST; k += 21) {
      // Steps of 21 visit k = 0, 21, 42 and 63: both ends and the two thirds between them.
      const Point2D point(row.start.x + (row.end.x - row.start.x) * k / LAST,
                          row.start.y + (row.end.y - row.start.y) * k / LAST);
      // Converts the point back to a texel index through the bounds. The sign of the bounds
      // cancels the direction: for "left" they start at x = 100 with width -100, so the start maps
      // to index 0 and the end to 63, as for "right". Rounding is needed because the float
      // quotient can fall just below the whole index, and a plain cast would then pick the texel
      // before it.
      const int along = static_cast<int>(std::lround(
          horizontal ? (point.x - bounds.x) / bounds.width * LAST : (point.y - bounds.y) / bounds.height * LAST));
      for (int across = 0; across <= LAST; ++across) {
        const int i = horizontal ? along : across;
        const int j = horizontal ? across : along;
        ASSERT_TRUE(texelIs(texels, i, j, mix(RED, BLUE, k / double(LAST)))) << "k = " << k;
      }
    }
  }
}

// At 30 degrees the two axes weigh differently, 0.75 across and 0.25 down, so a renderer that
// swapped them would exchange the colours of the corners (LAST, 0) and (0, LAST). An axis-aligned
// or 45 degree line could not show this in the same way.
TEST(GradientTextureCacheTest, LinearAtThirtyDegreesProjectsOnTheGradientLine) {
  const double angle = M_PI / 6;
  Gradient gradient(Point2D(0, 0), Point2D(100 * std::cos(angle), 100 * std::sin(angle)));
  gradient.addColorStop(0, RED);
  gradient.addColorStop(1, BLUE);
  const Texels texels = render(gradient);
  // Corners of the bounds (0, 0, 86.6, 50): the start, the end, (86.6, 0)
  // and (0, 50) project at 0, 1, cos^2 30 = 0.75 and sin^2 30 = 0.25.
  EXPECT_TRUE(texelIs(texels, 0, 0, RED));
  EXPECT_TRUE(texelIs(texels, LAST, LAST, BLUE));
  EXPECT_TRUE(texelIs(texels, LAST, 0, mix(RED, BLUE, 0.75)));
  EXPECT_TRUE(texelIs(texels, 0, LAST, mix(RED, BLUE, 0.25)));
  // Inside, the projection is linear in the texel indices: (28.9, 33.3)
  // projects at (0.75 x 21 + 0.25 x 42) / 63.
  EXPECT_TRUE(texelIs(texels, 21, 42, mix(RED, BLUE, (0.75 * 21 + 0.25 * 42) / LAST)));
}

// Tolerance 0 pins both ends: the last column must hold the last stop itself, not a mix that stops
// just short of it. Half-transparent blue is expected as the bytes (0, 0, 127, 127).
TEST(GradientTextureCacheTest, LastStopIsReachedExactly) {
  Gradient gradient(Point2D(0, 0), Point2D(64, 0));
  gradient.addColorStop(0, RED);
  gradient.addColorStop(0.5f, GREEN);
  gradient.addColorStop(1, Color4<float>(0, 0, 1, 0.5f));
  const Texels texels = render(gradient);
  EXPECT_TRUE(texelIs(texels, 0, 0, RED, 0));
  EXPECT_TRUE(texelIs(texels, LAST, 0, Color4<float>(0, 0, 1, 0.5f), 0));
  EXPECT_TRUE(texelIs(texels, LAST, LAST, Color4<float>(0, 0, 1, 0.5f), 0));
}

TEST(GradientTextureCacheTest, EqualOffsetsMakeAHardStep) {
  struct Row {
    const char* label;
    std::vector<Gradient::ColorStop> stops;
    // Columns up to lastRed are red, the columns after it blue.
    int lastRed;
  };
  // No column falls on 0.5: column 31 is at 31 / 63 = 0.492 and column 32 at 32 / 63 = 0.508, so
  // red ends at 31. The second row gives the same picture because its stops are repeated at 0 and
  // 1. Exactly on a step the later stop wins, so a step at 0 shows no red, and a step at 1 turns
  // only column LAST blue.
  const Row rows[] = {
      {"step in the middle", {{0, RED}, {0.5f, RED}, {0.5f, BLUE}, {1, BLUE}}, 31},
      {"only two stops at one offset", {{0.5f, RED}, {0.5f, BLUE}}, 31},
      {"step at the start", {{0, RED}, {0, BLUE}, {1, BLUE}}, -1},
      {"step at the end", {{0, RED}, {1, RED}, {1, BLUE}}, LAST - 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Gradient gradient(Point2D(0, 0), Point2D(100, 0));
    for (const Gradient::ColorStop& stop : row.stops) gradient.addColorStop(stop.offset, stop.color);
    const Texels texels = render(gradient);
    // Any row would serve: on a horizontal line the position does not depend on j. Tolerance 0
    // rejects any blending next to the step.
    for (int i = 0; i <= LAST; ++i) ASSERT_TRUE(texelIs(texels, i, 7, i <= row.lastRed ? RED : BLUE, 0));
  }
}

// Compares whole buffers byte for byte, so sorting must happen before rendering and leave no trace
// in the texels. The slanted line makes both texture axes count.
TEST(GradientTextureCacheTest, DecreasingOffsetsPaintAsTheSortedStops) {
  Gradient added(Point2D(0, 0), Point2D(100, 30));
  added.addColorStop(0, RED);
  added.addColorStop(0.8f, GREEN);
  added.addColorStop(0.4f, BLUE);
  added.addColorStop(1, WHITE);
  Gradient sorted(Point2D(0, 0), Point2D(100, 30));
  sorted.addColorStop(0, RED);
  sorted.addColorStop(0.4f, BLUE);
  sorted.addColorStop(0.8f, GREEN);
  sorted.addColorStop(1, WHITE);
  EXPECT_EQ(render(added), render(sorted));
}

// The largest w whose circle passes through the point, for a start circle
// inside the end circle and a point between the two circles, by bisection:
// the point is outside circle w = 0 and inside circle w = 1.
double bisectRadialPosition(const Gradient& gradient, const Point2D& point) {
  // With the start circle inside the end circle, circle w + d encloses circle w. The answer is
  // therefore true below one crossing and false from there on, which is what bisection needs.
  const auto outside = [&gradient, &point](double w) {
    const double cx = gradient.getStartPoint().x + w * (gradient.getEndPoint().x - gradient.getStartPoint().x);
    const double cy = gradient.getStartPoint().y + w * (gradient.getEndPoint().y - gradient.getStartPoint().y);
    const double r = gradient.getStartRadius() + w * (gradient.getEndRadius() - gradient.getStartRadius());
    return std::hypot(point.x - cx, point.y - cy) > r;
  };
  double low = 0;
  double high = 1;
  // A point outside the middle circle needs a larger w, so low moves up; otherwise high moves
  // down. Sixty halvings shrink the interval beyond the precision of a double near 1. For
  // concentric radii 10 and 100 and a point 55 from the centre, the search closes in on w = 0.5,
  // since 10 + 90 x 0.5 = 55.
  for (int step = 0; step < 60; ++step) {
    const double middle = (low + high) / 2;
    (outside(middle) ? low : high) = middle;
  }
  return (low + high) / 2;
}

TEST(GradientTextureCacheTest, RadialFollowsBothCirclesAtAnyRadius) {
  struct Row {
    const char* label;
    Point2D start;
    Point2D end;
    float startRadius;
    float endRadius;
  };
  // Each start circle lies inside its end circle, as bisectRadialPosition requires. In the last
  // row the centres are 15.8 apart, and 15.8 + 5 stays below 40.
  const Row rows[] = {
      {"end radius 10", Point2D(50, 50), Point2D(50, 50), 0, 10},
      {"end radius 100", Point2D(50, 50), Point2D(50, 50), 0, 100},
      {"start radius 10, end radius 100", Point2D(50, 50), Point2D(50, 50), 10, 100},
      {"start radius 50, end radius 100", Point2D(0, 0), Point2D(0, 0), 50, 100},
      {"start centre off the end centre", Point2D(35, 55), Point2D(50, 50), 5, 40},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Gradient gradient(row.start, row.end, row.startRadius, row.endRadius);
    gradient.addColorStop(0, RED);
    gradient.addColorStop(1, BLUE);
    const Texels texels = render(gradient);
    int inside = 0;
    int between = 0;
    int outside = 0;
    for (int j = 0; j <= LAST; ++j) {
      for (int i = 0; i <= LAST; ++i) {
        const Point2D point = texelPoint(gradient, i, j);
        Color4<float> expected;
        // Points within the start circle take the first colour and points on or beyond the end
        // circle the last one. Both cases are settled first because the bisection is only valid
        // between the circles.
        if (std::hypot(point.x - row.start.x, point.y - row.start.y) <= row.startRadius) {
          expected = RED;
          ++inside;
        } else if (std::hypot(point.x - row.end.x, point.y - row.end.y) >= row.endRadius) {
          expected = BLUE;
          ++outside;
        } else {
          expected = mix(RED, BLUE, bisectRadialPosition(gradient, point));
          ++between;
        }
        // The tolerance is 2 here, wider than the default, as the expected position comes from a
        // separate numeric search.
        ASSERT_TRUE(texelIs(texels, i, j, expected, 2)) << "point (" << point.x << ", " << point.y << ")";
      }
    }
    // The counts keep the test from passing without having exercised a region. The corners of the
    // end circle's square always lie outside it.
    EXPECT_GT(between, 0);
    EXPECT_GT(outside, 0);
    // With a start radius of 0 only the centre itself could count as inside, and with 64 texels a
    // side it falls between texels 31 and 32.
    EXPECT_EQ(inside > 0, row.startRadius > 0);
  }
}

// Where no colour can be determined, every byte must be 0. Because render fills the buffer with
// 0xAB first, a renderer that returned early without writing would fail.
TEST(GradientTextureCacheTest, DegenerateGradientsAreTransparent) {
  struct Row {
    const char* label;
    Gradient gradient;
    bool stops;
  };
  const Row rows[] = {
      {"linear without stops", Gradient(Point2D(0, 0), Point2D(10, 0)), false},
      {"linear with coinciding points", Gradient(Point2D(5, 5), Point2D(5, 5)), true},
      {"radial with equal circles", Gradient(Point2D(5, 5), Point2D(5, 5), 10, 10), true},
      {"radial with both radii 0", Gradient(Point2D(5, 5), Point2D(9, 5), 0, 0), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Copied because the rows are const and stops are added below.
    Gradient gradient = row.gradient;
    if (row.stops) {
      gradient.addColorStop(0, RED);
      gradient.addColorStop(1, BLUE);
    }
    EXPECT_EQ(render(gradient), Texels(GTC::TEXTURE_BYTES, 0));
  }
}

// Two keys are the same when neither orders before the other, so every part of the gradient, and
// the area as well, has to take part in the comparison. A part left out would make different
// gradients share one key.
TEST(GradientTextureCacheTest, KeyOrdersGradientsByTheirWholeValue) {
  const auto make = [](float startRadius, float endRadius, float offset) {
    Gradient gradient(Point2D(1, 2), Point2D(3, 4), startRadius, endRadius);
    gradient.addColorStop(offset, RED);
    return GTC::Key{gradient, gradient.getBounds()};
  };
  const auto key = [](const Gradient& gradient) { return GTC::Key{gradient, gradient.getBounds()}; };
  const auto equivalent = [](const GTC::Key& a, const GTC::Key& b) { return !(a < b) && !(b < a); };
  struct Row {
    const char* label;
    GTC::Key a;
    GTC::Key b;
    bool same;
  };
  // A plain float comparison answers false both ways for NaN, which would make NaN equivalent to
  // every number and break the ordering. The two NaN rows require it to equal itself and still
  // differ from 0.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Gradient moreStops = make(0, 10, 0.5f).gradient;
  moreStops.addColorStop(1, BLUE);
  Gradient otherColor(Point2D(1, 2), Point2D(3, 4), 0, 10);
  otherColor.addColorStop(0.5f, GREEN);
  Gradient linear(Point2D(1, 2), Point2D(3, 4));
  linear.addColorStop(0.5f, RED);
  // In "kind differs" both radii are 0, so points, stops and bounds (1, 2, 2, 2) agree and only
  // isRadial tells the keys apart. In "start radius differs" the larger circle alone sets the
  // bounds, so the radius itself must be compared.
  const Row rows[] = {
      {"equal values", make(0, 10, 0.5f), make(0, 10, 0.5f), true},
      {"radii differ", make(0, 10, 0.5f), make(0, 20, 0.5f), false},
      {"start radius differs", make(0, 10, 0.5f), make(1, 10, 0.5f), false},
      {"offset differs", make(0, 10, 0.5f), make(0, 10, 0.6f), false},
      {"colour differs", make(0, 10, 0.5f), key(otherColor), false},
      {"a stop more", make(0, 10, 0.5f), key(moreStops), false},
      {"kind differs", make(0, 0, 0.5f), key(linear), false},
      {"NaN equals NaN", make(nan, 10, 0.5f), make(nan, 10, 0.5f), true},
      {"NaN differs from a number", make(nan, 10, 0.5f), make(0, 10, 0.5f), false},
      {"area differs", make(0, 10, 0.5f), GTC::Key{make(0, 10, 0.5f).gradient, Rect(0, 0, 64, 64)}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(equivalent(row.a, row.b), row.same);
    // An ordering must never place a key before itself, the key holding NaN included.
    EXPECT_FALSE(row.a < row.a);
  }
}

}  // namespace
}  // namespace graphics
}  // namespace tarvo
