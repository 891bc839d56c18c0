/*
 * Moves a capsule-shaped ghost object through a Bullet world: updateAction picks a walking,
 * climbing or flying step from the mode flags, then pushes the capsule out of what it still
 * overlaps. Outside builder mode the contacts are read first for ground or a wall; the step then
 * blends the wanted velocity into m_walkVelocity and sweeps up, forward and down. The sweeps
 * advance m_position, which is written to the ghost's transform before recover reads fresh
 * contacts. Vertical speed is held apart from the walking velocity. Contact normals are turned to
 * point from the character into the other object, so ground has a negative z, while sweep normals
 * point back at the character.
 */
#include "character/CharacterController.h"

#include "body/PhysicsProxy.h"
#include "body/TerrainProxies.h"
#include "character/Character.h"
#include "character/CharacterManager.h"

#include <BulletCollision/BroadphaseCollision/btCollisionAlgorithm.h>
#include <BulletCollision/BroadphaseCollision/btDispatcher.h>
#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btQuaternion.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kEpsilon = 1.1920929e-7f;
constexpr float kTiny = 1.4210855e-14f;
constexpr float kContactReach = 0.04f;
constexpr float kShallowContact = -0.015f;
constexpr float kSweepWidening = 0.02f;
constexpr float kFastPlatform = 17.0f;

// Scales v down to fMax and keeps its direction: (3, 4, 0) with a limit of 2.5 becomes (1.5, 2,
// 0). A zero vector never reaches the division as long as fMax is not negative.
btVector3 limitLength(const btVector3& v, float fMax) {
  const float f = v.length();
  return f > fMax ? v * (fMax / f) : v;
}

PhysicsProxyType proxyType(const btCollisionObject* pObject) {
  const PhysicsProxy* pProxy = PhysicsProxy::fromObject(pObject);
  return pProxy ? pProxy->getType() : PhysicsProxyType::None;
}

// The closest hit of a sweep that is not the capsule itself, not an object without contact
// response, and faces up enough.
class ClosestNotMe : public btCollisionWorld::ClosestConvexResultCallback {
public:
  // The zero vectors only fill the base class's own end points; the sweep gets its real ones from
  // convexSweepTest. fMinDot is compared with the dot product of up and the hit normal, so it is a
  // cosine only when up has unit length.
  ClosestNotMe(const btCollisionObject* pMe, const btVector3& up, float fMinDot)
      : btCollisionWorld::ClosestConvexResultCallback(btVector3(0, 0, 0), btVector3(0, 0, 0)), m_pMe(pMe),
        m_up(up), m_fMinDot(fMinDot) {
    m_collisionFilterGroup = CharacterController::kSweepGroup;
    m_collisionFilterMask = CharacterController::kSweepMask;
  }
  // Returning 1 without calling the base class drops a hit: m_closestHitFraction stays as it was,
  // so a rejected object does not shorten the sweep or hide one behind it.
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool bNormalInWorld) override {
    if (result.m_hitCollisionObject == m_pMe || result.m_hitCollisionObject->hasContactResponse() == false)
      return 1.0f;
    // The slope test needs a world normal, so a normal given in the object's own frame is rotated
    // first.
    const btVector3 normal = bNormalInWorld ? result.m_hitNormalLocal
                                            : result.m_hitCollisionObject->getWorldTransform().getBasis() *
                                                  result.m_hitNormalLocal;
    if (m_up.dot(normal) < m_fMinDot) return 1.0f;
    return ClosestConvexResultCallback::addSingleResult(result, bNormalInWorld);
  }

private:
  const btCollisionObject* m_pMe;
  btVector3 m_up;
  float m_fMinDot;
};

} // namespace

// Bounds the rotated capsule by multiplying the absolute basis with its local half extents, the
// long axis being local z. Upright with radius 0.4 and half height 0.6 the extent is (0.4, 0.4,
// 1.0), and the margin makes it (0.5, 0.5, 1.1). The margin lets the broadphase pair the capsule
// with objects it does not touch yet, which the contact reach and the sweeps depend on.
void CharacterCapsuleShape::getAabb(const btTransform& t, btVector3& aabbMin, btVector3& aabbMax) const {
  static const btVector3 kMargin(0.1f, 0.1f, 0.1f);
  const btVector3 half(getRadius(), getRadius(), getRadius() + getHalfHeight());
  const btMatrix3x3 abs = t.getBasis().absolute();
  const btVector3 extent(abs[0].dot(half), abs[1].dot(half), abs[2].dot(half));
  aabbMin = t.getOrigin() - extent - kMargin;
  aabbMax = t.getOrigin() + extent + kMargin;
}

CharacterController::CharacterController(btPairCachingGhostObject* pCapsule, float fStepHeight,
                                         float fGravity, float fMass, float fJumpSpeed)
    : m_pCapsule(pCapsule), m_fStepHeight(fStepHeight), m_fGravity(fGravity), m_fMass(fMass),
      m_fJumpSpeed(fJumpSpeed) {}

CharacterController::~CharacterController() = default;

