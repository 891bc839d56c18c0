/*
 * Keeps the area triggers of each world and moves them between three states: listed but outside
 * the physics, in the physics, and leaving it. Creation and destruction mostly record an id in a
 * pending set; updateWorld later acts on those sets through the caller's add and remove functions.
 * Detection then fills each trigger's pending contents, and dispatchCallbacks hands the changes to
 * the script sink. In parallel, run walks the same world lists to push bodies in water, so changes
 * asked for in the logic task are held back until joinPendingTriggers.
 */
#include "body/AreaTriggerManager.h"

#include "body/AreaTrigger.h"
#include "body/BodyHooks.h"
#include "body/BodyPhysicsProxy.h"
#include "core/Assert.h"
#include "core/FrameGlobals.h"
#include "core/Log.h"
#include "core/memory/MemoryManager.h"
#include "core/task/ThreadContext.h"

#include <algorithm>

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <LinearMath/btTransform.h>

// Set and cleared by the manager itself: null before one is constructed and after it is destroyed.
AreaTriggerManager* g_rigworkAreaTriggerManager = nullptr;

AreaTriggerManager::AreaTriggerManager() {
  RW_ASSERT(g_rigworkAreaTriggerManager == nullptr);
  g_rigworkAreaTriggerManager = this;
}

AreaTriggerManager::~AreaTriggerManager() {
  RW_ASSERT(g_rigworkAreaTriggerManager == this);
  if (g_rigworkAreaTriggerManager == this) g_rigworkAreaTriggerManager = nullptr;
}

// The trigger is built from half extents, so the full size is halved here: a size of (4, 2, 6)
// becomes (2, 1, 3). The id counter is raised before use, so the first id given is 1.
AreaTrigger* AreaTriggerManager::createBox(uint16_t u16WorldId, const Vec3& size, const Vec3& position,
                                           const Quat& rotation, int32_t iFilter, int32_t iHostId,
                                           bool bWater) {
  return addTrigger(std::unique_ptr<AreaTrigger>(RW_NEW(AreaTrigger, ++m_uLastId, u16WorldId, size * 0.5f,
                                                        position, iFilter, true, bWater)),
                    rotation, iHostId);
}

AreaTrigger* AreaTriggerManager::createSphere(uint16_t u16WorldId, float fRadius, const Vec3& position,
                                              const Quat& rotation, int32_t iFilter, int32_t iHostId,
                                              bool bWater) {
  // The radius goes in unhalved, unlike a box's size, because a sphere trigger reads its radius
  // from the x of the half extents.
  return addTrigger(
      std::unique_ptr<AreaTrigger>(RW_NEW(AreaTrigger, ++m_uLastId, u16WorldId, Vec3(fRadius), position,
                                          iFilter, true, bWater, AreaTriggerShapeKind::Sphere)),
      rotation, iHostId);
}

// Completes a new trigger and chooses its list. Its id waits in m_setPendingAdd whether or not the
// world exists, so a sleeper needs no other mark for updateWorld to take it in later.
AreaTrigger* AreaTriggerManager::addTrigger(std::unique_ptr<AreaTrigger> pTrigger, const Quat& rotation,
                                            int32_t iHostId) {
  if (!pTrigger) return nullptr; // reported by the allocator
  pTrigger->m_rotation = rotation;
  pTrigger->m_iHostId = iHostId;
  btTransform frame = pTrigger->getGhostObject()->getWorldTransform();
  // btQuaternion takes w last, while Quat is written with w first.
  frame.setRotation(btQuaternion(rotation.x, rotation.y, rotation.z, rotation.w));
  pTrigger->getGhostObject()->setWorldTransform(frame);
  // Taken before the moves below empty pTrigger. The lists hold unique_ptrs, so this address stays
  // good when a vector grows or the trigger changes lists.
  AreaTrigger* pResult = pTrigger.get();
  m_setPendingAdd.insert(pResult->getId());
  if (!hasWorld(pResult->getWorldId()))
    RW_LOG_COLOUR(8, UTILS::LogFlag::World, "AreaTrigger world ", pResult->getWorldId(),
                  " does not exist. Area trigger created as sleeper.");
  // Growing a world's vector here could reallocate it while the manager's task iterates over it.
  if (inLogicTask())
    m_vecJoining.push_back(std::move(pTrigger));
  else
    m_mapTriggers[pResult->getWorldId()].push_back(std::move(pTrigger));
  return pResult;
}

