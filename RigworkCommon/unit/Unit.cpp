/*
 * Turns a unit's wishes into a character input record, looks for obstacles around its path, and
 * owns its AI states. The direction and movement type setters only store targets; update() then
 * moves the headings towards them and rebuilds m_input, so setters must run before the step that
 * should show them. avoidObstacles() changes nothing in the unit: it sweeps a capsule through the
 * character's cast world and returns a suggested direction with slow-down and blocked flags.
 * States made by createState() hold the unit while the unit owns them, a cycle that
 * releaseStates() breaks and cleanUp() ends with.
 */
#include "unit/Unit.h"

#include "body/CharacterPhysicsProxy.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/blob/BlobDataManager.h"
#include "core/net/SharedCore.h"
#include "script/LuaManager.h"
#include "unit/AttackStates.h"
#include "unit/MoveStates.h"
#include "unit/RoamingStates.h"

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.28318531f;
constexpr float kEpsilon = 1.1920929e-7f;
// The square of kEpsilon, so that squared lengths can be tested without taking a root.
constexpr float kEpsilon2 = 1.4210855e-14f;
constexpr float kCos45 = 0.70710677f;

// One switch shared by every unit; atomic, so it can be read and set from different threads.
std::atomic<bool> s_bAggroEnabled{true};

// The script callback-name hash: h * 101 + c over the name's bytes taken as signed.
constexpr uint64_t nameHash(std::string_view name) { return hashName(name); }

// ((a mod 2 pi) + 2 pi) mod 2 pi.
float wrapPositive(float a) { return std::fmod(std::fmod(a, kTwoPi) + kTwoPi, kTwoPi); }
// Into (-pi, pi] from [0, 2 pi).
float wrapSigned(float a) {
  // Gives the shorter way round when fed a difference of yaws: a target of 0.1 and a facing of 6.2
  // differ by -6.1, which becomes about +0.18.
  a = wrapPositive(a);
  return a > kPi ? a - kTwoPi : a;
}

// Stops just short of a quarter turn, so the cosine of the pitch stays positive and a steep
// heading keeps a trace of its yaw.
float limitPitch(float fPitch) {
  if (fPitch >= 1.5707964f) return 1.5707962f;
  if (fPitch <= -1.5707964f) return -1.5707962f;
  return fPitch;
}

bool isFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A positive angle turns left as seen from above, the same sense as the yaws; z is kept.
Vec3 turnAboutZ(const Vec3& v, float a) {
  const float c = std::cos(a), s = std::sin(a);
  return Vec3(v.x * c - v.y * s, v.x * s + v.y * c, v.z);
}

// v turned by the angle about v x (0, 0, 1): a positive angle raises a horizontal direction.
Vec3 tiltDirection(const Vec3& v, float fAngle) {
  // A near-vertical direction has no usable horizontal axis to tilt about, so it comes back
  // unchanged.
  if (std::fabs(v.z) > 0.9999999f) return v;
  const Vec3 axis(v.y, -v.x, 0.0f);
  const float fLength = glm::length(axis);
  if (fLength <= 0.0f) return v;
  return glm::angleAxis(fAngle, axis / fLength) * v;
}

btVector3 toBt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }

// The result of one sweep. A miss keeps the fraction at 1, the full range, so fractions can be
// compared without testing bHit first: a water hit at 0.4 lies above ground that was not found.
struct CapsuleHit {
  float fFraction = 1.0f;
  Vec3 point{0.0f};
  Vec3 normal{0.0f};
  bool bHit = false;
};

// Keeps the closest hit but skips one object, so that a capsule starting inside the character's
// own body does not hit it at once.
class IgnoreOneCallback : public btCollisionWorld::ClosestConvexResultCallback {
public:
  IgnoreOneCallback(const btVector3& from, const btVector3& to, const btCollisionObject* pIgnore)
      : ClosestConvexResultCallback(from, to), m_pIgnore(pIgnore) {}
  bool needsCollision(btBroadphaseProxy* pProxy) const override {
    if (pProxy->m_clientObject == m_pIgnore) return false;
    return ClosestConvexResultCallback::needsCollision(pProxy);
  }

private:
  const btCollisionObject* m_pIgnore;
};

