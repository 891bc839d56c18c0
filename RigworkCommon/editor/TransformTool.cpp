#include "editor/TransformTool.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>

#include <cmath>
#include <limits>

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;
// Below this the ray runs along the drag plane and meets it nowhere useful.
constexpr float kParallel = 1e-6f;

const Vec3 kWorldAxes[3] = {Vec3(1.0f, 0.0f, 0.0f), Vec3(0.0f, 1.0f, 0.0f), Vec3(0.0f, 0.0f, 1.0f)};

// The reference transform's own axis k in world space.
Vec3 ownAxis(const Transform& reference, uint32_t uAxis) {
  return glm::mat3_cast(reference.getRotation())[int(uAxis)];
}

// Where the ray from vOrigin along vDirection meets the plane through vPoint with normal vNormal;
// false when it runs along the plane or the answer is not finite.
bool rayPlane(const Vec3& vOrigin, const Vec3& vDirection, const Vec3& vPoint, const Vec3& vNormal,
              Vec3& vHit) {
  const float fDenominator = glm::dot(vDirection, vNormal);
  if (std::fabs(fDenominator) < kParallel) return false;
  vHit = vOrigin + vDirection * (glm::dot(vPoint - vOrigin, vNormal) / fDenominator);
  return std::isfinite(vHit.x) && std::isfinite(vHit.y) && std::isfinite(vHit.z);
}

// The normal of the plane through the pick point that holds the axis and faces the camera.
bool facingPlaneNormal(const Vec3& vToPick, const Vec3& vAxis, Vec3& vNormal) {
  const Vec3 vSide = glm::cross(vToPick, vAxis);
  if (glm::dot(vSide, vSide) < kParallel) return false;
  vNormal = glm::cross(glm::normalize(vSide), vAxis);
  return true;
}

// The angle of a unit vector in the plane of the two axes other than uAxis, in [0, 2 pi).
float planeAngle(uint32_t uAxis, const Vec3& v) {
  const float fX = glm::clamp(v.x, -1.0f, 1.0f);
  const float fY = glm::clamp(v.y, -1.0f, 1.0f);
  switch (uAxis) {
  case 0:
    return v.z < 0.0f ? kTwoPi - std::acos(fY) : std::acos(fY);
  case 1:
    return v.z > 0.0f ? kTwoPi - std::acos(fX) : std::acos(fX);
  default:
    return v.y < 0.0f ? kTwoPi - std::acos(fX) : std::acos(fX);
  }
}

// Each Euler angle to the nearest multiple of the step (halves away from zero).
Quat snapEuler(const Quat& q, float fStepDegrees) {
  Vec3 vEuler = quatToEuler(q);
  for (int k = 0; k < 3; ++k) {
    const float e = vEuler[k];
    vEuler[k] = std::copysign(fStepDegrees * std::round(std::fabs(e) / fStepDegrees), e);
  }
  return eulerToQuat(vEuler);
}

} // namespace

void TransformTool::setTransform(const Vec3& vCameraPosition, const Transform& target, bool bUseRotation) {
  gizmoScale = constantScreenSize ? 0.2f * glm::length(target.getPosition() - vCameraPosition) : 1.0f;
  transform = Transform(target.getPosition(),
                        bUseRotation ? target.getRotation() : Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(gizmoScale));
}

void TransformTool::show(int iMode) {
  if (iMode >= 0 && iMode < 3) m_arrShown[size_t(iMode)] = true;
}

void TransformTool::hideAll() {
  m_arrShown = {};
  m_ringLines.bShown = false;
}

