/*
 * Mirrors the shown world's bodies and joints into a btCollisionWorld owned elsewhere, and queues
 * controller settings and body ids for later handling. The mirror records own what the collision
 * world refers to by raw pointer, so an object leaves that world before its record goes. Body
 * copies are matched against the shown world on every updateTransforms(), while joint copies
 * change when the remove, add, update and clear calls come. tick() fills the settings queue that
 * writeNextControllerSettings() drains, and frameUpdate() empties the slots that queueBodyUpdate()
 * fills.
 */
#include "Boltvale/net/CreationManagerClient.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btCollisionShape.h>

#include "Boltvale/net/ClientHooks.h"
#include "body/BodyPhysicsProxy.h"
#include "body/Joint.h"
#include "body/JointPhysicsProxy.h"
#include "body/RigidBody.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/BitStream.h"
#include "core/memory/MemoryManager.h"
#include "creation/ChildShape.h"
#include "interactable/ControllerBase.h"
#include "network/RequestRecords.h"

CreationManagerClient* g_rigworkCreationManagerClient = nullptr;

CreationManagerClient::CreationManagerClient() {
  if (g_rigworkCreationManagerClient != nullptr) RW_ASSERT_TEXT("g_rigworkCreationManagerClient == nullptr");
  g_rigworkCreationManagerClient = this;
}

CreationManagerClient::~CreationManagerClient() {
  // The constructor lets a newer manager take over the pointer, so one that was replaced must not
  // clear it for its successor.
  if (g_rigworkCreationManagerClient == this) g_rigworkCreationManagerClient = nullptr;
  m_deqPendingControllerSettings.clear();
  // Done while the records still exist, because the collision world keeps raw pointers to their
  // objects.
  clearJointCollisions();
  clearBodyCollisions();
}

void CreationManagerClient::setVisibleWorld(const std::shared_ptr<World>& /*pWorld*/,
                                            const Vec3& /*position*/) {
  // Neither argument is read: the next updateBodyCollisions() asks shownWorldIdOrNone() which
  // world to mirror.
  clearJointCollisions();
  clearBodyCollisions();
}

void CreationManagerClient::updateTransforms() {
  CreationManager::updateTransforms();
  updateBodyCollisions();
}

void CreationManagerClient::removeBodyCollision(std::map<int32_t, BodyCollision>::iterator it) {
  // The object leaves the collision world before the erase releases its record; the caller's
  // iterator is invalid afterwards.
  if (m_pJointCollisionWorld) m_pJointCollisionWorld->removeCollisionObject(it->second.pObject.get());
  m_mapBodyCollisions.erase(it);
}

void CreationManagerClient::clearBodyCollisions() {
  while (!m_mapBodyCollisions.empty())
    removeBodyCollision(m_mapBodyCollisions.begin());
}

// The first pass makes or moves the copies and notes their ids, the second removes the copies
// whose id was not noted. A body that lost its drawn shape is skipped by the first pass, so its
// old copy goes in the second.
void CreationManagerClient::updateBodyCollisions() {
  const int16_t iVisible = shownWorldIdOrNone();
  // A negative id must be caught before the cast below, which would turn -1 into world 65535.
  if (!m_pJointCollisionWorld || iVisible < 0) {
    clearBodyCollisions();
    return;
  }
  std::set<int32_t> setShown;
  for (const std::shared_ptr<RigidBody>& pBody : getBodiesInWorld(uint16_t(iVisible))) {
    const int32_t iId = pBody->getBodyId();
    std::shared_ptr<BodyPhysicsProxy> pProxy = getBodyProxy(iId);
    const btCollisionObject* pDrawn = pProxy ? pProxy->m_pInterpolatedRaycastCollisionObject : nullptr;
    const btCollisionShape* pShape = pDrawn ? pDrawn->getCollisionShape() : nullptr;
    if (!pShape) continue;
    auto it = m_mapBodyCollisions.find(iId);
    // A rebuilt proxy or shape (blocks added or taken away) gets a fresh copy.
    if (it != m_mapBodyCollisions.end() && (it->second.pProxy != pProxy || it->second.pShape != pShape)) {
      removeBodyCollision(it);
      it = m_mapBodyCollisions.end();
    }
    if (it == m_mapBodyCollisions.end()) {
      BodyCollision record;
      record.pObject = MemoryManager::allocateShared<btCollisionObject>(__FILE__, __LINE__);
      if (!record.pObject) continue; // reported by the allocator
      record.pBody = pBody;
      record.pProxy = pProxy;
      record.pShape = pShape;
      // The shape is the body's own: the record holds the body and its proxy, its owners.
      record.pObject->setCollisionShape(const_cast<btCollisionShape*>(pShape));
      record.pObject->setUserPointer(pProxy.get());
      record.pObject->setUserIndex(pDrawn->getUserIndex());
      // Set before the object is added, because Bullet computes its first bounding box from this
      // transform.
      record.pObject->setWorldTransform(pDrawn->getWorldTransform());
      m_pJointCollisionWorld->addCollisionObject(record.pObject.get(), pProxy->getCollisionGroup(),
                                                 pProxy->getCollisionMask());
      it = m_mapBodyCollisions.emplace(iId, std::move(record)).first;
    }
    // The drawn frame of the shape: the body's drawn matrix (blended while a correction runs out)
    // back from the body frame to its centre of mass.
    it->second.pObject->setWorldTransform(pProxy->computeBodyWorldMatrix() * pProxy->m_localOffset.inverse());
    // Moving an object does not refresh its box in Bullet's broadphase, so rays would otherwise be
    // tested against the earlier pose.
    m_pJointCollisionWorld->updateSingleAabb(it->second.pObject.get());
    setShown.insert(iId);
  }
  for (auto it = m_mapBodyCollisions.begin(); it != m_mapBodyCollisions.end();) {
    auto next = std::next(it);
    if (setShown.count(it->first) == 0) removeBodyCollision(it);
    it = next;
  }
}

