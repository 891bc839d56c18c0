// The creation manager's records: bodies, child shapes, joints, controllers and shape groups
// registered, looked up and let go of, the objects the host makes (bodies of each kind and a body's
// copy of another kind, joints by their part's kind, the controllers of placed parts and joints),
// and every record torn down at the game's end. The tick, the graphics and physics of the records,
// the host's edits, the split checks and the body hooks live in the other Creation*.cpp files of
// this folder.
#include "creation/CreationManager.h"

#include "body/BodyPhysicsProxy.h"
#include "body/Joint.h"
#include "body/JointPhysicsProxy.h"
#include "body/RigidBody.h"
#include "core/Assert.h"
#include "core/FrameGlobals.h"
#include "core/Log.h"
#include "creation/ChildShape.h"
#include "creation/CreationHooks.h"
#include "creation/ShapeGroup.h"
#include "creation/SplitCheckQueue.h"
#include "renderer/CreationRendering.h"
#include "shape/ShapeManager.h"
// Only for the controllers' NetObj base: the controller classes themselves live above this library.
#include "core/net/SharedCore.h"
#include "network/NetObjManager.h"
#include "network/UniqueIdProvider.h"

#include <json/value.h>

#include <algorithm>
#include <atomic>
#include <cmath>

CreationManager* g_rigworkCreationManager = nullptr;

// Controller revisions are unique in the process, so a manager made where another was never
// answers a revision that one gave.
uint64_t CreationManager::nextControllersRevision() {
  static std::atomic<uint64_t> s_uRevision{0};
  return ++s_uRevision;
}

namespace {

// Host: an object registered before anything marked it changed is new to every user.
void markNew(NetObj& object) {
  if (SharedCore::isServer() && object.getRevision() == 0) object.setChanged();
}

} // namespace

CreationManager::CreationManager() {
  RW_ASSERT(g_rigworkCreationManager == nullptr);
  g_rigworkCreationManager = this;
  installBodyHooks();
}

CreationManager::~CreationManager() {
  // Cancelled checks never call back; none may run while the maps go.
  m_pSplitChecks.reset();
  RW_ASSERT(g_rigworkCreationManager == this);
  g_rigworkCreationManager = nullptr;
  clearBodyHooks();
}

Aabb CreationManager::getCreationBounds(const RigidBody& body) const {
  Aabb bounds;
  auto addBody = [&](const RigidBody& member) {
    // Cells are 0.25 m; a shape's box turned and placed by the body's grid is held by the box
    // around its turned centre that reaches the turned half extents through the absolute rotation
    // (the box of its eight turned corners), one turn a shape instead of eight.
    const glm::mat3 rotation = glm::mat3_cast(member.getGridRotation());
    glm::mat3 absRotation;
    for (int c = 0; c < 3; ++c)
      absRotation[c] = glm::abs(rotation[c]);
    const Vec3 origin = member.getGridOrigin();
    for (const std::shared_ptr<ChildShape>& pShape : getBodyChildShapes(member.getBodyId())) {
      Vec3i min, max;
      pShape->getCellBounds(min, max);
      const Vec3 localMin = Vec3(min) * 0.25f, localMax = Vec3(max) * 0.25f;
      const Vec3 centre = rotation * ((localMin + localMax) * 0.5f) + origin;
      const Vec3 half = absRotation * ((localMax - localMin) * 0.5f);
      bounds.merge(Aabb::fromMinMax(centre - half, centre + half));
    }
  };
  if (body.m_iCreationId < 0) {
    addBody(body);
  } else {
    for (const auto& [iId, entry] : m_mapBodyState)
      if (entry.pBody->m_iCreationId == body.m_iCreationId) addBody(*entry.pBody);
  }
  return bounds;
}

bool CreationManager::addBody(const std::shared_ptr<RigidBody>& pBody,
                              const std::shared_ptr<BodyPhysicsProxy>& pProxy) {
  if (!pBody) return false;
  auto it = m_mapBodyState.find(pBody->getBodyId());
  if (it != m_mapBodyState.end() && it->second.pBody != pBody && it->second.pBody->wantsDestruction()) {
    // The id of a body already destroyed is taken over: its last state goes out now.
    queueLastState(it->second.pBody);
    releaseBodyPhysics(it->second);
    m_pMarkedBodyState = nullptr;
    m_mapBodyState.erase(it);
    it = m_mapBodyState.end();
  }
  if (it != m_mapBodyState.end()) {
    RW_ASSERT_TEXT("itr == m_mapBodyState.end()");
    const RigidBody& old = *it->second.pBody;
    RW_LOG_ERROR("Body id: ", old.getBodyId());
    RW_LOG_ERROR("Body revision: ", old.getRevision());
    RW_LOG_ERROR("Physics proxy exists: ", it->second.pProxy ? 1 : 0);
    RW_LOG_ERROR("Graphics exists: ", it->second.bGraphics ? 1 : 0);
    RW_LOG_ERROR("Creation ID: ", old.m_iCreationId);
    RW_LOG_ERROR("Shape count: ", getBodyChildShapes(old.getBodyId()).size());
    return false;
  }
  markNew(*pBody);
  BodyState state;
  state.pBody = pBody;
  state.pProxy = pProxy;
  state.uAddedTick = g_uCurrentTick;
  if (pProxy) {
    // A proxy made with the body (a load or an import) is current and joins its world at once.
    state.iProxyRevision = pBody->getRevision();
    const CreationPhysicsHooks& physics = getCreationPhysicsHooks();
    if (physics.fnHasPhysics && physics.fnHasPhysics(pBody->getWorldId()) && physics.fnAddBodyProxyPair) {
      physics.fnAddBodyProxyPair(pBody->getWorldId(), pProxy);
      pBody->m_isInWorld = true;
    }
  }
  m_mapBodyState.emplace(pBody->getBodyId(), std::move(state));
  return true;
}