btConvexShape* CharacterController::capsuleShape() const {
  return static_cast<btConvexShape*>(m_pCapsule->getCollisionShape());
}

// A walker counts as grounded only while it has no vertical motion, so a jump ends this at once,
// before the next probe. stepDown restores it by clearing both vertical values on landing.
bool CharacterController::onGround() const {
  if (m_bBuilder || m_bSwimming) return true;
  if (m_bClimbing) return m_bOnGround;
  return m_bOnGround && m_fVerticalVelocity == 0.0f && m_fVerticalOffset == 0.0f;
}

void CharacterController::setEnabled(bool bEnabled) {
  // Motion is cleared only on a real change, so repeated calls with the same value do not stop a
  // moving character.
  if (bEnabled != m_bEnabled) {
    m_walkVelocity.setZero();
    m_groundVelocity.setZero();
    m_impulse.setZero();
    m_totalVelocity.setZero();
    m_fVerticalVelocity = 0.0f;
    m_fVerticalOffset = 0.0f;
  }
  m_bEnabled = bEnabled;
}

// The jump speed replaces the vertical speed instead of adding to it. A climber is pushed off its
// wall instead, and m_bJumped then lets gravity act on it in climbingStep. The flag stays set
// until stepDown touches something.
void CharacterController::jump() {
  if (m_bClimbing)
    m_pushOffVelocity = wallDirection() * m_fJumpSpeed;
  else
    m_fVerticalVelocity = m_fJumpSpeed;
  m_bJumped = true;
}

// Turns the normal that points into the wall into one that points from the wall to the climber.
// Without a surface it falls back to straight up, so callers always get a usable direction.
btVector3 CharacterController::wallDirection() const {
  if (m_surfaceNormal.length2() < kTiny) return btVector3(0, 0, 1);
  return -m_surfaceNormal.normalized();
}

void CharacterController::updateAction(btCollisionWorld* pWorld, btScalar fDt) {
  // Written as a negated comparison so that a NaN step is refused along with zero and negative
  // ones; recover and the velocity below divide by fDt.
  if (!m_bEnabled || pWorld == nullptr || m_pCapsule == nullptr || !(fDt > 0.0f)) {
    m_velocity.setZero();
    return;
  }
  m_position = m_pCapsule->getWorldTransform().getOrigin();
  const btVector3 start = m_position;
  // The ground body is looked up anew in each step, so no pointer from an earlier step is used. In
  // builder mode nothing is probed and it stays null.
  m_pGroundBody = nullptr;
  if (m_bBuilder) {
    flyingStep(pWorld, fDt);
  } else if (m_bSwimming || m_bDiving) {
    probeGround(pWorld);
    flyingStep(pWorld, fDt);
  } else if (m_bClimbing) {
    probeGround(pWorld, true);
    climbingStep(pWorld, fDt);
  } else {
    probeGround(pWorld);
    walkingStep(pWorld, fDt);
  }
  recover(pWorld, fDt);
  // The reported velocity is the distance really covered, including the correction made by
  // recover, and can differ from m_totalVelocity, which holds the intended motion.
  m_velocity = (m_pCapsule->getWorldTransform().getOrigin() - start) / fDt;
}

// A ground without a proxy is recorded as kind None with object id -1. The dynamic_cast gives null
// for a null proxy as well as for other proxy types, so the asset id of an earlier ground is never
// left behind.
void CharacterController::recordGround(const btCollisionObject* pGround, const btVector3& point) {
  const PhysicsProxy* pProxy = PhysicsProxy::fromObject(pGround);
  m_uGroundKind = uint8_t(pProxy ? pProxy->getType() : PhysicsProxyType::None);
  m_groundPoint = point;
  m_iGroundObjectId = pProxy ? pProxy->m_iObjectId : -1;
  const auto* pAsset = dynamic_cast<const TerrainAssetPhysicsProxy*>(pProxy);
  m_arrGroundAssetId = pAsset ? pAsset->m_arrAssetId : std::array<uint8_t, 16>{};
}

