#pragma once
// The physics of one game world: a dynamics world that is stepped in fixed ticks, two collision
// worlds that are never stepped (the tick ray-cast world at the last tick's poses, the
// interpolated ray-cast world at the drawn poses), the proxies that take part in the per-frame
// work, and the queues of requests that the logic hands to the physics tick.
//
// Threads: the logic side (Synchronized, Logic, LogicSync) fills the logic queue, the trigger task
// its own queue; the physics task reads only the physics queue. flushRequestQueue runs only at the
// synchronisation points. Proxies are added and removed only while no physics task steps.
#include "core/task/Task.h"
#include "physics/PhysicsQueries.h"
#include "physics/PhysicsTypes.h"
#include "platform/concurrency/Event.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

class btBroadphaseInterface;
class btCollisionConfiguration;
class btCollisionDispatcher;
class btCollisionObject;
class btCollisionShape;
class btCollisionWorld;
class btConvexShape;
class btDefaultCollisionConfiguration;
class btDynamicsWorld;
class btGhostPairCallback;
class btOverlappingPairCache;
class btRigidBody;
class AreaTrigger;
class BodyPhysicsProxy;
class CharacterPhysicsProxy;
class HarvestablePhysicsProxy;
class ParallelDispatcher;
class SolverPool;
class TickDynamicsWorld;
class TunnelCatcherPhysicsProxy;
class DebrisManager;
class RagdollManager;

// Set by the logic task after its mid-frame synchronisation, reset by the game instance at the end
// of the frame; the physics tasks of a two-tick frame wait for it after their first tick.
extern concurrency::Event g_logicSyncEvent;

namespace physics {

// A terrain cell of one physics world (its tunnel catcher's key); the world is the physics world's.
struct TerrainCellKey {
  int32_t x = 0;
  int32_t y = 0;
  // Ordered by y first, then x.
  friend bool operator<(const TerrainCellKey& a, const TerrainCellKey& b) {
    return a.y != b.y ? a.y < b.y : a.x < b.x;
  }
};

} // namespace physics

class PhysicsBase : public Task {
public:
  using TickCallback = std::function<void(int32_t iSubStep)>;

  PhysicsBase();
  ~PhysicsBase() override;
  PhysicsBase(const PhysicsBase&) = delete;
  PhysicsBase& operator=(const PhysicsBase&) = delete;

  // The task body: applies the queued requests, steps once per tick of the frame and meets the
  // logic task half-way in a frame of two ticks.
  void run(float fFrameSeconds) override { tick(fFrameSeconds); }
  void tick(float fFrameSeconds);

  // Builds the three worlds. The game mode and custom-game kind choose the solver softness.
  void createWorlds(uint16_t uWorldId, int32_t iGameMode = 0, int32_t iCustomGameKind = 0);
  void destroyWorlds();
  // The "PhysicsQuality" setting (absent: 8): 8 and above solve with the MLCP solvers.
  void applyPhysicsQuality(std::optional<int32_t> quality);
  // The same with the general setting as the game settings hold it (absent without settings).
  void applyPhysicsQuality();

  // Proxies.
  bool addProxyToWorlds(PhysicsProxy* pProxy);
  void removeProxyFromWorlds(PhysicsProxy* pProxy);
  void addBodyProxyPair(const std::shared_ptr<BodyPhysicsProxy>& pProxy);
  void removeBodyProxyPair(const std::shared_ptr<BodyPhysicsProxy>& pProxy);
  std::shared_ptr<BodyPhysicsProxy> findBodyProxy(int32_t iBodyId) const;
  // A tick ray-cast object that leaves its world: the debris and ragdoll managers drop its pairs.
  static void forgetTickObject(const btCollisionObject* pObject);
  void addCharacterProxyPair(const std::shared_ptr<CharacterPhysicsProxy>& pProxy);
  void removeCharacterProxyPair(const std::shared_ptr<CharacterPhysicsProxy>& pProxy);
  void addKinematicHarvestableProxyPair(const std::shared_ptr<HarvestablePhysicsProxy>& pProxy);
  void removeKinematicHarvestableProxyPair(const std::shared_ptr<HarvestablePhysicsProxy>& pProxy);
  void addAreaTrigger(AreaTrigger* pAreaTrigger);
  void removeAreaTrigger(AreaTrigger* pAreaTrigger);
  bool addNonCollidingRigidBody(btRigidBody* pBody);

  // Requests.
  void queueImpulse(const PhysicsRequest& request);
  void queueTorque(const PhysicsRequest& request);
  void queueGravity(float fGravity);
  void flushRequestQueue();
  float getGravity() const;

  // Interpolation pass, main thread after the frame's tasks.
  void updateInterpolatedWorld();
  void refreshTickRaycastAabbs();
  void refreshInterpolatedRaycastAabbs();

