// The background check that finds the bodies whose shapes fell apart, and the split that gives each
// loose cluster a body of its own.
#include "body/BodyPhysicsProxy.h"
#include "body/Joint.h"
#include "body/Lift.h"
#include "body/LiftManager.h"
#include "body/RigidBody.h"
#include "core/Log.h"
#include "creation/ChildShape.h"
#include "creation/CreationHooks.h"
#include "creation/CreationManager.h"
#include "creation/SplitCheckQueue.h"
#include "network/UniqueIdProvider.h"
#include "shape/ShapeManager.h"
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <numeric>
#include <set>

void runSplitCheck(SplitCheckTask& task) {
  task.m_output = CreationManager::findSplit(task.m_input.vecNeighbours, &task.m_bCanceled);
  task.m_output.iBodyId = task.m_input.iBodyId;
  task.m_output.iRevision = task.m_input.iRevision;
  task.m_output.bFlag = task.m_input.bFlag;
  task.m_output.uSequence = task.m_input.uSequence;
  task.m_output.vecShapeIds = std::move(task.m_input.vecShapeIds);
}

std::vector<std::vector<uint32_t>>
CreationManager::findShapeClusters(const std::vector<std::vector<int32_t>>& vecNeighbours,
                                   const std::atomic<bool>* pCancel) {
  std::vector<std::vector<uint32_t>> vecClusters;
  const size_t uCount = vecNeighbours.size();
  std::vector<bool> vecVisited(uCount, false);
  // Each shape is pushed once, when first seen, so the stack never holds more than the shapes.
  std::vector<uint32_t> vecStack;
  for (size_t j = 0; j < uCount; ++j) {
    if (vecVisited[j]) continue;
    vecVisited[j] = true;
    vecStack.push_back(uint32_t(j));
    std::vector<uint32_t> vecCluster;
    while (!vecStack.empty()) {
      if (pCancel && pCancel->load(std::memory_order_relaxed)) return {};
      const uint32_t u = vecStack.back();
      vecStack.pop_back();
      vecCluster.push_back(u);
      for (int32_t iNeighbour : vecNeighbours[u]) {
        // An index the lists cannot name is no neighbour.
        if (iNeighbour < 0 || size_t(iNeighbour) >= uCount || vecVisited[size_t(iNeighbour)]) continue;
        vecVisited[size_t(iNeighbour)] = true;
        vecStack.push_back(uint32_t(iNeighbour));
      }
    }
    vecClusters.push_back(std::move(vecCluster));
  }
  return vecClusters;
}

CreationManager::SplitResult
CreationManager::findSplit(const std::vector<std::vector<int32_t>>& vecNeighbours,
                           const std::atomic<bool>* pCancel) {
  SplitResult result;
  std::vector<std::vector<uint32_t>> vecClusters = findShapeClusters(vecNeighbours, pCancel);
  if (vecClusters.size() < 2) return result;
  // Largest first; of equal ones the one found first (from the lowest shape index) stays first.
  std::stable_sort(vecClusters.begin(), vecClusters.end(),
                   [](const auto& a, const auto& b) { return a.size() > b.size(); });
  result.uLeavingClusters = uint32_t(vecClusters.size() - 1);
  for (uint32_t c = 1; c < vecClusters.size(); ++c)
    for (uint32_t u : vecClusters[c])
      result.vecLeaving.emplace_back(c - 1, u);
  std::sort(result.vecLeaving.begin(), result.vecLeaving.end(),
            [](const auto& a, const auto& b) { return a.second < b.second; });
  return result;
}

