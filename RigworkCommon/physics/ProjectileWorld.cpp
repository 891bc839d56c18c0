/*
 * Flies projectiles in fixed ticks and turns what they hit into bounces, impulses, sounds and
 * script events. A packet fills slots in a packed array; each step sweeps a sphere along the
 * tick's stretch of path, and the sweep callback sets vision and trigger contacts apart from the
 * closest solid hit. A classified hit either restarts the flight by a bounce or is queued as a
 * copy, and the queue is handled after the last projectile has moved. A spent projectile keeps its
 * slot until the next step removes it. Drawing runs on its own clock and trails the swept path.
 */
#include "physics/ProjectileWorld.h"

#include "body/AreaTrigger.h"
#include "body/BodyPhysicsProxy.h"
#include "body/Joint.h"
#include "body/JointPhysicsProxy.h"
#include "body/RigidBody.h"
#include "body/TerrainProxies.h"
#include "core/Assert.h"
#include "core/FrameGlobals.h"
#include "physics/PhysicsBase.h"
#include "physics/ProjectileManager.h"
#include "physics/ProjectileMath.h"
#include "shape/ShapeManager.h"

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <glm/geometric.hpp>

#include <cmath>

namespace {

// The factor 40.0f used further down is the inverse of this, turning a one-tick displacement into
// a velocity; the two must change together.
constexpr float kTickSeconds = 0.025f;
constexpr int32_t kSweepGroup = CollisionFilter::Projectile;
constexpr int32_t kSweepMask = 34767;
// Equals kSweepMask with the bits of value 1 and 4 cleared (34767 - 5), chosen for definitions
// with onlyHitStatic set.
constexpr int32_t kSweepMaskStatic = 34762;
constexpr float kEpsilon = 1.1920929e-7f;
constexpr float kSizeScale = 1.3020834e-5f;
constexpr float kTerrainSize = 0.026041666f;

// A packed colour's four bytes, lowest first, as channels from 0 to 1.
std::vector<float> colorChannels(uint32_t uColor) {
  // 0xFF804000 gives {0, 0.251, 0.502, 1}: the low byte 0x00 comes first, then 0x40, 0x80 and
  // 0xFF, each divided by 255.
  return {static_cast<float>(uColor & 0xFF) / 255.0f, static_cast<float>((uColor >> 8) & 0xFF) / 255.0f,
          static_cast<float>((uColor >> 16) & 0xFF) / 255.0f,
          static_cast<float>((uColor >> 24) & 0xFF) / 255.0f};
}

btVector3 toBt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
Vec3 toVec(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

struct TriggerContact {
  uint32_t uTriggerId = 0;
  float fFraction = 1.0f;
  btVector3 point{0, 0, 0};
  btVector3 normal{0, 0, 0};
};

// Closest hit of a projectile's sweep; vision volumes and area triggers are collected on the way.
struct ProjectileConvexResultCallback : btCollisionWorld::ClosestConvexResultCallback {
  ProjectileConvexResultCallback(const btVector3& from, const btVector3& to, int32_t iMask)
      : ClosestConvexResultCallback(from, to) {
    m_collisionFilterGroup = kSweepGroup;
    m_collisionFilterMask = iMask;
    m_closestHitFraction = 1.0f;
  }
  // Vision and trigger contacts return 1 without reaching the base class, so m_closestHitFraction
  // stays as it was and solid objects behind them are still found. Passing them on would make a
  // sensor volume block the shot.
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool bNormalInWorldSpace) override {
    const PhysicsProxy* pProxy = PhysicsProxy::fromObject(result.m_hitCollisionObject);
    const PhysicsProxyType eType = pProxy ? pProxy->getType() : PhysicsProxyType::None;
    if (eType == PhysicsProxyType::Vision) {
      m_vecVisionProxies.push_back(pProxy);
      return 1.0f;
    }
    if (eType == PhysicsProxyType::AreaTrigger) {
      TriggerContact contact;
      contact.uTriggerId = static_cast<uint32_t>(pProxy->m_iObjectId);
      contact.fFraction = result.m_hitFraction;
      // Bullet's own closest-hit callback copies m_hitPointLocal into its world hit point
      // unconverted, so it is taken as a world point here too. The normal does depend on the flag
      // and is rotated by the object's basis when it is local.
      contact.point = result.m_hitPointLocal;
      contact.normal = bNormalInWorldSpace ? result.m_hitNormalLocal
                                           : result.m_hitCollisionObject->getWorldTransform().getBasis() *
                                                 result.m_hitNormalLocal;
      m_vecTriggerContacts.push_back(contact);
      return 1.0f;
    }
    if (eType == PhysicsProxyType::Body || eType == PhysicsProxyType::BodyJoint) {
      // For a compound shape Bullet reports the child's index in m_triangleIndex. The base class
      // takes over each hit passed to it as the new closest, so the index is rewritten with it;
      // the reset to -1 for other kinds keeps the child index of a farther body from being paired
      // with a nearer object.
      m_iShapeIndex = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
    } else {
      m_iShapeIndex = -1;
    }
    return ClosestConvexResultCallback::addSingleResult(result, bNormalInWorldSpace);
  }
  int32_t m_iShapeIndex = -1;
  std::vector<const PhysicsProxy*> m_vecVisionProxies;
  std::vector<TriggerContact> m_vecTriggerContacts;
};

struct ProjectileConvexResultCallbackWithIgnoreSet : ProjectileConvexResultCallback {
  ProjectileConvexResultCallbackWithIgnoreSet(const btVector3& from, const btVector3& to, int32_t iMask,
                                              std::set<const btCollisionObject*> setIgnore)
      : ProjectileConvexResultCallback(from, to, iMask), m_setIgnore(std::move(setIgnore)) {}
  // Drops an ignored object at the broadphase filter, before any shape test is spent on it.
  bool needsCollision(btBroadphaseProxy* pProxy) const override {
    if (m_setIgnore.count(static_cast<const btCollisionObject*>(pProxy->m_clientObject))) return false;
    return ProjectileConvexResultCallback::needsCollision(pProxy);
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool bNormalInWorldSpace) override {
    if (m_setIgnore.count(result.m_hitCollisionObject)) return 1.0f;
    return ProjectileConvexResultCallback::addSingleResult(result, bNormalInWorldSpace);
  }
  std::set<const btCollisionObject*> m_setIgnore;
};

struct ProjectileIgnoreShapeConvexResultCallback : ProjectileConvexResultCallback {
  ProjectileIgnoreShapeConvexResultCallback(const btVector3& from, const btVector3& to, int32_t iMask,
                                            const btCollisionObject* pObject, int32_t iShapeIndex)
      : ProjectileConvexResultCallback(from, to, iMask), m_pIgnoreObject(pObject),
        m_iIgnoreShapeIndex(iShapeIndex) {}
  // The comparison needs both the object and the child index, so a part's shot can still hit the
  // other children of its own body. That is why the filter sits here and not in needsCollision,
  // which sees whole objects.
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool bNormalInWorldSpace) override {
    if (result.m_hitCollisionObject == m_pIgnoreObject && result.m_localShapeInfo &&
        result.m_localShapeInfo->m_triangleIndex == m_iIgnoreShapeIndex) {
      return 1.0f;
    }
    return ProjectileConvexResultCallback::addSingleResult(result, bNormalInWorldSpace);
  }
  const btCollisionObject* m_pIgnoreObject;
  int32_t m_iIgnoreShapeIndex;
};

