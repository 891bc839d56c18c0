#include "renderer/Frustum.h"

#include <glm/glm.hpp>

#include <cmath>
#include <cstring>

void Frustum::build(Frustum& frustum, const Mat4& view, const Mat4& projection, float fFarDistance,
                    float fNearDistance, float fViewportHeight) {
  const glm::mat4 viewProjection = glm::mat4(projection) * glm::mat4(view);
  // glm keeps columns: row i of the matrix is element i of each column.
  auto row = [&](int i) {
    return glm::vec4(viewProjection[0][i], viewProjection[1][i], viewProjection[2][i], viewProjection[3][i]);
  };
  const glm::vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
  const glm::vec4 arrPlanes[6] = {r3 - r0, r3 + r0, r3 - r1, r3 + r1, r3 - r2, r2};
  for (int i = 0; i < 6; ++i) {
    glm::vec4 plane = arrPlanes[i];
    const float fLength = glm::length(glm::vec3(plane));
    // A degenerate plane (an empty matrix) stays as it is: every point lies on it.
    if (fLength > 0.0f) plane /= fLength;
    frustum.arrPlanes[size_t(i)] = {plane.x, plane.y, plane.z, plane.w};
  }
  frustum.cameraPosition = Vec3(glm::inverse(glm::mat4(view))[3]);
  frustum.fFarDistance = fFarDistance;
  frustum.fNearDistance = fNearDistance;
  frustum.fViewportHeight = fViewportHeight;
  glm::vec3 direction = -glm::vec3(view[0][2], view[1][2], view[2][2]);
  const float fDirectionLength = glm::length(direction);
  if (fDirectionLength > 0.0f) direction /= fDirectionLength;
  frustum.viewDirection = Vec3(direction);
  frustum.fViewDirectionLengthSquared = glm::dot(direction, direction);
  frustum.scaledViewDirection = frustum.fViewDirectionLengthSquared > 0.0f
                                    ? Vec3(direction / frustum.fViewDirectionLengthSquared)
                                    : Vec3(0.0f);
  frustum.bOrthographic = projection[3][3] == 1.0f;
  frustum.fInverseFocalScale = projection[1][1] != 0.0f ? 1.0f / projection[1][1] : 0.0f;
}

const Frustum& KeptFrustum::build(const Mat4& view, const Mat4& projection, float fFarDistance,
                                  float fNearDistance, float fViewportHeight) {
  // Bit for bit, each input against the kept one where it stands, without a copy of them first.
  const float arrScalars[3] = {fFarDistance, fNearDistance, fViewportHeight};
  if (m_bBuilt && std::memcmp(&view, &m_inputs.view, sizeof(Mat4)) == 0 &&
      std::memcmp(&projection, &m_inputs.projection, sizeof(Mat4)) == 0 &&
      std::memcmp(arrScalars, m_inputs.arrScalars, sizeof(arrScalars)) == 0)
    return m_frustum;
  Frustum::build(m_frustum, view, projection, fFarDistance, fNearDistance, fViewportHeight);
  m_inputs.view = view;
  m_inputs.projection = projection;
  std::memcpy(m_inputs.arrScalars, arrScalars, sizeof(arrScalars));
  m_bBuilt = true;
  return m_frustum;
}

int32_t Frustum::testAabb(const Frustum& frustum, const Vec3& boxMin, const Vec3& boxMax) {
  int32_t iResult = 2;
  for (const std::array<float, 4>& plane : frustum.arrPlanes) {
    // The corner furthest along the plane's normal, and the one furthest against it.
    Vec3 far, near;
    for (int i = 0; i < 3; ++i) {
      far[i] = plane[size_t(i)] >= 0.0f ? boxMax[i] : boxMin[i];
      near[i] = plane[size_t(i)] >= 0.0f ? boxMin[i] : boxMax[i];
    }
    auto distance = [&](const Vec3& p) {
      return plane[0] * p.x + plane[1] * p.y + plane[2] * p.z + plane[3];
    };
    if (distance(far) < 0.0f) return 0;
    if (distance(near) < 0.0f) iResult = 1;
  }
  return iResult;
}

bool Frustum::testSphere(const Frustum& frustum, const Vec3& centre, float fRadius) {
  for (const std::array<float, 4>& plane : frustum.arrPlanes)
    if (plane[0] * centre.x + plane[1] * centre.y + plane[2] * centre.z + plane[3] < -fRadius) return false;
  return true;
}

namespace {

typedef float Float4 __attribute__((vector_size(16)));

// The planes of a frustum in an object's space: each plane's normal through the matrix's columns.
// Four lanes hold one plane's four results: lane k is (x * row0 + y * row1) + z * row2 of column
// k, the very sums of glm::dot in its order, and the plane's distance is added to lane 3 alone
// (the other lanes add -0, which leaves every value as it is, a zero's sign too).
void transformPlanesInto(std::array<std::array<float, 4>, 6>& out, const Frustum& frustum,
                         const glm::mat4& m) {
  const Float4 row0 = {m[0][0], m[1][0], m[2][0], m[3][0]};
  const Float4 row1 = {m[0][1], m[1][1], m[2][1], m[3][1]};
  const Float4 row2 = {m[0][2], m[1][2], m[2][2], m[3][2]};
  for (size_t i = 0; i < 6; ++i) {
    const std::array<float, 4>& p = frustum.arrPlanes[i];
    const Float4 distance = {-0.0f, -0.0f, -0.0f, p[3]};
    const Float4 result = (row0 * p[0] + row1 * p[1]) + row2 * p[2] + distance;
    std::memcpy(out[i].data(), &result, sizeof(result));
  }
}

} // namespace

void Frustum::transformPlanes(std::array<std::array<float, 4>, 6>& out, const Frustum& frustum,
                              const Mat4& localToWorld) {
  transformPlanesInto(out, frustum, glm::mat4(localToWorld));
}

Frustum& Frustum::transform(Frustum& out, const Frustum& frustum, const Mat4& localToWorld) {
  const glm::mat4 m(localToWorld);
  Frustum result = frustum;
  transformPlanesInto(result.arrPlanes, frustum, m);
  const glm::mat4 inverse = glm::inverse(m);
  result.cameraPosition = Vec3(inverse * glm::vec4(glm::vec3(frustum.cameraPosition), 1.0f));
  const glm::vec3 direction = glm::mat3(inverse) * glm::vec3(frustum.viewDirection);
  result.viewDirection = Vec3(direction);
  result.fViewDirectionLengthSquared = glm::dot(direction, direction);
  result.scaledViewDirection = result.fViewDirectionLengthSquared > 0.0f
                                   ? Vec3(direction / result.fViewDirectionLengthSquared)
                                   : Vec3(0.0f);
  out = result;
  return out;
}
