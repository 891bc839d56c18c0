#include "physics/TickDynamicsWorld.h"

#include "core/Assert.h"
#include "physics/ParallelLoop.h"

#include <BulletCollision/BroadphaseCollision/btCollisionAlgorithm.h>
#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>
#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletDynamics/Dynamics/btSimulationIslandManagerMt.h>
#include <BulletDynamics/MLCPSolvers/btDantzigSolver.h>
#include <BulletDynamics/MLCPSolvers/btMLCPSolver.h>
#include <LinearMath/btQuickprof.h>

#include <algorithm>
#include <new>
#include <vector>

// ---------------------------------------------------------------------------------------------
// SolverPool

SolverPool::SolverPool() : m_solverType(BT_MLCP_SOLVER) {
  for (int i = 0; i < kSlotCount; ++i) {
    m_dantzigSolvers[i] = new btDantzigSolver();
    m_mlcpSolvers[i].pSolver = new btMLCPSolver(m_dantzigSolvers[i]);
    m_sequentialImpulseSolvers[i].pSolver = new btSequentialImpulseConstraintSolver();
  }
}

SolverPool::~SolverPool() {
  for (int i = 0; i < kSlotCount; ++i) {
    delete m_mlcpSolvers[i].pSolver;
    delete m_dantzigSolvers[i];
  }
  for (Slot& slot : m_sequentialImpulseSolvers)
    delete slot.pSolver;
}

btScalar SolverPool::solveGroup(btCollisionObject** bodies, int iNumBodies, btPersistentManifold** manifolds,
                                int iNumManifolds, btTypedConstraint** constraints, int iNumConstraints,
                                const btContactSolverInfo& info, btIDebugDraw* pDebugDrawer,
                                btDispatcher* pDispatcher) {
  std::array<Slot, kSlotCount>& slots =
      m_solverType == BT_SEQUENTIAL_IMPULSE_SOLVER ? m_sequentialImpulseSolvers : m_mlcpSolvers;
  int i = physics::workerIndex() % kSlotCount;
  while (slots[i].bBusy.exchange(true, std::memory_order_acquire))
    i = (i + 1) % kSlotCount;
  slots[i].pSolver->solveGroup(bodies, iNumBodies, manifolds, iNumManifolds, constraints, iNumConstraints,
                               info, pDebugDrawer, pDispatcher);
  slots[i].uSolves.fetch_add(1, std::memory_order_relaxed);
  slots[i].bBusy.store(false, std::memory_order_release);
  return 0;
}

void SolverPool::reset() {
  for (Slot& slot : m_mlcpSolvers)
    slot.pSolver->reset();
  for (Slot& slot : m_sequentialImpulseSolvers)
    slot.pSolver->reset();
}

uint64_t SolverPool::getSolveCount(btConstraintSolverType eType, int iSlot) const {
  const auto& slots = eType == BT_SEQUENTIAL_IMPULSE_SOLVER ? m_sequentialImpulseSolvers : m_mlcpSolvers;
  return slots[static_cast<size_t>(iSlot % kSlotCount)].uSolves.load();
}

// ---------------------------------------------------------------------------------------------
// ParallelDispatcher

ParallelDispatcher::ParallelDispatcher(btCollisionConfiguration* pConfiguration)
    : btCollisionDispatcher(pConfiguration) {}

ParallelDispatcher::~ParallelDispatcher() = default;

btPersistentManifold* ParallelDispatcher::getNewManifold(const btCollisionObject* b0,
                                                         const btCollisionObject* b1) {
  btPersistentManifold* pManifold = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_manifoldMutex);
    pManifold = btCollisionDispatcher::getNewManifold(b0, b1);
  }
  widenForTriangleMargin(pManifold, b0, b1);
  return pManifold;
}

// Contacts with a triangle mesh are made against its triangles grown by the mesh's margin, but
// the library skips a triangle whose bare plane lies farther from the convex than the manifold's
// breaking threshold. With the ground's 4 cm margin and a small body's threshold of about 1 cm,
// a wheel found no contact until it was 3 cm into the ground's surface; the solver then threw it
// out again (the contact's position error turned into speed) and a parked car bounced and rocked
// for ever. The threshold of such a manifold is widened by the mesh's margin, so that the skip
// measures from the same surface the contacts are made against.
void ParallelDispatcher::widenForTriangleMargin(btPersistentManifold* pManifold, const btCollisionObject* b0,
                                                const btCollisionObject* b1) {
  if (!pManifold) return;
  btScalar fMargin = 0;
  for (const btCollisionObject* pObject : {b0, b1}) {
    const btCollisionShape* pShape = pObject ? pObject->getCollisionShape() : nullptr;
    if (pShape && pShape->isConcave()) fMargin = std::max(fMargin, pShape->getMargin());
  }
  if (fMargin > 0) pManifold->setContactBreakingThreshold(pManifold->getContactBreakingThreshold() + fMargin);
}

