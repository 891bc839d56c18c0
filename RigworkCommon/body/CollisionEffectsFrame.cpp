/*
 * Turns the contact points of a physics step into impact, rolling and sliding effects, vehicle
 * sounds and callbacks. The two recorders write into the current list of a pool, and endTick moves
 * that list back by one step, so processTick sees a contact only after an endTick has followed it.
 * There each pair is put in canonical order and classified against the step before, and only then
 * are the points of one object pair averaged together. Impacts are played at once, while rolling
 * and sliding events wait in their players until finishFrame. Callbacks gathered by processTick
 * run in the next endTick.
 */
#include "body/CollisionEffectsFrame.h"

#include "body/BodyPhysicsProxy.h"
#include "body/PhysicsProxy.h"
#include "body/TerrainProxies.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "effect/AudioManager.h"
#include "effect/EffectManager.h"

#include "core/math/Transform.h"
#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/NarrowPhaseCollision/btManifoldPoint.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <glm/geometric.hpp>

#include <algorithm>
#include <tuple>

// Points at the one live instance and does not own it: the constructor sets it and the destructor
// clears it.
CollisionEffectsFrame* g_rigworkCollisionEffectsFrame = nullptr;

namespace {

// Held as a plain pointer and read again on each gatherCallbacks, so the services object must
// outlive its registration; setting null turns the callbacks off.
const CollisionCallbackServices* g_pCallbackServices = nullptr;

using K = PhysicsProxyType;

// Nothing moves against anything below 1/16 m/s.
constexpr float kStillSquared = 1.0f / 256.0f;

Vec3 toVec(const btVector3& v) { return Vec3(float(v.x()), float(v.y()), float(v.z())); }
float lengthSquared(const Vec3& v) { return glm::dot(v, v); }

// The linear velocity of an object and that of its material at a world point: a rigid body moves,
// a character's capsule (a ghost object) moves as the character does, a static body and anything
// else stand still.
void velocitiesOf(const btCollisionObject* pObject, const PhysicsProxy& proxy, const btVector3& worldPoint,
                  Vec3& linear, Vec3& atPoint) {
  linear = atPoint = Vec3(0.0f);
  // The upcast gives null for anything that is not a rigid body, which is how a character's ghost
  // object reaches the lookup branch. If the lookup is missing or no longer knows the character,
  // both velocities stay zero.
  const btRigidBody* pBody = btRigidBody::upcast(pObject);
  if (!pBody) {
    const CollisionEffectLookup* pLookup = getCollisionEffectLookup();
    Vec3 velocity(0.0f);
    if (proxy.getType() == K::Character && pLookup && pLookup->fnCharacterVelocity &&
        pLookup->fnCharacterVelocity(proxy.m_iObjectId, velocity))
      linear = atPoint = velocity;
    return;
  }
  if (pBody->isStaticObject()) return;
  linear = toVec(pBody->getLinearVelocity());
  // Bullet expects the offset from the centre of mass in world axes and adds the angular velocity
  // crossed with it. A body spinning in place therefore has zero linear velocity but a moving
  // contact point.
  atPoint = toVec(pBody->getVelocityInLocalPoint(worldPoint - pBody->getCenterOfMassPosition()));
}

// Which side fields a proxy kind fills.
void fillSide(const PhysicsProxy& proxy, int iChild, int32_t& iId, int32_t& iShape, int32_t& iRevision,
              int32_t& iCreation, const AssetPhysicsMaterial*& pAsset) {
  // Fields a kind does not set keep their defaults of -1, 0 or null. Since these fields feed
  // keyOf, all points of one body child on a terrain surface share a key and are merged later,
  // while terrain assets are told apart by their physics material pointer alone.
  switch (proxy.getType()) {
  case K::TerrainSurface:
  case K::VoxelTerrain:
    break;
  case K::TerrainAsset:
    pAsset = static_cast<const TerrainAssetPhysicsProxy&>(proxy).m_pAssetPhysics;
    break;
  case K::Body: {
    const auto& body = static_cast<const BodyPhysicsProxy&>(proxy);
    iId = body.getBodyId();
    // The child index is kept for bodies only, so contacts of two different children of one body
    // stay separate pairs through merging.
    iShape = iChild;
    iRevision = body.m_iBodyRevision;
    iCreation = body.m_iCreationId;
    break;
  }
  case K::Lift:
  case K::Character:
  case K::Harvestable:
  case K::Ragdoll:
    iId = proxy.m_iObjectId;
    break;
  default:
    RW_ASSERT_TEXT("!\"Unsupported collision type\"");
    break;
  }
}

// Side A's priority for the canonical order: ragdolls, then characters, then bodies.
int priority(PhysicsProxyType eKind) {
  switch (eKind) {
  case K::Ragdoll:
    return 3;
  case K::Character:
    return 2;
  case K::Body:
    return 1;
  default:
    return 0;
  }
}

using PairKey = std::tuple<uint8_t, int32_t, int32_t, const void*, uint8_t, int32_t, int32_t, const void*>;
// Identifies a pair by kind, id, child shape and asset on both sides. The key depends on which
// side is A, so two pairs compare properly only after canonicalise has run on both.
PairKey keyOf(const CollisionPair& p) {
  return {uint8_t(p.m_eProxyTypeA), p.m_iProxyIdA, p.m_iShapeIndexA, p.m_pAssetPhysicsA,
          uint8_t(p.m_eProxyTypeB), p.m_iProxyIdB, p.m_iShapeIndexB, p.m_pAssetPhysicsB};
}

// The same pair in the step before (both lists in canonical order).
const CollisionPair* findPrevious(const std::vector<CollisionPair>& vecOlder, const CollisionPair& pair) {
  const PairKey key = keyOf(pair);
  // The list is in recording order, hence the linear scan. When the pair had several contact
  // points in that step, the first one recorded is returned. Revisions are not part of the key, so
  // a body revised in between still matches by id and child.
  for (const CollisionPair& p : vecOlder)
    if (keyOf(p) == key) return &p;
  return nullptr;
}

} // namespace