bool TransformTool::rayHitsTriangles(uint8_t uHandle, const Vec3& vFrom, const Vec3& vDirection, float& fT,
                                     Vec3& vHit) {
  const Mat4& mModel = transform.getMatrix();
  const glm::mat4 mInverse = glm::inverse(static_cast<const glm::mat4&>(mModel));
  const Vec3 vOrigin = Vec3(mInverse * Vec4(vFrom, 1.0f));
  const Vec3 vDir = Vec3(mInverse * Vec4(vDirection, 0.0f));
  const std::vector<float>& vecTriangles = handleTriangles[uHandle];
  for (size_t i = 0; i + 9 <= vecTriangles.size(); i += 9) {
    const Vec3 v0(vecTriangles[i], vecTriangles[i + 1], vecTriangles[i + 2]);
    const Vec3 v1(vecTriangles[i + 3], vecTriangles[i + 4], vecTriangles[i + 5]);
    const Vec3 v2(vecTriangles[i + 6], vecTriangles[i + 7], vecTriangles[i + 8]);
    const Vec3 vEdge1 = v1 - v0;
    const Vec3 vEdge2 = v2 - v0;
    const Vec3 vP = glm::cross(vDir, vEdge2);
    const float fDet = glm::dot(vEdge1, vP);
    if (std::fabs(fDet) < 1e-12f) continue;
    const float fInvDet = 1.0f / fDet;
    const Vec3 vS = vOrigin - v0;
    const float fU = glm::dot(vS, vP) * fInvDet;
    if (!(fU > 0.0f && fU < 1.0f)) continue;
    const Vec3 vQ = glm::cross(vS, vEdge1);
    const float fV = glm::dot(vDir, vQ) * fInvDet;
    if (!(fV > 0.0f && fV < 1.0f) || !(fU + fV < 1.0f)) continue;
    const float fHitT = glm::dot(vEdge2, vQ) * fInvDet;
    // A handle behind the ray's start (behind the camera) is not under the mouse.
    if (fHitT < 0.0f) continue;
    fT = fHitT;
    vHit = Vec3(mModel * Vec4(vOrigin + vDir * fHitT, 1.0f));
    return true;
  }
  return false;
}

bool TransformTool::pickHandle(const Mat4& mView, const Vec3& vRayFrom, const Vec3& vRayTo, int iMode,
                               uint8_t& uHandle, Vec3& vHitPoint) {
  if (!isShown(iMode)) return false;
  const Vec3 vDirection = glm::normalize(vRayTo - vRayFrom);
  uint8_t uFirst = 0;
  uint8_t uEnd = 0;
  switch (iMode) {
  case 0:
    uFirst = 0, uEnd = 6;
    break;
  case 1:
    uFirst = 6, uEnd = 9;
    break;
  case 2:
    uFirst = 9, uEnd = 12;
    break;
  default:
    return false;
  }
  // View-space depth: the camera looks along -Z, so a nearer point has the greater value.
  const auto depth = [&mView](const Vec3& v) {
    return mView[0][2] * v.x + mView[1][2] * v.y + mView[2][2] * v.z + mView[3][2];
  };
  const float fCentreDepth = depth(transform.getPosition());
  bool bHit = false;
  float fBest = std::numeric_limits<float>::max();
  for (uint8_t u = uFirst; u < uEnd; ++u) {
    float fT = 0.0f;
    Vec3 vHit(0.0f);
    if (!rayHitsTriangles(u, vRayFrom, vDirection, fT, vHit)) continue;
    if (iMode == 1 && !(depth(vHit) > fCentreDepth)) continue;
    if (fT < fBest) {
      fBest = fT;
      uHandle = u;
      vHitPoint = vHit;
      bHit = true;
    }
  }
  return bHit;
}

uint8_t TransformTool::updateHover(const Mat4& mView, const Vec3& vRayFrom, const Vec3& vRayTo, int iMode) {
  uint8_t uHandle = kNoHandle;
  Vec3 vHit(0.0f);
  if (!pickHandle(mView, vRayFrom, vRayTo, iMode, uHandle, vHit)) uHandle = kNoHandle;
  m_uHovered = uHandle;
  return uHandle;
}

