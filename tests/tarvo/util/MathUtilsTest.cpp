/*
 * Checks the power-of-two rounding and the arc arithmetic of MathUtils with tables of inputs and
 * results. Angles are in radians; a clockwise sweep is positive and an anticlockwise one negative.
 * The membership test for arcs is checked with the same argument order of direction first, start
 * before end.
 */
#include "tarvo/util/MathUtils.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tarvo {
namespace util {
namespace {

const double PI = M_PI;

// The result is the smallest power of two not below n: 5 gives 8, and 1024 stays 1024. Zero stays
// zero, and zero is also the answer when the result would not fit in 64 bits.
TEST(MathUtilsTest, NextPot) {
  struct Row {
    uint64_t n;
    uint64_t expected;
  } rows[] = {
      {0, 0},
      {1, 1},
      {2, 2},
      {5, 8},
      {1024, 1024},
      {1025, 2048},
      {1ULL << 32, 1ULL << 32},
      {(1ULL << 32) + 1, 1ULL << 33},  // beyond 32 bits the high half counts too
      {(1ULL << 40) - 3, 1ULL << 40},
      {1ULL << 63, 1ULL << 63},
      {(1ULL << 63) + 1, 0},  // no 64-bit power of two is that large
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.n);
    EXPECT_EQ(MathUtils::nextPot(row.n), row.expected);
  }
}

// Expected sizes lie above zero and go up to one full turn. Anticlockwise from 7 PI to 0.5 PI is a
// difference of -6.5 PI; dropping three whole turns leaves -0.5 PI. Clockwise from 0 to 4 PI + 1
// leaves 1.
TEST(MathUtilsTest, SweepAngle) {
  struct Row {
    const char* label;
    bool anticlockwise;
    double start;
    double end;
    double expected;
  } rows[] = {
      {"clockwise zero is a full turn", false, 0, 0, 2 * PI},
      {"anticlockwise zero is a full turn", true, 0, 0, -2 * PI},
      {"nearly zero counts as zero", false, 1, 1 + 5e-5, 2 * PI},
      {"clockwise quarter", false, 0, PI / 2, PI / 2},
      {"anticlockwise the long way", true, 0, PI / 2, -3 * PI / 2},
      {"clockwise the long way", false, PI / 2, 0, 3 * PI / 2},
      {"anticlockwise quarter", true, PI / 2, 0, -PI / 2},
      {"clockwise half turn", false, 0, PI, PI},
      {"whole turns are dropped", false, 0, 4 * PI + 1, 1},
      {"angles beyond a turn", true, 7 * PI, 0.5 * PI, -0.5 * PI},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_NEAR(MathUtils::sweepAngle(row.anticlockwise, row.start, row.end), row.expected, 1e-9);
  }
}

// Near 1e20 neighbouring doubles lie 16384 apart, so subtracting 2 PI changes nothing and a loop
// that takes off one turn at a time would never end. Only the range of the result is checked.
TEST(MathUtilsTest, SweepAngleOfExtremeAnglesTerminates) {
  double huge = MathUtils::sweepAngle(false, 0, 1e20);
  EXPECT_GT(huge, 0);
  EXPECT_LE(huge, 2 * PI);
  EXPECT_TRUE(std::isnan(MathUtils::sweepAngle(false, 0, INFINITY)));
  EXPECT_TRUE(std::isnan(MathUtils::sweepAngle(true, -INFINITY, 0)));
  EXPECT_TRUE(std::isnan(MathUtils::sweepAngle(true, NAN, 0)));
}

// A clockwise arc includes both its ends, while a partial anticlockwise arc leaves out its start.
// Anticlockwise from 0 to PI runs through 3 PI / 2, so that angle is inside and PI / 2 is not.
TEST(MathUtilsTest, IsAngleInArc) {
  struct Row {
    const char* label;
    bool anticlockwise;
    double angle;
    double start;
    double end;
    bool expected;
  } rows[] = {
      {"start of a clockwise arc", false, 0, 0, PI, true},
      {"end of a clockwise arc", false, PI, 0, PI, true},
      {"inside a clockwise arc", false, PI / 2, 0, PI, true},
      {"outside a clockwise arc", false, 3 * PI / 2, 0, PI, false},
      {"start of a partial anticlockwise arc", true, PI, PI, 0, false},
      {"start of a full anticlockwise turn", true, 0, 0, 0, true},
      {"anticlockwise arc takes the other side", true, 3 * PI / 2, 0, PI, true},
      {"anticlockwise arc misses the clockwise side", true, PI / 2, 0, PI, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(MathUtils::isAngleInArc(row.anticlockwise, row.angle, row.start, row.end), row.expected);
  }
}

}  // namespace
}  // namespace util
}  // namespace tarvo
