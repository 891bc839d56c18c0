// The request manager's queues, lookups and the small steps it applies itself.
#include "request/RequestManager.h"

#include "body/Joint.h"
#include "body/Lift.h"
#include "body/LiftManager.h"
#include "body/RigidBody.h"
#include "character/CharacterManager.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/net/SharedCore.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "gameplay/Harvestable.h"
#include "gameplay/HarvestableManager.h"
#include "interactable/ControllerBase.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "world/WorldManager.h"

#include <algorithm>
#include <utility>

// Set by the constructor and cleared by the destructor, so it is null outside the manager's
// lifetime and users must test it.
RequestManager* g_rigworkRequestManager = nullptr;

RequestManager::RequestManager() : m_destructionEffectHash(hashEffectName(kDestructionEffectName)) {
  // One manager at a time is expected. Where the assert lets execution go on, the newer manager
  // takes over the global pointer.
  if (g_rigworkRequestManager) RW_ASSERT_TEXT("g_rigworkRequestManager == nullptr");
  g_rigworkRequestManager = this;
  sphereDirections();
}

RequestManager::~RequestManager() {
  // Clears the pointer only while it still names this object, so destroying an older manager does
  // not unregister a newer one.
  if (g_rigworkRequestManager == this) g_rigworkRequestManager = nullptr;
}

void RequestManager::addWorld(uint16_t uWorldId) {
  // A repeated id is reported and the existing instance is left as it is, with whatever it holds.
  if (m_mapWorldInstances.count(uWorldId)) {
    RW_ASSERT_TEXT("itr == m_mapWorldInstances.end(): Create the same world twice?");
    return;
  }
  m_mapWorldInstances.emplace(uWorldId, WorldInstance());
  RW_LOG(UTILS::LogFlag::World, "Added world ", uWorldId, " to RequestManager");
}

void RequestManager::removeWorld(uint16_t uWorldId) {
  // Erasing an unknown id does nothing, yet the log line below is written either way. A pointer
  // obtained from getWorldInstance for this id dangles afterwards.
  m_mapWorldInstances.erase(uWorldId);
  RW_LOG(UTILS::LogFlag::World, "Removed world ", uWorldId, " from RequestManager");
}

std::vector<uint16_t> RequestManager::getWorldIds() const {
  std::vector<uint16_t> vecIds;
  vecIds.reserve(m_mapWorldInstances.size());
  for (const auto& entry : m_mapWorldInstances)
    vecIds.push_back(entry.first);
  // Sorted so that callers get ascending ids whatever order the map is walked in.
  std::sort(vecIds.begin(), vecIds.end());
  return vecIds;
}

// The result points into the map: use it at once and do not keep it across removeWorld.
WorldInstance* RequestManager::getWorldInstance(uint16_t uWorldId) {
  auto itr = m_mapWorldInstances.find(uWorldId);
  return itr == m_mapWorldInstances.end() ? nullptr : &itr->second;
}

// ---- requests ----

void RequestManager::requestAddShapes(AddShapesParam param) { m_vecAddShapes.push_back(std::move(param)); }

// Unlike the destroy and replace requests, which return quietly when not on the server, this one
// asserts.
void RequestManager::requestCreateShapes(CreateShapesRequest request) {
  if (!SharedCore::isServer()) RW_ASSERT_TEXT("SharedCore::isServer()");
  m_vecCreateShapes.push_back(std::move(request));
}

// The joint and its controller share one entry, so both can be found by id while they wait. The
// controller may be null; findPendingInteractable tests for that.
void RequestManager::requestCreateJoint(std::shared_ptr<Joint> pJoint,
                                        std::shared_ptr<ControllerBase> pController) {
  m_vecCreatedJoints.push_back({std::move(pJoint), std::move(pController)});
}

void RequestManager::requestImport(CreationImport&& import) {
  m_vecCreationImports.push_back(std::move(import));
}

// Dropped when not on the server, because processRequests returns early there and would never
// drain the queue.
void RequestManager::requestDestroyBlock(const DestroyBlockRequest& request) {
  if (!SharedCore::isServer()) return;
  m_destroyBlockQueue.push_back(request);
}

void RequestManager::requestDestroyShape(const DestroyShapeRequest& request) {
  if (!SharedCore::isServer()) return;
  m_destroyShapeQueue.push_back(request);
}

void RequestManager::requestTransferShapes(TransferShapesParam param) {
  m_transferQueue.push_back(std::move(param));
}

// Only ids are queued. The shape is looked up when the request is processed, so one that has gone
// by then is skipped.
void RequestManager::requestReplaceShape(const ReplaceShapeRequest& request) {
  if (!SharedCore::isServer()) return;
  m_replaceShapeQueue.push_back(request);
}

// Goes to the delayed queue, not to the current one; handOverImpulsePoints swaps the batch in at
// the end of processRequests.
void RequestManager::requestImpulsePoint(const ImpulsePoint& point) {
  m_impulsePointQueueDelayed.push_back(point);
}

