/*
 * Works out the player's camera for a frame: position, direction, up, field of view and the point
 * a ray cast starts from. update smooths the pullback level and eye height, takes the axes from
 * the view or the script rotation, shakes the pivot, places the camera at the eye or over the
 * shoulder, and lets a cutscene replace the pose. Obstacles come from the caller's cast, which
 * answers the free share of a way. setDirection fills the script rotation update reads;
 * defaultPosition and defaultRotation compute a pose without changing the camera, the former with
 * the eye height update last left.
 */
#include "Boltvale/player/PlayerCamera.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

namespace {

// The share of the way a smoothed value moves in a frame of dt seconds.
float share(float x, float fDt) { return 1.0f - std::pow(x, 120.0f * fDt); }

// Without a cast function the whole way counts as free.
float castFraction(const PlayerCamera::Inputs& in, const Vec3& from, const Vec3& vector) {
  return in.cast ? std::clamp(in.cast(from, vector), 0.0f, 1.0f) : 1.0f;
}

// A vector turned about +z by an angle.
Vec3 turnedAboutZ(const Vec3& v, float fAngle) {
  const float c = std::cos(fAngle), s = std::sin(fAngle);
  return Vec3(c * v.x - s * v.y, s * v.x + c * v.y, v.z);
}

// Yaw 0 gives +x, the right-hand side of a view along +y; its cross product with that view is +z,
// up.
Vec3 sideOf(float fYaw) { return Vec3(std::cos(fYaw), std::sin(fYaw), 0.0f); }

Vec3 normalizedOr(const Vec3& v, const Vec3& fallback, float fLeast2) {
  const float f2 = glm::dot(v, v);
  return f2 < fLeast2 ? fallback : v / std::sqrt(f2);
}

// The rotation whose matrix columns are the three axes.
glm::quat fromColumns(const Vec3& x, const Vec3& y, const Vec3& z) {
  // The axes must be unit length, perpendicular and right-handed, or the matrix is no rotation and
  // the quaternion is meaningless.
  return glm::quat_cast(glm::mat3(x, y, z));
}

} // namespace