void CreationManager::queueBodySplit(const std::shared_ptr<RigidBody>& pBody, bool bFlag) {
  if (!pBody || pBody->wantsDestroyOrUnload()) return;
  if (!m_pSplitChecks) m_pSplitChecks = std::make_unique<SplitCheckQueue>();
  const int32_t iBodyId = pBody->getBodyId();
  auto itQueued = m_mapQueuedSplits.find(iBodyId);
  if (itQueued != m_mapQueuedSplits.end()) {
    m_pSplitChecks->tasks.cancel(itQueued->second.second);
    m_mapQueuedSplits.erase(itQueued);
  }
  SplitCheckInput input;
  input.iBodyId = iBodyId;
  input.iRevision = pBody->getRevision();
  input.bFlag = bFlag;
  input.uSequence = m_uNextSplitSequence++;
  const std::vector<std::shared_ptr<ChildShape>>& vecChildren = getBodyChildShapes(iBodyId);
  for (const std::shared_ptr<ChildShape>& pShape : vecChildren)
    input.vecShapeIds.push_back(pShape->getId());
  // The shapes hold together as their neighbour lists say; one list per child.
  input.vecNeighbours = pBody->m_vecShapeNeighbours;
  input.vecNeighbours.resize(vecChildren.size());
  const uint64_t uSequence = input.uSequence;
  const uint32_t uTaskId =
      m_pSplitChecks->tasks.add(std::move(input), [this](SplitResult& result) { applySplitResult(result); });
  if (uTaskId == 0) {
    RW_LOG_ERROR("Could not queue the split check of body ", iBodyId);
    return;
  }
  m_mapQueuedSplits[iBodyId] = {uSequence, uTaskId};
}

void CreationManager::collectSplitChecks() {
  if (m_pSplitChecks) m_pSplitChecks->tasks.processFinished();
}

void CreationManager::waitForSplitChecks() {
  if (m_pSplitChecks) m_pSplitChecks->tasks.waitAll();
}

size_t CreationManager::getQueuedSplitCheckCount() const {
  return m_pSplitChecks ? m_pSplitChecks->tasks.size() : 0;
}

std::shared_ptr<RigidBody> CreationManager::splitOffBody(const RigidBody& body,
                                                         const std::vector<const ChildShape*>& vecShapes) {
  if (body.isStaticBody() || body.isGhostBody())
    return createStaticBody(body.getGridOrigin(), body.getGridRotation(), body.getWorldId());
  const BodyState* pState = findBodyState(body.getBodyId());
  const BodyPhysicsProxy* pProxy = pState ? pState->pProxy.get() : nullptr;
  const btRigidBody* pMotion = pProxy ? pProxy->m_pDynamicsWorldRigidBody : nullptr;
  if (!pMotion)
    return createDynamicBody(body.getGridOrigin(), body.getGridRotation(), body.getWorldId(), Vec3(0.0f),
                             Vec3(0.0f));
  const btTransform frame = pProxy->getWorldMatrix();
  // The shapes' mass centre in the world: each shape's cell box centre weighted by its mass.
  btVector3 centre(0, 0, 0);
  float fMass = 0.0f;
  for (const ChildShape* pShape : vecShapes) {
    Vec3i min, max;
    pShape->getCellBounds(min, max);
    const Vec3 local = (Vec3(min) + Vec3(max)) * 0.125f;
    const float fShapeMass = std::max(
        g_rigworkShapeManager ? g_rigworkShapeManager->getMass(pShape->getUuid(), pShape->getSize()) : 0.0f,
        1e-6f);
    centre += frame(btVector3(local.x, local.y, local.z)) * fShapeMass;
    fMass += fShapeMass;
  }
  centre = fMass > 0.0f ? centre / fMass : frame.getOrigin();
  const btVector3 angular = pMotion->getAngularVelocity();
  const btVector3 linear =
      pMotion->getLinearVelocity() + angular.cross(centre - pMotion->getCenterOfMassPosition());
  const btQuaternion rotation = frame.getRotation();
  return createDynamicBody(Vec3(frame.getOrigin().x(), frame.getOrigin().y(), frame.getOrigin().z()),
                           Quat(rotation.w(), rotation.x(), rotation.y(), rotation.z()), body.getWorldId(),
                           Vec3(linear.x(), linear.y(), linear.z()),
                           Vec3(angular.x(), angular.y(), angular.z()));
}