CollisionContactPool::CollisionContactPool(uint32_t uCapacity) : m_uCapacity(uCapacity) {
  // All three lists get the full capacity up front because rotate passes their buffers around.
  // With add refusing anything beyond the capacity, recording never has to reallocate.
  m_vecCurrent.reserve(uCapacity);
  m_vecPrevious.reserve(uCapacity);
  m_vecOlder.reserve(uCapacity);
}

// Narrow-phase threads call this concurrently, hence the lock. A full pool returns false and drops
// the contact; the recorders ignore the result, so excess contacts of a step simply make no
// effect.
bool CollisionContactPool::add(const CollisionPair& pair) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_vecCurrent.size() >= m_uCapacity) return false;
  m_vecCurrent.push_back(pair);
  return true;
}

void CollisionContactPool::rotate() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The order of the swaps matters: previous becomes older first, then current becomes previous,
  // and the former older buffer ends up as current, where it is emptied but keeps its memory. For
  // example, lists holding steps 7, 6 and 5 become empty, 7 and 6.
  std::swap(m_vecOlder, m_vecPrevious);
  std::swap(m_vecPrevious, m_vecCurrent);
  m_vecCurrent.clear();
}

size_t CollisionContactPool::getCurrentCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_vecCurrent.size();
}

CollisionEffectsFrame::CollisionEffectsFrame()
    : m_worldPool(kWorldPoolSize), m_ragdollPool(kRagdollPoolSize),
      m_rolling("Collision - RollingA", "Collision - RollingB"),
      m_sliding("Collision - SlidingA", "Collision - SlidingB") {
  RW_ASSERT(g_rigworkCollisionEffectsFrame == nullptr);
  g_rigworkCollisionEffectsFrame = this;
}

CollisionEffectsFrame::~CollisionEffectsFrame() {
  // The check keeps an instance that is not the registered one from clearing the pointer of
  // another.
  if (g_rigworkCollisionEffectsFrame == this) g_rigworkCollisionEffectsFrame = nullptr;
}