void RequestManager::requestLiftPlacement(const LiftPlacementRequest& request) {
  m_liftPlacementQueue.push_back(request);
}

// The id is not checked here; processLiftRemovals skips ids that no longer name a live lift.
void RequestManager::requestLiftRemoval(int32_t iLiftId) { m_liftRemovalQueue.push_back(iLiftId); }

void RequestManager::requestHarvestableRemoval(uint32_t uHarvestableId) {
  m_harvestableRemovalQueue.push_back(uHarvestableId);
}

void RequestManager::requestBuildBlock(const BuildBlockRequest& request) {
  m_buildBlockQueue.push_back(request);
}

bool RequestManager::isQueueEmpty() const {
  // Counts both impulse queues and the two sets as well as the plain requests. Right after a pass
  // that handed over impulse points the result is therefore still false, until m_impulsePointQueue
  // itself is emptied.
  return m_vecAddShapes.empty() && m_vecCreateShapes.empty() && m_vecCreatedJoints.empty() &&
         m_vecCreationImports.empty() && m_destroyBlockQueue.empty() && m_destroyShapeQueue.empty() &&
         m_transferQueue.empty() && m_replaceShapeQueue.empty() && m_impulsePointQueue.empty() &&
         m_impulsePointQueueDelayed.empty() && m_liftPlacementQueue.empty() && m_liftRemovalQueue.empty() &&
         m_setLiftsHitByExplosions.empty() && m_harvestableRemovalQueue.empty() &&
         m_buildBlockQueue.empty() && m_setChangedBodies.empty();
}

// ---- lookups ----

std::shared_ptr<RigidBody> RequestManager::findPendingBody(uint32_t uId) const {
  // Looks through the queues that carry body objects. Create-shapes requests are left out because
  // they name their body by id only; findPendingShapeBody serves those.
  for (const AddShapesParam& param : m_vecAddShapes)
    if (param.pBody && param.pBody->getId() == uId) return param.pBody;
  for (const CreationImport& import : m_vecCreationImports)
    for (const auto& pBody : import.vecBodies)
      if (pBody && pBody->getId() == uId) return pBody;
  return nullptr;
}

// Finds a shape that is queued but not yet applied. Three queues can carry shapes, and the first
// match in the order add, create, import is returned.
std::shared_ptr<ChildShape> RequestManager::findPendingShape(uint32_t uId) const {
  for (const AddShapesParam& param : m_vecAddShapes)
    for (const auto& pShape : param.vecShapes)
      if (pShape && pShape->getId() == uId) return pShape;
  for (const CreateShapesRequest& request : m_vecCreateShapes)
    for (const auto& pShape : request.vecShapes)
      if (pShape && pShape->getId() == uId) return pShape;
  for (const CreationImport& import : m_vecCreationImports)
    for (const auto& pShape : import.vecChildShapes)
      if (pShape && pShape->getId() == uId) return pShape;
  return nullptr;
}

// Controllers can wait in four places, including beside a created joint, so a new queue that
// carries controllers has to be added here too.
std::shared_ptr<ControllerBase> RequestManager::findPendingInteractable(uint32_t uId) const {
  auto match = [uId](const std::shared_ptr<ControllerBase>& pController) {
    return pController && pController->getId() == uId;
  };
  for (const AddShapesParam& param : m_vecAddShapes)
    for (const auto& pController : param.vecControllers)
      if (match(pController)) return pController;
  for (const CreateShapesRequest& request : m_vecCreateShapes)
    for (const auto& pController : request.vecControllers)
      if (match(pController)) return pController;
  for (const CreatedJoint& joint : m_vecCreatedJoints)
    if (match(joint.pController)) return joint.pController;
  for (const CreationImport& import : m_vecCreationImports)
    for (const auto& pController : import.vecControllers)
      if (match(pController)) return pController;
  return nullptr;
}

std::shared_ptr<Joint> RequestManager::findPendingJoint(uint32_t uId) const {
  for (const CreatedJoint& joint : m_vecCreatedJoints)
    if (joint.pJoint && joint.pJoint->getId() == uId) return joint.pJoint;
  for (const CreationImport& import : m_vecCreationImports)
    for (const auto& pJoint : import.vecJoints)
      if (pJoint && pJoint->getId() == uId) return pJoint;
  return nullptr;
}

// Goes from a waiting shape to the body it will join. That body is not itself pending, so it is
// fetched from the creation manager; when the fetch fails the scan goes on to later requests.
std::shared_ptr<RigidBody> RequestManager::findPendingShapeBody(uint32_t uShapeId) const {
  if (!g_rigworkCreationManager) return nullptr;
  for (const CreateShapesRequest& request : m_vecCreateShapes)
    for (const auto& pShape : request.vecShapes)
      if (pShape && pShape->getId() == uShapeId)
        if (auto pBody = g_rigworkCreationManager->getBody(int32_t(request.bodyId))) return pBody;
  return nullptr;
}