void PlayerCamera::update(const Inputs& in) {
  // 1. The pullback level, smoothed; first person jumps at once.
  m_fLevel = in.iLevel == 0 ? 1.0f : m_fLevel + (float(in.iLevel) - m_fLevel) * share(5.0f / 6.0f, in.fDt);
  // 2. The eye height: half the character's height, smoothed.
  const float fTarget = 0.5f * in.fCharacterHeight;
  // Zero means not set yet, so the first frame jumps to the target. After that a frame of 1/120 s
  // closes 1/3 of the gap and one of 1/60 s closes 5/9, the same as two short ones, so the pace
  // does not depend on the frame rate.
  m_fEyeHeight =
      m_fEyeHeight == 0.0f ? fTarget : m_fEyeHeight + (fTarget - m_fEyeHeight) * share(2.0f / 3.0f, in.fDt);
  // 3. The axes, turned by the base rotation.
  Vec3 direction, side;
  if (m_uState == kStateGyroSeatFP) {
    direction = m_scriptRotation * Vec3(0.0f, 1.0f, 0.0f);
    side = m_scriptRotation * Vec3(1.0f, 0.0f, 0.0f);
  } else {
    direction = in.viewDirection;
    side = sideOf(in.fYaw);
  }
  Vec3 up = glm::cross(side, direction);
  up = m_baseRotation * up;
  direction = m_baseRotation * direction;
  side = m_baseRotation * side;
  // 4, 5. The pivot, wobbling while the camera shakes.
  m_pivot = in.characterPosition;
  if (m_fShake > 0.001f) {
    const double t = in.dGameTicks;
    const float a = float(std::sin(2.0 * t + 0.45)) * m_fShake * 0.3f;
    const float b = float(std::sin(0.77 * t + 0.89)) * m_fShake * 0.175f;
    const float c = float(std::sin(1.6 * t));
    m_pivot.x += -side.y * a + b * side.x;
    m_pivot.y += side.x * a + b * side.y;
    m_pivot.z += b * side.z + m_fShake * (c > 0.0f ? 1.45f : 0.6f) * c;
    // A frame of 1/120 s takes off 1/16, so a shake of 1 falls below the 0.001 threshold after
    // about 0.9 s.
    m_fShake *= std::pow(0.9375f, 120.0f * in.fDt);
  }
  // 6.
  m_bThirdPerson = (in.iLevel >= 1 && m_uState != kStateCutsceneFP) || m_uState == kStateCutsceneTP ||
                   m_uState == kStateForcedTP;
  const Vec3 head = m_pivot + (m_fEyeHeight - 0.125f) * m_upAxis - 0.25f * direction;
  const float fDefaultFov = in.fDefaultFieldOfView;
  if (!m_bThirdPerson) {
    // 7. First person: at the eye (seated, no further than the way from the body is free).
    const Vec3& p = in.characterPosition;
    // The way starts at the unshaken body position, so a seated player's eye cannot pass through a
    // wall beside the seat.
    const float f = in.bSeated ? castFraction(in, p, head - p) : 1.0f;
    m_position = p + (head - p) * f;
    m_fFieldOfView = fDefaultFov;
    float w = in.hands.fWeight;
    // A negative weight means no hands pose. Otherwise the offset, given in the character's frame
    // and turned by the yaw, and the field of view blend in: 80 towards 40 at weight 0.5 gives 60.
    if (w >= 0.0f) {
      w = std::min(w, 1.0f);
      if (w != 0.0f) {
        m_position += w * turnedAboutZ(in.hands.offset, in.fYaw);
        m_fFieldOfView = std::clamp(fDefaultFov + (in.hands.fFieldOfView - fDefaultFov) * w, 10.0f, 90.0f);
      }
    }
    m_raycastStart = m_position;
  } else {
    // 8. Third person: over the shoulder, pulled back until something is in the way.
    const float fMax = in.fMaxDistance;
    const float n = in.tool.fWeight;
    const bool bTool = n >= 0.0f && std::min(n, 1.0f) > 0.0f && !in.bSeated;
    float fDistance;
    Vec3 s;
    if (!bTool) {
      fDistance = pullbackDistance(m_fLevel, fMax);
      s = (m_fEyeHeight - 0.125f) * m_upAxis + 0.375f * side;
      m_fFieldOfView = fDefaultFov;
    } else {
      const float w = std::min(n, 1.0f);
      // Level 10 gives 0.5 + 0.5 = 1, the full maximum distance; the tool's own distance then
      // takes over by its weight.
      const float d0 = (0.005f * m_fLevel * m_fLevel + 0.05f * m_fLevel) * fMax;
      fDistance = d0 + (in.tool.fDistance - d0) * w;
      const Vec3 r = turnedAboutZ(in.tool.offset, in.fYaw);
      // At weight 1 the tool's offset has fully replaced the 0.375 sideways shift, while the eye
      // height part stays.
      s = (m_fEyeHeight - 0.125f) * m_upAxis + 0.375f * side + (r - 0.375f * side) * w;
      m_fFieldOfView = std::clamp(fDefaultFov + (in.tool.fFieldOfView - fDefaultFov) * w, 10.0f, 90.0f);
    }
    // The inner max keeps the upper bound from dropping below 0.5, since std::clamp is undefined
    // when its bounds cross.
    fDistance = std::clamp(fDistance, 0.5f, std::max(0.5f, fMax));
    Vec3 pulledHead = head;
    if (in.bSeated) {
      const Vec3& p = in.characterPosition;
      pulledHead = p + (head - p) * castFraction(in, p, head - p);
    }
    const Vec3 shoulder = m_pivot + s - direction;
    // Two casts in turn: sideways from head to shoulder, then back from the shoulder. If the first
    // is blocked, the camera stops at that point and the second is not made.
    const float g = castFraction(in, pulledHead, shoulder - pulledHead);
    if (g >= 1.0f) {
      const float m = castFraction(in, shoulder, -fDistance * direction);
      m_position = shoulder - fDistance * m * direction;
      // The ray starts near the character rather than at the pulled-back camera, so things between
      // the two are not hit.
      m_raycastStart = m_pivot + s - 0.25f * direction;
    } else {
      m_position = m_raycastStart = pulledHead + (shoulder - pulledHead) * g;
    }
  }
  m_direction = direction;
  m_up = up;
  // 9. Cutscenes: the script's place, rotation and field of view.
  if (m_uState == kStateCutsceneFP || m_uState == kStateCutsceneTP) {
    // This comes last because it overwrites the pose the steps above computed.
    m_position = m_pivot = m_scriptPosition;
    m_direction = m_scriptRotation * Vec3(0.0f, 1.0f, 0.0f);
    m_up = m_scriptRotation * Vec3(0.0f, 0.0f, 1.0f);
    m_fFieldOfView = m_fScriptFieldOfView;
  }
}

