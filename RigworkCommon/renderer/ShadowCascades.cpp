/*
 * Fits a light view and an orthographic projection around each of four successive slices of the
 * camera frustum. An update unprojects the frustum's corners, cuts its edges at the split
 * distances, wraps each slice in a sphere and puts the light's eye where the depth range ends at
 * the sphere's far side. The results stay in the object until an input differs, so the shadow-map
 * size has to be set before the update that is to snap to it.
 */
#include "renderer/ShadowCascades.h"

#include "renderer/SharedRenderPrimitives.h"

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace rend {

namespace {

float ceilToSixteenth(float f) { return std::ceil(f * 16.0f) / 16.0f; }

// Bit for bit, so that -0 and NaN inputs are never taken for others.
template <typename T> bool sameBits(const T& a, const T& b) { return std::memcmp(&a, &b, sizeof(T)) == 0; }

} // namespace

ShadowCascades::ShadowCascades() {
  m_arrViews.fill(Mat4(1.0f));
  m_arrProjections.fill(Mat4(1.0f));
}

std::array<float, ShadowCascades::kCascadeCount> ShadowCascades::splitDistances(float fFirstDistance,
                                                                                int32_t iQuality) {
  switch (iQuality) {
  case 1:
    return {fFirstDistance, 17.0f, 35.0f, 160.0f};
  case 3:
    return {fFirstDistance, 17.0f, 45.2f, 350.0f};
  case 4:
    return {fFirstDistance, 17.0f, 50.0f, 400.0f};
  default:
    return {fFirstDistance, 17.0f, 40.0f, 300.0f};
  }
}

void ShadowCascades::update(const Vec3& lightDirection, const Mat4& view, const Mat4& projection,
                            float fHeightOffset, float fFirstDistance, int32_t iQuality) {
  Inputs& last = m_lastInputs;
  // The map size is compared too: it is a public field that can change while the arguments stay
  // the same.
  if (last.bSet && sameBits(last.lightDirection, lightDirection) && sameBits(last.view, view) &&
      sameBits(last.projection, projection) && sameBits(last.fHeightOffset, fHeightOffset) &&
      sameBits(last.fFirstDistance, fFirstDistance) && last.iQuality == iQuality &&
      last.uShadowMapSize == m_uShadowMapSize)
    return;
  last = {lightDirection, view, projection, fHeightOffset, fFirstDistance, iQuality, m_uShadowMapSize, true};
  const std::array<float, kCascadeCount> arrSplits = splitDistances(fFirstDistance, iQuality);
  const glm::mat4 inverseView = glm::inverse(glm::mat4(view));
  const float fHeight = ceilToSixteenth(inverseView[3].z + fHeightOffset);
  // The camera frustum's corners: near (depth 1) and far (depth 0), each in the same order.
  const glm::mat4 inverseViewProjection = glm::inverse(glm::mat4(projection) * glm::mat4(view));
  const Vec2 arrNdc[4] = {Vec2(-1, 1), Vec2(1, 1), Vec2(1, -1), Vec2(-1, -1)};
  Vec3 arrNear[4], arrFar[4];
  for (int k = 0; k < 4; ++k) {
    const Vec4 n = inverseViewProjection * Vec4(arrNdc[k], 1.0f, 1.0f);
    const Vec4 f = inverseViewProjection * Vec4(arrNdc[k], 0.0f, 1.0f);
    arrNear[k] = Vec3(n) / n.w;
    arrFar[k] = Vec3(f) / f.w;
  }
  for (uint32_t i = 0; i < kCascadeCount; ++i) {
    // Distances start at the near-plane corners. With a first distance of 5 at quality 2, cascade
    // 1 covers 5 to 17 and cascade 2 covers 17 to 40.
    const float d = i == 0 ? 0.0f : arrSplits[i - 1];
    const float e = arrSplits[i];
    Vec3 arrCorners[8];
    for (int k = 0; k < 4; ++k) {
      const Vec3 edge = arrFar[k] - arrNear[k];
      const float fLength = glm::length(edge);
      const Vec3 u = fLength > 0.0f ? edge / fLength : Vec3(0.0f);
      arrCorners[k] = arrNear[k] + u * d;
      arrCorners[k + 4] = arrNear[k] + u * e;
    }
    Vec3 centre(0.0f);
    for (const Vec3& corner : arrCorners)
      centre += corner;
    centre /= 8.0f;
    float fRadius = 0.0f;
    for (const Vec3& corner : arrCorners)
      fRadius = std::max(fRadius, glm::length(corner - centre));
    // The lower bound keeps 1 / fRadius finite when the corners coincide.
    fRadius = std::max(ceilToSixteenth(fRadius), 0.0625f);
    // Stepping back along the light by the quotient puts the eye at fHeight: centre 10, height 110
    // and light z -0.5 give 200, which climbs 100. A horizontal light would divide by zero, so it
    // takes the height gap itself.
    const float fDistance = lightDirection.z != 0.0f ? (centre.z - fHeight) / lightDirection.z + fRadius
                                                     : std::fabs(fHeight - centre.z) + fRadius;
    // At least one diameter, so that the eye is not inside the sphere.
    const float fFar = std::max(2.0f * fRadius, fDistance);
    const Vec3 eye = centre - lightDirection * (fFar - fRadius);
    const Mat4 lightView = makeViewMatrix(eye, lightDirection, Vec3(0.0f, 0.0f, 1.0f));
    glm::mat4 lightProjection(0.0f);
    lightProjection[0][0] = lightProjection[1][1] = 1.0f / fRadius;
    // Depth is reversed like the camera's: view z of -kNear maps to 1 and -fFar to 0.
    lightProjection[2][2] = 1.0f / (fFar - kNear);
    lightProjection[3][2] = 1.0f + kNear / (fFar - kNear);
    lightProjection[3][3] = 1.0f;
    if (m_uShadowMapSize > 0) {
      // Snap the sphere's projected origin to a whole texel, so the shadow does not shimmer.
      const float fHalf = float(m_uShadowMapSize) * 0.5f;
      // Column 3 is where the world origin lands; at 100.3 texels the projection shifts by -0.3
      // texel.
      const glm::mat4 p = lightProjection * glm::mat4(lightView);
      const float x = p[3][0] * fHalf, y = p[3][1] * fHalf;
      lightProjection[3][0] += (std::round(x) - x) / fHalf;
      lightProjection[3][1] += (std::round(y) - y) / fHalf;
    }
    m_arrViews[i] = lightView;
    m_arrProjections[i] = Mat4(lightProjection);
    m_arrNear[i] = kNear;
    m_arrFar[i] = fFar;
    m_arrDepthRatio[i] = fFar / fRadius;
  }
}

} // namespace rend
