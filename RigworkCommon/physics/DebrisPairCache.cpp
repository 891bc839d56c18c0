/*
 * Keeps one Bullet collision algorithm alive per pair of touching candidates, so that contact
 * points carry over from tick to tick instead of being rebuilt. The broadphase callback at the end
 * filters world objects and hands the rest to the cache, which finds or creates the pair's record,
 * stamps it with the current tick and runs the narrow phase. Debris-world and debris-debris pairs
 * live in two separate vectors, each with a hash map from pair key to vector index. Records not
 * stamped in the current tick are dropped by the stale sweep, which therefore belongs after the
 * tick's collisions.
 */
#include "physics/DebrisPairCache.h"

#include "body/PhysicsProxy.h"
#include "core/Assert.h"

#include <BulletCollision/BroadphaseCollision/btCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>

#include <xxhash.h>

// The dispatcher is borrowed and must outlive the cache, because the destructor still frees
// algorithms through it. DebrisManager ensures this by declaring its dispatcher before the cache.
DebrisPairCache::DebrisPairCache(btDispatcher* pDispatcher) : m_pDispatcher(pDispatcher) {}

DebrisPairCache::~DebrisPairCache() {
  RW_ASSERT(m_vecDebrisWorldPairs.empty());
  RW_ASSERT(m_vecInternalPairs.empty());
  // Whatever is left still owns dispatcher memory: give it back rather than leak it.
  removeStalePairs(true);
}

// Hashes the two addresses in the order given, so (A, B) and (B, A) are different keys. Callers
// must keep one order for a pair; debris-world pairs put the moving body first.
uint64_t DebrisPairCache::pairKey(const btCollisionObject* pA, const btCollisionObject* pB) {
  const btCollisionObject* arrObjects[2] = {pA, pB};
  return XXH3_64bits(arrObjects, sizeof(arrObjects));
}

// Bullet keeps ignore lists per object, and one side may list the other without being listed in
// return, so both are asked.
bool DebrisPairCache::checkCollideWith(const btCollisionObject* pA, const btCollisionObject* pB) {
  if (pA->checkCollideWith(pB) == false) return false;
  return pB->checkCollideWith(pA);
}

btCollisionAlgorithm* DebrisPairCache::findOrCreate(std::vector<DebrisPairRecord>& vecPairs, PairMap& map,
                                                    const btCollisionObject* pA, const btCollisionObject* pB,
                                                    const btCollisionObjectWrapper& wrapA,
                                                    const btCollisionObjectWrapper& wrapB) {
  const uint64_t uKey = pairKey(pA, pB);
  auto it = map.find(uKey);
  if (it != map.end()) {
    DebrisPairRecord& record = vecPairs[it->second];
    record.iLastTick = static_cast<int32_t>(m_uCurrentTick);
    return record.pAlgorithm;
  }
  // With no shared manifold passed in, the algorithm obtains and owns its own, which is what lets
  // contacts persist with the record. A null result is stored too, and process() then skips it.
  btCollisionAlgorithm* pAlgorithm =
      m_pDispatcher->findAlgorithm(&wrapA, &wrapB, nullptr, BT_CONTACT_POINT_ALGORITHMS);
  vecPairs.push_back({pA, pB, pAlgorithm, static_cast<int32_t>(m_uCurrentTick)});
  map.emplace(uKey, vecPairs.size() - 1);
  return pAlgorithm;
}

void DebrisPairCache::process(btCollisionAlgorithm* pAlgorithm, const btCollisionObjectWrapper& wrapA,
                              const btCollisionObjectWrapper& wrapB, const btDispatcherInfo& info,
                              btManifoldArray* pManifolds) {
  if (!pAlgorithm) {
    RW_ASSERT_TEXT("pAlgorithm");
    return;
  }
  btManifoldResult result(&wrapA, &wrapB);
  pAlgorithm->processCollision(&wrapA, &wrapB, info, &result);
  // Appends to the array without clearing it, so one array can collect the contacts of several
  // pairs.
  if (pManifolds) pAlgorithm->getAllContactManifolds(*pManifolds);
}

void DebrisPairCache::collideWithWorldObject(const btCollisionObject* pMoving,
                                             const btCollisionObject* pWorld, const btDispatcherInfo& info,
                                             btManifoldArray* pManifolds) {
  if (!checkCollideWith(pMoving, pWorld)) return;
  btCollisionObjectWrapper wrapA(nullptr, pMoving->getCollisionShape(), pMoving, pMoving->getWorldTransform(),
                                 -1, -1);
  btCollisionObjectWrapper wrapB(nullptr, pWorld->getCollisionShape(), pWorld, pWorld->getWorldTransform(),
                                 -1, -1);
  btCollisionAlgorithm* pAlgorithm =
      findOrCreate(m_vecDebrisWorldPairs, m_mapToDebrisWorldPairs, pMoving, pWorld, wrapA, wrapB);
  process(pAlgorithm, wrapA, wrapB, info, pManifolds);
}

void DebrisPairCache::collideInternal(const btCollisionObject* pA, const btCollisionObject* pB,
                                      const btDispatcherInfo& info) {
  if (!checkCollideWith(pA, pB)) return;
  btCollisionObjectWrapper wrapA(nullptr, pA->getCollisionShape(), pA, pA->getWorldTransform(), -1, -1);
  btCollisionObjectWrapper wrapB(nullptr, pB->getCollisionShape(), pB, pB->getWorldTransform(), -1, -1);
  btCollisionAlgorithm* pAlgorithm =
      findOrCreate(m_vecInternalPairs, m_mapToInternalPairs, pA, pB, wrapA, wrapB);
  process(pAlgorithm, wrapA, wrapB, info, nullptr);
}