bool CollisionEffectsFrame::fillPair(const btManifoldPoint& point, const btCollisionObject* pObject0,
                                     const btCollisionObject* pObject1, CollisionPair& pair) {
  if (!pObject0 || !pObject0->getUserPointer()) RW_ASSERT_TEXT("co0->getUserPointer()");
  if (!pObject1 || !pObject1->getUserPointer()) RW_ASSERT_TEXT("co1->getUserPointer()");
  const PhysicsProxy* pProxyA = pObject0 ? PhysicsProxy::fromObject(pObject0) : nullptr;
  const PhysicsProxy* pProxyB = pObject1 ? PhysicsProxy::fromObject(pObject1) : nullptr;
  // A missing object or proxy ends here without a pair if the assertions above let execution
  // continue.
  if (!pProxyA || !pProxyB) return false;

  Vec3 velocityA, pointVelocityA, velocityB, pointVelocityB;
  velocitiesOf(pObject0, *pProxyA, point.m_positionWorldOnA, velocityA, pointVelocityA);
  velocitiesOf(pObject1, *pProxyB, point.m_positionWorldOnB, velocityB, pointVelocityB);
  // A contact is dropped only when all three differences are at most 1/16 m/s: the objects
  // relative to each other, and each contact point relative to its own object. The last two keep
  // spinning objects, such as a wheel turning on the spot at 2 m/s rim speed, whose linear
  // velocities match the ground's.
  if (lengthSquared(velocityA - velocityB) <= kStillSquared &&
      lengthSquared(pointVelocityA - velocityA) <= kStillSquared &&
      lengthSquared(pointVelocityB - velocityB) <= kStillSquared)
    return false;

  pair = CollisionPair{};
  pair.m_uWorldId = pProxyA->m_uWorldId;
  pair.m_eProxyTypeA = pProxyA->getType();
  pair.m_eProxyTypeB = pProxyB->getType();
  fillSide(*pProxyA, point.m_index0, pair.m_iProxyIdA, pair.m_iShapeIndexA, pair.m_iRevisionA,
           pair.m_iCreationIdA, pair.m_pAssetPhysicsA);
  fillSide(*pProxyB, point.m_index1, pair.m_iProxyIdB, pair.m_iShapeIndexB, pair.m_iRevisionB,
           pair.m_iCreationIdB, pair.m_pAssetPhysicsB);
  pair.m_vWorldPointA = toVec(point.m_positionWorldOnA);
  pair.m_vWorldPointB = toVec(point.m_positionWorldOnB);
  pair.m_vLocalPointA = toVec(point.m_localPointA);
  pair.m_vLocalPointB = toVec(point.m_localPointB);
  pair.m_vVelocityA = velocityA;
  pair.m_vVelocityB = velocityB;
  pair.m_vPointVelocityA = pointVelocityA;
  pair.m_vPointVelocityB = pointVelocityB;
  pair.m_vNormal = toVec(point.m_normalWorldOnB);
  pair.m_fWeight = 1.0f;
  return true;
}

// Puts the object with the higher priority on side A, so terrain recorded first against a body (0
// against 1) is swapped. Two objects of the same kind are ordered by the lower id, which gives the
// same pair the same key whichever way round the physics step reported it.
void CollisionEffectsFrame::canonicalise(CollisionPair& p) {
  const bool bSwap = p.m_eProxyTypeA != p.m_eProxyTypeB
                         ? priority(p.m_eProxyTypeB) > priority(p.m_eProxyTypeA)
                         : p.m_iProxyIdB < p.m_iProxyIdA;
  if (!bSwap) return;
  std::swap(p.m_eProxyTypeA, p.m_eProxyTypeB);
  std::swap(p.m_iProxyIdA, p.m_iProxyIdB);
  std::swap(p.m_iShapeIndexA, p.m_iShapeIndexB);
  std::swap(p.m_iRevisionA, p.m_iRevisionB);
  std::swap(p.m_iCreationIdA, p.m_iCreationIdB);
  std::swap(p.m_pAssetPhysicsA, p.m_pAssetPhysicsB);
  std::swap(p.m_vWorldPointA, p.m_vWorldPointB);
  std::swap(p.m_vLocalPointA, p.m_vLocalPointB);
  std::swap(p.m_vVelocityA, p.m_vVelocityB);
  std::swap(p.m_vPointVelocityA, p.m_vPointVelocityB);
  // The normal points from B towards A, so exchanging the sides must reverse it; otherwise the
  // approach tests in classify would see an impact as a separation.
  p.m_vNormal = -p.m_vNormal;
}

