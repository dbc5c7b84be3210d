// The 4x4 matrix of 32-bit floats behind every 2D transform: the current and
// base transforms of a graphics context, the projection of the back end, the
// matrix a path maps its points with and the vertex mapping of the batch
// renderer.
//
// Elements are in column-major order: element (row r, column c) is
// m[4 * c + r]; the translation is m[12], m[13], m[14]. A 2D point (x, y) is
// the column vector (x, y, 0, 1). translate, scale, rotate3d and multiply all
// multiply on the right (this := this x other), so the operation applied last
// acts first on points. A plain value type: nothing allocates, no lock;
// owners share one through SPTransformationMatrix.
#pragma once

#include <memory>

#include "tarvo/Geometry.h"

namespace tarvo {

class TransformationMatrix;
typedef std::shared_ptr<TransformationMatrix> SPTransformationMatrix;

class TransformationMatrix {
 public:
  // The identity. Constant-initialised, so it is valid in every static
  // initialiser.
  static const TransformationMatrix identity;

  float m[16];

  constexpr TransformationMatrix() : m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}
  // The canvas affine matrix of a, b, c, d, e, f: the columns (a, b, 0, 0),
  // (c, d, 0, 0), (0, 0, 1, 0), (e, f, 0, 1).
  constexpr TransformationMatrix(float a, float b, float c, float d, float e, float f)
      : m{a, b, 0, 0, c, d, 0, 0, 0, 0, 1, 0, e, f, 0, 1} {}
  TransformationMatrix(const TransformationMatrix& other) = default;
  TransformationMatrix& operator=(const TransformationMatrix& other) = default;

  // this := this x other.
  void multiply(const TransformationMatrix& other);
  // A copy of this x other.
  TransformationMatrix operator*(const TransformationMatrix& other) const;

  // this := this x translation (tx, ty).
  void translate(float tx, float ty);
  // this := this x scale (sx, sy, 1).
  void scale(float sx, float sy);
  // this := this x the rotation by angle (radians) about the axis (x, y, z).
  // A zero axis means (0, 0, 1); with that axis a positive angle turns
  // clockwise on a y-down screen.
  void rotate3d(float x, float y, float z, float angle);
  // Replaces this with the orthographic projection of the given box.
  void setOrthographic(float left, float right, float bottom, float top, float near, float far);

  // Maps (x, y) including the perspective row: the result is divided by
  // w = m[3] x + m[7] y + m[15] unless w is 1 or 0.
  void mapPoint(float* outX, float* outY, float x, float y) const;
  // Map x and y of each point in place (z is kept); nothing happens for the
  // identity.
  void mapPoints(Point2D* points, int count) const;
  void mapPoints(Point3D* points, int count) const;
  // Maps vertices in place through their float members x and y. A pure
  // translation only adds m[12] and m[13].
  template <class V>
  void mapPointsGeneric(V* vertices, unsigned count) const {
    if (isIdentityOrTranslation()) {
      for (unsigned i = 0; i < count; ++i) {
        vertices[i].x += m[12];
        vertices[i].y += m[13];
      }
    } else {
      for (unsigned i = 0; i < count; ++i) mapPoint(&vertices[i].x, &vertices[i].y, vertices[i].x, vertices[i].y);
    }
  }
  Quad mapQuad(const Quad& quad) const;
  // The bounding rectangle of the four mapped corners of rect.
  Rect mapRect(const Rect& rect) const;

  // Byte-wise equal to the identity (so -0 differs from 0).
  bool isIdentity() const;
  // True when only m[12], m[13] and m[14] may differ from the identity.
  bool isIdentityOrTranslation() const;
  // True when, besides the translation, m[0] and m[5] may also be -1: a unit
  // step along an axis stays a unit step along it, at most reversed.
  bool isTranslationWithAxisFlips() const;
  float determinant() const;
  // The inverse; the identity when |determinant| < 1e-8 (a singular matrix).
  TransformationMatrix inverse() const;
};

}  // namespace tarvo
