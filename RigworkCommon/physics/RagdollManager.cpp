/*
 * Simulates ragdolls outside the main dynamics world, taking each one per tick from forces through
 * contact finding and solving to its new pose. Records and pair caches sit in two parallel vectors
 * joined by index, while callers hold ids, because removal shifts indices. run() works through the
 * frame's ticks and spreads the ragdolls over chunks; stepRagdoll then borrows a solver slot
 * through an atomic flag. Nothing moves until a world is set, and a ragdoll must be removed before
 * its bodies or constraints are destroyed.
 */
#include "physics/RagdollManager.h"

#include "body/PhysicsProxy.h"
#include "core/Assert.h"
#include "core/FrameGlobals.h"
#include "physics/DebrisPairCache.h"
#include "physics/ParallelLoop.h"
#include "physics/PhysicsBase.h"

#include <BulletCollision/BroadphaseCollision/btBroadphaseInterface.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletDynamics/ConstraintSolver/btTypedConstraint.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btPoolAllocator.h>

#include <algorithm>
#include <new>

RagdollManager* g_rigworkRagdollManager = nullptr;

namespace {
// Integration, damping and the solver's m_timeStep all use this value; if one differed, the solver
// would correct errors for a step of another length than the bodies move.
constexpr float kTickSeconds = RagdollManager::kStepSeconds;
// The two masks differ in a single bit (42883 - 34691 = 8192); bSelfCollision picks which one a
// body's world query uses.
constexpr int32_t kMaskWithSelf = 42883;
constexpr int32_t kMaskWithoutSelf = 34691;

// Both proxies of a contact must pass this before the effect hook runs. A proxy type not listed
// here gives no effects, without any report.
bool effectKind(PhysicsProxyType eType) {
  switch (eType) {
  case PhysicsProxyType::TerrainSurface:
  case PhysicsProxyType::TerrainAsset:
  case PhysicsProxyType::Body:
  case PhysicsProxyType::Lift:
  case PhysicsProxyType::Harvestable:
  case PhysicsProxyType::Ragdoll:
  case PhysicsProxyType::VoxelTerrain:
    return true;
  default:
    return false;
  }
}
} // namespace

// ---------------------------------------------------------------------------------------------
// RagdollDispatcher

RagdollDispatcher::RagdollDispatcher(btCollisionConfiguration* pConfiguration)
    : btCollisionDispatcher(pConfiguration) {}

RagdollDispatcher::~RagdollDispatcher() = default;

// Unlike the base class version, this neither appends to the dispatcher's manifold list nor sets
// the list index. The base releaseManifold relies on that index, so this override and
// releaseManifold must change together.
btPersistentManifold* RagdollDispatcher::getNewManifold(const btCollisionObject* b0,
                                                        const btCollisionObject* b1) {
  btScalar fBreaking = gContactBreakingThreshold;
  // With relative thresholds the more sensitive shape decides: 0.004 and 0.02 give 0.004.
  if (m_dispatcherFlags & CD_USE_RELATIVE_CONTACT_BREAKING_THRESHOLD) {
    fBreaking = btMin(b0->getCollisionShape()->getContactBreakingThreshold(gContactBreakingThreshold),
                      b1->getCollisionShape()->getContactBreakingThreshold(gContactBreakingThreshold));
  }
  const btScalar fProcessing =
      btMin(b0->getContactProcessingThreshold(), b1->getContactProcessingThreshold());
  void* pMemory = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_manifoldMutex);
    // The free count is read under the same lock as the allocation, or another thread could take
    // the last element in between.
    if (m_persistentManifoldPoolAllocator->getFreeCount())
      pMemory = m_persistentManifoldPoolAllocator->allocate(sizeof(btPersistentManifold));
  }
  if (!pMemory) {
    // With the pool used up and heap allocation disabled the result is null, so callers have to
    // expect it.
    if (m_dispatcherFlags & CD_DISABLE_CONTACTPOOL_DYNAMIC_ALLOCATION) return nullptr;
    pMemory = btAlignedAlloc(sizeof(btPersistentManifold), 16);
  }
  return new (pMemory) btPersistentManifold(b0, b1, 0, fBreaking, fProcessing);
}

