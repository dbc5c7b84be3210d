/*
 * Checks a 4x4 float matrix stored column by column, from its six-value canvas form up to
 * projections. Most tests build a matrix by a few calls and then look either at its raw elements
 * or at where it sends chosen points. Operations such as translate, scale and rotate multiply on
 * the right, so the call made last acts on a point first. Later tests cover inversion, the
 * classification of simple matrices, and mapping whole arrays, rectangles and vertices.
 */
#include "tarvo/TransformationMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace tarvo {
namespace {

// Angles are in radians. This float is not exactly pi, so the sines and cosines of its fractions
// are slightly off and results need a tolerance.
const float PI = static_cast<float>(M_PI);

// Taking the array by reference fixes its length at 16 when compiling, and lets another matrix's m
// be passed as the expectation. A tolerance of 0 asks for exact elements.
void expectElements(const TransformationMatrix& got, const float (&expected)[16], float tolerance = 1e-5f) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(got.m[i], expected[i], tolerance) << "element " << i;
}

void expectMaps(const TransformationMatrix& matrix, float x, float y, float expectedX, float expectedY) {
  float outX = 0, outY = 0;
  matrix.mapPoint(&outX, &outY, x, y);
  EXPECT_NEAR(outX, expectedX, 1e-5f) << "x of (" << x << ", " << y << ")";
  EXPECT_NEAR(outY, expectedY, 1e-5f) << "y of (" << x << ", " << y << ")";
}

TEST(TransformationMatrixTest, ConstructionAndLayout) {
  TransformationMatrix identity;
  EXPECT_TRUE(identity.isIdentity());
  EXPECT_TRUE(TransformationMatrix::identity.isIdentity());
  // The six values a, b, c, d, e, f land in elements 0, 1, 4, 5, 12 and 13; the others stay as in
  // the identity.
  expectElements(TransformationMatrix(1, 2, 3, 4, 5, 6), {1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 1, 0, 5, 6, 0, 1}, 0);
  expectMaps(TransformationMatrix(1, 0, 0, 1, 10, 20), 0, 0, 10, 20);

  TransformationMatrix copy;
  copy = TransformationMatrix(1, 2, 3, 4, 5, 6);
  // Assigning through a reference to the same object must leave the elements intact.
  TransformationMatrix& self = copy;
  copy = self;
  EXPECT_FLOAT_EQ(copy.m[12], 5);
}

TEST(TransformationMatrixTest, MultiplyIsColumnMajorThisTimesOther) {
  // Composing canvas matrices by hand: a'' = a a' + c b', b'' = b a' + d b',
  // c'' = a c' + c d', d'' = b c' + d d', e'' = a e' + c f' + e,
  // f'' = b e' + d f' + f.
  TransformationMatrix a(1, 2, 3, 4, 5, 6);
  TransformationMatrix b(7, 8, 9, 10, 11, 12);
  TransformationMatrix product = a * b;
  // Element 0 is 1 x 7 + 3 x 8 = 31, and element 12 is 1 x 11 + 3 x 12 + 5 = 52.
  expectElements(product, {31, 46, 0, 0, 39, 58, 0, 0, 0, 0, 1, 0, 52, 76, 0, 1});
  EXPECT_FLOAT_EQ(a.m[0], 1);  // operator* leaves its operands alone
  a.multiply(b);
  expectElements(a, product.m);

  // A full 4x4 with m[i] = i squared: element (r, c) is
  // sum over k of (4k + r)(4c + k).
  TransformationMatrix counting;
  for (int i = 0; i < 16; ++i) counting.m[i] = static_cast<float>(i);
  // The argument is a separate copy, so its elements stay fixed while counting is overwritten.
  counting.multiply(TransformationMatrix(counting));
  EXPECT_FLOAT_EQ(counting.m[0], 56);    // r 0, c 0: 4(0 + 1 + 4 + 9)
  EXPECT_FLOAT_EQ(counting.m[1], 62);    // r 1, c 0: 56 + (0 + 1 + 2 + 3)
  EXPECT_FLOAT_EQ(counting.m[4], 152);   // r 0, c 1: 16 x 6 + 56
  EXPECT_FLOAT_EQ(counting.m[15], 506);  // r 3, c 3: 48 x 6 + 56 + 144 + 18
}