  // Ray casts and sweeps: short results.
  bool raycastHit(EPhysicsCastWorld eWorld, const btVector3& start, const btVector3& range, PhysicsHit& hit);
  bool convexSweepHit(EPhysicsCastWorld eWorld, const btConvexShape* pShape, const btVector3& start,
                      const btVector3& range, PhysicsHit& hit, int32_t iMask);
  bool convexSweepHitIgnoring(EPhysicsCastWorld eWorld, const btConvexShape* pShape, const btVector3& start,
                              const btVector3& range, PhysicsHit& hit,
                              std::set<const btCollisionObject*> setIgnore, int32_t iGroup, int32_t iMask);
  // Full results.
  bool raycast(const btVector3& start, const btVector3& range, RaycastResult& result, int32_t iMask);
  bool raycastIgnoring(const btVector3& start, const btVector3& range, RaycastResult& result,
                       std::set<const btCollisionObject*> setIgnore, int32_t iMask);
  bool raycastIgnoringShape(const btVector3& start, const btVector3& range, RaycastResult& result,
                            const btCollisionObject* pObject, int32_t iChildIndex, int32_t iMask);
  bool raycastTarget(const btVector3& start, const btVector3& range, RaycastResult& result,
                     std::unordered_set<const btCollisionObject*> setTarget, int32_t iMask);
  bool convexSweep(const btConvexShape* pShape, const btVector3& start, const btVector3& range,
                   RaycastResult& result, int32_t iMask);
  bool convexSweepIgnoring(EPhysicsCastWorld eWorld, const btConvexShape* pShape, const btVector3& start,
                           const btVector3& range, RaycastResult& result,
                           std::set<const btCollisionObject*> setIgnore, int32_t iGroup, int32_t iMask);
  bool convexSweepIgnoringShape(const btConvexShape* pShape, const btVector3& start, const btVector3& range,
                                RaycastResult& result, const btCollisionObject* pObject, int32_t iChildIndex,
                                int32_t iMask);
  float sphereSweepStatic(float fRadius, const btVector3& start, const btVector3& range);
  // The camera's sphere of 0.2 m through the drawn static world, passing through what the
  // character sits in: a kinematic creation whole, a static one only at the seat, a harvestable.
  float cameraSweep(const btVector3& start, const btVector3& range, const CameraSeat& seat);
  // A ray with the caller's own callback into the tick or interpolated ray-cast world.
  bool raycastToResult(EPhysicsCastWorld eWorld, const btVector3& start, const btVector3& end,
                       RaycastResult& result, ShapeIndexRayResultCallback& callback);
  // Contact queries.
  void wakeBodiesTouching(btCollisionObject* pObject);
  bool isPenetratingTerrain(const PhysicsProxy* pProxy);
  uint32_t penetrationCount(EPhysicsCastWorld eWorld, btCollisionObject* pObject, bool bWithTerrain,
                            bool bWithBit16, bool bWithBit65536,
                            std::set<const btCollisionObject*> setIgnore);

  // Terrain and tunnel catchers.
  void addTerrainAssetObjects(btRigidBody* pRigidBody, btCollisionObject* pTick, btCollisionObject* pInterp);
  void removeTerrainAssetObjects(btRigidBody* pRigidBody, btCollisionObject* pTick,
                                 btCollisionObject* pInterp);
  void addTerrainSurfaceRigidBody(btRigidBody* pRigidBody) { m_setTerrainRigidBodies.insert(pRigidBody); }
  void removeTerrainSurfaceRigidBody(btRigidBody* pRigidBody) { m_setTerrainRigidBodies.erase(pRigidBody); }
  bool hasTerrainSurfaces() const { return !m_setTerrainRigidBodies.empty(); }
  void addCellTunnelCatcher(const physics::TerrainCellKey& cell, float fTop);
  void removeCellTunnelCatcher(const physics::TerrainCellKey& cell);
  void createWorldTunnelCatcher(float fMinX, float fMaxX, float fMinY, float fMaxY, float fTop);
  void destroyWorldTunnelCatcher();
  void rescueTunnelledObjects(TunnelCatcherPhysicsProxy* pCatcher, std::set<int32_t>& setHandled);

  // Accessors.
  uint16_t getWorldId() const { return m_uWorldId; }
  TickDynamicsWorld* getDynamicsWorld() const { return m_pDynamicsWorld.get(); }
  btCollisionWorld* getTickRaycastWorld() const { return m_pTickRaycastWorld.get(); }
  btCollisionWorld* getInterpolatedRaycastWorld() const { return m_pInterpolatedRaycastWorld.get(); }
  btCollisionWorld* getCastWorld(EPhysicsCastWorld eWorld) const;
  SolverPool* getSolverPool() const { return m_pSolverPool.get(); }
  ParallelDispatcher* getDispatcher() const { return m_pDispatcher.get(); }
  concurrency::Event& getTickEvent() { return m_tickEvent; }
  const std::vector<std::pair<int32_t, std::shared_ptr<BodyPhysicsProxy>>>& getBodyProxyPairs() const {
    return m_vecBodyProxyPairs;
  }
  const std::map<physics::TerrainCellKey, std::shared_ptr<TunnelCatcherPhysicsProxy>>&
  getCellTunnelCatchers() const {
    return m_mapCellTunnelCatchers;
  }
  TunnelCatcherPhysicsProxy* getWorldTunnelCatcher() const { return m_pWorldTunnelCatcher.get(); }
  int32_t getCurrentSubStep() const { return m_currentSubStep; }