// Averages all contact points of the same object pair into one, so an object resting on four
// points makes one effect instead of four. Ids, revisions and creation ids are those of the first
// point.
void CollisionEffectsFrame::mergePairs(std::vector<CollisionPair>& vecPairs) {
  // Sorting brings equal keys within a world next to each other, which is why the loop below
  // compares only with the last merged pair. The stable sort keeps points with equal keys in
  // recording order.
  std::stable_sort(vecPairs.begin(), vecPairs.end(), [](const CollisionPair& a, const CollisionPair& b) {
    return std::tuple_cat(std::make_tuple(a.m_uWorldId), keyOf(a)) <
           std::tuple_cat(std::make_tuple(b.m_uWorldId), keyOf(b));
  });
  std::vector<CollisionPair> vecMerged;
  for (const CollisionPair& p : vecPairs) {
    if (!vecMerged.empty() && keyOf(vecMerged.back()) == keyOf(p)) {
      CollisionPair& m = vecMerged.back();
      m.m_vWorldPointA += p.m_vWorldPointA;
      m.m_vWorldPointB += p.m_vWorldPointB;
      m.m_vLocalPointA += p.m_vLocalPointA;
      m.m_vLocalPointB += p.m_vLocalPointB;
      m.m_vVelocityA += p.m_vVelocityA;
      m.m_vVelocityB += p.m_vVelocityB;
      m.m_vPointVelocityA += p.m_vPointVelocityA;
      m.m_vPointVelocityB += p.m_vPointVelocityB;
      m.m_vNormal += p.m_vNormal;
      m.m_fWeight += p.m_fWeight;
      continue;
    }
    vecMerged.push_back(p);
  }
  for (CollisionPair& m : vecMerged) {
    if (m.m_fWeight < 2.0f) continue;
    // Each recorded pair starts with weight 1, so the summed weight is the number of points. Two
    // points at 2 and 4 m/s add up to 6 with weight 2 and come out as 3 m/s, with the weight set
    // back to 1.
    const float f = 1.0f / m.m_fWeight;
    m.m_vWorldPointA *= f;
    m.m_vWorldPointB *= f;
    m.m_vLocalPointA *= f;
    m.m_vLocalPointB *= f;
    m.m_vVelocityA *= f;
    m.m_vVelocityB *= f;
    m.m_vPointVelocityA *= f;
    m.m_vPointVelocityB *= f;
    m.m_vNormal *= f;
    m.m_fWeight = 1.0f;
  }
  vecPairs = std::move(vecMerged);
}