// Finds what the character stands on or, with bWall, what it clings to, and derives the speed this
// ground carries it with. The contacts are recomputed first because objects may have moved since
// the last step.
void CharacterController::probeGround(btCollisionWorld* pWorld, bool bWall) {
  m_bWasOnGround = m_bOnGround;
  m_bOnGround = false;
  m_surfaceNormal.setZero();
  btDispatcher* pDispatcher = pWorld->getDispatcher();
  btHashedOverlappingPairCache* pCache = m_pCapsule->getOverlappingPairCache();
  pDispatcher->dispatchAllCollisionPairs(pCache, pWorld->getDispatchInfo(), pDispatcher);
  // fBest begins at the reach and shrinks with each accepted contact, so the nearest suitable
  // contact decides the ground, whatever order the pairs come in.
  float fBest = kContactReach;
  btBroadphasePairArray& pairs = pCache->getOverlappingPairArray();
  for (int i = 0; i < pairs.size(); ++i) {
    // getAllContactManifolds appends to the array, so it is emptied for each pair; otherwise
    // earlier contacts would be handled again.
    m_manifolds.resize(0);
    if (pairs[i].m_algorithm) pairs[i].m_algorithm->getAllContactManifolds(m_manifolds);
    for (int m = 0; m < m_manifolds.size(); ++m) {
      const btPersistentManifold* pManifold = m_manifolds[m];
      const bool bFirst = pManifold->getBody0() == m_pCapsule;
      const btCollisionObject* pOther = bFirst ? pManifold->getBody1() : pManifold->getBody0();
      const PhysicsProxyType eType = proxyType(pOther);
      if (eType == PhysicsProxyType::AreaTrigger || (bWall && eType == PhysicsProxyType::Character)) continue;
      for (int p = 0; p < pManifold->getNumContacts(); ++p) {
        const btManifoldPoint& point = pManifold->getContactPoint(p);
        const float fDistance = point.getDistance();
        if (!(fDistance < kContactReach)) continue;
        // From the character into the other object.
        const btVector3 n = bFirst ? -point.m_normalWorldOnB : point.m_normalWorldOnB;
        // A climber holds on to the nearest surface whatever its slope.
        if ((bWall || n.z() <= -kWalkableSlope) && fDistance < fBest) {
          fBest = fDistance;
          const btVector3 groundPoint = bFirst ? point.getPositionWorldOnB() : point.getPositionWorldOnA();
          if (btRigidBody* pBody = const_cast<btRigidBody*>(btRigidBody::upcast(pOther))) {
            m_pGroundBody = pBody;
            // The contact is stored in the body's own frame, so it can follow the body as it moves
            // and turns.
            m_groundLocalPoint = pBody->getWorldTransform().invXform(groundPoint);
          }
          if (!bWall) recordGround(pOther, groundPoint);
          m_bOnGround = true;
          m_bGroundLost = false;
          if (bWall) m_surfaceNormal = n;
        }
        // For a walker the normal comes from the most level ground in reach, which need not be the
        // nearest contact or even walkable. Starting from zero, ceilings and upright walls never
        // replace it.
        if (!bWall && n.z() < m_surfaceNormal.z()) m_surfaceNormal = n;
      }
    }
  }
  // A triangle mesh (a world's terrain) holds no contact point for a capsule that rests on its
  // margin, which is where the sweeps leave it: without such a point the walkable ground within
  // reach is found by a sweep down over that reach, and the character stands on it instead of
  // drifting on as in the air.
  if (!bWall && !m_bOnGround) {
    ClosestNotMe callback(m_pCapsule, btVector3(0, 0, 1), kWalkableSlope);
    btTransform from = btTransform::getIdentity(), to = btTransform::getIdentity();
    from.setOrigin(m_pCapsule->getWorldTransform().getOrigin());
    to.setOrigin(from.getOrigin() - btVector3(0, 0, kContactReach));
    m_pCapsule->convexSweepTest(capsuleShape(), from, to, callback, 0.0f);
    if (callback.hasHit() && proxyType(callback.m_hitCollisionObject) != PhysicsProxyType::AreaTrigger) {
      // The sweep normal points up at the character and is negated to match the contact normals
      // used above.
      const btVector3 n = -callback.m_hitNormalWorld; // from the character into the ground
      if (btRigidBody* pBody = const_cast<btRigidBody*>(btRigidBody::upcast(callback.m_hitCollisionObject))) {
        m_pGroundBody = pBody;
        m_groundLocalPoint = pBody->getWorldTransform().invXform(callback.m_hitPointWorld);
      }
      recordGround(callback.m_hitCollisionObject, callback.m_hitPointWorld);
      m_bOnGround = true;
      m_bGroundLost = false;
      if (n.z() < m_surfaceNormal.z()) m_surfaceNormal = n;
    }
  }
  // In the air since the last step the character keeps what it was carried with (a platform's or
  // a seat's speed it left).
  if (!m_bOnGround && !m_bWasOnGround) {
    // Returning here leaves m_groundVelocity unchanged while two probes in a row find no ground.
    m_bGroundLost = true;
    return;
  }
  m_groundVelocity.setZero();
  if (m_pGroundBody) {
    // The speed is taken at the centre of the capsule's lower cap, relative to the body's origin,
    // so a turning platform carries the character round. At 2 rad/s and 3 m from the axis that is
    // 6 m/s along the circle.
    const btCapsuleShape* pShape = static_cast<const btCapsuleShape*>(m_pCapsule->getCollisionShape());
    const btVector3 r = m_pCapsule->getWorldTransform().getOrigin() -
                        btVector3(0, 0, pShape->getHalfHeight()) -
                        m_pGroundBody->getWorldTransform().getOrigin();
    const btVector3 v = m_pGroundBody->getAngularVelocity().cross(r) + m_pGroundBody->getLinearVelocity();
    if (v.length2() >= kTiny) m_groundVelocity = limitLength(v, kSpeedCap);
  }
}

