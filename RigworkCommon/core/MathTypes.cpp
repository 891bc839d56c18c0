/*
 * Builds two projection matrices, indexed m[column][row] as in glm, for a view looking along -z.
 */
#include "core/MathTypes.h"

#include <cmath>

Mat4 Mat4::perspectiveFov(float fFovDegrees, float fWidth, float fHeight, float fNear, float fFar) {
  const float t = std::tan(fFovDegrees * 0.008726647f);  // half the angle, in radians
  Mat4 m(0.0f);
  m[0][0] = (1.0f / t) / (fWidth / fHeight);
  m[1][1] = 1.0f / t;
  // Depth runs from 0 at z = -fNear to 1 at -fFar.
  m[2][2] = -(fNear / (fFar - fNear)) - 1.0f;
  m[2][3] = -1.0f;
  m[3][2] = -(fNear / (fFar - fNear)) * fFar;
  return m;
}

Mat4 Mat4::orthographic(float fLeft, float fRight, float fBottom, float fTop, float fNear, float fFar) {
  Mat4 m(0.0f);
  m[0][0] = 2.0f / (fRight - fLeft);
  m[1][1] = 2.0f / (fTop - fBottom);
  // Here depth is 1 at z = -fNear and 0 at -fFar.
  m[2][2] = -1.0f / (fNear - fFar);
  m[3][0] = -(fLeft + fRight) / (fRight - fLeft);
  m[3][1] = -(fBottom + fTop) / (fTop - fBottom);
  m[3][2] = 1.0f - fNear / (fNear - fFar);
  m[3][3] = 1.0f;
  return m;
}