void CreationManager::applySplitResult(const SplitResult& result) {
  auto itQueued = m_mapQueuedSplits.find(result.iBodyId);
  if (itQueued != m_mapQueuedSplits.end() && itQueued->second.first == result.uSequence)
    m_mapQueuedSplits.erase(itQueued);

  std::shared_ptr<RigidBody> pBody = getBody(result.iBodyId);
  if (!pBody || pBody->wantsDestroyOrUnload()) return;
  const std::vector<std::shared_ptr<ChildShape>>& vecChildren = getBodyChildShapes(result.iBodyId);
  // A body edited since the check was queued may hold other shapes under the same indices: the
  // result would tear the wrong shapes away. The shape list is compared as well, since edits on a
  // client-less host do not move the revision.
  bool bSameShapes = vecChildren.size() == result.vecShapeIds.size();
  for (size_t i = 0; bSameShapes && i < vecChildren.size(); ++i)
    bSameShapes = vecChildren[i]->getId() == result.vecShapeIds[i];
  if (pBody->getRevision() != result.iRevision || !bSameShapes) {
    RW_LOG_WARNING("Detach disconnected shape task invalidated. Current revision: ", pBody->getRevision(),
                   " Queued revision: ", result.iRevision);
    queueBodySplit(pBody, result.bFlag);
    return;
  }
  if (result.uLeavingClusters == 0) return;
  RW_LOG(UTILS::LogFlag::Default, "Receiving result for body: ", result.iBodyId, " rev: ", result.iRevision,
         " clusters: ", result.vecLeaving.size());
  if (!g_rigworkUniqueIdProvider) {
    RW_LOG_ERROR("No id provider: body ", result.iBodyId, " stays in one piece");
    return;
  }

  // Take the shapes out by id first: moving them changes the old body's indices.
  std::vector<std::pair<uint32_t, std::shared_ptr<ChildShape>>> vecMoves;
  std::vector<std::vector<const ChildShape*>> vecClusterShapes(result.uLeavingClusters);
  for (const auto& [uCluster, uIndex] : result.vecLeaving)
    if (uIndex < vecChildren.size() && uCluster < result.uLeavingClusters) {
      vecMoves.emplace_back(uCluster, vecChildren[uIndex]);
      vecClusterShapes[uCluster].push_back(vecChildren[uIndex].get());
    }
  // Every leaving cluster becomes a body of the same kind in the same place of the same world; a
  // piece breaking off a moving body keeps the motion of its part of the body.
  std::vector<std::shared_ptr<RigidBody>> vecNewBodies(result.uLeavingClusters);
  for (uint32_t u = 0; u < result.uLeavingClusters; ++u) {
    std::shared_ptr<RigidBody>& pNew = vecNewBodies[u];
    pNew = splitOffBody(*pBody, vecClusterShapes[u]);
    if (!pNew) {
      RW_LOG_ERROR("Body ", result.iBodyId, " could not split: no body for a piece");
      // The pieces already made go again; the body stays in one piece.
      for (const std::shared_ptr<RigidBody>& pMade : vecNewBodies)
        if (pMade) removeBody(pMade->getBodyId());
      return;
    }
    pNew->m_iCreationId = pBody->m_iCreationId;
    // The parts that broke off may become dynamic, whatever the body they left allowed.
    pNew->m_uRestrictions = uint8_t(pBody->m_uRestrictions & ~0x80u);
  }
  for (const auto& [uCluster, pShape] : vecMoves)
    moveShapeToBody(pShape, vecNewBodies[uCluster]);
  // What breaks off a body on a lift stays on that lift.
  std::shared_ptr<Lift> pLift = pBody->isOnLift() && g_rigworkLiftManager
                                    ? g_rigworkLiftManager->getLift(uint32_t(pBody->m_iLiftId))
                                    : nullptr;
  if (pLift)
    for (const std::shared_ptr<RigidBody>& pNew : vecNewBodies)
      pLift->placeBody(pNew);
  for (const std::shared_ptr<RigidBody>& pNew : vecNewBodies)
    pNew->setChanged();
  pBody->setChanged();
  if (!result.bFlag) return;
  // Static parts that broke off inside the loaded areas of their world may fall.
  Aabb loaded;
  for (const LoadedArea& area : m_vecLoadedAreas)
    if (area.uWorldId == pBody->getWorldId()) loaded.merge(area.aabb);
  auto insideLoaded = [&](const RigidBody& body) {
    if (loaded.m_uState == Aabb::Infinite) return true;
    if (loaded.m_uState != Aabb::Finite) return false;
    const Aabb box = computeBodyAabb(body);
    return box.m_uState == Aabb::Finite && box.m_min.x >= loaded.m_min.x && box.m_min.y >= loaded.m_min.y &&
           box.m_max.x <= loaded.m_max.x && box.m_max.y <= loaded.m_max.y;
  };
  for (const std::shared_ptr<RigidBody>& pNew : vecNewBodies)
    if (insideLoaded(*pNew)) tryMakeDynamic(pNew);
  if (insideLoaded(*pBody)) tryMakeDynamic(pBody);
}