void RagdollDispatcher::releaseManifold(btPersistentManifold* pManifold) {
  clearManifold(pManifold);
  pManifold->~btPersistentManifold();
  std::lock_guard<std::mutex> lock(m_manifoldMutex);
  // A manifold may come from the pool or the heap; the pool's address check decides which one gets
  // it back.
  if (m_persistentManifoldPoolAllocator->validPtr(pManifold)) {
    m_persistentManifoldPoolAllocator->freeMemory(pManifold);
  } else {
    btAlignedFree(pManifold);
  }
}

// Algorithms have their own mutex, so threads creating them do not hold up those that create
// manifolds.
void* RagdollDispatcher::allocateCollisionAlgorithm(int iSize) {
  std::lock_guard<std::mutex> lock(m_algorithmMutex);
  return btCollisionDispatcher::allocateCollisionAlgorithm(iSize);
}

void RagdollDispatcher::freeCollisionAlgorithm(void* ptr) {
  std::lock_guard<std::mutex> lock(m_algorithmMutex);
  btCollisionDispatcher::freeCollisionAlgorithm(ptr);
}

// ---------------------------------------------------------------------------------------------
// RagdollManager

RagdollManager::RagdollManager() {
  RW_ASSERT(g_rigworkRagdollManager == nullptr);
  g_rigworkRagdollManager = this;
  m_pCollisionConfiguration = std::make_unique<btDefaultCollisionConfiguration>();
  m_pDispatcher = std::make_unique<RagdollDispatcher>(m_pCollisionConfiguration.get());
  for (SolverSlot& slot : m_arrSolverSlots)
    slot.pSolver = new btSequentialImpulseConstraintSolver();
  m_solverInfo.m_numIterations = 90;
  // Half of a position error is aimed to be removed per tick: an error of 0.01 asks for a
  // correcting speed of 0.01 * 0.5 / 0.025 = 0.2.
  m_solverInfo.m_erp = 0.5f;
  m_solverInfo.m_erp2 = 0.5f;
  m_solverInfo.m_globalCfm = 0.00001f;
  m_solverInfo.m_timeStep = kTickSeconds;
  // Warm starting begins from the impulses stored in last tick's contact points, which works
  // because the pair caches keep manifolds between ticks.
  m_solverInfo.m_solverMode = SOLVER_SIMD | SOLVER_USE_WARMSTARTING;
}

RagdollManager::~RagdollManager() {
  // Ragdolls go first because their pair caches use the dispatcher, and the dispatcher goes before
  // the configuration that owns its pools. Taking the last one each time avoids moving the others.
  while (!m_vecRagdolls.empty())
    removeAt(m_vecRagdolls.size() - 1);
  for (SolverSlot& slot : m_arrSolverSlots)
    delete slot.pSolver;
  m_pDispatcher.reset();
  m_pCollisionConfiguration.reset();
  RW_ASSERT(g_rigworkRagdollManager == this);
  g_rigworkRagdollManager = nullptr;
}

