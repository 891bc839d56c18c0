#pragma once
// The dynamics world of a game world and the two helpers that make its costly stages run on
// worker threads: a pool of constraint solvers that islands share, and a collision dispatcher
// that runs the narrow phase over the overlapping pairs in parallel.
#include <BulletCollision/BroadphaseCollision/btBroadphaseProxy.h>
#include <BulletCollision/BroadphaseCollision/btDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletDynamics/ConstraintSolver/btConstraintSolver.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <LinearMath/btThreads.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class btDantzigSolver;
class btMLCPSolver;
class btSequentialImpulseConstraintSolver;

// 16 MLCP and 16 sequential-impulse solvers. A thread starts at the slot of its worker index and
// takes the next free one when another thread holds it, so no solver runs two islands at once.
class SolverPool final : public btConstraintSolver {
public:
  static constexpr int kSlotCount = 16;

  SolverPool();
  ~SolverPool() override;
  SolverPool(const SolverPool&) = delete;
  SolverPool& operator=(const SolverPool&) = delete;

  void prepareSolve(int, int) override {}
  btScalar solveGroup(btCollisionObject** bodies, int iNumBodies, btPersistentManifold** manifolds,
                      int iNumManifolds, btTypedConstraint** constraints, int iNumConstraints,
                      const btContactSolverInfo& info, btIDebugDraw* pDebugDrawer,
                      btDispatcher* pDispatcher) override;
  void allSolved(const btContactSolverInfo&, btIDebugDraw*) override {}
  void reset() override;
  btConstraintSolverType getSolverType() const override { return m_solverType; }

  void setSolverType(btConstraintSolverType eType) { m_solverType = eType; }
  // Island solves per slot since construction (tests read which kind of solver ran).
  uint64_t getSolveCount(btConstraintSolverType eType, int iSlot) const;

private:
  struct alignas(64) Slot {
    btConstraintSolver* pSolver = nullptr;
    std::atomic<bool> bBusy{false};
    std::atomic<uint64_t> uSolves{0};
  };

  std::array<btDantzigSolver*, kSlotCount> m_dantzigSolvers{};
  std::array<Slot, kSlotCount> m_mlcpSolvers;
  std::array<Slot, kSlotCount> m_sequentialImpulseSolvers;
  btConstraintSolverType m_solverType;
};

// The narrow phase of one index range of the overlapping pairs: each pair goes through the near
// callback once. Lives on the stack of one dispatch.
class CollisionDispatcherUpdater final : public btIParallelForBody {
public:
  CollisionDispatcherUpdater(btBroadphasePair* pPairs, btNearCallback fnNearCallback,
                             btCollisionDispatcher* pDispatcher, const btDispatcherInfo* pInfo)
      : m_pPairs(pPairs), m_fnNearCallback(fnNearCallback), m_pDispatcher(pDispatcher), m_pInfo(pInfo) {}
  // Pairs iBegin up to (not including) iEnd; nothing when iBegin >= iEnd.
  void forLoop(int iBegin, int iEnd) const override {
    for (int i = iBegin; i < iEnd; ++i)
      m_fnNearCallback(m_pPairs[i], *m_pDispatcher, *m_pInfo);
  }

private:
  btBroadphasePair* m_pPairs;
  btNearCallback m_fnNearCallback;
  btCollisionDispatcher* m_pDispatcher;
  const btDispatcherInfo* m_pInfo;
};

// Collision dispatcher whose narrow phase runs over the overlapping pairs in parallel. The Bullet
// build takes no locks of its own, so manifold and algorithm pools are guarded here, and the
// manifold list is put back into pair order afterwards so that stepping stays deterministic.
class ParallelDispatcher final : public btCollisionDispatcher {
public:
  explicit ParallelDispatcher(btCollisionConfiguration* pConfiguration);
  ~ParallelDispatcher() override;

  btPersistentManifold* getNewManifold(const btCollisionObject* b0, const btCollisionObject* b1) override;
  // A manifold with a triangle mesh keeps contacts out to its breaking threshold plus the mesh's
  // collision margin (see the definition for why).
  static void widenForTriangleMargin(btPersistentManifold* pManifold, const btCollisionObject* b0,
                                     const btCollisionObject* b1);
  void releaseManifold(btPersistentManifold* pManifold) override;
  void* allocateCollisionAlgorithm(int iSize) override;
  void freeCollisionAlgorithm(void* ptr) override;
  void dispatchAllCollisionPairs(btOverlappingPairCache* pPairCache, const btDispatcherInfo& info,
                                 btDispatcher* pDispatcher) override;

  // Up to this many overlapping pairs the narrow phase runs on the stepping thread.
  static constexpr int kSerialPairLimit = 16;
  int m_grainSize = 8;
  // Whether the last narrow phase ran on several threads (and the manifold list was re-ordered).
  bool lastPassWasParallel() const { return m_bLastPassParallel; }

private:
  void restoreManifoldOrder(btOverlappingPairCache* pPairCache);

  std::mutex m_manifoldMutex;
  std::mutex m_algorithmMutex;
  btAlignedObjectArray<btPersistentManifold*> m_scratchManifolds;
  btAlignedObjectArray<btPersistentManifold*> m_orderedManifolds;
  std::vector<uint8_t> m_vecSeen;
  bool m_bLastPassParallel = false;
};

class TickDynamicsWorld final : public btDiscreteDynamicsWorld {
public:
  TickDynamicsWorld(btDispatcher* pDispatcher, btBroadphaseInterface* pBroadphase, SolverPool* pSolverPool,
                    btConstraintSolver* pSolverMt, btCollisionConfiguration* pConfiguration);
  ~TickDynamicsWorld() override;

  // One fixed step of the world: no sub-steps, no accumulation, motion states untouched.
  void stepFixed(btScalar fTimeStep);

protected:
  void predictUnconstraintMotion(btScalar fTimeStep) override;
  void integrateTransforms(btScalar fTimeStep) override;
  void solveConstraints(btContactSolverInfo& solverInfo) override;
  void createPredictiveContacts(btScalar fTimeStep) override;

private:
  bool anyBodyUsesContinuousCollision() const;
  bool anyKinematicBody() const;

  btConstraintSolver* m_pSolverMt;
};
