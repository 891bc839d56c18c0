/*
 * Turns questions about walking, seeing and aiming into sphere sweeps against a Bullet collision
 * world and reads the hit or the miss as the answer. Walking checks the slope and one sweep along
 * the way before probeWalkable feels out the ground step by step. Sight takes the half angles from
 * lookUpBand, tests the direction with insideAngles and then sweeps for cover; the searches for a
 * visible target run these tests on candidates compared by squared distance. The one state kept
 * here is the pointer given to setAiHarvestables; while it is null, the harvestable, crop and tree
 * queries report failure. Characters, bodies and shapes come from global managers, which are
 * checked for null before use.
 */
#include "unit/AIUtil.h"

#include "body/BodyPhysicsProxy.h"
#include "body/CharacterPhysicsProxy.h"
#include "body/Joint.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "character/CharacterSeatHooks.h"
#include "core/Assert.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "physics/PhysicsQueries.h"
#include "shape/ShapeManager.h"
#include "unit/AiState.h"

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

btVector3 toBt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
Vec3 toVec(const btVector3& v) { return Vec3(float(v.x()), float(v.y()), float(v.z())); }

// The closest hit that is not one of the ignored objects.
class IgnoringSweepCallback : public btCollisionWorld::ClosestConvexResultCallback {
public:
  IgnoringSweepCallback(const btVector3& from, const btVector3& to,
                        const std::set<const btCollisionObject*>& setIgnore)
      : ClosestConvexResultCallback(from, to), m_setIgnore(setIgnore) {}
  // Ignored objects are dropped before they are tested, so they can't shorten the closest hit
  // fraction and hide what lies behind them. The rest go through the usual group and mask filter.
  bool needsCollision(btBroadphaseProxy* pProxy) const override {
    if (m_setIgnore.count(static_cast<const btCollisionObject*>(pProxy->m_clientObject))) return false;
    return ClosestConvexResultCallback::needsCollision(pProxy);
  }

private:
  // A reference, not a copy: the set must outlive the callback.
  const std::set<const btCollisionObject*>& m_setIgnore;
};

// Null when the character has no physics proxy or the proxy holds no object, so callers test it
// before putting it in an ignore set.
const btCollisionObject* bodyObjectOf(const Character& character) {
  const CharacterPhysicsProxy* pProxy = character.getPhysicsProxy().get();
  return pProxy ? pProxy->m_pTickRaycastCollisionObject : nullptr;
}

// The body that carries the part a seated character sits in; null when it stands, or sits in a
// harvestable or a part on no body.
std::shared_ptr<RigidBody> seatBodyOf(const Character& character) {
  if (!character.isSeated() || !g_rigworkCreationManager) return nullptr;
  const std::shared_ptr<ControllerBase> pSeat = character.getLockingInteractable();
  const CharacterSeatHooks& hooks = getCharacterSeatHooks();
  if (!pSeat || !hooks.fnSeatBodyId) return nullptr;
  const int32_t iBodyId = hooks.fnSeatBodyId(*pSeat);
  // A negative id from the hook stands for a seat on no body.
  return iBodyId >= 0 ? g_rigworkCreationManager->getBody(iBodyId) : nullptr;
}

// Both the length of one step of the ground walk and the distance up to which probeWalkable
// answers true without testing anything.
constexpr float kWalkStep = 0.25f;
// The crop and tree scans read no further; the crop query sweeps no more often.
constexpr size_t kMaxHarvestableRecords = 1024;
// Limits the failed sight sweeps of one crop query, not the crops looked at.
constexpr int kMaxCropSightChecks = 8;

// Not owned: whoever registers the source must keep it alive until another one, or null, is set.
const AiHarvestables* g_pAiHarvestables = nullptr;

} // namespace

void setAiHarvestables(const AiHarvestables* pHarvestables) { g_pAiHarvestables = pHarvestables; }
const AiHarvestables* getAiHarvestables() { return g_pAiHarvestables; }