int32_t RagdollManager::addRagdoll(RagdollDefinition definition) {
  const int32_t iId = m_iNextRagdollId++;
  for (RagdollBody& body : definition.vecBodies) {
    if (body.pBody->getBroadphaseHandle() != nullptr)
      RW_ASSERT_TEXT("body.pBody->getBroadphaseProxy() == nullptr");
    // These bodies are not added to a dynamics world, which would otherwise give them its gravity.
    body.pBody->setGravity(btVector3(0, 0, -10));
  }
  for (btTypedConstraint* pConstraint : definition.vecConstraints) {
    // Jointed bodies usually overlap at the joint, and contacts there would fight the constraint.
    // The flag is set on both bodies so that the check holds from either side.
    pConstraint->getRigidBodyA().setIgnoreCollisionCheck(&pConstraint->getRigidBodyB(), true);
    pConstraint->getRigidBodyB().setIgnoreCollisionCheck(&pConstraint->getRigidBodyA(), true);
  }
  RagdollRecord record;
  record.iId = iId;
  for (const RagdollBody& body : definition.vecBodies)
    record.vecSolverBodies.push_back(body.pBody);
  // The solver lists are copied out before the definition's vectors are moved from. Bodies need a
  // separate list because solveGroup takes an array of btCollisionObject pointers.
  record.vecSolverConstraints = definition.vecConstraints;
  record.vecBodies = std::move(definition.vecBodies);
  record.vecConstraints = std::move(definition.vecConstraints);
  m_vecRagdolls.push_back(std::move(record));
  m_vecPairCaches.push_back(std::make_unique<DebrisPairCache>(m_pDispatcher.get()));
  return iId;
}

// Fills the gap with the last ragdoll, in both vectors alike: removing index 1 of A, B, C, D
// leaves A, D, C. The constraints and their bodies are dereferenced here, so they must still
// exist.
void RagdollManager::removeAt(size_t uIndex) {
  RagdollRecord& record = m_vecRagdolls[uIndex];
  for (btTypedConstraint* pConstraint : record.vecConstraints) {
    pConstraint->getRigidBodyA().setIgnoreCollisionCheck(&pConstraint->getRigidBodyB(), false);
    pConstraint->getRigidBodyB().setIgnoreCollisionCheck(&pConstraint->getRigidBodyA(), false);
  }
  m_vecPairCaches[uIndex]->removeStalePairs(true);
  m_vecPairCaches[uIndex].reset();
  m_vecRagdolls[uIndex] = std::move(m_vecRagdolls.back());
  m_vecPairCaches[uIndex] = std::move(m_vecPairCaches.back());
  m_vecRagdolls.pop_back();
  m_vecPairCaches.pop_back();
}

void RagdollManager::removeRagdoll(int32_t iId) {
  size_t uRemoveIdx = 0;
  while (uRemoveIdx < m_vecRagdolls.size() && m_vecRagdolls[uRemoveIdx].iId != iId)
    ++uRemoveIdx;
  if (!(uRemoveIdx < m_vecRagdolls.size())) {
    RW_ASSERT_TEXT("uRemoveIdx < m_vecRagdolls.size()");
    return;
  }
  removeAt(uRemoveIdx);
}

// Setting the same world again keeps the ragdolls; a different one, or null, drops them all, since
// their cached contacts refer to objects of the old world.
void RagdollManager::setWorld(std::shared_ptr<PhysicsBase> pPhysics) {
  if (pPhysics != m_pPhysics) {
    while (!m_vecRagdolls.empty())
      removeAt(m_vecRagdolls.size() - 1);
  }
  m_pPhysics = std::move(pPhysics);
}

// Call this before the object is destroyed, because manifolds kept between ticks point to it.
void RagdollManager::removeWorldObject(const btCollisionObject* pObject) {
  for (auto& pCache : m_vecPairCaches)
    pCache->removePairsOfWorldObject(pObject);
}

// Returns null for an unknown id. The cache stays owned by the manager and dies with its ragdoll.
const DebrisPairCache* RagdollManager::getPairCache(int32_t iId) const {
  for (size_t i = 0; i < m_vecRagdolls.size(); ++i) {
    if (m_vecRagdolls[i].iId == iId) return m_vecPairCaches[i].get();
  }
  return nullptr;
}