void CreationManager::logJointEndDump(const Joint& joint, bool bSideA) const {
  const uint32_t uShapeId = bSideA ? joint.m_uShapeAId : joint.m_uShapeBId;
  std::shared_ptr<ChildShape> pShape = uShapeId ? getChildShape(uShapeId) : nullptr;
  if (!pShape) return;
  const char* szSide = bSideA ? "A" : "B";
  RW_LOG_ERROR("Joint ", szSide, " Shape id: ", pShape->getId());
  RW_LOG_ERROR("Joint ", szSide, " Shape revision: ", pShape->getRevision());
  RW_LOG_ERROR("Joint ", szSide, " Shape current index in body: ", pShape->getChildIndex());
  if (!pShape->getUuid().isNil())
    RW_LOG_ERROR("Joint Shape ", szSide, " uuid: ", pShape->getUuid().toString());
  if (std::shared_ptr<RigidBody> pBody = pShape->getBody()) {
    RW_LOG_ERROR("Joint body ", szSide, " id: ", pBody->getBodyId());
    RW_LOG_ERROR("Joint body ", szSide, " revision: ", pBody->getRevision());
    RW_LOG_ERROR("Joint body ", szSide, " Creation ID: ", pBody->m_iCreationId);
    RW_LOG_ERROR("Joint body ", szSide, " shape count:", getBodyChildShapes(pBody->getBodyId()).size());
    RW_LOG_ERROR("Joint body ", szSide,
                 " exists in manager: ", m_mapBodyState.count(pBody->getBodyId()) ? 1 : 0);
  }
}

void CreationManager::logParentBodyDump(const RigidBody& body, bool bShapeCount) const {
  RW_LOG_ERROR("Parent body id: ", body.getBodyId());
  RW_LOG_ERROR("Parent body revision: ", body.getRevision());
  RW_LOG_ERROR("Parent body Creation ID: ", body.m_iCreationId);
  if (bShapeCount) RW_LOG_ERROR("Parent body shape count: ", getBodyChildShapes(body.getBodyId()).size());
  RW_LOG_ERROR("Parent body exists in manager: ", m_mapBodyState.count(body.getBodyId()) ? 1 : 0);
}

void CreationManager::removeBody(int32_t iBodyId) {
  auto it = m_mapBodyState.find(iBodyId);
  if (it != m_mapBodyState.end()) {
    // Out of the physics world and off the screen, as a body that leaves the world is.
    releaseBodyPhysics(it->second);
    it->second.pBody->releaseChildShapes();
    m_pMarkedBodyState = nullptr;
    m_mapBodyState.erase(it);
  }
}

std::shared_ptr<RigidBody> CreationManager::getBody(int32_t iBodyId, bool bIncludeDestroyed) const {
  auto it = m_mapBodyState.find(iBodyId);
  if (it == m_mapBodyState.end()) return nullptr;
  if (!bIncludeDestroyed && it->second.pBody->wantsDestruction()) return nullptr;
  return it->second.pBody;
}

std::vector<int32_t> CreationManager::getBodyIds() const {
  std::vector<int32_t> vecIds;
  vecIds.reserve(m_mapBodyState.size());
  for (const auto& [iId, state] : m_mapBodyState)
    vecIds.push_back(iId);
  return vecIds;
}

std::shared_ptr<BodyPhysicsProxy> CreationManager::getBodyProxy(int32_t iBodyId) const {
  auto it = m_mapBodyState.find(iBodyId);
  return it == m_mapBodyState.end() ? nullptr : it->second.pProxy;
}

bool CreationManager::addJoint(const std::shared_ptr<Joint>& pJoint,
                               const std::shared_ptr<JointPhysicsProxy>& pProxy) {
  if (!pJoint) return false;
  auto it = m_mapJointState.find(pJoint->getId());
  if (it != m_mapJointState.end() && it->second.pJoint != pJoint && it->second.pJoint->wantsDestruction()) {
    queueLastState(it->second.pJoint);
    releaseJointState(it->second);
    m_mapJointState.erase(it);
    it = m_mapJointState.end();
  }
  if (it != m_mapJointState.end()) {
    RW_ASSERT_TEXT("itr == m_mapJointState.end()");
    const Joint& old = *it->second.pJoint;
    RW_LOG_ERROR("Joint id: ", old.getId());
    RW_LOG_ERROR("Joint revision: ", old.getRevision());
    RW_LOG_ERROR("Joint Graphics revision: ", it->second.iGraphicsRevision);
    RW_LOG_ERROR("Joint Physics proxy exists: ", it->second.pProxy ? 1 : 0);
    logJointEndDump(old, true);
    logJointEndDump(old, false);
    return false;
  }
  markNew(*pJoint);
  m_mapJointState.emplace(pJoint->getId(), JointState{pJoint, pProxy});
  // Its ends may have attached before it was registered: their bodies hold it from now on.
  for (uint32_t uShapeId : {pJoint->m_uShapeAId, pJoint->m_uShapeBId}) {
    std::shared_ptr<ChildShape> pShape = uShapeId ? getChildShape(uShapeId) : nullptr;
    std::shared_ptr<RigidBody> pBody = pShape ? pShape->getBody() : nullptr;
    if (!pBody) continue;
    const auto& vecJoints = pShape->getJoints();
    if (std::any_of(vecJoints.begin(), vecJoints.end(),
                    [&](const ChildShape::JointAttachment& a) { return a.uJointId == pJoint->getId(); }))
      pBody->insertJoint(pJoint);
  }
  return true;
}

std::shared_ptr<Joint> CreationManager::findJointRecord(uint32_t uJointId) const {
  auto it = m_mapJointState.find(uJointId);
  return it == m_mapJointState.end() ? nullptr : it->second.pJoint;
}

void CreationManager::removeJoint(uint32_t uJointId) {
  auto it = m_mapJointState.find(uJointId);
  if (it == m_mapJointState.end()) return;
  // The record stays until the tick has released the constraint and told the users.
  if (!it->second.pJoint->wantsDestroyOrUnload()) it->second.pJoint->setWantsDestroy();
}

std::shared_ptr<Joint> CreationManager::getJoint(uint32_t uJointId) const {
  auto it = m_mapJointState.find(uJointId);
  if (it == m_mapJointState.end() || it->second.pJoint->wantsDestruction()) return nullptr;
  return it->second.pJoint;
}

std::shared_ptr<JointPhysicsProxy> CreationManager::getJointProxy(uint32_t uJointId) const {
  auto it = m_mapJointState.find(uJointId);
  return it == m_mapJointState.end() ? nullptr : it->second.pProxy;
}