void CharacterController::applyImpulse() {
  if (!(m_impulse.length2() > 0.0f)) return;
  // An impulse is mass times velocity: 140 on a mass of 70 changes the speed by 2. m_fMass must
  // not be zero here.
  const btVector3 impulse = limitLength(m_impulse / m_fMass, kSpeedCap);
  m_fVerticalVelocity += impulse.z();
  m_walkVelocity += btVector3(impulse.x(), impulse.y(), 0.0f);
  m_impulse.setZero();
}

void CharacterController::applyGravity(float fDt) {
  m_fVerticalVelocity -= fDt * m_fGravity;
  // Beyond the soft limit a drag pulls the speed back by a share of the excess.
  const float fShare = 1.0f - std::pow(0.9f, fDt * 40.0f);
  // The share depends on fDt so that the drag hardly varies with the step length: at 1/40 s it is
  // 0.1, and an excess of 10 loses 1. The hard cap comes last, for speeds the drag alone leaves
  // too high.
  if (m_fVerticalVelocity > kVerticalSoftLimit) {
    m_fVerticalVelocity -= (m_fVerticalVelocity - kVerticalSoftLimit) * fShare;
    m_fVerticalVelocity = std::min(m_fVerticalVelocity, kSpeedCap);
  } else if (m_fVerticalVelocity < -kVerticalSoftLimit) {
    m_fVerticalVelocity -= (m_fVerticalVelocity + kVerticalSoftLimit) * fShare;
    m_fVerticalVelocity = std::max(m_fVerticalVelocity, -kSpeedCap);
  }
  // stepUp uses this offset for rising, so it has to be computed after gravity and drag.
  m_fVerticalOffset = m_fVerticalVelocity * fDt;
}

// The ground test must come before gravity, which makes the vertical speed non-zero even for a
// character at rest. For the same reason m_totalVelocity adds this step's gravity back, so
// standing still does not show up as falling.
void CharacterController::walkingStep(btCollisionWorld* pWorld, float fDt) {
  // 1.
  m_bCanWalk = onGround();
  applyImpulse();
  applyGravity(fDt);
  // 2. Walking up a slope is slower.
  btVector3 wanted = m_wantedVelocity;
  // The normal points into the ground, so a positive d means uphill. On a 30 degree slope d is 0.5
  // and the speed is scaled by about 0.67; downhill d is negative and nothing changes. The scaling
  // works on a copy, so stepDown still sees the full wanted speed.
  if (m_surfaceNormal.z() < -kWalkableSlope && wanted.length2() > kEpsilon) {
    const float d = (wanted / wanted.length()).dot(m_surfaceNormal);
    if (d > 0.0f) wanted *= (1.0f - d) * 0.667f + 0.333f;
  }
  // 3.
  const float r = m_bCanWalk ? kGroundRetention : kAirRetention;
  // The retention is a share per step and does not depend on fDt.
  m_walkVelocity = wanted * (1.0f - r) + m_walkVelocity * r;
  // 4. An inherited fast platform speed bleeds toward 17 m/s in the air.
  const float fGround = m_groundVelocity.length();
  // The loss grows with both the excess and the speed itself: at 34 m/s the excess of 17 is
  // multiplied by 34/680, so 0.85 m/s goes in one step.
  if (fGround > kFastPlatform && !m_bCanWalk)
    m_groundVelocity -=
        (m_groundVelocity - m_groundVelocity / fGround * kFastPlatform) * fGround * (1.0f / 680.0f);
  // 5.
  m_totalVelocity =
      btVector3(m_groundVelocity.x() + m_walkVelocity.x(), m_groundVelocity.y() + m_walkVelocity.y(),
                fDt * m_fGravity + m_fVerticalVelocity + m_groundVelocity.z() + m_walkVelocity.z());
  // 6.-7.
  const btVector3 up(0, 0, 1);
  // The lift by the step height lets the forward sweep pass over low obstacles, and stepDown takes
  // the same height back. Changing this order would turn kerbs and stairs into walls.
  stepUp(up);
  stepForward((m_groundVelocity + m_walkVelocity) * fDt);
  stepDown(up, fDt);
  m_pCapsule->getWorldTransform().setOrigin(m_position);
}