void RagdollManager::run(float) {
  const uint32_t uTicks = g_uTickCount;
  if (!m_pPhysics) {
    // Even without a world the handshake takes place, so a thread waiting for the tick event is
    // not left hanging.
    if (uTicks >= 2) {
      m_tickEvent.set();
      g_logicSyncEvent.wait();
      m_tickEvent.reset();
    }
    return;
  }
  for (uint32_t i = 0; i < uTicks; ++i) {
    // The last tick run is the current one: with g_uCurrentTick 100 and three ticks, the loop
    // gives 98, 99 and 100.
    const uint32_t uTick = g_uCurrentTick - uTicks + 1 + i;
    const size_t uCount = m_vecRagdolls.size();
    if (uCount == 1) {
      stepRagdoll(0, uTick);
    } else if (uCount > 1) {
      // Six ragdolls give chunks of (6 + 3) / 4 = 2, so three chunks: 0-1, 2-3 and 4-5. There are
      // never more chunks than solver slots.
      const size_t uChunk = chunkSize(uCount);
      physics::parallelRange(0, static_cast<int>(chunkCount(uCount)), 1, [&](int iBegin, int iEnd) {
        for (int c = iBegin; c < iEnd; ++c) {
          const size_t uFirst = static_cast<size_t>(c) * uChunk;
          const size_t uLast = std::min(uFirst + uChunk, uCount);
          for (size_t r = uFirst; r < uLast; ++r)
            stepRagdoll(r, uTick);
        }
      });
    }
    // Happens once per frame, after the first of several ticks; the later ticks wait for the logic
    // sync. The reset leaves the event unset for the next frame.
    if (i == 0 && uTicks > 1) {
      m_tickEvent.set();
      g_logicSyncEvent.wait();
      m_tickEvent.reset();
    }
  }
}