// Rolling and sliding are tested first against terrain surfaces, terrain assets and harvestables,
// so a contact that passes either is not reported as an impact here. The normal points towards A,
// so a negative dot product means A is approaching the surface.
int CollisionEffectsFrame::classify(const CollisionPair& pair, const CollisionPair* pPrevious) {
  using namespace CollisionEffectsExtracter;
  const Vec3& n = pair.m_vNormal;
  switch (pair.m_eProxyTypeB) {
  case K::TerrainSurface: {
    if (int c = classifySingle(pair)) return c;
    const float fSpeed = glm::length(pair.m_vVelocityA);
    // A surface impact needs a steep enough direction as well as speed. With normal (0, 0, 1), a
    // velocity of (10, 0, -3) has a direction component of about -0.29 and is no impact here,
    // although 3 m/s exceeds the 2.5 limit. The speed test guards the division.
    if (fSpeed > 0.0f && glm::dot(pair.m_vVelocityA / fSpeed, n) < -0.3926991f &&
        glm::dot(pair.m_vPointVelocityA, n) < -2.5f)
      return Impact;
    return classifyPair(pair, pPrevious);
  }
  case K::TerrainAsset:
  case K::Harvestable:
    if (int c = classifySingle(pair)) return c;
    // There is no direction test here, so the same (10, 0, -3) at the contact point counts as an
    // impact, as 3 exceeds 2.
    if (glm::dot(pair.m_vPointVelocityA, n) < -2.0f) return Impact;
    return classifyPair(pair, pPrevious);
  default:
    return classifyPair(pair, pPrevious);
  }
}

void CollisionEffectsFrame::recordContact(const btManifoldPoint& point, const btCollisionObject* pObject0,
                                          const btCollisionObject* pObject1) {
  CollisionPair pair;
  if (fillPair(point, pObject0, pObject1, pair)) m_worldPool.add(pair);
}

void CollisionEffectsFrame::recordRagdollContact(const btManifoldPoint& point,
                                                 const btCollisionObject* pObject0,
                                                 const btCollisionObject* pObject1) {
  CollisionPair pair;
  if (fillPair(point, pObject0, pObject1, pair)) m_ragdollPool.add(pair);
}

// Expects a canonical pair with the ragdoll on side A. Returns false and leaves the impact
// untouched when the contact points move relative to each other at less than 1 m/s.
bool CollisionEffectsFrame::ragdollImpact(const CollisionPair& pair, RagdollImpact& impact) {
  if (pair.m_eProxyTypeA != K::Ragdoll) RW_ASSERT_TEXT("pair.m_eProxyTypeA == PhysicsProxyType::Ragdoll");
  const Vec3 relative = pair.m_vPointVelocityA - pair.m_vPointVelocityB;
  if (lengthSquared(relative) < 1.0f) return false;
  // Only motion along the normal counts, taken from the points or the objects, whichever is
  // faster. A purely sideways scrape passes the check above yet gives speed 0, while 4 m/s head-on
  // gives an energy of 16 * 0.0375 = 0.6.
  const float fSpeed = std::max(std::abs(glm::dot(relative, pair.m_vNormal)),
                                std::abs(glm::dot(pair.m_vVelocityA - pair.m_vVelocityB, pair.m_vNormal)));
  impact.fSize = 0.0009765625f;
  impact.fSpeed = fSpeed;
  impact.fEnergy = fSpeed * fSpeed * 0.0375f;
  return true;
}

void CollisionEffectsFrame::classifyPool(const CollisionContactPool& pool) {
  using namespace CollisionEffectsExtracter;
  // The older pairs are copied and put in canonical order too, since findPrevious compares keys
  // that depend on the side order.
  std::vector<CollisionPair> vecOlder = pool.getOlder();
  for (CollisionPair& older : vecOlder)
    canonicalise(older);
  for (CollisionPair pair : pool.getPrevious()) {
    canonicalise(pair);
    const K eB = pair.m_eProxyTypeB;
    if (eB != K::Character && eB != K::Body && eB != K::Harvestable && eB != K::TerrainSurface &&
        eB != K::TerrainAsset && eB != K::Lift && eB != K::VoxelTerrain && eB != K::Ragdoll)
      RW_ASSERT_TEXT("pair.m_eProxyTypeB == PhysicsProxyType::Character || pair.m_eProxyTypeB == "
                     "PhysicsProxyType::Body || pair.m_eProxyTypeB == PhysicsProxyType::Harvestable || "
                     "pair.m_eProxyTypeB == PhysicsProxyType::TerrainSurface || pair.m_eProxyTypeB == "
                     "PhysicsProxyType::TerrainAsset || pair.m_eProxyTypeB == PhysicsProxyType::Lift || "
                     "pair.m_eProxyTypeB == PhysicsProxyType::VoxelTerrain");
    // Inside this switch, continue goes on to the next pair and break goes on to classification.
    // Only pairs with a body on side A are classified, and those are also kept for the callbacks;
    // ragdoll and character pairs are just collected.
    switch (pair.m_eProxyTypeA) {
    case K::Ragdoll:
      m_vecRagdollPairs.push_back(pair);
      continue;
    case K::Character:
      m_vecBodyCharacterPairs.push_back(pair);
      continue;
    case K::Body:
      m_vecBodyCharacterPairs.push_back(pair);
      break;
    default:
      RW_LOG_ERROR("Collision pair with invalid type in A. Type is ", int(pair.m_eProxyTypeA));
      continue;
    }
    switch (classify(pair, findPrevious(vecOlder, pair))) {
    case Impact:
      m_vecImpactPairs.push_back(pair);
      break;
    case Rolling:
      m_vecRollingPairs.push_back(pair);
      break;
    case Sliding:
      m_vecSlidingPairs.push_back(pair);
      break;
    default:
      break;
    }
  }
}