std::shared_ptr<RigidBody> CreationManager::tryMakeDynamic(const std::shared_ptr<RigidBody>& pBody) {
  if (!pBody || !pBody->isStaticBody() || pBody->wantsDestroyOrUnload() ||
      (pBody->m_uRestrictions & ShapeRestriction::ConvertToDynamic))
    return nullptr;
  const std::vector<std::shared_ptr<ChildShape>>& vecShapes = getBodyChildShapes(pBody->getBodyId());
  for (const std::shared_ptr<ChildShape>& pShape : vecShapes)
    if (pShape->getRestrictionFlags() & ShapeRestriction::ConvertToDynamic) return nullptr;
  if (pBody->isOnLift()) {
    std::shared_ptr<Lift> pLift =
        g_rigworkLiftManager ? g_rigworkLiftManager->getLift(uint32_t(pBody->m_iLiftId)) : nullptr;
    if (!pLift) return nullptr;
    std::set<std::shared_ptr<RigidBody>> setConnected;
    collectConnectedBodies(pBody, setConnected);
    for (const std::shared_ptr<RigidBody>& pConnected : setConnected)
      if (!pLift->isBodySupported(pConnected)) pLift->releaseBody(pConnected);
    return nullptr;
  }
  const CreationPhysicsHooks& physics = getCreationPhysicsHooks();
  if (physics.fnRestsOnGround && physics.fnRestsOnGround(pBody->getWorldId(), *pBody)) return nullptr;
  std::shared_ptr<RigidBody> pNew =
      convertBody(pBody, false, pBody->getGridOrigin(), pBody->getGridRotation());
  if (!pNew) return nullptr;
  pBody->setWantsDestroy();
  return pNew;
}

int32_t nextPrime(int32_t n) {
  if (n <= 0) return 1;
  if (n == 1) return 2;
  if (n == 2) return 3;
  auto isPrime = [](int64_t c) {
    if (c % 2 == 0 || c % 3 == 0) return false;
    for (int64_t k = 5; k * k <= c; k += 6)
      if (c % k == 0 || c % (k + 2) == 0) return false;
    return true;
  };
  for (int64_t c = int64_t(n) + 1; c <= INT32_MAX; ++c)
    if (isPrime(c)) return int32_t(c);
  return INT32_MAX;
}

void CreationManager::moveShapeToBody(const std::shared_ptr<ChildShape>& pShape,
                                      const std::shared_ptr<RigidBody>& pTo) {
  std::shared_ptr<RigidBody> pFrom = pShape->getBody();
  if (pFrom) {
    eraseBodyChild(*pFrom, *pShape);
  }
  mergeIntoBody(pShape, pTo);
  // The joints the shape hosts now hang on the new body.
  for (const ChildShape::JointAttachment& attachment : pShape->getJoints())
    if (std::shared_ptr<Joint> pJoint = getJoint(attachment.uJointId))
      if (pJoint->m_uShapeAId == pShape->getId()) pJoint->setBodyA(pTo);
}
