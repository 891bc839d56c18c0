#include "body/AreaTrigger.h"

#include "core/Assert.h"

#include <BulletCollision/BroadphaseCollision/btCollisionAlgorithm.h>
#include <BulletCollision/BroadphaseCollision/btDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <algorithm>
#include <iterator>

namespace {
btCollisionObject* newCopy(btCollisionShape* pShape, const btTransform& frame, void* pUser) {
  auto* pObject = new btCollisionObject();
  pObject->setCollisionShape(pShape);
  pObject->setWorldTransform(frame);
  pObject->setUserPointer(pUser);
  pObject->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE);
  return pObject;
}
} // namespace

AreaTrigger::AreaTrigger(uint32_t uId, uint16_t uWorldId, const Vec3& halfExtents, const Vec3& position,
                         int32_t iMask, bool bWithProxy, bool bWater)
    : m_position(position), m_bWater(bWater), m_uId(uId), m_u16WorldId(uWorldId), m_iMask(iMask) {
  m_pShape = std::make_unique<btBoxShape>(btVector3(halfExtents.x, halfExtents.y, halfExtents.z));
  btTransform frame = btTransform::getIdentity();
  frame.setOrigin(btVector3(position.x, position.y, position.z));
  m_pGhostObject = new btPairCachingGhostObject();
  m_pGhostObject->setCollisionShape(m_pShape.get());
  m_pGhostObject->setWorldTransform(frame);
  m_pGhostObject->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE);
  if (bWithProxy) {
    m_pProxy = bWater ? std::make_unique<WaterAreaTriggerProxy>() : std::make_unique<AreaTriggerProxy>();
    m_pProxy->m_uWorldId = uWorldId;
    m_pProxy->m_iObjectId = static_cast<int32_t>(uId);
    m_pProxy->m_pTickRaycastCollisionObject = newCopy(m_pShape.get(), frame, m_pProxy.get());
    m_pProxy->m_pInterpolatedRaycastCollisionObject = newCopy(m_pShape.get(), frame, m_pProxy.get());
    m_pGhostObject->setUserPointer(m_pProxy.get());
  } else {
    m_pGhostObject->setUserPointer(nullptr);
  }
}

AreaTrigger::~AreaTrigger() {
  m_pProxy.reset();
  delete m_pGhostObject;
}

bool AreaTrigger::onProjectile(const ProjectileTriggerContact& contact) const {
  return m_onProjectile ? m_onProjectile(contact) : false;
}

void AreaTrigger::detectContents(btCollisionWorld& world) {
  btDispatcher* pDispatcher = world.getDispatcher();
  btHashedOverlappingPairCache* pCache = m_pGhostObject->getOverlappingPairCache();
  pDispatcher->dispatchAllCollisionPairs(pCache, world.getDispatchInfo(), pDispatcher);
  std::set<AreaTriggerContent> setFresh;
  bool bTerrain = false;
  btManifoldArray arrManifolds;
  btBroadphasePairArray& arrPairs = pCache->getOverlappingPairArray();
  for (int i = 0; i < arrPairs.size(); ++i) {
    const btBroadphasePair& pair = arrPairs[i];
    auto* pObject0 = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    auto* pObject1 = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    const btCollisionObject* pOther = pObject0 == m_pGhostObject ? pObject1 : pObject0;
    const PhysicsProxy* pProxy = PhysicsProxy::fromObject(pOther);
    if (!pProxy) continue;
    const PhysicsProxyType eType = pProxy->getType();
    if (eType == PhysicsProxyType::AreaTrigger && m_bWater &&
        static_cast<const AreaTriggerProxy*>(pProxy)->isWater())
      continue;
    if (!pair.m_algorithm) continue;
    arrManifolds.resize(0);
    pair.m_algorithm->getAllContactManifolds(arrManifolds);
    bool bPenetrating = false;
    for (int m = 0; m < arrManifolds.size() && !bPenetrating; ++m)
      for (int c = 0; c < arrManifolds[m]->getNumContacts() && !bPenetrating; ++c)
        bPenetrating = arrManifolds[m]->getContactPoint(c).getDistance() < 0.0f;
    if (!bPenetrating) continue;
    switch (eType) {
    case PhysicsProxyType::Body:
    case PhysicsProxyType::Lift:
    case PhysicsProxyType::Character:
    case PhysicsProxyType::Harvestable:
    case PhysicsProxyType::AreaTrigger:
      setFresh.emplace(uint8_t(eType), pProxy->m_iObjectId);
      break;
    case PhysicsProxyType::VoxelTerrain:
      bTerrain = true;
      break;
    default:
      break;
    }
  }
  m_setContentsPending = std::move(setFresh);
  m_bVoxelTerrainContactPending = bTerrain;
}

void AreaTrigger::dispatchCallbacks(CallbackSink fnCall) {
  const auto call = [&](AreaTriggerEvent eEvent, const std::vector<AreaTriggerBinding>& vecBindings,
                        const std::vector<AreaTriggerContent>& vecObjects) {
    if (vecBindings.empty() || vecObjects.empty() || !fnCall) return;
    for (const AreaTriggerBinding& binding : vecBindings)
      fnCall(*this, eEvent, binding, vecObjects);
  };
  std::vector<AreaTriggerContent> vecExit, vecStay, vecEnter;
  std::set_difference(m_setContents.begin(), m_setContents.end(), m_setContentsPending.begin(),
                      m_setContentsPending.end(), std::back_inserter(vecExit));
  std::set_intersection(m_setContents.begin(), m_setContents.end(), m_setContentsPending.begin(),
                        m_setContentsPending.end(), std::back_inserter(vecStay));
  std::set_difference(m_setContentsPending.begin(), m_setContentsPending.end(), m_setContents.begin(),
                      m_setContents.end(), std::back_inserter(vecEnter));
  call(AreaTriggerEvent::Exit, m_vecExitBindings, vecExit);
  call(AreaTriggerEvent::Stay, m_vecStayBindings, vecStay);
  call(AreaTriggerEvent::Enter, m_vecEnterBindings, vecEnter);
  m_setContents = std::move(m_setContentsPending);
  m_setContentsPending.clear();
  m_bVoxelTerrainContact = m_bVoxelTerrainContactPending;
  m_bVoxelTerrainContactPending = false;
}