// The sweeps of one avoidance call: a capsule of the character's size in its tick cast world.
struct AvoidanceSweeps {
  const btCollisionWorld* pWorld;
  btCapsuleShapeZ capsule;
  const btCollisionObject* pSelf;
  Vec3 start, direction;
  float fRadius, fLookAhead, fFloor, fStep;
  bool bCliff, bWater;

  CapsuleHit sweep(const Vec3& from, const Vec3& range, bool bWaterSweep) const {
    CapsuleHit hit;
    const btVector3 a = toBt(from), b = toBt(from + range);
    // A sweep of no length has no direction to test and counts as a miss.
    if (a == b) return hit;
    IgnoreOneCallback callback(a, b, bWaterSweep ? nullptr : pSelf);
    // The group has every bit set, so the mask below does the choosing. The two masks share no
    // bit, which keeps ground and water sweeps apart.
    callback.m_collisionFilterGroup = -1;
    callback.m_collisionFilterMask = bWaterSweep ? 0x10 : 0x8783;
    pWorld->convexSweepTest(&capsule, btTransform(btQuaternion::getIdentity(), a),
                            btTransform(btQuaternion::getIdentity(), b), callback);
    if (!callback.hasHit()) return hit;
    hit.bHit = true;
    hit.fFraction = callback.m_closestHitFraction;
    const btVector3& p = callback.m_hitPointWorld;
    const btVector3& n = callback.m_hitNormalWorld;
    hit.point = Vec3(p.x(), p.y(), p.z());
    hit.normal = Vec3(n.x(), n.y(), n.z());
    return hit;
  }

  // Drop flag and distance of a probe along a direction.
  std::pair<bool, float> probeForDrop(float fLength, const Vec3& dir) const {
    const Vec3 p = start + dir * fLength;
    // Looks 8 units down from the probe's end. Water met before the ground counts as a drop, as
    // does finding no ground; ground at or above fFloor does not.
    const CapsuleHit ground = sweep(p, Vec3(0, 0, -8), false);
    if (bWater) {
      const CapsuleHit water = sweep(p, Vec3(0, 0, -8), true);
      if (water.bHit && ground.fFraction > water.fFraction) return {true, fLength};
    }
    if (!ground.bHit) return {true, fLength};
    if (ground.point.z >= fFloor) return {false, 0.0f};
    // From the start to where the capsule comes to rest, raised by its radius. A descent of up to
    // 45 degrees may still be walkable: v = (4, 0, -2) has a z share of -0.45 and is swept, while
    // (4, 0, -6) has -0.83 and is a drop at fLength. If the slope sweep hits something, the
    // distance to that hit is returned instead.
    const Vec3 v(p.x - start.x, p.y - start.y, p.z - (8.0f * ground.fFraction - fRadius) - start.z);
    const float fV2 = glm::dot(v, v);
    if (fV2 > kEpsilon2 && v.z / std::sqrt(fV2) >= -kCos45 && ground.normal.z >= -kCos45) {
      const CapsuleHit slope = sweep(start, v, false);
      if (!slope.bHit) return {false, 0.0f};
      return {true, std::sqrt(fV2) * slope.fFraction};
    }
    return {true, fLength};
  }

