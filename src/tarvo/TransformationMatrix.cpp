/*
 * Builds, combines, applies and inverts 4x4 float matrices stored by column: row r of column c is
 * m[4 * c + r], so the translation sits in m[12] to m[14]. Translating, scaling and rotating
 * multiply on the right, so the operation added last acts on a point first. Mapping takes x and y
 * only and skips the arithmetic for an identity matrix. The determinant and the inverse share one
 * set of cofactors.
 */
#include "tarvo/TransformationMatrix.h"

#include <cmath>
#include <cstring>

namespace tarvo {

// isIdentity compares with this object, and rotate3d fills in only part of a default matrix, so
// the default constructor has to produce the identity.
const TransformationMatrix TransformationMatrix::identity;

namespace {

// The 16 cofactors of a, transposed (the adjugate), in column-major order.
void adjugate(const float* a, float* inv) {
  // Each element is a signed sum of 3x3 products of a, so inv must not be the same array as a. For
  // a diagonal of 2, 4, 1, 1 the diagonal here becomes 4, 2, 8, 8; divided by the determinant 8 it
  // gives 0.5, 0.25, 1, 1.
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
           a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
           a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
           a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
            a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
            a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
}

// Expansion along the first column with the cofactors of adjugate().
float determinantOf(const float* a, const float* inv) {
  // inv[0], inv[4], inv[8] and inv[12] form the first row of the adjugate, which pairs with the
  // first column of a.
  return a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
}

}  // namespace

// Replaces this matrix with this * other, so other acts on points before the transformation
// already held.
void TransformationMatrix::multiply(const TransformationMatrix& other) {
  // Collected apart from m, because every column of the product still reads the old m, and other
  // may be this very matrix.
  float result[16];
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += m[4 * k + r] * other.m[4 * c + k];
      result[4 * c + r] = sum;
    }
  }
  std::memcpy(m, result, sizeof(m));
}

TransformationMatrix TransformationMatrix::operator*(const TransformationMatrix& other) const {
  TransformationMatrix product(*this);
  product.multiply(other);
  return product;
}

// Equals multiplying by a translation matrix, but only the last column changes. After scale(2, 3)
// on an identity, translate(5, 1) adds 10 to m[12] and 3 to m[13].
void TransformationMatrix::translate(float tx, float ty) {
  for (int r = 0; r < 4; ++r) m[12 + r] += tx * m[r] + ty * m[4 + r];
}

// Scales the first two columns only, so a translation already present keeps its size.
void TransformationMatrix::scale(float sx, float sy) {
  for (int r = 0; r < 4; ++r) {
    m[r] *= sx;
    m[4 + r] *= sy;
  }
}

// The angle is in radians and the axis may have any length, as it is normalised first. An axis of
// zero length means the z axis.
void TransformationMatrix::rotate3d(float x, float y, float z, float angle) {
  float n = std::sqrt(x * x + y * y + z * z);
  if (n == 0) {
    x = 0;
    y = 0;
    z = 1;
  } else if (n != 1) {
    x /= n;
    y /= n;
    z /= n;
  }
  // Half-angle identities: 1 - 2 * s2 is the cosine of the whole angle and 2 * s * c its sine. For
  // a quarter turn s2 is about 0.5, giving cosine 0 and sine 1, which takes (1, 0) to (0, 1) about
  // z.
  float s = std::sin(angle / 2);
  float c = std::cos(angle / 2);
  float s2 = s * s;
  float cosA = 1 - 2 * s2;
  float sinA = 2 * s * c;

  TransformationMatrix rotation;
  float* r = rotation.m;
  // Rotations about a positive coordinate axis leave the other elements at the exact 0 and 1 of
  // the identity. A negative axis such as (0, 0, -1) takes the general branch.
  if (x == 1 && y == 0 && z == 0) {
    r[5] = cosA;
    r[6] = sinA;
    r[9] = -sinA;
    r[10] = cosA;
  } else if (x == 0 && y == 1 && z == 0) {
    r[0] = cosA;
    r[2] = -sinA;
    r[8] = sinA;
    r[10] = cosA;
  } else if (x == 0 && y == 0 && z == 1) {
    r[0] = cosA;
    r[1] = sinA;
    r[4] = -sinA;
    r[5] = cosA;
  } else {
    // The general axis-angle matrix, with 2 * s2 standing for one minus the cosine; it holds only
    // for a unit axis.
    r[0] = 1 - 2 * s2 * (y * y + z * z);
    r[1] = 2 * (s2 * x * y + s * c * z);
    r[2] = 2 * (s2 * x * z - s * c * y);
    r[4] = 2 * (s2 * x * y - s * c * z);
    r[5] = 1 - 2 * s2 * (x * x + z * z);
    r[6] = 2 * (s2 * y * z + s * c * x);
    r[8] = 2 * (s2 * x * z + s * c * y);
    r[9] = 2 * (s2 * y * z - s * c * x);
    r[10] = 1 - 2 * s2 * (x * x + y * y);
  }
  multiply(rotation);
}

