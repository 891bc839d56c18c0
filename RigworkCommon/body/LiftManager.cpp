/*
 * Keeps the game's lifts in one map by id and drives them from two entry points. tick puts missing
 * proxies into their world's physics, applies level requests and queues lifts on the host, and
 * removes the lifts that want destruction, while prePhysicsTick moves the lifts of one world.
 * Lifts enter through addLift, directly or by way of createLift, and there also pick up the bodies
 * that awaitLift has parked. Physics and the client side are reached through the std::function
 * members, which are tested before each use, so the registry also works with none installed.
 */
#include "body/LiftManager.h"

#include "body/Lift.h"
#include "body/RigidBody.h"
#include "core/Assert.h"
#include "core/net/SharedCore.h"
#include "network/NetObjManager.h"
#include "network/UniqueIdProvider.h"

#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <cmath>
#include <vector>

namespace {
// The unique-id kind of lift ids.
constexpr uint32_t kLiftIdKind = 4;
} // namespace

LiftManager* g_rigworkLiftManager = nullptr;

LiftManager::LiftManager() {
  // One registry at a time: the destructor clears the pointer, and only then can another be
  // constructed.
  RW_ASSERT(g_rigworkLiftManager == nullptr);
  g_rigworkLiftManager = this;
}

LiftManager::~LiftManager() {
  RW_ASSERT(g_rigworkLiftManager == this);
  g_rigworkLiftManager = nullptr;
}

std::shared_ptr<Lift> LiftManager::createLift(uint64_t uOwner, uint16_t uWorldId, const Vec3& position,
                                              int32_t iLevel) {
  if (!SharedCore::isServer() || !g_rigworkUniqueIdProvider) {
    RW_ASSERT_TEXT("0 && \"Create Lift on client :o\"");
    return nullptr;
  }
  // A lift that cannot be allocated, or whose physics cannot, is not made (the allocator logged it).
  std::shared_ptr<Lift> pLift = NetObj::allocate<Lift>(
      __FILE__, __LINE__, uint32_t(g_rigworkUniqueIdProvider->getNextId(kLiftIdKind)), uWorldId, uOwner);
  if (!pLift || !pLift->createPhysics()) return nullptr;
  // Truncation, not rounding down: (2.9, -2.9, 0.5) gives the cells (2, -2, 0).
  pLift->place(Vec3i(int32_t(std::trunc(position.x)), int32_t(std::trunc(position.y)),
                     int32_t(std::trunc(position.z))),
               iLevel);
  // Registering comes last, so waiting bodies and m_fnLiftAdded meet a lift that already has its
  // physics and its place.
  if (!addLift(pLift)) return nullptr;
  return pLift;
}

bool LiftManager::addLift(const std::shared_ptr<Lift>& pLift) {
  if (!pLift) return false;
  if (m_worldLiftMap.count(pLift->getId())) {
    RW_ASSERT_TEXT("it == m_worldLiftMap.end()");
    return false;
  }
  m_worldLiftMap.emplace(pLift->getId(), pLift);
  const auto range = m_mapAwaitingBodies.equal_range(pLift->getId());
  for (auto it = range.first; it != range.second; ++it) {
    // The waiting list holds weak pointers, so waiting does not keep a body alive.
    const std::shared_ptr<RigidBody> pBody = it->second.lock();
    // Still free since (0): a later state naming another lift or none has made its own choice.
    if (!pBody || pBody->m_iLiftId != 0 || pBody->wantsDestroyOrUnload()) continue;
    pBody->m_iLiftId = int32_t(pLift->getId());
    pLift->adoptBody(pBody);
  }
  // The whole range goes, skipped bodies included: an entry gets one chance to join.
  m_mapAwaitingBodies.erase(range.first, range.second);
  if (m_fnLiftAdded) m_fnLiftAdded(pLift);
  return true;
}

void LiftManager::awaitLift(uint32_t uLiftId, const std::shared_ptr<RigidBody>& pBody) {
  if (pBody) m_mapAwaitingBodies.emplace(uLiftId, pBody);
}