// The sweep's callback for the shooter: leaving out the objects it ignores, or the one child
// shape it fires from, or nothing.
std::unique_ptr<ProjectileConvexResultCallback>
sweepCallback(const ProjectileSourceInfo* pSource, const Vec3& from, const Vec3& to, int32_t iMask) {
  // A non-empty setIgnore wins: a source that fills in pIgnoreObject as well gets the set alone
  // applied. The set is copied into the callback, which therefore doesn't depend on the source's
  // copy.
  if (pSource && !pSource->setIgnore.empty())
    return std::make_unique<ProjectileConvexResultCallbackWithIgnoreSet>(toBt(from), toBt(to), iMask,
                                                                         pSource->setIgnore);
  if (pSource && pSource->pIgnoreObject)
    return std::make_unique<ProjectileIgnoreShapeConvexResultCallback>(
        toBt(from), toBt(to), iMask, pSource->pIgnoreObject, pSource->iIgnoreChildIndex);
  return std::make_unique<ProjectileConvexResultCallback>(toBt(from), toBt(to), iMask);
}

// One tick's segment of a flight: the ticks flown before it and its two ends.
struct SegmentFlight {
  int64_t iFlown;
  Vec3 from, to;
};

// Offers the projectile to each area trigger the sweep crossed that it had not touched yet; the
// contact of the first trigger that stops it, or null.
const TriggerContact* offerToTriggers(const ProjectileWorldServices& services, FiredProjectile& projectile,
                                      const ProjectileDefinition& definition,
                                      const ProjectileConvexResultCallback& callback,
                                      const SegmentFlight& flight) {
  // The returned pointer refers into the callback's vector, so it may be used only while the
  // callback lives and the vector is unchanged. Triggers after the one that stops the projectile
  // are not offered it.
  for (const TriggerContact& contact : callback.m_vecTriggerContacts) {
    // The id is recorded before the lookup, so a trigger gets one offer per projectile however
    // many segments cross it, and one that can't be found is not looked up again. A bounce doesn't
    // empty the set.
    if (!projectile.touchedTriggers.insert(contact.uTriggerId).second) continue;
    AreaTrigger* pTrigger = services.findAreaTrigger ? services.findAreaTrigger(contact.uTriggerId) : nullptr;
    if (!pTrigger) continue;
    ProjectileTriggerContact offer;
    offer.point = toVec(contact.point);
    // Seconds since fireTick: 10 ticks flown and a fraction of 0.5 give 10.5 * 0.025 = 0.2625.
    offer.fTime = (static_cast<float>(flight.iFlown) + contact.fFraction) * kTickSeconds;
    offer.velocity = (flight.to - flight.from) * 40.0f;
    offer.normal = toVec(contact.normal);
    offer.sProjectileName = definition.name;
    offer.projectileUuid = definition.uuid;
    offer.uSourceKind = projectileSourceScriptCode(projectile.srcType);
    offer.uSourceId = projectile.srcId;
    offer.uDamage = projectile.damage;
    if (pTrigger->onProjectile(offer)) return &contact;
  }
  return nullptr;
}