// ---- processRequests ----

void RequestManager::processRequests() {
  // Without the server role or a creation manager nothing is drained, and requests already queued
  // stay where they are.
  if (!SharedCore::isServer() || !g_rigworkCreationManager) return;
  // The order is part of the behaviour: removals of blocks and shapes come before additions, so
  // later steps work on what is left. Replacements come after added and created shapes. Impulse
  // points are handed over last, which includes those requested by earlier steps of the same pass.
  processDestroyBlocks();
  processDestroyShapes();
  processAddShapes();
  processCreateShapes();
  processCreatedJoints();
  processTransfers();
  processReplacedShapes();
  processImports();
  processLiftPlacements();
  processLiftRemovals();
  processHarvestableRemovals();
  processBuildBlocks();
  processChangedBodies();
  handOverImpulsePoints();
}

void RequestManager::processReplacedShapes() {
  CreationManager& creations = *g_rigworkCreationManager;
  while (!m_replaceShapeQueue.empty()) {
    // Copied and popped before any work, so the loop holds no reference into the queue, and a
    // request appended meanwhile is still served in this pass.
    const ReplaceShapeRequest request = m_replaceShapeQueue.front();
    m_replaceShapeQueue.pop_front();
    std::shared_ptr<ChildShape> pShape = creations.getChildShape(request.shapeId);
    // An earlier step of this pass may have removed the shape or marked it for removal.
    if (!pShape || pShape->wantsDestroyOrUnload()) continue;
    // The shape upgrade's checks decide, as on every peer that hears of it: only a part of the
    // same size, collision kind, controller kind and script class takes the shape's place (a
    // block cannot become a part; another controller kind would leave the shape's controller
    // behind). A refusal is logged there and leaves the shape as it was.
    creations.upgradeShape(request.shapeId, request.uuid);
  }
}

void RequestManager::processImports() {
  // The vector is walked directly, so nothing called in this loop may add to it through
  // requestImport: growth would invalidate the iteration.
  for (CreationImport& import : m_vecCreationImports) {
    if (!g_rigworkWorldManager || !g_rigworkWorldManager->getWorld(import.worldId)) {
      RW_LOG_ERROR("Failed to import creation, world: ", import.worldId, " does not exist.");
      // A refused import is not retried, since the clear after the loop discards it with the
      // others.
      continue;
    }
    // The bodies get their world before addImportedCreation runs, so it sees them with the final
    // world id.
    for (const auto& pBody : import.vecBodies)
      if (pBody) pBody->setWorldId(import.worldId);
    addImportedCreation(import);
  }
  m_vecCreationImports.clear();
}

void RequestManager::processLiftRemovals() {
  // A lift an explosion reached goes like one its owner removed, after the removals already asked.
  for (int32_t iLiftId : m_setLiftsHitByExplosions)
    m_liftRemovalQueue.push_back(iLiftId);
  m_setLiftsHitByExplosions.clear();
  while (!m_liftRemovalQueue.empty()) {
    const int32_t iLiftId = m_liftRemovalQueue.front();
    m_liftRemovalQueue.pop_front();
    std::shared_ptr<Lift> pLift =
        g_rigworkLiftManager ? g_rigworkLiftManager->getLift(uint32_t(iLiftId)) : nullptr;
    // A lift can be listed twice, by its owner's request and by an explosion. The first entry
    // marks it and the second stops here, so its bodies are released once.
    if (!pLift || pLift->wantsDestroyOrUnload()) continue;
    // Bodies are let go before the lift is marked for destruction, so it does not go while still
    // holding them.
    pLift->releaseAllBodies();
    pLift->setWantsDestroy();
  }
}

// Marks harvestables for destruction instead of deleting them here. Ids that are unknown or
// already on their way out are dropped, and without a harvestable manager the queue is emptied
// with no effect.
void RequestManager::processHarvestableRemovals() {
  while (!m_harvestableRemovalQueue.empty()) {
    const uint32_t uId = m_harvestableRemovalQueue.front();
    m_harvestableRemovalQueue.pop_front();
    std::shared_ptr<Harvestable> pHarvestable =
        g_rigworkHarvestableManager ? g_rigworkHarvestableManager->getHarvestable(int32_t(uId)) : nullptr;
    if (pHarvestable && !pHarvestable->wantsDestroyOrUnload()) pHarvestable->setWantsDestroy();
  }
}

void RequestManager::handOverImpulsePoints() {
  // Replaces the current batch instead of appending to it. If A was handed over last pass and B
  // was requested since, only B is left now, so points have to be used between two passes.
  m_impulsePointQueue = std::move(m_impulsePointQueueDelayed);
  // A moved-from container is valid but its contents are unspecified; clearing it makes sure no
  // point is delivered twice.
  m_impulsePointQueueDelayed.clear();
  if (!m_impulsePointQueueDelayed.empty()) RW_ASSERT_TEXT("m_impulsePointQueueDelayed.empty()");
}