void PlayerCamera::setDirection(const Vec3& v) {
  const Vec3 f = normalizedOr(v, Vec3(0.0f, 1.0f, 0.0f), 1.4210855e-14f);
  // A vertical direction has no heading and falls back to +y: straight up gives side +x and up -y.
  // A zero vector looks along +y.
  const Vec3 h = normalizedOr(Vec3(f.x, f.y, 0.0f), Vec3(0.0f, 1.0f, 0.0f), 1.4210855e-14f);
  const float fYaw = std::atan2(-h.x, h.y);
  const Vec3 side = normalizedOr(sideOf(fYaw), Vec3(1.0f, 0.0f, 0.0f), 1.4210855e-14f);
  const Vec3 u = normalizedOr(glm::cross(side, f), Vec3(0.0f, 0.0f, 1.0f), 1.4210855e-14f);
  m_scriptRotation = fromColumns(side, f, u);
}

Vec3 PlayerCamera::defaultPosition(const Inputs& in) const {
  const float fLevel = float(in.iLevel);
  const Vec3& direction = in.viewDirection;
  if (fLevel < 1.0f) {
    const Vec3 o = in.bSeated ? 0.15f * m_upAxis : Vec3(0.0f);
    return in.characterPosition + (m_fEyeHeight - 0.125f - o.z) * m_upAxis - 0.25f * direction + o;
  }
  // Level 1 gives 0.6925 and level 10 gives 1.75 + 1.75 + 0.5 = 4, the cap.
  const float fDistance = std::clamp(0.0175f * fLevel * fLevel + 0.175f * fLevel + 0.5f, 0.5f, 4.0f);
  const Vec3 head = in.characterPosition + (m_fEyeHeight - 0.125f) * m_upAxis - 0.25f * direction;
  const Vec3 shoulder =
      in.characterPosition + (m_fEyeHeight - 0.125f) * m_upAxis + 0.375f * sideOf(in.fYaw) - direction;
  const float g = castFraction(in, head, shoulder - head);
  if (g < 1.0f) return head + (shoulder - head) * g;
  const float m = castFraction(in, shoulder, -fDistance * direction);
  return shoulder - fDistance * m * direction;
}

glm::quat PlayerCamera::defaultRotation(const Inputs& in) const {
  const Vec3 side = sideOf(in.fYaw);
  // The limit is epsilon squared because normalizedOr compares squared lengths. The view direction
  // itself is not normalised here and must already be a unit vector matching the yaw.
  const Vec3 up =
      normalizedOr(glm::cross(side, in.viewDirection), Vec3(0.0f, 0.0f, 1.0f), 1.1920929e-7f * 1.1920929e-7f);
  return fromColumns(side, in.viewDirection, up);
}