// Overwrites the whole matrix instead of multiplying into it. The bounds of each pair must differ,
// since their difference is a divisor. With left 0 and right 200, m[0] is 0.01 and m[12] is -1, so
// x = 0 maps to -1 and x = 200 to 1.
void TransformationMatrix::setOrthographic(float left, float right, float bottom, float top, float near, float far) {
  std::memset(m, 0, sizeof(m));
  m[0] = 2 / (right - left);
  m[5] = 2 / (top - bottom);
  m[10] = -2 / (far - near);
  m[12] = -(right + left) / (right - left);
  m[13] = -(top + bottom) / (top - bottom);
  m[14] = -(far + near) / (far - near);
  m[15] = 1;
}

// Treats the point as having z = 0, so the third column plays no part. The division by w applies
// perspective; a w of 0 leaves the coordinates undivided.
void TransformationMatrix::mapPoint(float* outX, float* outY, float x, float y) const {
  float mappedX = m[0] * x + m[4] * y + m[12];
  float mappedY = m[1] * x + m[5] * y + m[13];
  float w = m[3] * x + m[7] * y + m[15];
  if (w != 1 && w != 0) {
    mappedX /= w;
    mappedY /= w;
  }
  *outX = mappedX;
  *outY = mappedY;
}

void TransformationMatrix::mapPoints(Point2D* points, int count) const {
  if (isIdentity()) return;
  // Converting in place works because mapPoint takes x and y by value and stores its results last.
  for (int i = 0; i < count; ++i) mapPoint(&points[i].x, &points[i].y, points[i].x, points[i].y);
}

void TransformationMatrix::mapPoints(Point3D* points, int count) const {
  if (isIdentity()) return;
  // The z of each point is neither read nor changed.
  for (int i = 0; i < count; ++i) mapPoint(&points[i].x, &points[i].y, points[i].x, points[i].y);
}

Quad TransformationMatrix::mapQuad(const Quad& quad) const {
  if (isIdentity()) return quad;
  Quad mapped;
  for (int i = 0; i < 4; ++i) mapPoint(&mapped.corners[i].x, &mapped.corners[i].y, quad.corners[i].x, quad.corners[i].y);
  return mapped;
}

Rect TransformationMatrix::mapRect(const Rect& rect) const {
  if (isIdentity()) return rect;
  // All four corners are mapped, since a rotation can make any of them the outermost.
  return mapQuad(Quad(rect)).boundingRect();
}

// Compares bits, so an element of -0 makes the answer false; callers here then just do the full
// arithmetic.
bool TransformationMatrix::isIdentity() const { return std::memcmp(m, identity.m, sizeof(m)) == 0; }

bool TransformationMatrix::isIdentityOrTranslation() const {
  return m[0] == 1 && m[5] == 1 && isTranslationWithAxisFlips();
}

// m[12] to m[14] are left unchecked, as any translation is allowed. The z axis may not be flipped.
bool TransformationMatrix::isTranslationWithAxisFlips() const {
  return (m[0] == 1 || m[0] == -1) && (m[5] == 1 || m[5] == -1) && m[10] == 1 && m[15] == 1 && m[1] == 0 &&
         m[2] == 0 && m[3] == 0 && m[4] == 0 && m[6] == 0 && m[7] == 0 && m[8] == 0 && m[9] == 0 && m[11] == 0;
}

float TransformationMatrix::determinant() const {
  float inv[16];
  adjugate(m, inv);
  return determinantOf(m, inv);
}

TransformationMatrix TransformationMatrix::inverse() const {
  TransformationMatrix result;
  if (isIdentity()) return result;
  adjugate(m, result.m);
  float det = determinantOf(m, result.m);
  // A matrix this close to singular yields the identity. The limit is absolute: scaling x and y by
  // 0.00005 gives a determinant of 2.5e-9, which falls under it.
  if (std::fabs(det) < 1e-8f) return TransformationMatrix();
  for (float& element : result.m) element /= det;
  return result;
}

}  // namespace tarvo