// The kind of what the sweep hit, and its proxy, child shape or joint where the kind has one. A
// body or joint hit whose child cannot be found stays a hit of nothing.
void classifyHit(const ProjectileWorldServices& services, FiredProjectile& projectile,
                 const btCollisionObject* pHitObject, int32_t iChild) {
  const PhysicsProxy* pProxy = PhysicsProxy::fromObject(pHitObject);
  switch (pProxy ? pProxy->getType() : PhysicsProxyType::None) {
  case PhysicsProxyType::Body: {
    ProjectileChildShapeInfo info;
    // The lookup serves here as an existence test and its info is dropped; the ids are stored so
    // that handleImpact can fetch the shape's state afresh.
    const int32_t iBodyId = static_cast<const BodyPhysicsProxy*>(pProxy)->getBodyId();
    if (iChild < 0) {
      RW_ASSERT_TEXT("hit.iShapeIndex >= 0");
    } else if (services.findChildShape && services.findChildShape(iBodyId, iChild, info)) {
      projectile.hitKind = EProjectileHitKind::ChildShape;
      projectile.hitTarget = pProxy;
      projectile.iHitBodyId = iBodyId;
      projectile.iHitChildIndex = iChild;
    }
    break;
  }
  case PhysicsProxyType::BodyJoint: {
    if (iChild < 0) {
      RW_ASSERT_TEXT("hit.iShapeIndex >= 0");
    } else if (std::shared_ptr<Joint> pJoint =
                   static_cast<const BodyJointPhysicsProxy*>(pProxy)->getJoint(iChild)) {
      projectile.hitKind = EProjectileHitKind::Joint;
      projectile.hitTarget = pProxy;
      // Held weakly: handleImpact locks it and has to cope with a joint that went away in between,
      // for instance through the callbacks of an earlier impact.
      projectile.hitJoint = pJoint;
    }
    break;
  }
  case PhysicsProxyType::Character:
    projectile.hitKind = EProjectileHitKind::Character;
    projectile.hitTarget = pProxy;
    break;
  case PhysicsProxyType::Harvestable:
    projectile.hitKind = EProjectileHitKind::Harvestable;
    projectile.hitTarget = pProxy;
    break;
  case PhysicsProxyType::TerrainAsset:
    projectile.hitKind = EProjectileHitKind::TerrainAsset;
    projectile.hitTarget = pProxy;
    break;
  case PhysicsProxyType::TerrainSurface:
    projectile.hitKind = EProjectileHitKind::TerrainSurface;
    break;
  case PhysicsProxyType::Lift:
    projectile.hitKind = EProjectileHitKind::Lift;
    projectile.hitTarget = pProxy;
    break;
  case PhysicsProxyType::VoxelTerrain:
    projectile.hitKind = EProjectileHitKind::VoxelTerrain;
    break;
  default:
    break;
  }
}

Quat impactRotation(const Vec3& normal) {
  // The start axis is tilted slightly off +Z so that the common upward normal (0, 0, 1) doesn't
  // coincide with it. Should a normal equal the tilted axis exactly, the tilt is mirrored, so
  // rotationOnto is not handed two identical vectors.
  Vec3 axis(0.0f, 0.0001f, 0.9999f);
  if (normal == axis) axis = Vec3(0.0f, -0.0001f, 0.9999f);
  return rotationOnto(axis, normal);
}

} // namespace

// The array is allocated once at full size and never grows, so adding projectiles doesn't move
// existing ones. The manager is held by reference and must outlive this object.
ProjectileWorld::ProjectileWorld(ProjectileManager& manager)
    : m_manager(manager), m_projectiles(new FiredProjectile[kCapacity]) {}

void ProjectileWorld::clear() {
  // Assigning a default value releases the custom data and effect references that a slot would
  // otherwise hold until its reuse.
  for (size_t i = 0; i < m_uCount; ++i)
    m_projectiles[i] = FiredProjectile();
  m_uCount = 0;
  m_vecImpacts.clear();
  m_pPhysics = nullptr;
}