  TickCallback m_preTickCallback;
  TickCallback m_postTickCallback;
  std::function<void(float)> m_physicsFrameHook;

private:
  static void onInternalPreTick(btDynamicsWorld* pWorld, float fTimeStep);
  static void onInternalTick(btDynamicsWorld* pWorld, float fTimeStep);

  bool collectRescuedBodies(int32_t iBodyId, std::set<int32_t>& setBodies, bool& bAnyStatic) const;
  void applyQueuedImpulse(const PhysicsRequest& request);
  void applyQueuedTorque(const PhysicsRequest& request);
  void assertNoNaNInPairs() const;
  void fillRaycastResult(EPhysicsCastWorld eWorld, RaycastResult& result, const btCollisionObject* pHitObject,
                         int32_t iChildIndex);
  bool sweepToResult(EPhysicsCastWorld eWorld, const btConvexShape* pShape, const btVector3& start,
                     const btVector3& end, RaycastResult& result, ShapeIndexConvexResultCallback& callback);
  bool sweepToHit(EPhysicsCastWorld eWorld, const btConvexShape* pShape, const btVector3& start,
                  const btVector3& end, PhysicsHit& hit,
                  btCollisionWorld::ClosestConvexResultCallback& callback);
  std::shared_ptr<TunnelCatcherPhysicsProxy>
  makeTunnelCatcher(const btVector3& halfExtents, const btVector3& centre, int32_t iGroup, int32_t iMask);
  void releaseTunnelCatcherBox(TunnelCatcherPhysicsProxy* pCatcher);

  uint16_t m_uWorldId = 0xFFFF;
  concurrency::Event m_tickEvent;

  // Pair lists hold shared proxies; they outlive the worlds, which drop their objects first.
  std::vector<std::pair<int32_t, std::shared_ptr<BodyPhysicsProxy>>> m_vecBodyProxyPairs;
  std::vector<std::pair<int32_t, std::shared_ptr<CharacterPhysicsProxy>>> m_vecCharacterProxyPairs;
  std::vector<std::pair<int32_t, std::shared_ptr<HarvestablePhysicsProxy>>>
      m_vecKinematicHarvestableProxyPairs;
  std::vector<std::pair<int32_t, AreaTrigger*>> m_vecAreaTriggerProxyPairs;
  std::unordered_set<btRigidBody*> m_setTerrainRigidBodies;
  std::map<physics::TerrainCellKey, std::shared_ptr<TunnelCatcherPhysicsProxy>> m_mapCellTunnelCatchers;
  std::shared_ptr<TunnelCatcherPhysicsProxy> m_pWorldTunnelCatcher;

  // Bullet objects in construction order, so that they are destroyed in reverse.
  std::unique_ptr<btOverlappingPairCache> m_pNullPairCache;
  std::unique_ptr<btGhostPairCallback> m_pGhostPairCallback;
  std::unique_ptr<btBroadphaseInterface> m_pBroadphase;
  std::unique_ptr<btDefaultCollisionConfiguration> m_pCollisionConfiguration;
  std::unique_ptr<ParallelDispatcher> m_pDispatcher;
  std::unique_ptr<SolverPool> m_pSolverPool;
  std::unique_ptr<TickDynamicsWorld> m_pDynamicsWorld;

  std::unique_ptr<btBroadphaseInterface> m_pTickRaycastBroadphase;
  std::unique_ptr<btDefaultCollisionConfiguration> m_pTickRaycastCollisionConfiguration;
  std::unique_ptr<btCollisionDispatcher> m_pTickRaycastDispatcher;
  std::unique_ptr<btCollisionWorld> m_pTickRaycastWorld;

  std::unique_ptr<btBroadphaseInterface> m_pInterpolatedRaycastBroadphase;
  std::unique_ptr<btDefaultCollisionConfiguration> m_pInterpolatedRaycastCollisionConfiguration;
  std::unique_ptr<btCollisionDispatcher> m_pInterpolatedRaycastDispatcher;
  std::unique_ptr<btCollisionWorld> m_pInterpolatedRaycastWorld;

  int32_t m_currentSubStep = 0;
  RequestQueue m_requestQueue_l;
  RequestQueue m_requestQueue_p;
  std::deque<PhysicsRequest> m_triggerImpulseQueue;
};