void CreationManagerClient::setJointCollisionWorld(btCollisionWorld* pWorld) {
  if (pWorld == m_pJointCollisionWorld) return;
  // Cleared while m_pJointCollisionWorld still names the old world, since that is where the
  // objects are removed from.
  clearJointCollisions();
  clearBodyCollisions();
  m_pJointCollisionWorld = pWorld;
}

void CreationManagerClient::clearJointCollisions() {
  if (m_pJointCollisionWorld)
    for (auto& [iId, record] : m_mapJointCollisions)
      m_pJointCollisionWorld->removeCollisionObject(record.pObject.get());
  m_mapJointCollisions.clear();
}

void CreationManagerClient::removeJointCollision(const std::shared_ptr<Joint>& pJoint) {
  if (!pJoint) return;
  auto it = m_mapJointCollisions.find(int32_t(pJoint->getId()));
  if (it == m_mapJointCollisions.end()) return;
  const int32_t iRevision = pJoint->getRevision();
  // A copy made at revision 3 is kept while the joint is at 3 and removed once it is at 4; a
  // negative revision also removes it. The removal makes room for addJointCollision(), which skips
  // a joint that has a copy.
  if (pJoint->hasOwnCollisionObject() && iRevision >= 0 && iRevision <= it->second.iRevision &&
      !pJoint->rebuildsCollisionShape())
    return;
  if (m_pJointCollisionWorld) m_pJointCollisionWorld->removeCollisionObject(it->second.pObject.get());
  m_mapJointCollisions.erase(it);
}

void CreationManagerClient::addJointCollision(const JointState& state) {
  const std::shared_ptr<Joint>& pJoint = state.pJoint;
  if (!pJoint || !m_pJointCollisionWorld) return;
  const int16_t iVisible = shownWorldIdOrNone();
  if (iVisible < 0 || state.uWorldId != uint16_t(iVisible) || !pJoint->hasOwnCollisionObject()) return;
  const int32_t iJointId = int32_t(pJoint->getId());
  if (m_mapJointCollisions.count(iJointId) != 0) return;
  std::shared_ptr<RigidBody> pBodyA = pJoint->getBodyA();
  std::shared_ptr<BodyPhysicsProxy> pProxyA = pBodyA ? getBodyProxy(pBodyA->getBodyId()) : nullptr;
  // Body A carries the joint's pose and its proxy supplies the world id for the joint's own proxy,
  // so without them no copy is made.
  if (!pProxyA) return;
  btTransform pieceFrame;
  JointCollision record;
  record.pShape = pJoint->createCollisionShape(pieceFrame);
  if (!record.pShape) return;
  // Both are reported by the allocator when they cannot be made.
  record.pProxy = MemoryManager::allocateShared<JointPhysicsProxy>(__FILE__, __LINE__, pProxyA->m_uWorldId,
                                                                   iJointId, pJoint->getRevision(), nullptr);
  if (!record.pProxy) return;
  record.pObject = MemoryManager::allocateShared<btCollisionObject>(__FILE__, __LINE__);
  if (!record.pObject) return;
  record.pObject->setCollisionShape(record.pShape.get());
  record.pObject->setUserPointer(record.pProxy.get());
  record.iRevision = pJoint->getRevision();
  m_pJointCollisionWorld->addCollisionObject(record.pObject.get(), CollisionFilter::Joint,
                                             CollisionFilter::All);
  // Moving the record moves only the shared pointers, so the raw addresses given to Bullet stay
  // valid.
  m_mapJointCollisions[iJointId] = std::move(record);
  // Placed now rather than at the next frame, so that no ray meets it at the world's origin.
  updateJointCollision(pJoint);
}