void ProjectileWorld::spawnFromPacket(const ProjectilePacket& packet, const uint8_t* pCustomData,
                                      uint32_t uCustomDataSize, uint32_t uSpawnTick) {
  const bool bServer = m_manager.isServer();
  if (!((bServer && packet.eSrcType != EProjectileSourceType::UnitCharacter) ||
        (!bServer && packet.eSrcType != EProjectileSourceType::Unit))) {
    RW_ASSERT_TEXT("SharedCore::isServer() && packet->eSrcType != EProjectileSourceType::UnitCharacter || "
                   "!SharedCore::isServer() && packet->eSrcType != EProjectileSourceType::Unit");
  }
  // A path through non-finite points would reach the ray-cast world's broadphase: refused.
  if (!finite(packet.position) || !finite(packet.velocity) || !finite(packet.visualStart)) return;
  // The type is compared as a raw byte because a packet can carry a value beyond the last
  // enumerator.
  if (static_cast<uint8_t>(packet.eSrcType) > static_cast<uint8_t>(EProjectileSourceType::UnitCharacter))
    return;
  const ProjectileDefinition& definition = m_manager.getDefinition(packet.projectileIndex);
  // A volley is taken whole or not at all: with 4090 in flight, an amount of 6 fits and 8 is
  // refused. The test comes before spendAmmo so that a refused volley costs the player nothing.
  if (m_uCount + definition.amount > kCapacity) return;
  if (bServer && packet.eSrcType == EProjectileSourceType::Player &&
      m_manager.spendAmmo(packet.srcId, definition.ammo) == ProjectileManager::AmmoOutcome::FireNothing)
    return;
  // One buffer is shared by the whole volley, by the impact copies and by their events; the
  // pointer stays null when the packet brings no data.
  std::shared_ptr<std::vector<uint8_t>> pCustom;
  if (pCustomData && uCustomDataSize > 0)
    pCustom = std::make_shared<std::vector<uint8_t>>(pCustomData, pCustomData + uCustomDataSize);
  for (uint32_t i = 0; i < definition.amount; ++i) {
    FiredProjectile& projectile = m_projectiles[m_uCount++];
    projectile = FiredProjectile();
    projectile.projectileIndex = packet.projectileIndex;
    projectile.srcType = packet.eSrcType;
    projectile.srcId = packet.srcId;
    projectile.damage = packet.damage;
    projectile.startPosition = packet.position;
    // The spread is given packet.tick rather than uSpawnTick, so the tick at which the packet is
    // spawned locally has no influence on it.
    projectile.velocity = batchSpreadDirection(packet.velocity, i, definition.amount, packet.tick);
    projectile.visualStart = packet.visualStart;
    projectile.fireTick = uSpawnTick;
    projectile.lastTick = uSpawnTick;
    projectile.drawnPosition = packet.visualStart;
    projectile.customData = pCustom;
    if (!definition.attachedEffect.empty() && m_services.createAttachedEffect) {
      projectile.attachedEffect = m_services.createAttachedEffect(definition.attachedEffect, m_worldId);
    }
    // Runs once for each projectile of the volley, not once per packet.
    if (bServer && m_services.onFire) m_services.onFire(projectile, packet);
  }
}

// Fills the gap with the last projectile, so indices are not stable: with five in flight,
// remove(1) moves slot 4 to slot 1 and leaves four. uIndex must be below m_uCount. The effect is
// stopped first because the slot's handle to it is about to be overwritten.
void ProjectileWorld::remove(size_t uIndex) {
  FiredProjectile& projectile = m_projectiles[uIndex];
  if (projectile.attachedEffect && m_services.stopAttachedEffect)
    m_services.stopAttachedEffect(projectile.attachedEffect);
  const size_t uLast = static_cast<size_t>(m_uCount - 1);
  if (uIndex != uLast) projectile = std::move(m_projectiles[uLast]);
  // Clears the vacated slot so that it keeps no shared data or effect alive; this also covers
  // removal of the last projectile, where nothing is moved.
  m_projectiles[uLast] = FiredProjectile();
  --m_uCount;
}

void ProjectileWorld::step(uint32_t uTickIndex) {
  // g_uCurrentTick counts the whole frame's ticks: with a value of 100 and 3 ticks in the frame,
  // indices 0, 1 and 2 give ticks 98, 99 and 100.
  const uint32_t uTick = g_uCurrentTick - g_uTickCount + uTickIndex + 1;
  // Backwards, because remove moves the last slot into the freed one: that projectile was already
  // visited in this step, so it is neither skipped nor flown twice.
  for (size_t i = static_cast<size_t>(m_uCount); i-- > 0;) {
    FiredProjectile& projectile = m_projectiles[i];
    // A projectile that hit something in an earlier step goes here, having stayed in the array for
    // drawing until now. One that hits nothing lives 400 ticks, or 10 seconds: fired at tick 1000,
    // it is still flown at 1400 and removed at 1401.
    if (projectile.impactTime > 0.0f || uTick > projectile.fireTick + kMaxSegmentTicks ||
        projectile.hitKind != EProjectileHitKind::None) {
      remove(i);
      continue;
    }
    if (uTick <= projectile.fireTick) continue;
    stepProjectile(projectile, uTick);
    projectile.lastTick = uTick;
  }
  std::vector<FiredProjectile> vecImpacts;
  // The queue is swapped into a local first, so callbacks that reach this world, say through
  // clear(), can't change the vector being walked.
  vecImpacts.swap(m_vecImpacts);
  for (const FiredProjectile& impact : vecImpacts)
    handleImpact(impact);
}