bool CreationManager::addControllerObject(uint32_t uControllerId,
                                          const std::shared_ptr<ControllerBase>& pController,
                                          const std::shared_ptr<NetObj>& pObject) {
  if (!pController || !pObject) return false;
  auto it = m_mapControllerState.find(uControllerId);
  if (it != m_mapControllerState.end() && it->second.pObject != pObject &&
      it->second.pObject->wantsDestruction()) {
    queueLastState(it->second.pObject);
    const CreationControllerHooks& hooks = getCreationControllerHooks();
    if (hooks.fnRelease) hooks.fnRelease(*it->second.pController, it->second.uWorldId);
    m_mapControllerState.erase(it);
    m_mapControllers.erase(uControllerId);
    m_uControllersRevision = nextControllersRevision();
  }
  if (m_mapControllerState.count(uControllerId)) {
    RW_ASSERT_TEXT("itr == m_mapControllerState.end()");
    logControllerDump(uControllerId);
    return false;
  }
  ControllerState state;
  state.pController = pController;
  state.pObject = pObject;
  m_mapControllerState.emplace(uControllerId, std::move(state));
  m_mapControllers.emplace(uControllerId, pController);
  m_uControllersRevision = nextControllersRevision();
  markNew(*pObject);
  const CreationControllerHooks& hooks = getCreationControllerHooks();
  if (SharedCore::isServer() && hooks.fnRegistered) hooks.fnRegistered(*pController);
  // The set-ups of its kind (scripted part, steering wheel) need the controller classes above.
  return hooks.fnSetUp ? hooks.fnSetUp(*pController) : true;
}

void CreationManager::removeController(uint32_t uControllerId) {
  auto it = m_mapControllerState.find(uControllerId);
  if (it == m_mapControllerState.end()) return;
  if (!it->second.pObject->wantsDestroyOrUnload()) it->second.pObject->setWantsDestroy();
}

void CreationManager::logControllerDump(uint32_t uControllerId) const {
  auto it = m_mapControllerState.find(uControllerId);
  if (it == m_mapControllerState.end()) return;
  RW_LOG_ERROR("Controller id: ", uControllerId);
  RW_LOG_ERROR("Controller revision: ", it->second.pObject->getRevision());
  RW_LOG_ERROR("Graphics revision: ", it->second.iGraphicsRevision);
  // The host is found from the side that names the controller: a child shape or a joint.
  std::shared_ptr<ChildShape> pHostShape;
  forEachShapeState([&](uint32_t, const ShapeState& state) {
    if (!pHostShape && state.pShape->m_uControllerId == uControllerId) pHostShape = state.pShape;
  });
  std::shared_ptr<Joint> pHostJoint;
  if (!pHostShape)
    for (const auto& [uId, entry] : m_mapJointState)
      if (entry.pJoint->m_uControllerId == uControllerId) {
        pHostJoint = entry.pJoint;
        break;
      }
  std::shared_ptr<RigidBody> pBody;
  if (pHostShape)
    pBody = pHostShape->getBody();
  else if (pHostJoint && pHostJoint->m_uShapeAId)
    if (std::shared_ptr<ChildShape> pShapeA = getChildShape(pHostJoint->m_uShapeAId))
      pBody = pShapeA->getBody();
  if (pBody) logParentBodyDump(*pBody, true);
  if (pHostShape) {
    RW_LOG_ERROR("Hosted shape id: ", pHostShape->getId());
    RW_LOG_ERROR("Hosted shape revision: ", pHostShape->getRevision());
    if (!pHostShape->getUuid().isNil()) RW_LOG_ERROR("Hosted shape uuid: ", pHostShape->getUuid().toString());
    RW_LOG_ERROR("Hosted shape current index in body: ", pHostShape->getChildIndex());
    RW_LOG_ERROR("Hosted shape exists in manager: ",
                 m_tableShapeStates.contains(pHostShape->getId()) ? 1 : 0);
  } else if (pHostJoint) {
    RW_LOG_ERROR("Hosted joint id: ", pHostJoint->getId());
    RW_LOG_ERROR("Hosted joint revision: ", pHostJoint->getRevision());
    RW_LOG_ERROR("Hosted joint uuid: ", pHostJoint->getUuid().toString());
    RW_LOG_ERROR("Hosted joint exists in manager: ", m_mapJointState.count(pHostJoint->getId()) ? 1 : 0);
  } else {
    RW_LOG_ERROR("Null host type");
  }
}

std::shared_ptr<ControllerBase> CreationManager::getController(uint32_t uControllerId) const {
  auto it = m_mapControllerState.find(uControllerId);
  if (it == m_mapControllerState.end() || it->second.pObject->wantsDestruction()) return nullptr;
  return it->second.pController;
}

bool CreationManager::addChildShape(const std::shared_ptr<ChildShape>& pShape) {
  if (!pShape) return false;
  ShapeState* pOld = shapeStateOf(pShape->getId());
  // The id may wait in the update queue already for the record it replaces.
  bool bQueued = false;
  if (pOld && pOld->pShape != pShape && pOld->pShape->wantsDestruction()) {
    queueLastState(pOld->pShape);
    releaseShapeGraphics(*pOld);
    releaseShapeForDestruction(*pOld->pShape);
    bQueued = m_vecShapeQueued[pOld->uPlace] != 0;
    removeShapeState(pShape->getId());
    pOld = nullptr;
  }
  if (pOld) {
    RW_ASSERT_TEXT("itr == m_mapShapeState.end()");
    if (!pOld->pShape) return false;
    const ChildShape& old = *pOld->pShape;
    RW_LOG_ERROR("Shape id: ", old.getId());
    RW_LOG_ERROR("Shape revision: ", old.getRevision());
    RW_LOG_ERROR("Shape current index in body: ", old.getChildIndex());
    RW_LOG_ERROR("Graphics revisions (blocks/parts): ", pOld->iBlockGraphicsRevision, " ",
                 pOld->iPartGraphicsRevision);
    if (!old.getUuid().isNil()) RW_LOG_ERROR("Shape uuid: ", old.getUuid().toString());
    if (std::shared_ptr<RigidBody> pBody = old.getBody()) logParentBodyDump(*pBody, false);
    return false;
  }
  ShapeState state;
  state.pShape = pShape;
  const uint32_t uPlace = m_poolShapeStates.acquire(std::move(state));
  m_poolShapeStates[uPlace].uPlace = uPlace;
  if (m_vecShapeQueued.size() < m_poolShapeStates.getPlaceCount()) {
    m_vecShapeQueued.resize(m_poolShapeStates.getPlaceCount(), 0);
    m_vecShapeBlockCells.resize(m_poolShapeStates.getPlaceCount());
  }
  m_vecShapeQueued[uPlace] = bQueued ? 1 : 0;
  m_tableShapeStates.set(pShape->getId(), uPlace);
  if (bQueued)
    for (auto& entry : m_vecShapeUpdates)
      if (entry.first == pShape->getId()) entry.second = &m_poolShapeStates[uPlace];
  queueShapeUpdate(pShape->getId(), uPlace);
  markNew(*pShape);
  return true;
}