TEST(TransformationMatrixTest, TranslateScaleAndRotatePostMultiply) {
  TransformationMatrix translated;
  translated.translate(10, 0);
  translated.scale(2, 2);
  expectMaps(translated, 1, 1, 12, 2);  // the scale applies first

  TransformationMatrix scaledThenTranslated;
  scaledThenTranslated.scale(2, 3);
  scaledThenTranslated.translate(1, 1);
  // The translation acts first: (0, 0) moves to (1, 1), which the scale takes to (2, 3).
  expectMaps(scaledThenTranslated, 0, 0, 2, 3);

  struct Row {
    const char* label;
    float x, y, z, angle;
    float fromX, fromY, toX, toY;
  } rows[] = {
      {"quarter turn about z", 0, 0, 1, PI / 2, 1, 0, 0, 1},
      {"zero axis means z", 0, 0, 0, PI / 2, 1, 0, 0, 1},
      {"axis is normalised", 0, 0, 2, PI / 2, 0, 1, -1, 0},
      {"about x the y axis shrinks", 1, 0, 0, PI / 3, 2, 4, 2, 2},
      {"about y the x axis shrinks", 0, 1, 0, PI / 3, 4, 2, 2, 2},
      {"half turn about the diagonal swaps x and y", 1, 1, 0, PI, 1, 0, 0, 1},
  };
  // With cos(PI / 3) = 0.5, the turn about x takes y from 4 to 2 and leaves x alone. The axis of
  // length 2 must give the same turn as a unit axis.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    TransformationMatrix rotated;
    rotated.rotate3d(row.x, row.y, row.z, row.angle);
    expectMaps(rotated, row.fromX, row.fromY, row.toX, row.toY);
  }

  TransformationMatrix aboutX;
  aboutX.rotate3d(1, 0, 0, PI / 2);
  // A quarter turn about x sends the y axis to z, so the second column is (0, 0, 1, 0), and z to
  // minus y.
  expectElements(aboutX, {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1});
}

TEST(TransformationMatrixTest, OrthographicAndPerspectiveDivide) {
  TransformationMatrix projection;
  // Bottom is 480 and top is 0, so y grows downwards: the origin maps to the upper left corner,
  // (-1, 1).
  projection.setOrthographic(0, 320, 480, 0, -1, 1);
  expectMaps(projection, 0, 0, -1, 1);
  expectMaps(projection, 320, 480, 1, -1);
  expectMaps(projection, 160, 240, 0, 0);

  TransformationMatrix perspective;
  // Element 3 feeds x into w: w = 0.5 x 2 + 1 = 2, and x becomes 2 / 2 = 1. With -0.5, w is 0 and
  // the point is returned undivided.
  perspective.m[3] = 0.5f;
  expectMaps(perspective, 2, 0, 1, 0);  // w = 2
  perspective.m[3] = -0.5f;
  expectMaps(perspective, 2, 0, 2, 0);  // w = 0: no division
}

TEST(TransformationMatrixTest, InverseAndDeterminant) {
  TransformationMatrix scaled;
  scaled.scale(2, 4);
  TransformationMatrix expected;
  expected.scale(0.5f, 0.25f);
  expectElements(scaled.inverse(), expected.m);
  EXPECT_FLOAT_EQ(scaled.determinant(), 8);

  TransformationMatrix general(1, 2, 3, 4, 5, 6);
  general.rotate3d(0, 0, 1, 0.3f);
  expectElements(general * general.inverse(), TransformationMatrix::identity.m);
  // The 2x2 part gives 1 x 4 - 2 x 3 = -2, and a rotation has determinant 1, so it leaves that
  // unchanged.
  EXPECT_NEAR(general.determinant(), -2, 1e-5);

  TransformationMatrix zeroColumn(0, 0, 3, 4, 5, 6);
  EXPECT_FLOAT_EQ(zeroColumn.determinant(), 0);
  // A matrix with determinant 0 has no inverse and yields the identity. The result alone does not
  // tell this case from inverting the identity; the determinant does.
  EXPECT_TRUE(zeroColumn.inverse().isIdentity());
  EXPECT_TRUE(TransformationMatrix().inverse().isIdentity());
}