void ProjectileWorld::stepProjectile(FiredProjectile& projectile, uint32_t uTick) {
  // Without physics nothing is swept, yet step still advances lastTick, so the skipped stretch is
  // not made up later.
  if (!m_pPhysics) return;
  const ProjectileDefinition& definition = m_manager.getDefinition(projectile.projectileIndex);
  btCollisionWorld* pWorld = m_pPhysics->getTickRaycastWorld();
  const int32_t iMask = definition.onlyHitStatic ? kSweepMaskStatic : kSweepMask;
  btSphereShape sphere(definition.radius);

  // Usually a single pass; there are several when the spawn tick lies further back, so that a late
  // shot catches up segment by segment. With lastTick 95 and uTick 98 it sweeps from 95, 96 and
  // 97. The first hit ends the loop.
  for (uint32_t k = projectile.lastTick; k < uTick; ++k) {
    ProjectileSourceInfo source;
    const bool bSource =
        m_services.resolveSource && m_services.resolveSource(projectile.srcType, projectile.srcId, source);
    // A shot from a part arrives with visualStart local to that part, and the source's frame turns
    // it into the world. This has to happen before the path is evaluated below, since
    // startPosition changes with it.
    if (projectile.srcType == EProjectileSourceType::Shape && k == projectile.fireTick && bSource &&
        source.bHasFrame) {
      const Vec3 firingPoint = toVec(source.frame * toBt(projectile.visualStart));
      projectile.startPosition = firingPoint;
      projectile.visualStart = firingPoint;
    }
    const int64_t iFlown = static_cast<int64_t>(k) - static_cast<int64_t>(projectile.fireTick);
    const Vec3 from = projectilePathAtTicks(definition, projectile, iFlown);
    const Vec3 to = projectilePathAtTicks(definition, projectile, iFlown + 1);
    if (glm::dot(to - from, to - from) < 1.4210855e-14f) RW_ASSERT_TEXT("!( vToPos - vFromPos ).fuzzyZero()");

    const std::unique_ptr<ProjectileConvexResultCallback> pCallback =
        sweepCallback(bSource ? &source : nullptr, from, to, iMask);
    btTransform fromFrame = btTransform::getIdentity();
    btTransform toFrame = btTransform::getIdentity();
    fromFrame.setOrigin(toBt(from));
    toFrame.setOrigin(toBt(to));
    pWorld->convexSweepTest(&sphere, fromFrame, toFrame, *pCallback, 0.0f);

    // Sensors and area triggers crossed on the way.
    if (m_manager.isServer() && m_services.onVisionCrossed) {
      for (const PhysicsProxy* pVision : pCallback->m_vecVisionProxies)
        m_services.onVisionCrossed(static_cast<uint32_t>(pVision->m_iObjectId));
    }
    const SegmentFlight flight{iFlown, from, to};
    const TriggerContact* pStop = offerToTriggers(m_services, projectile, definition, *pCallback, flight);

    float fFraction = 1.0f;
    btVector3 hitPoint, hitNormal;
    const btCollisionObject* pHitObject = nullptr;
    // A trigger that stops the projectile takes precedence over a solid hit. pHitObject then stays
    // null and hitKind None, so the flight ends without a bounce or a queued impact.
    if (pStop) {
      fFraction = pStop->fFraction;
      hitPoint = pStop->point;
      hitNormal = pStop->normal;
    } else if (pCallback->m_closestHitFraction < 1.0f && pCallback->m_hitCollisionObject) {
      fFraction = pCallback->m_closestHitFraction;
      hitPoint = pCallback->m_hitPointWorld;
      hitNormal = pCallback->m_hitNormalWorld;
      pHitObject = pCallback->m_hitCollisionObject;
    } else {
      continue;
    }

    // Measured from fireTick, on the same scale as drawTime, which lets draw show the flight up to
    // the moment of impact. A positive value also marks the projectile for removal in the next
    // step.
    projectile.impactTime = (static_cast<float>(iFlown) + fFraction) * kTickSeconds;
    projectile.hitPoint = toVec(hitPoint);
    projectile.hitNormal = toVec(hitNormal);
    if (pHitObject) classifyHit(m_services, projectile, pHitObject, pCallback->m_iShapeIndex);
    if (projectile.hitKind != EProjectileHitKind::None && definition.bounce.enabled &&
        bounce(projectile, definition, from, to, uTick))
      return;
    // The copy is taken before step moves lastTick on, and handleImpact relies on that older
    // value. A hit that could not be classified queues nothing.
    if (projectile.hitKind != EProjectileHitKind::None) m_vecImpacts.push_back(projectile);
    return;
  }
}