  // Starts from the straight direction and adds up turns away from whatever each whisker meets.
  // Wall sweeps run over fLookAhead; fLength is only for the drop probes, which are made where the
  // whisker itself hit nothing.
  Vec3 steerByWhiskers(const Vec3& left, const Vec3& right, float fLength, float fSpread,
                       float fFactor) const {
    const CapsuleHit hitL = sweep(start, left * fLookAhead, false);
    const CapsuleHit hitR = sweep(start, right * fLookAhead, false);
    Vec3 result = direction;
    bool bDropL = false, bDropR = false;
    const auto clampTurn = [](float a) { return std::clamp(a, -kPi / 2, kPi / 2); };
    if (bCliff) {
      if (!hitL.bHit) bDropL = probeForDrop(fLength, left).first;
      if (bDropL) result = turnAboutZ(result, clampTurn(-0.5f * fSpread * fFactor));
      if (!hitR.bHit) bDropR = probeForDrop(fLength, right).first;
      if (bDropR) result = turnAboutZ(result, clampTurn(0.5f * fSpread * fFactor));
    }
    // The nearer the wall, the harder the turn: a left hit at fraction 0.25 with spread 0.436 and
    // factor 2 turns by -0.65, to the right. Surfaces whose normal points up by 45 degrees or more
    // are ground, not walls. With a drop on the right the turn is left out, as it would lead
    // towards the edge.
    if (hitL.bHit && hitL.normal.z < kCos45 && !bDropR)
      result = turnAboutZ(result, clampTurn((hitL.fFraction - 1.0f) * fSpread * fFactor));
    if (hitR.bHit && hitR.normal.z < kCos45 && !bDropL)
      result = turnAboutZ(result, clampTurn((1.0f - hitR.fFraction) * fFactor) * fSpread);
    return result;
  }
};

} // namespace

// Targets start equal to the current headings, so the first update() does not turn the unit.
Unit::Unit(int32_t iId, uint16_t uWorldId, const Vec3& position, const Uuid& characterType, float fYaw,
           float fPitch)
    : NetObj(uint32_t(iId)), m_uidCharacterType(characterType), m_vPosition(position), m_fFacingYaw(fYaw),
      m_fMovementYaw(fYaw), m_fMovementPitch(fPitch), m_fTargetFacingYaw(fYaw), m_fTargetMovementYaw(fYaw),
      m_fTargetMovementPitch(fPitch) {
  m_uWorldId = uWorldId;
}

Vec3 Unit::getCurrentFacingDirection() const {
  return Vec3(-std::sin(m_fFacingYaw), std::cos(m_fFacingYaw), 0.0f);
}

Vec3 Unit::getCurrentMovementDirection() const {
  const float fCosPitch = std::cos(m_fMovementPitch);
  return Vec3(-std::sin(m_fMovementYaw) * fCosPitch, std::cos(m_fMovementYaw) * fCosPitch,
              std::sin(m_fMovementPitch));
}

std::shared_ptr<Character> Unit::getCharacter() const {
  if (!g_rigworkCharacterManager || m_iCharacterId < 0) return nullptr;
  std::shared_ptr<Character> p = g_rigworkCharacterManager->getCharacter(m_iCharacterId, true);
  return p ? p : g_rigworkCharacterManager->getPendingCharacter(m_iCharacterId);
}

void Unit::setMovementDirection(const Vec3& direction) {
  if (!isFinite(direction) || direction == Vec3(0.0f)) return;
  // The inverse of getCurrentMovementDirection(): (-1, 0, 0) gives a yaw of pi/2. A vertical
  // direction has no yaw and takes 0.
  const float fYaw = std::fabs(direction.x) + std::fabs(direction.y) < kEpsilon
                         ? 0.0f
                         : std::atan2(-direction.x, direction.y);
  m_fTargetMovementYaw = wrapPositive(fYaw);
  // Reads z as the sine of the pitch, so the direction is expected to have unit length.
  m_fTargetMovementPitch = limitPitch(std::asin(std::clamp(direction.z, -1.0f, 1.0f)));
}

