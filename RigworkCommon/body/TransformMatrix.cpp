/*
 * Copies a Bullet transform, or its inverse, element by element into the engine's matrix; starting
 * from the identity supplies the bottom row 0, 0, 0, 1, which the loops never write.
 */
#include "body/TransformMatrix.h"

#include <LinearMath/btTransform.h>

Mat4 getTransformMatrix(const btTransform& transform) {
  Mat4 m(1.0f);
  const btMatrix3x3& basis = transform.getBasis();
  const btVector3& origin = transform.getOrigin();
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r)
      m[c][r] = float(basis[r][c]);
    m[3][c] = float(origin[c]);
  }
  return m;
}

Mat4 getInverseTransformMatrix(const btTransform& transform) {
  Mat4 m(1.0f);
  const btMatrix3x3 transposed = transform.getBasis().transpose();
  // For a +90 degree turn about z and origin (1, 0, 0) this gives (0, 1, 0).
  const btVector3 translation = transposed * -transform.getOrigin();
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r)
      m[c][r] = float(transposed[r][c]);
    m[3][c] = float(translation[c]);
  }
  return m;
}