bool ProjectileWorld::bounce(FiredProjectile& projectile, const ProjectileDefinition& definition,
                             const Vec3& from, const Vec3& to, uint32_t uTick) {
  // The speed is the segment's average: 0.5 units in one tick are 20 per second.
  const float fDistance = glm::length(to - from);
  const float fSpeed = fDistance * 40.0f;
  // Written as a negated conjunction so that a NaN speed also ends the flight. Both speed limits
  // are exclusive, and with a minimum of zero or more the division by fDistance below can't be by
  // zero.
  if (!(fSpeed > definition.bounce.minDeathVelocity &&
        projectile.bounceCount < definition.bounce.maxAllowedBounces &&
        fSpeed < definition.bounce.maxDeathVelocity))
    return false;
  // Copied before the reset below wipes the hit and the old path, both of which the impact needs
  // if hitOnBounce is set.
  const FiredProjectile kept = projectile;
  if (!definition.bounce.bounceEffect.empty() && m_services.playEffect) {
    m_services.playEffect(definition.bounce.bounceEffect, m_worldId, {}, projectile.hitPoint,
                          Quat(1, 0, 0, 0));
  }
  // Mirrored about the hit normal, flying on from the hit point as if fired there this tick.
  const Vec3 d = (to - from) / fDistance;
  const Vec3 n = projectile.hitNormal;
  // With d = (0.6, 0, -0.8) and n = (0, 0, 1) the dot product is -0.8 and the mirrored direction
  // (0.6, 0, 0.8); a speed of 20 and a restitution of 0.5 make the velocity (6, 0, 8).
  projectile.velocity = (d - 2.0f * glm::dot(d, n) * n) * fSpeed * definition.bounce.restitution;
  projectile.startPosition = projectile.hitPoint;
  projectile.visualStart = projectile.hitPoint;
  projectile.drawnPosition = projectile.hitPoint;
  // Restarts the clock of the path and with it the 400-tick lifetime. What was left of this tick
  // after the hit is not flown.
  projectile.fireTick = uTick;
  projectile.lastTick = uTick;
  projectile.drawTime = 0.0f;
  // This and hitKind have to be cleared, or the next step would remove the projectile as spent.
  projectile.impactTime = 0.0f;
  projectile.hitPoint = Vec3(0.0f);
  projectile.hitNormal = Vec3(0.0f, 0.0f, 1.0f);
  projectile.hitKind = EProjectileHitKind::None;
  projectile.hitTarget = nullptr;
  ++projectile.bounceCount;
  if (definition.bounce.hitOnBounce) m_vecImpacts.push_back(kept);
  return true;
}