void Unit::setFacingDirection(const Vec3& direction) {
  if (!isFinite(direction)) return;
  // Left unwrapped, unlike the movement yaw, because update() wraps the difference to the current
  // facing. A direction without a horizontal part sets the target to 0.
  m_fTargetFacingYaw = std::fabs(direction.x) + std::fabs(direction.y) < kEpsilon
                           ? 0.0f
                           : std::atan2(-direction.x, direction.y);
}

void Unit::update(float fDt) {
  if (!std::isfinite(fDt)) return;
  const float fError = wrapSigned(m_fTargetFacingYaw - m_fFacingYaw);
  // The most the facing may turn in this step: 0.025 s at 2 pi per second allows 0.157, so a half
  // turn takes 20 steps.
  const float fLimit = fDt * m_fFacingRotationSpeed;
  m_fFacingYaw += std::clamp(fError, -fLimit, fLimit);
  m_fMovementYaw = m_fTargetMovementYaw;
  m_fMovementPitch = m_fTargetMovementPitch;
  // Without a character the headings have still advanced, but the input record stays as it was.
  if (!getCharacter()) return;
  // Starts from the previous flags, so bits not handled below carry over. Standing clears 0x04 and
  // leaves 0x08 alone; crouching goes through the default case and so sets 0x04 as well as 0x02.
  uint8_t uFlags = m_input.uFlags;
  switch (m_eMovementType) {
  case MovementType::Stand:
    uFlags &= uint8_t(~0x04);
    break;
  case MovementType::Sprint:
    uFlags |= 0x0c;
    break;
  default:
    uFlags = uint8_t((uFlags | 0x04) & ~0x08);
    break;
  }
  uFlags = m_eMovementType == MovementType::Crouch ? uint8_t(uFlags | 0x02) : uint8_t(uFlags & ~0x02);
  uFlags = m_bWantsJump ? uint8_t(uFlags | 0x01) : uint8_t(uFlags & ~0x01);
  m_input.uFlags = uFlags;
  // The movement relative to the facing, shifted by a quarter turn: straight ahead is pi/2, left
  // is pi, right is 0.
  m_input.fMoveAngle = wrapPositive(wrapSigned(m_fMovementYaw - m_fFacingYaw) + kPi / 2);
  m_input.fYaw = wrapPositive(m_fFacingYaw);
  m_input.fPitch = limitPitch(m_fMovementPitch);
}