// Moves without gravity for builders, swimmers and divers. The ground flag is forced on, while
// m_bCanWalk and m_bJumped are set so that stepDown adds no extra pull toward the ground.
void CharacterController::flyingStep(btCollisionWorld* pWorld, float fDt) {
  // 1.
  m_bOnGround = true;
  m_bCanWalk = false;
  m_bJumped = true;
  m_groundVelocity.setZero();
  // 2.
  if (m_impulse.length2() > kEpsilon) {
    m_walkVelocity += limitLength(m_impulse / m_fMass, kSpeedCap);
    m_impulse.setZero();
  }
  // 3. A builder and a swimmer ease toward their vertical input; a diver keeps its speed.
  const float fShare = 1.0f - std::pow(0.9f, fDt * 80.0f);
  if (m_bBuilder) {
    // The input is cleared further down, so it has to be set before each step; without it the
    // vertical speed eases back to zero. The share is 0.1 for a step of 1/80 s.
    m_fVerticalVelocity += fShare * (m_fBuilderVerticalInput - m_fVerticalVelocity);
  } else if (m_bSwimming && !m_bDiving) {
    m_fVerticalVelocity += fShare * (m_wantedVelocity.z() - m_fVerticalVelocity);
    // The vertical part now lives in m_fVerticalVelocity and is removed here so that it does not
    // enter the walking velocity too. This changes the member itself, so the wanted velocity must
    // be set again before the next step.
    m_wantedVelocity.setZ(0.0f);
  }
  // 4.-5.
  m_fBuilderVerticalInput = 0.0f;
  m_fVerticalOffset = m_fVerticalVelocity * fDt;
  m_walkVelocity = m_walkVelocity * 0.8f + m_wantedVelocity * 0.2f;
  // 6.-7.
  m_totalVelocity =
      btVector3(m_groundVelocity.x() + m_walkVelocity.x(), m_groundVelocity.y() + m_walkVelocity.y(),
                m_walkVelocity.z() + m_groundVelocity.z() + m_fVerticalVelocity);
  const btVector3 up(0, 0, 1);
  stepUp(up);
  stepForward(m_walkVelocity * fDt);
  stepDown(up, fDt);
  m_pCapsule->getWorldTransform().setOrigin(m_position);
}

namespace {

// The unit axis of a vector's smallest component, crossed with it: a direction along the plane the
// vector is normal to.
btVector3 sideOf(const btVector3& n) {
  // Taking the axis of the smallest component keeps the cross product well away from zero. For (0,
  // 0, 1) the y axis is chosen and the result is (-1, 0, 0).
  int iAxis = std::fabs(n.y()) <= std::fabs(n.x()) ? 1 : 0;
  if (!(std::fabs(n[iAxis]) < std::fabs(n.z()))) iAxis = 2;
  btVector3 s(0, 0, 0);
  s[iAxis] = 1.0f;
  return n.cross(s);
}

} // namespace

// Runs the same three sweeps as walking, but with the direction away from the wall in place of up:
// the climber is lifted off the wall, moved along it and set back onto it.
void CharacterController::climbingStep(btCollisionWorld*, float fDt) {
  // 1. A climber holding on to its wall does not fall.
  m_bCanWalk = onGround();
  applyImpulse();
  if (m_bJumped || !m_bOnGround) applyGravity(fDt);
  // 2.
  const float r = m_bCanWalk ? kGroundRetention : kAirRetention;
  m_walkVelocity = m_wantedVelocity * (1.0f - r) + m_walkVelocity * r;
  const float fGround = m_groundVelocity.length();
  if (fGround > kFastPlatform && !m_bCanWalk)
    m_groundVelocity -=
        (m_groundVelocity - m_groundVelocity / fGround * kFastPlatform) * fGround * (1.0f / 680.0f);
  // 3. A push-off decays like the walk.
  const btVector3 pushOff = m_pushOffVelocity;
  // This step still uses the copy taken before the decay, so the first step after a jump gets the
  // full push.
  m_pushOffVelocity *= r;
  m_totalVelocity = m_walkVelocity + m_groundVelocity + pushOff;
  // 4.-6.
  const btVector3 n = wallDirection();
  const btVector3 side = sideOf(n);
  const btVector3 v = m_walkVelocity + m_groundVelocity;
  const float fSpeed = v.length();
  // With no motion there is no direction to normalise, so a direction along the wall stands in. It
  // causes no movement, since it is multiplied by the near-zero speed later.
  btVector3 dir = v.length2() < kTiny ? side : v / fSpeed;
  btVector3 along = dir - n * dir.dot(n);
  // Motion straight into the wall leaves nothing in its plane, and the side direction is taken
  // instead of dividing by zero.
  along = along.length2() < kTiny ? side : along.normalized();
  // 7. The motion bends toward the wall's plane, fully when it already runs along it.
  const float f = std::clamp(along.dot(dir) + kWalkableSlope, 0.0f, 1.0f);
  // For motion along the wall the dot product is 1 and f is clamped to 1. For motion straight at
  // it the product is 0, so only the kWalkableSlope share of the turn is made. Only the direction
  // turns; the speed is kept.
  const btQuaternion q = shortestArcQuat(dir, along);
  const btQuaternion turn = btQuaternion::getIdentity().slerp(q, f);
  dir = quatRotate(turn, dir);
  // 8.
  stepUp(n);
  // The push-off is added after the bending; otherwise it would be turned into the wall's plane
  // and the climber could not get away.
  stepForward((dir * fSpeed + pushOff) * fDt, &n);
  stepDown(n, fDt);
  m_pCapsule->getWorldTransform().setOrigin(m_position);
}