void RagdollManager::stepRagdoll(size_t uIndex, uint32_t uTick) {
  const int iRunning = ++m_iConcurrentSteps;
  int iMax = m_iMaxConcurrentSteps.load();
  // A failed exchange reloads iMax, so the loop ends once this thread's count is stored or another
  // has stored one at least as high.
  while (iRunning > iMax && !m_iMaxConcurrentSteps.compare_exchange_weak(iMax, iRunning)) {
  }

  RagdollRecord& record = m_vecRagdolls[uIndex];
  DebrisPairCache& cache = *m_vecPairCaches[uIndex];
  cache.m_uCurrentTick = uTick;

  SolverSlot* pSlot = nullptr;
  for (SolverSlot& slot : m_arrSolverSlots) {
    // The exchange claims a slot in one step: only the thread that reads back 0 owns its solver
    // and manifold list until iBusy is cleared.
    if (slot.iBusy.exchange(1) == 0) {
      pSlot = &slot;
      break;
    }
  }
  if (!pSlot) {
    RW_ASSERT_TEXT("pSolver != nullptr");
    --m_iConcurrentSteps;
    return;
  }
  btAlignedObjectArray<btPersistentManifold*>& manifolds = pSlot->manifolds;

  for (RagdollBody& body : record.vecBodies) {
    btRigidBody* pBody = body.pBody;
    if (pBody->getCollisionFlags() & btCollisionObject::CF_KINEMATIC_OBJECT) {
      // Derives the velocity of a kinematic body from its movement since the last tick, so that
      // contacts and joints feel it.
      pBody->saveKinematicState(kTickSeconds);
    } else if (pBody->getCollisionFlags() & btCollisionObject::CF_STATIC_OBJECT) {
      continue;
    } else {
      pBody->applyGravity();
      pBody->applyDamping(kTickSeconds);
      pBody->predictIntegratedTransform(kTickSeconds, pBody->getInterpolationWorldTransform());
    }
  }

  btBroadphaseInterface* pBroadphase = m_pPhysics->getTickRaycastWorld()->getBroadphase();
  const btVector3 grow(0.02f, 0.02f, 0.02f);
  // All boxes are built before the loop below, as body d is also compared with later bodies.
  // Growing both sides by 0.02 lets boxes up to 0.04 apart on an axis still meet.
  std::vector<std::pair<btVector3, btVector3>> vecBoxes(record.vecBodies.size());
  for (size_t d = 0; d < record.vecBodies.size(); ++d) {
    btRigidBody* pBody = record.vecBodies[d].pBody;
    pBody->getCollisionShape()->getAabb(pBody->getWorldTransform(), vecBoxes[d].first, vecBoxes[d].second);
    vecBoxes[d].first -= grow;
    vecBoxes[d].second += grow;
  }
  for (size_t d = 0; d < record.vecBodies.size(); ++d) {
    const RagdollBody& body = record.vecBodies[d];
    manifolds.resize(0);
    DebrisContactTestCallback callback(body.pBody, CollisionFilter::Ragdoll,
                                       body.bSelfCollision ? kMaskWithSelf : kMaskWithoutSelf,
                                       &m_dispatchInfo, &cache, &manifolds);
    pBroadphase->aabbTest(vecBoxes[d].first, vecBoxes[d].second, callback);
    for (int m = 0; m < manifolds.size(); ++m) {
      btPersistentManifold* pManifold = manifolds[m];
      const PhysicsProxy* pProxy0 = PhysicsProxy::fromObject(pManifold->getBody0());
      const PhysicsProxy* pProxy1 = PhysicsProxy::fromObject(pManifold->getBody1());
      if (!pProxy0) RW_ASSERT_TEXT("pManifold->getBody0()->getUserPointer()");
      if (!pProxy1) RW_ASSERT_TEXT("pManifold->getBody1()->getUserPointer()");
      if (!pProxy0 || !pProxy1) continue;
      if (pProxy0->getType() != PhysicsProxyType::Ragdoll &&
          pProxy1->getType() != PhysicsProxyType::Ragdoll) {
        RW_ASSERT_TEXT("pProxy0->getType() == PhysicsProxyType::Ragdoll || pProxy1->getType() == "
                       "PhysicsProxyType::Ragdoll");
      }
      // The hook is tested too, since calling an empty std::function throws.
      if (!effectKind(pProxy0->getType()) || !effectKind(pProxy1->getType()) || !m_collisionEffectHook)
        continue;
      for (int c = 0; c < pManifold->getNumContacts(); ++c) {
        m_collisionEffectHook(pManifold->getContactPoint(c), pManifold->getBody0(), pManifold->getBody1());
      }
    }
    if (!body.bSelfCollision) continue;
    // Starting at d + 1 visits each pair once: three bodies give 0-1, 0-2 and 1-2. Both bodies
    // must allow self collision.
    for (size_t k = d + 1; k < record.vecBodies.size(); ++k) {
      if (!record.vecBodies[k].bSelfCollision) continue;
      const auto& a = vecBoxes[d];
      const auto& b = vecBoxes[k];
      if (a.first.x() > b.second.x() || b.first.x() > a.second.x() || a.first.y() > b.second.y() ||
          b.first.y() > a.second.y() || a.first.z() > b.second.z() || b.first.z() > a.second.z()) {
        continue;
      }
      cache.collideInternal(body.pBody, record.vecBodies[k].pBody, m_dispatchInfo);
    }
  }

  // The list held only the last body's query results, so it is refilled from the cache with the
  // contacts of the whole ragdoll.
  manifolds.resize(0);
  cache.getAllContactManifolds(manifolds);
  pSlot->pSolver->solveGroup(
      record.vecSolverBodies.data(), static_cast<int>(record.vecSolverBodies.size()),
      manifolds.size() > 0 ? &manifolds[0] : nullptr, manifolds.size(),
      record.vecSolverConstraints.empty() ? nullptr : record.vecSolverConstraints.data(),
      static_cast<int>(record.vecSolverConstraints.size()), m_solverInfo, nullptr, nullptr);
  // Released only after the solve, because the manifold list belongs to the slot and another
  // thread may reuse it at once.
  pSlot->iBusy.store(0);

  for (RagdollBody& body : record.vecBodies) {
    btTransform next;
    body.pBody->predictIntegratedTransform(kTickSeconds, next);
    body.pBody->setCenterOfMassTransform(next);
    // Forces add up in the body, so without this the next tick would apply this tick's gravity
    // again.
    body.pBody->clearForces();
  }
  cache.removeStalePairs(false);
  --m_iConcurrentSteps;
}
