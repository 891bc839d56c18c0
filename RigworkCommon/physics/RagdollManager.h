#pragma once
// Free ragdolls, each a small private simulation: its bodies and constraints, a pair cache for
// its contacts, and one of four shared solvers. They collide one way with what the shown world
// holds in its tick ray-cast world. Steps run in at most four chunks at once.
//
// Threads: run() is a frame task beside the physics tasks and joins the mid-frame handshake;
// addRagdoll, removeRagdoll, setWorld and removeWorldObject run while the task does not step.
#include "core/task/Task.h"
#include "platform/concurrency/Event.h"

#include <BulletCollision/BroadphaseCollision/btDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletDynamics/ConstraintSolver/btContactSolverInfo.h>
#include <LinearMath/btAlignedObjectArray.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class btCollisionObject;
class btDefaultCollisionConfiguration;
class btManifoldPoint;
class btPersistentManifold;
class btRigidBody;
class btSequentialImpulseConstraintSolver;
class btTypedConstraint;
class DebrisPairCache;
class PhysicsBase;

// Manifolds of ragdoll pairs live with their pair caches, never in the dispatcher's list (steps
// of several ragdolls create them at the same time); pools are guarded by the dispatcher's locks.
class RagdollDispatcher final : public btCollisionDispatcher {
public:
  explicit RagdollDispatcher(btCollisionConfiguration* pConfiguration);
  ~RagdollDispatcher() override;
  btPersistentManifold* getNewManifold(const btCollisionObject* b0, const btCollisionObject* b1) override;
  void releaseManifold(btPersistentManifold* pManifold) override;
  void* allocateCollisionAlgorithm(int iSize) override;
  void freeCollisionAlgorithm(void* ptr) override;

private:
  std::mutex m_manifoldMutex;
  std::mutex m_algorithmMutex;
};

struct RagdollBody {
  btRigidBody* pBody = nullptr; // owned by the ragdoll's builder
  uint8_t bSelfCollision = 0;
};

struct RagdollDefinition {
  std::vector<RagdollBody> vecBodies;
  std::vector<btTypedConstraint*> vecConstraints; // owned by the builder
};

class RagdollManager : public Task {
public:
  RagdollManager();
  ~RagdollManager() override;
  RagdollManager(const RagdollManager&) = delete;
  RagdollManager& operator=(const RagdollManager&) = delete;

  // Each ragdoll is stepped by one tick of this length.
  static constexpr float kStepSeconds = 0.025f;

  int32_t addRagdoll(RagdollDefinition definition);
  void removeRagdoll(int32_t iId);
  void setWorld(std::shared_ptr<PhysicsBase> pPhysics);
  void removeWorldObject(const btCollisionObject* pObject);
  void run(float fFrameSeconds) override;

  // Consecutive ragdolls per chunk, so that at most four are stepped at the same time.
  static size_t chunkSize(size_t uRagdolls) { return uRagdolls == 0 ? 1 : (uRagdolls + 3) / 4; }
  static size_t chunkCount(size_t uRagdolls) {
    return uRagdolls == 0 ? 0 : (uRagdolls + chunkSize(uRagdolls) - 1) / chunkSize(uRagdolls);
  }

  size_t getRagdollCount() const { return m_vecRagdolls.size(); }
  const DebrisPairCache* getPairCache(int32_t iId) const;
  concurrency::Event& getTickEvent() { return m_tickEvent; }
  int getMaxConcurrentSteps() const { return m_iMaxConcurrentSteps.load(); }

  // Contacts of ragdoll bodies with world objects, for the collision effects; any thread.
  std::function<void(const btManifoldPoint&, const btCollisionObject*, const btCollisionObject*)>
      m_collisionEffectHook;

private:
  struct RagdollRecord {
    int32_t iId = 0;
    std::vector<RagdollBody> vecBodies;
    std::vector<btTypedConstraint*> vecConstraints;
    std::vector<btCollisionObject*> vecSolverBodies;
    std::vector<btTypedConstraint*> vecSolverConstraints;
  };
  struct alignas(64) SolverSlot {
    btSequentialImpulseConstraintSolver* pSolver = nullptr;
    btAlignedObjectArray<btPersistentManifold*> manifolds;
    std::atomic<int32_t> iBusy{0};
  };

  void stepRagdoll(size_t uIndex, uint32_t uTick);
  void removeAt(size_t uIndex);

  std::shared_ptr<PhysicsBase> m_pPhysics;
  int32_t m_iNextRagdollId = 1;
  std::vector<RagdollRecord> m_vecRagdolls;
  std::unique_ptr<btDefaultCollisionConfiguration> m_pCollisionConfiguration;
  std::unique_ptr<RagdollDispatcher> m_pDispatcher;
  btDispatcherInfo m_dispatchInfo;
  std::vector<std::unique_ptr<DebrisPairCache>> m_vecPairCaches;
  std::array<SolverSlot, 4> m_arrSolverSlots;
  btContactSolverInfo m_solverInfo;
  concurrency::Event m_tickEvent;
  std::atomic<int> m_iConcurrentSteps{0};
  std::atomic<int> m_iMaxConcurrentSteps{0};
};

extern RagdollManager* g_rigworkRagdollManager;