void CreationManager::markProxyBehind(const RigidBody& body) {
  // The shapes changed together are mostly one body's: its record is looked up once for the run.
  BodyState* pState = m_pMarkedBodyState;
  if (!pState || pState->pBody.get() != &body) {
    auto itBody = m_mapBodyState.find(body.getBodyId());
    if (itBody == m_mapBodyState.end() || itBody->second.pBody.get() != &body) return;
    pState = m_pMarkedBodyState = &itBody->second;
  }
  // Behind the body's revision: the next tick rebuilds the proxy.
  if (body.getRevision() > 0 && pState->pProxy)
    pState->iProxyRevision = std::min(pState->iProxyRevision, body.getRevision() - 1);
}

// One piece with what it calls: every change of a shape comes here.
[[gnu::flatten]] void CreationManager::noteChildShapeChanged(uint32_t uShapeId) {
  // A large creation's shapes mostly change one after another in id order, and their records lie
  // one after another in the pool (a creation's shapes are added in id order): the record after
  // the one noted last is tried first, which costs no look-up in the table, and the table is
  // asked only when that record holds another shape.
  const bool bLarge = m_tableShapeStates.size() >= kNoteLookAheadFrom;
  const uint32_t uNext = m_uLastNotedPlace + 1;
  uint32_t uPlace = 0;
  bool bFound = false;
  if (uShapeId > m_uLastNotedId && uShapeId - m_uLastNotedId <= kNoteLookAhead &&
      uNext < m_poolShapeStates.getPlaceCount()) {
    const ChildShape* pNext = m_poolShapeStates[uNext].pShape.get();
    bFound = pNext && pNext->getId() == uShapeId;
    uPlace = uNext;
  }
  if (bFound) {
    // Those of the shapes a few places on are no longer in the caches in a large creation: asked
    // for now, so that their misses overlap (a guess that costs a look-up in the cache when it
    // is wrong). What the note reads of a record (its shape and the body it is shown in) lies in
    // its first 32 bytes, and of a shape (its id, revision and body) in its first 62 bytes.
    if (bLarge) {
      if (uPlace + kNotePlaceAhead < m_poolShapeStates.getPlaceCount()) {
        const char* pAhead = reinterpret_cast<const char*>(&m_poolShapeStates[uPlace + kNotePlaceAhead]);
        __builtin_prefetch(pAhead);
        __builtin_prefetch(pAhead + 31);
      }
      if (uPlace + kNotePlaceAhead / 2 < m_poolShapeStates.getPlaceCount())
        if (const char* pShape =
                reinterpret_cast<const char*>(m_poolShapeStates[uPlace + kNotePlaceAhead / 2].pShape.get())) {
          __builtin_prefetch(pShape);
          __builtin_prefetch(pShape + 61);
        }
    }
  } else {
    // The same asked for through the table, by the ids a few ahead.
    if (bLarge) {
      m_tableShapeStates.prefetch(uShapeId + 2 * kNoteLookAhead);
      if (ShapeState* pAhead = shapeStateOf(uShapeId + kNoteLookAhead)) {
        __builtin_prefetch(pAhead);
        __builtin_prefetch(reinterpret_cast<const char*>(pAhead) + 31);
      }
      if (ShapeState* pNear = shapeStateOf(uShapeId + kNoteLookAhead / 2)) {
        const char* pShape = reinterpret_cast<const char*>(pNear->pShape.get());
        __builtin_prefetch(pShape);
        __builtin_prefetch(pShape + 61);
      }
    }
    const uint32_t* pPlace = m_tableShapeStates.find(uShapeId);
    if (!pPlace) return;
    uPlace = *pPlace;
  }
  m_uLastNotedId = uShapeId;
  m_uLastNotedPlace = uPlace;
  queueShapeUpdate(uShapeId, uPlace);
  const ShapeState& state = m_poolShapeStates[uPlace];
  // The body the shape is shown in is mostly still its body: no reference to take then.
  if (state.pShape->isInBody(state.pGraphicsBody))
    markProxyBehind(*state.pGraphicsBody);
  else if (const std::shared_ptr<RigidBody> pBody = state.pShape->getBody())
    markProxyBehind(*pBody);
}

std::set<uint32_t> CreationManager::getShapeUpdates() const {
  std::set<uint32_t> setIds;
  for (const auto& entry : m_vecShapeUpdates)
    setIds.insert(entry.first);
  return setIds;
}

void CreationManager::removeChildShape(uint32_t uShapeId) {
  ShapeState* pState = shapeStateOf(uShapeId);
  if (!pState) return;
  const std::shared_ptr<ChildShape> pShape = pState->pShape;
  if (std::shared_ptr<RigidBody> pBody = pShape->getBody()) {
    eraseBodyChild(*pBody, *pShape);
    // Its last state to the users still names the body it left.
    pShape->setBody(pBody, -1);
  }
  // The record stays until the tick has taken its graphics down and told the users.
  if (!pShape->wantsDestroyOrUnload())
    pShape->setWantsDestroy(); // which notes it for the tick
  else
    queueShapeUpdate(uShapeId, pState->uPlace);
}