// Tests a move from m_position to target without making it. fFraction and normal are written only
// on a hit, so callers set their own starting values.
bool CharacterController::sweep(const btVector3& target, const btVector3& up, float fMinDot, float& fFraction,
                                btVector3& normal, const btConvexShape* pShape) {
  ClosestNotMe callback(m_pCapsule, up, fMinDot);
  btTransform from, to;
  from.setIdentity();
  to.setIdentity();
  from.setOrigin(m_position);
  to.setOrigin(target);
  // The ghost's convexSweepTest goes over the objects that overlap its bounding box at present,
  // not over the whole world.
  m_pCapsule->convexSweepTest(pShape != nullptr ? pShape : capsuleShape(), from, to, callback, 0.0f);
  if (!callback.hasHit()) return false;
  fFraction = callback.m_closestHitFraction;
  normal = callback.m_hitNormalWorld;
  return true;
}

void CharacterController::stepUp(const btVector3& up) {
  // Only the step height is remembered for stepDown; the rise from a jump is kept. Falling
  // contributes nothing here, because stepDown handles it.
  const float fUp = std::max(m_fVerticalOffset, 0.0f) + m_fStepHeight;
  const btVector3 target = m_position + up * fUp;
  float fFraction = 1.0f;
  btVector3 normal;
  // Only what faces back along up (a ceiling) stops the lift.
  if (!sweep(target, -up, 0.05f, fFraction, normal)) {
    m_fStepOffset = m_fStepHeight;
    m_position = target;
  } else {
    // Under a ceiling the lift is dropped entirely instead of being shortened. m_fStepOffset is
    // not set, so stepDown has no height to take back.
    m_fVerticalVelocity = 0.0f;
    m_fVerticalOffset = 0.0f;
    if (m_bClimbing) m_pushOffVelocity.setZero();
  }
}

void CharacterController::stepForward(const btVector3& motion, const btVector3* pWallDirection) {
  if (motion.length2() < kEpsilon) return;
  // The sweeps use a capsule widened a little, so that walls are met before they are touched. The
  // widened capsule is a copy: the character's own shape is also the one the tick world's proxies
  // carry, which the logic task tests placements against while this step runs.
  const CharacterCapsuleShape widened = widenedCapsule();
  auto move = [this, &widened](const btVector3& target) -> std::pair<bool, btVector3> {
    float fFraction = 1.0f;
    btVector3 normal(0, 0, 0);
    // Using the reversed motion as up keeps only faces that oppose the move, so a wall the
    // character moves along or away from does not hold it.
    if (!sweep(target, m_position - target, 0.0001f, fFraction, normal, &widened)) {
      m_position = target;
      return {false, normal};
    }
    // Stopping 0.001 of the way short leaves a small gap to the obstacle, and the lower bound
    // keeps the fraction from becoming negative.
    const float g = fFraction <= 0.001f ? 0.001f : fFraction - 0.001f;
    m_position = m_position + (target - m_position) * g;
    return {true, normal};
  };
  const btVector3 target = m_position + motion;
  const auto [bHit, normal] = move(target);
  if (bHit) {
    // What remains of the motion loses its part into the obstacle and is tried once more. With a
    // wall normal of (-1, 0, 0) a rest of (0.3, 0.4, 0) becomes (0, 0.4, 0). The second hit is not
    // followed up, so in a corner the character stops there.
    btVector3 rest = target - m_position;
    if (pWallDirection == nullptr) {
      // Slide along the obstacle's horizontal direction.
      const float d = normal.x() * rest.x() + normal.y() * rest.y();
      rest.setX(rest.x() - normal.x() * d);
      rest.setY(rest.y() - normal.y() * d);
    } else {
      // A climber slides along the obstacle within the plane of its wall.
      const btVector3& n = *pWallDirection;
      btVector3 h = normal - n * normal.dot(n);
      // An obstacle facing exactly along the wall's normal has no direction within its plane, so a
      // sideways one is used.
      h = h.length2() < kTiny ? sideOf(n) : h.normalized();
      rest -= h * rest.dot(h);
    }
    if (rest.length2() > kEpsilon) move(m_position + rest);
  }
}

CharacterCapsuleShape CharacterController::widenedCapsule() const {
  CharacterCapsuleShape widened(*static_cast<const CharacterCapsuleShape*>(m_pCapsule->getCollisionShape()));
  const btVector3 scaling = widened.getLocalScaling();
  const float fRadius = widened.getRadius();
  // A radius of 0.4 gives a factor of 1.05 and so 0.42. Only x and y are scaled, and a zero radius
  // keeps its scale instead of dividing by zero.
  const float fScale = fRadius > 0.0f ? (fRadius + kSweepWidening) / fRadius : 1.0f;
  widened.setLocalScaling(btVector3(scaling.x() * fScale, scaling.y() * fScale, scaling.z()));
  return widened;
}