// The context is that of the calling thread, so the same call can answer differently on two
// threads.
bool AreaTriggerManager::inLogicTask() {
  return tls_threadContext == ThreadContext::Logic || tls_threadContext == ThreadContext::LogicSync;
}

void AreaTriggerManager::joinPendingTriggers() {
  std::vector<std::unique_ptr<AreaTrigger>> vecJoining;
  vecJoining.swap(m_vecJoining);
  for (std::unique_ptr<AreaTrigger>& pTrigger : vecJoining) {
    const uint16_t u16WorldId = pTrigger->getWorldId();
    m_mapTriggers[u16WorldId].push_back(std::move(pTrigger));
  }
  // Clearing the pending removal matters as much as deleting the trigger: these never entered the
  // physics, so updateWorld must not find them and pass them to fnRemove.
  for (uint32_t uId : m_setDropped) {
    m_setPendingAdd.erase(uId);
    m_setPendingRemoval.erase(uId);
    for (auto& [uWorldId, vecTriggers] : m_mapTriggers)
      std::erase_if(vecTriggers, [uId](const std::unique_ptr<AreaTrigger>& p) { return p->getId() == uId; });
  }
  m_setDropped.clear();
}

// How the trigger goes depends on how far it got: still joining, it is deleted at once; listed but
// not in the physics, it is deleted now or, in the logic task, at the join; in the physics, it is
// only marked for the next updateWorld. A trigger sleeping after removeWorld counts as not in the
// physics.
bool AreaTriggerManager::destroyAreaTrigger(uint32_t uId) {
  const auto isIt = [uId](const std::unique_ptr<AreaTrigger>& p) { return p->getId() == uId; };
  // One still waiting to join is in no list the manager's task walks: it goes at once.
  if (auto it = std::find_if(m_vecJoining.begin(), m_vecJoining.end(), isIt); it != m_vecJoining.end()) {
    m_setPendingAdd.erase(uId);
    m_vecJoining.erase(it);
    return true;
  }
  for (auto& [uWorldId, vecTriggers] : m_mapTriggers) {
    auto it = std::find_if(vecTriggers.begin(), vecTriggers.end(), isIt);
    if (it == vecTriggers.end()) continue;
    if (m_setDropped.count(uId)) {
      RW_ASSERT_TEXT("itr == worldInstance.m_vecAreaTriggersToBeRemoved.end()");
      return true;
    }
    if (m_setPendingAdd.count(uId) && inLogicTask()) {
      // Never in the physics, but listed where the manager's task walks: it goes at the join, and
      // is pending removal until then.
      m_setDropped.insert(uId);
      m_setPendingAdd.erase(uId);
      m_setPendingRemoval.insert(uId);
      return true;
    }
    if (m_setPendingAdd.erase(uId)) {
      // Never in the physics: it can go now.
      vecTriggers.erase(it);
      return true;
    }
    // insert reports false when the id was already there, which means a second request for the
    // same trigger.
    if (!m_setPendingRemoval.insert(uId).second)
      RW_ASSERT_TEXT("itr == worldInstance.m_vecAreaTriggersToBeRemoved.end()");
    return true;
  }
  RW_LOG_ERROR("Could not remove area trigger ", uId, ". Does not exist!");
  return false;
}

// Sleeping triggers need no work here, as their ids are still in m_setPendingAdd for the first
// updateWorld to use.
void AreaTriggerManager::addWorld(uint16_t u16WorldId) {
  if (!m_setWorlds.insert(u16WorldId).second) {
    RW_ASSERT_TEXT("Create the same world twice?");
    return;
  }
  RW_LOG(UTILS::LogFlag::World, "Added world ", u16WorldId, " to AreaTriggerManager");
}