void ProjectileWorld::handleImpact(const FiredProjectile& p) {
  const ProjectileDefinition& definition = m_manager.getDefinition(p.projectileIndex);
  // lastTick is still the value from before the step that hit, so in the usual case of one segment
  // per step these two points are the ends of the segment that hit, and v is its average velocity.
  const int64_t iFlown = static_cast<int64_t>(p.lastTick) - static_cast<int64_t>(p.fireTick);
  const Vec3 v =
      (projectilePathAtTicks(definition, p, iFlown + 1) - projectilePathAtTicks(definition, p, iFlown)) *
      40.0f;
  const float s = glm::length(v);
  // A near-zero speed gives a zero direction instead of a division by zero; the impulses below
  // test the same limit.
  const Vec3 d = s > kEpsilon ? v / s : Vec3(0.0f);

  ProjectileImpactEvent event;
  event.hitPoint = p.hitPoint;
  event.hitNormal = p.hitNormal;
  event.fImpactTime = p.impactTime;
  event.velocity = v;
  event.sProjectileName = definition.name;
  event.projectileUuid = definition.uuid;
  event.uSourceKind = projectileSourceScriptCode(p.srcType);
  event.uSourceId = p.srcId;
  event.uDamage = p.damage;
  event.customData = p.customData;

  EffectParameters parameters;
  const int32_t iMaterial =
      m_services.findMaterialId ? m_services.findMaterialId(definition.effectMaterial) : 0;
  parameters["Material"] = {static_cast<float>(iMaterial)};
  parameters["Size"] = {definition.audioMass * kSizeScale};
  parameters["Velocity_max_50"] = {s};
  // Half of mass times speed squared, divided by 1000: a speed of 20 and a mass of 2 give 0.4.
  parameters["Phys_energy"] = {0.0005f * s * s * definition.mass};
  std::string sHitSound = "Projectile - Hit";
  const Quat rotation = impactRotation(p.hitNormal);
  // Played before the switch, so this effect gets the definition's own material and size, while
  // the hit sound at the end gets the values of the object hit.
  if (!definition.effect.empty() && m_services.playEffect) {
    m_services.playEffect(definition.effect, m_worldId, parameters, p.hitPoint, rotation);
  }

  auto pushImpulse = [&](int32_t iBodyId, float fFriction) {
    if (!m_pPhysics || !(s > kEpsilon)) return;
    std::shared_ptr<BodyPhysicsProxy> pBody = m_pPhysics->findBodyProxy(iBodyId);
    if (!pBody || !pBody->isDynamic()) return;
    const Vec3 n = p.hitNormal;
    const float fDot = glm::dot(d, n);
    // Head-on, fDot is -1: the friction term vanishes and a equals d, so speed 20 and mass 2 push
    // with 40. At a grazing hit fDot is 0 and only fFriction * d remains, which is 20 with a
    // friction of 0.5.
    Vec3 a = fDot * n + (1.0f + fDot) * fFriction * d;
    // The downward part is dropped, so a shot from straight above gives no push.
    if (a.z < 0.0f) a.z = 0.0f;
    PhysicsRequest request;
    request.iTargetBodyId = iBodyId;
    request.worldSpace = 1;
    request.vector = toBt(s * definition.mass * a);
    // The lever arm runs from the body's origin to the hit point along world axes, matching
    // worldSpace = 1.
    request.offset = toBt(p.hitPoint) - pBody->m_pDynamicsWorldRigidBody->getWorldTransform().getOrigin();
    m_pPhysics->queueImpulse(request);
  };

  switch (p.hitKind) {
  case EProjectileHitKind::ChildShape: {
    ProjectileChildShapeInfo info;
    // The break leaves only the switch: for a shape that is gone or being destroyed, the world
    // callback and the hit sound still follow, with the definition's values and uObjectKind 0.
    if (!m_services.findChildShape || !m_services.findChildShape(p.iHitBodyId, p.iHitChildIndex, info) ||
        info.bBeingDestroyed)
      break;
    event.uObjectKind = 1;
    event.uObjectId = info.uShapeId;
    parameters["Material"] = {static_cast<float>(info.iMaterialId)};
    parameters["Size"] = {info.fMass * kSizeScale};
    parameters["Color"] = colorChannels(info.uColor);
    pushImpulse(p.iHitBodyId, definition.friction);
    if (m_services.onImpactCallback) m_services.onImpactCallback("controller", "onProjectile", event);
    if (m_manager.isServer() && m_services.tryDestruction) m_services.tryDestruction(p, event);
    break;
  }
  case EProjectileHitKind::Joint: {
    std::shared_ptr<Joint> pJoint = p.hitJoint.lock();
    if (!pJoint) break;
    if (g_rigworkShapeManager) {
      const std::string& sMaterial = g_rigworkShapeManager->getPhysicsMaterial(pJoint->getUuid());
      parameters["Material"] = {
          static_cast<float>(m_services.findMaterialId ? m_services.findMaterialId(sMaterial) : 0)};
      // The unit-size mass as the shape database gives it, without the sound scale of other kinds.
      parameters["Size"] = {g_rigworkShapeManager->getMass(pJoint->getUuid(), Vec3i(1, 1, 1))};
    }
    parameters["Color"] = colorChannels(pJoint->getColor());
    // A joint takes no impulse of its own; the push goes to its body A. The event keeps
    // uObjectKind 0 and no object callback is called.
    if (std::shared_ptr<RigidBody> pBodyA = pJoint->getBodyA())
      pushImpulse(pBodyA->getBodyId(), definition.friction);
    break;
  }
  case EProjectileHitKind::Character: {
    event.uObjectKind = 3;
    event.uObjectId = p.hitTarget ? static_cast<uint32_t>(p.hitTarget->m_iObjectId) : 0;
    // On a server both callbacks run, the server one first; elsewhere only the client one does.
    if (m_manager.isServer() && m_services.onImpactCallback)
      m_services.onImpactCallback("character", "server_onProjectile", event);
    if (m_services.onImpactCallback) m_services.onImpactCallback("character", "client_onProjectile", event);
    if (s > kEpsilon && m_services.applyCharacterImpulse) {
      const float fDot = glm::dot(d, p.hitNormal);
      // The same formula as pushImpulse with a friction of 1, so a grazing hit pushes a character
      // with the full impulse along the flight.
      Vec3 a = fDot * p.hitNormal + (1.0f + fDot) * d;
      if (a.z < 0.0f) a.z = 0.0f;
      m_services.applyCharacterImpulse(p.hitTarget, s * definition.mass * a);
    }
    break;
  }
  case EProjectileHitKind::Harvestable: {
    event.uObjectKind = 2;
    event.uObjectId = p.hitTarget ? static_cast<uint32_t>(p.hitTarget->m_iObjectId) : 0;
    ProjectileHarvestableInfo info;
    if (p.hitTarget && m_services.findHarvestable && m_services.findHarvestable(event.uObjectId, info)) {
      parameters["Material"] = {static_cast<float>(info.iMaterialId)};
      parameters["Size"] = {info.fMass * kSizeScale};
      parameters["Color"] = colorChannels(info.uColor);
    }
    if (m_manager.isServer() && m_services.onImpactCallback)
      m_services.onImpactCallback("harvestable", "server_onProjectile", event);
    if (m_services.onImpactCallback) m_services.onImpactCallback("harvestable", "client_onProjectile", event);
    break;
  }
  case EProjectileHitKind::TerrainAsset:
    if (const auto* pAsset = static_cast<const TerrainAssetPhysicsProxy*>(p.hitTarget)) {
      parameters["Material"] = {static_cast<float>(pAsset->m_iMaterialId)};
      parameters["Size"] = {pAsset->m_fMass * kSizeScale};
    }
    break;
  // Only the size changes here; the material remains the one named by the definition.
  case EProjectileHitKind::TerrainSurface:
    parameters["Size"] = {kTerrainSize};
    break;
  case EProjectileHitKind::Lift:
    parameters["Material"] = {
        static_cast<float>(m_services.findMaterialId ? m_services.findMaterialId("Metal") : 0)};
    parameters["Size"] = {kTerrainSize};
    event.uObjectKind = 6;
    event.uObjectId = p.hitTarget ? static_cast<uint32_t>(p.hitTarget->m_iObjectId) : 0;
    break;
  case EProjectileHitKind::VoxelTerrain:
    parameters["Material"] = {1.0f};
    parameters["Size"] = {kTerrainSize};
    event.uObjectKind = 7;
    break;
  default:
    break;
  }
  // Silences the hit sound alone; definition.effect has already been played above and the
  // callbacks are unaffected.
  if (!definition.enableImpactEffect) sHitSound.clear();
  if (m_manager.isServer() && m_services.onImpactCallback)
    m_services.onImpactCallback("world", "server_onProjectile", event);
  if (!sHitSound.empty() && m_services.playEffect)
    m_services.playEffect(sHitSound, m_worldId, parameters, p.hitPoint, rotation);
}