std::shared_ptr<ChildShape> CreationManager::getChildShape(uint32_t uShapeId) const {
  const ShapeState* pState = shapeStateOf(uShapeId);
  if (!pState || pState->pShape->wantsDestruction()) return nullptr;
  return pState->pShape;
}

void CreationManager::collectChildShapes(std::vector<std::shared_ptr<NetObj>>& vecOut) const {
  const size_t uFirst = vecOut.size();
  vecOut.reserve(vecOut.size() + m_poolShapeStates.size());
  forEachShapeState([&](uint32_t, const ShapeState& state) {
    if (!state.pShape->wantsDestroyOrUnload()) vecOut.push_back(state.pShape);
  });
  std::sort(vecOut.begin() + std::ptrdiff_t(uFirst), vecOut.end(),
            [](const std::shared_ptr<NetObj>& a, const std::shared_ptr<NetObj>& b) {
              return a->getId() < b->getId();
            });
}

std::vector<std::shared_ptr<RigidBody>> CreationManager::getBodiesInWorld(uint16_t uWorldId) const {
  std::vector<std::shared_ptr<RigidBody>> vecBodies;
  for (const auto& [iId, entry] : m_mapBodyState)
    if (entry.pBody->getWorldId() == uWorldId) vecBodies.push_back(entry.pBody);
  return vecBodies;
}

std::vector<std::shared_ptr<Joint>> CreationManager::getBodyJoints(int32_t iBodyId) const {
  std::vector<std::shared_ptr<Joint>> vecJoints;
  std::shared_ptr<RigidBody> pBody = getBody(iBodyId, true);
  if (!pBody) return vecJoints;
  for (std::shared_ptr<Joint>& pJoint : pBody->collectJoints(false))
    if (pJoint->getBodyA() == pBody) vecJoints.push_back(std::move(pJoint));
  return vecJoints;
}

void CreationManager::collectConnectedBodies(const std::shared_ptr<RigidBody>& pBody,
                                             std::set<std::shared_ptr<RigidBody>>& setOut) const {
  if (pBody) pBody->collectConnectedBodies(setOut);
}

void CreationManager::forgetJointInBodies(const Joint& joint) {
  // Its ends' bodies, and body A (which may have let go of the host shape already).
  std::set<std::shared_ptr<RigidBody>> setBodies;
  if (std::shared_ptr<RigidBody> pBodyA = joint.getBodyA()) setBodies.insert(pBodyA);
  for (uint32_t uShapeId : {joint.m_uShapeAId, joint.m_uShapeBId}) {
    if (const ShapeState* pState = uShapeId ? shapeStateOf(uShapeId) : nullptr)
      if (std::shared_ptr<RigidBody> pBody = pState->pShape->getBody()) setBodies.insert(pBody);
  }
  for (const std::shared_ptr<RigidBody>& pBody : setBodies)
    pBody->eraseJoint(joint.getId());
}

bool CreationManager::addShapeGroup(const std::shared_ptr<ShapeGroup>& pGroup) {
  if (!pGroup) return false;
  if (!m_mapShapeGroups.emplace(int32_t(pGroup->getId()), pGroup).second) return false;
  markNew(*pGroup);
  return true;
}

std::shared_ptr<ShapeGroup> CreationManager::getShapeGroup(int32_t iGroupId) const {
  auto it = m_mapShapeGroups.find(iGroupId);
  if (it == m_mapShapeGroups.end() || it->second->wantsDestroyOrUnload()) return nullptr;
  return it->second;
}

void CreationManager::queueLastState(const std::shared_ptr<NetObj>& pObject) {
  if (g_rigworkNetObjManager && pObject) g_rigworkNetObjManager->queueForEveryUser(pObject);
}

// ---- records --------------------------------------------------------------------------------

const CreationManager::BodyState* CreationManager::findBodyState(int32_t iBodyId) const {
  auto it = m_mapBodyState.find(iBodyId);
  return it == m_mapBodyState.end() ? nullptr : &it->second;
}

const CreationManager::ShapeState* CreationManager::findShapeState(uint32_t uShapeId) const {
  return shapeStateOf(uShapeId);
}

const CreationManager::JointState* CreationManager::findJointState(uint32_t uJointId) const {
  auto it = m_mapJointState.find(uJointId);
  return it == m_mapJointState.end() ? nullptr : &it->second;
}

const CreationManager::ControllerState* CreationManager::findControllerState(uint32_t uControllerId) const {
  auto it = m_mapControllerState.find(uControllerId);
  return it == m_mapControllerState.end() ? nullptr : &it->second;
}

const Aabb& CreationManager::getCreationAabb(int32_t iCreationId) const {
  auto it = m_mapCreations.find(iCreationId);
  return it == m_mapCreations.end() ? NullAabb : it->second.m_aabb;
}

bool CreationManager::removeBodyState(int32_t iBodyId) {
  m_pMarkedBodyState = nullptr;
  if (m_mapBodyState.erase(iBodyId) == 0) {
    RW_ASSERT_TEXT("bRemoved");
    return false;
  }
  return true;
}

bool CreationManager::removeShapeState(uint32_t uShapeId) {
  ShapeState* pState = shapeStateOf(uShapeId);
  if (!pState) {
    RW_ASSERT_TEXT("bRemoved");
    return false;
  }
  const uint32_t uPlace = pState->uPlace;
  m_tableShapeStates.erase(uShapeId);
  m_poolShapeStates.release(uPlace);
  m_vecShapeQueued[uPlace] = 0;
  m_vecShapeBlockCells[uPlace] = BlockCells();
  return true;
}

bool CreationManager::removeJointState(uint32_t uJointId) {
  auto it = m_mapJointState.find(uJointId);
  if (it != m_mapJointState.end()) forgetJointInBodies(*it->second.pJoint);
  if (m_mapJointState.erase(uJointId) == 0) {
    RW_ASSERT_TEXT("bRemoved");
    return false;
  }
  return true;
}

uint16_t CreationManager::controllerWorldId(const ControllerState& state) const {
  const CreationControllerHooks& hooks = getCreationControllerHooks();
  std::shared_ptr<RigidBody> pBody = hooks.fnGetBody ? hooks.fnGetBody(*state.pController) : nullptr;
  return pBody ? pBody->getWorldId() : uint16_t(0xFFFF);
}