void CreationManagerClient::updateJointCollision(const std::shared_ptr<Joint>& pJoint) {
  if (!pJoint) return;
  auto it = m_mapJointCollisions.find(int32_t(pJoint->getId()));
  if (it == m_mapJointCollisions.end()) return;
  std::shared_ptr<RigidBody> pBodyA = pJoint->getBodyA();
  if (!pBodyA) return;
  const int32_t iSegments = pJoint->getSegmentCount();
  // The length at rest, 0.75 for 3 segments. It stands when body B is missing or the measured
  // length is not finite.
  float fExtent = float(iSegments) * 0.25f;
  if (pJoint->isComplete()) {
    std::shared_ptr<ChildShape> pShapeB = getChildShape(pJoint->m_uShapeBId);
    std::shared_ptr<RigidBody> pBodyB = pShapeB ? pShapeB->getBody() : nullptr;
    if (pBodyB) {
      const float fMeasured =
          pJoint->getCurrentLength(pBodyA->getInterpolatedTransform(), pBodyB->getInterpolatedTransform());
      if (std::isfinite(fMeasured)) fExtent = fMeasured;
    }
  }
  // Replaces a measured length too, so a bearing keeps its thickness wherever its ends are.
  if (iSegments == 0) fExtent = 0.25f;
  JointCollision& record = it->second;
  // The factor 4 counts in quarter metres: an extent of 0.75 gives a z scale of 3.
  record.pShape->setLocalScaling(btVector3(1.0f, 1.0f, 4.0f * fExtent));
  btTransform local;
  if (!pJoint->getLocalTransform(local)) local = pJoint->getLocalTransformA();
  btTransform world = pBodyA->getInterpolatedTransform() * local;
  const btVector3 axis = world.getBasis().getColumn(2);
  // Half of the stretch beyond the rest length, so that a piece scaled about its middle keeps its
  // near end in place. With 2 segments (0.5) and a measured 1.0 the shift is 0.25; without
  // segments it ends as 0.125 - 0.25 = -0.125.
  float fShift = (fExtent - float(iSegments) * 0.25f) * 0.5f;
  if (iSegments == 0) fShift -= 0.25f;
  world.setOrigin(world.getOrigin() + axis * fShift);
  record.pObject->setWorldTransform(world);
  // The box depends on both the new scale and the new pose, so it is refreshed last.
  if (m_pJointCollisionWorld) m_pJointCollisionWorld->updateSingleAabb(record.pObject.get());
}

void CreationManagerClient::tick(uint32_t uTickCount) {
  CreationManager::tick(uTickCount);
  // A controller waits in the queue once: two ticks before a flush must not send its settings
  // twice (a radio's settings message toggles it).
  for (const auto& [uId, pController] : getControllers())
    if (pController && pController->hasSettingsChanged() &&
        std::find(m_deqPendingControllerSettings.begin(), m_deqPendingControllerSettings.end(), uId) ==
            m_deqPendingControllerSettings.end())
      m_deqPendingControllerSettings.push_back(uId);
}

// False means either an empty queue or a controller that is gone; a caller draining the queue
// needs hasPendingControllerSettings() to tell them apart.
bool CreationManagerClient::writeNextControllerSettings(BitStream& stream) {
  if (m_deqPendingControllerSettings.empty()) return false;
  const uint32_t uId = m_deqPendingControllerSettings.front();
  // Popped before the lookup, so an id without a controller cannot block the ones behind it.
  m_deqPendingControllerSettings.pop_front();
  std::shared_ptr<ControllerBase> pController = getController(uId);
  if (!pController) {
    RW_LOG_ERROR("Controller ", uId, " not found");
    return false;
  }
  InteractableSettingsRecord{uId}.write(stream);
  pController->writeSettings(stream);
  // While the changed flag is set, tick() would queue the controller again after this message.
  pController->clearSettingsChanged();
  return true;
}

void CreationManagerClient::queueBodyUpdate(uint32_t uBodyId) {
  // The atomic increment gives each caller of a frame its own index. Index 1023 is the last one
  // stored; the next call gets 1024 and only raises the count.
  const uint32_t uIndex = m_uPendingBodyCount.fetch_add(1);
  if (uIndex < kMaxPendingBodies) m_arrPendingBodyIds[uIndex].store(uBodyId, std::memory_order_release);
}

void CreationManagerClient::frameUpdate(double dFrameSeconds, uint32_t uTickCount) {
  CreationManager::frameUpdate(dFrameSeconds, uTickCount);
  // The count can exceed the slots: after 1500 calls only 1024 ids are read.
  const uint32_t uCount = std::min(m_uPendingBodyCount.load(), kMaxPendingBodies);
  for (uint32_t i = 0; i < uCount; ++i) {
    const uint32_t uBodyId = m_arrPendingBodyIds[i].load(std::memory_order_acquire);
    if (!getBodyProxy(int32_t(uBodyId))) {
      RW_ASSERT_TEXT("p");
      RW_LOG_ERROR("Could not find body id ", uBodyId);
    }
  }
  m_uPendingBodyCount.exchange(0);
}
