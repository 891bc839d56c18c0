#include "body/AreaTriggerManager.h"

#include "body/AreaTrigger.h"
#include "body/BodyHooks.h"
#include "body/BodyPhysicsProxy.h"
#include "core/Assert.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionShapes/btCollisionShape.h>

AreaTriggerManager* g_rigworkAreaTriggerManager = nullptr;

AreaTriggerManager::AreaTriggerManager() {
  RW_ASSERT(g_rigworkAreaTriggerManager == nullptr);
  g_rigworkAreaTriggerManager = this;
}

AreaTriggerManager::~AreaTriggerManager() {
  RW_ASSERT(g_rigworkAreaTriggerManager == this);
  if (g_rigworkAreaTriggerManager == this) g_rigworkAreaTriggerManager = nullptr;
}

AreaTrigger* AreaTriggerManager::createBox(uint16_t u16WorldId, const Vec3& size, const Vec3& position,
                                           const Quat& rotation, int32_t iFilter, int32_t iHostId,
                                           bool bWater) {
  auto pTrigger =
      std::make_unique<AreaTrigger>(++m_uLastId, u16WorldId, size * 0.5f, position, iFilter, true, bWater);
  pTrigger->m_rotation = rotation;
  pTrigger->m_iHostId = iHostId;
  pTrigger->m_bWater = bWater;
  btTransform frame = pTrigger->getGhostObject()->getWorldTransform();
  frame.setRotation(btQuaternion(rotation.x, rotation.y, rotation.z, rotation.w));
  pTrigger->getGhostObject()->setWorldTransform(frame);
  AreaTrigger* pResult = pTrigger.get();
  m_mapTriggers[u16WorldId].push_back(std::move(pTrigger));
  return pResult;
}

std::vector<AreaTrigger*> AreaTriggerManager::getTriggers(uint16_t u16WorldId) const {
  std::vector<AreaTrigger*> vecOut;
  auto it = m_mapTriggers.find(u16WorldId);
  if (it != m_mapTriggers.end()) {
    for (const auto& pTrigger : it->second)
      vecOut.push_back(pTrigger.get());
  }
  return vecOut;
}

size_t AreaTriggerManager::getTriggerCount() const {
  size_t uCount = 0;
  for (const auto& [uWorld, vec] : m_mapTriggers)
    uCount += vec.size();
  return uCount;
}

AreaTrigger* AreaTriggerManager::findAreaTrigger(uint32_t uId) const {
  for (const auto& [uWorldId, vecTriggers] : m_mapTriggers) {
    for (const auto& pTrigger : vecTriggers) {
      if (pTrigger->getId() == uId) return pTrigger.get();
    }
  }
  return nullptr;
}

void AreaTriggerManager::detectContents(uint16_t u16WorldId, btCollisionWorld& world) {
  auto it = m_mapTriggers.find(u16WorldId);
  if (it == m_mapTriggers.end()) return;
  for (const auto& pTrigger : it->second)
    if (pTrigger->getGhostObject()->getBroadphaseHandle()) pTrigger->detectContents(world);
}

void AreaTriggerManager::dispatchCallbacks() {
  for (const auto& [uWorldId, vecTriggers] : m_mapTriggers)
    for (const auto& pTrigger : vecTriggers)
      pTrigger->dispatchCallbacks(m_fnSink);
}

void AreaTriggerManager::applyWaterForces(uint16_t u16WorldId, const WaterImpulseSink& fnImpulse) {
  auto it = m_mapTriggers.find(u16WorldId);
  if (it == m_mapTriggers.end()) return;
  std::set<int32_t> setProcessed;
  for (const auto& pTrigger : it->second)
    if (pTrigger->m_bWater) applyWaterForces(*pTrigger, setProcessed, fnImpulse);
}

void AreaTriggerManager::applyWaterForces(AreaTrigger& trigger, std::set<int32_t>& setProcessed,
                                          const WaterImpulseSink& fnImpulse) {
  const auto fnShapes = getBodyHooks().fnWaterShapes;
  if (!fnShapes || !fnImpulse) return;
  btVector3 mi, mx;
  const btCollisionObject* pGhost = trigger.getGhostObject();
  pGhost->getCollisionShape()->getAabb(pGhost->getWorldTransform(), mi, mx);
  const float fSurface = float(mx.z());
  std::vector<WaterShape> vecShapes;
  for (const AreaTriggerContent& content : trigger.getContents()) {
    if (content.first != uint8_t(PhysicsProxyType::Body) || !setProcessed.insert(content.second).second)
      continue;
    vecShapes.clear();
    const BodyPhysicsProxy* pProxy = nullptr;
    if (!fnShapes(content.second, vecShapes, pProxy) || !pProxy || !pProxy->m_pTickRaycastCollisionObject)
      continue;
    const btTransform& tick = pProxy->m_pTickRaycastCollisionObject->getWorldTransform();
    for (const WaterShape& shape : vecShapes) {
      // The children's frames are in the body's frame; the tick object holds the centre of mass.
      WaterShape inCentre = shape;
      inCentre.local = pProxy->m_localFrame * shape.local;
      const WaterForce force = computeWaterForce(inCentre, fSurface, tick, pProxy->m_tickLinearVelocity,
                                                 pProxy->m_tickAngularVelocity);
      if (force.bApply) fnImpulse(content.second, force, shape.local);
    }
  }
}