// Works in stages that return early: a wall close ahead, then whisker steering along the slope,
// then water or missing ground ahead, and last a choice of side at a drop. Reads the unit and its
// character without changing them.
Unit::Avoidance Unit::avoidObstacles(const Vec3& wanted, bool bCliffAvoidance, bool bWaterAvoidance) const {
  Avoidance out;
  out.direction = wanted;
  const std::shared_ptr<Character> pCharacter = getCharacter();
  const btCollisionWorld* pWorld = pCharacter ? pCharacter->getTickRaycastWorld() : nullptr;
  if (!pWorld) return out;
  Vec3 d(wanted.x, wanted.y, 0.0f);
  // Written as a negated comparison so that a NaN direction also ends here, before normalize()
  // could spread it.
  if (!(glm::dot(d, d) >= kEpsilon2)) {
    out.direction = Vec3(1.0f, 0.0f, 0.0f);
    return out;
  }
  d = glm::normalize(d);
  const CharacterMovementSettings& movement = pCharacter->getMovementSettings();
  const float r = movement.radius, h = movement.height;
  const Vec3 body = pCharacter->getWorldPosition();
  // The distance covered in 0.025 s at the current speed; the ranges below grow with it.
  const float t = pCharacter->getCurrentMovementSpeed(0) * 0.025f;
  const float fLookAhead = std::max(t + 8.0f, 1.0f);
  const CharacterPhysicsProxy* pProxy = pCharacter->getPhysicsProxy().get();
  // Filled by position, so the values must follow the order of the struct's fields. The raw
  // pointers are borrowed for this call, while pCharacter holds the character.
  AvoidanceSweeps sweeps{pWorld,
                         btCapsuleShapeZ(r, h),
                         pProxy ? pProxy->m_pTickRaycastCollisionObject : nullptr,
                         body + d * (r - 0.04f) + Vec3(0.0f, 0.0f, r),
                         d,
                         r,
                         fLookAhead,
                         body.z - h / 2,
                         t,
                         bCliffAvoidance,
                         bWaterAvoidance};
  const Vec3& s = sweeps.start;
  const CapsuleHit ahead = sweeps.sweep(s, d * fLookAhead, false);
  const float fDist = ahead.bHit ? ahead.fFraction * fLookAhead : fLookAhead;
  // A hit below the capsule's centre, unless it faces steeply down, is taken as a step or rising
  // ground: it neither triggers the close-wall branch nor widens the whiskers.
  const bool bHitLow = ahead.bHit && ahead.point.z < s.z && ahead.normal.z > -kCos45;
  const float c25 = 0.90630776f, s25 = 0.42261827f;
  // A wall within the radius plus one step: whiskers at 25 degrees to either side pick the turn,
  // and the caller is told it is blocked.
  if (fDist <= r + t && !bHitLow) {
    out.direction = sweeps.steerByWhiskers(Vec3(d.x * c25 - d.y * s25, d.x * s25 + d.y * c25, 0.0f),
                                           Vec3(d.x * c25 + d.y * s25, -d.x * s25 + d.y * c25, 0.0f), 4.0f,
                                           0.43633232f, 2.0f);
    out.bSlowDown = out.bBlocked = true;
    return out;
  }
  // The ground is probed no farther than the obstacle ahead, so the point lies on the near side of
  // it.
  const float m = std::min(fDist, t + 4.0f);
  const Vec3 p = s + d * m;
  const CapsuleHit ground = sweeps.sweep(p, Vec3(0, 0, -8), false);
  const Vec3 v(p.x - s.x, p.y - s.y, p.z - 8.0f * ground.fFraction + r - s.z);
  const float fV2 = glm::dot(v, v);
  float fSlope = 0.0f;
  // The slope angle to the ground ahead, held between -15 and 55 degrees. Tilting the whiskers by
  // it keeps them from striking a hillside as if it were a wall.
  if (ground.bHit && fV2 > kEpsilon2)
    fSlope = std::clamp(kPi / 2 - std::acos(std::clamp(v.z / std::sqrt(fV2), -1.0f, 1.0f)), -0.2617994f,
                        0.9599311f);
  // Nearness of the wall, 0 when the way is free. It opens the whiskers from 25 towards 85
  // degrees: with a look-ahead of 8 and a hit at 4, k is 0.5, a is 0.96 (55 degrees) and the drop
  // probe reaches t + 5.
  const float k = bHitLow ? 0.0f : 1.0f - fDist / fLookAhead;
  const float a = k * 1.0471976f + 0.43633232f;
  const float fProbe = (t + 4.0f) + 2.0f * k;
  const Vec3 steered = sweeps.steerByWhiskers(tiltDirection(turnAboutZ(d, a), fSlope),
                                              tiltDirection(turnAboutZ(d, -a), fSlope), fProbe, a, 1.2f);
  bool bWaterAhead = false;
  if (bWaterAvoidance) {
    const CapsuleHit water = sweeps.sweep(p, Vec3(0, 0, -8), true);
    bWaterAhead = water.bHit && water.fFraction < ground.fFraction;
  }
  out.direction = steered;
  // Without cliff avoidance, water ahead still reports slow-down and blocked, but the whisker
  // direction stands.
  if (!bCliffAvoidance) {
    out.bSlowDown = out.bBlocked = bWaterAhead;
    return out;
  }
  if (bWaterAhead || !ground.bHit) {
    out.bSlowDown = out.bBlocked = true;
    return out;
  }
  float q = 0.0f;
  // Too steep to walk down: half the probe distance stands in for the edge. Otherwise the descent
  // itself is swept, and a free one returns the steered direction with neither flag set.
  if (fV2 <= kEpsilon2 || v.z / std::sqrt(fV2) < -kCos45 || ground.normal.z < -kCos45) {
    q = m / 2;
  } else {
    const CapsuleHit descent = sweeps.sweep(s, v, false);
    if (!descent.bHit) return out;
    q = glm::length(descent.point - s);
  }
  // How far off the edge is, as a share of the probe. It sets the side angle, from 5 to 60
  // degrees, and the probe length: a steep drop gives 0.5, so 0.57 (32.5 degrees) and t + 7.5.
  const float fShare = std::clamp(q / std::max(m, 0.1f), 0.0f, 1.0f);
  const float b = fShare * 0.9599311f + 0.08726646f;
  const float fProbe2 = (t + 5.0f) + 5.0f * fShare;
  const Vec3 left = turnAboutZ(steered, b), right = turnAboutZ(steered, -b);
  const auto [bDropL, fDistL] = sweeps.probeForDrop(fProbe2, left);
  const auto [bDropR, fDistR] = sweeps.probeForDrop(fProbe2, right);
  out.bSlowDown = true;
  // The left side wins when both are free. With drops on both sides the unit heads directly away
  // from the nearer one; equal distances, as when both probes report their full length, give no
  // preference and mean blocked.
  if (!bDropL)
    out.direction = left;
  else if (!bDropR)
    out.direction = right;
  else if (fDistL == fDistR)
    out.bBlocked = true;
  else
    out.direction = fDistL < fDistR ? -left : -right;
  return out;
}