void AreaTriggerManager::removeWorld(uint16_t u16WorldId, const PhysicsFn& fnRemove) {
  if (!m_setWorlds.erase(u16WorldId)) return;
  // Must come before the loop: a trigger dropped in the logic task is pending removal but not
  // pending add, so the loop would hand it to fnRemove although it never was in the physics.
  joinPendingTriggers();
  auto it = m_mapTriggers.find(u16WorldId);
  if (it != m_mapTriggers.end()) {
    for (auto itTrigger = it->second.begin(); itTrigger != it->second.end();) {
      const uint32_t uId = (*itTrigger)->getId();
      // Never in the physics, or leaving anyway: a removal waiting for the update is done now.
      if (m_setPendingAdd.count(uId)) {
        ++itTrigger;
        continue;
      }
      if (fnRemove) fnRemove(itTrigger->get());
      if (m_setPendingRemoval.erase(uId)) {
        itTrigger = it->second.erase(itTrigger);
        continue;
      }
      // Back to pending add, so that the trigger sleeps and enters the physics again if the world
      // is added once more.
      m_setPendingAdd.insert(uId);
      ++itTrigger;
    }
  }
  RW_LOG(UTILS::LogFlag::World, "Removed world ", u16WorldId, " from AreaTriggerManager");
}

bool AreaTriggerManager::isSleeper(uint32_t uId) const {
  const AreaTrigger* pTrigger = findAreaTrigger(uId);
  return pTrigger && !hasWorld(pTrigger->getWorldId());
}

// Works in a fixed order: join, find triggers whose host is gone, remove, then add. The host check
// precedes the removal so that those triggers leave in this same update.
void AreaTriggerManager::updateWorld(uint16_t u16WorldId, const PhysicsFn& fnAdd, const PhysicsFn& fnRemove) {
  if (!hasWorld(u16WorldId)) {
    RW_LOG_COLOUR(UTILS::LogColour::Error, UTILS::LogFlag::Error | UTILS::LogFlag::World,
                  UTILS::sourcePrefix(__FILE__, __LINE__), " World ", u16WorldId, " does not exist");
    return;
  }
  joinPendingTriggers();
  auto it = m_mapTriggers.find(u16WorldId);
  if (it == m_mapTriggers.end()) return;
  std::vector<std::unique_ptr<AreaTrigger>>& vecTriggers = it->second;
  // A trigger whose part's controller went goes with it.
  if (const auto fnHost = getBodyHooks().fnTriggerHost) {
    for (auto itTrigger = vecTriggers.begin(); itTrigger != vecTriggers.end();) {
      AreaTrigger& trigger = **itTrigger;
      // Only the hook's answer matters here; these three just receive its outputs.
      btTransform part;
      int32_t iBodyId = -1;
      bool bMoving = false;
      if (trigger.m_iHostId == -1 ||
          fnHost(uint32_t(trigger.m_iHostId), part, iBodyId, bMoving) != BodyHooks::TriggerHost::Gone) {
        ++itTrigger;
        continue;
      }
      if (m_setPendingAdd.erase(trigger.getId())) {
        itTrigger = vecTriggers.erase(itTrigger);
        continue;
      }
      m_setPendingRemoval.insert(trigger.getId());
      ++itTrigger;
    }
  }
  // Ids of other worlds stay in the set until their own world's update.
  for (auto itTrigger = vecTriggers.begin(); itTrigger != vecTriggers.end();) {
    if (!m_setPendingRemoval.erase((*itTrigger)->getId())) {
      ++itTrigger;
      continue;
    }
    if (fnRemove) fnRemove(itTrigger->get());
    itTrigger = vecTriggers.erase(itTrigger);
  }
  for (const std::unique_ptr<AreaTrigger>& pTrigger : vecTriggers) {
    if (!m_setPendingAdd.erase(pTrigger->getId())) continue;
    // Set even if nothing changed, so a trigger returning from sleep is also placed before it
    // enters the physics.
    pTrigger->m_bTransformChanged = true;
    pTrigger->updateTransform();
    if (fnAdd) fnAdd(pTrigger.get());
  }
}

// The vector is a copy but the pointers are not owned: they last only until the trigger is
// deleted, for instance by updateWorld.
std::vector<AreaTrigger*> AreaTriggerManager::getTriggers(uint16_t u16WorldId) const {
  std::vector<AreaTrigger*> vecOut;
  auto it = m_mapTriggers.find(u16WorldId);
  if (it != m_mapTriggers.end()) {
    for (const auto& pTrigger : it->second)
      vecOut.push_back(pTrigger.get());
  }
  return vecOut;
}