void ProjectileWorld::draw(float fFrameSeconds) {
  const uint32_t uNewest = g_uCurrentTick;
  for (size_t i = static_cast<size_t>(m_uCount); i-- > 0;) {
    FiredProjectile& p = m_projectiles[i];
    // Fired at tick 100, a projectile is first drawn when g_uCurrentTick is 102. drawTime advances
    // only from then on, so the picture trails the sweeps and an impact can be known before the
    // drawing gets there.
    if (!(p.fireTick + 1 < uNewest)) continue;
    p.drawTime += fFrameSeconds;
    // Past its impact the projectile is merely hidden; removing it is left to step.
    if (p.impactTime > 0.0f && p.drawTime > p.impactTime) continue;
    const ProjectileDefinition& definition = m_manager.getDefinition(p.projectileIndex);
    const float t = p.drawTime;
    Vec3 position = projectilePositionAt(definition, p, p.startPosition, t);
    if (p.visualStart != Vec3(0.0f) && t < 0.2f) {
      const Vec3 muzzle = projectilePositionAt(definition, p, p.visualStart, t);
      // Blends the path from the visible muzzle into the real one over 0.2 seconds: the weight is
      // 1 at t = 0, 0.125 at 0.1 and 0 at 0.2. A visualStart of exactly zero means there is none
      // to blend from.
      const float w = std::pow(1.0f - 5.0f * t, 3.0f);
      position += (muzzle - position) * w;
    }
    // Points from the new position back to the last one drawn, against the flight, so
    // drawnPosition may be updated only after this. Without movement the direction is zero,
    // because normalizing a zero vector would give NaN.
    const Vec3 back = p.drawnPosition - position;
    const Vec3 direction = glm::length(back) > 0.0f ? glm::normalize(back) : Vec3(0.0f);
    if (definition.mesh && m_services.addMeshInstance) {
      Vec3 meshAxis(0.0f, 0.9999f, 0.0001f);
      if (direction == meshAxis) meshAxis = Vec3(0.0f, 0.9999f, -0.0001f);
      // The spin is the right-hand factor, so it turns the mesh about its own Y axis before that
      // axis is aligned. It counts turns per second: a spin of 2 at t = 0.25 is half a turn.
      const Quat orientation = rotationOnto(meshAxis, direction) *
                               glm::angleAxis(definition.spin * t * 6.2831853f, Vec3(0.0f, 1.0f, 0.0f));
      m_services.addMeshInstance(p.projectileIndex, position, orientation, 0.25f, definition.color);
    }
    p.drawnPosition = position;
    if (p.attachedEffect && m_services.moveAttachedEffect) {
      // Effects are aligned by their Z axis, unlike the mesh with its Y axis; the slight tilt
      // again avoids two identical vectors.
      Vec3 effectAxis(0.0f, 0.0001f, 0.9999f);
      if (direction == effectAxis) effectAxis = Vec3(0.0f, -0.0001f, 0.9999f);
      m_services.moveAttachedEffect(p.attachedEffect, position, rotationOnto(effectAxis, direction));
    }
  }
}
