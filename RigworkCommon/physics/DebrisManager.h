#pragma once
// Short-lived visual rigid bodies (debris particles, script debris). They fall, bounce and come to
// rest against the shown world but never push anything: they are simulated in private Bullet
// objects (dispatcher, pair cache, one solver) and only read the tick ray-cast world's broadphase.
//
// Threads: run() is a frame task beside the physics tasks; update() runs on the main thread after
// the frame's tasks; registration and queueDebris run on the logic side and touch only the types
// and the queue; setWorld runs while the task does not.
#include "core/math/MathTypes.h"
#include "core/task/Task.h"
#include "physics/DebrisPairCache.h"

#include <BulletCollision/BroadphaseCollision/btDispatcher.h>
#include <BulletDynamics/ConstraintSolver/btContactSolverInfo.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class btCollisionShape;
class btDefaultCollisionConfiguration;
class btCollisionDispatcher;
class btRigidBody;
class btSequentialImpulseConstraintSolver;
class PhysicsBase;
namespace rend {
class Renderable;
}
using Renderable = rend::Renderable;
class Uuid;

struct DebrisType {
  std::shared_ptr<Renderable> pRenderable;
  std::shared_ptr<btCollisionShape> pShape; // gives a pooled shape back to its pool when released
  uint32_t uColor = 0xFFFFFFFF;             // 0xRRGGBBAA
  float fMass = 1.0f;
  Vec3 scale{0.25f};
  uint8_t uRenderFlag = 0;
};

struct DebrisSpawnRequest {
  uint16_t uWorldId = 0;
  Vec3 position{0.0f};
  Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 scale{1.0f};
  Vec3 linearVelocity{0.0f};
  Vec3 angularVelocity{0.0f};
  uint16_t uInstanceParamA = 0;
  uint32_t uInstanceParamB = 0;
  uint16_t uInstanceParamC = 0;
  uint32_t uColor = 0xFFFFFFFF;
  float fLifetime = 10.0f;
  float fContactLifetimeFactor = 1.0f;
};

struct VisualDebris {
  int64_t iTypeIndex = -1;
  uint64_t uDebrisId = 0;
  uint32_t uColor = 0;
  uint16_t uInstanceParamA = 0;
  float fLifetime = 0.0f;
  float fContactLifetimeFactor = 1.0f;
  uint32_t uInstanceParamB = 0;
  uint16_t uInstanceParamC = 0;
  Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 position{0.0f};
  Vec3 scale{1.0f};
};

class DebrisManager : public Task {
public:
  static constexpr uint32_t kMaxDebris = 1024;

  DebrisManager();
  ~DebrisManager() override;
  DebrisManager(const DebrisManager&) = delete;
  DebrisManager& operator=(const DebrisManager&) = delete;

  // A shape of the shape database at a size in grid cells; -1 when it has no renderable or
  // collision shape.
  int64_t registerShapeType(const Uuid& shapeUuid, int32_t iX, int32_t iY, int32_t iZ);
  // A renderable file with an optional collision mesh; -1 when the renderable does not load.
  int64_t registerMeshType(const std::string& sRenderablePath, const std::string& sCollisionPath,
                           float fMass);
  // Points of a collision mesh (its first hull), installed by the resource manager; without it,
  // or when it gives fewer than four points, a mesh type collides as the box of its bounds.
  void setCollisionPointsLoader(std::function<std::vector<Vec3>(const std::string&)> fn) {
    m_fnLoadCollisionPoints = std::move(fn);
  }
  bool hasCollisionPointsLoader() const { return bool(m_fnLoadCollisionPoints); }
  // Registers a type under its key once; a known key returns its index. The type owns its shape:
  // a box or hull gets its faces here (pieces meet the world face to face).
  int64_t registerType(uint64_t uKey, DebrisType type);
  std::shared_ptr<Renderable> getTypeRenderable(int64_t iTypeIndex) const;
  std::shared_ptr<btCollisionShape> getTypeShape(int64_t iTypeIndex) const;
  static uint64_t shapeTypeKey(const uint8_t (&arrUuid)[16], int32_t iX, int32_t iY, int32_t iZ);
  // -1 for an index that is not a registered type; else the new debris id.
  int64_t queueDebris(int64_t iTypeIndex, const DebrisSpawnRequest& request);

  void setWorld(int16_t iWorldId, std::shared_ptr<PhysicsBase> pPhysics);
  // The world the debris runs in; -2 for none.
  int16_t getWorldId() const { return m_iWorldId; }
  void run(float fFrameSeconds) override;
  void update(float fFrameSeconds);
  // Drops every pair with a tick ray-cast object that is leaving its world.
  void removeWorldObject(const btCollisionObject* pObject);

  size_t getDebrisCount() const { return m_vecVisualDebris.size(); }
  const VisualDebris* findVisualDebris(uint64_t uDebrisId) const;
  VisualDebris* findVisualDebris(uint64_t uDebrisId);
  btRigidBody* findBody(uint64_t uDebrisId) const;
  bool isTouched(uint64_t uDebrisId) const;
  const DebrisPairCache& getPairCache() const { return *m_pPairCache; }
  size_t getQueuedCount() const { return m_vecQueuedDebris.size(); }

private:
  struct QueuedDebris {
    DebrisSpawnRequest request;
    int64_t iTypeIndex;
    uint64_t uDebrisId;
  };
  struct DebrisBody {
    uint8_t bTouched = 0;
    btRigidBody* pBody = nullptr;
  };

  int64_t addType(uint64_t uKey, DebrisType type);
  void clearPieces();
  void stepTick(uint32_t uTick);
  // One drawn instance of a live piece on its type's renderable.
  void addInstance(const VisualDebris& visual);

  std::function<std::vector<Vec3>(const std::string&)> m_fnLoadCollisionPoints;
  uint32_t m_uMaxDebris = kMaxDebris;
  int16_t m_iWorldId = -2;
  std::shared_ptr<PhysicsBase> m_pPhysics;
  std::vector<QueuedDebris> m_vecQueuedDebris;
  std::vector<DebrisType> m_vecDebrisTypes;
  std::unordered_map<uint64_t, int64_t> m_mapTypeKeyToIndex;
  std::vector<DebrisBody> m_vecDebrisBodies;
  std::vector<VisualDebris> m_vecVisualDebris;
  std::vector<btCollisionObject*> m_vecBodyPointers;
  std::unordered_map<uint64_t, size_t> m_mapDebrisIdToIndex;
  std::unique_ptr<btDefaultCollisionConfiguration> m_pCollisionConfiguration;
  std::unique_ptr<btCollisionDispatcher> m_pDispatcher;
  btDispatcherInfo m_dispatchInfo;
  std::unique_ptr<DebrisPairCache> m_pPairCache;
  std::unique_ptr<btSequentialImpulseConstraintSolver> m_pSolver;
  btContactSolverInfo m_solverInfo;
  btManifoldArray m_manifolds;
};

extern DebrisManager* g_rigworkDebrisManager;