void LiftManager::destroyAll() {
  // Lifts are only flagged here and stay in the map, which keeps this loop's iterators valid; a
  // later tick removes them.
  for (const auto& [uId, pLift] : m_worldLiftMap) {
    if (!pLift) continue;
    pLift->releaseBodies();
    if (!pLift->wantsDestroyOrUnload()) pLift->setWantsDestroy();
  }
}

bool LiftManager::removeLift(const std::shared_ptr<Lift>& pLift) {
  if (!pLift) return false;
  if (m_fnLiftRemoved) {
    // Compared by pointer as well as id, so an unregistered lift that shares an id does not
    // trigger the callback for the registered one.
    auto itRegistered = m_worldLiftMap.find(pLift->getId());
    if (itRegistered != m_worldLiftMap.end() && itRegistered->second == pLift) m_fnLiftRemoved(pLift);
  }
  const uint16_t uWorldId = pLift->getWorldId();
  // These lambdas refer to locals of this call and must not be kept beyond destroyPhysics. They
  // stay empty when the matching hook is not installed.
  Lift::WakeFn fnWake;
  if (m_fnWakeBodiesTouching)
    fnWake = [&](btCollisionObject* pProbe) { m_fnWakeBodiesTouching(uWorldId, pProbe); };
  Lift::RemoveProxyFn fnRemove;
  if (m_fnRemoveProxyFromWorld)
    fnRemove = [&](LiftPhysicsProxy* pProxy) { m_fnRemoveProxyFromWorld(uWorldId, pProxy); };
  pLift->destroyPhysics(fnWake, fnRemove);
  auto it = m_worldLiftMap.find(pLift->getId());
  if (it == m_worldLiftMap.end() || it->second != pLift) {
    RW_ASSERT_TEXT("bRemoved");
    return false;
  }
  m_worldLiftMap.erase(it);
  return true;
}

std::shared_ptr<Lift> LiftManager::getLift(uint32_t uId) const {
  auto it = m_worldLiftMap.find(uId);
  if (it == m_worldLiftMap.end() || it->second->wantsDestruction()) return nullptr;
  return it->second;
}

std::shared_ptr<Lift> LiftManager::getLiftByOwner(uint64_t uOwner) const {
  // A linear search in the map's order, which is unspecified when an owner has several lifts.
  for (const auto& [uId, pLift] : m_worldLiftMap)
    if (pLift->getOwner() == uOwner) return pLift;
  return nullptr;
}

void LiftManager::tick() {
  // Removal waits until the loop is over, because removeLift erases from the map being iterated.
  std::vector<std::shared_ptr<Lift>> vecRemoved;
  const bool bServer = SharedCore::isServer();
  for (const auto& [uId, pLift] : m_worldLiftMap) {
    // Tested again each tick, so a proxy whose world had no physics yet is offered until it is in.
    if (m_fnAddProxyToWorld) {
      for (LiftPhysicsProxy* pProxy : {pLift->getBaseProxy().get(), pLift->getPlatformProxy().get()})
        if (pProxy && pProxy->m_pDynamicsWorldRigidBody && !pProxy->m_pDynamicsWorldRigidBody->isInWorld())
          m_fnAddProxyToWorld(pLift->getWorldId(), pProxy);
    }
    pLift->dropDestroyedBodies();
    if (pLift->wantsDestruction()) {
      vecRemoved.push_back(pLift);
    } else if (bServer) {
      pLift->applyLevelRequest();
    }
    // Lifts collected for removal are queued too, before removeLift forgets them.
    if (bServer) g_rigworkNetObjManager->queueForEveryUser(pLift);
  }
  for (const std::shared_ptr<Lift>& pLift : vecRemoved)
    removeLift(pLift);
}

void LiftManager::prePhysicsTick(uint16_t uWorldId) {
  for (const auto& [uId, pLift] : m_worldLiftMap)
    if (pLift->getWorldId() == uWorldId && !pLift->wantsDestruction())
      pLift->update(
          [&](btCollisionObject* pProbe) {
            if (m_fnWakeBodiesTouching) m_fnWakeBodiesTouching(uWorldId, pProbe);
          },
          [&](btCollisionObject* pObject, int iWorld) {
            if (m_fnRefreshBounds) m_fnRefreshBounds(uWorldId, pObject, iWorld);
          });
}