// Constant-time removal that moves the last record into the gap, so indices and record order
// change.
void DebrisPairCache::removeAt(std::vector<DebrisPairRecord>& vecPairs, PairMap& map, size_t uIndex) {
  DebrisPairRecord& record = vecPairs[uIndex];
  if (record.pAlgorithm) {
    // The algorithm sits in memory handed out by the dispatcher, so it is destroyed in place and
    // then returned there, not deleted.
    record.pAlgorithm->~btCollisionAlgorithm();
    m_pDispatcher->freeCollisionAlgorithm(record.pAlgorithm);
  }
  const uint64_t uKey = pairKey(record.pObjectA, record.pObjectB);
  const DebrisPairRecord& last = vecPairs.back();
  // Removing index 1 of 4 points the key of record 3 at 1, erases the old key, then copies and
  // pops. Redirecting before erasing matters when uIndex is itself the last: both keys are equal,
  // and the opposite order would put the removed pair back into the map.
  map[pairKey(last.pObjectA, last.pObjectB)] = uIndex;
  map.erase(uKey);
  vecPairs[uIndex] = vecPairs.back();
  vecPairs.pop_back();
}

void DebrisPairCache::removeStalePairs(bool bForceAll) {
  for (auto* pVec : {&m_vecDebrisWorldPairs, &m_vecInternalPairs}) {
    PairMap& map = pVec == &m_vecDebrisWorldPairs ? m_mapToDebrisWorldPairs : m_mapToInternalPairs;
    // Walking backwards means the record swapped into slot i has already been checked.
    for (size_t i = pVec->size(); i-- > 0;) {
      // At tick 7 a record stamped 7 stays and one stamped 6 goes.
      if (bForceAll || (*pVec)[i].iLastTick < static_cast<int32_t>(m_uCurrentTick)) removeAt(*pVec, map, i);
    }
  }
  if (bForceAll) {
    RW_ASSERT(!bForceAll || m_vecDebrisWorldPairs.empty());
    RW_ASSERT(!bForceAll || m_mapToInternalPairs.empty());
  }
}

void DebrisPairCache::removePairsOfObject(const btCollisionObject* pMoving) {
  for (size_t i = m_vecDebrisWorldPairs.size(); i-- > 0;) {
    if (m_vecDebrisWorldPairs[i].pObjectA == pMoving)
      removeAt(m_vecDebrisWorldPairs, m_mapToDebrisWorldPairs, i);
  }
}

void DebrisPairCache::removePairsOfWorldObject(const btCollisionObject* pWorld) {
  for (size_t i = m_vecDebrisWorldPairs.size(); i-- > 0;) {
    if (m_vecDebrisWorldPairs[i].pObjectB == pWorld)
      removeAt(m_vecDebrisWorldPairs, m_mapToDebrisWorldPairs, i);
  }
}

// Reads records whatever their stamp, so pairs not refreshed this tick still contribute until the
// stale sweep removes them.
void DebrisPairCache::getAllContactManifolds(btManifoldArray& manifolds) const {
  for (const auto& record : m_vecDebrisWorldPairs) {
    if (record.pAlgorithm) record.pAlgorithm->getAllContactManifolds(manifolds);
  }
  for (const auto& record : m_vecInternalPairs) {
    if (record.pAlgorithm) record.pAlgorithm->getAllContactManifolds(manifolds);
  }
}

bool DebrisPairCache::hasPair(const btCollisionObject* pA, const btCollisionObject* pB) const {
  const uint64_t uKey = pairKey(pA, pB);
  return m_mapToDebrisWorldPairs.count(uKey) || m_mapToInternalPairs.count(uKey);
}

// Equal sizes plus each record's key leading back to its own index rule out leftover map entries
// as well as wrong indices.
bool DebrisPairCache::isConsistent() const {
  auto check = [](const std::vector<DebrisPairRecord>& vec, const PairMap& map) {
    if (vec.size() != map.size()) return false;
    for (size_t i = 0; i < vec.size(); ++i) {
      auto it = map.find(pairKey(vec[i].pObjectA, vec[i].pObjectB));
      if (it == map.end() || it->second != i) return false;
    }
    return true;
  };
  return check(m_vecDebrisWorldPairs, m_mapToDebrisWorldPairs) &&
         check(m_vecInternalPairs, m_mapToInternalPairs);
}

bool DebrisContactTestCallback::process(const btBroadphaseProxy* pProxy) {
  const auto* pWorldObject = static_cast<const btCollisionObject*>(pProxy->m_clientObject);
  if (pWorldObject == m_pDebrisObject) {
    RW_ASSERT_TEXT("pWorldObject != m_pDebrisObject");
    return true;
  }
  if (!pWorldObject->getUserPointer()) RW_ASSERT_TEXT("pWorldObject->getUserPointer()");
  // Both directions must agree. With debris group 4 and mask 6, a world object of group 2 and mask
  // 1 passes the first test (2 & 6) but fails the second (1 & 4), and is skipped.
  if ((pProxy->m_collisionFilterGroup & m_iMask) == 0 || (pProxy->m_collisionFilterMask & m_iGroup) == 0)
    return true;
  const PhysicsProxy* pPhysicsProxy = PhysicsProxy::fromObject(pWorldObject);
  if (pPhysicsProxy && pPhysicsProxy->getType() == PhysicsProxyType::AreaTrigger) {
    RW_ASSERT_TEXT("pPhysicsProxy->getType() != PhysicsProxyType::AreaTrigger");
    return true;
  }
  m_pPairCache->collideWithWorldObject(m_pDebrisObject, pWorldObject, *m_pDispatchInfo, m_pManifoldArray);
  return true;
}