// Includes sleepers, joining triggers and those still waiting for removal.
size_t AreaTriggerManager::getTriggerCount() const {
  size_t uCount = m_vecJoining.size();
  for (const auto& [uWorld, vec] : m_mapTriggers)
    uCount += vec.size();
  return uCount;
}

AreaTrigger* AreaTriggerManager::findAreaTrigger(uint32_t uId, bool bSkipPendingRemoval) const {
  if (bSkipPendingRemoval && m_setPendingRemoval.count(uId)) return nullptr;
  for (const auto& pTrigger : m_vecJoining)
    if (pTrigger->getId() == uId) return pTrigger.get();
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
  // Bullet gives an object a broadphase handle when it enters a collision world, so new and
  // sleeping triggers are skipped.
  for (const auto& pTrigger : it->second)
    if (pTrigger->getGhostObject()->getBroadphaseHandle()) pTrigger->detectContents(world);
}

void AreaTriggerManager::dispatchCallbacks() {
  for (const auto& [uWorldId, vecTriggers] : m_mapTriggers) {
    if (!hasWorld(uWorldId)) continue; // sleepers hold nothing
    for (const auto& pTrigger : vecTriggers) {
      // Also skips a trigger that a callback earlier in this loop has destroyed from the logic
      // task.
      if (m_setPendingRemoval.count(pTrigger->getId())) continue;
      pTrigger->updateTransform();
      pTrigger->dispatchCallbacks(m_fnSink);
    }
  }
}

void AreaTriggerManager::setWorldImpulseSink(uint16_t u16WorldId, WaterImpulseSink fnImpulse) {
  m_mapImpulseSinks[u16WorldId] = std::move(fnImpulse);
}

void AreaTriggerManager::run(float /*fFrameTime*/) {
  ThreadContextScope context(ThreadContext::Trigger);
  // With 2 ticks: first pass, event set, wait for the step, event reset, second pass. With 0 ticks
  // nothing runs, and with 1 neither event is touched.
  const uint32_t uTicks = g_uTickCount;
  for (uint32_t i = 0; i < uTicks; ++i) {
    for (const auto& [uWorldId, fnImpulse] : m_mapImpulseSinks)
      applyWaterForces(uWorldId, fnImpulse);
    if (i == 0 && uTicks > 1) {
      m_taskEvent.set();
      if (m_pStepEvent && m_pStepEvent->wait(kStepWaitMs) != 0) {
        // The game may not have reached its wait for this pass yet (it waits for the first tick's
        // physics before it): the event stays set, or it would wait for a pass that is over, and
        // the frame's sync takes it back (resetTaskEvent).
        RW_LOG_ERROR(
            "The first physics tick of the frame was not over in time; the second water pass goes on");
        continue;
      }
      m_taskEvent.reset();
    }
  }
}

void AreaTriggerManager::applyWaterForces(uint16_t u16WorldId, const WaterImpulseSink& fnImpulse) {
  auto it = m_mapTriggers.find(u16WorldId);
  if (it == m_mapTriggers.end()) return;
  // Shared by the world's triggers for one pass, so a body standing in two overlapping water
  // triggers is pushed once.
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
  // The surface is the top of the world box: a level box 4 high centred at z = 10 has it at 12.
  // For a tilted box it is the height of the highest corner.
  const float fSurface = float(mx.z());
  std::vector<WaterShape> vecShapes;
  for (const AreaTriggerContent& content : trigger.getContents()) {
    // The kind is tested first, so a character with id 5 does not use up body 5. A body is marked
    // before its shapes are looked up, so if that lookup fails, later triggers in the pass skip it
    // too.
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
      // The right-hand transform applies first: child to body frame, then body frame to centre of
      // mass. The sink below still gets the unshifted shape.local.
      inCentre.local = pProxy->m_localOffset * shape.local;
      const WaterForce force = computeWaterForce(inCentre, fSurface, tick, pProxy->m_tickLinearVelocity,
                                                 pProxy->m_tickAngularVelocity);
      if (force.bApply) fnImpulse(content.second, force, shape.local);
    }
  }
}