void CreationManager::releaseShapeForDestruction(ChildShape& shape) {
  // A shape going with its body: it leaves the body's children (the body itself may stay).
  if (std::shared_ptr<RigidBody> pBody = shape.getBody()) eraseBodyChild(*pBody, shape);
  shape.setBody(nullptr, -1);
}

void CreationManager::destroyWorldObjects(uint16_t uWorldId) {
  if (!SharedCore::isServer()) RW_ASSERT_TEXT("SharedCore::isServer()");
  for (auto& [iId, state] : m_mapBodyState)
    if (state.pBody->getRevision() >= 0 && state.pBody->getWorldId() == uWorldId)
      state.pBody->setWantsDestroy();
  // Each destruction notes its shape for the tick, which leaves the table as it is.
  forEachShapeState([&](uint32_t, ShapeState& state) {
    std::shared_ptr<RigidBody> pBody = state.pShape->getBody();
    if (state.pShape->getRevision() >= 0 && pBody && pBody->getWorldId() == uWorldId)
      state.pShape->setWantsDestroy();
  });
  for (auto& [uId, state] : m_mapControllerState)
    if (state.pObject->getRevision() >= 0 && state.uWorldId == uWorldId) state.pObject->setWantsDestroy();
  for (auto& [uId, state] : m_mapJointState)
    if (state.pJoint->getRevision() >= 0 && state.uWorldId == uWorldId) state.pJoint->setWantsDestroy();
}

void CreationManager::removeAll() {
  m_bRemovingAll = true;
  // The worlds' instances outlive this manager: every part, joint and controller visual leaves
  // them here, or the next body drawn under the same id would take the orphans along.
  std::vector<uint32_t> vecShapeIds;
  vecShapeIds.reserve(m_poolShapeStates.size());
  m_tableShapeStates.forEach([&](uint32_t uShapeId, uint32_t) { vecShapeIds.push_back(uShapeId); });
  std::sort(vecShapeIds.begin(), vecShapeIds.end());
  for (uint32_t uShapeId : vecShapeIds) {
    ShapeState& state = *shapeStateOf(uShapeId);
    ChildShape& shape = *state.pShape;
    if (std::shared_ptr<RigidBody> pBody = shape.getBody()) {
      releaseShapeForDestruction(shape);
      if (getBodyChildShapes(pBody->getBodyId()).empty() && !pBody->wantsDestroyOrUnload())
        pBody->setWantsDestroy();
    }
    while (!shape.getJoints().empty())
      shape.removeJoint(shape.getJoints().front().uJointId);
    shape.m_uControllerId = 0;
    if (!shape.wantsDestroyOrUnload()) shape.setWantsDestroy();
    releaseShapeGraphics(state);
  }
  m_tableShapeStates.clear();
  m_poolShapeStates.clear();
  m_vecShapeQueued.clear();
  m_vecShapeBlockCells.clear();
  m_vecShapeUpdates.clear();
  for (auto& [uId, state] : m_mapJointState) {
    if (!state.pJoint->wantsDestroyOrUnload()) state.pJoint->setWantsDestroy();
    removeJointCollision(state.pJoint);
    releaseJointState(state);
  }
  m_mapJointState.clear();
  const CreationControllerHooks& controllers = getCreationControllerHooks();
  // Every controller is marked before any lets go of its links: a release checks that the
  // controllers it is linked to are going too, and one later in the map would not be yet.
  for (auto& [uId, state] : m_mapControllerState)
    if (!state.pObject->wantsDestroyOrUnload()) state.pObject->setWantsDestroy();
  for (auto& [uId, state] : m_mapControllerState) {
    if (controllers.fnRelease) controllers.fnRelease(*state.pController, state.uWorldId);
    // Everything goes: a controller that was never drawn or has no world is let go quietly.
    if (state.iGraphicsRevision > 0 && state.uRenderId != CreationRendering::kNone &&
        state.uWorldId != 0xFFFF && g_rigworkCreationRendering)
      g_rigworkCreationRendering->removeController(state.uWorldId, state.uRenderId);
    state.uRenderId = CreationRendering::kNone;
    state.iGraphicsRevision = 0;
  }
  m_mapControllerState.clear();
  m_mapControllers.clear();
  m_uControllersRevision = nextControllersRevision();
  for (auto& [iId, state] : m_mapBodyState) {
    if (!getBodyChildShapes(iId).empty()) RW_ASSERT_TEXT("bodyState.pBody->getShapeCount() == 0");
    if (!state.pBody->wantsDestroyOrUnload()) state.pBody->setWantsDestroy();
    releaseBodyPhysics(state);
  }
  for (auto& [iId, state] : m_mapBodyState)
    state.pBody->releaseChildShapes();
  m_pMarkedBodyState = nullptr;
  m_mapBodyState.clear();
  m_mapShapeGroups.clear();
  m_mapCreations.clear();
}

// ---- the objects the host makes ------------------------------------------------------------

namespace {

// A spring is as long (in cells) as its part's script data says: its unsigned "length". A spring
// keeps at least one cell and at most what its record carries; a part that says nothing usable
// leaves the length as it is.
void takeSpringLength(Joint& joint) {
  auto* pSpring = dynamic_cast<SpringJoint*>(&joint);
  Json::Value data;
  if (!pSpring || !g_rigworkShapeManager ||
      !g_rigworkShapeManager->getShapeScriptData(joint.getUuid(), data) || !data.isObject() ||
      !data["length"].isNumeric())
    return;
  const double dLength = data["length"].asDouble();
  if (dLength >= 1.0 && dLength <= 65535.0) pSpring->setSpringLength(uint32_t(dLength));
}

} // namespace