Transform TransformTool::update(const Vec3& vCameraPosition, const Vec3& vRayFrom, const Vec3& vRayTo,
                                bool bLocalAxes, bool bSnap, bool bSnapRotationTo90) {
  Transform result;
  m_ringLines.bShown = false;
  if (activeHandle >= kHandleCount || startTransforms.empty()) return result;
  const Transform& reference = startTransforms.back();
  const uint32_t uAxis = activeHandle % 3;
  const Vec3 vAxis = bLocalAxes ? ownAxis(reference, uAxis) : kWorldAxes[uAxis];
  const Vec3 vDirection = glm::normalize(vRayTo - vRayFrom);
  const Vec3 vToPick = glm::normalize(pickPoint - vCameraPosition);
  const Quat qInverse = glm::inverse(reference.getRotation());

  // The first plane hit of a drag is where every later delta is measured from.
  const auto capture = [this](const Vec3& vHit) {
    if (!dragStarted) return;
    dragStart = vHit;
    dragStarted = false;
  };

  if (activeHandle < 6) {
    Vec3 vHit(0.0f);
    Vec3 vDelta(0.0f);
    if (activeHandle < 3) {
      Vec3 vNormal(0.0f);
      if (!facingPlaneNormal(vToPick, vAxis, vNormal) ||
          !rayPlane(vCameraPosition, vDirection, pickPoint, vNormal, vHit))
        return result;
      capture(vHit);
      vDelta = (glm::dot(vAxis, vHit) - glm::dot(vAxis, dragStart)) * vAxis;
    } else {
      if (!rayPlane(vCameraPosition, vDirection, pickPoint, vAxis, vHit)) return result;
      capture(vHit);
      vDelta = vHit - dragStart;
    }
    if (bSnap) {
      const Vec3& vPosition = reference.getPosition();
      for (int k = 0; k < 3; ++k)
        vDelta[k] = std::round((vPosition[k] + vDelta[k]) * 4.0f) * 0.25f - vPosition[k];
    }
    if (bLocalAxes) vDelta = (qInverse * vDelta) / reference.getScale();
    result.setPosition(vDelta);
    return result;
  }

  if (activeHandle < 9) {
    Vec3 vHit(0.0f);
    Vec3 vCentre(0.0f);
    if (!rayPlane(vRayFrom, vDirection, pickPoint, vAxis, vHit)) return result;
    const Vec3 vToCentre = reference.getPosition() - vRayFrom;
    if (glm::dot(vToCentre, vToCentre) <= 0.0f ||
        !rayPlane(vRayFrom, glm::normalize(vToCentre), pickPoint, vAxis, vCentre))
      return result;
    capture(vHit);
    if (vHit == vCentre || dragStart == vCentre) return result;
    const Vec3 vU = glm::normalize(dragStart - vCentre);
    const Vec3 vV = glm::normalize(vHit - vCentre);
    // With local axes the reference's own axes stand for X, Y and Z.
    const auto inFrame = [&](const Vec3& v) { return bLocalAxes ? qInverse * v : v; };
    const float fTheta = planeAngle(uAxis, inFrame(vV)) - planeAngle(uAxis, inFrame(vU));
    const Vec3 vRotationAxis = bLocalAxes ? qInverse * vAxis : vAxis;
    const float fHalf = fTheta * 0.5f;
    Quat qRotation(std::cos(fHalf), vRotationAxis.x * std::sin(fHalf), vRotationAxis.y * std::sin(fHalf),
                   vRotationAxis.z * std::sin(fHalf));
    if (bSnapRotationTo90)
      qRotation = snapEuler(qRotation, 90.0f);
    else if (bSnap)
      qRotation = snapEuler(qRotation, 45.0f);
    result.setRotation(qRotation);
    m_ringLines = {true, vCentre, vHit, dragStart};
    return result;
  }

  // Scale: always along the reference's own axis.
  const Vec3 vOwnAxis = ownAxis(reference, uAxis);
  const Vec3 vOwnToPick = vToPick;
  Vec3 vNormal(0.0f);
  Vec3 vHit(0.0f);
  if (!facingPlaneNormal(vOwnToPick, vOwnAxis, vNormal) ||
      !rayPlane(vCameraPosition, vDirection, pickPoint, vNormal, vHit))
    return result;
  capture(vHit);
  const float fP = glm::dot(vOwnAxis, vHit) - glm::dot(vOwnAxis, dragStart);
  Vec3 vFactors(1.0f + fP);
  if (bLocalAxes) vFactors = Vec3(1.0f) + qInverse * (fP * vOwnAxis);
  if (bSnap) {
    const Vec3& vScale = reference.getScale();
    for (int k = 0; k < 3; ++k)
      if (vScale[k] != 0.0f) vFactors[k] = std::round(vFactors[k] * vScale[k] * 40.0f) * 0.025f / vScale[k];
  }
  result.setScale(vFactors);
  return result;
}