void setCollisionCallbackServices(const CollisionCallbackServices* pServices) {
  g_pCallbackServices = pServices;
}

const CollisionCallbackServices* getCollisionCallbackServices() { return g_pCallbackServices; }

void CollisionEffectsFrame::gatherCallbacks() {
  const CollisionCallbackServices* pServices = g_pCallbackServices;
  if (!pServices || !pServices->fnCollisionCallbacks) return;
  for (const CollisionPair& pair : m_vecBodyCharacterPairs) {
    // Contact points moving at less than 1 m/s relative to each other give no callback, so resting
    // contacts do not call back on every tick.
    if (lengthSquared(pair.m_vPointVelocityA - pair.m_vPointVelocityB) < 1.0f) continue;
    std::function<void()> fnCallbacks = pServices->fnCollisionCallbacks(pair);
    if (!fnCallbacks) continue;
    // The lock covers only the append, so the service is asked without holding the mutex.
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    m_vecCallbacks.push_back(std::move(fnCallbacks));
  }
}

void CollisionEffectsFrame::playRagdollImpacts() {
  const CollisionEffectLookup* pLookup = getCollisionEffectLookup();
  for (const CollisionPair& pair : m_vecRagdollPairs) {
    RagdollImpact impact;
    if (!ragdollImpact(pair, impact)) continue;
    // Ragdolls hitting ragdolls or characters stay silent, and so do ragdolls that do not belong
    // to an existing player character.
    if (pair.m_eProxyTypeB == K::Ragdoll || pair.m_eProxyTypeB == K::Character) continue;
    if (!g_rigworkEffectManager || !pLookup || !pLookup->fnRagdollOfPlayer ||
        !pLookup->fnRagdollOfPlayer(pair.m_iProxyIdA))
      continue;
    const int32_t iMaterial = pLookup->fnRagdollMaterial ? pLookup->fnRagdollMaterial() : 0;
    g_rigworkEffectManager->playEffect("Collision - Impact", pair.m_uWorldId, pair.m_vWorldPointA,
                                       pair.m_vVelocityA, fromToDirection(pair.m_vNormal),
                                       {{"Size", impact.fSize},
                                        {"Velocity_max_50", impact.fSpeed},
                                        {"Material", float(iMaterial)},
                                        {"Phys_energy", impact.fEnergy}});
  }
}

void CollisionEffectsFrame::endTick() {
  m_worldPool.rotate();
  m_ragdollPool.rotate();
  std::vector<std::function<void()>> vecCallbacks;
  {
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    // The queue is swapped out under the lock and run after releasing it. A callback may then use
    // functions that take the same mutex, such as getQueuedCallbackCount, without deadlocking, and
    // each callback runs once.
    vecCallbacks.swap(m_vecCallbacks);
  }
  for (const std::function<void()>& fnCallback : vecCallbacks)
    fnCallback();
}