void CreationManager::linkJoint(Joint& joint) {
  auto attach = [&](uint32_t uShapeId, const Vec3i& cell,
                    const char* szAssert) -> std::shared_ptr<ChildShape> {
    if (uShapeId == 0) return nullptr;
    std::shared_ptr<ChildShape> pShape = getChildShape(uShapeId);
    if (!pShape || pShape->getRevision() <= 0) RW_ASSERT_TEXT(szAssert);
    if (!pShape) return nullptr;
    const auto& vecJoints = pShape->getJoints();
    if (std::none_of(vecJoints.begin(), vecJoints.end(),
                     [&](const ChildShape::JointAttachment& a) { return a.uJointId == joint.getId(); }))
      pShape->addJoint(joint.getId(), cell);
    return pShape;
  };
  if (std::shared_ptr<ChildShape> pShapeA =
          attach(joint.m_uShapeAId, joint.m_posA, "m_childShapeA && m_childShapeA->getRevision() > 0")) {
    joint.setBodyA(pShapeA->getBody());
    // Received or loaded: the spring's length is not in its record but in its part.
    takeSpringLength(joint);
  }
  attach(joint.m_uShapeBId, joint.m_posB, "m_childShapeB && m_childShapeB->getRevision() > 0");
}

void CreationManager::unlinkJoint(Joint& joint) {
  for (uint32_t uShapeId : {joint.m_uShapeAId, joint.m_uShapeBId})
    if (std::shared_ptr<ChildShape> pShape = uShapeId != 0 ? getChildShape(uShapeId) : nullptr)
      pShape->removeJoint(joint.getId());
}

std::shared_ptr<RigidBody> CreationManager::convertBody(const std::shared_ptr<RigidBody>& pBody, bool bStatic,
                                                        const Vec3& gridOrigin, const Quat& gridRotation) {
  if (!pBody || pBody->wantsDestroyOrUnload() || !g_rigworkUniqueIdProvider) return nullptr;
  std::shared_ptr<RigidBody> pNew;
  if (bStatic)
    pNew = createStaticBody(gridOrigin, gridRotation, pBody->getWorldId());
  else
    pNew = createDynamicBody(gridOrigin, gridRotation, pBody->getWorldId(), Vec3(0.0f), Vec3(0.0f));
  if (!pNew) return nullptr;
  pNew->m_iCreationId = pBody->m_iCreationId;
  pNew->takeRestrictionsOf(*pBody);
  moveChildShapes(pBody->getBodyId(), pNew, 0, 0, 0);
  for (auto& [uJointId, entry] : m_mapJointState)
    if (entry.pJoint->getBodyA() == pBody) entry.pJoint->setBodyA(pNew);
  pNew->setChanged();
  return pNew;
}

namespace {

Quat rotationOf(const btTransform& transform) {
  const btQuaternion q = transform.getRotation();
  return Quat(float(q.w()), float(q.x()), float(q.y()), float(q.z()));
}
Vec3 originOf(const btTransform& transform) {
  const btVector3& o = transform.getOrigin();
  return Vec3(float(o.x()), float(o.y()), float(o.z()));
}

// The new body of a kind change takes the old one's low restriction bits and all its shapes.
template <class T>
std::shared_ptr<T> takeOver(const std::shared_ptr<RigidBody>& pOld, std::shared_ptr<T> pNew) {
  if (!pNew) return nullptr;
  pNew->takeRestrictionsOf(*pOld);
  pOld->moveAllShapesTo(pNew);
  return pNew;
}

} // namespace

std::shared_ptr<DynamicBody> CreationManager::makeDynamicCopy(const std::shared_ptr<RigidBody>& pStatic) {
  if (!pStatic || !pStatic->isStaticBody() || pStatic->getRevision() < 0 ||
      getBodyChildShapes(pStatic->getBodyId()).empty())
    return nullptr;
  return takeOver(pStatic, createDynamicBody(pStatic->getGridOrigin(), pStatic->getGridRotation(),
                                             pStatic->getWorldId(), Vec3(0.0f), Vec3(0.0f)));
}

std::shared_ptr<StaticBody> CreationManager::makeStaticCopy(const std::shared_ptr<RigidBody>& pBody,
                                                            const btTransform& transform) {
  if (!pBody || !(pBody->isDynamicBody() || pBody->isGhostBody()) || pBody->getRevision() < 0) return nullptr;
  return takeOver(pBody, createStaticBody(originOf(transform), rotationOf(transform), pBody->getWorldId()));
}

std::shared_ptr<GhostBody> CreationManager::makeGhostCopy(const std::shared_ptr<RigidBody>& pBody,
                                                          const btTransform& transform) {
  if (!pBody || !(pBody->isStaticBody() || pBody->isDynamicBody()) || pBody->getRevision() < 0)
    return nullptr;
  return takeOver(pBody, createGhostBody(originOf(transform), rotationOf(transform), pBody->getWorldId()));
}

namespace {

// The checks of a new body's placement: reported, never refused.
void assertPlacementIsANumber(const Vec3& origin, const Quat& rotation) {
  if (std::isnan(rotation.x)) RW_ASSERT_TEXT("!isnan( (tr).getRotation().x() )");
  if (std::isnan(rotation.y)) RW_ASSERT_TEXT("!isnan( (tr).getRotation().y() )");
  if (std::isnan(rotation.z)) RW_ASSERT_TEXT("!isnan( (tr).getRotation().z() )");
  if (std::isnan(rotation.w)) RW_ASSERT_TEXT("!isnan( (tr).getRotation().w() )");
  if (std::isnan(origin.x)) RW_ASSERT_TEXT("!isnan( (tr).getOrigin().x() )");
  if (std::isnan(origin.y)) RW_ASSERT_TEXT("!isnan( (tr).getOrigin().y() )");
  if (std::isnan(origin.z)) RW_ASSERT_TEXT("!isnan( (tr).getOrigin().z() )");
}

void assertVelocityIsANumber(const Vec3& v, const char* szX, const char* szY, const char* szZ) {
  if (std::isnan(v.x)) RW_ASSERT_TEXT(szX);
  if (std::isnan(v.y)) RW_ASSERT_TEXT(szY);
  if (std::isnan(v.z)) RW_ASSERT_TEXT(szZ);
}

} // namespace

// Bodies are made only where the objects are owned (the host); ids of kind 0.
template <typename Body>
static std::shared_ptr<Body> allocateBody(const char* szClientText, const Vec3& origin, const Quat& rotation,
                                          uint16_t uWorldId, int iLine) {
  if (!SharedCore::isServer() || !g_rigworkUniqueIdProvider) {
    RW_ASSERT_TEXT(szClientText);
    return nullptr;
  }
  const uint32_t uId = uint32_t(g_rigworkUniqueIdProvider->getNextId(0));
  assertPlacementIsANumber(origin, rotation);
  return NetObj::allocate<Body>(__FILE__, iLine, uId, uWorldId, origin, rotation);
}