void Unit::setAggroEnabled(bool bEnabled) { s_bAggroEnabled = bEnabled; }
bool Unit::isAggroEnabled() { return s_bAggroEnabled; }

std::shared_ptr<Character> Unit::getClosestVisiblePlayerCharacter() const {
  const std::shared_ptr<Character> pCharacter = getCharacter();
  // With aggro off there is no player target at all; the type and team queries still run and are
  // passed the switch's negation, and the crop query does not depend on it.
  if (!pCharacter || !isAggroEnabled()) return nullptr;
  return AIUtil::getClosestVisiblePlayerCharacter(*pCharacter, m_fEyeHeight, m_vecVisionFrustum,
                                                  m_fSightRadius);
}

int32_t Unit::getClosestVisibleCrop() const {
  const std::shared_ptr<Character> pCharacter = getCharacter();
  if (!pCharacter) return -1;
  return AIUtil::getClosestVisibleCrop(*pCharacter, m_fEyeHeight, m_vecVisionFrustum, m_fSightRadius);
}

std::shared_ptr<Character> Unit::getClosestVisibleCharacterType(const Uuid& type) const {
  const std::shared_ptr<Character> pCharacter = getCharacter();
  if (!pCharacter) return nullptr;
  return AIUtil::getClosestVisibleCharacterOfType(*pCharacter, m_fEyeHeight, m_vecVisionFrustum,
                                                  m_fSightRadius, type, !isAggroEnabled());
}

std::shared_ptr<Character> Unit::getClosestVisibleTeamOpponent() const {
  const std::shared_ptr<Character> pCharacter = getCharacter();
  if (!pCharacter) return nullptr;
  return AIUtil::getClosestVisibleTeamOpponent(*pCharacter, m_fEyeHeight, m_vecVisionFrustum, m_fSightRadius,
                                               !isAggroEnabled());
}