void ParallelDispatcher::releaseManifold(btPersistentManifold* pManifold) {
  std::lock_guard<std::mutex> lock(m_manifoldMutex);
  btCollisionDispatcher::releaseManifold(pManifold);
}

void* ParallelDispatcher::allocateCollisionAlgorithm(int iSize) {
  std::lock_guard<std::mutex> lock(m_algorithmMutex);
  return btCollisionDispatcher::allocateCollisionAlgorithm(iSize);
}

void ParallelDispatcher::freeCollisionAlgorithm(void* ptr) {
  std::lock_guard<std::mutex> lock(m_algorithmMutex);
  btCollisionDispatcher::freeCollisionAlgorithm(ptr);
}

void ParallelDispatcher::dispatchAllCollisionPairs(btOverlappingPairCache* pPairCache,
                                                   const btDispatcherInfo& info, btDispatcher* pDispatcher) {
  RW_ASSERT(pDispatcher == this);
  const int iPairCount = pPairCache->getNumOverlappingPairs();
  if (iPairCount <= 0) return;
  const CollisionDispatcherUpdater updater(&pPairCache->getOverlappingPairArray()[0], getNearCallback(), this,
                                           &info);
  // A few pairs are not worth the threads, and run in pair order they leave the manifold list in
  // the same order as any serial dispatcher would. The choice depends only on the pair count, so
  // two runs of the same scene take the same path every tick.
  if (iPairCount <= kSerialPairLimit) {
    m_bLastPassParallel = false;
    updater.forLoop(0, iPairCount);
    return;
  }
  m_bLastPassParallel = true;
  // Our own loop rather than btParallelFor: Bullet as packaged runs that on the calling thread.
  physics::parallelRange(0, iPairCount, m_grainSize,
                         [&updater](int iBegin, int iEnd) { updater.forLoop(iBegin, iEnd); });
  restoreManifoldOrder(pPairCache);
}

// Threads create and release manifolds in whatever order they get to them; the solver sees them
// in list order, so the list is rebuilt in the (deterministic) order of the pairs that own them.
// One linear pass over the pairs; the buffers are kept between ticks.
void ParallelDispatcher::restoreManifoldOrder(btOverlappingPairCache* pPairCache) {
  const int iCount = m_manifoldsPtr.size();
  if (iCount < 2) return;
  m_vecSeen.assign(static_cast<size_t>(iCount), 0);
  m_orderedManifolds.resize(0);
  const int iPairCount = pPairCache->getNumOverlappingPairs();
  btBroadphasePairArray& pairs = pPairCache->getOverlappingPairArray();
  for (int p = 0; p < iPairCount; ++p) {
    btCollisionAlgorithm* pAlgorithm = pairs[p].m_algorithm;
    if (!pAlgorithm) continue;
    m_scratchManifolds.resize(0);
    pAlgorithm->getAllContactManifolds(m_scratchManifolds);
    for (int m = 0; m < m_scratchManifolds.size(); ++m) {
      btPersistentManifold* pManifold = m_scratchManifolds[m];
      const int iIndex = pManifold->m_index1a;
      if (iIndex < 0 || iIndex >= iCount || m_manifoldsPtr[iIndex] != pManifold || m_vecSeen[iIndex])
        continue;
      m_vecSeen[iIndex] = 1;
      m_orderedManifolds.push_back(pManifold);
    }
  }
  // Manifolds no pair reports (none in practice) keep their relative order at the end.
  for (int i = 0; i < iCount; ++i) {
    if (!m_vecSeen[i]) m_orderedManifolds.push_back(m_manifoldsPtr[i]);
  }
  for (int i = 0; i < iCount; ++i) {
    if (m_manifoldsPtr[i] == m_orderedManifolds[i]) continue; // already in place
    m_manifoldsPtr[i] = m_orderedManifolds[i];
    m_manifoldsPtr[i]->m_index1a = i;
  }
}

// ---------------------------------------------------------------------------------------------
// TickDynamicsWorld

namespace {

constexpr int kBodyGrain = 50;

// Set by the stepping thread while it builds islands: solve them one after the other.
thread_local bool t_bSerialIslands = false;

void engineIslandDispatch(btAlignedObjectArray<btSimulationIslandManagerMt::Island*>* pIslands,
                          const btSimulationIslandManagerMt::SolverParams& params) {
  if (t_bSerialIslands || pIslands->size() < 2) {
    btSimulationIslandManagerMt::serialIslandDispatch(pIslands, params);
    return;
  }
  physics::parallelRange(0, pIslands->size(), 1, [&](int iBegin, int iEnd) {
    for (int i = iBegin; i < iEnd; ++i) {
      btSimulationIslandManagerMt::solveIsland(params.m_solverPool, *(*pIslands)[i], params);
    }
  });
}

} // namespace