std::shared_ptr<StaticBody> CreationManager::createStaticBody(const Vec3& origin, const Quat& rotation,
                                                              uint16_t uWorldId) {
  std::shared_ptr<StaticBody> pBody = allocateBody<StaticBody>("0 && \"Create StaticBody on client :o\"",
                                                               origin, rotation, uWorldId, __LINE__);
  if (pBody) addBody(pBody, nullptr);
  return pBody;
}

std::shared_ptr<DynamicBody> CreationManager::createDynamicBody(const Vec3& origin, const Quat& rotation,
                                                                uint16_t uWorldId,
                                                                const Vec3& vInitialLinearVelocity,
                                                                const Vec3& vInitialAngularVelocity) {
  if (SharedCore::isServer()) {
    assertVelocityIsANumber(vInitialLinearVelocity, "!isnan( (vInitialLinearVelocity.toBt()).x() )",
                            "!isnan( (vInitialLinearVelocity.toBt()).y() )",
                            "!isnan( (vInitialLinearVelocity.toBt()).z() )");
    assertVelocityIsANumber(vInitialAngularVelocity, "!isnan( (vInitialAngularVelocity.toBt()).x() )",
                            "!isnan( (vInitialAngularVelocity.toBt()).y() )",
                            "!isnan( (vInitialAngularVelocity.toBt()).z() )");
  }
  std::shared_ptr<DynamicBody> pBody = allocateBody<DynamicBody>("0 && \"Create DynamicBody on client :o\"",
                                                                 origin, rotation, uWorldId, __LINE__);
  if (!pBody) return nullptr;
  pBody->m_initialLinearVelocity = vInitialLinearVelocity;
  pBody->m_initialAngularVelocity = vInitialAngularVelocity;
  addBody(pBody, nullptr);
  return pBody;
}

std::shared_ptr<GhostBody> CreationManager::createGhostBody(const Vec3& origin, const Quat& rotation,
                                                            uint16_t uWorldId) {
  std::shared_ptr<GhostBody> pBody =
      allocateBody<GhostBody>("0 && \"Create GhostBody on client :o\"", origin, rotation, uWorldId, __LINE__);
  if (pBody) addBody(pBody, nullptr);
  return pBody;
}

std::shared_ptr<Joint> CreationManager::createJoint(const Uuid& uuid, uint32_t uColor) {
  // One text for every kind.
  if (!SharedCore::isServer() || !g_rigworkUniqueIdProvider) {
    RW_ASSERT_TEXT("0 && \"Create RotationalJoint on client :o\"");
    return nullptr;
  }
  const ShapeManager* pShapes = g_rigworkShapeManager;
  if (!pShapes || !pShapes->isJoint(uuid)) return nullptr;
  const JointType eType = pShapes->getJointType(uuid);
  if (eType == JointType_Null) return nullptr;
  if (eType != JointType_Rotational && eType != JointType_Spring && eType != JointType_Piston &&
      eType != JointType_GenericRotational) {
    RW_ASSERT_TEXT("false && \"Unimplemented\"");
    return nullptr;
  }
  const uint32_t uId = uint32_t(g_rigworkUniqueIdProvider->getNextId(1));
  std::shared_ptr<Joint> pJoint;
  switch (eType) {
  case JointType_Rotational:
    pJoint = NetObj::allocate<RotationalJoint>(__FILE__, __LINE__, uId, uuid, uColor);
    break;
  case JointType_Spring:
    pJoint = NetObj::allocate<SpringJoint>(__FILE__, __LINE__, uId, uuid, uColor);
    if (pJoint) takeSpringLength(*pJoint);
    break;
  case JointType_Piston:
    pJoint = NetObj::allocate<PistonJoint>(__FILE__, __LINE__, uId, uuid, uColor);
    break;
  default:
    pJoint = NetObj::allocate<GenericRotationalJoint>(__FILE__, __LINE__, uId, uuid, uColor);
    break;
  }
  if (pJoint) addJoint(pJoint);
  return pJoint;
}

std::shared_ptr<ControllerBase>
CreationManager::createHostedController(const Uuid& uuid, const std::shared_ptr<ChildShape>& pShape,
                                        const std::shared_ptr<Joint>& pJoint,
                                        const std::function<void(ControllerBase&)>& fnBefore) {
  if (!SharedCore::isServer() || !g_rigworkUniqueIdProvider) {
    RW_ASSERT_TEXT("SharedCore::isServer()");
    return nullptr;
  }
  const ShapeManager* pShapes = g_rigworkShapeManager;
  const CreationControllerHooks& hooks = getCreationControllerHooks();
  if (!pShapes || !hooks.fnHost || (!pShape && !pJoint)) return nullptr;
  std::shared_ptr<ControllerBase> pController = pShapes->createController(uuid, *g_rigworkUniqueIdProvider);
  if (!pController) return nullptr;
  std::shared_ptr<NetObj> pObject = hooks.fnHost(*pController, uuid, pShape, pJoint);
  if (!pObject) return nullptr;
  const uint32_t uId = pObject->getId();
  if (pShape)
    pShape->m_uControllerId = uId;
  else
    pJoint->m_uControllerId = uId;
  if (fnBefore) fnBefore(*pController);
  // A controller refused by its set-up keeps its record and its host, as a received one does.
  addControllerObject(uId, pController, pObject);
  return pController;
}

std::shared_ptr<ControllerBase>
CreationManager::createShapeController(const Uuid& uuid, const std::shared_ptr<ChildShape>& pShape,
                                       const std::function<void(ControllerBase&)>& fnBeforeRegistration) {
  return pShape ? createHostedController(uuid, pShape, nullptr, fnBeforeRegistration) : nullptr;
}

std::shared_ptr<ControllerBase> CreationManager::createJointController(const Uuid& uuid,
                                                                       const std::shared_ptr<Joint>& pJoint) {
  return pJoint ? createHostedController(uuid, nullptr, pJoint, {}) : nullptr;
}