size_t CollisionEffectsFrame::getQueuedCallbackCount() const {
  std::lock_guard<std::mutex> lock(m_callbackMutex);
  return m_vecCallbacks.size();
}

void CollisionEffectsFrame::processTick(const Vec3& listener) {
  using namespace CollisionEffectsExtracter;
  // These lists are cleared here rather than in classifyPool because both pools append to the same
  // ones.
  m_vecRollingPairs.clear();
  m_vecSlidingPairs.clear();
  m_vecImpactPairs.clear();
  m_vecBodyCharacterPairs.clear();
  m_vecRagdollPairs.clear();
  m_vecImpactEvents.clear();
  m_mapVehicles.clear();

  classifyPool(m_worldPool);
  classifyPool(m_ragdollPool);
  // Merging has to follow classification: findPrevious and the tests work on single contact
  // points, and one object pair may have points in different classes.
  mergePairs(m_vecRollingPairs);
  mergePairs(m_vecSlidingPairs);
  mergePairs(m_vecImpactPairs);
  mergePairs(m_vecBodyCharacterPairs);
  mergePairs(m_vecRagdollPairs);

  // The sustained players make their effects through the effect manager: without one they would
  // only gather events.
  CollisionEffectEvent event;
  if (g_rigworkEffectManager) {
    for (const CollisionPair& pair : m_vecRollingPairs)
      if (extractRolling(pair, event)) m_rolling.queueEvent(event);
    for (const CollisionPair& pair : m_vecSlidingPairs)
      if (extractSliding(pair, event)) m_sliding.queueEvent(event);
  }
  for (const CollisionPair& pair : m_vecImpactPairs)
    extractImpact(pair, m_vecImpactEvents, m_mapVehicles);

  if (g_rigworkAudioManager) {
    for (const auto& [iCreationId, vehicle] : m_mapVehicles) {
      g_rigworkAudioManager->playEventAtWithParameters(
          "Collision - Vehicle",
          {{"parts", vehicle.m_fBodyCount}, {"size", vehicle.m_fSize}, {"Velocity_max_50", vehicle.m_fSpeed}},
          vehicle.m_vPosition, vehicle.m_uWorldId, vehicle.m_vVelocity, false);
    }
  }

  if (g_rigworkEffectManager) {
    std::vector<const CollisionImpactEvent*> vecNearest;
    for (const CollisionImpactEvent& impact : m_vecImpactEvents)
      vecNearest.push_back(&impact);
    // Only pointers are sorted, so m_vecImpactEvents must not change until the loop below is done.
    // Sorting by distance before the cut means that the impacts farthest from the listener are the
    // ones dropped.
    std::stable_sort(vecNearest.begin(), vecNearest.end(), [&](const auto* a, const auto* b) {
      return lengthSquared(a->m_vPosition - listener) < lengthSquared(b->m_vPosition - listener);
    });
    if (vecNearest.size() > kMaxImpactEffects) vecNearest.resize(kMaxImpactEffects);
    for (const CollisionImpactEvent* p : vecNearest) {
      g_rigworkEffectManager->playEffect("Collision - Impact", p->m_uWorldId, p->m_vPosition, p->m_vVelocity,
                                         fromToDirection(p->m_vNormal),
                                         {{"Size", p->m_fSize},
                                          {"Velocity_max_50", p->m_fSpeed},
                                          {"Material", float(p->m_iMaterialId)},
                                          {"Phys_energy", p->m_fEnergy}});
    }
  }
  gatherCallbacks();
  playRagdollImpacts();
}

// Both players are updated even if no new event was queued, since moving and fading the running
// loops also happens in update. Without an effect manager there is nothing to do, as processTick
// queues no events then.
void CollisionEffectsFrame::finishFrame(float fFrameTime, uint32_t uTicks) {
  if (!g_rigworkEffectManager) return;
  m_rolling.update(*g_rigworkEffectManager, fFrameTime, uTicks);
  m_sliding.update(*g_rigworkEffectManager, fFrameTime, uTicks);
}