void CharacterController::stepDown(const btVector3& up, float fDt) {
  float fDown = 0.0f;
  if (!(m_fVerticalVelocity > 0.0f)) {
    fDown = -m_fVerticalVelocity * fDt;
    // The extra reach, half the wanted distance of this step, keeps a walker on the ground when it
    // goes downhill: at 5 m/s and 1/60 s it is about 0.04 m. After a jump it is left out, unless
    // the character can walk.
    if (fDown > 0.0f && (m_bCanWalk || !m_bJumped))
      fDown = std::min(fDown + m_wantedVelocity.length() * fDt * 0.5f, fDt * kVerticalSoftLimit);
  }
  // The step height is added after the cap, so the lift from stepUp is always taken back in full.
  // Clearing it prevents it from being taken back twice.
  fDown += m_fStepOffset;
  m_fStepOffset = 0.0f;
  if (fDown * fDown < kTiny) return;
  const btVector3 target = m_position - up * fDown;
  float fFraction = 1.0f;
  btVector3 normal(0, 0, 0);
  const bool bHit = sweep(target, up, 0.05f, fFraction, normal);
  if (m_bClimbing) {
    // Back onto the wall; touching it ends every motion away from it.
    if (!bHit) {
      m_position = target;
      return;
    }
    m_position = m_position + (target - m_position) * fFraction;
    m_fVerticalVelocity = 0.0f;
    m_fVerticalOffset = 0.0f;
    m_pushOffVelocity.setZero();
    m_bJumped = false;
    return;
  }
  if (!bHit) {
    m_position = target;
    // Steps in the air count as well, so after a long fall the limit is already reached when the
    // character meets a steep face, and it slides at once.
    ++m_iSteepHitCount;
    return;
  }
  m_position = m_position + (target - m_position) * fFraction;
  m_bJumped = false;
  if (normal.z() >= kWalkableSlope) {
    m_iSteepHitCount = 0;
    m_bOnGround = true;
  } else {
    ++m_iSteepHitCount;
  }
  // Below the limit a steep face stops the fall just like walkable ground. While the character is
  // rising this branch is taken even on walkable ground, so touching it does not cancel a jump.
  if (m_iSteepHitCount >= kSteepHitLimit || m_fVerticalVelocity > 0.0f) {
    const float v = m_fVerticalVelocity;
    if (v >= 0.0f) {
      m_walkVelocity -= normal * m_walkVelocity.dot(normal);
      m_walkVelocity.setZ(0.0f);
    } else {
      // Falling onto a steep face turns into sliding down it.
      const btVector3 u(0, 0, v);
      // Removes the part of the fall that runs into the face. With v = -10 and a normal of (0.8,
      // 0, 0.6) the slide is (4.8, 0, -6.4); only x and y go to the walk, as m_fVerticalVelocity
      // still holds the fall.
      const btVector3 slide = u - normal * normal.dot(u);
      m_walkVelocity += btVector3(slide.x(), slide.y(), 0.0f);
    }
  } else {
    m_fVerticalVelocity = 0.0f;
    m_fVerticalOffset = 0.0f;
  }
}

// Averages the contacts the capsule has sunk into, moves it out by that average and turns the
// correction into a change of walking speed. Along the way it collects the bodies to push, which
// pushBodies then handles.
void CharacterController::recover(btCollisionWorld* pWorld, float fDt) {
  btHashedOverlappingPairCache* pCache = m_pCapsule->getOverlappingPairCache();
  btDispatcher* pDispatcher = pWorld->getDispatcher();
  // The step has moved the capsule since probeGround, so the contacts must be computed again.
  pDispatcher->dispatchAllCollisionPairs(pCache, pWorld->getDispatchInfo(), pDispatcher);
  int32_t iCount = 0;
  btVector3 sum(0, 0, 0);
  bool bOnPlatform = false;
  bool bPushedByCharacter = false;
  btBroadphasePairArray& pairs = pCache->getOverlappingPairArray();
  for (int i = 0; i < pairs.size(); ++i) {
    m_manifolds.resize(0);
    if (pairs[i].m_algorithm) pairs[i].m_algorithm->getAllContactManifolds(m_manifolds);
    for (int m = 0; m < m_manifolds.size(); ++m) {
      const btPersistentManifold* pManifold = m_manifolds[m];
      const bool bFirst = pManifold->getBody0() == m_pCapsule;
      const btCollisionObject* pOther = bFirst ? pManifold->getBody1() : pManifold->getBody0();
      const PhysicsProxyType eType = proxyType(pOther);
      if (eType == PhysicsProxyType::AreaTrigger) continue;
      for (int p = 0; p < pManifold->getNumContacts(); ++p) {
        const btManifoldPoint& point = pManifold->getContactPoint(p);
        const btVector3 n = bFirst ? -point.m_normalWorldOnB : point.m_normalWorldOnB;
        const float d = point.getDistance();
        // This is checked before the depth test, so merely resting on a lift is enough.
        if (eType == PhysicsProxyType::Lift && pOther->isKinematicObject() && n.z() < -kWalkableSlope)
          bOnPlatform = true;
        // Overlaps of up to 0.015 are tolerated so that a resting character is not shifted again
        // and again. Against steep faces a walker is pushed out at any depth.
        if (!(d < 0.0f) || !(d < kShallowContact || (m_bCanWalk && n.z() > -kWalkableSlope))) continue;
        btRigidBody* pBody = const_cast<btRigidBody*>(btRigidBody::upcast(pOther));
        if (pBody && !pOther->isStaticOrKinematicObject() && pBody != m_pGroundBody) {
          PushRecord& record = m_pushes[pBody];
          record.directionSum += n;
          record.pointSum += bFirst ? point.getPositionWorldOnB() : point.getPositionWorldOnA();
          ++record.iCount;
        }
        float fShare = 1.0f;
        if (eType == PhysicsProxyType::Character && !pOther->isStaticObject()) {
          // Two characters part by their masses, each taking its own share.
          if (characterPushShare(pOther, fShare)) bPushedByCharacter = true;
        }
        // d is negative here, so the product points out of the object: 0.05 deep in a floor with n
        // = (0, 0, -1) gives +0.05 in z.
        sum += n * d * fShare;
        ++iCount;
      }
    }
  }
  if (iCount > 0) {
    // A single counted contact while standing on a kinematic lift causes no shift.
    if (!(iCount == 1 && bOnPlatform)) {
      // Dividing by the count keeps several contact points on one wall from moving the capsule
      // several times too far.
      m_position = m_pCapsule->getWorldTransform().getOrigin() + sum / float(iCount);
      m_pCapsule->getWorldTransform().setOrigin(m_position);
      // The correction becomes a speed: an average of 0.05 at 1/60 s gives 2.7. It is then scaled
      // by how directly it opposes the walk, so a wall met head-on brakes fully and one beside the
      // character hardly at all.
      btVector3 c = sum * 0.9f / (float(iCount) * fDt);
      if (m_walkVelocity.length2() >= kTiny && c.length2() >= kTiny)
        c *= std::max(0.0f, -(c / c.length()).dot(m_walkVelocity / m_walkVelocity.length()));
      m_walkVelocity += c;
    }
    // Vertical speed gained from the correction goes to m_fVerticalVelocity, so the walking
    // velocity stays horizontal. After a push from another character it is left where it is.
    if (!bPushedByCharacter) {
      m_fVerticalVelocity += m_walkVelocity.z();
      m_walkVelocity.setZ(0.0f);
    }
  }
  pushBodies();
}