AiState* Unit::createState(std::string_view name) {
  if (name.empty()) return nullptr;
  std::shared_ptr<Unit> pSelf = std::static_pointer_cast<Unit>(getSelf());
  std::unique_ptr<AiState> pState;
  // The hashes are compile-time constants, so two names with the same hash would not compile as
  // cases. Only the matching case moves pSelf into its state.
  switch (nameHash(name)) {
  case nameHash("idle"):
    pState = std::make_unique<IdleState>(std::move(pSelf));
    break;
  case nameHash("wait"):
    pState = std::make_unique<WaitState>(std::move(pSelf));
    break;
  case nameHash("flee"):
    pState = std::make_unique<FleeState>(std::move(pSelf));
    break;
  case nameHash("followDirection"):
    pState = std::make_unique<FollowDirectionState>(std::move(pSelf));
    break;
  case nameHash("positioning"):
    pState = std::make_unique<PositioningState>(std::move(pSelf));
    break;
  case nameHash("roam"):
    pState = std::make_unique<RoamingState>(std::move(pSelf));
    break;
  case nameHash("flockingRoam"):
    pState = std::make_unique<FlockingRoamingState>(std::move(pSelf));
    break;
  case nameHash("rangedAttack"):
    pState = std::make_unique<RangedAttackState>(std::move(pSelf));
    break;
  case nameHash("meleeAttack"):
    pState = std::make_unique<MeleeAttackState>(std::move(pSelf));
    break;
  default:
    return nullptr;
  }
  m_vecAiStates.push_back(std::move(pState));
  // A borrowed pointer. Growth of the vector moves the owning pointers, not the states, so it
  // stays valid until the states are released.
  return m_vecAiStates.back().get();
}

AiState* Unit::findState(int32_t iStateId) const {
  for (const std::unique_ptr<AiState>& pState : m_vecAiStates)
    if (pState && pState->getId() == iStateId) return pState.get();
  return nullptr;
}

void Unit::sendCharacterEvent(std::string_view name) { Character::sendEvent(m_iCharacterId, name); }

void Unit::destroyScript() {
  if (g_rigworkLuaManager != nullptr)
    g_rigworkLuaManager->pushDestroy(m_iScriptRef);
  else
    m_iScriptRef = -2;
}

// The order matters: the script goes first, then the character is stopped and removed, and the
// states go last. A reference of -2 means none, so a second call does not release it again.
void Unit::cleanUp() {
  // The public data table goes with the next references the script manager lets go.
  if (m_iPublicDataRef != -2) {
    if (m_iPublicDataRef > 0 && g_rigworkLuaManager && g_rigworkLuaManager->getLuaVM())
      g_rigworkLuaManager->vm().releaseRefLate(m_iPublicDataRef);
    m_iPublicDataRef = -2;
  }
  if (m_iScriptRef != -2) destroyScript();
  // A destroyed unit takes its script's stored data along; an unloaded one keeps it for its return.
  if (wantsDestruction() && SharedCore::isServer() && g_rigworkScriptDataManager)
    g_rigworkScriptDataManager->removeData(
        BlobDataKey(LuaManager::getStorageChannel(LuaScriptClassId::Unit), static_cast<int32_t>(getId())));
  m_iScriptRef = -2;
  // Clears the movement flags before the input is handed over, so the character does not keep
  // acting on the last step's wishes.
  m_input.uFlags = 0;
  if (std::shared_ptr<Character> pCharacter = getCharacter()) {
    pCharacter->setInput(m_input);
    if (g_rigworkCharacterManager) g_rigworkCharacterManager->removeCharacter(m_iCharacterId);
    // From here on getCharacter() returns null, also for states being destroyed below.
    m_iCharacterId = -1;
  }
  releaseStates();
}

void Unit::releaseStates() {
  // A state's destructor may let go of the last other reference to this unit: keep it alive.
  std::shared_ptr<NetObj> pSelf = getSelf();
  // Swapped out first, so a destructor that reaches back into the unit finds an empty list rather
  // than one being torn down. Declared after pSelf, this vector is also destroyed before it.
  std::vector<std::unique_ptr<AiState>> vecStates;
  vecStates.swap(m_vecAiStates);
  vecStates.clear();
}