// A flip means a diagonal entry of exactly -1. Any other scale, a quarter turn or a skew fails
// both questions, whatever the translation.
TEST(TransformationMatrixTest, IsIdentityOrTranslationAndWithAxisFlips) {
  struct Row {
    const char* label;
    TransformationMatrix matrix;
    bool translation;
    bool withFlips;
  } rows[] = {
      {"identity", TransformationMatrix(), true, true},
      {"translation", TransformationMatrix(1, 0, 0, 1, 5, 5), true, true},
      {"rows flipped", TransformationMatrix(1, 0, 0, -1, 0, 540), false, true},
      {"columns flipped", TransformationMatrix(-1, 0, 0, 1, 960, 0), false, true},
      {"both flipped", TransformationMatrix(-1, 0, 0, -1, 3, 4), false, true},
      {"scale", TransformationMatrix(2, 0, 0, 1, 0, 0), false, false},
      {"mirroring scale", TransformationMatrix(1, 0, 0, -2, 0, 0), false, false},
      {"quarter turn", TransformationMatrix(0, 1, -1, 0, 0, 0), false, false},
      {"skew", TransformationMatrix(1, 0, 0.5f, 1, 0, 0), false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(row.matrix.isIdentityOrTranslation(), row.translation);
    EXPECT_EQ(row.matrix.isTranslationWithAxisFlips(), row.withFlips);
  }
  TransformationMatrix depth;
  // Element 14 is the translation along z, which both questions accept. Element 11 feeds z into w,
  // which is perspective, so both must then refuse.
  depth.m[14] = 3;
  EXPECT_TRUE(depth.isIdentityOrTranslation());
  EXPECT_TRUE(depth.isTranslationWithAxisFlips());
  depth.m[11] = 1;
  EXPECT_FALSE(depth.isIdentityOrTranslation());
  EXPECT_FALSE(depth.isTranslationWithAxisFlips());
}

TEST(TransformationMatrixTest, MapsArraysQuadsAndRects) {
  TransformationMatrix quarterTurn;
  // This turn sends (x, y) to (-y, x), so (0, 2) becomes (-2, 0). The z values 7 and 8 must come
  // through untouched.
  quarterTurn.rotate3d(0, 0, 1, PI / 2);

  Point3D points[] = {Point3D(1, 0, 7), Point3D(0, 2, 8)};
  quarterTurn.mapPoints(points, 2);
  EXPECT_NEAR(points[0].x, 0, 1e-6);
  EXPECT_NEAR(points[0].y, 1, 1e-6);
  EXPECT_FLOAT_EQ(points[0].z, 7);
  EXPECT_NEAR(points[1].x, -2, 1e-6);
  EXPECT_FLOAT_EQ(points[1].z, 8);

  Point2D flat[] = {Point2D(3, 4)};
  TransformationMatrix(1, 0, 0, 1, 1, 1).mapPoints(flat, 1);
  EXPECT_FLOAT_EQ(flat[0].x, 4);
  EXPECT_FLOAT_EQ(flat[0].y, 5);

  // The corners turn to (0, 0), (0, 10), (-20, 0) and (-20, 10). The result is the box around
  // them, so width and height swap and x starts at -20.
  Rect bounds = quarterTurn.mapRect(Rect(0, 0, 10, 20));
  EXPECT_NEAR(bounds.x, -20, 1e-5);
  EXPECT_NEAR(bounds.y, 0, 1e-5);
  EXPECT_NEAR(bounds.width, 20, 1e-5);
  EXPECT_NEAR(bounds.height, 10, 1e-5);

  Quad quad = TransformationMatrix(2, 0, 0, 2, 0, 0).mapQuad(Quad(Rect(1, 1, 1, 1)));
  EXPECT_FLOAT_EQ(quad.corners[2].x, 4);
  EXPECT_FLOAT_EQ(quad.corners[2].y, 4);
}

// A position followed by other data. Mapping an array of these has to step by the whole struct and
// write just x and y.
struct Vertex {
  float x;
  float y;
  uint32_t colour;
};

TEST(TransformationMatrixTest, MapPointsGenericKeepsTheRestOfTheVertex) {
  Vertex vertices[] = {{1, 2, 0xAABBCCDD}, {3, 4, 0x11223344}};
  TransformationMatrix(1, 0, 0, 1, 10, 20).mapPointsGeneric(vertices, 2);
  EXPECT_FLOAT_EQ(vertices[0].x, 11);
  EXPECT_FLOAT_EQ(vertices[1].y, 24);
  EXPECT_EQ(vertices[0].colour, 0xAABBCCDDu);

  // Works on the result of the first mapping: (11, 22) turns to (-22, 11).
  TransformationMatrix(0, 1, -1, 0, 0, 0).mapPointsGeneric(vertices, 2);
  EXPECT_FLOAT_EQ(vertices[0].x, -22);
  EXPECT_FLOAT_EQ(vertices[0].y, 11);
  EXPECT_EQ(vertices[1].colour, 0x11223344u);
}

}  // namespace
}  // namespace tarvo