TickDynamicsWorld::TickDynamicsWorld(btDispatcher* pDispatcher, btBroadphaseInterface* pBroadphase,
                                     SolverPool* pSolverPool, btConstraintSolver* pSolverMt,
                                     btCollisionConfiguration* pConfiguration)
    : btDiscreteDynamicsWorld(pDispatcher, pBroadphase, pSolverPool, pConfiguration), m_pSolverMt(pSolverMt) {
  if (m_ownsIslandManager) {
    m_islandManager->~btSimulationIslandManager();
    btAlignedFree(m_islandManager);
  }
  void* pMemory = btAlignedAlloc(sizeof(btSimulationIslandManagerMt), 16);
  auto* pIslandManager = new (pMemory) btSimulationIslandManagerMt();
  pIslandManager->setMinimumSolverBatchSize(m_solverInfo.m_minimumSolverBatchSize);
  pIslandManager->setIslandDispatchFunction(&engineIslandDispatch);
  m_islandManager = pIslandManager;
  m_ownsIslandManager = true;
}

TickDynamicsWorld::~TickDynamicsWorld() = default;

void TickDynamicsWorld::stepFixed(btScalar fTimeStep) {
  saveKinematicState(fTimeStep);
  applyGravity();
  internalSingleStepSimulation(fTimeStep);
  clearForces();
}

void TickDynamicsWorld::predictUnconstraintMotion(btScalar fTimeStep) {
  BT_PROFILE("predictUnconstraintMotion");
  const int iCount = m_nonStaticRigidBodies.size();
  if (iCount == 0) return;
  btRigidBody** bodies = &m_nonStaticRigidBodies[0];
  physics::parallelRange(0, iCount, kBodyGrain, [bodies, fTimeStep](int iBegin, int iEnd) {
    for (int i = iBegin; i < iEnd; ++i) {
      btRigidBody* pBody = bodies[i];
      if (pBody->getCollisionFlags() &
          (btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT)) {
        continue;
      }
      pBody->applyDamping(fTimeStep);
      pBody->predictIntegratedTransform(fTimeStep, pBody->getInterpolationWorldTransform());
    }
  });
}

// Predictive contacts sweep through the broadphase and append to one shared list; neither is safe
// from several threads in this Bullet build, so this stage stays on the stepping thread.
void TickDynamicsWorld::createPredictiveContacts(btScalar fTimeStep) {
  BT_PROFILE("createPredictiveContacts");
  releasePredictiveContacts();
  if (m_nonStaticRigidBodies.size() > 0) {
    createPredictiveContactsInternal(&m_nonStaticRigidBodies[0], m_nonStaticRigidBodies.size(), fTimeStep);
  }
}

void TickDynamicsWorld::integrateTransforms(btScalar fTimeStep) {
  BT_PROFILE("integrateTransforms");
  const int iCount = m_nonStaticRigidBodies.size();
  if (iCount == 0) return;
  btRigidBody** bodies = &m_nonStaticRigidBodies[0];
  // Continuous collision sweeps read other bodies while they move: keep those steps in order.
  if (anyBodyUsesContinuousCollision()) {
    integrateTransformsInternal(bodies, iCount, fTimeStep);
    return;
  }
  physics::parallelRange(0, iCount, kBodyGrain, [this, bodies, fTimeStep](int iBegin, int iEnd) {
    integrateTransformsInternal(bodies + iBegin, iEnd - iBegin, fTimeStep);
  });
}

void TickDynamicsWorld::solveConstraints(btContactSolverInfo& solverInfo) {
  BT_PROFILE("solveConstraints");
  m_constraintSolver->prepareSolve(getNumCollisionObjects(), getDispatcher()->getNumManifolds());
  btSimulationIslandManagerMt::SolverParams params;
  params.m_solverPool = m_constraintSolver;
  params.m_solverMt = m_pSolverMt;
  params.m_solverInfo = &solverInfo;
  params.m_debugDrawer = m_debugDrawer;
  params.m_dispatcher = getDispatcher();
  // A kinematic body can touch several islands, and the non-thread-safe solver writes its
  // bookkeeping into the body: islands are solved one by one while there is one.
  t_bSerialIslands = anyKinematicBody();
  static_cast<btSimulationIslandManagerMt*>(m_islandManager)
      ->buildAndProcessIslands(getDispatcher(), this, m_constraints, params);
  t_bSerialIslands = false;
  m_constraintSolver->allSolved(solverInfo, m_debugDrawer);
}

bool TickDynamicsWorld::anyBodyUsesContinuousCollision() const {
  for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
    if (m_nonStaticRigidBodies[i]->getCcdSquareMotionThreshold() != 0.0f) return true;
  }
  return false;
}

bool TickDynamicsWorld::anyKinematicBody() const {
  for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
    if (m_nonStaticRigidBodies[i]->isKinematicObject()) return true;
  }
  return false;
}