// The lighter character gives way more: a mass of 60 against 90 takes 90/150 = 0.6 of the overlap,
// and the other's own step works out the remaining 0.4. On false fShare is untouched, so the
// caller's full share of 1 applies.
bool CharacterController::characterPushShare(const btCollisionObject* pOther, float& fShare) const {
  const PhysicsProxy* pOwn = PhysicsProxy::fromObject(m_pCapsule);
  const PhysicsProxy* pTheirs = PhysicsProxy::fromObject(pOther);
  if (!pOwn || !pTheirs || !g_rigworkCharacterManager) return false;
  const std::shared_ptr<Character> pSelf = g_rigworkCharacterManager->getCharacter(pOwn->m_iObjectId, true);
  const std::shared_ptr<Character> pOtherCharacter =
      g_rigworkCharacterManager->getCharacter(pTheirs->m_iObjectId, true);
  if (!pSelf || !pOtherCharacter) return false;
  const float fOwn = pSelf->m_movementSettings.mass;
  const float fOtherMass = pOtherCharacter->m_movementSettings.mass;
  // Masses come from definitions; two massless characters part evenly.
  fShare = fOwn + fOtherMass > 0.0f ? fOtherMass / (fOwn + fOtherMass) : 0.5f;
  return true;
}

// Gives the bodies found by recover one impulse each, at the average contact point and along the
// summed contact directions.
void CharacterController::pushBodies() {
  for (auto& [pBody, record] : m_pushes) {
    // Contacts from opposite sides can cancel out, leaving no direction to push in and a length of
    // zero to divide by.
    if (pBody == m_pGroundBody || record.directionSum.length2() < kTiny || record.iCount == 0) continue;
    const btVector3 p = record.pointSum / float(record.iCount);
    const btVector3 r = p - pBody->getWorldTransform().getOrigin();
    // Speed of the character relative to the body at the contact point. The wanted walk is used,
    // so a character held up by a heavy body still pushes with its full intended speed.
    const btVector3 w = btVector3(m_wantedVelocity.x(), m_wantedVelocity.y(), m_fVerticalVelocity) -
                        (pBody->getAngularVelocity().cross(r) + pBody->getLinearVelocity());
    const float fInverseMass = pBody->getInvMass();
    // The factor is the body's mass plus 1, at most 150. A 20 kg body met at 3 m/s receives an
    // impulse of 63.
    const float m = std::clamp(fInverseMass > 0.0f ? 1.0f / fInverseMass + 1.0f : 150.0f, 0.0f, 150.0f);
    pBody->applyImpulse(record.directionSum / record.directionSum.length() * w.length() * m, r);
    // Bullet does not move sleeping bodies, so the body is woken for the impulse to take effect.
    pBody->activate();
  }
  // The keys are plain pointers, so they must not outlast the step, in which a body cannot be
  // assumed to survive.
  m_pushes.clear();
}