namespace AIUtil {

// On a miss the result keeps its defaults (fraction 1, null object) with the position at the end
// of the way, so callers can use the position without asking whether anything was hit.
SweepResult sweepSphere(const btCollisionWorld& world, float fRadius, const Vec3& start, const Vec3& range,
                        int32_t iGroup, int32_t iMask, const std::set<const btCollisionObject*>& setIgnore) {
  SweepResult result;
  result.position = start + range;
  const btVector3 from = toBt(start);
  const btVector3 to = toBt(start + range);
  // A sweep of no length counts as a miss, even if the sphere already overlaps something at the
  // start.
  if (from == to) return result;
  btSphereShape sphere(fRadius);
  IgnoringSweepCallback callback(from, to, setIgnore);
  // Bullet tests both ways: the object's group must meet this mask, and this group must meet the
  // object's mask. A group of -1 has every bit set, so it meets any mask that isn't zero.
  callback.m_collisionFilterGroup = iGroup;
  callback.m_collisionFilterMask = iMask;
  world.convexSweepTest(&sphere, btTransform(btQuaternion::getIdentity(), from),
                        btTransform(btQuaternion::getIdentity(), to), callback);
  if (!callback.hasHit()) return result;
  result.fFraction = callback.m_closestHitFraction;
  result.position = toVec(from.lerp(to, callback.m_closestHitFraction));
  result.point = toVec(callback.m_hitPointWorld);
  result.normal = toVec(callback.m_hitNormalWorld);
  result.pObject = callback.m_hitCollisionObject;
  return result;
}

// Follows the crouch state, so the eye and the head point move as soon as the character crouches.
float currentHalfHeight(const Character& character) {
  const CharacterMovementSettings& movement = character.getMovementSettings();
  return 0.5f * (character.isCrouching() ? movement.crouchHeight : movement.height);
}

// The world position is the middle of the body, so taking off the half height gives the feet. With
// a half height of 0.9 and an eye height of 1.5 the eye lies 0.6 above the position.
Vec3 eyeOf(const Character& character, float fEyeHeight) {
  return character.getWorldPosition() + Vec3(0.0f, 0.0f, fEyeHeight - currentHalfHeight(character));
}

// Runs from the cheapest test to the dearest. The positions are body centres, as in probeWalkable,
// not points on the ground.
bool isWalkable(const Vec3& from, const Vec3& to, float fRadius, float fHalfHeight,
                const Character& character) {
  const Vec3 d = to - from;
  const float m = glm::length(d);
  if (!std::isfinite(m)) return false;
  // Comes before the slope and world tests, so a short way passes even if it is steep or there is
  // no world. With a radius of 0.3 this covers ways under 1.3 m. It also keeps a zero length out
  // of the division below.
  if (m < fRadius + 1.0f) return true;
  // The ratio is the sine of the slope, up or down. Over 2 m a height change of 1.4 gives about 44
  // degrees and passes, 1.5 gives about 49 and fails. The clamp keeps a rounding error just past 1
  // from turning asin into NaN, which would slip through the comparison.
  if (std::fabs(std::asin(std::clamp(d.z / m, -1.0f, 1.0f))) >= 0.7853982f) return false;
  const btCollisionWorld* pWorld = character.getTickRaycastWorld();
  if (!pWorld) return false;
  // Sweeps the upper sphere of the walker's body in one go. A wall in the way ends the query here,
  // before the many sweeps of the ground walk.
  if (sweepSphere(*pWorld, fRadius, from + Vec3(0.0f, 0.0f, fHalfHeight - fRadius), d, -1, 0x182).hasHit())
    return false;
  SweepResult result;
  return probeWalkable(from, to, fRadius, fHalfHeight, pWorld, result);
}

// Treats the walker as two spheres, one at the top and one at the bottom of its body. The heights
// kept here are those of the upper centre, and l is the distance down to the lower one: a half
// height of 0.9 and a radius of 0.3 give l = 1.2 and a start 0.6 above from.
bool probeWalkable(const Vec3& from, const Vec3& to, float fRadius, float fHalfHeight,
                   const btCollisionWorld* pWorld, SweepResult& result) {
  const float l = 2.0f * (fHalfHeight - fRadius);
  const float z0 = from.z + fHalfHeight - fRadius;
  const float c = glm::length(to - from);
  // Returns with the result untouched. It must stay ahead of the division by c, which may be zero
  // here.
  if (c <= kWalkStep) return true;
  if (!pWorld || !std::isfinite(c)) return false;
  Vec3 h = (to - from) / c;
  h.z = 0.0f;
  const float fHorizontal = glm::length(h);
  // A way straight up or down has no horizontal direction to step in, so it isn't walkable.
  if (fHorizontal <= 0.0f) return false;
  h = h / fHorizontal * kWalkStep;
  Vec3 p(from.x, from.y, 0.0f);
  float zBefore = z0, zLast = z0;
  // Starts at one full step, so the last step up to the target isn't probed: for c = 1.0 the loop
  // tests three steps and then returns true.
  float fTravelled = kWalkStep;
  // Each step: along to the next point at the last height change, then down onto the ground.
  for (;;) {
    const Vec3 next = p + h;
    // Moves the upper sphere, so obstacles too low to touch it are left to the downward sweep.
    // Both heights start equal, which makes the first step level.
    result =
        sweepSphere(*pWorld, fRadius, Vec3(p.x, p.y, zBefore), Vec3(h.x, h.y, zLast - zBefore), -1, 0x182);
    if (result.hasHit()) return false;
    // The sweep reaches 0.295 below the level where the lower sphere last stood, so a deeper drop
    // gives no hit and ends the walk.
    result = sweepSphere(*pWorld, fRadius, Vec3(next.x, next.y, zLast), Vec3(0.0f, 0.0f, -(l + 0.295f)), -1,
                         0x182);
    // The hit may lie at most the radius plus 0.045 above the last foot level. With a radius of
    // 0.3 a ledge of 0.34 is still accepted, one of 0.35 is not.
    if (!result.hasHit() || result.point.z > zLast - l + 0.045f) return false;
    // Where the sphere came to rest, raised by l to give the upper centre again. On level ground
    // with l = 1.2 the fraction is 1.2 / 1.495, so the height stays the same; ground 0.1 lower
    // gives zLast - 0.1.
    const float zNew = zLast - (l + 0.295f) * result.fFraction + l;
    zBefore = zLast;
    zLast = zNew;
    p = next;
    fTravelled += kWalkStep;
    if (c <= fTravelled) return true;
  }
}

// The order matters: sight and aim try the points in turn and stop at the first that works, so the
// head wins over the centre.
std::vector<Vec3> getTargetPoints(const Character& target) {
  const Vec3 body = target.getWorldPosition();
  return {body + Vec3(0.0f, 0.0f, currentHalfHeight(target) - 0.125f), body};
}

// Finds the last band nearer than the distance and blends towards the next one. With bands at 4
// (angle 0.8) and 16 (angle 0.4), a distance of 10 is half way and gives 0.6. The bands must
// ascend, and the outputs stay untouched on false.
bool lookUpBand(const std::vector<VisionFrustumBand>& vecFrustum, float fDistance, float& fHorizontal,
                float& fVertical) {
  if (vecFrustum.empty()) return false;
  // These starting values serve distances up to the first band, which get its angles unblended,
  // and a list of one band, whose angles hold all the way to its distance.
  const VisionFrustumBand* pLower = &vecFrustum.front();
  const VisionFrustumBand* pUpper = &vecFrustum.back();
  for (size_t i = 0; i + 1 < vecFrustum.size(); ++i)
    if (fDistance > vecFrustum[i].fDistance) {
      pLower = &vecFrustum[i];
      pUpper = &vecFrustum[i + 1];
    }
  // Written as a negation so that a NaN distance fails too.
  if (!(fDistance <= pUpper->fDistance)) return false;
  fHorizontal = pLower->fHorizontalHalfAngle;
  fVertical = pLower->fVerticalHalfAngle;
  // Keeps distances short of the first band from being extrapolated, and two bands at one distance
  // from dividing by zero.
  if (pUpper->fDistance != pLower->fDistance && fDistance > pLower->fDistance) {
    const float s = (fDistance - pLower->fDistance) / (pUpper->fDistance - pLower->fDistance);
    fHorizontal += (pUpper->fHorizontalHalfAngle - pLower->fHorizontalHalfAngle) * s;
    fVertical += (pUpper->fVerticalHalfAngle - pLower->fVerticalHalfAngle) * s;
  }
  return true;
}

// The vertical angle is measured from the horizontal plane, not from the pitch of the view. The
// horizontal test compares a dot product with a cosine, so it presumes that the x and y of
// viewDirection form a unit vector.
bool insideAngles(const Vec3& direction, const Vec3& viewDirection, float fHorizontal, float fVertical) {
  const float fLength = glm::length(direction);
  if (!(fLength > 0.0f)) return false;
  const Vec3 n = direction / fLength;
  // For a unit vector z is the sine of its elevation. A direction of (1, 0, 0.5) has z = 0.447,
  // which is within a half angle of 45 degrees (0.707).
  if (std::fabs(n.z) > std::sin(fVertical)) return false;
  const float fFlat = std::sqrt(n.x * n.x + n.y * n.y);
  // Straight up or down there is no horizontal direction to compare, so it counts as outside.
  if (!(fFlat > 0.0f)) return false;
  return (n.x * viewDirection.x + n.y * viewDirection.y) / fFlat >= std::cos(fHorizontal);
}

// The cheap refusals come first and the sweeps last. Seen means that one target point inside the
// angles is reached by a clear sweep; both bodies are ignored, since the sweep starts in one and
// ends in the other.
bool canSeeCharacter(const Character& viewer, const Character& target, const Vec3& viewDirection,
                     float fEyeHeight, const std::vector<VisionFrustumBand>& vecFrustum, float fSightRadius) {
  if (vecFrustum.empty()) return false;
  if (target.getWorldId() != viewer.getWorldId() || target.isDowned()) return false;
  const btCollisionWorld* pWorld = viewer.getTickRaycastWorld();
  if (!pWorld) return false;
  const Vec3 eye = eyeOf(viewer, fEyeHeight);
  float fHorizontal = 0.0f, fVertical = 0.0f;
  // The band is chosen once, by the distance to the body centre, and its angles then serve for the
  // head as well.
  if (!lookUpBand(vecFrustum, glm::length(target.getWorldPosition() - eye), fHorizontal, fVertical))
    return false;
  std::set<const btCollisionObject*> setIgnore;
  for (const btCollisionObject* p : {bodyObjectOf(viewer), bodyObjectOf(target)})
    if (p) setIgnore.insert(p);
  // A target seated in a creation is seen through the creation that carries it.
  const std::shared_ptr<RigidBody> pSeatBody = seatBodyOf(target);
  if (pSeatBody && g_rigworkCreationManager) {
    std::set<std::shared_ptr<RigidBody>> setBodies;
    pSeatBody->collectConnectedBodies(setBodies);
    // The seat body is added explicitly, so it is ignored whatever the collection holds; a set
    // takes the duplicate without harm.
    setBodies.insert(pSeatBody);
    for (const std::shared_ptr<RigidBody>& pBody : setBodies)
      if (const std::shared_ptr<BodyPhysicsProxy> pProxy =
              g_rigworkCreationManager->getBodyProxy(pBody->getBodyId()))
        if (pProxy->m_pTickRaycastCollisionObject) setIgnore.insert(pProxy->m_pTickRaycastCollisionObject);
  }
  // A target seated in a harvestable's kinematic seat is seen through that harvestable.
  if (target.isSeated() && !target.getLockingInteractable() && target.getLockingHarvestableId() > 0)
    if (const AiHarvestables* pHarvestables = getAiHarvestables()) {
      AiHarvestableTarget seat;
      if (pHarvestables->getHarvestableTarget(target.getLockingHarvestableId(), seat) && seat.pObject)
        setIgnore.insert(seat.pObject);
    }
  // Stays without a hit if no point lies inside the angles, and the fallback at the end then
  // answers false.
  SweepResult last;
  for (const Vec3& point : getTargetPoints(target)) {
    if (!insideAngles(point - eye, viewDirection, fHorizontal, fVertical)) continue;
    last = sweepSphere(*pWorld, fSightRadius, eye, point - eye, -1, 0x8783, setIgnore);
    if (!last.hasHit()) return true;
  }
  // Hidden: the last sweep that met a piece of the seat's own creation still sees it.
  if (!pSeatBody || !last.hasHit() || !g_rigworkCreationManager) return false;
  // The ignore set holds bodies only, so a joint can still stop the sweep, as can a body the
  // collection left out. Either one counts as the seat's own if its creation id matches; a joint
  // is judged by its body A.
  const PhysicsProxy* pHit = PhysicsProxy::fromObject(last.pObject);
  std::shared_ptr<RigidBody> pHitBody;
  if (pHit && pHit->getType() == PhysicsProxyType::Body)
    pHitBody = g_rigworkCreationManager->getBody(pHit->m_iObjectId);
  else if (pHit && pHit->getType() == PhysicsProxyType::Joint)
    if (const std::shared_ptr<Joint> pJoint = g_rigworkCreationManager->getJoint(uint32_t(pHit->m_iObjectId)))
      pHitBody = pJoint->getBodyA();
  return pHitBody && pHitBody->getCreationId() == pSeatBody->getCreationId();
}

std::shared_ptr<Character> getClosestVisibleCharacterOfType(const Character& viewer, float fEyeHeight,
                                                            const std::vector<VisionFrustumBand>& vecFrustum,
                                                            float fSightRadius, const Uuid& type,
                                                            bool bIgnorePlayers) {
  if (!g_rigworkCharacterManager) return nullptr;
  const Vec3 eye = eyeOf(viewer, fEyeHeight);
  std::vector<std::pair<float, std::shared_ptr<Character>>> vecCandidates;
  for (std::shared_ptr<Character>& pCharacter : g_rigworkCharacterManager->getCharacters()) {
    if (!pCharacter || pCharacter.get() == &viewer || pCharacter->getWorldId() != viewer.getWorldId())
      continue;
    if ((bIgnorePlayers && pCharacter->isPlayer()) || pCharacter->m_uidCharacterType != type) continue;
    const Vec3 d = pCharacter->getWorldPosition() - eye;
    vecCandidates.emplace_back(glm::dot(d, d), std::move(pCharacter));
  }
  // With the nearest first, the first candidate seen is the answer and no sweeps are spent on
  // those farther away.
  std::sort(vecCandidates.begin(), vecCandidates.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  const Vec3 view = viewer.getDirection();
  for (const auto& [fD2, pCharacter] : vecCandidates)
    if (canSeeCharacter(viewer, *pCharacter, view, fEyeHeight, vecFrustum, fSightRadius)) return pCharacter;
  return nullptr;
}

std::shared_ptr<Character> getClosestVisiblePlayerCharacter(const Character& viewer, float fEyeHeight,
                                                            const std::vector<VisionFrustumBand>& vecFrustum,
                                                            float fSightRadius) {
  if (!g_rigworkCharacterManager) return nullptr;
  const Vec3 eye = eyeOf(viewer, fEyeHeight);
  const Vec3 view = viewer.getDirection();
  float fBest = std::numeric_limits<float>::max();
  std::shared_ptr<Character> pBest;
  for (const std::shared_ptr<Character>& pCharacter : g_rigworkCharacterManager->getCharacters()) {
    if (!pCharacter || !pCharacter->isPlayer() || pCharacter->getWorldId() != viewer.getWorldId()) continue;
    const Vec3 d = pCharacter->getWorldPosition() - eye;
    const float fD2 = glm::dot(d, d);
    // The distance is compared first, so the costly sight test runs only for a character that
    // would replace the best so far.
    if (fD2 < fBest && canSeeCharacter(viewer, *pCharacter, view, fEyeHeight, vecFrustum, fSightRadius)) {
      pBest = pCharacter;
      fBest = fD2;
    }
  }
  return pBest;
}

std::shared_ptr<Character> getClosestPlayerCharacter(const Character& character) {
  if (!g_rigworkCharacterManager) return nullptr;
  float fBest = std::numeric_limits<float>::max();
  std::shared_ptr<Character> pBest;
  for (const std::shared_ptr<Character>& pCharacter : g_rigworkCharacterManager->getCharacters()) {
    if (!pCharacter || !pCharacter->isPlayer()) continue;
    const Vec3 d = pCharacter->getWorldPosition() - character.getWorldPosition();
    // Squared distances rank the same way as distances and spare the square root.
    const float fD2 = glm::dot(d, d);
    if (fD2 < fBest) {
      fBest = fD2;
      pBest = pCharacter;
    }
  }
  return pBest;
}

// Colours are compared exactly, alpha included. The answer can depend on the order of the
// arguments, because only the candidate is asked whether it is a player: an unpainted unit counts
// an unpainted player as an opponent, while that player as viewer has the unit on its team.
bool onSameTeam(const Character& viewer, const Character& candidate) {
  const auto unpainted = [](const Character& c) {
    const Color d = c.getDefaultColor();
    return c.m_color.r == d.r && c.m_color.g == d.g && c.m_color.b == d.b && c.m_color.a == d.a;
  };
  const bool bViewer = unpainted(viewer), bCandidate = unpainted(candidate);
  if (bViewer || bCandidate) return bViewer && bCandidate && !candidate.isPlayer();
  return viewer.m_color.r == candidate.m_color.r && viewer.m_color.g == candidate.m_color.g &&
         viewer.m_color.b == candidate.m_color.b && viewer.m_color.a == candidate.m_color.a;
}

std::shared_ptr<Character> getClosestVisibleTeamOpponent(const Character& viewer, float fEyeHeight,
                                                         const std::vector<VisionFrustumBand>& vecFrustum,
                                                         float fSightRadius, bool bIgnorePlayers) {
  if (!g_rigworkCharacterManager) return nullptr;
  const Vec3 eye = eyeOf(viewer, fEyeHeight);
  const Vec3 view = viewer.getDirection();
  float fBest = std::numeric_limits<float>::max();
  std::shared_ptr<Character> pBest;
  for (const std::shared_ptr<Character>& pCharacter : g_rigworkCharacterManager->getCharacters()) {
    if (!pCharacter || pCharacter.get() == &viewer || pCharacter->getWorldId() != viewer.getWorldId())
      continue;
    if (bIgnorePlayers && pCharacter->isPlayer()) continue;
    if (onSameTeam(viewer, *pCharacter)) continue;
    // Once a visible unit is held, players can't win, so they are skipped before any sight test.
    if (pBest && !pBest->isPlayer() && pCharacter->isPlayer()) continue;
    const Vec3 d = pCharacter->getWorldPosition() - eye;
    const float fD2 = glm::dot(d, d);
    // A unit replaces a held player even from farther off, and fBest may then grow: a player at 3
    // m (9) gives way to a unit at 20 m (400), and later units are measured against 400.
    const bool bBetter = fD2 < fBest || (pBest && pBest->isPlayer() && !pCharacter->isPlayer());
    if (bBetter && canSeeCharacter(viewer, *pCharacter, view, fEyeHeight, vecFrustum, fSightRadius)) {
      pBest = pCharacter;
      fBest = fD2;
    }
  }
  return pBest;
}

// Here the sweep has to hit something acceptable: a miss doesn't count as reaching the target.
// outPosition is written only on success and receives the target point, not the place of the hit.
bool getAimPositionAtCharacter(const Character& shooter, const Character& target, float fRange, float fSize,
                               Vec3& outPosition) {
  const btCollisionWorld* pWorld = shooter.getTickRaycastWorld();
  if (!pWorld || !std::isfinite(fRange) || !std::isfinite(fSize) || fSize < 0.0f) return false;
  std::set<const btCollisionObject*> setIgnore;
  if (const btCollisionObject* pBody = bodyObjectOf(shooter)) setIgnore.insert(pBody);
  const Vec3 start = shooter.getWorldPosition();
  // Keeps the sphere from having no extent when the size is zero.
  const float fRadius = std::max(fSize * 0.5f, 0.001f);
  btSphereShape sphere(fRadius);
  for (const Vec3& point : getTargetPoints(target)) {
    const float fDistance = glm::length(point - start);
    // A zero distance is skipped too, as it gives no direction to divide out.
    if (!(fDistance < fRange) || fDistance <= 0.0f) continue;
    // Stops the centre half a size short, so that the front of the sphere just reaches the point:
    // at distance 10 and size 0.5 the centre travels 9.75.
    const Vec3 range = (point - start) / fDistance * std::max(fDistance - fSize * 0.5f, 0.0f);
    const btVector3 from = toBt(start), to = toBt(start + range);
    if (from == to) continue;
    // Used in place of sweepSphere because the index of the shape that was hit is needed to look
    // up its quality level.
    ShapeIndexConvexResultCallbackWithIgnoreSet callback(from, to, -1, 0x9787, setIgnore);
    pWorld->convexSweepTest(&sphere, btTransform(btQuaternion::getIdentity(), from),
                            btTransform(btQuaternion::getIdentity(), to), callback);
    if (!callback.hasHit()) continue;
    const PhysicsProxy* pProxy = PhysicsProxy::fromObject(callback.m_hitCollisionObject);

    if (!pProxy) continue;
    // The id must match as well, so another character standing in the way blocks the shot.
    bool bAccepted =
        pProxy->getType() == PhysicsProxyType::Character && pProxy->m_iObjectId == target.getId();
    if (!bAccepted && pProxy->getType() == PhysicsProxyType::Body && g_rigworkCreationManager &&
        g_rigworkShapeManager && callback.m_iShapeIndex >= 0) {
      const std::shared_ptr<RigidBody> pBody = g_rigworkCreationManager->getBody(pProxy->m_iObjectId);
      const std::shared_ptr<ChildShape> pShape =
          pBody ? pBody->getChildShape(uint32_t(callback.m_iShapeIndex)) : nullptr;
      // A missing body or shape gives level 0, which the range below rejects.
      const int32_t iQuality = pShape ? g_rigworkShapeManager->getQualityLevel(pShape->getUuid()) : 0;
      bAccepted = iQuality >= 1 && iQuality <= 4;
    }
    if (bAccepted) {
      outPosition = point;
      return true;
    }
  }
  return false;
}

std::vector<Vec3> getTargetPoints(const AiHarvestableTarget& target) {
  std::vector<Vec3> vecPoints{target.position};
  if (target.bHasBounds) vecPoints.push_back(target.min + glm::abs(target.max - target.min) * 0.5f);
  return vecPoints;
}

// The reverse of the test for characters: the harvestable itself is ignored, so a sweep without a
// hit means the point is reached.
bool getAimPositionAtHarvestable(const Character& shooter, int32_t iHarvestableId, float fRange, float fSize,
                                 Vec3& outPosition) {
  const AiHarvestables* pHarvestables = getAiHarvestables();
  AiHarvestableTarget target;
  if (!pHarvestables || !pHarvestables->getHarvestableTarget(iHarvestableId, target) || !target.pObject)
    return false;
  const btCollisionWorld* pWorld = shooter.getTickRaycastWorld();
  if (!pWorld || !std::isfinite(fRange) || !std::isfinite(fSize) || fSize < 0.0f) return false;
  std::set<const btCollisionObject*> setIgnore{target.pObject};
  if (const btCollisionObject* pBody = bodyObjectOf(shooter)) setIgnore.insert(pBody);
  const Vec3 start = shooter.getWorldPosition();
  const float fRadius = std::max(fSize * 0.5f, 0.001f);
  for (const Vec3& point : getTargetPoints(target)) {
    const float fDistance = glm::length(point - start);
    if (!(fDistance < fRange)) continue;
    // A shooter already at the point, or within half a size of it, gets an empty sweep, which
    // counts as a miss and therefore as reached.
    const Vec3 range = fDistance > 0.0f
                           ? (point - start) / fDistance * std::max(fDistance - fSize * 0.5f, 0.0f)
                           : Vec3(0.0f);
    if (!sweepSphere(*pWorld, fRadius, start, range, -1, 0x9787, setIgnore).hasHit()) {
      outPosition = point;
      return true;
    }
  }
  return false;
}

int32_t getClosestVisibleCrop(const Character& viewer, float fEyeHeight,
                              const std::vector<VisionFrustumBand>& vecFrustum, float fSightRadius) {
  const AiHarvestables* pHarvestables = getAiHarvestables();
  if (vecFrustum.empty() || !pHarvestables || pHarvestables->getCropRecords().empty()) return -1;
  const btCollisionWorld* pWorld = viewer.getTickRaycastWorld();
  if (!pWorld) return -1;
  const Vec3 eye = eyeOf(viewer, fEyeHeight);
  const Vec3 view = viewer.getDirection();
  const std::vector<AiCropRecord>& vecCrops = pHarvestables->getCropRecords();
  std::vector<std::pair<float, const AiCropRecord*>> vecCandidates;
  for (size_t u = 0; u < std::min<size_t>(vecCrops.size(), kMaxHarvestableRecords); ++u) {
    if (vecCrops[u].uWorldId != viewer.getWorldId()) continue;
    const Vec3 d = vecCrops[u].position - eye;
    // Points into the source's own list, so that list must not change while this query runs.
    vecCandidates.emplace_back(glm::dot(d, d), &vecCrops[u]);
  }
  // Stable, so crops at equal distances keep their order in the records.
  std::stable_sort(vecCandidates.begin(), vecCandidates.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  int iChecks = 0;
  for (const auto& [fD2, pCrop] : vecCandidates) {
    if (iChecks >= kMaxCropSightChecks) break;
    float fHorizontal = 0.0f, fVertical = 0.0f;
    // Crops outside the bands or the angles are passed over without using up a check.
    if (!lookUpBand(vecFrustum, std::sqrt(fD2), fHorizontal, fVertical)) continue;
    if (!insideAngles(pCrop->position - eye, view, fHorizontal, fVertical)) continue;
    if (!pCrop->pIgnoreObject) RW_ASSERT_TEXT("crop.pIgnoreObject");
    std::set<const btCollisionObject*> setIgnore;
    if (pCrop->pIgnoreObject) setIgnore.insert(pCrop->pIgnoreObject);
    AiHarvestableTarget target;
    // Other sweeps here pass group -1; with group 4, objects whose own mask lacks that bit are
    // passed through. A crop that is in plain sight but whose harvestable can't be found is not
    // returned and uses up a check.
    if (!sweepSphere(*pWorld, fSightRadius, eye, pCrop->position - eye, 4, 0x8783, setIgnore).hasHit() &&
        pHarvestables->getHarvestableTarget(pCrop->iHarvestableId, target))
      return pCrop->iHarvestableId;
    ++iChecks;
  }
  return -1;
}

int32_t getClosestTree(uint16_t uWorldId, const Vec3& position) {
  const AiHarvestables* pHarvestables = getAiHarvestables();
  if (!pHarvestables) return -1;
  const std::vector<AiTreeRecord>& vecTrees = pHarvestables->getTreeRecords();
  const AiTreeRecord* pBest = nullptr;
  float fBest = std::numeric_limits<float>::max();
  for (size_t u = 0; u < std::min<size_t>(vecTrees.size(), kMaxHarvestableRecords); ++u) {
    if (vecTrees[u].uWorldId != uWorldId) continue;
    const Vec3 d = vecTrees[u].position - position;
    const float fD2 = glm::dot(d, d);
    if (fD2 < fBest) {
      fBest = fD2;
      pBest = &vecTrees[u];
    }
  }
  // Only the winner is looked up: if its harvestable is gone, the next nearest tree is not tried.
  AiHarvestableTarget target;
  return pBest && pHarvestables->getHarvestableTarget(pBest->iHarvestableId, target) ? pBest->iHarvestableId
                                                                                     : -1;
}

Vec3 getRandomCreationPosition(const std::shared_ptr<RigidBody>& pBody) {
  if (!pBody) return Vec3(0.0f);
  std::set<std::shared_ptr<RigidBody>> setBodies;
  pBody->collectConnectedBodies(setBodies);
  if (setBodies.empty()) return Vec3(0.0f);
  auto it = setBodies.begin();
  std::advance(it, size_t(aiRand()) % setBodies.size());
  const std::shared_ptr<RigidBody>& pPicked = *it;
  const uint32_t uShapes = pPicked->getShapeCount();
  // Must precede the modulo below, which would otherwise divide by zero.
  if (uShapes == 0) return Vec3(0.0f);
  const std::shared_ptr<ChildShape> pShape = pPicked->getChildShape(uint32_t(aiRand()) % uShapes);
  if (!pShape) return Vec3(0.0f);
  Vec3 local(0.0f);
  const Vec3i& p = pShape->getPosition();
  if (g_rigworkShapeManager && g_rigworkShapeManager->isBlock(pShape->getUuid())) {
    const Vec3i& size = pShape->getSize();
    // A size may be negative, meaning the block extends downwards from its position; min(s, 0)
    // moves the start to the low end. Position 4 and size -3 cover cells 1 to 3, and a draw of 1
    // picks cell 2, whose centre is 2 * 0.25 + 0.125 = 0.625. A size of 0 counts as one cell.
    for (int a = 0; a < 3; ++a) {
      const int32_t s = size[a];
      const int32_t iCells = std::max(std::abs(s), 1);
      local[a] = float(p[a] + std::min(s, 0) + aiRand() % iCells) * 0.25f + 0.125f;
    }
  } else {
    local = Vec3(float(p.x), float(p.y), float(p.z)) * 0.25f;
  }
  // The cell was worked out in the space of the picked body, so that body's transform must be
  // used, not that of the body passed in.
  const btVector3 world = pPicked->getTickTransform() * toBt(local);
  return toVec(world);
}

} // namespace AIUtil
